#pragma once
// Listing patterns: "*" is any run of characters, "." a literal dot, "(a|b)" a choice of
// extensions; every other character stands for itself. The empty pattern means "*.*".

#include <memory>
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

}  // namespace gq::files
