// The terminal side of the wide text screen: output, cursor moves, windows, fills and boxes.

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/text_grid_marker.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/screen/word_moves.h"

namespace gq::types {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint64_t kSpace = 32;

// Decodes the code point at text[pos] and moves pos past it; a byte that does not start a
// well-formed sequence gives U+FFFD and is consumed alone.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return cp;
}

// Whether PutStr puts the character as a glyph (not a control or colour code).
constexpr bool PlainGlyph(char32_t c) {
  return c != 8 && c != 9 && c != 10 && c != 13 && !(c >= 0xE100 && c <= 0xE11F);
}

std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) out.push_back(DecodeUtf8(text, pos));
  return out;
}

}  // namespace

template <class L>
uint64_t TextGrid<L>::GlyphWord(uint64_t ch, uint64_t attribute, uint64_t fg, uint64_t bg,
                                uint64_t shade, bool continuation) const {
  return encodePackedCharLegacy(ch, attribute, fg, bg, shade, FontW(), FontH(), false,
                                continuation);
}

// ---- Output ----

template <class L>
void TextGrid<L>::WriteGlyph(char32_t ch, bool continuation) {
  const TextSize font = Font.load();
  const int64_t fw = TextSizeWidth(font);
  const int64_t fh = TextSizeHeight(font);
  const uint64_t word = encodePackedCharLegacy(ch, Attribute.load(), FGColor.load(), BGColor.load(),
                                               Shade.load(), fw, fh, false, continuation);
  const int64_t cx = CX.load();
  const int64_t cy = CY.load();
  if (fw == 1 && fh == 1) {
    // A glyph of one cell: one word, most often straight into the block's chunk. On a row of
    // the grid it is noted: the row's text ends after it at the latest.
    const int64_t offset = CellOffset(cx, cy);
    if (L::Contiguous && cx >= 0 && cx < L::Width && cy >= 0 && cy < L::Height &&
        offset == cx + L::Width * cy) {
      TakeRowEnds();
      if (detail::StoreCellInFirst<L::Journalled, L::CompareWrites, true>(*Data, Journal, offset,
                                                                          word)) {
        NoteRowText(cy, cx + 1);
        TakeRowEnds();
      } else {
        PutValueXY(cx, cy, word);
      }
    } else if (!detail::StoreCellInFirst<L::Journalled, L::CompareWrites>(*Data, Journal, offset,
                                                                          word)) {
      PutValueXY(cx, cy, word);
    }
  } else {
    for (int64_t y = cy; y < cy + fh; ++y) {
      for (int64_t x = cx; x < cx + fw; ++x) {
        if (x == cx && y == cy) {
          PutValueXY(x, y, word);
        } else if (x < L::Width && y < L::Height) {
          PutValueXY(x, y, cmFilled);
        }
      }
    }
  }
  // Read first: a store on every character would be a locked write.
  if (ch > 32 && ch < 127 && FGColor.load() != 0 && settings::BlueScreen.load()) {
    settings::BlueScreen = false;
  }
}

template <class L>
void TextGrid<L>::Put(char32_t ch, bool continuation) {
  WriteGlyph(ch, continuation);
  CursorRight();
}

template <class L>
size_t TextGrid<L>::PutRowRun(std::span<const int32_t> chars, bool first) {
  if (chars.empty() || OnTBChange.Changed() || memory::AnyMapWatchesWrites()) return 0;
  const TextSize font = Font.load();
  const int64_t fw = TextSizeWidth(font);
  const int64_t fh = TextSizeHeight(font);
  const int64_t sx = SX.load();
  const int64_t ex = EX.load();
  memory::WordChunk* const chunk =
      fw == 1 && fh == 1 && Data->Data.size() == 1 ? Data->Data.front().get() : nullptr;
  // Glyphs of one cell go straight into the chunk, as Put's store leaves them, with their journal
  // bits set once per bitmap word; cells outside the chunk or the journal take Put's own path.
  const int64_t cells = chunk ? std::min({Data->Size, static_cast<int64_t>(chunk->size()),
                                          settings::TextJournal::kWords})
                              : 0;
  const uint64_t style = encodePackedCharLegacy(0, Attribute.load(), FGColor.load(), BGColor.load(),
                                                Shade.load(), fw, fh, false, false);
  detail::GridMarker<L::Journalled> marker(Journal);
  const int64_t cy = CY.load();
  // On a grid whose rows are runs of words the row's cells follow its first.
  const bool rowRun = L::Contiguous && cy >= 0 && cy < L::Height;
  bool ink = false;
  size_t n = 0;
  int64_t cx = CX.load();
  // The row's cells written straight end before `noted`; others forget the rows' notes.
  TakeRowEnds();
  int64_t noted = 0;
  if (chunk && rowRun && cx >= 0 && cx >= sx && cx < ex && cy * L::Width + cx < cells) {
    // The cells of the row from the cursor on, while they stay inside the window, the row and
    // the chunk: the walk below for each, without its per-cell tests. Only the first can be a
    // continuation, the cursor being past the window's left edge after it.
    const int64_t room = std::min({ex - cx, L::Width - cx, cells - (cy * L::Width + cx)});
    const size_t run = std::min(chars.size(), static_cast<size_t>(room));
    std::atomic<uint64_t>* const row = chunk->data() + cy * L::Width;
    const uint64_t firstMark = !first && cx == sx ? uint64_t{1} << 28 : 0;
    for (; n < run; ++n) {
      const int32_t ch = chars[n];
      const uint64_t word = style | (static_cast<uint64_t>(ch) & 0xFFFF) | (n == 0 ? firstMark : 0);
      const auto at = static_cast<size_t>(cx);
      if (!L::CompareWrites || row[at].load(std::memory_order_relaxed) != word) {
        marker.Mark(cy * L::Width + cx, word);
        row[at].store(word, std::memory_order_relaxed);
      }
      ink = ink || (ch > 32 && ch < 127);
      ++cx;
      CX.store(cx, std::memory_order_release);
    }
    noted = cx;
  }
  for (; n < chars.size(); ++n) {
    // Where CursorRight would take the cursor; off the row it wraps, which Put does.
    const int64_t next = cx + fw;
    if (next < sx || next > ex) break;
    const bool continuation = (n > 0 || !first) && cx == sx;
    const int64_t offset = !chunk                               ? -1
                           : rowRun && cx >= 0 && cx < L::Width ? cx + L::Width * cy
                                                                : CellOffset(cx, cy);
    if (offset >= 0 && offset < cells) {
      const auto at = static_cast<size_t>(offset);
      const uint64_t word = style | (static_cast<uint64_t>(chars[n]) & 0xFFFF) |
                            (continuation ? uint64_t{1} << 28 : 0);
      if (!L::CompareWrites || memory::LoadWord(*chunk, at) != word) {
        marker.Mark(offset, word);
        memory::StoreWord(*chunk, at, word);
      }
      if (rowRun && offset == cx + L::Width * cy) {
        noted = std::max(noted, cx + 1);
      } else {
        memory::NoteUnnotedWrite();
      }
      ink = ink || (chars[n] > 32 && chars[n] < 127);
    } else {
      WriteGlyph(static_cast<char32_t>(chars[n]), continuation);
    }
    cx = next;
    CX.store(cx, std::memory_order_release);
  }
  if (rowRun) NoteRowText(cy, noted);
  TakeRowEnds();
  // As WriteGlyph clears it for each glyph of ink.
  if (ink && FGColor.load() != 0 && settings::BlueScreen.load()) settings::BlueScreen = false;
  marker.Flush();
  if (n > 0) Repos();
  return n;
}

