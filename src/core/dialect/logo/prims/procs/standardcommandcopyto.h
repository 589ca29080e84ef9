#pragma once
// copyproc: a copy of a procedure, as the current turtle sees it, filed for another turtle.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class StandardCommandCOPYTO : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
};

}  // namespace gq::logo
