/*
 * Checks text layers without a window: cell words written to memory go through Fetch and Update,
 * and the tests read back the bitmap, upload count, clipboard text and plane geometry. The fixture
 * installs a recording graphics object, a known font and a settable clock, and builds each layer
 * over fresh memory that the tests write through a shared block. Graphics and font settings are
 * process-wide, so the fixture puts them in place before a layer is made and resets them
 * afterwards. Control words decide whether the cursor shows and whether copying is allowed, so
 * most tests write one before the first pass.
 */
#include "kelbrin/video/text_layer.h"

#include <gtest/gtest.h>

#include <bit>

#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/wide_text_buffer.h"
#include "kelbrin/video/layer_graphics.h"
#include "vantor/mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

// Takes the layer's output in place of a GL context. With textures off, a layer gets a null
// texture but its uploads still arrive here, so counting works either way. The flags are read at
// call time and may be switched in the middle of a test, though a layer already made keeps the
// texture answer it got.
class CountingGraphics : public LayerGraphics {
 public:
  int uploads = 0;
  bool textures = false;  // whether layers get a texture
  bool refuse = false;    // whether uploads fail
  std::string clipboard;
  std::shared_ptr<vantor::Texture> NewTextureBlank(int w, int h) override {
    return textures ? std::make_shared<vantor::Texture>(vantor::Texture::View("", 1, w, h))
                    : nullptr;
  }
  Status Upload(vantor::Texture*, const accelimage::RGBAImage&) override {
    // Counted before the refusal, so a failed upload raises the count as well.
    ++uploads;
    if (refuse) return Fail("refused");
    return {};
  }
  Status UploadArea(vantor::Texture*, const accelimage::RGBAImage&,
                    const accelimage::Rect&) override {
    ++uploads;
    if (refuse) return Fail("refused");
    return {};
  }
  void WriteClipboard(const std::string& text) override { clipboard = text; }
};

// The red channel identifies the entry: colour n has red n * 16, so 15 gives 240 and 3 gives 48,
// while green and blue are the same for 1 to 15. Entry 0 has alpha 0, which is why a cell with
// background 0 leaves its empty dots unlit.
types::VideoPalette SixteenColours() {
  types::VideoPalette p;
  p.Add(std::make_shared<types::VideoColor>(0, 0, 0, 0));  // 0: transparent
  for (int i = 1; i < 16; ++i) {
    p.Add(std::make_shared<types::VideoColor>(static_cast<uint8_t>(i * 16), 200, 100, 255));
  }
  return p;
}

// Packs one screen cell: character in bits 0 to 15, foreground from 16, background from 20, height
// code from 24, width code from 26, shade from 28, attribute from 32. CellWord('A', 15, 0) gives
// 0x050F0041. Nothing is masked, so a value too large for its field spills into the next one. Size
// code 1, the default, covers two units; code 0 covers one.
uint64_t CellWord(uint32_t ch, int fg, int bg, int wcode = 1, int hcode = 1, int shade = 0,
                  uint64_t attr = VA_NORMAL) {
  return uint64_t{ch} | (uint64_t(fg) << 16) | (uint64_t(bg) << 20) | (uint64_t(hcode) << 24) |
         (uint64_t(wcode) << 26) | (uint64_t(shade) << 28) | (attr << 32);
}

