/*
 * Records shapes and settings on a fresh turtle and compares the commands left in its track with
 * literal payloads. A table covers recorders whose result is plain numbers; separate tests take on
 * what the table cannot show, such as command contexts, speckle textures, parent lookup and
 * changes to commands already recorded. The texture builder is process-wide state, so the test
 * that installs one must also take it out again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;

// What one command holds, as the recorder tables compare it.
struct Payload {
  // The defaults matter to the comparison: a field the expected payload does not mention must
  // still be 0 or empty in the command.
  TurtleCommandType Kind = TURTLE_CLEAR;
  float F = 0;
  int32_t I = 0;
  std::optional<Vec3> V;
  std::vector<Vec3> P;
  // Every field is compared, so a recorder that also writes a slot it should leave alone fails its
  // row.
  bool operator==(const Payload&) const = default;
};

// gtest finds this operator through the type and prints readable payloads when a row fails.
std::ostream& operator<<(std::ostream& os, const Payload& p) {
  os << "kind " << p.Kind << " f " << p.F << " i " << p.I;
  if (p.V) os << " v (" << (*p.V)[0] << "," << (*p.V)[1] << "," << (*p.V)[2] << ")";
  for (const auto& q : p.P) os << " p (" << q[0] << "," << q[1] << "," << q[2] << ")";
  return os;
}

// Copies the whole track in order, so extra, missing and swapped commands all show up as a
// difference.
std::vector<Payload> Payloads(const Turtle& t) {
  std::vector<Payload> out;
  for (const auto& c : t.Track)
    out.push_back({c->Type, c->FValue, c->IValue, c->VValue(), c->PValue()});
  return out;
}

// Four builders, each filling the one field its letter matches and leaving the others at their
// defaults.
Payload F(TurtleCommandType k, float f) { return {k, f, 0, {}, {}}; }
Payload I(TurtleCommandType k, int32_t i) { return {k, 0, i, {}, {}}; }
Payload V(TurtleCommandType k, Vec3 v) { return {k, 0, 0, v, {}}; }
Payload P(TurtleCommandType k, std::vector<Vec3> p) { return {k, 0, 0, {}, std::move(p)}; }

// The expected list is the entire track after the call. An empty list states that the recorder
// must add nothing, as for a poly oval of size 0.
struct Case {
  const char* what;
  std::function<void(Turtle&)> record;
  std::vector<Payload> expected;
};

// The arguments are mostly distinct small numbers, so a value stored in the wrong slot changes the
// payload. Tube(1, 2, 3, 4) must give {1, 3, 2}, which shows sides ahead of length.
TEST(TurtleRecorders, EachRecordsItsPayload) {
  const Case cases[] = {
      {"forward", [](Turtle& t) { t.Forward(30); }, {F(TURTLE_FD, 30)}},
      {"roll right", [](Turtle& t) { t.RollRight(5); }, {F(TURTLE_RR, 5)}},
      {"shuffle left", [](Turtle& t) { t.ShuffleLeft(2); }, {F(TURTLE_SHUFFLE_LEFT, 2)}},
      {"jump", [](Turtle& t) { t.Jump(4); }, {F(TURTLE_JUMP, 4)}},
      {"heading world", [](Turtle& t) { t.SetHWorld(45); }, {F(TURTLE_HEADING_WORLD, 45)}},
      {"home", [](Turtle& t) { t.DoHome(); }, {F(TURTLE_HOME, 0)}},
      {"shard", [](Turtle& t) { t.FragmentPin3D(2.5); }, {F(TURTLE_PINSHARD, 2.5)}},
      {"pen colour is not range checked", [](Turtle& t) { t.SetPenColor(300); }, {I(TURTLE_PENCOL, 300)}},
      {"fill opacity is not clamped", [](Turtle& t) { t.SetFillOpacity(150); }, {I(TURTLE_FILLOPACITY, 150)}},
      {"glyph colour keeps the low 32 bits", [](Turtle& t) { t.GlyphColor((int64_t{1} << 32) | 7); },
       {I(TURTLE_GLYPH_COLOR, 7)}},
      {"sphere iterations below 0", [](Turtle& t) { t.SetSphereIters(-2); }, {I(TURTLE_SPHERE_ITERS, 0)}},
      {"sphere iterations above 4", [](Turtle& t) { t.SetSphereIters(9); }, {I(TURTLE_SPHERE_ITERS, 4)}},
      {"multicolour", [](Turtle& t) { t.SetMultiColor(true); }, {I(TURTLE_MULTICOLOR, 1)}},
      {"pen width below 1", [](Turtle& t) { t.SetPenWidth(0.5f); }, {F(TURTLE_PEN_WIDTH, 1)}},
      {"pen width above 100", [](Turtle& t) { t.SetPenWidth(250); }, {F(TURTLE_PEN_WIDTH, 100)}},
      {"pen widths each clamped", [](Turtle& t) { t.SetPenWidths(0, 500); }, {V(TURTLE_PEN_END_WIDTH, {1, 100, 0})}},
      {"pen shade below -15", [](Turtle& t) { t.SetPenShade(-20); }, {I(TURTLE_PENSHADE, 0x8F)}},
      {"pen shade above 15", [](Turtle& t) { t.SetPenShade(20); }, {I(TURTLE_PENSHADE, 15)}},
      {"pen shade negative", [](Turtle& t) { t.SetPenShade(-3); }, {I(TURTLE_PENSHADE, 0x83)}},
      {"fill shade", [](Turtle& t) { t.SetFillShade(-1); }, {I(TURTLE_FILLSHADE, 0x81)}},
      {"shade below 0, fill first", [](Turtle& t) { t.SetShade(-5); },
       {I(TURTLE_FILLSHADE, 0), I(TURTLE_PENSHADE, 0)}},
      {"shade above 10", [](Turtle& t) { t.SetShade(12); }, {I(TURTLE_FILLSHADE, 10), I(TURTLE_PENSHADE, 10)}},
      {"line circle", [](Turtle& t) { t.Circle(3, false); }, {F(TURTLE_LINECIRCLE, 3)}},
      {"ellipse", [](Turtle& t) { t.Ellipse(1, 2, true); }, {V(TURTLE_ELLIPSE, {1, 2, 0})}},
      {"line triangle", [](Turtle& t) { t.Triangle(-2, 3, false); }, {V(TURTLE_LINETRIANGLE, {-2, 3, 0})}},
      {"sphere ignores solid", [](Turtle& t) { t.Sphere(4, 2, false); }, {V(TURTLE_SPHERE, {4, 2, 0})}},
      {"polyhedron ignores solid", [](Turtle& t) { t.Polyhedron(1, 2, 3, false); },
       {V(TURTLE_POLYHEDRON, {1, 2, 3})}},
      {"poly", [](Turtle& t) { t.Poly(5, 6, false); }, {V(TURTLE_LINEPOLY, {5, 6, 1})}},
      {"poly oval of size 0", [](Turtle& t) { t.PolyOval(0, 5, 6, true); }, {}},
      {"poly oval of sizeh 0", [](Turtle& t) { t.PolyOval(4, 0, 6, true); }, {V(TURTLE_POLY, {4, 6, 1})}},
      {"poly oval outline", [](Turtle& t) { t.PolyOval(4, 2, 6, false); }, {V(TURTLE_LINEPOLY, {2, 6, 2})}},
      {"iso", [](Turtle& t) { t.IsoTriangle(1, 2, 3, false); }, {V(TURTLE_LINE_ISO, {1, 2, 3})}},
      {"rhombus", [](Turtle& t) { t.Rhombus(1, 2); }, {V(TURTLE_RHOMBUS, {1, 2, 0})}},
      {"prism", [](Turtle& t) { t.Prism(1, 2, 3, true); }, {V(TURTLE_PRISM, {1, 2, 3})}},
      {"skew rect", [](Turtle& t) { t.SkewRect(1, 2, 30, false); }, {V(TURTLE_LINESKEWQUAD, {1, 2, 30})}},
      {"teardrop", [](Turtle& t) { t.TearDrop(5, 8); }, {V(TURTLE_TEARDROP, {5, 8, 0})}},
      {"solid arc", [](Turtle& t) { t.Arc(10, 90, 360, 1, true, 12); },
       {P(TURTLE_ARC, {{10, 90, 1}, {360, 0, 0}})}},
      {"line arc keeps its segments", [](Turtle& t) { t.Arc(10, 90, 360, -1, false, 12); },
       {P(TURTLE_LINEARC, {{10, 90, -1}, {360, 0, 12}})}},
      {"pyramid", [](Turtle& t) { t.Pyramid(1, 2, 3, 4, 5, false); },
       {P(TURTLE_LINEPYRAMID, {{1, 2, 3}, {4, 5, 0}})}},
      {"skew trapezoid", [](Turtle& t) { t.SkewTrapezoid(1, 2, 0.5, 10, true); },
       {P(TURTLE_SKEWTRAPEZOID, {{1, 2, 0}, {0.5, 10, 0}})}},
      {"trapevoxeloid not solid", [](Turtle& t) { t.Trapevoxeloid(1, 2, 3, 4, 5, false); }, {}},
      {"skew voxeloid not solid", [](Turtle& t) { t.SkewVoxeloid(1, 2, 3, 4, 5, false); }, {}},
      {"skew trapevoxeloid not solid", [](Turtle& t) { t.SkewTrapeVoxeloid(1, 2, 3, 4, 5, 6, 7, false); }, {}},
      {"skew trapevoxeloid", [](Turtle& t) { t.SkewTrapeVoxeloid(1, 2, 3, 4, 5, 6, 7, true); },
       {P(TURTLE_SKEWTRAPEVOXELOID, {{1, 2, 3}, {4, 5, 0}, {6, 7, 0}})}},
      {"tube", [](Turtle& t) { t.Tube(1, 2, 3, 4); }, {P(TURTLE_TUBE, {{1, 3, 2}, {4, 4, 0}})}},
      {"duo tube capped", [](Turtle& t) { t.DuoTube(1, 2, 3, 4, 5, true); },
       {P(TURTLE_CYLINDER, {{1, 3, 2}, {4, 5, 0}})}},
      {"funnel", [](Turtle& t) { t.Funnel(1, 2, 3, 4, 5, 6); },
       {P(TURTLE_FUNNEL, {{1, 2, 3}, {4, 5, 6}, {6, 0, 0}})}},
      {"duo cone", [](Turtle& t) { t.DuoCone(1, 2, 3, 4, 5, 6, 7); },
       {P(TURTLE_CONE, {{1, 2, 3}, {4, 5, 6}, {7, 0, 0}})}},
      {"pipe slice", [](Turtle& t) { t.PipeSlice(1, 2, 3, 4, 5); }, {P(TURTLE_PIPESLICE, {{1, 3, 2}, {4, 5, 0}})}},
      {"torus cut-off 0 is the sides", [](Turtle& t) { t.Torus(10, 2, 12, 24, 0, 0, 360, false, 1); },
       {P(TURTLE_TORUS, {{10, 2, 24}, {12, 24, 0}, {360, 1, 0}})}},
      {"torus pipe", [](Turtle& t) { t.Torus(10, 2, 12, 24, 6, 0, 360, true, 1); },
       {P(TURTLE_TORUSPIPE, {{10, 2, 24}, {12, 6, 0}, {360, 1, 0}})}},
      {"hemisphere reads the spheroid axis",
       [](Turtle& t) {
         // The axis is turtle state and not an argument, so it is set before the call; the 2 then
         // appears as the middle value of the second point.
         t.SpheroidAxis = 2;
         t.Hemisphere(5, 8, 4, 1, true);
       },
       {P(TURTLE_HEMISPHERE, {{5, 8, 4}, {1, 2, 1}})}},
      {"stack sphere sectors", [](Turtle& t) { t.StackSphereSectors(1, 2, 3, 4, 5, 6, 7, false); },
       {P(TURTLE_STACKSPHERE, {{1, 2, 3}, {4, 5, -1}, {6, 7, 0}})}},
      {"ring", [](Turtle& t) { t.Ring(1, 2, 3, 4, 5, 6); }, {P(TURTLE_RING, {{1, 2, 3}, {5, 6, 4}})}},
      {"roller", [](Turtle& t) { t.Roller(1, 2, 3, 4, 5, 6); }, {P(TURTLE_ROLLER, {{1, 2, 3}, {4, 5, 6}})}},
      {"custom quad",
       [](Turtle& t) { t.CQuad(VideoPalette{}, {10, 0, 0}, 4, 2, {1, 0, 0}, {0, 1, 0}); },
       {P(TURTLE_CUSTOM_QUAD, {{8, 1, 0}, {8, -1, 0}, {12, 1, 0}, {12, -1, 0}})}},
  };
  // A new turtle for each row keeps state such as the spheroid axis from leaking into the next
  // one. EXPECT, unlike ASSERT, lets the remaining rows run after a failure, and the label tells
  // which row it was.
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    c.record(*t);
    EXPECT_EQ(Payloads(*t), c.expected) << c.what;
  }
}

// The table has no row shape for a command with both points and an FValue, so this one is checked
// by hand.
TEST(TurtleRecorders, CropSphereCarriesStretchAsFloat) {
  auto t = MakeTurtle("bob");
  t->SpheroidAxis = 1;
  t->CropSphereSectors(5, 8, 4, -1, 1, 2.5, 0, 6, true);
  ASSERT_EQ(t->Track.size(), 1u);
  const auto& c = *t->Track[0];
  EXPECT_EQ(c.Type, TURTLE_CROPSPHERE);
  EXPECT_EQ(c.FValue, 2.5f);
  // The 1 ending the second point is the spheroid axis set above. In the third, -1 takes the place
  // of a sector count and 1 means capped; the sector range 0 to 6 comes last.
  EXPECT_EQ(c.PValue(), (std::vector<Vec3>{{5, 8, 4}, {-1, 1, 1}, {-1, 1, 0}, {0, 6, 0}}));
}

TEST(TurtleRecorders, SetShadeContextOnlyOnTheFirst) {
  auto t = MakeTurtle("bob");
  auto ctx = std::make_shared<TokenList>();
  ctx->Push(NewToken(TokenType::IDENTIFIER, "setshade"));
  // The context is planted directly, in place of whatever would set it when a command runs.
  t->pendingCtx = ctx;
  t->SetShade(4);
  ASSERT_EQ(t->Track.size(), 2u);
  // The fill command is recorded first and takes the context; SetShade drops it before the pen
  // command.
  EXPECT_EQ(t->Track[0]->CmdCtx, ctx);
  EXPECT_EQ(t->Track[1]->CmdCtx, nullptr);
}

TEST(TurtleRecorders, CubeAndQuadFlagsAndSpeckle) {
  auto t = MakeTurtle("bob");
  // With speckles off, both the settings and the texture must stay null on a solid cube.
  t->SpeckleEnabled = false;
  t->Cube(t->Palette, 2, 3, 4, true, true, false, true);
  t->Cube(t->Palette, 2, 3, 4, false, true, true, true);
  t->Quad(t->Palette, -3, 4, false, false, true);
  ASSERT_EQ(t->Track.size(), 3u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_CUBE);
  // Centred on x and z but not y: 1 | 4.
  EXPECT_EQ(t->Track[0]->IValue, 5);
  EXPECT_EQ(t->Track[0]->Ex().SpeckleInfo, nullptr);
  EXPECT_EQ(t->Track[0]->Ex().TexInfo, nullptr);
  EXPECT_EQ(t->Track[1]->Type, TURTLE_LINECUBE);
  EXPECT_EQ(t->Track[1]->IValue, 0);  // the centring flags are not recorded
  EXPECT_EQ(t->Track[1]->VValue(), (Vec3{2, 3, 4}));
  EXPECT_EQ(t->Track[2]->Type, TURTLE_LINEQUAD);
  // The negative width survives in the recorded vector.
  EXPECT_EQ(t->Track[2]->VValue(), (Vec3{-3, 4, 0}));
  // Only y is centred, which is bit 2.
  EXPECT_EQ(t->Track[2]->IValue, 2);
}

TEST(TurtleRecorders, SpeckledQuadBuildsItsTextureAtRecording) {
  auto t = MakeTurtle("bob");
  t->SpeckleEnabled = true;
  t->SpeckleStyle = TSSRandom;
  // The recorder takes its speckle values from the Last copy, so the turtle's own settings are
  // copied there by hand.
  t->LastTurtleSpeckleSettings = static_cast<const TurtleSpeckleSettings&>(*t);
  double askedW = 0, askedH = 0;
  // Seeds lie between 0 and 65535, so -1 cannot pass for one if the builder is never called.
  int64_t seenSeed = -1;
  // The lambda captures locals of this test by reference, so it must not stay installed once the
  // test has ended.
  SetShapeTextureBuilder([&](const VideoPalette&, double w, double h,
                             const TurtleSpeckleSettings& s) -> Result<ShapeTexture> {
    askedW = w, askedH = h, seenSeed = s.SpeckleSeedID;
    // A null picture is enough here, because only the tile size of 2 by 8 enters the coordinates.
    return ShapeTexture{nullptr, 2, 8};
  });
  t->Quad(t->Palette, -3, 4, true, true, true);
  // This ends the use of the captured locals and also puts the second quad below on the built-in
  // path.
  SetShapeTextureBuilder(nullptr);
  ASSERT_EQ(t->Track.size(), 1u);
  const auto& c = *t->Track[0];
  EXPECT_EQ(c.Type, TURTLE_QUAD);
  EXPECT_EQ(c.IValue, 3);
  // The builder is asked for magnitudes: a width of -3 arrives as 3.
  EXPECT_EQ(askedW, 3);
  EXPECT_EQ(askedH, 4);
  ASSERT_TRUE(c.Ex().SpeckleInfo);
  EXPECT_EQ(seenSeed, c.Ex().SpeckleInfo->SpeckleSeedID);  // the texture uses the shape's own seed
  EXPECT_EQ(c.Ex().SpeckleInfo->SpeckleDims, (std::vector<double>{3, 4}));
  ASSERT_TRUE(c.Ex().TexInfo);
  // 3 / 2 tiles across and 4 / 8 of a tile down.
  EXPECT_EQ(c.Ex().TexInfo->TexCoords.at(TCIFront), (std::array<float, 2>{1.5f, 0.5f}));

  // Without an installed builder the speckle pattern builder makes the picture.
  t->Quad(t->Palette, 1, 1, true, false, false);
  // The random style is still set, so the second quad exercises the built-in pattern with a seed
  // of its own.
  ASSERT_TRUE(t->Track[1]->Ex().TexInfo);
  EXPECT_TRUE(t->Track[1]->Ex().TexInfo->TextureData);
  EXPECT_TRUE(t->Track[1]->Ex().SpeckleInfo);
}

TEST(TurtleRecorders, SpeckleSettingsBySytle) {
  auto t = MakeTurtle("bob");
  t->SpeckleEnabled = false;
  // Switched off, the call returns null and not an empty settings object.
  EXPECT_EQ(t->GetSpeckleSettings(1, 1, {}), nullptr);

  t->SpeckleEnabled = true;
  t->SpeckleStyle = TSSGrid;
  // The grid size is set on the Last copy, since that is where GetSpeckleSettings reads it.
  t->LastTurtleSpeckleSettings.SpeckleGridW = 4;
  t->LastTurtleSpeckleSettings.SpeckleGridH = 5;
  t->LastTurtleSpeckleSettings.SpeckleColors = t->SpeckleColors;
  auto grid = t->GetSpeckleSettings(2, 3, {2, 3});
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->SpeckleGridW, 4);
  EXPECT_EQ(grid->SpeckleGridH, 5);
  // The grid style draws no random seed, so the field keeps its default.
  EXPECT_EQ(grid->SpeckleSeedID, 0);
  EXPECT_EQ(grid->SpeckleColors, t->SpeckleColors);  // the same list, not a copy
  EXPECT_EQ(grid->SpeckleTUWidth, 2);

  // Only the style changes. The Last copy still holds the 4 by 5 grid, so the 0 expected below
  // shows that the random style leaves the grid fields out.
  t->SpeckleStyle = TSSRandom;
  std::set<int64_t> seeds;
  // Twenty draws from 65536 values make a run of identical seeds practically impossible, so the
  // set size is a dependable check without a fixed seed.
  for (int i = 0; i < 20; ++i) {
    auto s = t->GetSpeckleSettings(1, 1, {});
    EXPECT_GE(s->SpeckleSeedID, 0);
    EXPECT_LE(s->SpeckleSeedID, 65535);
    EXPECT_EQ(s->SpeckleGridW, 0);
    seeds.insert(s->SpeckleSeedID);
  }
  EXPECT_GT(seeds.size(), 1u);  // each shape draws its own seed
}

TEST(TurtleRecorders, SettingsThatRecordNothing) {
  auto t = MakeTurtle("bob");
  // Set to true first, so that the check below sees SetFluid clear it.
  t->Rendered = true;
  t->SetFluid(true);
  EXPECT_TRUE(t->GradualDraw);
  EXPECT_FALSE(t->Rendered);
  t->SetFluidInterval(20);
  EXPECT_EQ(t->GradualWait, std::chrono::milliseconds(20));
  t->SetNoDraw(true);
  EXPECT_TRUE(t->IsNoDraw());
  // None of the three setters may leave a command behind.
  EXPECT_TRUE(t->Track.empty());
}

TEST(TurtleRecorders, ColourReadersReadTheLastRender) {
  auto t = MakeTurtle("bob");
  // The packed word: opacity in the top byte, the shade byte in bits 16 to 23, the colour in the
  // low 16 bits. So 0x83 reads as shade -3.
  t->LastPenState.PenColor = (20u << 24) | (0x83u << 16) | 0x1234;
  t->LastPenState.FillColor = (0x05u << 16) | 7;
  t->PenColor = 0;  // the working state is not what the readers see
  EXPECT_EQ(t->GetPenColor(), 0x1234);
  EXPECT_EQ(t->GetPenShade(), -3);
  EXPECT_EQ(t->GetPenOpacity(), 20);
  EXPECT_EQ(t->GetFillColor(), 7);
  EXPECT_EQ(t->GetFillShade(), 5);
  // The fill word has nothing in its top byte, so its opacity reads as 0.
  EXPECT_EQ(t->GetFillOpacity(), 0);
}

// A minimal host whose lookup is a plain map, so a test decides which names exist by editing it.
class RecorderWorld : public TurtleWorldHost {
 public:
  std::map<std::string, std::shared_ptr<Turtle>> turtles;
  void SetUpdated() override {}
  Status RenderWorld() override { return {}; }
  Result<std::shared_ptr<Turtle>> LookupTurtle(const std::string& name) override {
    auto it = turtles.find(name);
    if (it == turtles.end()) return Fail("no such turtle");
    return it->second;
  }
};

TEST(TurtleRecorders, ParentLookup) {
  auto world = std::make_shared<RecorderWorld>();
  auto mum = MakeTurtle("mum");
  auto kid = MakeTurtle("kid");
  // The turtle refers to its world weakly, so the local pointer is what keeps the world alive for
  // the lookups.
  kid->buffer = world;
  world->turtles["mum"] = mum;

  // A turtle naming itself and one with no parent both answer with the turtle itself. The name kid
  // is not in the map, so going through the world would fail.
  kid->Parent = "kid";
  auto self = kid->GetParent();
  ASSERT_TRUE(self);
  EXPECT_EQ(self->get(), kid.get());
  kid->Parent = "";
  EXPECT_EQ(kid->GetParent().value().get(), kid.get());

  kid->Parent = "mum";
  EXPECT_EQ(kid->GetParent().value(), mum);
  // The turtle object itself is still alive through the local pointer; only its name is gone. The
  // failure shows that each call looks the parent up afresh.
  world->turtles.erase("mum");
  auto gone = kid->GetParent();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message, "no such turtle");
}

TEST(TurtleRecorders, OneCommandAdjustedAndWithdrawnByIdentity) {
  auto t = MakeTurtle("bob");
  auto mine = t->RecordCommand(TURTLE_FD, 1, 0);
  // The change is visible through the caller's pointer, as the track holds the same command
  // object.
  EXPECT_TRUE(t->AdjustCommandF(mine, 4));
  EXPECT_EQ(mine->FValue, 4);
  // Same type, different object: it makes the first command no longer the last one.
  auto other = t->RecordCommand(TURTLE_FD, 9, 0);
  EXPECT_FALSE(t->AdjustCommandF(mine, 5));  // no longer last
  // Withdrawing has no last-command rule, so it succeeds where the adjustment was just refused.
  EXPECT_TRUE(t->WithdrawCommand(mine));
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0], other);  // the other command stays
  EXPECT_TRUE(t->FullRender);
  // The pointer is still valid but no longer in the track, so a second withdrawal reports false.
  EXPECT_FALSE(t->WithdrawCommand(mine));
}

}  // namespace
}  // namespace gq::types
