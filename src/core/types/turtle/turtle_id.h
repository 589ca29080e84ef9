#pragma once
// What a caller that holds a turtle needs to know of it by name: the forward declarations, the
// turtle's names, its lock and its world. The operations live in the faces beside this one
// (turtle_motion.h, turtle_track.h, turtle_shapes.h, turtle_relations.h, turtle_life.h,
// turtle_view.h); turtle.h holds the record itself.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace gq::types {

class Turtle;
class LogoVarTable;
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
const std::weak_ptr<TurtleWorldHost>& World(const Turtle& t);

// The fields, for callers that hold the locks turtle.h names for them.
std::string& BaleName(Turtle& t);
const std::string& BaleName(const Turtle& t);
int64_t& BaleIndex(Turtle& t);
const int64_t& BaleIndex(const Turtle& t);
std::chrono::steady_clock::time_point& Created(Turtle& t);
const std::chrono::steady_clock::time_point& Created(const Turtle& t);
std::shared_ptr<LogoVarTable>& Globals(Turtle& t);
const std::shared_ptr<LogoVarTable>& Globals(const Turtle& t);
std::shared_ptr<LogoVarTable>& Properties(Turtle& t);
const std::shared_ptr<LogoVarTable>& Properties(const Turtle& t);

// The turtle as shared by its owners; none while nothing owns it.
std::shared_ptr<Turtle> Held(Turtle& t);

}  // namespace id
}  // namespace gq::types