template <class L>
void TextGrid<L>::PutStr(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t c = DecodeUtf8(text, pos);
    if (c >= 0xE110 && c <= 0xE11F) {
      BGColor = c - 0xE110;
    } else if (c >= 0xE100 && c <= 0xE10F) {
      FGColor = c - 0xE100;
    } else if (c == 8) {
      Backspace();
    } else if (c == 9) {
      TAB(8);
    } else if (c == 10) {
      LF();
    } else if (c == 13) {
      CR();
    } else if constexpr (L::WrapMarksEnd) {
      // A glyph that fills the last place of a line and wraps (without a scroll) is written
      // again with the continuation bit, unless the text ends with it.
      const int64_t cx = CX.load(), cy = CY.load();
      Put(c, false);
      if (pos < text.size() && CY.load() > cy) {
        CX = cx;
        CY = cy;
        Put(c, true);
      }
    } else {
      // The glyphs up to the next control or colour code go in one row run, which puts those
      // that stay on the cursor's row as Put would put each; the one that wraps, and the rest,
      // come back here.
      std::array<int32_t, 64> run;
      std::array<size_t, 64> ends;
      size_t n = 0;
      run[n] = static_cast<int32_t>(c);
      ends[n++] = pos;
      for (size_t next = pos; n < run.size() && next < text.size();) {
        const char32_t d = DecodeUtf8(text, next);
        if (!PlainGlyph(d)) break;
        run[n] = static_cast<int32_t>(d);
        ends[n++] = next;
      }
      const size_t put = n > 1 ? PutRowRun(std::span<const int32_t>(run.data(), n), at == 0) : 0;
      if (put > 0) {
        pos = ends[put - 1];
      } else {
        Put(c, at > 0 && CX.load() == SX.load());
      }
    }
  }
}

template <class L>
void TextGrid<L>::CR() {
  CX.store(SX.load(), std::memory_order_release);
  Repos();
}

template <class L>
void TextGrid<L>::LF() {
  if (CY.load() > EY.load()) return;
  CursorDown();
  Repos();
}

template <class L>
void TextGrid<L>::NLIN() {
  if (CX.load() <= SX.load()) return;
  CX = SX.load();
  Repos();
  LF();
}

template <class L>
void TextGrid<L>::Backspace() {
  const int64_t ox = CX.load();
  const int64_t oy = CY.load();
  CursorLeft();
  if (CX.load() == ox && CY.load() == oy) return;
  PutValueXY(
      CX.load(), CY.load(),
      GlyphWord(kSpace, Attribute.load(), FGColor.load(), BGColor.load(), Shade.load(), false));
}

template <class L>
void TextGrid<L>::TAB(int64_t width) {
  const int64_t fw = FontW();
  const int64_t t = std::max<int64_t>(width, 1) * fw;
  // The columns CursorRight visits repeat once the cursor has wrapped, so one pass to the end
  // of the row and one more whole row decide whether a tab column exists at all. Without one
  // the cursor moves a single glyph.
  const int64_t sx = SX.load();
  const int64_t ex = EX.load();
  const auto next = [&](int64_t x) { return (x + fw < sx || x + fw > ex) ? sx : x + fw; };
  const int64_t perRow = (ex >= sx ? (ex - sx) / fw : 0) + 1;
  const int64_t limit = 2 * (perRow + 1);
  int64_t x = CX.load();
  int64_t steps = 0;
  if (x % t == 0) {
    x = next(x);
    ++steps;
  }
  while (x % t != 0 && steps < limit) {
    x = next(x);
    ++steps;
  }
  if (x % t != 0) steps = 1;
  for (int64_t i = 0; i < steps; ++i) CursorRight();
}

