/*
 * Checks names byte by byte and either places them unchanged in a command text or returns an
 * error. Nothing is ever escaped: a character that could end the literal leads to refusal.
 */
#include "commandtext/command_text.h"

#include <algorithm>

namespace gq::commandtext {
namespace {

bool IsControl(char c) {
  // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would count as a control
  // character without the cast.
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLauncherChar(char c) {
  return IsAlnum(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == '/' || c == '~';
}

// The colon is allowed only here, so "a:b" is a plain Logo word but is refused at an unbarred
// launcher marker.
bool IsLogoWordChar(char c) { return IsLauncherChar(c) || c == ':'; }

std::unexpected<Error> Refuse(std::string_view text) {
  return Fail("file name cannot be passed to the interpreter: " + std::string(text));
}

}  // namespace

Result<std::string> LogoWordLiteral(std::string_view text) {
  if (std::ranges::any_of(text, [](char c) { return c == '|' || IsControl(c); }))
    return Refuse(text);
  // Empty text passes all_of and gives a lone quote mark.
  if (std::ranges::all_of(text, IsLogoWordChar)) return "\"" + std::string(text);
  return "|" + std::string(text) + "|";
}

Result<std::string> BasicStringLiteral(std::string_view text) {
  if (std::ranges::any_of(text, [](char c) { return c == '"' || IsControl(c); }))
    return Refuse(text);
  return "\"" + std::string(text) + "\"";
}

Result<std::string> FillLauncher(std::string_view templ, std::string_view name) {
  const bool plain = std::ranges::all_of(name, IsLauncherChar);
  const bool barred = std::ranges::none_of(name, [](char c) { return c == '|' || IsControl(c); });
  std::string out;
  out.reserve(templ.size() + name.size());
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 'f') {
      // Between bars the name is one Logo word whatever it holds but a bar.
      const bool inBars =
          i > 0 && templ[i - 1] == '|' && i + 2 < templ.size() && templ[i + 2] == '|';
      // Decided marker by marker, so a template without one accepts any name.
      if (!(plain || (inBars && barred))) return Refuse(name);
      out += name;
      // Skips the "f"; the inserted name is not scanned again, so a "%f" inside it stays.
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

Status CheckEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      std::ranges::any_of(name, [](char c) { return c == '/' || IsControl(c); })) {
    return Fail("pack start file name is not usable: " + std::string(name));
  }
  return {};
}

}  // namespace gq::commandtext
