/*
 * Keeps a current value and a first-in, first-out queue of updates that GetValue takes over one
 * call at a time.
 */
#include "core/types/var_value.h"

namespace gq::types {

void VarValue::Assign(std::string_view text, bool stacked) {
  if (stacked) {
    AssignStacked(text);
    return;
  }
  // Pending entries stay queued, so the next GetValue still replaces this value.
  Value = std::string(text);
  Published = false;
}

void VarValue::AssignStacked(std::string_view text) {
  Content.push_back(std::make_shared<VVContext>(VVContext{std::string(text), false}));
}

void VarValue::AssignStackedRemote(std::string_view text) {
  Content.push_back(std::make_shared<VVContext>(VVContext{std::string(text), true}));
}

std::string VarValue::GetValue() {
  if (!Content.empty()) {
    const std::shared_ptr<VVContext> next = Content.front();
    Content.erase(Content.begin());
    // An empty entry is used up but changes nothing.
    if (next) {
      Value = next->Value;
      Published = next->Published;
    }
  }
  return Value;
}

}  // namespace gq::types
