#pragma once
// The text layers: a text screen of the machine, read from its 64-bit cell words every frame and
// drawn glyph by glyph into an RGBA bitmap that is uploaded as a texture and shown on a plane.
// Only the cells whose words changed (or that blink, hold the cursor, or are selected) are drawn
// again, and the bitmap is uploaded only when a cell was drawn.
//
// Two kinds share this type: the 80 by 48 text layer (Apple II page layouts, control words from
// 3068 and 4089) and the 100 by 48 wide text layer (a linear 5,120-word block, control words from
// 5099). Everything runs on the window thread; the machine writes the words at any time, and
// `Fetch` takes one snapshot per frame.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accelimage/image.h"
#include "core/types/screen/inline_images.h"
#include "core/types/screen/video_palette.h"
#include "kelbrin/video/base_layer.h"
#include "kelbrin/video/font/decal_font.h"
#include "kelbrin/video/hud_view.h"
#include "kelbrin/video/teletext.h"

namespace gq::video {

class LayerGraphics;

inline constexpr float W_HALF = 1, H_HALF = 1, W_NORMAL = 2, H_NORMAL = 2, W_DOUBLE = 4,
                       H_DOUBLE = 4, W_QUAD = 8, H_QUAD = 8;
inline constexpr uint64_t cmFilled = 0xFFFFFFFF;

inline constexpr int64_t SelSX = 3068, SelSY = 3069, SelEX = 3070, SelEY = 3071;
inline constexpr int64_t TextControl = 4089, TextXPos = 4094, TextYPos = 4095;
inline constexpr int64_t WideCursor = 5099, WideControlState = 5100, WideXPos = 5101,
                         WideYPos = 5102, WideSelSX = 5103, WideSelSY = 5104, WideSelEX = 5105,
                         WideSelEY = 5106;

// A cell word taken apart.
struct DecodedCell {
  uint32_t ch = 0;
  uint8_t attr = 0;
  int fg = 0;
  int bg = 0;
  int shade = 0;
  float wv = 1;
  float hv = 1;
  bool solid = false;
  bool continued = false;  // bit 28: the line goes on from the row above
};

// Decodes a cell word; a teletext layer keeps only 7 bits of the character, and with high
// contrast any non-zero colour index becomes 15.
DecodedCell DecodePackedCharLegacy(uint64_t memval, bool teletext, bool highContrast);

// What a character without a glyph in the font is drawn as: a box inside its cell, width by
// height dots, or everything else of the cell for the inverse reading.
const font::Glyph& MissingGlyph(int width, int height, bool inverse);

struct TextCell {
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t ch = 0;
  int fgcol = 0, bgcol = 0;
  bool refreshed = false;
  bool IsEmpty() const { return ch == 32 || (fgcol == 0 && bgcol == 0); }
};

// The glyphs placed in one pass, by the units they cover (positions below 80 by 50).
class TextCellManager {
 public:
  TextCellManager();
  TextCell* Get(int x, int y);
  // Refuses a cell whose position already holds a non-empty cell.
  std::pair<bool, TextCell*> Add(const TextCell& tc);

