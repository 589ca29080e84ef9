#include "core/dialect/logo/prims/printing/standardcommandshow.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "utils/utf8.h"

namespace gq::logo {
namespace {

enum ShowWrap : int { kWrapLeft, kWrapRight, kWrapCenter, kWrapNone };
std::atomic<int> wrapMode{kWrapLeft};

bool ShowIsSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// A byte that is a whole character of a word: ASCII and not a space.
bool IsAsciiWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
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
    case kWrapRight:
      return "right";
    case kWrapCenter:
      return "center";
    case kWrapNone:
      return "none";
    default:
      return "left";
  }
}

void SetWrapMode(std::string_view mode) {
  wrapMode = mode == "right"    ? kWrapRight
             : mode == "center" ? kWrapCenter
             : mode == "none"   ? kWrapNone
                                : kWrapLeft;
}

std::string fillchar(char32_t ch, int64_t n) {
  std::string one;
  utils::AppendRune(one, ch);
  std::string out;
  for (int64_t i = 0; i < n; ++i) out += one;
  return out;
}

std::string leadingSpaces(std::string_view s) {
  return std::string(s.substr(
      0, s.find_first_not_of(' ') == std::string_view::npos ? s.size() : s.find_first_not_of(' ')));
}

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

namespace {

// The justified form of a text that arrives in pieces, each holding whole characters: lines go
// to out as soon as they are complete, so only the line being built (and a word longer than
// it) is held.
class Justifier {
 public:
  // rowEnds, when given, takes the offset in out of each line that fills its rows exactly.
  Justifier(int64_t width, std::string_view mode, std::string& out,
            std::vector<size_t>* rowEnds = nullptr)
      : width_(width),
        pad_(mode == "right"    ? kWrapRight
             : mode == "center" ? kWrapCenter
                                : kWrapLeft),
        out_(out),
        rowEnds_(rowEnds) {}

  void Feed(std::string_view text) {
    if (width_ <= 0) {
      out_.append(text);
      return;
    }
    if (FeedPlainLine(text)) return;
    for (size_t pos = 0; pos < text.size();) {
      if (IsAsciiWordByte(text[pos])) {
        // A run of ASCII word characters joins the word in one piece.
        size_t end = pos + 1;
        while (end < text.size() && IsAsciiWordByte(text[end])) ++end;
        leading_ = false;
        word_.append(text.substr(pos, end - pos));
        wordChars_ += static_cast<int64_t>(end - pos);
        pos = end;
        continue;
      }
      const size_t start = pos;
      const char32_t c = utils::DecodeRune(text, pos);
      if (leading_ && c == ' ') {
        ++leadChars_;
        continue;
      }
      leading_ = false;
      if (ShowIsSpace(c)) {
        EndWord();
      } else {
        word_.append(text.substr(start, pos - start));
        ++wordChars_;
      }
    }
  }