// Owns the memory behind the layer under test and the process-wide settings that drawing depends
// on. The layer's clock reads this object, so a layer must not be used after its fixture is gone.
class TextLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics = std::make_shared<CountingGraphics>();
    // Must precede Make: the layer asks for its texture while it is being built.
    SetLayerGraphics(graphics);
    auto font = font::LoadFromFile("fonts/appleiifont.yaml");
    ASSERT_TRUE(font.has_value());
    appleFont = *font;
    savedFont = settings::DefaultFont[0].Get();
    settings::DefaultFont[0].Set(appleFont);
    savedFontId = settings::TextFontId.load();
  }
  void TearDown() override {
    SetLayerGraphics(nullptr);
    settings::DefaultFont[0].Set(savedFont);
    settings::TextFontId.store(savedFontId);
  }

  // Builds a 100 by 48 wide layer or an 80 by 48 ordinary one over zeroed words. Each call
  // replaces spec, words and block, so a test that makes several layers writes to the newest one.
  std::shared_ptr<TextLayer> Make(bool wide, types::LayerFormat format, std::string id = "TEXT") {
    types::LayerSpec s;
    s.ID = id;
    s.Format = format;
    s.Type = wide ? 2 : 0;
    s.Active = 1;
    s.Width = wide ? 100 : 80;
    s.Height = 48;
    // Bounds are inclusive, so the last column is Width - 1: 79 or 99.
    s.Bounds = {0, 0, static_cast<uint16_t>(s.Width - 1), 47};
    s.Palette = SixteenColours();
    spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
    words = memory::NewWordChunk(wide ? 5120 : 4096);
    block = memory::NewMemoryControlBlock(nullptr, false);
    block->Add(words, 0);
    auto layer = wide ? NewWideTextLayer(100, 48, 1706.6666f, 960, block, spec, nullptr, nullptr)
                      : NewTextLayer(80, 48, 1706.6666f, 960, block, spec, nullptr, nullptr);
    EXPECT_TRUE(layer.has_value());
    auto l = *layer;
    // Reads nowMs at each call rather than copying it, so a test can move time after the layer
    // exists. 100 ms becomes 100,000,000 ns.
    l->NowNanos = [this] { return nowMs * 1'000'000; };
    return l;
  }

  // One full frame. SetChanged makes Update look at the screen even if no event marked it; it does
  // not by itself force an upload, as UnchangedScreenUploadsNothing shows.
  void Pass(TextLayer& l) {
    l.Fetch();
    l.SetChanged(true);
    l.Update();
  }

  // Whether any pixel of the unit rectangle is lit.
  static bool UnitLit(const TextLayer& l, int x, int y, int w = 1, int h = 1) {
    // Units become pixels by dividing the bitmap size by the layer size, 20 each way here. Unit
    // (2, 0) with size 2 by 2 scans x 40 to 79 and y 0 to 39. Lit means alpha other than 0, so an
    // opaque black pixel counts too.
    const int pw = l.ScreenTexW / static_cast<int>(l.Width);
    const int ph = l.ScreenTexH / static_cast<int>(l.Height);
    for (int py = y * ph; py < (y + h) * ph; ++py)
      for (int px = x * pw; px < (x + w) * pw; ++px)
        if (l.Bitmap->At(px, py).A != 0) return true;
    return false;
  }

  std::shared_ptr<CountingGraphics> graphics;
  std::shared_ptr<font::DecalFont> appleFont;
  std::shared_ptr<settings::DecalFont> savedFont;
  int64_t savedFontId = 0;
  std::shared_ptr<types::LayerSpecMapped> spec;
  memory::WordChunkRef words;
  std::shared_ptr<memory::MemoryControlBlock> block;
  int64_t nowMs = 100;  // cursor off (first half of its period)
};

