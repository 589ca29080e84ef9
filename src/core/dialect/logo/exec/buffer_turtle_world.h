#pragma once
// The driver's view of the slot's world: the turtles of the vector buffer, their variable tables
// and restrictions, the pending statement and the command append that renders. The buffer is read
// at each call, since the driver is made before the slot builds its layers; until a buffer
// exists the turtles of a plain table world stand in.

#include <memory>

#include "core/dialect/logo/exec/driver_services.h"

namespace gq::logo {

std::shared_ptr<TurtleWorld> NewBufferTurtleWorld();

}  // namespace gq::logo
