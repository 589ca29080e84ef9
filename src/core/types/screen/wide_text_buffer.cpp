/*
 * Turns cell coordinates, colours and flags into whole words of the screen's block, and turns
 * those words back into characters, text rows and cursor state. A changed cell goes from
 * PutValueXY to WriteWord, which journals the word and stores it; readers go through GetValueXY
 * and decode what they find. Cursor, window, font and colours exist twice: in atomics that
 * operations change, and in control words that Repos fills from them and Sync loads back. A change
 * to the atomics is therefore lost if Sync or RestoreState runs before Repos.
 */
#include "core/types/screen/wide_text_buffer.h"

#include <algorithm>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/memory/word_chunk.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/memory_publisher.h"
#include "utils/utf8.h"

namespace gq::types {
namespace {

// The range test has to come before the cast: a cell's character arrives as 64 bits, and narrowing
// first could turn an oversized value into some unrelated valid character.
void AppendUtf8(std::string& out, uint64_t cp) {
  utils::AppendRune(out, cp > 0x10FFFF ? utils::kReplacement : static_cast<char32_t>(cp));
}

}  // namespace

// Journal is looked up with the member LayerID, since the parameter has been moved from by then.
// Members initialise in declaration order, so LayerID must stay declared ahead of Journal.
WideTextBuffer::WideTextBuffer(bool linear, int64_t base, TextSize font,
                               std::shared_ptr<memory::MemoryControlBlock> data,
                               std::shared_ptr<MemoryPublisher> publisher, std::string layerID)
    : BaseAddress(base),
      Data(std::move(data)),
      Font(font),
      Linear(linear),
      Int(std::move(publisher)),
      LayerID(std::move(layerID)),
      Journal(settings::TextJournalFor(LayerID)) {}

std::shared_ptr<WideTextBuffer> NewWideTextBufferMapped(
    bool linear, int64_t base, TextSize font, const std::shared_ptr<memory::MappedRegion>& region,
    std::shared_ptr<MemoryPublisher> publisher, std::string layerID) {
  auto screen = std::make_shared<WideTextBuffer>(linear, base, font, region->Data,
                                                 std::move(publisher), std::move(layerID));
  if (memory::WarmStart.load()) {
    // Sync restores the scalars only. Named windows are not kept in the block, so a warm screen
    // starts with an empty window table and no "DEFAULT".
    screen->Sync();
  } else {
    screen->ClearScreen();
    screen->AddNamedWindow("DEFAULT", 0, 0, wideBufferWidth - 1, wideBufferHeight - 1);
  }
  // Both calls change their own flag and keep the interleave and character-set bits, so flags
  // adopted by a warm start survive.
  screen->CopyOn();
  screen->FullRefresh();
  return screen;
}

// ---- Words ----

uint64_t WideTextBuffer::ReadWord(int64_t offset) const { return Data->Read(offset); }

// Stores without comparing, so a repeated value is journalled again. Callers that want to skip
// unchanged words compare first, as PutValueXY and HideCursor do.
void WideTextBuffer::WriteWord(int64_t offset, uint64_t value) {
  settings::MarkTextUpdate(Journal, offset, value);
  Data->Write(offset, value);
}

// The remainder keeps the sign of the dividend: (3, 49) gives 3 + 100 * 1 = 103, while (5, -1)
// gives 5 - 100 = -95. Callers must expect negative offsets.
int64_t WideTextBuffer::GetOffsetXY(int64_t x, int64_t y) {
  return (x % wideBufferWidth) + wideBufferWidth * (y % wideBufferHeight);
}

void WideTextBuffer::PutValueXY(int64_t x, int64_t y, uint64_t value) {
  const int64_t offset = GetOffsetXY(x, y);
  // Offsets the block drops change no word, so they are not journalled either.
  if (offset < 0 || offset >= Data->Size) return;
  if (ReadWord(offset) == value) return;
  WriteWord(offset, value);
}

// Has no range check of its own: an offset such as -95 is handed to the block as it is.
uint64_t WideTextBuffer::GetValueXY(int64_t x, int64_t y) const {
  return ReadWord(GetOffsetXY(x, y));
}

std::array<uint64_t, 3> WideTextBuffer::GetCharXY(int64_t x, int64_t y) const {
  const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
  return {c.Char, static_cast<uint64_t>(c.Width), static_cast<uint64_t>(c.Height)};
}

// Decodes the word, swaps one colour and encodes it again, so character, size and continuation bit
// are carried over. Going through PutValueXY means that setting the colour a cell already has
// writes nothing.
void WideTextBuffer::SetFGColorXY(int64_t x, int64_t y, uint64_t colour) {
  const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
  PutValueXY(x, y,
             encodePackedCharLegacy(c.Char, c.Attribute, colour, c.BG, c.Shade, c.Width, c.Height,
                                    false, c.Continuation));
}

void WideTextBuffer::SetBGColorXY(int64_t x, int64_t y, uint64_t colour) {
  const PackedChar c = decodePackedCharLegacy(GetValueXY(x, y));
  PutValueXY(x, y,
             encodePackedCharLegacy(c.Char, c.Attribute, c.FG, colour, c.Shade, c.Width, c.Height,
                                    false, c.Continuation));
}

// Only the empty word counts as no character. A covered cell yields the character decoded from its
// marker, 0xFFFF, and a printed space yields a space.
Result<uint64_t> WideTextBuffer::RuneAt(int64_t x, int64_t y) const {
  const uint64_t word = GetValueXY(x, y);
  if (word == cmSpace) return Fail("No character");
  return decodePackedCharLegacy(word).Char;
}

// Skipped cells leave no gap, so columns are not preserved: glyphs at columns 3 and 9 come out
// side by side. There is one string for each of the 48 rows, and a blank row is just a newline.
std::vector<std::string> WideTextBuffer::GetStrings() const {
  std::vector<std::string> rows;
  rows.reserve(wideBufferHeight);
  for (int64_t y = 0; y < wideBufferHeight; ++y) {
    std::string row;
    for (int64_t x = 0; x < wideBufferWidth; ++x) {
      const uint64_t word = GetValueXY(x, y);
      if (word == cmSpace || word == cmFilled) continue;
      AppendUtf8(row, decodePackedCharLegacy(word).Char);
    }
    row.push_back('\n');
    rows.push_back(std::move(row));
  }
  return rows;
}

// Covers the control words too, and journals words that were 0 already. The atomics keep their
// values, so the next Repos puts cursor, window and colours back into the block.
void WideTextBuffer::Empty() {
  for (int64_t offset = 0; offset < Data->Size; ++offset) WriteWord(offset, 0);
}

// Shifts colours within low to high, both inclusive, and leaves others alone. For the range 4 to 6
// and change 1, colour 6 gives t = 3, then 3 % 3 + 4 = 4.
void WideTextBuffer::RotatePalette(int64_t low, int64_t high, int64_t change) {
  const int64_t n = high - low + 1;
  const auto rotate = [&](uint64_t colour) -> uint64_t {
    const auto c = static_cast<int64_t>(colour);
    if (c < low || c > high) return colour;
    int64_t t = c - low + change;
    // One n is added, which is enough as long as change is at least -n. With range 4 to 6 and
    // change -1, colour 4 gives -1 + 3 = 2, so it becomes 6.
    if (t < 0) t += n;
    return static_cast<uint64_t>((t % n) + low);
  };
  for (int64_t y = 0; y < wideBufferHeight; ++y) {
    // step remembers the width of the last glyph met in this row, and a covered cell moves the
    // walk on by it. It restarts at 1 because a row can begin with cells covered from the row
    // above.
    int64_t step = 1;
    for (int64_t x = 0; x < wideBufferWidth;) {
      const uint64_t word = GetValueXY(x, y);
      if (word == cmFilled) {
        x += step;
        continue;
      }
      const PackedChar c = decodePackedCharLegacy(word);
      PutValueXY(x, y,
                 encodePackedCharLegacy(c.Char, c.Attribute, rotate(c.FG), rotate(c.BG), c.Shade,
                                        c.Width, c.Height, false, c.Continuation));
      step = c.Width;
      // The loop ends only because a decoded width is at least 1, for empty cells as well.
      x += c.Width;
    }
  }
}

// ---- Control flags ----

void WideTextBuffer::SetControlBits(uint64_t keep, uint64_t set) {
  // keep chooses the bits that survive, then set is added: AltChars on 0x200 gives 0x200 & 0x1BF =
  // 0, then 0x40. The callers' masks all fit in nine bits, so anything above 0x1FF is dropped.
  WriteWord(wideControlState, (ReadWord(wideControlState) & keep) | set);
}

// The mask 0x17F clears the cursor bit 0x80 and everything above 0x1FF, so 0x710 becomes 0x110 and
// then 0x190. The word is written only if that changes it, which keeps repeated calls out of the
// journal.
void WideTextBuffer::HideCursor() {
  const uint64_t word = ReadWord(wideControlState);
  const uint64_t next = (word & 0x17F) | wideCursorHidden;
  if (next != word) WriteWord(wideControlState, next);
}

void WideTextBuffer::ShowCursor() {
  const uint64_t word = ReadWord(wideControlState);
  const uint64_t next = word & 0x17F;
  if (next != word) WriteWord(wideControlState, next);
}

// Writes even when the bit is already set, unlike the cursor calls. Keeping 0xFF drops every bit
// above the low byte before the refresh bit goes in.
void WideTextBuffer::FullRefresh() { SetControlBits(0xFF, wideFullRefresh); }

void WideTextBuffer::NormalChars() {
  SetControlBits(0x1BF, 0);
  UseAlt = false;
}

// The flag lives in the control word and in UseAlt; both must change together, because Sync later
// rebuilds UseAlt from the word. The interleave pair follows the same rule.
void WideTextBuffer::AltChars() {
  SetControlBits(0x1BF, wideAltChars);
  UseAlt = true;
}

void WideTextBuffer::CopyOn() { SetControlBits(0x1EF, wideCopyEnabled); }

void WideTextBuffer::CopyOff() { SetControlBits(0x1EF, 0); }

void WideTextBuffer::SwitchedInterleave() {
  SetControlBits(0x1DF, wideSwitchedInterleave);
  SwitchInterleave = true;
}

void WideTextBuffer::NormalInterleave() {
  SetControlBits(0x1DF, 0);
  SwitchInterleave = false;
}

bool WideTextBuffer::CursorHidden() const {
  return (ReadWord(wideControlState) & wideCursorHidden) != 0;
}

// The glyph code has no atomic copy, so Repos and Sync leave it alone; snapshots and Empty do
// cover it.
void WideTextBuffer::SetCursorChar(uint64_t code) { WriteWord(wideCursor, code); }

uint64_t WideTextBuffer::GetCursorChar() const { return ReadWord(wideCursor); }

// ---- Publication and snapshots ----

void WideTextBuffer::Repos() {
  // Negative positions are stored as their unsigned 64-bit pattern and return intact through the
  // cast in Sync. Font 5, foreground 15 and background 0 pack to 5 + 15 * 256 = 3845; a foreground
  // above 255 would spill into the background bits.
  const settings::TextMark marks[] = {
      {wideXPos, static_cast<uint64_t>(CX.load())},
      {wideYPos, static_cast<uint64_t>(CY.load())},
      {wideSX, static_cast<uint64_t>(SX.load())},
      {wideSY, static_cast<uint64_t>(SY.load())},
      {wideEX, static_cast<uint64_t>(EX.load())},
      {wideEY, static_cast<uint64_t>(EY.load())},
      {wideCSize,
       static_cast<uint64_t>(Font.load()) | (FGColor.load() << 8) | (BGColor.load() << 16)},
  };
  // The seven control words share one bitmap word of the journal: one update marks them all.
  {
    // The inner scope destroys the marker before the words are stored and before PutState can run
    // a hook.
    settings::TextRunMarker marker(Journal);
    for (const settings::TextMark& mark : marks) marker.Mark(mark.Offset, mark.Value);
  }
  // Every character moves the cursor and publishes: with the usual single chunk the words are
  // stored straight into it.
  memory::WordChunk* const chunk = Data->Data.size() == 1 ? Data->Data.front().get() : nullptr;
  // wideEY is the highest offset in marks, so a chunk reaching past it holds all seven words. Any
  // other layout goes through the block's own Write.
  if (chunk && std::min<int64_t>(Data->Size, static_cast<int64_t>(chunk->size())) > wideEY) {
    for (const settings::TextMark& mark : marks) {
      Data->StoreInFirst(static_cast<size_t>(mark.Offset), mark.Value);
    }
  } else {
    for (const settings::TextMark& mark : marks) Data->Write(mark.Offset, mark.Value);
  }
  // Comes last so that a hook finds the new words already in the block.
  PutState();
}

// The inverse of Repos, plus the two layout flags. It only reads the block, so nothing is
// journalled.
void WideTextBuffer::Sync() {
  CX = static_cast<int64_t>(ReadWord(wideXPos));
  CY = static_cast<int64_t>(ReadWord(wideYPos));
  SX = static_cast<int64_t>(ReadWord(wideSX));
  SY = static_cast<int64_t>(ReadWord(wideSY));
  EX = static_cast<int64_t>(ReadWord(wideEX));
  EY = static_cast<int64_t>(ReadWord(wideEY));
  const uint64_t size = ReadWord(wideCSize);
  Font = static_cast<TextSize>(size & 0xF);
  FGColor = (size >> 8) & 0xFF;
  BGColor = size >> 16;
  const uint64_t state = ReadWord(wideControlState);
  SwitchInterleave = (state & wideSwitchedInterleave) != 0;
  UseAlt = (state & wideAltChars) != 0;
}

// Copies the words before touching the stack. The control words are included, so the snapshot
// holds the cursor as last published, not an unpublished CX or CY.
void WideTextBuffer::SaveState() {
  std::vector<uint64_t> words = Data->ReadSlice(0, Data->Size);
  States.Update([&words](auto& stack) { stack.push_back(std::move(words)); });
}

// Takes the newest snapshot off the stack inside Update and writes it back afterwards. With no
// snapshot it returns before writing anything.
void WideTextBuffer::RestoreState() {
  std::vector<uint64_t> words;
  const bool popped = States.Update([&words](auto& stack) {
    if (stack.empty()) return false;
    words = std::move(stack.back());
    stack.pop_back();
    return true;
  });
  if (!popped) return;
  for (size_t i = 0; i < words.size(); ++i) WriteWord(static_cast<int64_t>(i), words[i]);
  // Sync has to follow the word writes to pick up the restored cursor and colours. FullRefresh
  // follows because the restored control word has just replaced the current flags.
  Sync();
  FullRefresh();
}

// Calls a copy of the hook, so replacing the hook during the call does not disturb the one
// running.
void WideTextBuffer::CheckState() {
  const Hook hook = OnTBCheck.Get();
  if (hook) hook(*this);
}

void WideTextBuffer::PutState() {
  if (!OnTBChange.Changed()) return;  // no hook was ever given: no lock per character
  const Hook hook = OnTBChange.Get();
  if (hook) hook(*this);
}

void WideTextBuffer::RegisterWriteMirrors(const std::shared_ptr<memory::MemoryControlBlock>&) {}

}  // namespace gq::types
