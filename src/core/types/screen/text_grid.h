#pragma once
// TextGrid: the terminal shared by the text screens. A screen is a grid of cell words (see
// text_cell.h) in a block of memory words, with a few control words through which it publishes
// cursor, window, size, colours and flags to the display layer, which reads the same words
// through a block of its own every frame. Glyphs of 1 to 8 cells wrap and scroll inside a window;
// there are tabs, cursor stacks, named windows, fills, clears and boxes.
//
// The layout policy L gives the geometry, where each cell and control word lives, and the few
// places where the screens behave differently:
//   Width, Height, Size                 the grid and its block
//   CellOffset(x, y, linear, switched)  the word of a cell
//   NormalOffset(x, y)                  the word of a cell in the screen's reference layout
//   ControlState, XPos, YPos, CSize, SX, SY, EX, EY   control words
//   Contiguous     rows are runs of Width words from word 0 (enables the in-place fast paths)
//   Journalled     every word written is reported to the text update journal under the layer id
//   CompareWrites  cell writes skip words that already hold the value
//   FillClears     the clears to the end of line or screen write through Fill instead of FillSkip
//   ClampsControlWords  Sync keeps the window on the grid and the cursor in the window
//   WrapMarksEnd   PutStr marks the glyph that ends a wrapped line (else the one that begins it)
//   ShadowGlyphs   the glyphs of a box shadow, picked by absolute column
//   Self, Window, CursorPos             the screen type and its record types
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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/memory/word_chunk.h"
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

// Bits of the control-state word. The display clears FullRefresh when it has redrawn.
inline constexpr uint64_t textCopyEnabled = 0x10;
inline constexpr uint64_t textSwitchedInterleave = 0x20;
inline constexpr uint64_t textAltChars = 0x40;
inline constexpr uint64_t textCursorHidden = 0x80;
inline constexpr uint64_t textFullRefresh = 0x100;

template <class L>
class TextGrid {
 public:
  using Layout = L;
  using Self = typename L::Self;
  using Hook = std::function<void(Self&)>;
  using Window = typename L::Window;
  using CursorPos = typename L::CursorPos;
  static constexpr int64_t Width = L::Width;
  static constexpr int64_t Height = L::Height;

  // Only sets the fields; the screens' New...Mapped also clear or adopt the block.
  TextGrid(bool linear, int64_t base, TextSize font,
           std::shared_ptr<memory::MemoryControlBlock> data,
           std::shared_ptr<MemoryPublisher> publisher, std::string layerID);
  TextGrid(const TextGrid&) = delete;
  TextGrid& operator=(const TextGrid&) = delete;

  // ---- Cells ----

  // The word of cell (x, y) in the reference layout; the block ignores offsets outside it.
  static int64_t GetOffsetXY(int64_t x, int64_t y) { return L::NormalOffset(x, y); }
  // The word of cell (x, y) in the screen's current layout.
  int64_t CellOffset(int64_t x, int64_t y) const {
    return L::CellOffset(x, y, Linear, SwitchInterleave.load(std::memory_order_relaxed));
  }
  void PutValueXY(int64_t x, int64_t y, uint64_t value);
  uint64_t GetValueXY(int64_t x, int64_t y) const;
  void SetFGColorXY(int64_t x, int64_t y, uint64_t colour);
  void SetBGColorXY(int64_t x, int64_t y, uint64_t colour);
  // The character of a non-empty cell ("No character" for 0; a covered cell gives 0xFFFF).
  Result<uint64_t> RuneAt(int64_t x, int64_t y) const;
  // Height rows of the glyphs that are neither empty nor covered, each ending in "\n".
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

  // ---- Publication and snapshots ----

  // Publishes cursor, window, size and colours, then calls OnTBChange.
  void Repos();
  // Takes cursor, window, size, colours and the interleave and character-set flags back from
  // the control words (see ClampsControlWords).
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
  // Puts the characters from the first on, as Put puts each (the continuation bit where the
  // cursor is at the window's left edge, except for the first when `first` is set), while each
  // leaves the cursor on its row; the cursor is published once, after the last. The count put:
  // the character that would wrap, and any after it, are left to Put. None while a change hook
  // is set or a memory map watches writes, which see every cursor move.
  size_t PutRowRun(std::span<const int32_t> chars, bool first);
  // Writes UTF-8 text with control characters (8, 9, 10, 13) and colour codes (U+E100-U+E11F).
  void PutStr(std::string_view text);
  // Printf-style output; defined in core/types/screen/wide_text_printf.h. The format must be a
  // literal of the caller's, never text from data.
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

  // ---- Windows and scrolling ----

