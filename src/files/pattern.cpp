/*
 * Listing patterns are translated into RE2 expressions and searched for anywhere in a name, with
 * no anchoring at either end. A matcher compiles its expression once and, where the pattern
 * allows, also keeps plain text to find by substring search. Both routes must agree, so a change
 * to the translation may need one in the conditions for keeping that text.
 */
#include "files/pattern.h"

#include <algorithm>
#include <cctype>

#include <re2/re2.h>

namespace gq::files {

namespace {

// Ignoring case, "*.lgo" becomes "(?i).*[.]lgo". Without grouping, parentheses and bars reach the
// escaping branch and match themselves.
std::string Translate(std::string_view pattern, bool grouping, bool ignore_case) {
  if (pattern.empty()) pattern = "*.*";
  std::string out = ignore_case ? "(?i)" : "";
  for (char c : pattern) {
    if (c == '.') {
      out += "[.]";
    } else if (c == '*') {
      out += ".*";
    } else if (grouping && (c == '(' || c == ')' || c == '|')) {
      out += c;
    } else if (c == '\0') {
      out += "\\x00";
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' &&
               static_cast<unsigned char>(c) < 0x80) {
      // Letters and digits stay bare since a backslash can give them a meaning, as in \d; bytes
      // from 0x80 up may belong to UTF-8 sequences that a backslash would split.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string ListingExpression(std::string_view pattern, bool ignore_case) {
  return Translate(pattern, true, ignore_case);
}

std::unique_ptr<re2::RE2> CompileListingPattern(std::string_view pattern, bool ignore_case) {
  RE2::Options options;
  // The first parse may fail by design, as for "*.(lgo", before the literal retry.
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(ListingExpression(pattern, ignore_case), options);
  if (re->ok()) return re;
  re = std::make_unique<RE2>(Translate(pattern, false, ignore_case), options);
  if (re->ok()) return re;
  return nullptr;
}

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

ListingMatcher::ListingMatcher(std::string_view pattern, bool ignore_case)
    : re_(CompileListingPattern(pattern, ignore_case)), ignoreCase_(ignore_case) {
  // The expression is searched anywhere in a name, so "*" + text and text alone both mean
  // "holds text"; grouping, further stars and NUL are left to the expression.
  std::string_view rest = pattern.starts_with('*') ? pattern.substr(1) : pattern;
  // An empty literal would be found in every name, whereas the empty pattern requires a dot.
  if (!re_ || rest.empty() || !Ascii(rest)) return;
  // The explicit length 5 keeps the NUL in the set.
  if (rest.find_first_of(std::string_view("*()|\0", 5)) != std::string_view::npos) return;
  std::string literal(rest);
  if (ignore_case) std::transform(literal.begin(), literal.end(), literal.begin(), LowerAscii);
  literal_ = std::move(literal);
}

ListingMatcher::~ListingMatcher() = default;

bool ListingMatcher::Matches(std::string_view name) const {
  if (!re_) return false;
  // Case folding lets "s" match the non-ASCII U+017F, which LowerAscii would miss.
  if (!literal_ || !Ascii(name)) return RE2::PartialMatch(name, *re_);
  const std::string& want = *literal_;
  if (!ignoreCase_) return name.find(want) != std::string_view::npos;
  const auto at = std::search(name.begin(), name.end(), want.begin(), want.end(),
                              [](char c, char w) { return LowerAscii(c) == w; });
  return at != name.end();
}

}  // namespace gq::files
