#pragma once
// What a caller that holds a turtle needs to know of it by name: the forward declarations, the
// turtle's names, its lock and its world. The operations live in the faces beside this one
// (turtle_motion.h, turtle_track.h, turtle_shapes.h, turtle_relations.h, turtle_life.h,
// turtle_view.h); turtle.h holds the record itself.

#include <memory>
#include <mutex>
#include <string>

namespace gq::types {

class Turtle;
class TurtleWorldHost;

namespace id {

// The turtle lock `tm` (turtle.h gives its order).
std::mutex& Lock(Turtle& t);
const std::string& Name(const Turtle& t);
const std::string& Space(const Turtle& t);
const std::string& Parent(const Turtle& t);
void SetParent(Turtle& t, std::string parent);
// A system turtle ("snappy", "libby", the scratch turtles).
bool System(const Turtle& t);
bool Deleted(const Turtle& t);
void MarkDeleted(Turtle& t);
// The world that holds the turtle; none once it is gone.
std::shared_ptr<TurtleWorldHost> World(const Turtle& t);

}  // namespace id
}  // namespace gq::types
