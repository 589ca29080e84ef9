#pragma once
// The text-cursor command class, by Mode: "hide" and "show" (the cursor), "setchar" (the cursor
// character), "textwindow" (the text window in cells), "textsave" and "textrestore" (copies of
// the whole text screen, at most settings::TextStateLimit kept), "orientationorder" (recorded on
// the current turtle's track) and the justification modes "leftjustify", "rightjustify",
// "centerjustify" and "nojustify".

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class StandardCommandCURSOR : public dialect::Command, public LegacyCommand {
 public:
  std::string Mode;

  explicit StandardCommandCURSOR(std::string mode) : Mode(std::move(mode)) {}
  using dialect::Command::Execute;
  // "no such turtle" when the driver's current turtle is missing; "unimplemented call: " + name
  // for an unknown mode.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
};

}  // namespace gq::logo
