#pragma once
// TextBuffer: the 80-column text screen, 80 by 48 cells of the same cell words as the wide
// screen (text_cell.h) in a block of 4,096 memory words, laid out linearly or in the interleaved
// order of the Apple II text pages, with its control words in the block's last eight words.
//
// Interleaved, the block is four quarters of 1,024 words: the upper and lower half of a
// character row (even and odd y) and the two column banks (even and odd x, swapped by switched
// interleave). Inside a quarter, text row r = y / 2 and column x / 2 follow the text-page order:
// eight groups of 128 words holding rows r, r + 8 and r + 16 at 40-word steps; words 120 to 127
// of each group are free, and the control words live there. Linear, cell (x, y) is word
// x + 80 * y and words 3,840 to 4,087 are free.
//
// The screen reports nothing to the text update journal, and its cell writes store the word
// without comparing first.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/types/screen/text_grid.h"

namespace gq::types {

enum LayerSubFormat : uint8_t;
struct TextCell;

inline constexpr int64_t bufferWidth = 80;
inline constexpr int64_t bufferHeight = 48;
inline constexpr int64_t bufferSize = 4096;

// Control words.
inline constexpr int64_t textCSize = 4088;  // Font | FGColor << 8 | BGColor << 16
inline constexpr int64_t textCVis = 4089;   // the flag bits of text_grid.h
inline constexpr int64_t textEY = 4090;
inline constexpr int64_t textEX = 4091;
inline constexpr int64_t textSY = 4092;
inline constexpr int64_t textSX = 4093;
inline constexpr int64_t textXPos = 4094;
inline constexpr int64_t textYPos = 4095;
// The display layer's mouse selection, in free words of the interleaved layout.
inline constexpr int64_t textSelSX = 3068;
inline constexpr int64_t textSelSY = 3069;
inline constexpr int64_t textSelEX = 3070;
inline constexpr int64_t textSelEY = 3071;

// The two glyphs of a box shadow, for even and odd absolute columns.
inline constexpr uint64_t textShadowEven = 1057;
inline constexpr uint64_t textShadowOdd = 1058;

struct TextBufferWindow {
  int64_t SX = 0, SY = 0, EX = 0, EY = 0;
  bool operator==(const TextBufferWindow&) const = default;
};

struct TextCursorPos {
  int64_t CX = 0, CY = 0;
  bool operator==(const TextCursorPos&) const = default;
};

class TextBuffer;

struct TextLayout {
  using Self = TextBuffer;
  using Window = TextBufferWindow;
  using CursorPos = TextCursorPos;
  static constexpr int64_t Width = bufferWidth;
  static constexpr int64_t Height = bufferHeight;
  static constexpr int64_t Size = bufferSize;
  static constexpr int64_t ControlState = textCVis;
  static constexpr int64_t XPos = textXPos;
  static constexpr int64_t YPos = textYPos;
  static constexpr int64_t CSize = textCSize;
  static constexpr int64_t SX = textSX;
  static constexpr int64_t SY = textSY;
  static constexpr int64_t EX = textEX;
  static constexpr int64_t EY = textEY;
  static constexpr bool Contiguous = false;
  static constexpr bool Journalled = false;
  static constexpr bool CompareWrites = false;
  static constexpr bool FillClears = true;
  static constexpr bool ClampsControlWords = true;
  static constexpr bool WrapMarksEnd = true;
  static constexpr std::array<uint64_t, 2> ShadowGlyphs{textShadowEven, textShadowOdd};

  static constexpr int64_t Interleaved(int64_t x, int64_t y, bool switched) {
    const int64_t r = y / 2;
    const int64_t bank = switched ? (x + 1) % 2 : x % 2;
    return (r % 8) * 128 + (r / 8) * 40 + x / 2 + (y % 2) * 2048 + bank * 1024;
  }
  static constexpr int64_t NormalOffset(int64_t x, int64_t y) { return Interleaved(x, y, false); }
  static constexpr int64_t CellOffset(int64_t x, int64_t y, bool linear, bool switched) {
    if (linear) return (x % Width) + Width * (y % Height);
    return Interleaved(x, y, switched);
  }
  static constexpr int64_t AutoBoxInner(int64_t columns) { return columns - 2; }
};

class TextBuffer final : public TextGrid<TextLayout> {
 public:
  TextBuffer(bool linear, int64_t base, TextSize font,
             std::shared_ptr<memory::MemoryControlBlock> data,
             std::shared_ptr<MemoryPublisher> publisher)
      : TextGrid(linear, base, font, std::move(data), std::move(publisher), std::string()) {}

  // The glyph cells of grid row `row`, left to right, read through the screen's layout; empty
  // and covered cells are skipped.
  std::vector<TextCell> GetCharsForLine(int64_t row, LayerSubFormat subFormat) const;
  // Renders the screen into the slot's scan buffer half that ScanBufferWrite names: 192 lines,
  // 8 per character row. A screen outside slot 0 writes nothing.
  void SyncScanlines(LayerSubFormat subFormat);
  // As SyncScanlines, with the clock that sets the blink phase (milliseconds since the epoch).
  void SyncScanlines(LayerSubFormat subFormat, const std::function<int64_t()>& clock);
};

// A screen over the region's block, with the window 0,0-79,47. While memory::WarmStart is set it
// adopts what the block holds (Sync) and clears nothing; otherwise it clears the grid and knows
// the window "DEFAULT" = 0,0-79,47. Either way it ends with CopyOn and FullRefresh.
std::shared_ptr<TextBuffer> NewTextBufferMapped(bool linear, int64_t base, TextSize font,
                                                const std::shared_ptr<memory::MappedRegion>& region,
                                                std::shared_ptr<MemoryPublisher> publisher);

}  // namespace gq::types
