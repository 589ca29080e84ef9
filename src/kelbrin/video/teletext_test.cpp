/*
 * Tests the teletext decoder on its own and then inside a text layer. The first tests feed codes
 * to a TeleTextProcessor and compare cells. The layer tests write pages into a memory block, run a
 * pass of fetch and update by hand, and look at the pixels of the layer's bitmap. The fixture
 * replaces the graphics upload and the clock, so drawing needs no graphics device and the flash
 * phase depends only on nowMs.
 */
#include "kelbrin/video/teletext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/layer_graphics.h"
#include "kelbrin/video/testing/reference_image.h"
#include "kelbrin/video/text_layer.h"

namespace gq::video {
namespace {

// A page of spaces with the given rows written from column 0.
std::vector<uint64_t> Page(const std::vector<std::vector<uint64_t>>& rows) {
  // Filled with 32, the space, so a short row or a missing one still makes a full page of 1,000
  // words.
  std::vector<uint64_t> words(ttxtCells, 32);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) words[r * ttxtCols + c] = rows[r][c];
  }
  return words;
}

TeleTextCell At(const TeleTextPage& page, int x, int y) { return page[y * ttxtCols + x]; }

TEST(TeleText, ControlCodesColourTheRestOfTheRow) {
  struct Case {
    std::string what;
    std::vector<uint64_t> row;
    int x;
    TeleTextCell want;
  };
  // Each case names one column of row 0 and the cell it must hold. The glyph numbers include the
  // mosaic base: 0x7F is 127, so 127 + 512 = 639 contiguous and 127 + 768 = 895 separated. Members
  // left out of a wanted cell keep their defaults, steady and normal height.
  const Case cases[] = {
      {"red alpha control shows a space", {129, 'H', 'I'}, 0, {32, 1, 0, ttxtCharSteady}},
      {"then H in red", {129, 'H', 'I'}, 1, {'H', 1, 0, ttxtCharSteady}},
      {"then I in red", {129, 'H', 'I'}, 2, {'I', 1, 0, ttxtCharSteady}},
      {"contiguous mosaic", {145, 0x7F}, 1, {639, 1, 0, ttxtCharSteady}},
      {"separated mosaic", {145, 154, 0x7F}, 2, {895, 1, 0, ttxtCharSteady}},
      {"capital letters stay letters in graphics", {146, 'A'}, 1, {'A' + 512, 2, 0}},
      {"new background takes the foreground", {131, 157, 'X'}, 2, {'X', 3, 3, ttxtCharSteady}},
      {"the background control cell itself", {131, 157, 'X'}, 1, {32, 3, 3, ttxtCharSteady}},
      {"black background", {131, 157, 156, 'X'}, 3, {'X', 3, 0}},
      {"normal height leaves its cell clear", {140}, 0, {32, 7, 0}},
      {"double height leaves its cell clear", {141}, 0, {32, 7, 0}},
      {"and changes nothing after it", {141, 'D'}, 1, {'D', 7, 0}},
      {"unassigned 128 stays clear", {128}, 0, {32, 7, 0}},
      {"unassigned 138 stays clear", {138}, 0, {32, 7, 0}},
      {"unassigned 139 stays clear", {139}, 0, {32, 7, 0}},
      {"unassigned 142 stays clear", {142}, 0, {32, 7, 0}},
      {"unassigned 143 stays clear", {143}, 0, {32, 7, 0}},
      {"unassigned 144 stays clear", {144}, 0, {32, 7, 0}},
      {"unassigned 155 stays clear", {155}, 0, {32, 7, 0}},
      {"a clear control in graphics is no mosaic", {145, 140}, 1, {32, 1, 0}},
      {"conceal", {152, 'S'}, 1, {'S', 7, 0, ttxtCharConceal}},
      {"flash then steady", {136, 'F', 137, 'G'}, 3, {'G', 7, 0, ttxtCharSteady}},
      {"flash", {136, 'F'}, 1, {'F', 7, 0, ttxtCharFlash}},
      {"low 8 bits only", {0x1C1}, 0, {0xC1, 7, 0}},
      {"the next row starts white on black", {}, 0, {32, 7, 0}},
  };
  for (const Case& c : cases) {
    // A new processor for each case, so no state or cells carry over from the case before.
    TeleTextProcessor p;
    const TeleTextPage& page = p.ProcessBuffer(Page({c.row}));
    EXPECT_EQ(At(page, c.x, 0), c.want) << c.what;
    // Whatever colour, background or display mode row 0 ends in, row 1 has to begin in the line
    // start state.
    EXPECT_EQ(At(page, 0, 1), (TeleTextCell{32, 7, 0})) << c.what;
  }
}

