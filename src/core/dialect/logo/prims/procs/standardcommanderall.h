#pragma once
// erall (Mode 0): erases every turtle with all it owns; eraseprocs and erps (Mode 1): the
// procedures of the turtle running the command. Both then publish the workspace and autosave.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class StandardCommandERALL : public dialect::Command, public LegacyCommand {
 public:
  int64_t Mode = 0;

  explicit StandardCommandERALL(int64_t mode = 0) : Mode(mode) {}
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
  std::string Syntax() override { return "TEXT"; }
};

}  // namespace gq::logo