  // The usual first piece of a line: printable ASCII words with single blanks between them,
  // all but the last fitting the width. Leaves the state the character walk leaves, the last
  // word still open; false, with nothing changed, for any other text or state.
  bool FeedPlainLine(std::string_view text) {
    if (!leading_ || leadChars_ != 0 || wordChars_ != 0 || lineOpen_ || text.empty()) return false;
    if (text.front() == ' ' || text.back() == ' ') return false;
    size_t lastBlank = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b == ' ') {
        if (text[i - 1] == ' ') return false;
        lastBlank = i;
      } else if (b < 0x21 || b > 0x7E) {
        return false;
      }
    }
    if (lastBlank != std::string_view::npos) {
      if (static_cast<int64_t>(lastBlank) > width_) return false;
      line_.reserve(static_cast<size_t>(std::min<int64_t>(width_, kLineReserve)));
      line_.assign(text.substr(0, lastBlank));
      lineChars_ = static_cast<int64_t>(lastBlank);
      lineOpen_ = true;
      text.remove_prefix(lastBlank + 1);
    }
    leading_ = false;
    word_.assign(text);
    wordChars_ = static_cast<int64_t>(text.size());
    return true;
  }

  void Finish() {
    if (width_ <= 0) {
      out_ += "\r\n";
      return;
    }
    EndWord();
    if (lineOpen_) EndLine();
  }

 private:
  void EndWord() {
    if (wordChars_ == 0) return;
    if (!lineOpen_) {
      line_.assign(static_cast<size_t>(leadChars_), ' ');
      line_ += word_;
      lineChars_ = leadChars_ + wordChars_;
      leadChars_ = 0;
      lineOpen_ = true;
    } else if (width_ - lineChars_ < wordChars_ + 1) {
      EndLine();
      line_.swap(word_);
      lineChars_ = wordChars_;
      lineOpen_ = true;
    } else {
      // A line of several words grows to about the width: one allocation instead of a doubling
      // per word.
      const auto reserve = static_cast<size_t>(std::min<int64_t>(width_, kLineReserve));
      if (line_.capacity() < reserve) line_.reserve(reserve);
      line_ += ' ';
      line_ += word_;
      lineChars_ += wordChars_ + 1;
    }
    word_.clear();
    wordChars_ = 0;
  }

  void EndLine() {
    const int64_t pad = pad_ == kWrapRight    ? width_ - lineChars_
                        : pad_ == kWrapCenter ? (width_ - lineChars_) / 2
                                              : 0;
    out_.reserve(out_.size() + static_cast<size_t>(std::max<int64_t>(pad, 0)) + line_.size() + 2);
    if (pad > 0) out_.append(static_cast<size_t>(pad), ' ');
    out_ += line_;
    // The screen moves to the next row by itself only when a row is filled exactly; a word
    // longer than the window that ends inside a row needs its line end too.
    if ((std::max<int64_t>(pad, 0) + lineChars_) % width_ != 0) {
      out_ += "\r\n";
    } else if (rowEnds_) {
      rowEnds_->push_back(out_.size());
    }
    line_.clear();
    lineChars_ = 0;
    lineOpen_ = false;
  }

  static constexpr int64_t kLineReserve = 256;

  const int64_t width_;
  const int pad_;
  std::string& out_;
  std::vector<size_t>* const rowEnds_;
  bool leading_ = true;    // no character but U+0020 seen yet
  int64_t leadChars_ = 0;  // the U+0020s before the first word: a count, as a text of blanks
                           // alone writes nothing
  std::string word_;
  int64_t wordChars_ = 0;
  std::string line_;
  int64_t lineChars_ = 0;
  bool lineOpen_ = false;
};

}  // namespace

std::string JustifyText(std::string_view text, int64_t width, std::string_view mode) {
  std::string out;
  Justifier j(width, mode, out);
  j.Feed(text);
  j.Finish();
  return out;
}

int64_t TextWindowChars(LogoDriver& d) {
  int64_t sx = 0, ex = types::wideBufferWidth - 1, w = 2;
  static const std::string kText = "TEXT";
  if (const auto ent = EntOf(d)) {
    if (const types::WideTextBuffer* screen = apple2helpers::HUDScreen(*ent, kText)) {
      sx = screen->SX.load();
      ex = screen->EX.load();
      w = std::max<int64_t>(1, screen->FontW());
    }
  }
  return std::max<int64_t>(0, (ex - sx + 1) / w);
}

