/*
 * Paints a block of text words into a bitmap, cell by cell, and shows it as a texture on a plane.
 * In a frame, Fetch copies the words, Update decides whether a pass is needed, and Render draws
 * the plane. A pass runs in MakeUpdates, or MakeUpdatesTT for teletext, and paints through
 * PlotBlank and PlotPixelFont, which widen the Drawn rectangle so that the upload can be limited
 * to it. Painted and TakePictureChange report from the same bookkeeping what the picture covers
 * and what has changed.
 */
#include "kelbrin/video/text_layer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "core/memory/mcb.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/layer_graphics.h"
#include "log/log.h"
#include "vantor/mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

constexpr int kTextBlock = 4096;
constexpr int kWideBlock = 5120;
// Index of the camera word whose 64 bits are read as a double, the aspect ratio.
constexpr int64_t kCameraAspectWord = 11;

// The two-bit size codes 0, 1, 2 and 3 stand for 1, 2, 4 and 8 grid units.
float UnitsOfCode(uint64_t code) { return static_cast<float>(1 << code); }

// The clock MakeLayer puts into NowNanos. Blink phases depend only on the time modulo the
// interval, so layers with this clock and equal intervals blink together.
int64_t UnixNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<std::shared_ptr<font::DecalFont>> OsdFont() {
  // Loaded on the first call and kept for the life of the process. A failure is kept as well, so a
  // file that could not be read is not tried again.
  static const Result<std::shared_ptr<font::DecalFont>> font =
      font::LoadFromFile("fonts/osdfont.yaml");
  return font;
}

Result<std::shared_ptr<font::DecalFont>> TeletextFont() {
  // Kept in the same way, failure included. CurrentFont then returns null and PlotPixelFont leaves
  // the character's cell cleared.
  static const Result<std::shared_ptr<font::DecalFont>> font =
      font::LoadFromFile("fonts/teletext.yaml");
  return font;
}

}  // namespace

const font::Glyph& MissingGlyph(int width, int height, bool inverse) {
  // The window thread draws all text; a table per thread needs no lock.
  thread_local std::map<std::tuple<int, int, bool>, font::Glyph> made;
  auto [it, fresh] = made.try_emplace({width, height, inverse});
  if (fresh) {
    // A box inset by a dot (by a fifth of the cell in the large teletext cells).
    const int ix = std::max(1, width / 5), iy = std::max(1, height / 5);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= ix && x < width - ix && y >= iy && y < height - iy;
        const bool edge =
            inside && (x == ix || x == width - ix - 1 || y == iy || y == height - iy - 1);
        if (edge != inverse) it->second.push_back({x, y, 255});
      }
    }
  }
  return it->second;
}

// Unpacks one word: character in the low 16 bits (7 for teletext), foreground at bit 16,
// background at bit 20, height code at 24, width code at 26, shade at 28 and attribute at 32. For
// example 0x051F0041 is character 0x41 in colour 15 on 1, two units high and two wide. The
// continued mark is also the lowest bit of the shade, so an odd shade sets it.
DecodedCell DecodePackedCharLegacy(uint64_t v, bool teletext, bool highContrast) {
  DecodedCell c;
  c.ch = static_cast<uint32_t>(teletext ? (v & 0x7F) : (v & 0xFFFF));
  c.fg = static_cast<int>((v >> 16) & 0xF);
  c.bg = static_cast<int>((v >> 20) & 0xF);
  // Colour 0 stays 0 and any other becomes 15, so two different non-zero colours end up the same.
  if (highContrast) {
    if (c.fg != 0) c.fg = 15;
    if (c.bg != 0) c.bg = 15;
  }
  c.hv = UnitsOfCode((v >> 24) & 3);
  c.wv = UnitsOfCode((v >> 26) & 3);
  c.shade = static_cast<int>((v >> 28) & 7);
  c.attr = static_cast<uint8_t>((v >> 32) & 7);
  c.continued = ((v >> 28) & 1) != 0;
  return c;
}

TextCellManager::TextCellManager() {
  // Get and Add hand out pointers into this vector, so it must not reallocate while a pass holds
  // one. A pass adds at most one cell per grid position, and 100 × 50 covers the largest grid
  // MakeLayer accepts.
  cells_.reserve(100 * 50);
  grid_.fill(-1);
}

// Null means either a position off the grid or one that no cell has claimed.
TextCell* TextCellManager::Get(int x, int y) {
  if (x < 0 || y < 0 || x >= 100 || y >= 50) return nullptr;
  const int16_t i = grid_[y * 100 + x];
  return i < 0 ? nullptr : &cells_[i];
}

// Refuses a cell whose top-left position is held by a cell that is not empty, and returns the
// holder instead. Only that one position is tested; the rest of the new cell's area is taken over.
std::pair<bool, TextCell*> TextCellManager::Add(const TextCell& tc) {
  if (TextCell* held = Get(tc.x, tc.y); held && !held->IsEmpty()) return {false, held};
  cells_.push_back(tc);
  const auto index = static_cast<int16_t>(cells_.size() - 1);
  // A 2 by 2 cell at (4, 3) also claims (5, 3), (4, 4) and (5, 4). When the loop in MakeUpdates
  // reaches (5, 3), the cell there is refused unless the big one is empty.
  for (int y = tc.y; y < tc.y + tc.h; ++y) {
    for (int x = tc.x; x < tc.x + tc.w; ++x) {
      if (x >= 0 && x < 80 && y >= 0 && y < 50) grid_[y * 100 + x] = index;
    }
  }
  return {true, &cells_.back()};
}

// Without a buffer every word reads 0, and SetWord drops its value, so callers need no check of
// their own.
int64_t TextLayer::Word(int64_t w) const {
  return Buffer ? static_cast<int64_t>(Buffer->Read(w)) : 0;
}

void TextLayer::SetWord(int64_t w, uint64_t v) {
  if (Buffer) Buffer->Write(w, v);
}

