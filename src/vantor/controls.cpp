/*
 * Translates key events by scanning an ordered rule list, and builds the default list.
 */
#include "vantor/controls.h"

#include <algorithm>

namespace gq::vantor {

std::pair<int32_t, bool> KeyTranslationMap::GetMapping(Key key, ModifierKey mods,
                                                       Action action) const {
  for (const auto& r : Rules) {
    if (r.Key != key || r.Modifier != mods) continue;
    // A rule without this action does not end the search; a later one for the same key and
    // modifiers may still match.
    if (std::find(r.States.begin(), r.States.end(), action) != r.States.end()) {
      return {r.Mapping, true};
    }
  }
  // Callers must test the flag, since a rule may also map to 0.
  return {0, false};
}

KeyTranslationMap NewDefaultMapper() {
  // A single press must reach the application, so every rule lists Press too.
  const std::vector<Action> all = {Press, Release, Repeat};
  return KeyTranslationMap{{
      {KeyEnter, ModNone, all, 13},
      {KeyTab, ModNone, all, 9},
      {KeyBackspace, ModNone, all, 127},
      {KeyC, ModControl, all, 3},
  }};
}

}  // namespace gq::vantor