 private:
  std::vector<TextCell> cells_;
  std::array<int16_t, 100 * 50> grid_;
};

// One inline image rectangle in units; EX and EY lie just past it.
struct InlinePos {
  int SX = 0, SY = 0, EX = 0, EY = 0;
  std::pair<int, int> Dimensions(int cw, int ch) const { return {(EX - SX) * cw, (EY - SY) * ch}; }
};

class TextLayer : public BaseLayer, public HUDView {
 public:
  bool Wide = false;
  std::vector<uint64_t> PreviousBuffer;
  int64_t CX = 0, LastCX = 0, CY = 0, LastCY = 0;
  bool FlashOn = false;
  int64_t FlashInterval = 1000;
  bool CursorOn = false;
  int64_t CursorInterval = 500;
  bool Changed = false;
  bool NeedRefresh = false;
  bool CursorVisible = true;
  bool CanCopy = false;
  bool SelActive = false;
  // The selection words hold the start set by StartSelect (cleared when a drag was refused).
  bool SelAnchored = false;
  bool UseAltSet = false;
  bool SwitchInterleave = false;
  types::VideoPalette Palette;
  std::shared_ptr<vantor::Texture> ScreenTex;
  int ScreenTexW = 0, ScreenTexH = 0;
  Decal d;
  std::shared_ptr<accelimage::RGBAImage> Bitmap;
  bool BitmapUpdate = false;
  float BitmapPosX = 0, BitmapPosY = 0, BitmapPosZ = 0;
  accelimage::Rect RedoArea;
  types::LayerRect LastBounds;
  types::LayerRect LastSelBounds;
  std::vector<int64_t> CellLastRefreshed;
  // The teletext processor of an LF_BBC_TELE_TEXT layer and the cells of its last pass.
  std::shared_ptr<TeleTextProcessor> ttp;
  TeleTextPage lastTTBuffer{};
  // The inline image table's source, over the slot's memory map.
  std::shared_ptr<types::InlineImageManager> IM;
  int CountInline = 0;
  std::map<uint32_t, std::string> InlineMap;
  std::map<std::string, std::shared_ptr<accelimage::RGBAImage>> InlineCache;
  std::map<uint32_t, std::vector<InlinePos>> InlineBounds;
  bool InlinePalettize = true;
  std::vector<uint64_t> framedata;
  std::vector<bool> scanchanged, fscanchanged;
  types::LayerSubFormat lastSubFormat{};
  // The camera-words view: word 11 holds the aspect as the bits of a double. Made without
  // chunks, so it reads 0; CameraBase is the global word it stands for.
  std::shared_ptr<memory::MemoryControlBlock> CameraWords;
  int64_t CameraBase = 0;

  // The time source of the cursor and flash phases and of CellLastRefreshed, Unix nanoseconds.
  std::function<int64_t()> NowNanos;
  // Reads a file of the file system for inline images.
  std::function<Result<std::string>(const std::string& path)> ReadFile;

  // HUDView.
  void DoneSelect() override;
  void DragSelect(int x, int y) override;
  void Fetch() override;
  void ForceRefresh() override;
  std::shared_ptr<memory::MemoryControlBlock> GetBuffer() override { return Buffer; }
  std::array<uint16_t, 4> GetLastBounds() override {
    return {LastBounds.X0, LastBounds.Y0, LastBounds.X1, LastBounds.Y1};
  }
  std::shared_ptr<vantor::Texture> GetScreenTex() override { return ScreenTex; }
  bool GetSelActive() override { return SelActive; }
  std::shared_ptr<types::LayerSpecMapped> GetSpec() override { return Spec; }
  std::string GetText(const types::LayerRect& r) override;
  std::shared_ptr<types::VideoColor> GetTint() override { return Tint; }
  bool GetTintChanged() override { return TintChanged; }
  bool NeedsRefresh() override { return NeedRefresh; }
  void Render() override;
  void SetChanged(bool b) override { Changed = b; }
  void SetFormat(types::LayerFormat f) override { Format = f; }
  void SetNeedsRefresh(bool b) override { NeedRefresh = b; }
  void SetPosChanged(bool b) override { PosChanged = b; }
  void SetTint(std::shared_ptr<types::VideoColor> c) override { Tint = std::move(c); }
  void SetTintChanged(bool b) override { TintChanged = b; }
  void StartSelect(int x, int y) override;
  void Update() override;
  bool TakePictureChanged() override;
  PictureChange TakePictureChange() override;
  std::optional<PaintedArea> Painted() override;

