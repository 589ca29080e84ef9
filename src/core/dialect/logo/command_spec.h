#pragma once
// CommandSpec: the signature record of a primitive in a driver's command table. The driver core
// reads only the name and the output and hidden flags; the executor's signature fields join them.

#include <memory>
#include <string>

namespace gq::logo {

struct CommandSpec {
  std::string Name;
  bool Output = false;  // the primitive returns a value
  bool Hidden = false;  // left out of listings
};

using CommandSpecPtr = std::shared_ptr<const CommandSpec>;

}  // namespace gq::logo