// Derives everything that depends on the plane's size, the mesh included, so it must run again
// whenever glWidth or glHeight changes. An empty grid gives unit sizes of 0 instead of a division
// by zero.
void TextLayer::CalcDims() {
  UnitWidth = Width > 0 ? glWidth / static_cast<float>(Width) : 0;
  UnitHeight = Height > 0 ? glHeight / static_cast<float>(Height) : 0;
  BoxWidth = UnitWidth;
  BoxHeight = UnitHeight;
  d.Width = glWidth;
  d.Height = glHeight;
  d.Mesh = DecalPlane(glWidth, glHeight, true);
}

void TextLayer::Dimension(std::shared_ptr<memory::MemoryControlBlock> data) {
  Buffer = std::move(data);
  // Starts with zeros, so on the first pass each non-zero word counts as changed. MakeUpdates
  // skips cells whose index lies beyond this size.
  PreviousBuffer.assign(Buffer ? static_cast<std::size_t>(Buffer->Size) : 0, 0);
}

// The layer's own font wins, then the one for OOSD, then the teletext one, then the shared
// default. The result is null when the chosen font failed to load or the default is not a
// DecalFont.
std::shared_ptr<font::DecalFont> TextLayer::CurrentFont() const {
  if (Font) return Font;
  if (!Wide && Spec && Spec->HasID("OOSD")) {
    auto f = OsdFont();
    return f ? *f : nullptr;
  }
  if (!Wide && Format == types::LF_BBC_TELE_TEXT) {
    auto f = TeletextFont();
    return f ? *f : nullptr;
  }
  return std::dynamic_pointer_cast<font::DecalFont>(settings::DefaultFont[0].Get());
}

void TextLayer::Fetch() {
  const int64_t n = Wide ? kWideBlock : kTextBlock;
  // A pass takes its cell words from this copy, so a program writing to the buffer meanwhile
  // cannot change them halfway through.
  framedata = Buffer ? Buffer->ReadSlice(0, n) : std::vector<uint64_t>{};
  // Moves the row marks set by ProcessEvent to the frame's own list and clears them, so later
  // events mark the rows anew.
  for (std::size_t y = 0; y < scanchanged.size(); ++y) {
    if (scanchanged[y]) {
      fscanchanged[y] = true;
      scanchanged[y] = false;
    }
  }
}

// Sets a mark in the control word, which ForceMarked sees after the next Fetch. MakeUpdates turns
// it into a full redraw and clears it. The mark does not start a pass by itself: one of Update's
// flags must be set, as happens when the cursor or flash phase turns.
void TextLayer::ForceRefresh() {
  SetWord(Control(), static_cast<uint64_t>(Word(Control())) | 0x100);
}

void TextLayer::UpdateCursor(int64_t x, int64_t y) {
  // Outside teletext these values last until the next pass, where MakeUpdates reads the position
  // from the control words again.
  CX = x;
  CY = y;
  Changed = true;
}

// Turns a write into a mark on the screen row it falls in, for the Woz layout only. The last
// character of the label names the page, and the address becomes an offset from that page's start
// plus 1024 per page. With page 1 starting at 0x800, a write at 0x880 gives 0x880 + 0x400 - 0x800
// = 0x480.
std::pair<bool, bool> TextLayer::ProcessEvent(const std::string& label, int64_t addr, uint64_t,
                                              int) {
  if (Format != types::LF_TEXT_WOZ || !Buffer) return {true, true};
  int64_t offset = 0;
  const char page = label.empty() ? '\0' : label.back();
  if (page >= '0' && page <= '3') {
    const std::size_t n = static_cast<std::size_t>(page - '0');
    // A page whose chunk the block lacks marks nothing.
    if (n >= Buffer->GStart.size()) return {true, true};
    offset = addr + static_cast<int64_t>(n) * 1024 - Buffer->GStart[n] % 0x100000;
  }
  // In this layout 128 words hold three rows of 40 cells, and the 8 left over belong to no row.
  if (offset >= 0 && offset % 128 < 120) {
    const int64_t row = OffsetToY(offset);
    if (row >= 0 && static_cast<std::size_t>(row) < scanchanged.size()) scanchanged[row] = true;
  }
  return {true, true};
}

namespace {

// The smallest rectangle holding both; an empty one adds nothing.
accelimage::Rect CoverBoth(const accelimage::Rect& a, const accelimage::Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return accelimage::MakeRect(std::min(a.Min.X, b.Min.X), std::min(a.Min.Y, b.Min.Y),
                              std::max(a.Max.X, b.Max.X), std::max(a.Max.Y, b.Max.Y));
}

}  // namespace

// The cursor is on in the second half of its interval: with 500 milliseconds it is off for phases
// 0 to 250 and on from 251 to 499. A call also uses up the turn, since a second one in the same
// phase returns false, so Update keeps the answer in CursorTurned.
bool TextLayer::CursorChanged() {
  const int64_t p = (NowNanos() / 1'000'000) % CursorInterval;
  const bool on = p > CursorInterval / 2;
  const bool changed = on != CursorOn;
  CursorOn = on;
  return changed;
}

// Works like CursorChanged on its own interval. MakeUpdatesTT samples it again and combines the
// answer with the turn Update already took.
bool TextLayer::FlashChanged() {
  const int64_t p = (NowNanos() / 1'000'000) % FlashInterval;
  const bool on = p > FlashInterval / 2;
  const bool changed = on != FlashOn;
  FlashOn = on;
  return changed;
}

// Looks at the fetched copy, not at the live word, so a mark set after Fetch waits for the next
// one.
bool TextLayer::ForceMarked() const {
  const auto at = static_cast<std::size_t>(Control());
  return at < framedata.size() && (framedata[at] & 0x100) != 0;
}

