#pragma once
// The dictionary, record-database and table-erasing primitives, bound to their rows of the
// registry.

#include <memory>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::types {
class Turtle;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// The named values of the zone sector under a turtle, as erasekey needs them. The default works
// on the world's zones.
class ZoneValues {
 public:
  virtual ~ZoneValues() = default;
  // Removes the named value from the zone sector at the turtle's position.
  virtual Status TurtleEraseValue(LogoDriver& driver, types::Turtle* turtle,
                                  const std::string& name);
};

// The virtual path of a store file: the name lower-cased, a relative name placed in the slot's
// work folder, "." + ext added when the last element has no extension. A path that could leave
// the user's own folders (an empty, "." or ".." element, a backslash or NUL, or a mount beside
// them: "/settings", "/boot" and the other embedded volumes, "/fs") is refused with
// "Access is denied".
Result<std::string> ResolveStorePath(LogoDriver& driver, std::string_view name,
                                     std::string_view ext);

// Binds newdictionary and its kin, the database primitives, erasetable and erasekey. zones
// serves erasekey; none gives the inert default.
void BindDataStorePrimitives(PrimitiveBindings& bindings,
                             std::shared_ptr<ZoneValues> zones = nullptr);

}  // namespace gq::logo