  void CalcDims();
  void Dimension(std::shared_ptr<memory::MemoryControlBlock> data);
  void MakeUpdates();
  // The teletext pass: the page's cells through the processor, drawing those that changed.
  void MakeUpdatesTT();
  void PlotBlank(float wv, float hv, bool solid, int x, int y);
  void PlotPixelFont(uint32_t ch, int colidx, int bcolidx, int shade, uint8_t va, float wv,
                     float hv, bool solid, int x, int y);
  void DrawGlyph(accelimage::RGBAImage& bitmap, const font::Glyph& gdata, int fw, int fh,
                 accelimage::Point target0, accelimage::Point target1, accelimage::Color c);
  void UpdateCursor(int64_t x, int64_t y);
  // Marks the row a write to a Woz-layout text page touched (the label's last character names
  // the page, "0" to "3"); only layers of format LF_TEXT_WOZ keep row marks. Always (true, true).
  std::pair<bool, bool> ProcessEvent(const std::string& label, int64_t addr, uint64_t value,
                                     int action);
  bool CursorChanged();
  bool FlashChanged();
  // Whether the cursor or flash phase turned since the last MakeUpdates (a new layer's has).
  bool CursorTurned = true, FlashTurned = true;
  // Set by every upload of the picture; a new layer has one to show.
  bool PictureChanged = true;
  // Where Render last drew the plane.
  std::array<float, 3> DrawnAt{};
  bool InSelection(const types::LayerRect& r, int l, int c) const;
  void CopyText(const types::LayerRect& r);
  void CheckInlines();
  void LoadInlines(const std::vector<uint64_t>& data);
  bool PointIsInline(int x, int y) const;
  std::shared_ptr<accelimage::RGBAImage> GetInlineImageByRune(uint32_t ch, int w, int h);
  // Puts the whole bitmap into ScreenTex; a refusal is logged. `blank` says every pixel is clear.
  void UploadBitmap(LayerGraphics& graphics, bool blank = false);
  // Puts only the part of the bitmap drawn since the last upload into ScreenTex.
  void UploadDrawn(LayerGraphics& graphics);
  // The bitmap's pixels drawn and not yet uploaded; empty when none.
  accelimage::Rect Drawn;
  // The part of the picture changed since the last TakePictureChange, in bitmap pixels, and
  // whether all of it changed.
  accelimage::Rect ChangedArea;
  bool ChangedWhole = true;
  // Covers every pixel of ScreenTex whose alpha is not 0; none until the whole bitmap has been
  // put there (the texture may hold an earlier layer's picture) and after a failed upload.
  std::optional<accelimage::Rect> PaintedPixels();

  // The font glyphs are drawn with (the slot's current text font unless set).
  std::shared_ptr<font::DecalFont> Font;

 private:
  int64_t Word(int64_t w) const;
  void SetWord(int64_t w, uint64_t v);
  // Takes a new camera aspect (word 11 of the camera words), which widens or narrows the plane.
  void FollowAspect();
  // Finds again the pixels of ScreenTex whose alpha is not 0 on bitmap rows y0 to y1 - 1.
  void ScanPaintedRows(int y0, int y1);
  // Where Render puts the plane's centre.
  std::array<float, 3> PlaneCentre();
  // The part of the plane (x0, y0, x1, y1, world units) that shows `area` of the bitmap.
  std::array<float, 4> PlaneArea(const accelimage::Rect& area,
                                 const std::array<float, 3>& at) const;
  // For each bitmap row, the columns x0 to x1 - 1 between its first and last pixel uploaded with
  // an alpha other than 0 (x0 >= x1 when none); empty while ScreenTex's picture is unknown.
  std::vector<std::array<int, 2>> PaintedRows;
  // Their bounding box, until a row changes.
  std::optional<accelimage::Rect> PaintedBox;
  int64_t Control() const { return Wide ? WideControlState : TextControl; }
  int64_t CellIndex(int64_t x, int64_t y, bool altLayout) const;
  types::LayerRect SelectionWords() const;
  std::shared_ptr<font::DecalFont> CurrentFont() const;

  // Whether the words read ask for every cell to be drawn again.
  bool ForceMarked() const;
  // The words the last pass through Update read.
  std::vector<uint64_t> scanned_;
};

// A text layer (80 by 48 units over a 4,096-word block; "OOSD" draws with the on-screen display
// font) and a wide text layer (100 by 48 units over 5,120 words). data needs at least one chunk.
// useTex is a texture to reuse and useBitmap an image to draw into; either may be none.
Result<std::shared_ptr<TextLayer>> NewTextLayer(int64_t width, int64_t height, float glWidth,
                                                float glHeight,
                                                std::shared_ptr<memory::MemoryControlBlock> data,
                                                std::shared_ptr<types::LayerSpecMapped> spec,
                                                std::shared_ptr<vantor::Texture> useTex,
                                                std::shared_ptr<accelimage::RGBAImage> useBitmap);
Result<std::shared_ptr<TextLayer>> NewWideTextLayer(
    int64_t width, int64_t height, float glWidth, float glHeight,
    std::shared_ptr<memory::MemoryControlBlock> data, std::shared_ptr<types::LayerSpecMapped> spec,
    std::shared_ptr<vantor::Texture> useTex, std::shared_ptr<accelimage::RGBAImage> useBitmap);

}  // namespace gq::video