// Two gates stand before a pass. The first needs a flag or a turned phase. The second stops a pass
// that only Changed asked for when the words equal those of the last pass, as when a program
// writes the same text again.
void TextLayer::Update() {
  // Both phases are taken every frame, so a blink is seen in the frame it happens.
  FlashTurned = FlashChanged();
  CursorTurned = CursorChanged();
  if (!(NeedRefresh || FlashTurned || CursorTurned || Changed || PosChanged)) return;
  // The words as the last pass read them, and nothing else a pass reads changed: it would draw
  // nothing.
  // A wide layer draws no tint, so its tint mark is never taken.
  if (!NeedRefresh && !FlashTurned && !CursorTurned && !PosChanged && (Wide || !TintChanged) &&
      !SelActive && CountInline == 0 && InlineMap.empty() && Palette.Size() > 0 &&
      framedata == scanned_ && !ForceMarked() &&
      (!Spec ||
       (Spec->GetBoundsRect().Equals(LastBounds) && Spec->GetSubFormat() == lastSubFormat))) {
    Changed = false;
    return;
  }
  // Copied before MakeUpdates clears the refresh mark in the buffer, so it holds the control word
  // as it was fetched.
  scanned_ = framedata;
  MakeUpdates();
}

// Maps a grid position to its word. The alternative Woz order matters only for layers that are
// neither wide, linear nor teletext.
int64_t TextLayer::CellIndex(int64_t x, int64_t y, bool alt) const {
  if (Wide || Format == types::LF_TEXT_LINEAR || Format == types::LF_BBC_TELE_TEXT) {
    return baseOffsetLinear(x, y);
  }
  return alt ? baseOffsetWozAlt(x, y) : baseOffsetWoz(x, y);
}

// The selection lies in four consecutive words, of which the low 16 bits count.
types::LayerRect TextLayer::SelectionWords() const {
  const int64_t base = Wide ? WideSelSX : SelSX;
  return types::LayerRect{static_cast<uint16_t>(Word(base) & 0xFFFF),
                          static_cast<uint16_t>(Word(base + 1) & 0xFFFF),
                          static_cast<uint16_t>(Word(base + 2) & 0xFFFF),
                          static_cast<uint16_t>(Word(base + 3) & 0xFFFF)};
}

// The teletext pass. The processor turns the whole page into cells first, because a cell's look is
// not decoded from its word alone here; then only cells that differ from the last page, or must be
// redrawn, are plotted.
void TextLayer::MakeUpdatesTT() {
  if (!ttp) ttp = std::make_shared<TeleTextProcessor>();
  const std::string id = Spec ? Spec->GetID() : "";
  const types::LayerSubFormat sub = Spec ? Spec->GetSubFormat() : types::LSF_FREEFORM;
  bool forceAll = sub != lastSubFormat;
  if (TintChanged && id != "OOSD" && Spec) {
    // The tint is applied to a fresh copy of the layer's palette, so a new tint replaces the old
    // one instead of adding to it.
    Palette = Spec->GetPalette();
    if (Tint) Palette = Palette.Tint(Tint->Red.Load(), Tint->Green.Load(), Tint->Blue.Load());
    TintChanged = false;
    forceAll = true;
  }
  if (Palette.Size() == 0 && Spec) Palette = Spec->GetPalette();

  // Update samples the flash phase before the pass; a flashing cell whose stored form is
  // unchanged is drawn again when the phase turned, so it shows its glyph in the on phase.
  const bool flashTurned = FlashChanged() || FlashTurned;
  CursorTurned = FlashTurned = false;
  const TeleTextPage& cells = ttp->ProcessBuffer(framedata);
  for (int k = 0; k < ttxtRows; ++k) {
    for (int i = 0; i < ttxtCols; ++i) {
      const size_t at = static_cast<size_t>(k * ttxtCols + i);
      TeleTextCell shown = cells[at];
      const bool flashing = shown.displayMode == ttxtCharFlash;
      if (shown.displayMode == ttxtCharConceal || (flashing && !FlashOn)) shown.ch = 32;
      // In the off phase a flashing A compares as a blank with the stored A and is drawn as a
      // blank. In the on phase the two forms are equal, so only the turned phase gets it drawn.
      if (shown == lastTTBuffer[at] && !forceAll && !(flashing && flashTurned)) continue;
      PlotPixelFont(shown.ch, shown.colidx, shown.bcolidx, 0, flashing ? VA_BLINK : VA_NORMAL, 1, 1,
                    true, i, k);
    }
  }
  // The cells as stored, before conceal and flash hid their characters.
  lastTTBuffer = cells;

  Changed = false;
  NeedRefresh = false;
  LastCX = CX;
  LastCY = CY;
  PosChanged = false;
  LastBounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  if (BitmapUpdate && Bitmap) {
    UploadDrawn(*GetLayerGraphics());
    BitmapUpdate = false;
  }
}

