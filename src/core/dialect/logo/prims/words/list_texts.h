#pragma once
// The texts of a word or a list, as primitives that take a word or a list of names read them.

#include <string>
#include <vector>

#include "core/types/token.h"

namespace gq::logo {

class LogoDriver;

// The text of a word, or the texts of every word of a list at any depth, in order; an empty
// list gives none.
std::vector<std::string> StringsFromToken(const types::TokenPtr& token);
// The show form of each top-level item of a list (sub-lists in brackets), or of a word.
std::vector<std::string> LogoStringsFromToken(LogoDriver& driver, const types::TokenPtr& token);
// Whether some text equals the term, letter case ignored.
bool searchListContains(const std::vector<std::string>& texts, const std::string& term);

}  // namespace gq::logo
