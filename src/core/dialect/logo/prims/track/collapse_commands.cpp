// Merging runs of simple motion statements: "fd 10", "fd 20", "bk 5" become "fd 25".

#include <cmath>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/track/track_prims.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

// What a verb adds to a run: verbs with the same Group can be summed, and Sign says which way each
// one counts.
struct Grouping {
  std::string_view Group;  // the verb pair, positive first
  double Sign;
};

// Keys are lower case, so callers must lower the verb first. Long and short spellings share a
// group, which lets "forward 10" and "bk 5" merge. The Group views point at string literals and
// stay valid after a lookup.
const std::unordered_map<std::string, Grouping>& GroupedFunctions() {
  static const std::unordered_map<std::string, Grouping> table{
      {"fd", {"fd/bk", 1}},           {"forward", {"fd/bk", 1}},    {"bk", {"fd/bk", -1}},
      {"back", {"fd/bk", -1}},        {"rt", {"rt/lt", 1}},         {"right", {"rt/lt", 1}},
      {"lt", {"rt/lt", -1}},          {"left", {"rt/lt", -1}},      {"ra", {"ra/lo", 1}},
      {"raise", {"ra/lo", 1}},        {"lo", {"ra/lo", -1}},        {"lower", {"ra/lo", -1}},
      {"sr", {"sr/sl", 1}},           {"slideright", {"sr/sl", 1}}, {"sl", {"sr/sl", -1}},
      {"slideleft", {"sr/sl", -1}},   {"rr", {"rr/rl", 1}},         {"rollright", {"rr/rl", 1}},
      {"rl", {"rr/rl", -1}},          {"rollleft", {"rr/rl", -1}},  {"up", {"up/dn", 1}},
      {"dn", {"up/dn", -1}},          {"down", {"up/dn", -1}},      {"ort", {"ort/olt", 1}},
      {"orbitright", {"ort/olt", 1}}, {"olt", {"ort/olt", -1}},     {"orbitleft", {"ort/olt", -1}},
      {"oup", {"oup/odn", 1}},        {"orbitup", {"oup/odn", 1}},  {"odn", {"oup/odn", -1}},
      {"orbitdown", {"oup/odn", -1}},
  };
  return table;
}

// Gives 0 for a missing token, a token that isn't a number, and an infinite or NaN value, so that
// one such input can't spoil the whole sum.
double NumberOf(const types::TokenPtr& t) {
  if (!t || !t->IsIn({types::TokenType::NUMBER, types::TokenType::INTEGER})) return 0;
  const double v = t->AsExtended();
  return std::isfinite(v) ? v : 0;
}

// Holds at most one pending run. An empty group_ means none is pending, and sum_ is then 0. Out
// keeps statement order because the run is written before anything that follows it.
class Collapser {
 public:
  std::vector<std::string> Out;

  void Flush() {
    if (!group_.empty() && sum_ != 0) {
      const auto slash = group_.find('/');
      // The sign picks the verb and the number is written without it: fd 10 then bk 25 sums to -15
      // and comes out as "bk 15". A run that sums to 0 writes nothing.
      const std::string_view verb = sum_ < 0 ? group_.substr(slash + 1) : group_.substr(0, slash);
      Out.push_back(fmt::format(
          "{} {}", verb, utils::StrToFloatStrAppleLogo(fmt::format("{:.17g}", std::fabs(sum_)))));
    }
    // Resetting both makes a repeated Flush harmless.
    group_ = {};
    sum_ = 0;
  }

  // A two-word statement: joins the pending run, starts another or passes through.
  void Pair(const std::string& text, const types::TokenPtr& word, const types::TokenPtr& number) {
    const std::string key = types::LowerCase(word ? word->Content : std::string());
    const auto& table = GroupedFunctions();
    auto it = table.find(key);
    const std::string_view group = it == table.end() ? std::string_view() : it->second.Group;
    // An ungrouped verb has an empty group, so it ends a pending run here; after another ungrouped
    // statement the groups are equal and there is nothing to flush.
    if (group != group_) {
      Flush();
      group_ = group;
    }
    if (it == table.end()) {
      Out.push_back(text);
      return;
    }
    // For fd 10, fd 20, bk 5 the sum goes 10, 30, 25.
    sum_ += it->second.Sign * NumberOf(number);
  }

 private:
  std::string_view group_;
  double sum_ = 0;
};

}  // namespace

std::vector<std::string> CollapseCommands(LogoDriver& driver,
                                          const std::vector<std::string>& statements) {
  Collapser c;
  for (const auto& text : statements) {
    auto tokens = ParseText(driver, text);
    // Text that fails to parse or isn't exactly two tokens is a barrier: the run before it is
    // written first, then the text goes out unchanged.
    if (tokens && *tokens && (*tokens)->Size() == 2) {
      c.Pair(text, (*tokens)->Get(0), (*tokens)->Get(1));
      continue;
    }
    c.Flush();
    c.Out.push_back(text);
  }
  // Writes the run still pending when the statements end.
  c.Flush();
  // A member of a local isn't moved implicitly on return, so without std::move the vector would be
  // copied.
  return std::move(c.Out);
}

}  // namespace gq::logo
