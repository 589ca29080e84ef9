#pragma once
// The primitives of variables, property lists and queues, bound to their rows of the registry,
// and the turtle look-up that the turtle-addressing primitives share.

#include <string>

#include "core/dialect/logo/exec/driver_services.h"
#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// Binds the variable, surname, property-list and queue primitives.
void BindVariablePrimitives(PrimitiveBindings& bindings);

// The turtle of exactly that name (no case folding) in the world's turtle table, or "no such
// turtle".
Result<TurtleLookup> TurtleOrErr(LogoDriver& driver, const std::string& name);

}  // namespace gq::logo
