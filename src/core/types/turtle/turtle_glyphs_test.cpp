#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/settings/decal_font.h"
#include "core/settings/text.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_glyphs.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using fixture::Play;
using fixture::PlayLive;
using fixture::RCmd;
using fixture::RCmdV;

// A tiny font: a 7 by 8 cell, "A" lit at its top-left and bottom-right dots, "B" at one dot.
class TinyFont : public settings::DecalFont {
 public:
  TinyFont(int w, int h) : w_(w), h_(h) {}
  std::array<uint8_t, 8> GetBytes7x8(uint32_t, bool) override { return {}; }
  int GetTextWidth() override { return w_; }
  int GetTextHeight() override { return h_; }
  std::optional<std::vector<settings::DecalDot>> GetGlyphDots(uint32_t code) override {
    if (code == 'A') return std::vector<settings::DecalDot>{{0, 0, 255}, {6, 7, 255}};
    if (code == 'B') return std::vector<settings::DecalDot>{{1, 2, 255}};
    return std::nullopt;
  }

 private:
  int w_, h_;
};

// Installs face 0 as the tiny font and face 1 as a font without a cell, for one test.
class GlyphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings::AuxFonts[0].Get();
    settings::AuxFonts[0].Set({"tiny", "empty"});
    SetGlyphFontLoader([](const std::string& path) -> Result<std::shared_ptr<settings::DecalFont>> {
      if (path == "tiny") return std::make_shared<TinyFont>(7, 8);
      return std::make_shared<TinyFont>(0, 8);
    });
  }
  void TearDown() override {
    settings::AuxFonts[0].Set(saved_);
    SetGlyphFontLoader(nullptr);
  }

  std::shared_ptr<Turtle> Writer() {
    auto t = MakeTurtle("writer");
    t->FontFace = 0;
    t->FontSize = 10;
    t->FontStretch = 1;
    t->FontDepth = 1;
    t->FillColor = 6;
    t->Position = {1, 2, 3};
    t->Reference = t->GetState();  // a render starts from the saved state
    return t;
  }

 private:
  std::vector<std::string> saved_;
};

Vec3 FirstCorner(const Vector& v) { return {v.X[0], v.Y[0], v.Z[0]}; }

void GlyphNear(const Vec3& got, const Vec3& want, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " " << i;
}

TEST_F(GlyphFixture, AGlyphPlacesOneBoxPerDotAndAdvancesOneCell) {
  auto t = Writer();
  ASSERT_TRUE(PlayLive(*t, {RCmd(TURTLE_GLYPH, 0, 'A')}));
  ASSERT_EQ(t->vb->List.size(), 2u);
  const double cw = 10.0 / 7, rh = 80.0 / 49;
  const Vector& top = *t->vb->List[0];
  EXPECT_EQ(top.Type, VT_CUBE);
  GlyphNear(FirstCorner(top), {1, 2 + 7 * rh, 3}, "top-left dot");
  EXPECT_NEAR(top.X[3] - top.X[0], cw, 1e-5);  // column pitch across
  EXPECT_NEAR(top.Y[4] - top.Y[0], rh, 1e-5);  // row pitch forward
  GlyphNear(FirstCorner(*t->vb->List[1]), {1 + 6 * cw, 2, 3}, "bottom-right dot");
  GlyphNear(t->Position, {11, 2, 3}, "advanced");

  // A character the font lacks draws nothing and leaves the turtle.
  ASSERT_TRUE(PlayLive(*t, {RCmd(TURTLE_GLYPH, 0, 'Z')}));
  EXPECT_EQ(t->vb->List.size(), 2u);
  GlyphNear(t->Position, {11, 2, 3}, "after a missing glyph");

  auto wire = Writer();
  wire->FontFilled = false;
  ASSERT_TRUE(PlayLive(*wire, {RCmd(TURTLE_GLYPH, 0, 'B')}));
  EXPECT_EQ(wire->vb->List[0]->Type, VT_LINECUBE);
}

TEST_F(GlyphFixture, ALabelReadsForwardAndNeverMovesTheTurtle) {
  auto t = Writer();
  t->FontStretch = 2;
  auto label = std::make_shared<TurtleCommand>();
  label->Type = TURTLE_GLYPH_STR;
  label->MutEx().SValue =
      "B\xffZB";  // an invalid byte and a missing glyph draw nothing and advance nothing
  ASSERT_TRUE(PlayLive(*t, {label}));
  ASSERT_EQ(t->vb->List.size(), 2u);
  const double ds = 10.0 / 8;
  // Dot (1, 2): across by its row, along by its column times the stretch; the label starts one
  // font size to the left.
  const Vector& first = *t->vb->List[0];
  GlyphNear(FirstCorner(first), {1 - 10 + 2 * ds, 2 + 1 * 2 * ds, 3}, "first glyph");
  EXPECT_NEAR(first.Y[4] - first.Y[0], 2 * ds, 1e-5);  // dots twice as long along the reading
  EXPECT_NEAR(first.X[3] - first.X[0], ds, 1e-5);
  GlyphNear(FirstCorner(*t->vb->List[1]), {1 - 10 + 2 * ds, 2 + 1 * 2 * ds + 7 * 2 * ds, 3},
            "second glyph");
  EXPECT_EQ(t->Position, (Vec3{1, 2, 3}));
}