// The pass for everything but teletext. It reads the cursor and control words, works out what
// forces a full redraw, walks the grid and paints the cells that need it, then uploads the painted
// area and stores the state the next pass compares with.
void TextLayer::MakeUpdates() {
  if (!Wide && Format == types::LF_BBC_TELE_TEXT) {
    MakeUpdatesTT();
    return;
  }
  UseAltSet = false;
  RedoArea = accelimage::MakeRect(0, 0, ScreenTexW, 0);
  CheckInlines();
  LoadInlines(framedata);

  CX = Word(Wide ? WideXPos : TextXPos);
  CY = Word(Wide ? WideYPos : TextYPos);
  const uint64_t control = static_cast<uint64_t>(Word(Control()));
  // Writing back only the low 8 bits uses up the 0x100 refresh mark, while the lasting switches
  // 0x80 (cursor hidden), 0x10 (copying allowed) and 0x20 (interleave) stay set.
  SetWord(Control(), control & 0xFF);
  const bool wasVisible = CursorVisible;
  CursorVisible = (control & 0x80) == 0;
  CanCopy = (control & 0x10) != 0;
  const bool interleave = (control & 0x20) != 0;
  // A change of interleave maps the same positions to other words, so all cells must be drawn
  // again.
  bool forceAll = interleave != SwitchInterleave || (control & 0x100) != 0;
  SwitchInterleave = interleave;

  uint32_t cursorGlyph = 95;
  if (Wide) {
    cursorGlyph = static_cast<uint32_t>(Word(WideCursor) & 0xFFFFFFFF);
    if (cursorGlyph == 0) cursorGlyph = settings::TextFontId.load() > 0 ? 1150 : 1068;
  }

  const std::string id = Spec ? Spec->GetID() : "";
  if (!Wide && TintChanged && id != "OOSD" && Spec) {
    Palette = Spec->GetPalette();
    if (Tint) Palette = Palette.Tint(Tint->Red.Load(), Tint->Green.Load(), Tint->Blue.Load());
    TintChanged = false;
    forceAll = true;
  }
  if (Palette.Size() == 0 && Spec) Palette = Spec->GetPalette();

  const types::LayerRect bounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  bool boundsChanged = !bounds.Equals(LastBounds);
  const types::LayerRect sel = CanCopy && SelActive ? SelectionWords() : types::LayerRect{};
  const int64_t now = NowNanos();

  const types::LayerSubFormat sub = Spec ? Spec->GetSubFormat() : types::LSF_FREEFORM;
  bool alt = SwitchInterleave;
  int colStep = 1, rowStep = 1;
  bool forced = false;
  // A fixed sub-format overrides size and colours of all cells and hides the cursor. The steps
  // thin out the grid and also give the size of a drawn cell: on an 80 by 48 grid LSF_FIXED_40_24
  // visits every second column and row, which leaves 40 by 24 cells of 2 by 2 units.
  if (!Wide && sub != types::LSF_FREEFORM) {
    CursorVisible = false;
    forced = true;
    switch (sub) {
      case types::LSF_FIXED_80_48:
        alt = true;
        break;
      case types::LSF_FIXED_80_24:
        alt = true;
        rowStep = 2;
        break;
      case types::LSF_FIXED_40_24:
        alt = false;
        colStep = 2;
        rowStep = 2;
        break;
      case types::LSF_FIXED_40_48:
        alt = false;
        colStep = 2;
        break;
      default:
        break;
    }
  }
  const bool fullRedraw = Wide ? (forceAll || NeedRefresh || boundsChanged)
                               : (forceAll || NeedRefresh || sub != lastSubFormat);
  const bool subChanged = sub != lastSubFormat;
  const bool highContrast = settings::HighContrastUI.load();
  // The cursor's cells and blinking cells are drawn again only when their look can have
  // changed; an unchanged screen uploads nothing.
  const bool cursorMark =
      CursorTurned || CX != LastCX || CY != LastCY || wasVisible != CursorVisible;
  const bool blinkMark = FlashTurned;
  CursorTurned = FlashTurned = false;

  // Made anew for each pass; it records which positions have been claimed by cells painted so far,
  // so a large cell is not overpainted by the words underneath it.
  TextCellManager cells;
  for (int64_t y = 0; y < Height; y += rowStep) {
    for (int64_t x = 0; x < Width; x += colStep) {
      const int64_t idx = CellIndex(x, y, alt);
      if (idx < 0 || static_cast<std::size_t>(idx) >= framedata.size() ||
          static_cast<std::size_t>(idx) >= PreviousBuffer.size()) {
        continue;
      }
      const uint64_t nv = framedata[idx];
      const uint64_t ov = PreviousBuffer[idx];
      // Stored before any of the skips below, so a change outside the bounds counts as seen. Such
      // a cell is still drawn when the bounds later take it in, because boundsChanged forces it.
      PreviousBuffer[idx] = nv;
      DecodedCell cell = DecodePackedCharLegacy(nv, false, highContrast);
      if (forced) {
        cell.fg = 15;
        cell.bg = 0;
        cell.shade = 0;
        cell.wv = static_cast<float>(colStep);
        cell.hv = static_cast<float>(rowStep);
      }
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (!bounds.Contains(static_cast<uint16_t>(x), static_cast<uint16_t>(y))) {
        // Cells outside the bounds are wiped once, when the bounds change, and left alone after
        // that.
        if (boundsChanged) {
          const float w = Wide ? 1.0f : cell.wv, h = Wide ? 1.0f : cell.hv;
          PlotBlank(w, h, false, ix, iy);
          cells.Add(TextCell{ix, iy, static_cast<int>(w), static_cast<int>(h), 32, 15, 0, false});
        }
        continue;
      }
      const bool isCursor = x == CX && y == CY;
      const bool isLastCursor = x == LastCX && y == LastCY;
      const bool inSel = SelActive && InSelection(sel, iy, ix);
      // Becomes true at the first cell inside the bounds, so a moved selection redraws that cell
      // and the ones after it. This takes the highlight off the cells it has left.
      if (!boundsChanged && SelActive && !sel.Equals(LastSelBounds)) boundsChanged = true;
      const bool inl = PointIsInline(ix, iy);
      TextCell* c = cells.Get(ix, iy);
      // The position lies under a cell painted in this pass, so its old pixels are gone even if
      // its word is unchanged. It therefore passes the test below, and Add decides: refused under
      // a cell with content, drawn over an empty one.
      const bool covered = c && c->refreshed && !inSel;
      if (!covered && !(inl || inSel || fullRedraw || boundsChanged || (Wide && subChanged) ||
                        (blinkMark && (cell.attr & VA_BLINK)) ||
                        (cursorMark && (isCursor || isLastCursor)) || nv != ov)) {
        continue;
      }
      if (nv == 0) continue;
      // A word equal to cmFilled is not drawn as a character. In a narrow layer an unclaimed
      // position is wiped when its word has just changed to this from another non-zero value.
      if (nv == cmFilled || (Wide && (nv & 0xFFFFFFFF) == cmFilled)) {
        if (!Wide && ov != 0 && ov != cmFilled && !c) PlotBlank(1, 1, false, ix, iy);
        continue;
      }
      // The cursor glyph takes the place of the character but keeps the cell's colours and size.
      // The normal attribute stops PlotPixelFont from swapping the colours.
      if (isCursor && CursorOn && CursorVisible) {
        cell.ch = cursorGlyph;
        cell.attr = VA_NORMAL;
      }
      // An inverse cell inside the selection is swapped here and again in PlotPixelFont, so it
      // appears in its stored colours.
      if (inSel) std::swap(cell.fg, cell.bg);
      TextCell tc{
          ix,      iy,   static_cast<int>(cell.wv), static_cast<int>(cell.hv), cell.ch, cell.fg,
          cell.bg, false};
      auto [added, placed] = cells.Add(tc);
      if (!added) continue;
      PlotPixelFont(cell.ch, cell.fg, cell.bg, cell.shade, cell.attr, cell.wv, cell.hv, cell.solid,
                    ix, iy);
      // The row strides of 100 and 80 match the 5000 and 4000 entries MakeLayer allots, 50 rows
      // each.
      const std::size_t at =
          static_cast<std::size_t>(y) * (Wide ? 100 : 80) + static_cast<std::size_t>(x);
      if (at < CellLastRefreshed.size()) CellLastRefreshed[at] = now;
      placed->refreshed = true;
    }
  }

  Changed = false;
  NeedRefresh = false;
  LastCX = CX;
  LastCY = CY;
  PosChanged = false;
  LastBounds = bounds;
  LastSelBounds = sel;
  // A pass that painted nothing uploads nothing.
  if (BitmapUpdate && Bitmap) {
    UploadDrawn(*GetLayerGraphics());
    BitmapUpdate = false;
  }
  lastSubFormat = sub;
}