TEST_F(TextLayerTest, WideLayerDrawsTextWrittenByTheScreenRoutines) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  memory::WarmStart = false;
  auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::wideBufferSize, "TEXT");
  auto screen =
      types::NewWideTextBufferMapped(true, 0, types::W_NORMAL_H_NORMAL, region, nullptr, "TEXT");
  settings::GetTextUpdates();
  screen->FGColor = 15;
  screen->BGColor = 0;
  screen->PutStr("HI");
  // Or-ed into the word so that the bits the screen routines have set there survive.
  block->Write(WideControlState, block->Read(WideControlState) | 0x80);  // hide the cursor
  Pass(*layer);

  // "H" is a 2 by 2 unit character at column 0: its glyph dots land on the bitmap exactly.
  const font::Glyph& h = appleFont->GlyphsN.at('H');
  ASSERT_FALSE(h.empty());
  const int cellW = 40, cellH = 40;  // 2 units of 20 pixels
  const double dotW = cellW / 7.0, dotH = cellH / 8.0;
  for (const font::DecalPoint& dot : h) {
    // The dot's left edge is rounded and one pixel added to land inside it. For dot.X = 3 the edge
    // is 17.14, which gives 17 + 1 = 18, within the dot's span of 17.14 to 22.86.
    const int px = static_cast<int>(0.5 + dot.X * dotW) + 1;
    const int py = static_cast<int>(0.5 + dot.Y * dotH) + 1;
    accelimage::Color c = layer->Bitmap->At(px, py);
    EXPECT_EQ(c.A, 255) << dot.X << "," << dot.Y;
    EXPECT_EQ(c.R, 240);  // colour 15 of the palette
  }
  EXPECT_TRUE(UnitLit(*layer, 2, 0, 2, 2));  // "I"
  // Two characters of two units end at unit 4, so the next cell must be clear.
  EXPECT_FALSE(UnitLit(*layer, 4, 0, 2, 2));
  EXPECT_GE(graphics->uploads, 1);
}

TEST_F(TextLayerTest, UnchangedScreenUploadsNothing) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  block->Write(WideControlState, 0x80);
  // Taken after construction, so uploads made while the layer is built do not count.
  const int atStart = graphics->uploads;
  Pass(*layer);
  EXPECT_EQ(graphics->uploads, atStart);  // all words 0: nothing drawn, nothing uploaded

  block->Write(3, CellWord('A', 15, 0));
  Pass(*layer);
  EXPECT_EQ(graphics->uploads, atStart + 1);
  // The words are the same as in the last pass, so even with SetChanged these two passes must not
  // upload.
  Pass(*layer);
  Pass(*layer);
  EXPECT_EQ(graphics->uploads, atStart + 1);
}

TEST_F(TextLayerTest, CursorAndFlashFollowTheClock) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  block->Write(WideXPos, 10);
  block->Write(WideYPos, 4);
  block->Write(10 + 4 * 100, CellWord(' ', 15, 0));  // the cursor shows on a written cell
  nowMs = 100;                                       // 100 mod 500 = 100: off
  Pass(*layer);
  EXPECT_FALSE(layer->CursorOn);
  EXPECT_FALSE(UnitLit(*layer, 10, 4, 2, 2));
  nowMs = 400;  // on
  // No SetChanged here: the clock alone has to bring the cursor onto the bitmap. 400 mod 500 lies
  // in the second half of the period.
  layer->Fetch();
  layer->Update();
  EXPECT_TRUE(layer->CursorOn);
  EXPECT_TRUE(UnitLit(*layer, 10, 4));  // no cursor word: glyph 1068 with font id 0
  // The pass above already took in the cursor's state, and the clock has not moved since.
  EXPECT_FALSE(layer->CursorChanged());

  nowMs = 700;  // 700 mod 1000 = 700: flash on
  EXPECT_TRUE(layer->FlashChanged());
  EXPECT_TRUE(layer->FlashOn);
}

TEST_F(TextLayerTest, WideCursorGlyphFollowsTheFontSetting) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  layer->Font = std::make_shared<font::DecalFont>();
  layer->Font->TextWidth = 7;
  layer->Font->TextHeight = 8;
  // Each glyph has a single dot in the top row, in column code mod 7. For 1150 that is column 2,
  // so the lit pixel tells which column was drawn.
  for (uint32_t g : {1068u, 1150u, 95u})
    layer->Font->GlyphsN[g] = {{static_cast<int>(g % 7), 0, 255}};
  struct Case {
    int64_t fontId;
    uint64_t cursorWord;
    int litColumn;  // which dot column of the cell lights up
  };
  // With a cursor word of 0 the font id picks the glyph; a word other than 0 names the glyph
  // itself.
  const Case cases[] = {{0, 0, 1068 % 7}, {2, 0, 1150 % 7}, {0, 95, 95 % 7}};
  // The position words are still 0, so the cursor stands on this cell. A space has no dots in this
  // font, which leaves the cursor as the only thing that can light it.
  block->Write(0, CellWord(' ', 15, 0));
  nowMs = 400;
  for (const Case& c : cases) {
    settings::TextFontId.store(c.fontId);
    block->Write(WideCursor, c.cursorWord);
    // 0x100 asks for a redraw, needed because the cell's word stays the same from case to case.
    // Bit 0x80 is left clear so the cursor shows.
    block->Write(WideControlState, 0x100);
    Pass(*layer);
    const int px = static_cast<int>(0.5 + c.litColumn * (40 / 7.0)) + 1;  // 2-unit cell
    EXPECT_EQ(layer->Bitmap->At(px, 1).A, 255) << c.fontId << " " << c.cursorWord;
  }
}