TEST(TeleText, HeldGraphicRecordsPrintableCodesWithBit5) {
  TeleTextProcessor p;
  p.Process(158, false);
  EXPECT_TRUE(p.holdGraphics);
  for (uint8_t code : {uint8_t{145}, uint8_t{0x35}, uint8_t{'A'}, uint8_t{140}})
    p.Process(code, false);
  EXPECT_EQ(p.heldGraphic, 0x35);  // 'A' and 140 have bit 5 clear
  // Hold changes no displayed character: the control code shows a space.
  EXPECT_EQ(At(p.buffer, 0, 0).ch, 32u);
  // The release code among the line start codes clears the hold.
  p.NewLine();
  EXPECT_FALSE(p.holdGraphics);
}

TEST(TeleText, ColumnsWrapOnTheSameRowAndShortFramesKeepThePage) {
  TeleTextProcessor p;
  p.NewLine();  // row 1 from the initial row 0
  EXPECT_EQ(p.y, 1);
  // Forty codes fill columns 0 to 39. The last one sets x back to 0 and leaves y alone, so the
  // next code overwrites the first cell of the same row.
  for (int i = 0; i < 40; ++i) p.Process('a', false);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 1);
  p.Process('b', false);
  EXPECT_EQ(At(p.buffer, 0, 1).ch, uint32_t{'b'});
  p.Process('c', true);  // hold: written, no move
  EXPECT_EQ(p.x, 1);

  // Taken as a copy on purpose: ProcessBuffer returns a reference to the processor's own buffer,
  // and comparing two references to it would always succeed.
  const TeleTextPage before = p.ProcessBuffer(Page({{'Q'}}));
  EXPECT_EQ(At(before, 0, 0).ch, uint32_t{'Q'});
  // One word short of a page, so none of the Zs may appear.
  const TeleTextPage& after = p.ProcessBuffer(std::vector<uint64_t>(999, 'Z'));
  EXPECT_EQ(after, before);
  // Row 24 wraps to row 0.
  p.y = 24;
  p.NewLine();
  EXPECT_EQ(p.y, 0);
}

// Takes the place of the texture upload: it counts the call, touches neither argument and reports
// success.
class CpuGraphics : public LayerGraphics {
 public:
  int uploads = 0;
  Status Upload(vantor::Texture*, const accelimage::RGBAImage&) override {
    ++uploads;
    return {};
  }
};

// The seven teletext colours and black.
types::VideoPalette TeletextPalette() {
  // The order matters, because a cell's colour index is the control code less 128: 129 must find
  // red at index 1 and 135 white at index 7.
  types::VideoPalette p;
  const uint8_t c[8][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                           {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (const auto& e : c) p.Add(std::make_shared<types::VideoColor>(e[0], e[1], e[2], 255));
  return p;
}

// Builds a 40 by 25 teletext layer over a memory block. A test writes codes with Write, draws with
// Pass and reads the bitmap with CellHas.
class TeleTextLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics = std::make_shared<CpuGraphics>();
    SetLayerGraphics(graphics);
    types::LayerSpec s;
    s.ID = "TTXT";
    s.Format = types::LF_BBC_TELE_TEXT;
    s.Type = 0;
    s.Active = 1;
    s.Width = 40;
    s.Height = 25;
    s.Bounds = {0, 0, 39, 24};
    s.Palette = TeletextPalette();
    spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
    words = memory::NewWordChunk(4096);
    block = memory::NewMemoryControlBlock(nullptr, false);
    block->Add(words, 0);
    auto made = NewTextLayer(40, 25, 1706.6666f, 960, block, spec, nullptr, nullptr);
    // Fatal, so a layer that could not be made is not dereferenced on the next line.
    ASSERT_TRUE(made.has_value());
    layer = *made;
    // The layer reads its time from here in nanoseconds: nowMs of 100 is 100,000,000. The lambda
    // holds this and reads nowMs at each call, so a test can move time between passes.
    layer->NowNanos = [this] { return nowMs * 1'000'000; };
  }
  // The graphics object is set globally, so it is taken out again before the next test.
  void TearDown() override { SetLayerGraphics(nullptr); }

  void Write(const std::vector<uint64_t>& page) {
    for (size_t i = 0; i < page.size(); ++i) block->Write(static_cast<int64_t>(i), page[i]);
  }
  // The layer is marked as changed on every pass. What then stays undrawn is decided by comparing
  // cells, which is what the tests look at.
  void Pass() {
    layer->Fetch();
    layer->SetChanged(true);
    layer->Update();
  }
  // Whether any pixel of the cell is lit in the colour.
  bool CellHas(int x, int y, accelimage::Color c) const {
    // A cell is 20 by 20 pixels, so cell (1, 0) covers x 20 to 39 and y 0 to 19. The colour must
    // match exactly in all four channels; a blended edge pixel does not count.
    for (int py = y * 20; py < (y + 1) * 20; ++py)
      for (int px = x * 20; px < (x + 1) * 20; ++px)
        if (layer->Bitmap->At(px, py) == c) return true;
    return false;
  }

  std::shared_ptr<CpuGraphics> graphics;
  std::shared_ptr<types::LayerSpecMapped> spec;
  memory::WordChunkRef words;
  std::shared_ptr<memory::MemoryControlBlock> block;
  std::shared_ptr<TextLayer> layer;
  int64_t nowMs = 100;
};

