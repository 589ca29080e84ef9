#pragma once
// The workspace's side of the driver host: the user-break and restart tests the run loop polls,
// the transcript copy of console output, the help text's usage lines, and the value renderings.
// The program installs it on every driver it makes (DriverServices::Host).

#include <optional>
#include <string>

#include "core/dialect/logo/exec/driver_services.h"

namespace gq::logo {

class WorkspaceHost : public DriverHost {
 public:
  // Escape (27) waiting in the key buffer, unless NoEscape is on; the key stays queued. False
  // without an interpreter.
  bool HasCBreak(LogoDriver& d) override;
  // A dying machine or a requested slot restart. The main driver first lets the interpreter serve
  // its pending world events (which waits out a pause).
  bool HasReboot(LogoDriver& d) override;
  void TsOut(LogoDriver& d, const std::string& text) override;
  std::optional<std::string> SearchHelpUsage(LogoDriver& d, const std::string& name) override;
  std::string DumpObjectStruct(LogoDriver& d, const types::TokenPtr& t, bool printMode) override;
  std::string DumpObjectStructView(LogoDriver& d, const types::TokenPtr& t, bool printMode) override;
};

}  // namespace gq::logo
