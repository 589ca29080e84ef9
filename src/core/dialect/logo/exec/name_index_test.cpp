// Prefix searches of the name index against a plain sort of the same names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/name_index.h"

namespace gq::logo {
namespace {

using Names = std::vector<std::string>;

// Keeps duplicates, so a name listed twice must be found twice. std::string orders bytes as
// unsigned, which puts the "\xc3" names after "zz" and "~x".
Names Expected(Names names, const std::string& prefix) {
  std::sort(names.begin(), names.end());
  Names out;
  for (const auto& name : names) {
    if (name.starts_with(prefix)) out.push_back(name);
  }
  return out;
}

Names Got(NameIndex& index, const std::string& prefix) {
  const auto run = index.WithPrefix(prefix);
  return Names(run.begin(), run.end());
}

TEST(NameIndex, EachPrefixGivesTheSortedRunOfItsNames) {
  const Names names = {
      "print",    "pr",     "",      "primitives", "pu", "pr", "p",  "zz", "a", "\xc3\xa9t\xc3\xa9",
      "\xc3\xa9", "print2", "prism", "b",          "",   "~x", "pri"};
  // Searches in an order that leaves groups unsorted before the full list is asked for.
  const Names prefixes = {"pri", "p",  "print", "printer", "\xc3\xa9", "q", "zz",
                          "",    "pr", "a",     "~",       "\xc3",     "",  "ab"};
  // One index serves all the searches, so each meets whatever order the earlier ones left. "pr"
  // must give seven names, with "pr" itself twice; "\xc3" is half a UTF-8 character and still
  // matches two names, since prefixes are bytes.
  NameIndex index;
  index.Assign(names);
  for (const auto& prefix : prefixes)
    EXPECT_EQ(Got(index, prefix), Expected(names, prefix)) << prefix;
}

TEST(NameIndex, AssignReplacesTheNames) {
  NameIndex index;
  EXPECT_TRUE(index.WithPrefix("").empty());
  index.Assign({"fd", "forward", "fill"});
  EXPECT_EQ(Got(index, "f"), (Names{"fd", "fill", "forward"}));
  // Assigning after a search must also drop names already sorted: "f" gave three names above and
  // now gives one.
  index.Assign({"fence"});
  EXPECT_EQ(Got(index, "f"), Names{"fence"});
  EXPECT_EQ(Got(index, ""), Names{"fence"});
}

TEST(PrefixRun, FindsTheRunOfASortedList) {
  // Must be in byte order: "snapshot" comes before "sno" because 'a' < 'o'. Of the prefixes
  // without a match, "a" falls before the list, "z" after it and "snappyx" between "snappy" and
  // "snapshot".
  const Names sorted = {"snap", "snappy", "snapshot", "sno", "verire"};
  struct Case {
    std::string prefix;
    Names out;
  };
  const std::vector<Case> cases = {
      {"snap", {"snap", "snappy", "snapshot"}},
      {"sn", {"snap", "snappy", "snapshot", "sno"}},
      {"v", {"verire"}},
      {"a", {}},
      {"z", {}},
      {"snappyx", {}},
      {"", sorted},
  };
  for (const auto& c : cases) {
    const auto run = PrefixRun(sorted, c.prefix);
    EXPECT_EQ(Names(run.begin(), run.end()), c.out) << c.prefix;
  }
}

}  // namespace
}  // namespace gq::logo
