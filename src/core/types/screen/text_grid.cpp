/*
 * Holds the part of the text screens that moves state between the object's fields and the words of
 * its memory block. Cell writes pass from PutValueXY to WriteWord, which stores the word and then
 * marks it in the journal of a journalled layout. Repos publishes cursor, window, size and colours
 * from the fields to the control words, and Sync takes them back, so whoever rewrites the block
 * must call Sync before the fields are used again. Snapshots copy the whole block and rely on that
 * path when restored. The notes on row ends are dropped as soon as another screen or thread
 * becomes the last writer.
 */
#include "core/types/screen/text_grid.h"

#include <algorithm>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/memory/word_chunk.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/memory_publisher.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/text_grid_marker.h"
#include "core/types/screen/wide_text_buffer.h"
#include "utils/utf8.h"

namespace gq::types {
namespace {

// The range is tested on the full 64 bits, before the cast narrows them: 0x100000041 becomes the
// replacement character and not "A".
void AppendUtf8(std::string& out, uint64_t cp) {
  utils::AppendRune(out, cp > 0x10FFFF ? utils::kReplacement : static_cast<char32_t>(cp));
}

}  // namespace

// The journal is looked up with the member LayerID, since the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so LayerID must stay declared
// before Journal.
template <class L>
TextGrid<L>::TextGrid(bool linear, int64_t base, TextSize font,
                      std::shared_ptr<memory::MemoryControlBlock> data,
                      std::shared_ptr<MemoryPublisher> publisher, std::string layerID)
    : BaseAddress(base),
      Data(std::move(data)),
      Font(font),
      Linear(linear),
      Int(std::move(publisher)),
      LayerID(std::move(layerID)),
      Journal(L::Journalled ? &settings::TextJournalFor(LayerID) : nullptr) {
  // Width means that nothing is known of the row. A start of 0 would claim that the whole row
  // already holds the noted word.
  for (auto& from : rowEndFrom_) from.store(L::Width, std::memory_order_relaxed);
  // A screen over the memory of its own name lets its journal read the cells from there, so
  // that a scroll need not copy them into the journal too.
  if constexpr (L::Journalled) {
    if (Data && Data->Data.size() == 1 && Data->Data.front()) {
      settings::ShareScreenCells(*Journal, *Data->Data.front(), L::Width * L::Height);
    }
  }
}

namespace {

// Brings a new screen and its block into agreement. A warm start takes the state from the block,
// and a cold one clears it and defines the DEFAULT window over the whole grid.
template <class Screen>
void Adopt(Screen& screen) {
  using L = typename Screen::Layout;
  if (memory::WarmStart.load()) {
    // A block whose control words were never published (all 0) would give a one-cell window
    // and invisible colours: the 80-column screen then keeps its own state and publishes it.
    bool blank = L::ClampsControlWords;
    for (int64_t w : {L::XPos, L::YPos, L::SX, L::SY, L::EX, L::EY, L::CSize}) {
      if (screen.Data->Read(w) != 0) blank = false;
    }
    // Layouts that do not clamp their control words start with `blank` false, so they reach Sync
    // even when all these words are 0.
    if (blank) {
      screen.Repos();
    } else {
      screen.Sync();
    }
  } else {
    screen.ClearScreen();
    screen.AddNamedWindow("DEFAULT", 0, 0, L::Width - 1, L::Height - 1);
  }
  // Both calls keep the other low state bits, so a cursor hidden before a warm start stays hidden.
  screen.CopyOn();
  screen.FullRefresh();
}

}  // namespace

// The region must not be null, as it is dereferenced unchecked. The screen shares the region's
// block and copies no words, so its writes show to the block's other holders.
std::shared_ptr<WideTextBuffer> NewWideTextBufferMapped(
    bool linear, int64_t base, TextSize font, const std::shared_ptr<memory::MappedRegion>& region,
    std::shared_ptr<MemoryPublisher> publisher, std::string layerID) {
  auto screen = std::make_shared<WideTextBuffer>(linear, base, font, region->Data,
                                                 std::move(publisher), std::move(layerID));
  Adopt(*screen);
  return screen;
}

std::shared_ptr<TextBuffer> NewTextBufferMapped(bool linear, int64_t base, TextSize font,
                                                const std::shared_ptr<memory::MappedRegion>& region,
                                                std::shared_ptr<MemoryPublisher> publisher) {
  auto screen =
      std::make_shared<TextBuffer>(linear, base, font, region->Data, std::move(publisher));
  Adopt(*screen);
  return screen;
}

// ---- Words ----

template <class L>
uint64_t TextGrid<L>::ReadWord(int64_t offset) const {
  return Data->Read(offset);
}

template <class L>
void TextGrid<L>::WriteWord(int64_t offset, uint64_t value) {
  // Stored before it is marked: a drain may read the cell from the screen's words. A control
  // word past the cells changes no row: it is stored straight, keeping the rows' notes.
  if (L::Contiguous && Data->Data.size() == 1 && offset >= L::Width * L::Height &&
      offset < Data->Size && static_cast<size_t>(offset) < Data->Data.front()->size()) {
    Data->StoreInFirstNoted(static_cast<size_t>(offset), value);
  } else {
    Data->Write(offset, value);
  }
  // The mark is made without a check of the offset or of the old value; PutValueXY tests both, as
  // its layout asks, before it comes here.
  if constexpr (L::Journalled) settings::MarkTextUpdate(*Journal, offset, value);
}

template <class L>
void TextGrid<L>::PutValueXY(int64_t x, int64_t y, uint64_t value) {
  const int64_t offset = CellOffset(x, y);
  // The short way for a cell in the first chunk; a true result means there is nothing left to do.
  // The steps below repeat its rules for the other blocks.
  if (detail::StoreCellInFirst<L::Journalled, L::CompareWrites>(*Data, Journal, offset, value)) {
    return;
  }
  // Offsets the block drops change no word, so they are not journalled either.
  if (offset < 0 || offset >= Data->Size) return;
  if constexpr (L::CompareWrites) {
    // An equal word is neither stored nor marked, so redrawing the same text adds nothing to the
    // journal.
    if (ReadWord(offset) == value) return;
  }
  WriteWord(offset, value);
}

template <class L>
uint64_t TextGrid<L>::GetValueXY(int64_t x, int64_t y) const {
  return ReadWord(CellOffset(x, y));
}

template <class L>
std::array<uint64_t, 3> TextGrid<L>::CharXY(int64_t x, int64_t y) const {
  const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
  return {c.Char, static_cast<uint64_t>(c.Width), static_cast<uint64_t>(c.Height)};
}

// Takes the cell apart and packs it again with one field replaced. An empty cell stops being
// empty: word 0 with colour 15 becomes 0xF0000, which RuneAt reports as character 0 and no longer
// as a failure.
template <class L>
void TextGrid<L>::SetFGColorXY(int64_t x, int64_t y, uint64_t colour) {
  const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
  PutValueXY(x, y,
             encodePackedCharLegacy(c.Char, c.Attribute, colour, c.BG, c.Shade, c.Width, c.Height,
                                    false, c.Continuation));
}

template <class L>
void TextGrid<L>::SetBGColorXY(int64_t x, int64_t y, uint64_t colour) {
  const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
  PutValueXY(x, y,
             encodePackedCharLegacy(c.Char, c.Attribute, c.FG, colour, c.Shade, c.Width, c.Height,
                                    false, c.Continuation));
}

template <class L>
Result<uint64_t> TextGrid<L>::RuneAt(int64_t x, int64_t y) const {
  const uint64_t word = GetValueXY(x, y);
  // The whole word is compared, not its character, so a cell with character 0 but a colour or
  // attribute still counts as filled in.
  if (word == cmSpace) return Fail("No character");
  return decodePackedCharLegacy(word).Char;
}

template <class L>
std::vector<std::string> TextGrid<L>::GetStrings() const {
  std::vector<std::string> rows;
  rows.reserve(L::Height);
  for (int64_t y = 0; y < L::Height; ++y) {
    std::string row;
    for (int64_t x = 0; x < L::Width; ++x) {
      const uint64_t word = GetValueXY(x, y);
      // Skipped cells leave no gap, so a position in the string is not a column: "A" two cells
      // wide at column 0 and "B" at column 2 give "AB".
      if (word == cmSpace || word == cmFilled) continue;
      AppendUtf8(row, decodePackedCharLegacy(word).Char);
    }
    row.push_back('\n');
    rows.push_back(std::move(row));
  }
  return rows;
}

// Touches the words only. Cursor, window and colours in the fields keep their values, and the next
// Repos writes them back over the zeroed control words.
template <class L>
void TextGrid<L>::Empty() {
  for (int64_t offset = 0; offset < Data->Size; ++offset) WriteWord(offset, 0);
}

template <class L>
void TextGrid<L>::RotatePalette(int64_t low, int64_t high, int64_t change) {
  const int64_t n = high - low + 1;
  // With low 1, high 4 and change 1, colour 4 gives t = 4, then 4 % 4 + 1 = 1. With change -1,
  // colour 1 gives t = -1, raised by n to 3, and so colour 4. The count n is added only once, so
  // change must not be below -n. An inverted range matches no colour and never reaches the modulo.
  const auto rotate = [&](uint64_t colour) -> uint64_t {
    const auto c = static_cast<int64_t>(colour);
    if (c < low || c > high) return colour;
    int64_t t = c - low + change;
    if (t < 0) t += n;
    return static_cast<uint64_t>((t % n) + low);
  };
  for (int64_t y = 0; y < L::Height; ++y) {
    int64_t step = 1;
    for (int64_t x = 0; x < L::Width;) {
      const uint64_t word = GetValueXY(x, y);
      if (word == cmFilled) {
        // Covered cells move on by the width of the last glyph seen in this row, or by 1 when the
        // row begins under a taller glyph from above. They must keep their reserved word, which
        // recolouring would alter.
        x += step;
        continue;
      }
      const PackedChar c = decodePackedCharLegacy(word);
      PutValueXY(x, y,
                 encodePackedCharLegacy(c.Char, c.Attribute, rotate(c.FG), rotate(c.BG), c.Shade,
                                        c.Width, c.Height, false, c.Continuation));
      step = c.Width;
      x += c.Width;
    }
  }
}

// ---- Control flags ----

template <class L>
void TextGrid<L>::SetControlBits(uint64_t keep, uint64_t set) {
  // `keep` lists the bits that survive. The masks below are 0x1FF or less, so anything above bit 8
  // is dropped on each change.
  WriteWord(L::ControlState, (ReadWord(L::ControlState) & keep) | set);
}

// 0x17F is the low nine bits without 0x80. The word is written only when it differs, so hiding a
// hidden cursor marks nothing in the journal.
template <class L>
void TextGrid<L>::HideCursor() {
  const uint64_t word = ReadWord(L::ControlState);
  const uint64_t next = (word & 0x17F) | wideCursorHidden;
  if (next != word) WriteWord(L::ControlState, next);
}

template <class L>
void TextGrid<L>::ShowCursor() {
  const uint64_t word = ReadWord(L::ControlState);
  const uint64_t next = word & 0x17F;
  if (next != word) WriteWord(L::ControlState, next);
}

// The word is written even when the refresh bit is already set, so a journalled layout reports
// each request.
template <class L>
void TextGrid<L>::FullRefresh() {
  SetControlBits(0xFF, wideFullRefresh);
}

// UseAlt repeats the bit in the control word. The two must change together, because Sync sets the
// field from the bit.
template <class L>
void TextGrid<L>::NormalChars() {
  SetControlBits(0x1BF, 0);
  UseAlt = false;
}

template <class L>
void TextGrid<L>::AltChars() {
  SetControlBits(0x1BF, wideAltChars);
  UseAlt = true;
}

template <class L>
void TextGrid<L>::CopyOn() {
  SetControlBits(0x1EF, wideCopyEnabled);
}

template <class L>
void TextGrid<L>::CopyOff() {
  SetControlBits(0x1EF, 0);
}

// No cell is moved. CellOffset passes the new flag to the layout from the next access on, so text
// already written stays at its old words.
template <class L>
void TextGrid<L>::SwitchedInterleave() {
  SetControlBits(0x1DF, wideSwitchedInterleave);
  SwitchInterleave = true;
}

template <class L>
void TextGrid<L>::NormalInterleave() {
  SetControlBits(0x1DF, 0);
  SwitchInterleave = false;
}

template <class L>
bool TextGrid<L>::CursorHiddenBit() const {
  return (ReadWord(L::ControlState) & wideCursorHidden) != 0;
}

// ---- Publication and snapshots ----

template <class L>
void TextGrid<L>::Repos() {
  // The fields are loaded once, so the journal and the block get the same values even if another
  // thread moves the cursor meanwhile.
  const uint64_t x = static_cast<uint64_t>(CX.load()), y = static_cast<uint64_t>(CY.load());
  const uint64_t sx = static_cast<uint64_t>(SX.load()), sy = static_cast<uint64_t>(SY.load());
  const uint64_t ex = static_cast<uint64_t>(EX.load()), ey = static_cast<uint64_t>(EY.load());
  // Font in the low byte, foreground from bit 8, background from bit 16: size code 5 with colours
  // 15 and 0 gives 0xF05. Sync must split the word the same way.
  const uint64_t size =
      static_cast<uint64_t>(Font.load()) | (FGColor.load() << 8) | (BGColor.load() << 16);
  // Calls put(offset, word) for the seven control words, written out so that each is a store.
  const auto each = [&](const auto& put) {
    put(L::XPos, x);
    put(L::YPos, y);
    put(L::SX, sx);
    put(L::SY, sy);
    put(L::EX, ex);
    put(L::EY, ey);
    put(L::CSize, size);
  };
  constexpr int64_t first = std::min({L::XPos, L::YPos, L::SX, L::SY, L::EX, L::EY, L::CSize});
  constexpr int64_t last = std::max({L::XPos, L::YPos, L::SX, L::SY, L::EX, L::EY, L::CSize});
  if constexpr (L::Journalled) {
    // The seven control words share one bitmap word of the journal: one update marks them all.
    static_assert(first >= 0 && last < settings::TextJournal::kWords && first / 64 == last / 64);
    uint64_t bits = 0;
    each([&](int64_t offset, uint64_t word) {
      Journal->Words[static_cast<size_t>(offset)].store(word, std::memory_order_relaxed);
      bits |= uint64_t{1} << (offset % 64);
    });
    // The words above are stored relaxed and the marks set with release, so a reader that acquires
    // the marks also sees the words. Offset 70 would be bit 6 of Dirty[1].
    Journal->Dirty[static_cast<size_t>(first / 64)].fetch_or(bits, std::memory_order_release);
  }
  // Every character moves the cursor and publishes: with the usual single chunk the words are
  // stored straight into it.
  memory::WordChunk* const chunk = Data->Data.size() == 1 ? Data->Data.front().get() : nullptr;
  // `last` is the highest of the seven offsets, so this one comparison covers them all. A missing
  // chunk or a short block goes through Write instead.
  if (chunk && std::min<int64_t>(Data->Size, static_cast<int64_t>(chunk->size())) > last) {
    if (!memory::AnyMapWatchesWrites()) [[likely]] {
      each([chunk](int64_t offset, uint64_t word) {
        memory::StoreWord(*chunk, static_cast<size_t>(offset), word);
      });
    } else {
      each([this](int64_t offset, uint64_t word) {
        Data->StoreInFirst(static_cast<size_t>(offset), word);
      });
    }
  } else {
    each([this](int64_t offset, uint64_t word) { Data->Write(offset, word); });
  }
  // Comes last, so that the change hook finds the new words in the block.
  PutState();
}

template <class L>
void TextGrid<L>::Sync() {
  const auto word = [this](int64_t offset, int64_t high) {
    // The 80-column screen keeps the words on its grid: a stray word must not drive a fill over
    // billions of cells. The wide screen takes them as they are.
    const uint64_t w = ReadWord(offset);
    if constexpr (L::ClampsControlWords) {
      return static_cast<int64_t>(std::min<uint64_t>(w, static_cast<uint64_t>(high)));
    } else {
      return static_cast<int64_t>(w);
    }
  };
  // The window is read before the cursor, whose limits below depend on it.
  const int64_t sx = word(L::SX, L::Width - 1);
  const int64_t sy = word(L::SY, L::Height - 1);
  const int64_t ex = word(L::EX, L::Width - 1);
  const int64_t ey = word(L::EY, L::Height - 1);
  SX = sx;
  SY = sy;
  EX = ex;
  EY = ey;
  if constexpr (L::ClampsControlWords) {
    // std::clamp needs its bounds in order, and the words may hold a window whose end lies before
    // its start. With sx 10 and ex 5 the upper bound becomes 10 and the cursor lands on 10.
    CX = std::clamp(word(L::XPos, L::Width - 1), sx, std::max(sx, ex));
    CY = std::clamp(word(L::YPos, L::Height - 1), sy, std::max(sy, ey));
  } else {
    CX = word(L::XPos, 0);
    CY = word(L::YPos, 0);
  }
  const uint64_t size = ReadWord(L::CSize);
  // The reverse of the packing in Repos: 0xF05 gives size code 5, foreground 15 and background 0.
  Font = static_cast<TextSize>(size & 0xF);
  FGColor = (size >> 8) & 0xFF;
  BGColor = size >> 16;
  const uint64_t state = ReadWord(L::ControlState);
  SwitchInterleave = (state & textSwitchedInterleave) != 0;
  UseAlt = (state & textAltChars) != 0;
}

// Saves the words and not the fields, so a cursor or colour that Repos has not yet published is
// missing from the snapshot. Snapshots stack up and are restored newest first.
template <class L>
void TextGrid<L>::SaveState() {
  std::vector<uint64_t> words = Data->ReadSlice(0, Data->Size);
  States.Update([&words](auto& stack) { stack.push_back(std::move(words)); });
}

template <class L>
void TextGrid<L>::RestoreState() {
  std::vector<uint64_t> words;
  // Only the pop happens inside Update; the words are moved out and written back afterwards, so
  // the stack is not held during a whole block of writes.
  const bool popped = States.Update([&words](auto& stack) {
    if (stack.empty()) return false;
    words = std::move(stack.back());
    stack.pop_back();
    return true;
  });
  if (!popped) return;
  for (size_t i = 0; i < words.size(); ++i) WriteWord(static_cast<int64_t>(i), words[i]);
  // Must follow the writes, since it loads the fields from the control words just restored.
  Sync();
  FullRefresh();
}

template <class L>
void TextGrid<L>::CheckState() {
  // The hook runs from a local copy, so replacing it meanwhile does not destroy the function being
  // called.
  const Hook hook = OnTBCheck.Get();
  if (hook) hook(self());
}

namespace {

// The screen this thread writes. Its address stands for the thread as the last writer, so that a
// screen that two threads write in turn forgets its notes at each turn: the other's writes may
// have overtaken them.
thread_local const void* writingScreen = nullptr;

}  // namespace

template <class L>
void TextGrid<L>::TakeRowEnds() {
  // Both tests are needed: the shared pointer tells that this thread wrote last, and the thread's
  // own pointer that it wrote this screen. If threads A and B take turns on one screen, each finds
  // the other's address here and starts again with no notes.
  if (memory::LastScreenWriter.load(std::memory_order_relaxed) == &writingScreen &&
      writingScreen == this) {
    return;
  }
  for (auto& from : rowEndFrom_) from.store(L::Width, std::memory_order_relaxed);
  writingScreen = this;
  memory::LastScreenWriter.store(&writingScreen, std::memory_order_relaxed);
}

template <class L>
void TextGrid<L>::PutState() {
  if (!OnTBChange.Changed()) return;  // no hook was ever given: no lock per character
  const Hook hook = OnTBChange.Get();
  if (hook) hook(self());
}

template <class L>
void TextGrid<L>::RegisterWriteMirrors(const std::shared_ptr<memory::MemoryControlBlock>&) {}

// The members are defined in source files and not in the header, so a further layout needs a line
// of its own here to link.
template class TextGrid<WideLayout>;
template class TextGrid<TextLayout>;

}  // namespace gq::types