constexpr accelimage::Color kRed{255, 0, 0, 255}, kYellow{255, 255, 0, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

TEST_F(TeleTextLayer, DrawsOnlyChangedCellsAndHidesConcealedAndFlashingText) {
  // Row 0 is red text, row 1 is concealed and row 2 flashes. Each row starts with its control
  // code, so the first letter is in column 1.
  Write(Page({{129, 'H', 'I'}, {152, 'S', 'E', 'C'}, {136, 'F'}}));
  Pass();
  EXPECT_TRUE(CellHas(1, 0, kRed));
  EXPECT_FALSE(CellHas(0, 0, kRed));
  EXPECT_FALSE(CellHas(1, 1, kWhite));                             // concealed
  EXPECT_FALSE(CellHas(1, 2, kWhite));                             // flashing, off phase
  // The stored cell keeps the S although no pixel of it is lit: concealing happens when drawing,
  // not when decoding.
  EXPECT_EQ(layer->lastTTBuffer[ttxtCols + 1].ch, uint32_t{'S'});  // stored before conceal

  // An unchanged page draws only the cells that differ from the stored ones.
  accelimage::FillRGBA(*layer->Bitmap, accelimage::MakeRect(20, 0, 40, 20), {1, 2, 3, 255});
  // The fill has painted cell (1, 0), the H, in a marker colour. Its centre pixel (30, 10) keeps
  // that colour for as long as the cell is not redrawn.
  Pass();
  EXPECT_EQ(layer->Bitmap->At(30, 10), (accelimage::Color{1, 2, 3, 255}));
  // The flash phase turns: the flashing cell shows its glyph (in swapped colours).
  const auto cellPixels = [this] {
    // The pixels of cell (1, 2), the flashing F: x 20 to 39 and y 40 to 59.
    std::vector<accelimage::Color> out;
    for (int py = 40; py < 60; ++py)
      for (int px = 20; px < 40; ++px) out.push_back(layer->Bitmap->At(px, py));
    return out;
  };
  const auto offPhase = cellPixels();
  nowMs = 700;
  Pass();
  EXPECT_TRUE(layer->FlashOn);
  EXPECT_NE(cellPixels(), offPhase);
  // The marker is still there after the flash turned, so the steady H was not redrawn along with
  // the F.
  EXPECT_EQ(layer->Bitmap->At(30, 10), (accelimage::Color{1, 2, 3, 255}));

  // A tint redraws every cell.
  layer->SetTint(std::make_shared<types::VideoColor>(255, 255, 255, 255));
  layer->SetTintChanged(true);
  Pass();
  // The page is still the same, so the marker can only have gone because the tint forced a full
  // redraw.
  EXPECT_NE(layer->Bitmap->At(30, 10), (accelimage::Color{1, 2, 3, 255}));
}

TEST_F(TeleTextLayer, PageMatchesItsReference) {
  std::vector<std::vector<uint64_t>> rows;
  // The seven colours.
  rows.push_back({129, 'R', 130, 'G', 131, 'Y', 132, 'B', 133, 'M', 134, 'C', 135, 'W'});
  // A new background behind yellow text.
  rows.push_back({132, 157, 131, 'O', 'N', ' ', 'B', 'L', 'U', 'E', 156, 'X'});
  // Both mosaic styles over all six cells, a few single cells and a letter among them.
  rows.push_back({146, 0x7F, 0x21, 0x22, 0x24, 0x28, 0x30, 0x60, 0x35, 'A',
                  154, 0x7F, 0x21, 0x22, 0x24, 0x28, 0x30, 0x60, 0x35, 'A'});
  // A concealed run after visible text.
  rows.push_back({'O', 'P', 'E', 'N', 152, 'H', 'I', 'D', 'D', 'E', 'N'});
  Write(Page(rows));
  Pass();
  // These two look at single cells before the whole image is compared: the R after code 129, and
  // the O in column 3 of row 1, yellow because 131 comes after the background was set. When the
  // picture differs, they help to tell wrong colours from wrong shapes.
  EXPECT_TRUE(CellHas(1, 0, kRed));
  EXPECT_TRUE(CellHas(3, 1, kYellow));
  EXPECT_TRUE(testing::MatchesReference(*layer->Bitmap, "teletext_page"));
}

}  // namespace
}  // namespace gq::video
