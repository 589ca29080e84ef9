#include "kelbrin/video/font/decal_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace gq::font {
namespace {

std::shared_ptr<DecalFont> MustLoad(const std::string& path) {
  auto font = LoadFromFile(path);
  EXPECT_TRUE(font.has_value()) << path << ": " << (font ? "" : font.error().Message);
  return font ? *font : nullptr;
}

TEST(DecalFont, ShippedDescriptionsLoadWithTheirCells) {
  struct Case {
    const char* path;
    int width;
    int height;
  };
  const Case cases[] = {
      {"fonts/appleiifont.yaml", 7, 8},      {"fonts/appleiialtairfont.yaml", 7, 8},
      {"fonts/appleiifancyfont.yaml", 7, 8}, {"fonts/appleiiscififont.yaml", 7, 8},
      {"fonts/osdfont.yaml", 7, 8},          {"fonts/teletext.yaml", 20, 20},
  };
  for (const Case& c : cases) {
    auto font = MustLoad(c.path);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->TextWidth, c.width) << c.path;
    EXPECT_EQ(font->TextHeight, c.height) << c.path;
    EXPECT_EQ(font->GlyphWidth, 49);
    EXPECT_EQ(font->GlyphHeight, 56);
    EXPECT_EQ(font->ScreenWidth, 1120);
    EXPECT_EQ(font->ScreenHeight, 384);
    EXPECT_TRUE(font->InverseLoad);
    EXPECT_FALSE(font->GlyphsN.at('A').empty()) << c.path;
    EXPECT_TRUE(font->GlyphsN.at(' ').empty()) << c.path;
    // A blank normal cell is a fully lit inverse cell.
    EXPECT_EQ(font->GlyphsI.at(' ').size(), static_cast<std::size_t>(c.width * c.height));
    EXPECT_TRUE(font->GlyphsN.contains(1536)) << c.path;
  }
}

TEST(DecalFont, EveryShippedFontDrawsWhatTheConsoleHolds) {
  struct Range {
    uint32_t first, last;
    const char* what;
  };
  // The printable characters, the alternate characters with the Shift and prompt marks at
  // their ends, Latin-1 and box drawing: each has dots of its own (the blanks aside).
  const Range ranges[] = {
      {33, 126, "ASCII"},
      {0x0420, 0x047F, "alternate characters"},
      {0x00A1, 0x00FF, "Latin-1"},
      {0x2500, 0x259F, "box drawing"},
  };
  for (const char* path :
       {"fonts/teletext.yaml", "fonts/appleiifont.yaml", "fonts/appleiialtairfont.yaml",
        "fonts/appleiifancyfont.yaml", "fonts/appleiiscififont.yaml", "fonts/osdfont.yaml"}) {
    auto font = MustLoad(path);
    ASSERT_TRUE(font);
    for (const Range& r : ranges) {
      int blank = 0;
      for (uint32_t code = r.first; code <= r.last; ++code) {
        auto it = font->GlyphsN.find(code);
        if (it == font->GlyphsN.end() || it->second.empty()) {
          ++blank;
          ADD_FAILURE() << path << ": " << r.what << " " << code << " draws nothing";
        }
      }
      if (blank > 8) break;  // one line per font and range is enough to see it
    }
  }
}

TEST(DecalFont, MarksLookLikeWhatTheyStandFor) {
  auto teletext = MustLoad("fonts/teletext.yaml");
  ASSERT_TRUE(teletext);
  // The prompt mark points right: its left half holds more dots than its right half.
  int left = 0, right = 0;
  for (const DecalPoint& d : teletext->GlyphsN.at(0x047F)) (d.X < 10 ? left : right) += 1;
  EXPECT_GT(left, 2 * right);
  // Shift is an arrow pointing up: the row of its widest part lies above the middle.
  std::map<int, int> rows;
  for (const DecalPoint& d : teletext->GlyphsN.at(0x0420)) ++rows[d.Y];
  const auto widest = std::max_element(rows.begin(), rows.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_LT(widest->first, 10);
  // The asterisk is taller than the hash is wide apart: it no longer reads as "#".
  auto span = [&](uint32_t code) {
    int top = 99, bottom = -1;
    for (const DecalPoint& d : teletext->GlyphsN.at(code))
      top = std::min(top, d.Y), bottom = std::max(bottom, d.Y);
    return bottom - top + 1;
  };
  EXPECT_GE(span('*'), 10);
  EXPECT_NE(teletext->GlyphsN.at('*'), teletext->GlyphsN.at('#'));
}

TEST(DecalFont, GlyphsComeFromTheirCellInReadingOrder) {
  auto font = MustLoad("fonts/appleiifont.yaml");
  ASSERT_TRUE(font);
  auto sheet = LoadPNG("fonts/Pr21Normal_0.png");
  ASSERT_TRUE(sheet.has_value());
  // 'A' is index 33 of the range: column 1, row 2, at pixel (8, 16) with a pitch of 8.
  DecalFont reader;
  EXPECT_EQ(font->GlyphsN.at(65), reader.ReadPoints(**sheet, 8, 16, 7, 8));
  EXPECT_NE(font->GlyphsN.at(65), reader.ReadPoints(**sheet, 0, 16, 7, 8));

  auto teletext = MustLoad("fonts/teletext.yaml");
  ASSERT_TRUE(teletext);
  EXPECT_EQ(teletext->cpl, 16);  // 323 pixels at a pitch of 20
}

TEST(DecalFont, RangePastTheSheetGivesBlankNormalAndFullInverseGlyphs) {
  // The teletext graphics sheet holds 96 cells; its range runs to 1536.
  auto font = MustLoad("fonts/teletext.yaml");
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->GlyphsN.at(1536).empty());
  const Glyph& inverse = font->GlyphsI.at(1536);
  ASSERT_EQ(inverse.size(), 400u);
  for (const DecalPoint& d : inverse) EXPECT_EQ(d.A, 255);
}