bool StandardCommandSHOW::Write(LogoDriver& d, const types::TokenList& values, int64_t width,
                                const Put& put, const RowEnd& rowEnd) const {
  const std::string mode = GetWrapMode();
  const bool justified = Justify && mode != "none";
  std::string pending;
  std::vector<size_t> rowEnds;
  std::optional<Justifier> justifier;
  if (justified) justifier.emplace(width, mode, pending, rowEnd ? &rowEnds : nullptr);
  bool wrote = false;
  const auto flush = [&](bool all) {
    if (pending.empty() || (!all && pending.size() < kViewPiece)) return true;
    wrote = true;
    // Each row end goes after the text before it.
    size_t from = 0;
    for (const size_t at : rowEnds) {
      if (at > from && !put(std::string_view(pending).substr(from, at - from))) {
        pending.clear();
        rowEnds.clear();
        return false;
      }
      rowEnd();
      from = at;
    }
    rowEnds.clear();
    const bool more = from >= pending.size() || put(std::string_view(pending).substr(from));
    pending.clear();
    return more;
  };
  const auto take = [&](std::string_view text) {
    if (justifier)
      justifier->Feed(text);
    else
      pending.append(text);
    return flush(false);
  };
  for (size_t i = 0; i < values.Content.size(); ++i) {
    if (i > 0 && !NoNL && !take(" ")) return false;
    if (!StreamObjectStructView(values.Content[i], PrintMode, HaltImmediateOf(d), take))
      return false;
  }
  if (justifier) justifier->Finish();
  if (!NoNL && !ViewMode && (!justified || (!wrote && pending.empty()))) pending += "\r\n";
  return flush(true);
}

std::string StandardCommandSHOW::Render(LogoDriver& d, const types::TokenList& values,
                                        int64_t width) const {
  std::string out;
  (void)Write(d, values, width, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

Result<int64_t> StandardCommandSHOW::Execute(LogoDriver& d, types::Turtle*,
                                             const types::TokenList& inputs, const std::string&) {
  if (inputs.Content.empty()) return 0;
  const types::TokenList* values = &inputs;
  types::TokenListPtr solved;
  const auto& first = inputs.Content.front();
  if (first && first->Type == types::TokenType::LIST && first->Executable &&
      types::Size(first->List) > 0) {
    // The expression may use the screen: what was held goes first.
    EndHeldText(d);
    auto result = SolveStreamExpr(d, types::Copy(first->List), false);
    if (!result) return std::unexpected(result.error());
    solved = *result;
    values = solved ? solved.get() : &inputs;
  }
  const int64_t width = TextWindowChars(d);
  // The usual print: one word or number of printable characters, no blank among them, shorter
  // than the row, left as it is by a left or no justification: the text and a line end.
  if (PrintMode && Justify && !NoNL && !ViewMode && values->Content.size() == 1 &&
      wrapMode.load() != kWrapRight && wrapMode.load() != kWrapCenter) {
    std::string_view text;
    if (PlainLeafView(values->Content.front(), true, text) && !text.empty() &&
        static_cast<int64_t>(text.size()) < width &&
        std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; })) {
      if (HaltImmediateOf(d).load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
      std::string line;
      line.reserve(text.size() + 2);
      line.append(text);
      line += "\r\n";
      PutStr(d, line);
      return 0;
    }
  }
  if (ViewMode) {
    // The viewer takes the text whole, so its size is capped.
    std::string out;
    bool over = false;
    const bool done = Write(
        d, *values, width,
        [&](std::string_view piece) {
          over = static_cast<int64_t>(out.size() + piece.size()) > MaxViewBytes.load();
          if (!over) out.append(piece);
          return !over;
        },
        [&] { out += "\r\n"; });
    if (over) return Fail(std::string(kViewTooLarge));
    if (!done) return std::unexpected(ErrHalt);
    settings::LogoEditBuffer.Set({out});
    settings::LogoEditNoSave = true;
    if (auto ran = ServicesOf(d).Host->RunLine(d, "ED"); !ran) return std::unexpected(ran.error());
    return 0;
  }
  // The text goes out as it is made, a piece at a time, so that a halt stops it between two.
  const bool done = Write(
      d, *values, width,
      [&](std::string_view piece) {
        for (size_t at = 0; at < piece.size();) {
          if (HaltImmediateOf(d).load(std::memory_order_relaxed)) return false;
          size_t n = std::min(piece.size() - at, kViewPiece);
          while (at + n < piece.size() &&
                 (static_cast<unsigned char>(piece[at + n]) & 0xC0) == 0x80)
            ++n;
          PutStr(d, std::string(piece.substr(at, n)));
          at += n;
        }
        return true;
      },
      [&] { PutRowEnd(d); });
  if (!done) return std::unexpected(ErrHalt);
  return 0;
}

}  // namespace gq::logo
