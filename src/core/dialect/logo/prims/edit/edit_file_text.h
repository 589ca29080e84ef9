#pragma once
// A text file as the editor shows it and as it goes back to disk. A file that is valid UTF-8 is
// read and written as UTF-8, any other one a character per byte; its line break and final line
// break are kept, so an unchanged file saves byte for byte.

#include <string>
#include <string_view>
#include <vector>

#include "runestring/runestring.h"

namespace gq::logo {

struct FileTextForm {
  bool Utf8 = true;
  std::string Break = "\r\n";
  bool Trailing = false;
};

struct FileText {
  std::string Text;  // UTF-8, for the editor
  FileTextForm Form;
};

// Rich text also turns backslash-u escapes into their characters.
FileText DecodeFileText(std::string_view bytes, bool rich);
// Rich text writes every character from 256 up as a backslash-u escape.
std::string EncodeFileText(const std::vector<runestring::RuneString>& lines,
                           const FileTextForm& form, bool rich);

}  // namespace gq::logo