namespace {

// Tab counts beyond this lie far outside the grid either way; clamping them keeps every product
// of a count and a glyph size in range.
constexpr int64_t kTabCountLimit = int64_t{1} << 32;

}  // namespace

template <class L>
void TextGrid<L>::HorizontalTab(int64_t count) {
  const int64_t fw = FontW();
  const int64_t sx = SX.load();
  const int64_t ex = EX.load();
  const int64_t steps = std::clamp(count, -kTabCountLimit, kTabCountLimit) - 1;
  if (steps < 0) {
    CX = fw * steps + sx;
    Repos();
    return;
  }
  // n = fw * steps + sx, taken apart so that n / width and n % width come out exactly:
  // fw * width * q is a whole number of grid rows.
  const int64_t q = steps / L::Width;
  const int64_t low = fw * (steps % L::Width) + sx;
  int64_t n = low;
  if (q > 0 || low > ex) {
    // Once the cursor sits on the bottom row, every further line down scrolls the window by a
    // line; a window scrolled by its own height is blank, so more lines change nothing.
    const int64_t fh = std::max<int64_t>(FontH(), 1);
    const int64_t enough = (EY.load() - SY.load()) / fh + (EY.load() - CY.load()) / fh + 2;
    const int64_t downs = std::min(enough, fw * std::min(q, enough) + low / L::Width);
    for (int64_t i = 0; i < downs; ++i) CursorDown();
    n = low % L::Width;
  }
  CX = n;
  Repos();
}

template <class L>
void TextGrid<L>::VerticalTab(int64_t count) {
  CY = FontH() * (std::clamp(count, -kTabCountLimit, kTabCountLimit) - 1);
  Repos();
}

// ---- Cursor ----

template <class L>
bool TextGrid<L>::MoveCursorX(int64_t dx) {
  const int64_t x = CX.load() + dx;
  if (x < SX.load() || x > EX.load()) return false;
  CX.store(x, std::memory_order_release);  // a plain store: no locked write per character
  Repos();
  return true;
}

template <class L>
bool TextGrid<L>::MoveCursorY(int64_t dy) {
  // Only the bottom of the window is checked: rows above it are reachable.
  const int64_t y = CY.load() + dy;
  if (y > EY.load()) return false;
  CY.store(y, std::memory_order_release);
  Repos();
  return true;
}

template <class L>
void TextGrid<L>::CursorRight() {
  if (MoveCursorX(FontW())) return;
  CX = SX.load();
  CursorDown();
}

template <class L>
void TextGrid<L>::CursorLeft() {
  const int64_t fw = FontW();
  if (MoveCursorX(-fw)) return;
  if (!MoveCursorY(-FontH())) return;
  CX = EX.load() + 1;
  MoveCursorX(-fw);
}

template <class L>
void TextGrid<L>::CursorUp() {
  MoveCursorY(-FontH());
}

template <class L>
void TextGrid<L>::CursorDown() {
  const int64_t fh = FontH();
  if (MoveCursorY(fh)) return;
  ScrollByWindow(fh);
  CY.store(EY.load() - fh + 1, std::memory_order_release);
}

template <class L>
void TextGrid<L>::GotoXY(int64_t x, int64_t y) {
  CX = std::clamp(x, SX.load(), std::max(SX.load(), EX.load()));
  CY = std::clamp(y, SY.load(), std::max(SY.load(), EY.load()));
  Repos();
}

template <class L>
void TextGrid<L>::GotoXYWindow(int64_t x, int64_t y) {
  GotoXY(x + SX.load(), y + SY.load());
}

template <class L>
void TextGrid<L>::GotoXYSmart(int64_t x, int64_t y) {
  const int64_t sx = SX.load();
  const int64_t ex = EX.load();
  const int64_t ey = EY.load();
  const auto empty = [this](int64_t cx, int64_t cy) {
    const uint64_t word = GetValueXY(cx, cy);
    return word == cmSpace || word == cmFilled;
  };
  // Cells repeat every grid width across and every grid height down, on each side of zero
  // apart. So after a grid width of empty cells on one side the rest of that side of the row is
  // empty, and after a grid height of empty whole rows so are the rest on that side: the walk
  // skips ahead instead of stepping through far-away coordinates, and stops where it would have.
  int64_t seen = 0;       // empty cells passed on this side of column zero
  int64_t emptyRows = 0;  // empty whole rows passed on this side of row zero
  bool wholeRow = false;  // the row was entered at SX
  while (y < ey && empty(x, y)) {
    ++x;
    if (x == 0) seen = 0;
    if (++seen >= L::Width) {
      seen = 0;
      if (x < 0) {
        x = 0;
      } else if (x <= ex) {
        x = ex + 1;
      }
    }
    if (x > ex) {
      emptyRows = wholeRow ? emptyRows + 1 : 0;
      x = sx;
      ++y;
      seen = 0;
      wholeRow = true;
      if (y == 0) emptyRows = 0;
      if (emptyRows >= L::Height) {
        emptyRows = 0;
        if (y < 0) {
          y = 0;
        } else if (y < ey) {
          y = ey;
        }
      }
    }
  }
  CX = x;
  CY = y;
  Repos();
}

template <class L>
void TextGrid<L>::HomeCursor() {
  CX = 0;
  CY = 0;
  Repos();
}

template <class L>
void TextGrid<L>::HomeCursorWindow() {
  CX = SX.load();
  CY = SY.load();
  Repos();
}

template <class L>
std::pair<int64_t, int64_t> TextGrid<L>::GetXYWindow() const {
  return {CX.load() - SX.load(), CY.load() - SY.load()};
}

