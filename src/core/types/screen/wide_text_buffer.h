#pragma once
// WideTextBuffer: a text screen of 100 by 48 cells kept in a block of 5,120 memory words, and
// the terminal that writes to it (glyphs of 1 to 8 cells, wrap and scroll inside a window, tabs,
// cursor stacks, named windows, fills, clears and boxes).
//
// Cell (x, y) is word x + 100 * y (see text_cell.h for the word). Words 5,099 to 5,111 are the
// control words through which the screen publishes its state to the display layer, which reads
// the same words through a block of its own every frame. Cursor, window, size and colours reach
// the display only when an operation publishes them (Repos) or changes a flag.
//
// Every word the screen writes is also reported to the settings store's text update journal
// under the layer id; cell writes report only words whose value changes.
//
// The screen has no lock: the slot's threads write it and the window thread reads its words
// while it changes. Every word is read and written whole, the scalar state below is atomic and
// the tables sit behind locks of their own, so no operation races; but operations over many
// words are not atomic, and a frame may show a half-finished scroll or fill.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/locked.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/text_grid.h"

namespace gq::memory {
class MemoryControlBlock;
class MappedRegion;
}  // namespace gq::memory

namespace gq::settings {
struct TextJournal;
}  // namespace gq::settings

namespace gq::types {

class MemoryPublisher;

inline constexpr int64_t wideBufferWidth = 100;
inline constexpr int64_t wideBufferHeight = 48;
inline constexpr int64_t wideBufferSize = 5120;

// Control word offsets.
inline constexpr int64_t wideCursor = 5099;        // cursor glyph code, 0 for the default
inline constexpr int64_t wideControlState = 5100;  // flag bits below
inline constexpr int64_t wideXPos = 5101;
inline constexpr int64_t wideYPos = 5102;
inline constexpr int64_t wideSelSX = 5103;  // 5103-5106: the display's mouse selection
inline constexpr int64_t wideSelSY = 5104;
inline constexpr int64_t wideSelEX = 5105;
inline constexpr int64_t wideSelEY = 5106;
inline constexpr int64_t wideCSize = 5107;  // Font | FGColor << 8 | BGColor << 16
inline constexpr int64_t wideSX = 5108;     // 5108-5111: the window, inclusive
inline constexpr int64_t wideSY = 5109;
inline constexpr int64_t wideEX = 5110;
inline constexpr int64_t wideEY = 5111;

// Bits of the control-state word. The display clears wideFullRefresh when it has redrawn.
inline constexpr uint64_t wideCopyEnabled = textCopyEnabled;
inline constexpr uint64_t wideSwitchedInterleave = textSwitchedInterleave;
inline constexpr uint64_t wideAltChars = textAltChars;
inline constexpr uint64_t wideCursorHidden = textCursorHidden;
inline constexpr uint64_t wideFullRefresh = textFullRefresh;

// The shadow glyph of text boxes (a display-font code).
inline constexpr uint64_t wideShadowGlyph = 1058;

struct WideTextBufferWindow {
  int64_t SX = 0, SY = 0, EX = 0, EY = 0;
  bool operator==(const WideTextBufferWindow&) const = default;
};

struct WideTextCursorPos {
  int64_t CX = 0, CY = 0;
  bool Visible = false;  // the cursor was shown when the entry was pushed
  bool operator==(const WideTextCursorPos&) const = default;
};

class WideTextBuffer;

// The wide screen's layout: cell (x, y) is word (x rem 100) + 100 * (y rem 48), remainders with
// the sign of the dividend, whatever the layout flags say.
struct WideLayout {
  using Self = WideTextBuffer;
  using Window = WideTextBufferWindow;
  using CursorPos = WideTextCursorPos;
  static constexpr int64_t Width = wideBufferWidth;
  static constexpr int64_t Height = wideBufferHeight;
  static constexpr int64_t Size = wideBufferSize;
  static constexpr int64_t ControlState = wideControlState;
  static constexpr int64_t XPos = wideXPos;
  static constexpr int64_t YPos = wideYPos;
  static constexpr int64_t CSize = wideCSize;
  static constexpr int64_t SX = wideSX;
  static constexpr int64_t SY = wideSY;
  static constexpr int64_t EX = wideEX;
  static constexpr int64_t EY = wideEY;
  static constexpr bool Contiguous = true;
  static constexpr bool Journalled = true;
  static constexpr bool CompareWrites = true;
  static constexpr bool FillClears = false;
  static constexpr bool ClampsControlWords = false;
  static constexpr bool WrapMarksEnd = false;
  static constexpr std::array<uint64_t, 1> ShadowGlyphs{wideShadowGlyph};
  static constexpr int64_t NormalOffset(int64_t x, int64_t y) {
    return (x % Width) + Width * (y % Height);
  }
  static constexpr int64_t CellOffset(int64_t x, int64_t y, bool, bool) {
    return NormalOffset(x, y);
  }
  // Inner width of an automatic box on a grid of the given glyph columns.
  static constexpr int64_t AutoBoxInner(int64_t columns) { return columns * 78 / 100; }
};

// The wide text screen: 100 by 48 cells in a block of 5,120 words. Every word it writes is also
// reported to the settings store's text update journal under the layer id; cell writes report
// only words whose value changes.
class WideTextBuffer final : public TextGrid<WideLayout> {
 public:
  using TextGrid::TextGrid;

  // (character, width in cells, height in cells).
  std::array<uint64_t, 3> GetCharXY(int64_t x, int64_t y) const { return CharXY(x, y); }
  bool CursorHidden() const { return CursorHiddenBit(); }
  void SetCursorChar(uint64_t code) { WriteWord(wideCursor, code); }
  uint64_t GetCursorChar() const { return ReadWord(wideCursor); }
  void PushCursorVis();
  void PopCursorVis();
  using TextGrid::FillSkip;
  // As DrawTextBoxAuto, for a grid of at most 50 glyph columns.
  void DrawTextBoxAutoHalf(const std::vector<std::string>& lines, bool shadow, bool window);
};

// A screen over the region's block. While memory::WarmStart is set it adopts what the block
// holds (Sync); otherwise it clears the grid and knows the window "DEFAULT" = 0,0-99,47. Either
// way it ends with CopyOn and FullRefresh.
std::shared_ptr<WideTextBuffer> NewWideTextBufferMapped(
    bool linear, int64_t base, TextSize font, const std::shared_ptr<memory::MappedRegion>& region,
    std::shared_ptr<MemoryPublisher> publisher, std::string layerID);

}  // namespace gq::types
