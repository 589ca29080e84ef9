#pragma once
// Parsing JSON from outside bytes with a bound on its nesting.

#include <nlohmann/json.hpp>

namespace gq::utils {

inline constexpr int kMaxJsonDepth = 256;

// The parse of text that nests at most maxDepth arrays and objects. A deeper text gives a
// discarded value, as a malformed one does, so that no later copy, dump or comparison of the tree
// recurses past the bound.
template <class Json = nlohmann::json, class Input>
Json ParseJsonBounded(const Input& input, int maxDepth = kMaxJsonDepth) {
  struct TooDeep {};
  const typename Json::parser_callback_t bound =
      [maxDepth](int depth, typename Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && (depth < 0 || depth >= maxDepth)) throw TooDeep{};
        return true;
      };
  try {
    return Json::parse(input, bound, false);
  } catch (const TooDeep&) {
    return Json(Json::value_t::discarded);
  }
}

}  // namespace gq::utils