template <class L>
int64_t TextGrid<L>::ThisLineHeight() const {
  int64_t height = 1;
  const int64_t y = CY.load();
  for (int64_t x = SX.load(); x <= EX.load();) {
    const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
    x += c.Width;
    height = std::max(height, c.Height);
  }
  return height;
}

template <class L>
void TextGrid<L>::PushCursor() {
  CursorPos pos;
  if constexpr (requires { pos.Visible; }) {
    pos = CursorPos{CX.load(), CY.load(), !CursorHiddenBit()};
  } else {
    pos = CursorPos{CX.load(), CY.load()};
  }
  CStack.Update([&pos](auto& stack) { stack.push_back(pos); });
}

template <class L>
void TextGrid<L>::PopCursor() {
  CursorPos pos;
  const bool popped = CStack.Update([&pos](auto& stack) {
    if (stack.empty()) return false;
    pos = stack.back();
    stack.pop_back();
    return true;
  });
  if (!popped) return;
  CX = pos.CX;
  CY = pos.CY;
  Repos();
}

void WideTextBuffer::PushCursorVis() {
  const WideTextCursorPos pos{0, 0, !CursorHiddenBit()};
  CStack.Update([&pos](auto& stack) { stack.push_back(pos); });
}

void WideTextBuffer::PopCursorVis() {
  WideTextCursorPos pos;
  const bool popped = CStack.Update([&pos](auto& stack) {
    if (stack.empty()) return false;
    pos = stack.back();
    stack.pop_back();
    return true;
  });
  if (!popped) return;
  if (pos.Visible) {
    ShowCursor();
  } else {
    HideCursor();
  }
  Repos();
}

// ---- Windows and scrolling ----

template <class L>
void TextGrid<L>::SetWindow(int64_t sx, int64_t sy, int64_t ex, int64_t ey) {
  SX = sx;
  SY = sy;
  EX = ex;
  EY = ey;
}

template <class L>
void TextGrid<L>::AddNamedWindow(const std::string& name, int64_t sx, int64_t sy, int64_t ex,
                                 int64_t ey) {
  Windows.Update([&](auto& table) { table[name] = Window{sx, sy, ex, ey}; });
}

template <class L>
void TextGrid<L>::SetNamedWindow(const std::string& name) {
  const auto window = Windows.Read([&name](const auto& table) {
    const auto it = table.find(name);
    return it == table.end() ? std::optional<Window>{} : it->second;
  });
  if (window) SetWindow(window->SX, window->SY, window->EX, window->EY);
}

template <class L>
bool TextGrid<L>::ScrollsPlainly() const {
  const int64_t cx = CX.load(), cy = CY.load();
  return FontW() == 1 && FontH() == 1 && !OnTBChange.Changed() && !memory::AnyMapWatchesWrites() &&
         cx >= SX.load() && cx <= EX.load() && cy >= SY.load() && cy <= EY.load();
}

template <class L>
void TextGrid<L>::ScrollByWindow(int64_t lines) {
  const int64_t sx = SX.load(), sy = SY.load(), ex = EX.load(), ey = EY.load();
  // A window as wide as the grid is one run of words: the rows move in one pass, as the row by
  // row moves below would move them.
  memory::WordChunk* const chunk = Data->Data.size() == 1 ? Data->Data.front().get() : nullptr;
  const bool run =
      L::Contiguous && chunk && lines >= 1 && sx == 0 && ex == L::Width - 1 && sy >= 0 &&
      ey < L::Height && sy + lines <= ey &&
      std::min<int64_t>(Data->Size, static_cast<int64_t>(chunk->size())) >= L::Width * (ey + 1);
  if (run && FontW() == 1 && FontH() == 1 && !memory::AnyMapWatchesWrites()) {
    ScrollNotedRows(
        *chunk, sy, ey, lines,
        GlyphWord(kSpace, Attribute.load(), FGColor.load(), BGColor.load(), Shade.load(), false));
    FullRefresh();
    return;
  }
  if (run) {
    memory::NoteUnnotedWrite();
    const int64_t count = L::Width * (ey - sy - lines + 1);
    detail::MoveWords(chunk->data(), Journal, L::Width * (sy + lines), L::Width * sy, count, count);
  } else {
    for (int64_t y = sy + lines; y <= ey; ++y) MoveCells(sx, ex, y, y - lines);
  }
  Fill(true, sx, ey - lines + 1, ex, ey, kSpace, Attribute.load(), FGColor.load(), BGColor.load(),
       Shade.load());
  FullRefresh();
}

