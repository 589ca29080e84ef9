#pragma once
// addto: reopens a procedure of the current turtle so that more lines can be added to it.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class StandardCommandADDTO : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
};

}  // namespace gq::logo
