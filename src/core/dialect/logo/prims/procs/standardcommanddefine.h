#pragma once
// define: a procedure built in one step from a name and a list of input names and body lines.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class StandardCommandDEFINE : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
};

}  // namespace gq::logo
