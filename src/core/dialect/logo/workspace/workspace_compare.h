#pragma once
// Two workspace texts compared into the owners, procedures and triggers removed, added or
// changed. A procedure counts as changed when its checksum (inputs and body) differs, so a text
// whose only change is a procedure's inputs reports it; a trigger when its action's body does.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/dialect/logo/workspace/workspace_reader.h"

namespace gq::logo {

class LogoDriver;

struct WorkspaceComparison {
  std::string Desc;
  std::vector<std::string> RemTurtles;
  std::map<std::string, std::vector<std::string>> RemProcs;
  OwnerProcs Out;  // new or changed procedures
  std::map<std::string, std::vector<std::string>> RemTriggers;
  OwnerTriggers Triggers;  // new or changed triggers
  std::optional<Error> Err;
  std::optional<servicebus::LogoErrorDetails> Details;
};

bool StringSliceCompare(const std::vector<std::string>& a, const std::vector<std::string>& b);

WorkspaceComparison CompareBuffers(LogoDriver& d, const std::vector<std::string>& oldText,
                                   const std::vector<std::string>& newText);

}  // namespace gq::logo
