#pragma once
// The procedure definition commands: to, end, define, addto and copyproc.
//
// to and addto make a definition pending on the driver; the console's line entry collects the
// body lines; end files the procedure (or a pending trigger), announces, tidies and publishes it.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

// Rejects an empty name, one beginning with ":" and one that is all number, with
// ErrInvalidPlanName.
Status validatePlanName(const std::string& name);

class StandardCommandTO : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
};

}  // namespace gq::logo
