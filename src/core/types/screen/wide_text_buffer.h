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
inline constexpr uint64_t wideCopyEnabled = 0x10;
inline constexpr uint64_t wideSwitchedInterleave = 0x20;
inline constexpr uint64_t wideAltChars = 0x40;
inline constexpr uint64_t wideCursorHidden = 0x80;
inline constexpr uint64_t wideFullRefresh = 0x100;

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

class WideTextBuffer {
 public:
  using Hook = std::function<void(WideTextBuffer&)>;

  // Only sets the fields; NewWideTextBufferMapped also clears or adopts the block.
  WideTextBuffer(bool linear, int64_t base, TextSize font,
                 std::shared_ptr<memory::MemoryControlBlock> data,
                 std::shared_ptr<MemoryPublisher> publisher, std::string layerID);
  WideTextBuffer(const WideTextBuffer&) = delete;
  WideTextBuffer& operator=(const WideTextBuffer&) = delete;

  // ---- Cells ----

  // (x rem 100) + 100 * (y rem 48), remainders with the sign of the dividend; the block ignores
  // offsets outside 0..5,119.
  static int64_t GetOffsetXY(int64_t x, int64_t y);
  void PutValueXY(int64_t x, int64_t y, uint64_t value);
  uint64_t GetValueXY(int64_t x, int64_t y) const;
  // (character, width in cells, height in cells).
  std::array<uint64_t, 3> GetCharXY(int64_t x, int64_t y) const;
  void SetFGColorXY(int64_t x, int64_t y, uint64_t colour);
  void SetBGColorXY(int64_t x, int64_t y, uint64_t colour);
  // The character of a non-empty cell ("No character" for 0; a covered cell gives 0xFFFF).
  Result<uint64_t> RuneAt(int64_t x, int64_t y) const;
  // 48 rows of the glyphs that are neither empty nor covered, each ending in "\n".
  std::vector<std::string> GetStrings() const;
  // Zeroes every word of the block, control words included.
  void Empty();
  // Cycles the colour indices low..high of every glyph by change.
  void RotatePalette(int64_t low, int64_t high, int64_t change);

  // ---- Control flags ----

  void HideCursor();
  void ShowCursor();
  void FullRefresh();
  void NormalChars();
  void AltChars();
  void CopyOn();
  void CopyOff();
  void SwitchedInterleave();
  void NormalInterleave();
  bool CursorHidden() const;
  void SetCursorChar(uint64_t code);
  uint64_t GetCursorChar() const;

  // ---- Publication and snapshots ----

  // Publishes cursor, window, size and colours, then calls OnTBChange.
  void Repos();
  // Takes cursor, window, size, colours and the interleave and character-set flags back from
  // the control words.
  void Sync();
  void SaveState();
  // Writes the last snapshot back, then Sync and FullRefresh; nothing without a snapshot.
  void RestoreState();
  void CheckState();
  void PutState();
  void RegisterWriteMirrors(const std::shared_ptr<memory::MemoryControlBlock>& block);

  // Cells of the current Font.
  int64_t FontW() const { return TextSizeWidth(Font.load()); }
  int64_t FontH() const { return TextSizeHeight(Font.load()); }

  // ---- Output ----

  // Writes a glyph at the cursor in the current style and advances.
  void Put(char32_t ch, bool continuation);
  // Writes UTF-8 text with control characters (8, 9, 10, 13) and colour codes (U+E100-U+E11F).
  void PutStr(std::string_view text);
  // Printf-style output; defined in core/types/screen/wide_text_printf.h.
  template <class... A>
  void Printf(std::string_view format, const A&... args);
  void CR();
  void LF();
  void NLIN();
  void Backspace();
  // To the next column that is a multiple of width glyphs; widths below 1 count as 1.
  void TAB(int64_t width);
  void HorizontalTab(int64_t count);
  void VerticalTab(int64_t count);

  // ---- Cursor ----

  bool MoveCursorX(int64_t dx);
  bool MoveCursorY(int64_t dy);
  void CursorRight();
  void CursorLeft();
  void CursorUp();
  void CursorDown();
  void GotoXY(int64_t x, int64_t y);
  void GotoXYWindow(int64_t x, int64_t y);
  void GotoXYSmart(int64_t x, int64_t y);
  void HomeCursor();
  void HomeCursorWindow();
  std::pair<int64_t, int64_t> GetXYWindow() const;
  int64_t ThisLineHeight() const;
  void PushCursor();
  void PopCursor();
  void PushCursorVis();
  void PopCursorVis();

  // ---- Windows and scrolling ----

