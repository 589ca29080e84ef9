#pragma once
// Helpers shared by the file systems of the disk package; not for other packages.

#include <memory>
#include <string>

#include "core/errors/error.h"

namespace re2 {
class RE2;
}

namespace gq::disk::internal {

// A catalog pattern as a case-insensitive expression: "." literal, "*" any run, and with
// `question` "?" any one character; the rest keeps its expression meaning. `anchored` makes it
// match the whole name. An invalid expression is an error.
Result<std::shared_ptr<re2::RE2>> CompilePattern(const std::string& pattern, bool anchored,
                                                 bool question);
bool Matches(const re2::RE2& re, const std::string& text);

std::string Upper(std::string s);
std::string Lower(std::string s);
std::string Trim(const std::string& s);

}  // namespace gq::disk::internal