TEST_F(GlyphFixture, FontFacesOutsideTheListOrWithoutACellFail) {
  struct Case {
    int64_t face;
    std::string message;
  };
  const Case cases[] = {{-1, "NO SUCH FONT"}, {2, "NO SUCH FONT"}, {1, ErrFontWithoutCell.Message}};
  for (const auto& c : cases) {
    auto t = Writer();
    t->FontFace = c.face;
    const auto got = PlayLive(*t, {RCmd(TURTLE_GLYPH, 0, 'A')});
    ASSERT_FALSE(got) << c.face;
    EXPECT_EQ(got.error().Message, c.message) << c.face;
    EXPECT_TRUE(t->vb->List.empty());
    EXPECT_EQ(t->Position, (Vec3{1, 2, 3}));
  }
}

class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_ = std::make_shared<TurtleGrid>();
    grid_->Max = {2, 2, 1};
    grid_->Points = {{{0, 0, 0}, 3}, {{1, 3, 0}, 4}};
    SetGridByName("Plot", grid_);
  }
  void TearDown() override { SetGridByName("plot", nullptr); }
  std::shared_ptr<TurtleGrid> grid_;
};

TEST_F(GridFixture, APlacedGridDrawsEachCell) {
  auto t = MakeTurtle("plotter");
  auto place = [](const Vec3& size) {
    auto c = RCmdV(TURTLE_PLACE_GRID, size);
    c->MutEx().SValue = "plot";
    return c;
  };
  ASSERT_TRUE(PlayLive(*t, {place({2, 3, 0})}));
  EXPECT_TRUE(t->HasGrid["plot"]);
  ASSERT_EQ(t->vb->List.size(), 2u);
  EXPECT_EQ(t->vb->List[0]->Type, VT_QUAD);
  EXPECT_EQ(t->vb->List[0]->RGBA, t->ColorOf(3));
  GlyphNear(FirstCorner(*t->vb->List[0]), {0, 3, 0}, "row 0 lies farthest forward");
  // Row 3 of a 2-row grid wraps on bytes: 256 - (3 - 2 + 1) = 254 rows forward.
  GlyphNear(FirstCorner(*t->vb->List[1]), {2, 254 * 3, 0}, "wrapped row");
  EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));

  ASSERT_TRUE(PlayLive(*t, {place({2, 3, 1})}));
  EXPECT_EQ(t->vb->List[2]->Type, VT_CUBE);

  grid_->Hidden = true;
  ASSERT_TRUE(PlayLive(*t, {place({2, 3, 1})}));
  EXPECT_EQ(t->vb->List.size(), 4u);
  EXPECT_TRUE(t->GridToTrack(*grid_, {1, 1, 1}).empty());

  // A placement of a grid that is gone is passed over.
  SetGridByName("plot", nullptr);
  ASSERT_TRUE(PlayLive(*t, {place({2, 3, 1})}));
  EXPECT_EQ(t->vb->List.size(), 4u);
}

TEST_F(GridFixture, GridToTrackCentresTheGridAndSkipsTheStepOfTheCentreCell) {
  auto t = MakeTurtle("converter");
  TurtleGrid g;
  g.Max = {2, 2, 0};
  g.Points = {{{1, 0, 0}, 7}, {{0, 1, 0}, 5}};
  const TurtleTrack cmds = t->GridToTrack(g, {10, 10, 0});
  std::vector<TurtleCommandType> kinds;
  for (const auto& c : cmds) kinds.push_back(c->Type);
  // (0, 1) sits 10 left and 10 back of the centre; (1, 0) at the centre needs no step.
  EXPECT_EQ(kinds, (std::vector<TurtleCommandType>{TURTLE_SAVE, TURTLE_PENUP, TURTLE_MOVE_REL,
                                                   TURTLE_FILLCOL, TURTLE_QUAD, TURTLE_RESTORE,
                                                   TURTLE_SAVE, TURTLE_PENUP, TURTLE_FILLCOL,
                                                   TURTLE_QUAD, TURTLE_RESTORE}));
  const auto& ctx = cmds[2]->CmdCtx;
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->Get(0)->Content, "move");
  EXPECT_EQ(ctx->Get(1)->Content, "14.142136");
  EXPECT_EQ(cmds[3]->IValue, 5);
  EXPECT_EQ(cmds[3]->CmdCtx->Get(1)->Content, "5");
  EXPECT_EQ(cmds[4]->CmdCtx->Get(0)->Content, "quad");
  for (const auto& c : cmds) {
    for (const Vec3& p : c->PValue()) {
      for (double d : p) EXPECT_TRUE(std::isfinite(d));
    }
  }

  // Replayed, the step carries the turtle by the offset with the pen up.
  t->PenUp = false;
  ASSERT_TRUE(t->RenderCommands({cmds[2]}, false, 1));
  GlyphNear(t->Position, {-10, -10, 0}, "stepped");
}

TEST_F(GridFixture, PlacementsAreRecordedAndDeletedByName) {
  auto t = MakeTurtle("placer");
  t->PlaceGridWithSize("plot", {1, 2, 3});
  t->PlaceGridWithSize("other", {1, 2, 3});
  ASSERT_EQ(t->Track.size(), 2u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_PLACE_GRID);
  EXPECT_EQ(t->Track[0]->VValue(), (Vec3{1, 2, 3}));
  t->DeleteGrid("PLOT");
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(*t->Track[0]->Ex().SValue, "other");
  EXPECT_TRUE(t->FullRender);
}

}  // namespace
}  // namespace gq::types
