#pragma once
// The replay of the figure, mark, rope, text, model and solid kinds.

#include "core/errors/error.h"
#include "core/types/turtle/turtle_command.h"

namespace gq::types {

class Turtle;

// Deepest nesting of stored models that reference models; deeper references draw nothing.
inline constexpr int kMaxModelNesting = 16;

// Whether the kind is replayed by ReplayShapeCommand.
bool IsShapeKind(TurtleCommandType k);
// Draws the command at model scale s; an error ends the replay.
Status ReplayShapeCommand(Turtle& t, const TurtleCommand& c, double s);

}  // namespace gq::types