TEST_F(TextLayerTest, ShadeInverseAndHighCodes) {
  auto layer = Make(false, types::LF_TEXT_LINEAR);
  block->Write(TextControl, 0x80);
  block->Write(0, CellWord('#', 15, 0, 0, 0, 7));              // shade 7
  block->Write(2, CellWord(300, 15, 0, 0, 0));                 // looked up as 204
  block->Write(4, CellWord('#', 15, 3, 0, 0, 0, VA_INVERSE));  // colours swapped
  Pass(*layer);
  // Shade 7: 31/255 of colour 15's red (240).
  bool sawShaded = false;
  // The first opaque pixel is enough. The break leaves only the inner loop; sawShaded in the outer
  // condition ends the search.
  for (int py = 0; py < 20 && !sawShaded; ++py)
    for (int px = 0; px < 20; ++px)
      if (layer->Bitmap->At(px, py).A == 255) {
        // 240 * 31 / 255 is 29.18, cut to 29.
        EXPECT_EQ(layer->Bitmap->At(px, py).R, static_cast<uint8_t>(240.0f * 31 / 255));
        sawShaded = true;
        break;
      }
  EXPECT_TRUE(sawShaded);
  // Lit exactly when glyph 204 has dots, so the check also holds for a font that leaves that glyph
  // blank.
  EXPECT_EQ(UnitLit(*layer, 2, 0), !appleFont->GlyphsN.at(204).empty());
  // Inverse: the cell is filled with the foreground colour 15 where the glyph is not.
  EXPECT_EQ(layer->Bitmap->At(4 * 20, 0).R, 240);
}

TEST_F(TextLayerTest, CharactersWithoutAGlyphStillShow) {
  auto layer = Make(false, types::LF_TEXT_LINEAR);
  block->Write(TextControl, 0x80);
  // A CJK ideograph and a private-use code: no font has them. A space stays blank.
  block->Write(0, CellWord(0x4E00, 15, 0, 0, 0));
  block->Write(2, CellWord(0xF8FF, 15, 0, 0, 0));
  block->Write(4, CellWord(' ', 15, 0, 0, 0));
  block->Write(6, CellWord(0x4E00, 15, 3, 0, 0, 0, VA_INVERSE));
  Pass(*layer);
  // Guards the test's premise: if the font had this glyph, the lit cell would say nothing about
  // the missing-glyph box.
  ASSERT_FALSE(appleFont->GlyphsN.contains(0x4E00));
  EXPECT_TRUE(UnitLit(*layer, 0, 0));
  EXPECT_TRUE(UnitLit(*layer, 2, 0));
  EXPECT_FALSE(UnitLit(*layer, 4, 0));
  EXPECT_TRUE(UnitLit(*layer, 6, 0));
  // The box the missing glyph is drawn as, and its inverse, split the cell between them.
  const auto& box = MissingGlyph(7, 8, false);
  EXPECT_FALSE(box.empty());
  // A cell of 7 by 8 dots has 56, so the box and its inverse together must account for the full
  // number.
  EXPECT_EQ(box.size() + MissingGlyph(7, 8, true).size(), 56u);
}