TEST(DecalFont, DotsAreLitAtTheAlphaThreshold) {
  auto img = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 4, 1));
  const uint8_t alphas[] = {25, 26, 229, 230};  // x 257: 6425, 6682, 58853, 59110
  for (int x = 0; x < 4; ++x) img->Set(x, 0, {255, 255, 255, alphas[x]});
  DecalFont font;
  font.InverseLoad = false;
  Glyph normal = font.ReadPoints(*img, 0, 0, 4, 1);
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_EQ(normal[0], (DecalPoint{1, 0, 26}));
  font.InverseLoad = true;
  Glyph inverse = font.ReadPoints(*img, 0, 0, 4, 1);
  ASSERT_EQ(inverse.size(), 3u);
  EXPECT_EQ(inverse[0], (DecalPoint{0, 0, 230}));
  EXPECT_EQ(inverse[2], (DecalPoint{2, 0, 26}));
  // Outside the image reads as transparent.
  EXPECT_EQ(font.ReadPoints(*img, 10, 10, 2, 1).size(), 2u);
}

TEST(DecalFont, RowBytesWrapColumnsAndRows) {
  DecalFont font;
  font.GlyphsN[1] = {{7, 8, 255}, {1, 0, 255}, {6, 1, 255}};
  auto bytes = font.GetBytes7x8(1, false);
  EXPECT_EQ(bytes[0], 0x60);                     // column 7 wraps to bit 6, column 1 is bit 5
  EXPECT_EQ(bytes[1], 0x01);                     // column 6 is bit 0
  EXPECT_EQ(font.GetBytes7x8(1, false), bytes);  // from the cache
  EXPECT_EQ(font.GetBytes7x8(2, false), (std::array<uint8_t, 8>{}));
  EXPECT_EQ(font.GetBytes7x8(1, true), (std::array<uint8_t, 8>{}));
}

TEST(DecalFont, GlyphVectorsAreRunsDownThenAcross) {
  DecalFont font;
  font.TextWidth = 7;
  font.TextHeight = 8;
  font.GlyphsN[1] = {{3, 5, 255}};
  font.GlyphsN[2] = {{0, 0, 255}, {1, 0, 255}, {0, 1, 255}};
  EXPECT_EQ(font.GlyphToVectors(1, false),
            (std::vector<glm::vec3>{{3, 5, 0}, {3, 5, 0}, {3, 5, 0}, {3, 5, 0}}));
  EXPECT_EQ(font.GlyphToVectors(2, false), (std::vector<glm::vec3>{{0, 0, 0},
                                                                   {0, 1, 0},
                                                                   {1, 0, 0},
                                                                   {1, 0, 0},  // vertical
                                                                   {0, 0, 0},
                                                                   {1, 0, 0},
                                                                   {0, 1, 0},
                                                                   {0, 1, 0}}));
  EXPECT_TRUE(font.GlyphToVectors(9, false).empty());
}

TEST(DecalFont, HighCharsCopyAsTheirSymbol) {
  EXPECT_EQ(HighChar2Unicode(1029), U'\u2594');
  EXPECT_EQ(HighChar2Unicode(1057), U'\u2592');
  EXPECT_EQ(HighChar2Unicode(1036), U'\u25FD');
  EXPECT_EQ(HighChar2Unicode(0), U'\u25FD');
}

TEST(DecalFont, FailuresAreErrorsNotEmptyFonts) {
  auto missing = LoadFromFile("fonts/none.yaml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message, "Asset fonts/none.yaml not found");

  std::istringstream bad("name: [unclosed");
  EXPECT_FALSE(NewDecaleFontFromReader(bad).has_value());

  std::istringstream noSheet(
      "name: x\nheight: 8\nwidth: 7\nsources:\n  - {start: 32, end: 40, source: fonts/no.png, "
      "xpad: 1}\n");
  auto font = NewDecaleFontFromReader(noSheet);
  ASSERT_FALSE(font.has_value());
  EXPECT_NE(font.error().Message.find("fonts/no.png"), std::string::npos);

  std::istringstream zeroPitch(
      "name: x\nheight: 8\nwidth: 0\nsources:\n  - {start: 32, end: 40, source: "
      "fonts/OSD.png}\n");
  EXPECT_FALSE(NewDecaleFontFromReader(zeroPitch).has_value());

  // Sizes from a description are bounded before any glyph is read.
  for (const char* text :
       {"name: x\nheight: 8\nwidth: 7\nsources:\n  - {start: 0, end: 2000000000, source: "
        "fonts/OSD.png, xpad: 1}\n",
        "name: x\nheight: 8\nwidth: 7\nsources:\n  - {start: 40, end: 32, source: "
        "fonts/OSD.png, xpad: 1}\n",
        "name: x\nheight: 100000\nwidth: 7\nsources:\n  - {start: 32, end: 33, source: "
        "fonts/OSD.png, xpad: 1}\n"}) {
    std::istringstream in(text);
    EXPECT_FALSE(NewDecaleFontFromReader(in).has_value()) << text;
  }

  EXPECT_FALSE(DecodePNG("not a png").has_value());
}

}  // namespace
}  // namespace gq::font
