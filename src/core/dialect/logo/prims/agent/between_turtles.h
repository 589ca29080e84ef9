#pragma once
// The primitives between turtles: lists and queries of turtles, ask and control, messages and
// requests, the marco and polo handshake, sync cycles, and the edge and interval reporters.

#include <string>

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

void BindTurtleMessagePrimitives(PrimitiveBindings& bindings);
void BindEdgePrimitives(PrimitiveBindings& bindings);

// Written like a number: only digits, "+", "-", "." and the letters E and e, and not a lone E or
// e. Such names list as numbers, and ask makes the turtles they name.
bool NumberLikeTurtleName(const std::string& name);
// Whether the world's table holds the name byte for byte and the caller may make it current: a
// system turtle is current only for a caller that is one, since a worker started as one is out
// of reach of every halt.
bool TurtleReachable(LogoDriver& d, const std::string& name);

}  // namespace gq::logo