TEST_F(TextLayerTest, FilledWordBlanksOneUnitAndLargeGlyphsClaimTheirUnits) {
  auto layer = Make(false, types::LF_TEXT_LINEAR);
  block->Write(TextControl, 0x80);
  block->Write(5, CellWord('#', 15, 0, 0, 0));
  Pass(*layer);
  // The glyph has to be there first, or the blank check after the filled word would pass on a cell
  // that was never drawn.
  ASSERT_TRUE(UnitLit(*layer, 5, 0));
  block->Write(5, cmFilled);
  Pass(*layer);
  EXPECT_FALSE(UnitLit(*layer, 5, 0));

  TextCellManager cells;
  // Column 10, row 4, four units wide and two high: claims columns 10 to 13 in rows 4 and 5.
  EXPECT_TRUE(cells.Add({10, 4, 4, 2, 'W', 15, 0}).first);
  for (int x = 10; x < 14; ++x)
    for (int y = 4; y < 6; ++y) EXPECT_NE(cells.Get(x, y), nullptr) << x << "," << y;
  // (12, 5) lies inside the claimed block, so the smaller glyph is turned away.
  EXPECT_FALSE(cells.Add({12, 5, 1, 1, 'X', 15, 0}).first);
  EXPECT_EQ(cells.Get(14, 4), nullptr);
}

TEST_F(TextLayerTest, PageWritesMarkTheirRowsForTheNextFetch) {
  struct Case {
    types::LayerFormat format;
    std::string label;
    int64_t addr;  // relative to the first chunk's global start
    int row;       // -1: nothing marked
  };
  // WOZ rows interleave: offset 128 is row 1, offset 40 is row 8, and 120 to 127 belong to no row.
  // The label's digit selects a 1024-word page, so TEXT1 at 1152 is offset 128 of its page, row 1.
  // TEXT3 would need words from 3072 on, but the block holds only 2048. A linear layer marks no
  // row for these events.
  const Case cases[] = {
      {types::LF_TEXT_WOZ, "TEXT0", 0, 0},     {types::LF_TEXT_WOZ, "TEXT0", 128, 1},
      {types::LF_TEXT_WOZ, "TEXT0", 40, 8},    {types::LF_TEXT_WOZ, "TEXT0", 120, -1},
      {types::LF_TEXT_WOZ, "TEXT1", 1152, 1},  {types::LF_TEXT_WOZ, "TEXT7", 500, 0},
      {types::LF_TEXT_WOZ, "TEXT3", 3200, -1}, {types::LF_TEXT_LINEAR, "TEXT0", 128, -1},
  };
  // A start other than 0, so an address used without subtracting the first chunk's start would
  // miss its row.
  constexpr int64_t kBase = 0x100000 + 4096;
  for (const Case& c : cases) {
    auto layer = Make(false, c.format);
    layer->Buffer = memory::NewMemoryControlBlock(nullptr, false);
    for (int n = 0; n < 2; ++n) layer->Buffer->Add(memory::NewWordChunk(1024), kBase + n * 1024);
    // Other labels count as offset 0; a page the block has no chunk for marks nothing.
    EXPECT_EQ(layer->ProcessEvent(c.label, kBase + c.addr, 0, 0), std::make_pair(true, true));
    layer->Fetch();
    for (int y = 0; y < 48; ++y) {
      // After Fetch the mark is found in fscanchanged and scanchanged is clear again, ready for
      // new writes.
      EXPECT_EQ(layer->fscanchanged[y], y == c.row) << c.label << " " << c.addr << " row " << y;
      EXPECT_FALSE(layer->scanchanged[y]);
    }
  }
}

