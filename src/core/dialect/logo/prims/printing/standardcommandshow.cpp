#include "core/dialect/logo/prims/printing/standardcommandshow.h"

#include <atomic>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/layer_spec.h"
#include "core/types/wide_text_buffer.h"
#include "utils/utf8.h"

namespace gq::logo {
namespace {

enum ShowWrap : int { kWrapLeft, kWrapRight, kWrapCenter, kWrapNone };
std::atomic<int> wrapMode{kWrapLeft};

bool ShowIsSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

int64_t ShowChars(std::string_view s) {
  int64_t n = 0;
  for (size_t pos = 0; pos < s.size();) {
    utils::DecodeRune(s, pos);
    ++n;
  }
  return n;
}

}  // namespace

std::string GetWrapMode() {
  switch (wrapMode.load()) {
    case kWrapRight: return "right";
    case kWrapCenter: return "center";
    case kWrapNone: return "none";
    default: return "left";
  }
}

void SetWrapMode(std::string_view mode) {
  wrapMode = mode == "right" ? kWrapRight : mode == "center" ? kWrapCenter : mode == "none" ? kWrapNone : kWrapLeft;
}

std::string fillchar(char32_t ch, int64_t n) {
  std::string one;
  utils::AppendRune(one, ch);
  std::string out;
  for (int64_t i = 0; i < n; ++i) out += one;
  return out;
}

std::string leadingSpaces(std::string_view s) { return std::string(s.substr(0, s.find_first_not_of(' ') == std::string_view::npos ? s.size() : s.find_first_not_of(' '))); }

std::vector<std::string> wrap(std::string_view text, int64_t width) {
  const std::string lead = leadingSpaces(text);
  std::vector<std::string> words;
  std::string word;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = utils::DecodeRune(text, pos);
    if (ShowIsSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(start, pos - start));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::vector<std::string> lines;
  if (words.empty()) return lines;
  std::string line = lead + words[0];
  int64_t left = width - ShowChars(line);
  for (size_t i = 1; i < words.size(); ++i) {
    const int64_t n = ShowChars(words[i]);
    if (left < n + 1) {
      lines.push_back(std::move(line));
      line = words[i];
      left = width - n;
    } else {
      line += " " + words[i];
      left -= n + 1;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string JustifyText(std::string_view text, int64_t width, std::string_view mode) {
  std::string out;
  if (width <= 0) return std::string(text) + "\r\n";
  for (const auto& line : wrap(text, width)) {
    const int64_t len = ShowChars(line);
    const int64_t pad = mode == "right" ? width - len : mode == "center" ? (width - len) / 2 : 0;
    out += fillchar(' ', pad) + line;
    // The screen moves to the next row by itself only when a row is filled exactly; a word
    // longer than the window that ends inside a row needs its line end too.
    if ((std::max<int64_t>(pad, 0) + len) % width != 0) out += "\r\n";
  }
  return out;
}

int64_t TextWindowChars(LogoDriver& d) {
  int64_t sx = 0, ex = types::wideBufferWidth - 1, w = 2;
  if (d.ent) {
    if (auto layer = apple2helpers::GETHUD(*d.ent, "TEXT")) {
      if (auto screen = layer->GetControlWide()) {
        sx = screen->SX.load();
        ex = screen->EX.load();
        w = std::max<int64_t>(1, screen->FontW());
      }
    }
  }
  return std::max<int64_t>(0, (ex - sx + 1) / w);
}

std::string StandardCommandSHOW::Render(LogoDriver&, const types::TokenList& values, int64_t width) const {
  std::string text;
  for (size_t i = 0; i < values.Content.size(); ++i) {
    if (i > 0 && !NoNL) text += ' ';
    text = DumpObjectStructView(values.Content[i], PrintMode, std::move(text));
  }
  std::string out;
  const std::string mode = GetWrapMode();
  const bool justified = Justify && mode != "none";
  if (justified) out = JustifyText(text, width, mode);
  else out = std::move(text);
  if (!NoNL && !ViewMode && (!justified || out.empty())) out += "\r\n";
  return out;
}

Result<int64_t> StandardCommandSHOW::Execute(LogoDriver& d, types::Turtle*, const types::TokenList& inputs,
                                             const std::string&) {
  if (inputs.Content.empty()) return 0;
  const types::TokenList* values = &inputs;
  types::TokenListPtr solved;
  const auto& first = inputs.Content.front();
  if (first && first->Type == types::TokenType::LIST && first->Executable && types::Size(first->List) > 0) {
    auto result = d.SolveStreamExpr(types::Copy(first->List), false);
    if (!result) return std::unexpected(result.error());
    solved = *result;
    values = solved ? solved.get() : &inputs;
  }
  const std::string out = Render(d, *values, TextWindowChars(d));
  if (ViewMode) {
    settings::LogoEditBuffer.Set({out});
    settings::LogoEditNoSave = true;
    if (auto ran = d.services.Host->RunLine(d, "ED"); !ran) return std::unexpected(ran.error());
    return 0;
  }
  d.PutStr(out);
  return 0;
}

}  // namespace gq::logo