  void SetWindow(int64_t sx, int64_t sy, int64_t ex, int64_t ey);
  void AddNamedWindow(const std::string& name, int64_t sx, int64_t sy, int64_t ex, int64_t ey);
  void SetNamedWindow(const std::string& name);
  void ScrollBy(int64_t lines);
  void ScrollByWindow(int64_t lines);
  // Whether a line end at the window's bottom scrolls it by one row, and nothing watches the
  // cells and the cursor move: a text of many lines may then leave out the lines it would scroll
  // past (apple2helpers::PutPieces).
  bool ScrollsPlainly() const;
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

  // ---- State ----

  std::atomic<bool> SwitchInterleave{false};
  const int64_t BaseAddress;
  const int64_t Size = L::Size;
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
  std::atomic<int64_t> EX{L::Width - 1};
  std::atomic<int64_t> EY{L::Height - 1};
  settings::Locked<std::unordered_map<std::string, Window>> Windows;
  settings::Locked<std::vector<CursorPos>> CStack;
  settings::Locked<std::vector<std::vector<uint64_t>>> States;
  std::atomic<bool> UseAlt{false};
  const std::shared_ptr<MemoryPublisher> Int;
  const std::string LayerID;
  settings::TextJournal* const Journal;  // of LayerID, found once; none when not journalled
  settings::Locked<Hook> OnTBChange;
  settings::Locked<Hook> OnTBCheck;

 protected:
  bool CursorHiddenBit() const;
  std::array<uint64_t, 3> CharXY(int64_t x, int64_t y) const;
  void FillSkip(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch,
                uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade);
  void DrawTextBoxCentred(const std::vector<std::string>& lines, int64_t columns, int64_t maxInner,
                          bool shadow, bool window);
  // Writes a word and reports it, whether or not it changed.
  void WriteWord(int64_t offset, uint64_t value);
  uint64_t ReadWord(int64_t offset) const;

 private:
  Self& self() { return static_cast<Self&>(*this); }
  // Fill's work in one pass straight over the words, for a rectangle inside the grid of a
  // one-chunk block; false (nothing done) otherwise. The words and the journal end as the two
  // passes of PutValueXY would leave them.
  bool FillInPlace(bool empty, int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t fw,
                   int64_t fh, uint64_t word);
  // FillSkip's pass without emptying, under the same conditions as FillInPlace.
  bool FillSkipInPlace(int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t fw, int64_t fh,
                       uint64_t word);
  // The clears' fill of a rectangle without emptying it.
  void ClearRun(int64_t sx, int64_t sy, int64_t ex, int64_t ey, uint64_t ch, uint64_t attribute,
                uint64_t fg, uint64_t bg, uint64_t shade);
  // The shadow glyphs as a fill sequence.
  static std::vector<uint64_t> ShadowList() {
    return {L::ShadowGlyphs.begin(), L::ShadowGlyphs.end()};
  }
  // Replaces the control-state word with (word & keep) | set, and reports it.
  void SetControlBits(uint64_t keep, uint64_t set);
  // Put's cell writes: the glyph word at the cursor and the covered cells of a larger glyph.
  void WriteGlyph(char32_t ch, bool continuation);
  // The glyph word of a character in the given style at the current size.
  uint64_t GlyphWord(uint64_t ch, uint64_t attribute, uint64_t fg, uint64_t bg, uint64_t shade,
                     bool continuation) const;

  // ---- Row ends ----
  // What the screen knows of its rows: cells rowEndFrom_[y] to Width - 1 of row y all hold
  // rowEndWord_[y] (from Width: nothing known). A scroll then copies each row's text and not the
  // blanks after it, which the row it lands on holds already. The scroll, the row runs, the
  // glyphs of one cell and the fills of them note what they write; the notes hold while this
  // screen, on the same thread, is the last writer of any block's words (memory::
  // LastScreenWriter), and every other write forgets them.

  // Makes the screen the last writer, forgetting its notes when another wrote since.
  void TakeRowEnds();
  // Notes that cells sx to ex of row y now hold the word.
  void NoteRowFill(int64_t y, int64_t sx, int64_t ex, uint64_t word);
  // Notes that row y holds text, or anything but its noted end, before column `end` at most.
  void NoteRowText(int64_t y, int64_t end);
  // The scroll of a window as wide as the grid by whole rows of one-cell glyphs, with the
  // blank word of its fill, using and keeping the notes.
  void ScrollNotedRows(memory::WordChunk& chunk, int64_t sy, int64_t ey, int64_t lines,
                       uint64_t blank);

  std::array<std::atomic<int64_t>, L::Height> rowEndFrom_;
  std::array<std::atomic<uint64_t>, L::Height> rowEndWord_{};
};

}  // namespace gq::types
