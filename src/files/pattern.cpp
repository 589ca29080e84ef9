#include "files/pattern.h"

#include <cctype>

#include <re2/re2.h>

namespace gq::files {

namespace {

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
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && static_cast<unsigned char>(c) < 0x80) {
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
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(ListingExpression(pattern, ignore_case), options);
  if (re->ok()) return re;
  re = std::make_unique<RE2>(Translate(pattern, false, ignore_case), options);
  if (re->ok()) return re;
  return nullptr;
}

}  // namespace gq::files
