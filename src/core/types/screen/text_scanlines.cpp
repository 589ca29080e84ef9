/*
 * Turns the text screen's packed cell words into 192 encoded scan lines and stores them in one
 * half of a slot's scan buffer. SyncScanlines picks the slot and the half, then has
 * GetCharsForLine read a grid row and DecodePackedCharCell unpack each word. The same row of cells
 * goes to CharGenerator::ScanForLine for eight successive pixel rows. Finished lines collect in a
 * local array and reach the shared buffer in a single Update.
 */
#include "core/types/screen/text_scanlines.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>

#include "core/memory/mcb.h"
#include "core/settings/decal_font.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/types/screen/text_buffer.h"

namespace gq::types {
namespace {

constexpr int64_t kWordsPerSlot = 1048576;
constexpr int64_t kScanLines = 192;

}  // namespace

TextCell DecodePackedCharCell(uint64_t word, LayerSubFormat subFormat) {
  const PackedChar c = decodePackedCharLegacy(word);
  TextCell cell;
  cell.Rune = static_cast<uint32_t>(c.Char);
  cell.Attr = c.Attribute;
  cell.Cont = c.Continuation;
  switch (subFormat) {
    case LSF_FIXED_40_24:
    case LSF_FIXED_80_24:
      cell.FG = 15;
      cell.BG = 0;
      cell.SH = 0;
      // GetCharsForLine steps by W, so this width decides the cell count: 80 grid columns give 40
      // cells at W = 2 and 80 at W = 1, the two counts ScanForLine draws.
      cell.W = subFormat == LSF_FIXED_40_24 ? 2 : 1;
      cell.H = 2;
      break;
    default:
      cell.FG = c.FG;
      cell.BG = c.BG;
      cell.SH = c.Shade;
      cell.W = c.Width;
      cell.H = c.Height;
  }
  return cell;
}

int64_t ScanClockNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::pair<settings::ScanBufferEncoding, std::vector<uint8_t>> CharGenerator::ScanForLine(
    const std::vector<TextCell>& cells, int offset) const {
  const size_t n = cells.size();
  if (n != 40) {
    std::vector<uint8_t> out(80);
    if (n != 80 || offset < 0 || offset > 7) return {settings::SBE_DoubleHiResMono, out};
  }
  std::vector<uint8_t> out(n == 40 ? 40 : 80);
  const auto encoding = n == 40 ? settings::SBE_HiRes : settings::SBE_DoubleHiResMono;
  if (offset < 0 || offset > 7) return {encoding, out};
  const int64_t ms = clock_ ? clock_() : 0;
  // The second modulo brings negative times into 0-999 too: -300 becomes 700, which is on. The
  // comparison is strict, so 500 is still off and 501 is on.
  const bool blinkOn = ((ms % 1000) + 1000) % 1000 > 500;
  size_t p = 0;
  for (size_t i = 0; i < n; ++i) {
    // 80 columns interleave two banks: each byte shows its pair partner.
    const TextCell& cell = n == 40 ? cells[i] : cells[i % 2 == 0 ? i + 1 : i - 1];
    const bool inverted = (cell.Attr & VA_INVERSE) != 0 || ((cell.Attr & VA_BLINK) != 0 && blinkOn);
    const uint8_t rowbyte = cf_ ? cf_(cell.Rune, inverted)[static_cast<size_t>(offset)] : 0;
    for (int b = 0; b < 7; ++b) {
      // p counts output bits from the top of each byte. Skipping position 0 keeps bit 7 clear, and
      // the skip plus seven pixels makes exactly one byte: cell 1 starts at p = 8, moves to 9 and
      // puts its first pixel in bit 6 of byte 1.
      if (p % 8 == 0) ++p;
      if (rowbyte & (1u << b)) out[p / 8] |= static_cast<uint8_t>(1u << (7 - p % 8));
      ++p;
    }
  }
  return {encoding, out};
}

std::vector<TextCell> TextBuffer::GetCharsForLine(int64_t row, LayerSubFormat subFormat) const {
  std::vector<TextCell> cells;
  if (row < 0 || row >= bufferHeight) return cells;
  for (int64_t x = 0; x < bufferWidth;) {
    const uint64_t word = GetValueXY(x, row);
    // Filler words add no cell, so fillers that no wide glyph steps over make the row shorter than
    // 40 or 80, and ScanForLine then returns a blank line.
    if (word == cmSpace || word == cmFilled) {
      ++x;
      continue;
    }
    TextCell cell = DecodePackedCharCell(word, subFormat);
    cells.push_back(cell);
    // A decoded width of 0 must still advance one column, or the loop would never end.
    x += std::max<int64_t>(cell.W, 1);
  }
  return cells;
}

void TextBuffer::SyncScanlines(LayerSubFormat subFormat) { SyncScanlines(subFormat, ScanClockNow); }

void TextBuffer::SyncScanlines(LayerSubFormat subFormat, const ScanClock& clock) {
  const int64_t start = Data && !Data->GStart.empty() ? Data->GStart.front() : 0;
  const int64_t slot = start / kWordsPerSlot;
  // Only the buffer's own slot and two halves exist.
  if (start < 0 || slot < 0 || slot >= settings::NUMSLOTS) return;
  // Read once, so the whole pass lands in one half even if the flag changes meanwhile.
  const int half = settings::ScanBufferWrite.load() ? 1 : 0;
  std::shared_ptr<settings::DecalFont> font = settings::DefaultFont[slot].Get();
  CharGenerator gen(
      [font](uint32_t code, bool inverted) {
        // The captured shared_ptr keeps the font alive for the pass; with no font set, glyphs are
        // all zero rows.
        return font ? font->GetBytes7x8(code, inverted) : std::array<uint8_t, 8>{};
      },
      clock);
  const int64_t sy = SY.load(), ey = EY.load();
  // Decoded before the lock: the lines are written in one go.
  std::array<settings::ScanBufferLine, kScanLines> lines{};
  // A character row is 8 lines whose glyphs come from the even grid row 2k at y = 8k; the window
  // test runs on t = y / 4 for every line.
  std::vector<TextCell> cells;
  for (int64_t y = 0; y < kScanLines; ++y) {
    const int64_t t = y / 4;
    settings::ScanBufferLine& line = lines[static_cast<size_t>(y)];
    if (t < sy || t > ey) {
      // Lines outside the window carry no bytes, unlike blank lines inside it, which still report
      // 40 or 80.
      line.Encoding = settings::SBE_DoubleHiRes;
      line.UsedBytes = 0;
      continue;
    }
    if (y % 8 == 0) cells = GetCharsForLine(t, subFormat);
    const auto [encoding, bytes] = gen.ScanForLine(cells, static_cast<int>(y % 8));
    line.Encoding = encoding;
    line.UsedBytes = static_cast<int64_t>(bytes.size());
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), line.Data.size()), line.Data.begin());
  }
  settings::ScanBufferData[slot].Update([&](auto& halves) {
    std::copy(lines.begin(), lines.end(), halves[static_cast<size_t>(half)].Lines.begin());
  });
}

}  // namespace gq::types