// Clears a cell to transparent and adds it to the area to upload. On a 1600 by 960 bitmap with 80
// by 48 units a unit is 20 by 20 pixels, so a 2 by 1 blank at (3, 0) clears x 60 to 120 and y 0 to
// 20.
void TextLayer::PlotBlank(float wv, float hv, bool, int x, int y) {
  if (!Bitmap || Width <= 0 || Height <= 0) return;
  const int cw = ScreenTexW / static_cast<int>(Width);
  const int chh = ScreenTexH / static_cast<int>(Height);
  const auto cell = accelimage::MakeRect(x * cw, y * chh, (x + static_cast<int>(wv)) * cw,
                                         (y + static_cast<int>(hv)) * chh);
  accelimage::FillRGBA(*Bitmap, cell, accelimage::Color{0, 0, 0, 0});
  Drawn = CoverBoth(Drawn, cell);
  BitmapUpdate = true;
}

// Paints each dot as a small rectangle whose opacity comes from the dot. Narrow layers use whole
// pixels per dot: a 7-dot font in a 20-pixel cell gets 2 pixels per dot and fills 14.
void TextLayer::DrawGlyph(accelimage::RGBAImage& bitmap, const font::Glyph& gdata, int fw, int fh,
                          accelimage::Point t0, accelimage::Point t1, accelimage::Color c) {
  if (fw <= 0 || fh <= 0) return;
  if (!Wide) {
    const int pxw = (t1.X - t0.X) / fw, pxh = (t1.Y - t0.Y) / fh;
    for (const font::DecalPoint& dot : gdata) {
      c.A = static_cast<uint8_t>(dot.A);
      accelimage::FillRGBAMix(
          bitmap,
          accelimage::MakeRect(t0.X + pxw * dot.X, t0.Y + pxh * dot.Y, t0.X + pxw * (dot.X + 1),
                               t0.Y + pxh * (dot.Y + 1)),
          c);
    }
    return;
  }
  const double pxw = static_cast<double>(t1.X - t0.X) / fw;
  const double pxh = static_cast<double>(t1.Y - t0.Y) / fh;
  // Wide layers round size and position separately so the glyph spans the cell. With 8 dots in 20
  // pixels a dot is 2.5 pixels, drawn as 3; dot 7 starts at 18 and ends at 21, one past the cell.
  const int dw = static_cast<int>(std::floor(0.5 + pxw));
  const int dh = static_cast<int>(std::floor(0.5 + pxh));
  for (const font::DecalPoint& dot : gdata) {
    const int x0 = t0.X + static_cast<int>(std::floor(0.5 + dot.X * pxw));
    const int y0 = t0.Y + static_cast<int>(std::floor(0.5 + dot.Y * pxh));
    c.A = static_cast<uint8_t>(dot.A);
    accelimage::FillRGBAMix(bitmap, accelimage::MakeRect(x0, y0, x0 + dw, y0 + dh), c);
  }
}

