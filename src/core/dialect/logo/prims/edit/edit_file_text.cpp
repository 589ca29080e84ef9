/*
 * Turns a file's bytes into editor text, and edited lines back into bytes. Decoding records the
 * encoding, line break and final break in a FileTextForm, and encoding relies on that form to
 * write them again. In rich mode escapes are expanded on the way in and written on the way out.
 */
#include "core/dialect/logo/prims/edit/edit_file_text.h"

#include <cctype>

#include "utils/escapes.h"

namespace gq::logo {

using runestring::RuneString;

namespace {

// Decodes and encodes again; malformed bytes do not survive the round trip, so a difference means
// the text is not UTF-8.
bool ValidUtf8(std::string_view s) {
  RuneString r;
  r.Append(s);
  return r.String() == s;
}

int Hex(int32_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Backslash, one more character, then four hexadecimal digits.
void UnescapeRunes(RuneString& text) {
  std::vector<int32_t> out;
  const auto& in = text.Runes;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\\' && i + 5 < in.size()) {
      int32_t value = 0;
      bool ok = true;
      for (size_t k = i + 2; k <= i + 5; ++k) {
        const int h = Hex(in[k]);
        if (h < 0) {
          ok = false;
          break;
        }
        value = value * 16 + h;
      }
      if (ok) {
        out.push_back(value);
        i += 5;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  text.Runes = std::move(out);
}

}  // namespace

FileText DecodeFileText(std::string_view bytes, bool rich) {
  FileText out;
  out.Form.Utf8 = ValidUtf8(bytes);
  if (auto at = bytes.find_first_of("\r\n"); at != std::string_view::npos) {
    // The first break decides, with \r\n taken as one; with no break at all the form's default
    // stays.
    out.Form.Break =
        bytes[at] == '\r' ? (at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r") : "\n";
  }
  out.Form.Trailing = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
  RuneString runes;
  if (out.Form.Utf8) {
    runes.Append(bytes);
  } else {
    for (unsigned char b : bytes) runes.Runes.push_back(b);
  }
  if (rich) UnescapeRunes(runes);
  out.Text = runes.String();
  return out;
}

std::string EncodeFileText(const std::vector<RuneString>& lines, const FileTextForm& form,
                           bool rich) {
  // A character a byte cannot hold moves a file read a byte a character to UTF-8, losing nothing.
  bool utf8 = form.Utf8;
  if (!rich && !utf8) {
    for (const auto& l : lines) {
      for (int32_t ch : l.Runes) utf8 = utf8 || ch > 255;
    }
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += form.Break;
    for (int32_t ch : lines[i].Runes) {
      if (rich && ch > 255) {
        out += "\\u" + utils::Hex4(ch);
      } else if (utf8) {
        out += RuneString{{ch}}.String();
      } else {
        out.push_back(static_cast<char>(ch));
      }
    }
  }
  // The lines must not end with an empty entry for the final break: a and b with Trailing set
  // already give a, break, b, break.
  if (form.Trailing && !lines.empty()) out += form.Break;
  return out;
}

}  // namespace gq::logo
