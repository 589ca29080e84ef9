#pragma once
// The world's side of the named spaces: moving turtles between them, removing one and listing
// their turtles. The table itself lives with the turtle world (turtle_world.h); ClearSpaces is
// declared with the vector buffer.
//
// Lock order: the space table's lock, then the world's turtle table, then a turtle's `tm`. The
// render that ends each operation runs after the space table's lock is released.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {

class VectorBuffer;
class Turtle;

// Moves the turtle into the space (lower-cased) and renders its world; "NO SUCH SPACE" leaves
// the turtle where it was.
Status SetSpace(VectorBuffer& world, Turtle& turtle, const std::string& name);
// Removes the space and moves its turtles to "home"; renders whether it succeeded or not.
Status RemoveSpace(VectorBuffer& world, const std::string& name);
// Space name to the names of its live turtles in the world's turtle order: every registered
// space (an empty one too), and any space a turtle names that is not registered.
std::map<std::string, std::vector<std::string>> ListSpaces(const VectorBuffer& world);

// The space's background as the window clears to it: red, green, blue and alpha in 0 to 1, its
// shade applied; all zero for an unknown space. Safe to call from any thread.
std::array<float, 4> SpaceBackgroundRGBA(const std::string& space);

}  // namespace gq::types
