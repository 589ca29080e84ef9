#pragma once
// end: closes the pending trigger or procedure definition of the driver.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

// The width at which end tidies a new procedure.
inline constexpr int64_t kEndTidyWidth = 40;

class StandardCommandEND : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
};

}  // namespace gq::logo
