#pragma once
// Listing patterns: "*" is any run of characters, "." a literal dot, "(a|b)" a choice of
// extensions; every other character stands for itself. The empty pattern means "*.*".

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace gq::files {

// The expression text for a listing pattern, searched anywhere in a name.
std::string ListingExpression(std::string_view pattern, bool ignore_case = true);

// The compiled expression; a pattern whose grouping does not balance is taken literally.
std::unique_ptr<re2::RE2> CompileListingPattern(std::string_view pattern, bool ignore_case = true);

// The compiled pattern as a test of names. A pattern that is a plain run of ASCII characters,
// after at most one leading "*" (such as "*.lgo"), is searched for directly in ASCII names; every
// other pattern and name goes to the expression, so both ways agree.
class ListingMatcher {
 public:
  explicit ListingMatcher(std::string_view pattern, bool ignore_case = true);
  ~ListingMatcher();
  ListingMatcher(const ListingMatcher&) = delete;
  ListingMatcher& operator=(const ListingMatcher&) = delete;

  // False when the pattern compiled to nothing, which takes no name.
  bool Valid() const { return re_ != nullptr; }
  bool Matches(std::string_view name) const;

 private:
  std::unique_ptr<re2::RE2> re_;
  std::optional<std::string> literal_;  // lower-cased when letter case is ignored
  bool ignoreCase_;
};

}  // namespace gq::files