void TextLayer::PlotPixelFont(uint32_t ch, int colidx, int bcolidx, int shade, uint8_t va, float wv,
                              float hv, bool, int x, int y) {
  if (!Bitmap || Width <= 0 || Height <= 0) return;
  // Codes 256 to 511 are looked up 96 lower, 256 as 160 and 511 as 415, both for inline images and
  // for font glyphs.
  const uint32_t key = ch >= 256 && ch <= 511 ? ch - 96 : ch;
  const int pw = Bitmap->Rectangle.Dx() / static_cast<int>(Width);
  const int ph = Bitmap->Rectangle.Dy() / static_cast<int>(Height);
  const accelimage::Point t0{x * pw, y * ph};
  const accelimage::Point t1{(x + static_cast<int>(wv)) * pw, (y + static_cast<int>(hv)) * ph};
  if (va == VA_INVERSE || (va == VA_BLINK && FlashOn)) std::swap(colidx, bcolidx);

  auto fontRef = CurrentFont();
  // Glyph dots are mixed into what is already there, so the old contents must be cleared first.
  // This also leaves the cell empty for each early return below.
  accelimage::FillRGBA(*Bitmap, accelimage::Rect{t0, t1}, {0, 0, 0, 0});
  // A wide glyph's rounded dots may reach a pixel past its cell.
  Drawn = CoverBoth(Drawn, accelimage::MakeRect(t0.X - 2, t0.Y - 2, t1.X + 2, t1.Y + 2));
  BitmapUpdate = true;

  if (!Wide) {
    if (auto it = InlineBounds.find(key); it != InlineBounds.end()) {
      const int cw = ScreenTexW / static_cast<int>(Width);
      const int chh = ScreenTexH / static_cast<int>(Height);
      // An image may span many cells, and each cell draws only its own slice. For an image
      // starting at column 10 with 20-pixel cells, column 12 copies from x = 40. Until an image is
      // available the cell is filled with green.
      for (const InlinePos& p : it->second) {
        if (p.SX <= x && x < p.EX && p.SY <= y && y < p.EY) {
          auto img = GetInlineImageByRune(key, cw * (p.EX - p.SX), chh * (p.EY - p.SY));
          if (!img) {
            accelimage::FillRGBA(*Bitmap, accelimage::Rect{t0, t1}, {0, 255, 0, 255});
          } else {
            accelimage::DrawImageRGBAOffset(*Bitmap, accelimage::Rect{t0, t1}, *img,
                                            {(x - p.SX) * cw, (y - p.SY) * chh});
          }
          break;
        }
      }
      // A character registered as an inline image never falls back to the font, even outside the
      // image's rectangles.
      return;
    }
  }
  if (!fontRef || ch == 0) return;
  // A character the font has no glyph for still shows that something is there.
  auto gn = fontRef->GlyphsN.find(key);
  auto gi = fontRef->GlyphsI.find(key);
  const bool missing = gn == fontRef->GlyphsN.end();
  const font::Glyph& normal =
      missing ? MissingGlyph(fontRef->TextWidth, fontRef->TextHeight, false) : gn->second;
  const font::Glyph* inverse = missing
                                   ? &MissingGlyph(fontRef->TextWidth, fontRef->TextHeight, true)
                               : gi != fontRef->GlyphsI.end() ? &gi->second
                                                              : nullptr;
  const int n = Palette.Size();
  if (n <= 0) return;  // an empty palette draws nothing

  auto fgc = Palette.Get(colidx % n);
  auto bgc = Palette.Get(bcolidx % n);
  if (!fgc || !bgc) return;
  const bool fgTransparent = IsTransparent(static_cast<uint64_t>(colidx), Palette);
  const bool bgTransparent = IsTransparent(static_cast<uint64_t>(bcolidx), Palette);
  // Each shade step takes 32 off 255: shade 0 keeps the colour, shade 2 scales by 191/255 and
  // turns 200 into 149, and shade 7 leaves 31/255.
  const float m = static_cast<float>((255 - 32 * shade) & 255) / 255.0f;
  auto scale = [m](uint8_t v) { return static_cast<uint8_t>(static_cast<float>(v) * m); };
  const accelimage::Color fg{scale(fgc->Red.Load()), scale(fgc->Green.Load()),
                             scale(fgc->Blue.Load()), 255};
  const accelimage::Color bg{scale(bgc->Red.Load()), scale(bgc->Green.Load()),
                             scale(bgc->Blue.Load()), 255};
  const bool solid = settings::HighContrastUI.load() && Spec && Spec->HasID("OOSD") && ch != 32;

  // With an opaque background and a transparent foreground, the inverse glyph is painted in the
  // background colour, so the letter itself stays see-through. With both transparent the cell
  // stays clear, unless solid forces background and glyph to be drawn.
  if (!bgTransparent) {
    if (!fgTransparent || solid) {
      accelimage::FillRGBA(*Bitmap, accelimage::Rect{t0, t1}, bg);
    } else if (inverse) {
      DrawGlyph(*Bitmap, *inverse, fontRef->TextWidth, fontRef->TextHeight, t0, t1, bg);
    }
  } else if (solid) {
    accelimage::FillRGBA(*Bitmap, accelimage::Rect{t0, t1}, bg);
  }
  if (!fgTransparent || solid) {
    DrawGlyph(*Bitmap, normal, fontRef->TextWidth, fontRef->TextHeight, t0, t1, fg);
  }
}

// Sends the whole bitmap and starts the row bookkeeping afresh. After a failed upload the rows are
// emptied, which means that the texture's contents are unknown. The caller passes blank only for a
// fully transparent bitmap, whose rows need no scan.
void TextLayer::UploadBitmap(LayerGraphics& graphics, bool blank) {
  PictureChanged = true;
  ChangedWhole = true;
  Drawn = {};
  if (auto s = graphics.Upload(ScreenTex.get(), *Bitmap); !s) {
    PaintedRows.clear();
    log::Printf("text layer %s: bitmap not uploaded: %s", Spec ? Spec->GetID().c_str() : "",
                s.error().Message.c_str());
    return;
  }
  PaintedRows.assign(static_cast<size_t>(std::max(Bitmap->Rectangle.Dy(), 0)), {});
  PaintedBox.reset();
  if (!blank) ScanPaintedRows(Bitmap->Rectangle.Min.Y, Bitmap->Rectangle.Max.Y);
}

void TextLayer::UploadDrawn(LayerGraphics& graphics) {
  // PlotPixelFont widens its area by 2 pixels, which can reach past the bitmap's edge, so the area
  // is clipped before the upload.
  const accelimage::Rect area = Drawn.Intersect(Bitmap->Rectangle);
  if (area.Empty()) {
    UploadBitmap(graphics);
    return;
  }
  PictureChanged = true;
  // Collects over several passes until TakePictureChange fetches it.
  ChangedArea = CoverBoth(ChangedArea, area);
  Drawn = {};
  if (auto s = graphics.UploadArea(ScreenTex.get(), *Bitmap, area); !s) {
    PaintedRows.clear();
    log::Printf("text layer %s: bitmap not uploaded: %s", Spec ? Spec->GetID().c_str() : "",
                s.error().Message.c_str());
    return;
  }
  // Empty rows mean unknown contents, and a partial upload cannot settle that; only a whole upload
  // fills the list again.
  if (!PaintedRows.empty()) ScanPaintedRows(area.Min.Y, area.Max.Y);
}