template <class L>
void TextGrid<L>::ScrollNotedRows(memory::WordChunk& chunk, int64_t sy, int64_t ey, int64_t lines,
                                  uint64_t blank) {
  constexpr auto relaxed = std::memory_order_relaxed;
  // Rows of this many words or more take the wide moves and fills; shorter runs go word by word
  // here, where the call of each would cost more than its words.
  constexpr int64_t kWideRun = 32;
  TakeRowEnds();
  std::atomic<uint64_t>* const words = chunk.data();
  settings::TextJournal* const journal = L::Journalled ? Journal : nullptr;
  const int64_t first = L::Width * sy, last = L::Width * (ey + 1);
  // As MoveWords does: where every bit of the window is set already, the words are stored
  // without setting them, and KeepTextMarked hands them over; else each change is marked.
  const bool kept = journal && settings::AllTextMarked(*journal, first, last);
  std::atomic<uint64_t>* const journalWords =
      kept && !settings::CellsOnScreen(*journal, words, last) ? journal->Words.data() : nullptr;
  std::optional<settings::TextRunMarker> marker;
  if (journal && !kept) marker.emplace(*journal);
  const auto store = [&](int64_t at, uint64_t word, bool changed, bool markAlways) {
    if (changed) words[at].store(word, relaxed);
    if (journalWords && changed) journalWords[at].store(word, relaxed);
    if (marker && (changed || markAlways)) marker->Mark(at, word);
  };
  // Rows with long text, or none noted, go whole, a run of them in one move: from row `run` to
  // the one before `stop`.
  int64_t run = -1;
  const auto moveRun = [&](int64_t stop) {
    if (run < 0) return;
    if (marker) marker->Flush();
    const int64_t count = L::Width * (stop - run);
    detail::MoveWords(words, journal, L::Width * run, L::Width * (run - lines), count, count);
    run = -1;
  };
  for (int64_t y = sy + lines; y <= ey; ++y) {
    const auto from = static_cast<size_t>(y), to = static_cast<size_t>(y - lines);
    const int64_t end = rowEndFrom_[from].load(relaxed);
    const uint64_t endWord = rowEndWord_[from].load(relaxed);
    // Past both rows' text both hold the same word, which the move would leave as it is.
    const int64_t count = endWord == rowEndWord_[to].load(relaxed)
                              ? std::max(end, rowEndFrom_[to].load(relaxed))
                              : L::Width;
    const int64_t source = L::Width * y, target = L::Width * (y - lines);
    if (count >= kWideRun) {
      if (run < 0) run = y;
    } else {
      moveRun(y);
      if (!journalWords && !marker) {
        // Nothing to journal: every word is stored, which leaves the same words without a
        // branch on each. The text goes eight words at a time: past `count` both rows hold one
        // word, and the groups end inside the row.
        static_assert(L::Width >= kWideRun);
        for (int64_t i = 0; i < count; i += 8) {
          detail::CopyEightWords(words, source + i, target + i);
        }
      } else {
        for (int64_t i = 0; i < count; ++i) {
          const uint64_t word = words[source + i].load(relaxed);
          store(target + i, word, words[target + i].load(relaxed) != word, false);
        }
      }
    }
    rowEndFrom_[to].store(end, relaxed);
    rowEndWord_[to].store(endWord, relaxed);
  }
  moveRun(ey + 1);
  // The rows that came free take the blank, as Fill gives it (every word of the fill marked),
  // up to where they hold it already.
  for (int64_t y = ey - lines + 1; y <= ey; ++y) {
    const auto row = static_cast<size_t>(y);
    const int64_t count =
        rowEndWord_[row].load(relaxed) == blank ? rowEndFrom_[row].load(relaxed) : L::Width;
    const int64_t at = L::Width * y;
    if (count >= kWideRun) {
      if (marker) marker->Flush();
      detail::FillWords(words, journal, at, at + count, blank, blank != 0);
    } else {
      for (int64_t i = at; i < at + count; ++i) {
        store(i, blank, words[i].load(relaxed) != blank, blank != 0);
      }
    }
    rowEndFrom_[row].store(0, relaxed);
    rowEndWord_[row].store(blank, relaxed);
  }
  if (marker) marker->Flush();
  if (kept) settings::KeepTextMarked(*journal, first, last);
  // Another writer meanwhile leaves nothing noted.
  TakeRowEnds();
}

template <class L>
void TextGrid<L>::NoteRowFill(int64_t y, int64_t sx, int64_t ex, uint64_t word) {
  constexpr auto relaxed = std::memory_order_relaxed;
  if (y < 0 || y >= L::Height || sx < 0 || ex < sx || ex >= L::Width) return;
  auto& from = rowEndFrom_[static_cast<size_t>(y)];
  auto& endWord = rowEndWord_[static_cast<size_t>(y)];
  if (ex == L::Width - 1) {
    // The row now ends in the word from sx on, and from its noted end on if that held it too.
    const int64_t was = from.load(relaxed);
    from.store(endWord.load(relaxed) == word ? std::min(was, sx) : sx, relaxed);
    endWord.store(word, relaxed);
  } else {
    NoteRowText(y, ex + 1);
  }
}

template <class L>
void TextGrid<L>::NoteRowText(int64_t y, int64_t end) {
  auto& from = rowEndFrom_[static_cast<size_t>(y)];
  if (end > from.load(std::memory_order_relaxed)) from.store(end, std::memory_order_relaxed);
}

template <class L>
void TextGrid<L>::ScrollBy(int64_t lines) {
  for (int64_t y = lines; y < L::Height; ++y) MoveCells(0, L::Width - 1, y, y - lines);
  Fill(true, 0, L::Height - lines, L::Width - 1, L::Height - 1, kSpace, Attribute.load(),
       FGColor.load(), BGColor.load(), Shade.load());
}

template <class L>
void TextGrid<L>::MoveCells(int64_t sx, int64_t ex, int64_t fromY, int64_t toY) {
  // A row of the screen is a run of consecutive words; with the usual single-chunk block the
  // run is copied straight through the chunk, writing and journalling only words that change.
  memory::NoteUnnotedWrite();
  const bool plain = sx >= 0 && ex < L::Width && sx <= ex && fromY >= 0 && toY >= 0 &&
                     fromY < L::Height && toY < L::Height && Data->Data.size() == 1 &&
                     L::Contiguous;
  if (!plain) {
    for (int64_t x = sx; x <= ex; ++x) PutValueXY(x, toY, GetValueXY(x, fromY));
    return;
  }
  memory::WordChunk& chunk = *Data->Data.front();
  const int64_t limit = std::min<int64_t>(Data->Size, static_cast<int64_t>(chunk.size()));
  const int64_t from = GetOffsetXY(sx, fromY), to = GetOffsetXY(sx, toY);
  // Words at or past the limit are not written; words read from past it count as 0.
  const int64_t count = std::max<int64_t>(0, std::min<int64_t>(ex - sx + 1, limit - to));
  const int64_t readable = std::max<int64_t>(0, std::min<int64_t>(count, limit - from));
  detail::MoveWords(chunk.data(), Journal, from, to, count, readable);
}

