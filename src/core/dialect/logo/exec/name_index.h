#pragma once
// A list of names searched by prefix. The names are grouped by their first byte and each group is
// sorted the first time a search needs it, so a search sorts only the group its prefix picks; with
// every group sorted the whole list is in byte order.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gq::logo {

// The run of the sorted names that begin with the prefix.
std::span<const std::string> PrefixRun(std::span<const std::string> sorted,
                                       std::string_view prefix);

class NameIndex {
 public:
  // Replaces the names; duplicates are kept.
  void Assign(std::vector<std::string> names);
  // The names that begin with the prefix, in byte order; every name for an empty prefix.
  std::span<const std::string> WithPrefix(std::string_view prefix);

 private:
  static constexpr size_t kGroups = 257;  // group 0 holds empty names, group 1 + b names led by b
  static size_t GroupOf(std::string_view name) {
    return name.empty() ? 0 : 1 + static_cast<unsigned char>(name.front());
  }
  void SortGroup(size_t group);

  std::vector<std::string> names_;
  std::array<uint32_t, kGroups + 1> start_{};  // group g is names_[start_[g], start_[g + 1])
  std::array<bool, kGroups> sorted_{};
};

}  // namespace gq::logo