// Records for each row the span from its first to its last pixel that is not fully transparent,
// with the end exclusive: alpha at columns 2 and 5 gives {2, 6}. Gaps inside the span are not
// recorded.
void TextLayer::ScanPaintedRows(int y0, int y1) {
  const accelimage::Rect& r = Bitmap->Rectangle;
  PaintedBox.reset();
  if (PaintedRows.size() != static_cast<size_t>(std::max(r.Dy(), 0))) {
    // Rows of another picture: what the texture holds is not known.
    PaintedRows.clear();
    return;
  }
  y0 = std::max(y0, r.Min.Y);
  y1 = std::min(y1, r.Max.Y);
  const int w = r.Dx();
  for (int y = y0; y < y1; ++y) {
    auto& span = PaintedRows[static_cast<size_t>(y - r.Min.Y)];
    // The row's alpha bytes, four apart.
    const uint8_t* alpha = Bitmap->Pix.data() + Bitmap->PixOffset(r.Min.X, y) + 3;
    int first = 0;
    while (first < w && alpha[first * 4] == 0) ++first;
    if (first == w) {
      span = {};
      continue;
    }
    int last = w - 1;
    while (last > first && alpha[last * 4] == 0) --last;
    span = {r.Min.X + first, r.Min.X + last + 1};
  }
}

// No value means the texture's contents are unknown, while an empty rectangle means they are known
// to be transparent. The union is kept until the next scan or whole upload resets it.
std::optional<accelimage::Rect> TextLayer::PaintedPixels() {
  if (PaintedRows.empty()) return std::nullopt;
  if (PaintedBox) return PaintedBox;
  const accelimage::Rect& r = Bitmap->Rectangle;
  accelimage::Rect box;
  for (size_t i = 0; i < PaintedRows.size(); ++i) {
    const auto [x0, x1] = PaintedRows[i];
    if (x0 >= x1) continue;
    const int y = r.Min.Y + static_cast<int>(i);
    box = CoverBoth(box, accelimage::MakeRect(x0, y, x1, y + 1));
  }
  PaintedBox = box;
  return box;
}

void TextLayer::Render() {
  auto graphics = GetLayerGraphics();
  const types::LayerRect b = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  if (!(b.X0 < b.X1) && !(b.Y0 < b.Y1)) return;
  if (!ScreenTex) {
    // Made before the window had GL: the texture is made now and given the whole picture.
    ScreenTex = graphics->NewTextureBlank(ScreenTexW, ScreenTexH);
    d.Texture = ScreenTex;
    if (ScreenTex && Bitmap) UploadBitmap(*graphics);
  }
  FollowAspect();
  // Remembered so that TakePictureChange can tell when the plane has moved since it was last
  // drawn.
  DrawnAt = PlaneCentre();
  graphics->DrawDecal(d, DrawnAt[0], DrawnAt[1], DrawnAt[2], Wide);
}

void TextLayer::FollowAspect() {
  // The layers' own camera words have no chunks and read 0, so the plane keeps its size.
  const uint64_t aspectBits = CameraWords ? CameraWords->Read(kCameraAspectWord) : 0;
  const double aspect = std::bit_cast<double>(aspectBits);
  // A word of 0 decodes to 0.0 and is refused, as are infinities and NaN. An aspect of 1.5 with a
  // height of 960 makes the plane 1440 wide, and CalcDims rebuilds the mesh to fit.
  if (aspect != lastAspect && std::isfinite(aspect) && aspect > 0) {
    lastAspect = aspect;
    glWidth = static_cast<float>(aspect * glHeight);
    CalcDims();
  }
}

std::array<float, 3> TextLayer::PlaneCentre() {
  const auto pos = GetPosition();
  return {pos[0] + BitmapPosX, pos[1] + BitmapPosY, pos[2] + BitmapPosZ};
}

// Converts bitmap pixels to plane coordinates as left, bottom, right, top; y is flipped because
// bitmap rows run downwards. On a 1600 by 960 plane centred at (800, 480) with a bitmap of that
// size, pixels (0, 0) to (20, 20) give 0, 940, 20, 960. The bitmap must not be empty, which both
// callers check.
std::array<float, 4> TextLayer::PlaneArea(const accelimage::Rect& area,
                                          const std::array<float, 3>& at) const {
  // The plane is centred on `at`, bitmap row 0 along its top (+y) edge.
  const float texW = static_cast<float>(Bitmap->Rectangle.Dx());
  const float texH = static_cast<float>(Bitmap->Rectangle.Dy());
  const float left = at[0] - glWidth / 2, top = at[1] + glHeight / 2;
  const auto px = [&](int x) {
    return left + static_cast<float>(x - Bitmap->Rectangle.Min.X) / texW * glWidth;
  };
  const auto py = [&](int y) {
    return top - static_cast<float>(y - Bitmap->Rectangle.Min.Y) / texH * glHeight;
  };
  return {px(area.Min.X), py(area.Max.Y), px(area.Max.X), py(area.Min.Y)};
}

std::optional<PaintedArea> TextLayer::Painted() {
  if (!ScreenTex || !Bitmap || d.Texture != ScreenTex) return std::nullopt;
  if (Bitmap->Rectangle.Dx() <= 0 || Bitmap->Rectangle.Dy() <= 0) return std::nullopt;
  const auto pixels = PaintedPixels();
  if (!pixels) return std::nullopt;
  if (pixels->Empty()) return PaintedArea{true};
  // Applies a new aspect first, as Render does, so the area is measured on the plane size that
  // will be drawn.
  FollowAspect();
  // Linear filtering reads a texel's neighbours too.
  const accelimage::Rect& p = *pixels;
  const accelimage::Rect grown =
      accelimage::MakeRect(p.Min.X - 2, p.Min.Y - 2, p.Max.X + 2, p.Max.Y + 2)
          .Intersect(Bitmap->Rectangle);
  const auto at = PlaneCentre();
  return PaintedArea{false, PlaneArea(grown, at), at[2]};
}

// Uses up the same marks as TakePictureChange, so the area is lost to a later call of that method.
bool TextLayer::TakePictureChanged() { return TakePictureChange().Changed; }