// ---- Fills and clears ----

namespace {

// Calls f(x, y) for each glyph anchor of the rectangle on a grid of fw by fh cells.
template <class F>
void ForEachAnchor(int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t fw, int64_t fh, F f) {
  for (int64_t y = sy; y <= ey; y += fh) {
    for (int64_t x = sx; x <= ex; x += fw) f(x, y);
  }
}

}  // namespace

template <class L>
bool TextGrid<L>::FillInPlace(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey,
                              int64_t fw, int64_t fh, uint64_t word) {
  if constexpr (!L::Contiguous) return false;
  if (!Data || Data->Data.size() != 1 || !Data->Data.front()) return false;
  if (fw < 1 || fh < 1 || sx < 0 || sy < 0 || ex >= L::Width || ey >= L::Height) {
    return false;
  }
  memory::WordChunk& chunk = *Data->Data.front();
  const int64_t limit = std::min<int64_t>(Data->Size, static_cast<int64_t>(chunk.size()));
  detail::GridMarker<L::Journalled> marker(Journal);
  if (fw == 1 && fh == 1 && !memory::AnyMapWatchesWrites()) {
    // Every cell is an anchor: each row of the rectangle is one run of words, noted. Emptying
    // first would journal every word of the run, the glyph's as the last.
    TakeRowEnds();
    for (int64_t y = sy; y <= ey; ++y) {
      const int64_t end = std::min<int64_t>(L::Width * y + ex + 1, limit);
      detail::FillWords(chunk.data(), Journal, L::Width * y + sx, end, word, empty && word != 0);
      NoteRowFill(y, sx, end - L::Width * y - 1, word);
    }
    TakeRowEnds();
    return true;
  }
  memory::NoteUnnotedWrite();
  if (fw == 1 && fh == 1) {
    for (int64_t y = sy; y <= ey; ++y) {
      const int64_t end = std::min<int64_t>(L::Width * y + ex + 1, limit);
      for (int64_t offset = L::Width * y + sx; offset < end; ++offset) {
        const uint64_t old = memory::LoadWord(chunk, static_cast<size_t>(offset));
        if (old == word && !(empty && word != 0)) continue;
        if (old != word) Data->StoreInFirst(static_cast<size_t>(offset), word);
        marker.Mark(offset, word);
      }
    }
    return true;
  }
  // Anchors are every fw-th cell of every fh-th row, counted from (sx, sy).
  if (empty && !memory::AnyMapWatchesWrites()) {
    // Row by row: an anchor row takes the glyph at its anchors and empties the cells between,
    // any other row is emptied; each journals what the cell loop below journals.
    settings::TextJournal* const journal = L::Journalled ? Journal : nullptr;
    int64_t phase = 0;
    for (int64_t y = sy; y <= ey; ++y, phase = phase + 1 == fh ? 0 : phase + 1) {
      const int64_t first = L::Width * y + sx;
      const int64_t end = std::min<int64_t>(L::Width * y + ex + 1, limit);
      if (phase == 0) {
        detail::FillAnchorWords(chunk.data(), journal, first, end, word, fw);
      } else {
        detail::FillWords(chunk.data(), journal, first, end, 0, false);
      }
    }
    return true;
  }
  int64_t rowPhase = 0;
  for (int64_t y = sy; y <= ey; ++y, rowPhase = rowPhase + 1 == fh ? 0 : rowPhase + 1) {
    const bool anchorRow = rowPhase == 0;
    if (!empty && !anchorRow) continue;
    const int64_t first = L::Width * y + sx;
    const int64_t end = std::min<int64_t>(L::Width * y + ex + 1, limit);
    if (!empty) {
      // Only the anchors change, and only where they hold another word.
      for (int64_t offset = first; offset < end; offset += fw) {
        if (memory::LoadWord(chunk, static_cast<size_t>(offset)) == word) continue;
        Data->StoreInFirst(static_cast<size_t>(offset), word);
        marker.Mark(offset, word);
      }
      continue;
    }
    // Emptying journals every cell that held a word, and every anchor with its glyph.
    int64_t anchor = anchorRow ? first : end;
    for (int64_t offset = first; offset < end; ++offset) {
      uint64_t value = 0;
      if (offset == anchor) value = word, anchor += fw;
      const uint64_t old = memory::LoadWord(chunk, static_cast<size_t>(offset));
      if (old == 0 && value == 0) continue;
      if (old != value) Data->StoreInFirst(static_cast<size_t>(offset), value);
      marker.Mark(offset, value);
    }
  }
  return true;
}

template <class L>
void TextGrid<L>::Fill(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                       uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade) {
  if (FillInPlace(empty, sx, sy, ex, ey, FontW(), FontH(),
                  GlyphWord(ch, attribute, fg, bg, shade, false))) {
    return;
  }
  if (empty)
    ForEachAnchor(sx, sy, ex, ey, 1, 1, [&](int64_t x, int64_t y) { PutValueXY(x, y, 0); });
  const uint64_t word = GlyphWord(ch, attribute, fg, bg, shade, false);
  ForEachAnchor(sx, sy, ex, ey, FontW(), FontH(),
                [&](int64_t x, int64_t y) { PutValueXY(x, y, word); });
}