TEST_F(TextLayerTest, SelectionOrdersItsCorners) {
  auto layer = Make(false, types::LF_TEXT_LINEAR);
  layer->CanCopy = true;
  struct Case {
    types::LayerRect r;
    int row, col;
    bool in;
  };
  // Selections follow the text, not a rectangle. {10, 3, 5, 1} is ordered to run from column 5 of
  // row 1 to column 10 of row 3: row 1 counts from column 5, row 2 in full, row 3 up to and
  // including 10. On a single row the columns are ordered, 12 to 20 inclusive.
  const Case cases[] = {
      {{10, 3, 5, 1}, 2, 0, true},   {{10, 3, 5, 1}, 1, 4, false},   {{10, 3, 5, 1}, 1, 5, true},
      {{10, 3, 5, 1}, 3, 10, true},  {{10, 3, 5, 1}, 3, 11, false},  {{20, 7, 12, 7}, 7, 12, true},
      {{20, 7, 12, 7}, 7, 20, true}, {{20, 7, 12, 7}, 7, 21, false}, {{20, 7, 12, 7}, 6, 15, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layer->InSelection(c.r, c.row, c.col), c.in) << c.row << "," << c.col;
  }
  // With copying off no cell is selected, even inside a rectangle that covers the whole screen.
  layer->CanCopy = false;
  EXPECT_FALSE(layer->InSelection({0, 0, 79, 47}, 1, 1));
}

TEST_F(TextLayerTest, CopyGivesOrdinaryTextWithoutTrailingBlanks) {
  auto layer = Make(false, types::LF_TEXT_LINEAR);
  // Bit 0x10 allows copying; without it the drag would not select.
  block->Write(TextControl, 0x10);
  const char* text = "Hi  ";
  for (int x = 0; text[x]; ++x) block->Write(1 + x, CellWord(text[x], 15, 0));
  // The row is 80 words long, so 81 is row 1, column 1. The filled word after it is the
  // character's second unit and must not add text.
  block->Write(81, CellWord(1029, 15, 0, 1));  // a high code, two units wide
  block->Write(82, cmFilled);
  layer->StartSelect(1, 0);
  layer->DragSelect(79, 1);
  layer->DoneSelect();
  // The two spaces after "Hi" are dropped, and the unwritten word at the start of row 1 adds no
  // leading blank.
  EXPECT_EQ(graphics->clipboard, "Hi\r\n\u2594");
  EXPECT_EQ(block->Read(SelSX), 0u);
  EXPECT_NE(block->Read(TextControl) & 0x100, 0u);  // redraw without the selection
}

TEST_F(TextLayerTest, SelectionFromTheTopLeftCellKeepsItsStart) {
  struct Case {
    bool refuseFirstDrag;  // the machine forbids copying during the first drag
    std::string copied;
  };
  // A start at (0, 0) must not be taken for no selection, since 0 is also what a cleared selection
  // word holds. In the second case the first drag is refused, so the selection begins at column 3
  // and copies only "LO".
  const Case cases[] = {{false, "HELLO"}, {true, "LO"}};
  for (const Case& c : cases) {
    auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
    for (int x = 0; x < 5; ++x) block->Write(x, CellWord("HELLO"[x], 15, 0));
    block->Write(WideControlState, c.refuseFirstDrag ? 0 : 0x10);
    layer->StartSelect(0, 0);
    layer->DragSelect(3, 0);
    block->Write(WideControlState, 0x10);
    // After a refused drag the selection starts again where the pointer is.
    layer->DragSelect(c.refuseFirstDrag ? 3 : 99, 0);
    layer->DragSelect(99, 0);
    layer->DoneSelect();
    EXPECT_EQ(graphics->clipboard, c.copied) << c.refuseFirstDrag;
    // Keeps one case's text from satisfying the next.
    graphics->clipboard.clear();
  }
}

TEST_F(TextLayerTest, WideCopyJoinsContinuedLinesAndKeepsBlanks) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  block->Write(WideControlState, 0x10);
  block->Write(0, CellWord('a', 15, 0));
  block->Write(1, CellWord(' ', 15, 0));
  // Shade 1 on a row's first cell is what marks the continuation, so no line break goes before
  // "b". Row 2 lacks it and gets one.
  block->Write(100, CellWord('b', 15, 0, 1, 1, 1));  // continued from the row above
  block->Write(200, CellWord(7, 15, 0));             // control character: a space
  block->Write(201, CellWord('c', 15, 0));
  // Set by hand because GetText is called here without a drag.
  layer->CanCopy = true;
  // The written space after "a" is kept, while the 98 unwritten words after it add nothing.
  EXPECT_EQ(layer->GetText({0, 0, 99, 2}), "a b\r\n c");
}