  void SetWindow(int64_t sx, int64_t sy, int64_t ex, int64_t ey);
  void AddNamedWindow(const std::string& name, int64_t sx, int64_t sy, int64_t ex, int64_t ey);
  void SetNamedWindow(const std::string& name);
  void ScrollBy(int64_t lines);
  void ScrollByWindow(int64_t lines);
  // Copies the cells sx..ex of row fromY to row toY.
  void MoveCells(int64_t sx, int64_t ex, int64_t fromY, int64_t toY);

  // ---- Fills and clears ----

  void Fill(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
            uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade);
  void FillAttr(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade);
  void FillSequence(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey,
                    const std::vector<uint64_t>& chars, uint64_t attribute, uint64_t fg,
                    uint64_t bg, uint64_t shade);
  void FillSkip(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade);
  void ClearScreen();
  void ClearScreenAttr();
  void ClearScreenWindow();
  void ClearToEOL();
  void ClearToEOLWindow();
  void ClearToBottom();
  void ClearToBottomWindow();
  void SetSizeAndClear(TextSize size);
  void SetSizeAndClearAttr(TextSize size);
  void SetSizeAndClearWindow(TextSize size);

  // ---- Boxes ----

  // A box of w by h glyphs at glyph position (x, y); nothing when it leaves the grid.
  void DrawTextBox(int64_t x, int64_t y, int64_t w, int64_t h, std::string_view content,
                   bool shadow, bool window);
  // A box around the lines, centred on the grid in glyphs of the current size.
  void DrawTextBoxAuto(const std::vector<std::string>& lines, bool shadow, bool window);
  // As DrawTextBoxAuto, for a grid of at most 50 glyph columns.
  void DrawTextBoxAutoHalf(const std::vector<std::string>& lines, bool shadow, bool window);

  // ---- State ----

  std::atomic<bool> SwitchInterleave{false};
  const int64_t BaseAddress;
  const int64_t Size = wideBufferSize;
  const std::shared_ptr<memory::MemoryControlBlock> Data;
  std::atomic<TextSize> Font;
  std::atomic<VideoAttribute> Attribute{VA_NORMAL};
  const bool Linear;
  std::atomic<uint64_t> FGColor{15};
  std::atomic<uint64_t> BGColor{0};
  std::atomic<uint64_t> Shade{0};
  std::atomic<int64_t> CX{0};
  std::atomic<int64_t> CY{0};
  std::atomic<int64_t> SX{0};
  std::atomic<int64_t> SY{0};
  std::atomic<int64_t> EX{wideBufferWidth - 1};
  std::atomic<int64_t> EY{wideBufferHeight - 1};
  settings::Locked<std::unordered_map<std::string, WideTextBufferWindow>> Windows;
  settings::Locked<std::vector<WideTextCursorPos>> CStack;
  settings::Locked<std::vector<std::vector<uint64_t>>> States;
  std::atomic<bool> UseAlt{false};
  const std::shared_ptr<MemoryPublisher> Int;
  const std::string LayerID;
  settings::TextJournal& Journal;  // of LayerID, found once
  settings::Locked<Hook> OnTBChange;
  settings::Locked<Hook> OnTBCheck;

 private:
  // Writes a word and reports it, whether or not it changed.
  void WriteWord(int64_t offset, uint64_t value);
  uint64_t ReadWord(int64_t offset) const;
  // Fill's work in one pass straight over the words, for a rectangle inside the grid of a
  // one-chunk block; false (nothing done) otherwise. The words and the journal end as the two
  // passes of PutValueXY would leave them.
  bool FillInPlace(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t fw,
                   int64_t fh, uint64_t word);
  // FillSkip's pass without emptying, under the same conditions as FillInPlace.
  bool FillSkipInPlace(int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t fw, int64_t fh,
                       uint64_t word);
  // Replaces the control-state word with (word & keep) | set, and reports it.
  void SetControlBits(uint64_t keep, uint64_t set);
  // The glyph word of a character in the given style at the current size.
  uint64_t GlyphWord(uint64_t ch, uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade,
                     bool continuation) const;
  void DrawTextBoxCentred(const std::vector<std::string>& lines, int64_t columns, int64_t maxInner,
                          bool shadow, bool window);
};

// A screen over the region's block. While memory::WarmStart is set it adopts what the block
// holds (Sync); otherwise it clears the grid and knows the window "DEFAULT" = 0,0-99,47. Either
// way it ends with CopyOn and FullRefresh.
std::shared_ptr<WideTextBuffer> NewWideTextBufferMapped(
    bool linear, int64_t base, TextSize font, const std::shared_ptr<memory::MappedRegion>& region,
    std::shared_ptr<MemoryPublisher> publisher, std::string layerID);

}  // namespace gq::types