template <class L>
void TextGrid<L>::FillAttr(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                           uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade) {
  // A rectangle without cells (a clear below the window's last row) writes nothing.
  if (sx > ex || sy > ey) return;
  if (empty)
    ForEachAnchor(sx, sy, ex, ey, 1, 1, [&](int64_t x, int64_t y) { PutValueXY(x, y, 0); });
  const uint64_t style = GlyphWord(ch, attribute, fg, bg, shade, false) & 0xFFFF0000;
  ForEachAnchor(sx, sy, ex, ey, FontW(), FontH(), [&](int64_t x, int64_t y) {
    PutValueXY(x, y, style | (GetValueXY(x, y) & 0xFFFF));
  });
}

template <class L>
void TextGrid<L>::FillSequence(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey,
                               const std::vector<uint64_t>& chars, uint64_t attribute, uint64_t fg,
                               uint64_t bg, uint64_t shade) {
  if (empty)
    ForEachAnchor(sx, sy, ex, ey, 1, 1, [&](int64_t x, int64_t y) { PutValueXY(x, y, 0); });
  if (chars.empty()) return;
  const auto length = static_cast<int64_t>(chars.size());
  ForEachAnchor(sx, sy, ex, ey, FontW(), FontH(), [&](int64_t x, int64_t y) {
    // Columns left of the grid still pick an entry of the list.
    const int64_t index = ((x % length) + length) % length;
    PutValueXY(x, y, GlyphWord(chars[static_cast<size_t>(index)], attribute, fg, bg, shade, false));
  });
}

template <class L>
void TextGrid<L>::FillSkip(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                           uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade) {
  // A rectangle without cells (a clear below the window's last row) writes nothing.
  if (sx > ex || sy > ey) return;
  if (empty)
    ForEachAnchor(sx, sy, ex, ey, 1, 1, [&](int64_t x, int64_t y) { PutValueXY(x, y, 0); });
  const int64_t fw = FontW();
  const int64_t fh = FontH();
  const uint64_t word = GlyphWord(ch, attribute, fg, bg, shade, false);
  if (!empty && FillSkipInPlace(sx, sy, ex, ey, fw, fh, word)) return;
  ForEachAnchor(sx, sy, ex, ey, 1, 1, [&](int64_t x, int64_t y) {
    PutValueXY(x, y, (y % fh == 0 && x % fw == 0) ? word : 0);
  });
}

template <class L>
bool TextGrid<L>::FillSkipInPlace(int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t fw,
                                  int64_t fh, uint64_t word) {
  // Inside the buffer's grid with one chunk covering the block, each cell is one word of the
  // chunk; as PutValueXY, only words that change are written and journalled, in the same order.
  if constexpr (!L::Contiguous) return false;
  if (!Data || Data->Data.size() != 1 || !Data->Data.front()) return false;
  if (fw < 1 || fh < 1 || sx < 0 || sy < 0 || ex >= L::Width || ey >= L::Height) {
    return false;
  }
  memory::WordChunk& chunk = *Data->Data.front();
  if (static_cast<int64_t>(chunk.size()) < Data->Size) return false;
  const int64_t limit = Data->Size;
  if (fw == 1 && fh == 1 && !memory::AnyMapWatchesWrites()) {
    // Every cell is an anchor: each row of the rectangle is one run of words, noted.
    TakeRowEnds();
    for (int64_t y = sy; y <= ey; ++y) {
      const int64_t first = L::Width * y + sx;
      const int64_t end = std::min<int64_t>(first + ex - sx + 1, limit);
      detail::FillWords(chunk.data(), Journal, first, end, word, false);
      NoteRowFill(y, sx, end - L::Width * y - 1, word);
      if (end == limit) break;
    }
    TakeRowEnds();
    return true;
  }
  memory::NoteUnnotedWrite();
  detail::GridMarker<L::Journalled> marker(Journal);
  for (int64_t y = sy; y <= ey; ++y) {
    const bool anchorRow = y % fh == 0;
    for (int64_t x = sx; x <= ex; ++x) {
      const int64_t offset = x + L::Width * y;
      if (offset >= limit) return true;
      const uint64_t value = anchorRow && x % fw == 0 ? word : 0;
      if (memory::LoadWord(chunk, static_cast<size_t>(offset)) == value) continue;
      marker.Mark(offset, value);
      Data->StoreInFirst(static_cast<size_t>(offset), value);
    }
  }
  return true;
}

template <class L>
void TextGrid<L>::ClearScreen() {
  Fill(true, 0, 0, L::Width - 1, L::Height - 1, kSpace, Attribute.load(), FGColor.load(),
       BGColor.load(), Shade.load());
  CX = 0;
  CY = 0;
  Repos();
  FullRefresh();
}

template <class L>
void TextGrid<L>::ClearScreenAttr() {
  FillAttr(true, 0, 0, L::Width - 1, L::Height - 1, kSpace, Attribute.load(), FGColor.load(),
           BGColor.load(), Shade.load());
  CX = 0;
  CY = 0;
  Repos();
  FullRefresh();
}

template <class L>
void TextGrid<L>::ClearScreenWindow() {
  Fill(true, SX.load(), SY.load(), EX.load(), EY.load(), kSpace, VA_NORMAL, FGColor.load(),
       BGColor.load(), Shade.load());
  CX = SX.load();
  CY = SY.load();
  Repos();
  FullRefresh();
}

template <class L>
void TextGrid<L>::ClearRun(int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                           uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade) {
  // The 80-column screen writes space glyphs anchored at sx and keeps the cells between them.
  if constexpr (L::FillClears) {
    Fill(false, sx, sy, ex, ey, ch, attribute, fg, bg, shade);
  } else {
    FillSkip(false, sx, sy, ex, ey, ch, attribute, fg, bg, shade);
  }
}

