/*
 * Finds the names that begin with a prefix while sorting as little as possible. Assign deals the
 * names into groups with a counting sort on the first byte, WithPrefix has the needed group put in
 * order, and PrefixRun cuts out the matching run. Returned spans point into the index, so the next
 * Assign invalidates them.
 */
#include "core/dialect/logo/exec/name_index.h"

#include <algorithm>
#include <utility>

namespace gq::logo {

std::span<const std::string> PrefixRun(std::span<const std::string> sorted,
                                       std::string_view prefix) {
  const auto from =
      std::lower_bound(sorted.begin(), sorted.end(), prefix,
                       [](const std::string& a, std::string_view b) { return a < b; });
  auto to = from;
  while (to != sorted.end() && to->starts_with(prefix)) ++to;
  return {from, to};
}

void NameIndex::Assign(std::vector<std::string> names) {
  std::array<uint32_t, kGroups + 1> count{};
  for (const std::string& name : names) ++count[GroupOf(name) + 1];
  for (size_t g = 0; g < kGroups; ++g) count[g + 1] += count[g];
  // Saved now because the loop below advances count as its write positions. The names "b", "" and
  // "a" fall in groups 99, 0 and 98, which start at 2, 0 and 1.
  start_ = count;
  std::vector<std::string> grouped(names.size());
  for (std::string& name : names) grouped[count[GroupOf(name)]++] = std::move(name);
  names_ = std::move(grouped);
  sorted_.fill(false);
  sorted_[0] = true;  // empty names are all equal
}

void NameIndex::SortGroup(size_t group) {
  if (sorted_[group]) return;
  const auto from = names_.begin() + start_[group];
  const auto to = names_.begin() + start_[group + 1];
  sorted_[group] = true;
  if (to - from < 2) return;
  // The sort moves pointers; each string moves once, into its place.
  std::vector<std::string*> order;
  order.reserve(static_cast<size_t>(to - from));
  for (auto it = from; it != to; ++it) order.push_back(&*it);
  std::sort(order.begin(), order.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  // Moving straight into the group would overwrite strings that order still points to.
  std::vector<std::string> placed;
  placed.reserve(order.size());
  for (std::string* name : order) placed.push_back(std::move(*name));
  std::move(placed.begin(), placed.end(), from);
}

std::span<const std::string> NameIndex::WithPrefix(std::string_view prefix) {
  if (prefix.empty()) {
    for (size_t g = 0; g < kGroups; ++g) SortGroup(g);
    return names_;
  }
  const size_t group = GroupOf(prefix);
  SortGroup(group);
  return PrefixRun(std::span<const std::string>(names_).subspan(start_[group],
                                                                start_[group + 1] - start_[group]),
                   prefix);
}

}  // namespace gq::logo