// Answers what has changed since the last call: nothing, everything, or one area on the plane. All
// three marks are taken before any return, so none is reported twice.
PictureChange TextLayer::TakePictureChange() {
  const bool drawn = std::exchange(PictureChanged, false);
  bool whole = std::exchange(ChangedWhole, false) || !ScreenTex || !Bitmap;
  const accelimage::Rect area = std::exchange(ChangedArea, accelimage::Rect{});
  const uint64_t aspectBits = CameraWords ? CameraWords->Read(kCameraAspectWord) : 0;
  const double aspect = std::bit_cast<double>(aspectBits);
  // The new aspect is only noticed here, not applied, so each call reports a whole change until
  // Render or Painted has resized the plane.
  if (aspect != lastAspect && std::isfinite(aspect) && aspect > 0) whole = true;
  const std::array<float, 3> at = PlaneCentre();
  if (at != DrawnAt) whole = true;
  if (whole) return PictureChange{true};
  if (!drawn || area.Empty()) return PictureChange{};
  if (Bitmap->Rectangle.Dx() <= 0 || Bitmap->Rectangle.Dy() <= 0) return PictureChange{true};
  PictureChange c{true, true};
  c.Area = PlaneArea(area, at);
  c.Z = at[2];
  return c;
}

namespace {

// Builds both kinds of layer. The limit of 100 by 50 is the size of TextCellManager's grid, and
// the block is required because its memory map and first chunk are read below.
Result<std::shared_ptr<TextLayer>> MakeLayer(bool wide, int64_t width, int64_t height,
                                             float glWidth, float glHeight,
                                             std::shared_ptr<memory::MemoryControlBlock> data,
                                             std::shared_ptr<types::LayerSpecMapped> spec,
                                             std::shared_ptr<vantor::Texture> useTex,
                                             std::shared_ptr<accelimage::RGBAImage> useBitmap) {
  if (!data || data->Data.empty()) return Fail("text layer: memory block has no chunk");
  if (width <= 0 || height <= 0 || width > 100 || height > 50) {
    return Fail("text layer: grid must be at most 100 by 50 units");
  }
  const std::string id = spec ? spec->GetID() : "";
  if (!wide && id == "OOSD") {
    if (auto f = OsdFont(); !f) return std::unexpected(f.error());
  }
  auto layer = std::make_shared<TextLayer>();
  layer->Wide = wide;
  layer->NowNanos = UnixNanos;
  layer->Spec = spec;
  layer->Width = width;
  layer->Height = height;
  layer->glWidth = glWidth;
  layer->glHeight = glHeight;
  layer->BitmapPosX = glWidth / 2;
  layer->BitmapPosY = glHeight / 2;
  layer->d.Depth = 1;
  layer->CameraWords = memory::NewMemoryControlBlock(data->GetMM(), false);
  layer->IM = std::make_shared<types::InlineImageManager>();
  layer->IM->M = data->GetMM();
  // One index for each stretch of 1048576 words: a first chunk at 2098176 gives 2.
  if (!data->GStart.empty()) layer->IM->Index = static_cast<int>(data->GStart.front() / 1048576);
  layer->CameraBase = (id == "OOSD" || (wide && id == "CTRL")) ? 699043 : 699393;
  layer->CalcDims();
  if (spec) layer->Format = spec->GetFormat();
  if (wide) {
    layer->ScreenTexW = 2000;
    layer->ScreenTexH = 960;
  } else if (id == "OOSD") {
    layer->ScreenTexW = 560;
    layer->ScreenTexH = 384;
  } else if (layer->Format == types::LF_BBC_TELE_TEXT) {
    layer->ScreenTexW = 800;
    layer->ScreenTexH = 500;
  } else {
    layer->ScreenTexW = 1600;
    layer->ScreenTexH = 960;
  }
  auto graphics = GetLayerGraphics();
  // A texture of another size cannot take this layer's picture; a new one is made instead.
  if (useTex && (useTex->Width() != layer->ScreenTexW || useTex->Height() != layer->ScreenTexH)) {
    useTex = nullptr;
  }
  layer->ScreenTex =
      useTex ? useTex : graphics->NewTextureBlank(layer->ScreenTexW, layer->ScreenTexH);
  layer->d.Texture = layer->ScreenTex;
  layer->Bitmap =
      useBitmap
          ? useBitmap
          : accelimage::NewRGBA(accelimage::MakeRect(0, 0, layer->ScreenTexW, layer->ScreenTexH));
  // A bitmap handed in by the caller is wiped too, which is what allows the upload below to be
  // marked as blank.
  accelimage::FillRGBA(*layer->Bitmap, layer->Bitmap->Rectangle, {0, 0, 0, 0});
  layer->UploadBitmap(*graphics, true);
  if (spec) layer->Palette = spec->GetPalette();
  layer->scanchanged.assign(static_cast<std::size_t>(height), false);
  layer->fscanchanged.assign(static_cast<std::size_t>(height), false);
  layer->CellLastRefreshed.assign(wide ? 5000 : 4000, 0);
  // Last, because it moves the block away that the lines above still read.
  layer->Dimension(std::move(data));
  return layer;
}

}  // namespace

Result<std::shared_ptr<TextLayer>> NewTextLayer(int64_t width, int64_t height, float glWidth,
                                                float glHeight,
                                                std::shared_ptr<memory::MemoryControlBlock> data,
                                                std::shared_ptr<types::LayerSpecMapped> spec,
                                                std::shared_ptr<vantor::Texture> useTex,
                                                std::shared_ptr<accelimage::RGBAImage> useBitmap) {
  return MakeLayer(false, width, height, glWidth, glHeight, std::move(data), std::move(spec),
                   std::move(useTex), std::move(useBitmap));
}

// A wide layer has a 2000 by 960 bitmap, reads 5120 words in linear order and draws neither tint
// nor inline images.
Result<std::shared_ptr<TextLayer>> NewWideTextLayer(
    int64_t width, int64_t height, float glWidth, float glHeight,
    std::shared_ptr<memory::MemoryControlBlock> data, std::shared_ptr<types::LayerSpecMapped> spec,
    std::shared_ptr<vantor::Texture> useTex, std::shared_ptr<accelimage::RGBAImage> useBitmap) {
  return MakeLayer(true, width, height, glWidth, glHeight, std::move(data), std::move(spec),
                   std::move(useTex), std::move(useBitmap));
}

}  // namespace gq::video