template <class L>
void TextGrid<L>::ClearToEOL() {
  const int64_t cy = CY.load();
  ClearRun(CX.load(), cy, L::Width - 1, cy + FontH() - 1, kSpace, Attribute.load(), FGColor.load(),
           BGColor.load(), Shade.load());
}

template <class L>
void TextGrid<L>::ClearToEOLWindow() {
  const int64_t cy = CY.load();
  ClearRun(CX.load(), cy, EX.load(), cy + FontH() - 1, kSpace, VA_NORMAL, FGColor.load(),
           BGColor.load(), Shade.load());
}

template <class L>
void TextGrid<L>::ClearToBottom() {
  ClearRun(CX.load(), CY.load() + FontH(), L::Width - 1, L::Height - 1, kSpace, Attribute.load(),
           FGColor.load(), BGColor.load(), Shade.load());
  ClearToEOL();
}

template <class L>
void TextGrid<L>::ClearToBottomWindow() {
  ClearRun(SX.load(), CY.load() + FontH(), EX.load(), EY.load(), kSpace, VA_NORMAL, FGColor.load(),
           BGColor.load(), Shade.load());
  ClearToEOLWindow();
}

template <class L>
void TextGrid<L>::SetSizeAndClear(TextSize size) {
  Font = size;
  SetWindow(0, 0, L::Width - 1, L::Height - 1);
  ClearScreen();
  HomeCursor();
  FullRefresh();
}

template <class L>
void TextGrid<L>::SetSizeAndClearAttr(TextSize size) {
  Font = size;
  SetWindow(0, 0, L::Width - 1, L::Height - 1);
  ClearScreenAttr();
  HomeCursor();
  FullRefresh();
}

template <class L>
void TextGrid<L>::SetSizeAndClearWindow(TextSize size) {
  Font = size;
  ClearScreenWindow();
  HomeCursorWindow();
  FullRefresh();
}

// ---- Boxes ----

template <class L>
void TextGrid<L>::DrawTextBox(int64_t x, int64_t y, int64_t w, int64_t h, std::string_view content,
                              bool shadow, bool window) {
  const int64_t fw = FontW();
  const int64_t fh = FontH();
  const int64_t left = x * fw;
  const int64_t top = y * fh;
  const int64_t right = left + w * fw - 1;
  const int64_t bottom = top + h * fh - 1;
  const auto inside = [](int64_t v, int64_t limit) { return v >= 0 && v < limit; };
  if (!inside(left, L::Width) || !inside(top, L::Height) || !inside(right, L::Width) ||
      !inside(bottom, L::Height)) {
    return;
  }
  const int64_t innerRight = shadow ? right - fw : right;
  const int64_t innerBottom = shadow ? bottom - fh : bottom;
  const uint64_t attribute = Attribute.load(), fg = FGColor.load(), bg = BGColor.load(),
                 shade = Shade.load();
  if (shadow) {
    FillSequence(true, left + fw, top + fh, right - fw + 1, bottom, ShadowList(), attribute, fg, bg,
                 shade);
    FillSequence(true, left + fw, bottom - fh + 1, right, bottom - fh + 1, ShadowList(), attribute,
                 fg, bg, shade);
  }
  Fill(true, left, top, innerRight, innerBottom, kSpace, attribute, fg, bg, shade);

  if (!content.empty()) {
    const int64_t sx = SX.load(), sy = SY.load(), ex = EX.load(), ey = EY.load();
    const int64_t cx = CX.load(), cy = CY.load();
    SetWindow(left, top, innerRight, innerBottom);
    CX = left;
    CY = top;
    for (size_t pos = 0; pos < content.size();) {
      const char32_t c = DecodeUtf8(content, pos);
      if (c == 10) {
        LF();
      } else if (c == 13) {
        CR();
      } else {
        Put(c, false);
      }
    }
    SetWindow(sx, sy, ex, ey);
    CX = cx;
    CY = cy;
  }
  if (window) {
    SetWindow(left, top, innerRight, innerBottom);
    CX = left;
    CY = top;
  }
}

template <class L>
void TextGrid<L>::DrawTextBoxCentred(const std::vector<std::string>& lines, int64_t columns,
                                     int64_t maxInner, bool shadow, bool window) {
  // Centred in glyphs of the current size, so the box stays on the grid at any size.
  int64_t longest = 0;
  std::string content;
  for (size_t i = 0; i < lines.size(); ++i) {
    longest = std::max(longest, static_cast<int64_t>(CodePoints(lines[i]).size()));
    if (i > 0) content += "\r\n";
    content += lines[i];
  }
  const int64_t m = lines.empty() ? 0 : longest + 2;
  const int64_t a = std::min(m, maxInner);
  const int64_t rows = L::Height / FontH();
  const auto n = static_cast<int64_t>(lines.size());
  DrawTextBox((columns - 2 - a) / 2, (rows - 2 - n) / 2, a + 2, n + 2, content, shadow, window);
}

template <class L>
void TextGrid<L>::DrawTextBoxAuto(const std::vector<std::string>& lines, bool shadow, bool window) {
  // The wide screen's box takes 78 of 100 glyph columns at the narrowest size, in proportion at
  // wider sizes; the 80-column screen's all but the two frame columns.
  const int64_t columns = L::Width / FontW();
  DrawTextBoxCentred(lines, columns, L::AutoBoxInner(columns), shadow, window);
}

void WideTextBuffer::DrawTextBoxAutoHalf(const std::vector<std::string>& lines, bool shadow,
                                         bool window) {
  const int64_t columns = std::min<int64_t>(50, wideBufferWidth / FontW());
  DrawTextBoxCentred(lines, columns, columns - 2, shadow, window);
}

template class TextGrid<WideLayout>;
template class TextGrid<TextLayout>;

}  // namespace gq::types