TEST_F(TextLayerTest, WideTintIsReportedButNotApplied) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  block->Write(WideControlState, 0x80);
  block->Write(0, CellWord('#', 15, 0));
  layer->SetTint(std::make_shared<types::VideoColor>(255, 0, 0, 255));
  layer->SetTintChanged(true);
  Pass(*layer);
  EXPECT_TRUE(layer->GetTintChanged());
  bool sawColour = false;
  for (int py = 0; py < 40 && !sawColour; ++py)
    for (int px = 0; px < 40; ++px)
      if (layer->Bitmap->At(px, py).A == 255) {
        // 200 is the palette's own green; the tint set above has green 0.
        EXPECT_EQ(layer->Bitmap->At(px, py).G, 200);
        sawColour = true;
        break;
      }
  EXPECT_TRUE(sawColour);
}

TEST_F(TextLayerTest, RenderFollowsTheCameraAspect) {
  struct Case {
    bool wide;
    std::string id;
    int64_t base;
  };
  const Case cases[] = {{true, "TEXT", 699393},
                        {true, "CTRL", 699043},
                        {true, "OOSD", 699043},
                        {false, "OOSD", 699043},
                        {false, "TEXT", 699393}};
  for (const Case& c : cases) {
    auto layer = Make(c.wide, c.wide ? types::LF_TEXT_LINEAR_WIDE : types::LF_TEXT_LINEAR, c.id);
    EXPECT_EQ(layer->CameraBase, c.base) << c.id;
  }
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  layer->Render();  // the camera words read 0: the plane stays as made
  EXPECT_FLOAT_EQ(layer->glWidth, 1706.6666f);
  // Until a chunk is added at CameraBase, the layer has no camera words to read.
  layer->CameraWords->Add(memory::NewWordChunk(80), layer->CameraBase);
  // Word 11 holds the aspect as the bits of a double. Height 960 times 2.0 gives width 1920, 1920
  // / 100 units gives 19.2, and the first vertex moves to half the width, 960.
  layer->CameraWords->Write(11, std::bit_cast<uint64_t>(2.0));
  layer->Render();
  EXPECT_FLOAT_EQ(layer->glWidth, 1920);
  EXPECT_FLOAT_EQ(layer->UnitWidth, 19.2f);
  EXPECT_FLOAT_EQ(layer->d.Mesh->Vertices()[0], 960);
  // An aspect of 0 again would flatten the plane to nothing; it is not taken.
  layer->CameraWords->Write(11, 0);
  layer->Render();
  EXPECT_FLOAT_EQ(layer->glWidth, 1920);
}

