#pragma once
// VarValue: a variable's value with a queue of pending updates, as the variable synchroniser
// exchanges them. No lock: the owner guards it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gq::types {

struct VVContext {
  std::string Value;
  bool Published = false;
};

struct VarValue {
  std::string Value;  // the current value
  bool Published = false;
  std::vector<std::shared_ptr<VVContext>> Content;  // pending values, oldest first

  // Stacked: appends a pending value that is not published. Otherwise replaces the current value
  // and clears Published.
  void Assign(std::string_view text, bool stacked);
  void AssignStacked(std::string_view text);
  // Appends a pending value that came from the remote side, so it counts as published.
  void AssignStackedRemote(std::string_view text);
  int64_t Pending() const { return static_cast<int64_t>(Content.size()); }
  // Makes the oldest pending value current (value and published flag), when there is one, and
  // returns the current value.
  std::string GetValue();
  std::string String() { return GetValue(); }
};

}  // namespace gq::types
