#include "files/pattern.h"

#include <cctype>

#include <re2/re2.h>

namespace gq::files {

namespace {

std::string Translate(std::string_view pattern, bool grouping) {
  if (pattern.empty()) pattern = "*.*";
  std::string out = "(?i)";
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

std::string ListingExpression(std::string_view pattern) { return Translate(pattern, true); }

std::unique_ptr<re2::RE2> CompileListingPattern(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(ListingExpression(pattern), options);
  if (re->ok()) return re;
  re = std::make_unique<RE2>(Translate(pattern, false), options);
  if (re->ok()) return re;
  return nullptr;
}

}  // namespace gq::files