// The painted area holds every visible pixel of the plane, follows cleared cells back down, and
// is unknown while the texture's picture is.
TEST_F(TextLayerTest, PaintedAreaHoldsEveryVisiblePixel) {
  // Set before Make, since the layer asks for its texture only while being built.
  graphics->textures = true;
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  block->Write(WideControlState, 0x80);  // no cursor
  Pass(*layer);
  auto painted = layer->Painted();
  ASSERT_TRUE(painted.has_value());
  EXPECT_TRUE(painted->Empty) << "a new layer is blank";

  // DrawnAt is read after a Render, so the plane's position is the one it was drawn at.
  layer->Render();
  const auto at = layer->DrawnAt;
  const float texW = static_cast<float>(layer->ScreenTexW);
  const float texH = static_cast<float>(layer->ScreenTexH);
  const float unitW = layer->glWidth / 100, unitH = layer->glHeight / 48;
  // The plane's point at the centre of bitmap pixel (x, y).
  const auto planePoint = [&](int x, int y) {
    // Bitmap rows run down while plane y runs up, hence the minus for y. The half pixel aims at
    // the centre: pixel (0, 0) maps to about 0.43 right of the left edge and 0.5 below the top.
    return std::array<float, 2>{at[0] - layer->glWidth / 2 + (x + 0.5f) / texW * layer->glWidth,
                                at[1] + layer->glHeight / 2 - (y + 0.5f) / texH * layer->glHeight};
  };
  const auto holdsEveryLitPixel = [&](const PaintedArea& a) {
    for (int y = 0; y < layer->ScreenTexH; ++y) {
      for (int x = 0; x < layer->ScreenTexW; ++x) {
        if (layer->Bitmap->At(x, y).A == 0) continue;
        const auto [px, py] = planePoint(x, y);
        // Area is ordered left, bottom, right, top.
        if (px < a.Area[0] || px > a.Area[2] || py < a.Area[1] || py > a.Area[3]) return false;
      }
    }
    return true;
  };

  // Two cells far apart: the area spans both, no more than a unit past them.
  block->Write(0, CellWord('A', 15, 0));
  block->Write(40 * 100 + 90, CellWord('B', 15, 0));
  Pass(*layer);
  painted = layer->Painted();
  ASSERT_TRUE(painted.has_value());
  ASSERT_FALSE(painted->Empty);
  EXPECT_TRUE(holdsEveryLitPixel(*painted));
  EXPECT_FLOAT_EQ(painted->Z, at[2]);
  const float left = at[0] - layer->glWidth / 2, top = at[1] + layer->glHeight / 2;
  EXPECT_GE(painted->Area[0], left - unitW);
  EXPECT_LE(painted->Area[2], left + 92 * unitW);
  EXPECT_LE(painted->Area[3], top + unitH);
  // The far cell starts at column 90, row 40 and is two units each way, so the area may reach
  // column 92 and row 42.
  EXPECT_GE(painted->Area[1], top - 42 * unitH);
  // Rules out the easy answer of reporting the whole plane.
  EXPECT_LT(painted->Area[2] - painted->Area[0], layer->glWidth);

  // The far cell blanked: the area shrinks to the first one.
  block->Write(40 * 100 + 90, CellWord(' ', 15, 0));
  Pass(*layer);
  painted = layer->Painted();
  ASSERT_TRUE(painted.has_value());
  ASSERT_FALSE(painted->Empty);
  EXPECT_TRUE(holdsEveryLitPixel(*painted));
  // Two units for the "A" and one of slack.
  EXPECT_LE(painted->Area[2], left + 3 * unitW);
  EXPECT_GE(painted->Area[1], top - 3 * unitH);

  // A refused upload leaves the texture's picture unknown until the whole is put there again.
  graphics->refuse = true;
  block->Write(1, CellWord('C', 15, 0));
  Pass(*layer);
  EXPECT_FALSE(layer->Painted().has_value());
  graphics->refuse = false;
  // Uploads the whole bitmap, including the cell whose upload was refused, so the painted area is
  // known again.
  layer->UploadBitmap(*graphics);
  painted = layer->Painted();
  ASSERT_TRUE(painted.has_value());
  EXPECT_TRUE(holdsEveryLitPixel(*painted));

  // Without a texture nothing is known.
  graphics->textures = false;
  EXPECT_FALSE(Make(true, types::LF_TEXT_LINEAR_WIDE)->Painted().has_value());
}

TEST_F(TextLayerTest, EmptyPaletteDrawsNothing) {
  auto layer = Make(true, types::LF_TEXT_LINEAR_WIDE);
  // Both the spec's palette and the layer's own are emptied, so neither can supply a colour.
  spec->SetPaletteSize(0);
  layer->Palette = types::VideoPalette{};
  block->Write(WideControlState, 0x80);
  // Background 3 would fill the whole cell if any colour were found, so a blank cell shows that
  // neither glyph nor background was drawn.
  block->Write(0, CellWord('#', 15, 3));
  Pass(*layer);
  EXPECT_FALSE(UnitLit(*layer, 0, 0, 2, 2));
}

}  // namespace
}  // namespace gq::video
