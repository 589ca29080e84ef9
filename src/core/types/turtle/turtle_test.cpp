/*
 * Checks a turtle's starting pose and default values, then its JSON form in both directions. The
 * writing tests parse the text into an ordered type, so the order of keys can be compared as well
 * as their values. The round-trip tests write one turtle, read the text into another and write
 * that one again; equal texts show that nothing written was lost in reading. A table of small
 * inputs covers the reading rules, above all that one bad value is reported while the other keys
 * still take effect.
 */
#include "core/types/turtle/turtle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_json.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using OJ = nlohmann::ordered_json;

// A failed write is reported as a test failure and replaced with "{}", so that parsing still gets
// valid input.
OJ Written(const Turtle& t) {
  auto text = t.ToJSON();
  EXPECT_TRUE(text) << (text ? "" : text.error().Message);
  return OJ::parse(text ? *text : "{}");
}

// Returns the keys in the order of the text, because the ordered type keeps insertion order where
// the library's default type would sort them.
std::vector<std::string> Keys(const OJ& o) {
  std::vector<std::string> k;
  for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
  return k;
}

TEST(Turtle, StringOfTheWorkingPose) {
  auto t = MakeTurtle("bob");
  // Facing is along y, right along x and up along z, the pose the home orientation of "bob" gives.
  EXPECT_EQ(t->String(),
            "Pos: 0.0,0.0,0.0, facing 0.0,1.0,0.0, right is 1.0,0.0,0.0, up is 0.0,0.0,1.0\n");
}

TEST(Turtle, HomePosesAndTemplates) {
  // The home pose depends on the name: "snappy" looks straight down the z axis from a height of
  // 170.8, and its anchor is at the origin and not at y 50.
  const auto snappy = GetHomeOrientation("snappy");
  EXPECT_EQ(snappy.Position, (Vec3{0, 0, 170.8}));
  EXPECT_EQ(snappy.ViewDir, (Vec3{0, 0, -1}));
  EXPECT_EQ(snappy.UpDir, (Vec3{0, 1, 0}));
  EXPECT_EQ(snappy.Pitch, 270);
  EXPECT_EQ(snappy.AnchorPoint, (Vec3{0, 0, 0}));
  const auto bob = GetHomeOrientation("bob");
  EXPECT_EQ(bob.AnchorPoint, (Vec3{0, 50, 0}));
  // At home the base directions equal the current ones.
  EXPECT_EQ(bob.BaseViewDir, bob.ViewDir);
  EXPECT_EQ(bob.OrientationOrder, "phr");
  const auto& p = PristineState();
  EXPECT_EQ(p.Bx1, -212);
  EXPECT_EQ(p.Bz2, 100);
  // 2.5 milliseconds, the same number that the JSON test expects as a plain integer.
  EXPECT_EQ(p.GradualWait, std::chrono::nanoseconds(2500000));
  EXPECT_EQ(p.BackProjectAdjust, (Vec3{0, 0, -30}));
  EXPECT_EQ(p.Far, 30000);
  EXPECT_EQ(p.Space, "home");
  EXPECT_EQ(p.ArrowColor, 13u);
  EXPECT_EQ(p.MaxHatchlings, 100);
  EXPECT_TRUE(p.SpaceChanged);
  EXPECT_EQ(DefaultLightConfig().SpotCutoff, 180);
  EXPECT_EQ(DefaultLightConfig().Diffuse, (std::array<double, 4>{0.8, 0.8, 0.8, 1}));
}

TEST(Turtle, JSONKeyOrderAndOmission) {
  auto t = MakeTurtle("bob");
  const OJ o = Written(*t);
  const auto keys = Keys(o);
  // The sub-records' keys first, in member order, then the turtle's own.
  const std::vector<std::string> expected = {"position",
                                             "viewDir",
                                             "upDir",
                                             "rightDir",
                                             "anchorPoint",
                                             "baseViewDir",
                                             "baseRightDir",
                                             "baseUpDir",
                                             "orientationOrder",
                                             "boundsX1",
                                             "boundsY1",
                                             "boundsZ1",
                                             "boundsX2",
                                             "boundsY2",
                                             "boundsZ2",
                                             "fontSize",
                                             "fontDepth",
                                             "fontStretch",
                                             "fontFace",
                                             "fontFill",
                                             "gradualDelta",
                                             "gradualAngleDelta",
                                             "gradualWait",
                                             "LastFollowQuat",
                                             "HoverTurtles",
                                             "lastMarkEnd",
                                             "lastMarkPoints",
                                             "Fwd",
                                             "TUPerSec",
                                             "Interval",
                                             "DriftEnabled",
                                             "speckleStyle",
                                             "speckleSize",
                                             "speckleColors",
                                             "Dots",
                                             "DotSize",
                                             "DotsChanged",
                                             "SnapToGrid",
                                             "UseElevationLock",
                                             "LastElevation",
                                             "ElevationLockMax",
                                             "LockMode",
                                             "LockDiameter",
                                             "LockBox",
                                             "FluidAnimations",
                                             "TimedAnimation",
                                             "FluidInProgress",
                                             "TimedInterval",
                                             "LastNFrame",
                                             "TimedFrame",
                                             "Running",
                                             "BusMessages",
                                             "MessagesHeld",
                                             "name",
                                             "backProjectAdjust",
                                             "zoom",
                                             "fov",
                                             "near",
                                             "far",
                                             "turtleDef",
                                             "homeOrientation",
                                             "modelScale",
                                             "space",
                                             "arrowSize",
                                             "arrowDistance",
                                             "arrowColor",
                                             "turtleMass",
                                             "turtleGravity",
                                             "frozenTrack"};
  // Compares the whole list, so an added, missing or moved key fails here, not just a wrong one.
  EXPECT_EQ(keys, expected);

  struct Case {
    const char* key;
    OJ value;
  };
  // A sample of values whose written form is not obvious: durations are nanosecond counts, vectors
  // are arrays of three, a quaternion and a box are objects, and empty containers are written and
  // not left out.
  const std::vector<Case> values = {
      {"position", OJ::array({0, 0, 0})},
      {"LastFollowQuat", OJ{{"W", 0}, {"V", {0, 0, 0}}}},
      {"HoverTurtles", OJ::object()},
      {"gradualDelta", 1},
      {"gradualWait", 2500000},
      {"lastMarkPoints", OJ::array({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}})},
      {"LockBox", OJ{{"X1", 0}, {"Y1", 0}, {"Z1", 0}, {"X2", 0}, {"Y2", 0}, {"Z2", 0}}},
      {"turtleMass", 0},
      {"turtleGravity", false},
      {"frozenTrack", OJ::object()},
      {"Dots", OJ::array()},
      {"speckleColors", OJ::array({1, 2})},
  };
  // The lookup with at throws for a missing key, so a wrong name in the table cannot pass
  // unnoticed.
  for (const auto& v : values) EXPECT_EQ(o.at(v.key), v.value) << v.key;
  // A default turtle leaves these keys out. Some depend on the value, such as "heading" and
  // "track", which the changed turtle below gets back after a round trip; "radius" is not written
  // at all.
  for (const char* gone : {"heading", "track", "radius", "hideTurtle", "noDraw", "lightConfig",
                           "json", "penUp", "colorPen", "boundsMode", "isLight", "texture"}) {
    EXPECT_FALSE(o.contains(gone)) << gone;
  }
}

TEST(Turtle, JSONRoundTripOfADefaultTurtle) {
  auto t = MakeTurtle("bob");
  auto text = t->ToJSON();
  ASSERT_TRUE(text);
  // A different starting name proves that the name really comes from the text.
  auto back = MakeTurtle("other");
  ASSERT_TRUE(back->FromJSON(*text));
  EXPECT_EQ(back->Name, "bob");
  // Comparing the two texts covers every written field without naming each one.
  EXPECT_EQ(*back->ToJSON(), *text);
}

TEST(Turtle, JSONRoundTripOfAChangedTurtle) {
  auto t = MakeTurtle("bob");
  t->Position = {1.5, -2, 3};
  t->Heading = 45;
  t->BoundsMode = WRAP;
  t->Barriers = {NewBoundingCube(3, 2, 1, 0, 0, 0)};
  t->HasBarriers = true;
  t->UseRadius = true;
  // Set to a non-zero value so that its loss in the round trip can be seen below.
  t->Radius = 50;
  t->RadiusConstrainZ = true;
  t->PenUp = true;
  t->PenColor = 0x0A0F0003;
  t->LastMarkPoints[2] = {1, 2, 3};
  // As a double this float would read 0.10000000149011612, so it shows whether the writer keeps to
  // float precision.
  t->GradualDelta = 0.1f;
  t->Interval = std::chrono::milliseconds(250);
  t->Hide = true;
  t->Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  t->Lighting->Turtle = "bob";
  t->Dots.push_back({{1, 2, 3}, 9});
  t->CameraTrack.push_back(std::make_shared<TurtleBackupState>(t->GetState()));
  t->FrozenTrack["wheel"].Track.push_back(std::make_shared<TurtleCommand>());
  t->AddCommand(TURTLE_FD, 10, 0);
  // Registered under the short name and looked up below under "forward": both names must lead to
  // the same entry.
  t->Animation->RegisterFluidAnim("fd", {"a", "b"});
  auto text = t->ToJSON();
  ASSERT_TRUE(text);
  auto back = MakeTurtle("bob");
  ASSERT_TRUE(back->FromJSON(*text));
  EXPECT_EQ(back->Position, (Vec3{1.5, -2, 3}));
  EXPECT_EQ(back->Heading, 45);
  EXPECT_EQ(back->BoundsMode, WRAP);
  // The size is asserted first, because the next line indexes the list and would be undefined on
  // an empty one.
  ASSERT_EQ(back->Barriers.size(), 1u);
  EXPECT_EQ(back->Barriers[0]->X2, 3);
  EXPECT_TRUE(back->UseRadius);
  EXPECT_EQ(back->Radius, 0);  // "radius" is neither written nor read
  // Set to true on the source, yet the new turtle keeps its default: this flag does not travel in
  // the JSON either.
  EXPECT_FALSE(back->RadiusConstrainZ);
  EXPECT_EQ(back->PenColor, 0x0A0F0003u);
  EXPECT_EQ(back->LastMarkPoints[2], (Vec3{1, 2, 3}));
  EXPECT_EQ(back->GradualDelta, 0.1f);
  EXPECT_EQ(back->Interval, std::chrono::milliseconds(250));
  EXPECT_TRUE(back->Hide);
  ASSERT_NE(back->Lighting, nullptr);
  EXPECT_EQ(back->Lighting->Turtle, "bob");
  ASSERT_EQ(back->Dots.size(), 1u);
  EXPECT_EQ(back->Dots[0].Color, 9);
  ASSERT_EQ(back->CameraTrack.size(), 1u);
  ASSERT_EQ(back->FrozenTrack.count("wheel"), 1u);
  ASSERT_EQ(back->Track.size(), 1u);
  EXPECT_EQ(back->Track[0]->FValue, 10);
  EXPECT_EQ(*back->Animation->FluidCommandAnimations("forward"),
            (std::vector<std::string>{"a", "b"}));
  // The texts match although Radius and RadiusConstrainZ were lost, since neither value is in the
  // text.
  EXPECT_EQ(*back->ToJSON(), *text);
  EXPECT_NE(text->find("\"gradualDelta\":0.1,"), std::string::npos);  // the float's own digits
}

TEST(Turtle, JSONReadingRules) {
  // An empty error means that the reading must succeed. The check runs in both cases, because a
  // failed reading can still have set other fields.
  struct Case {
    std::string name;
    std::string json;
    std::function<void(const Turtle&)> check;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"letter case is ignored", R"({"POSITION":[1,2,3],"Heading":9})",
       [](const Turtle& t) {
         // The upper-case "POSITION" sets the same field as "position" would.
         EXPECT_EQ(t.Position, (Vec3{1, 2, 3}));
         EXPECT_EQ(t.Heading, 9);
       },
       ""},
      {"two spellings of one key: the later wins", R"({"Fwd":[1,0,0],"fwd":[0,1,0]})",
       [](const Turtle& t) {
         // Both spellings name one field, so the second vector replaces the first.
         EXPECT_EQ(t.Fwd, (Vec3{0, 1, 0}));
       },
       ""},
      {"unknown keys are skipped", R"({"wings":4,"pitch":3})",
       [](const Turtle& t) { EXPECT_EQ(t.Pitch, 3); }, ""},
      {"a radius sets nothing", R"({"radius":50,"useRadius":true})",
       [](const Turtle& t) {
         // The radius is ignored without an error, while the flag next to it is read as usual.
         EXPECT_EQ(t.Radius, 0);
         EXPECT_TRUE(t.UseRadius);
       },
       ""},
      {"a wrong-typed value stops no other key", R"({"heading":"north","pitch":3,"penUp":true})",
       [](const Turtle& t) {
         // The text in "heading" leaves the old value, and the two keys after it are still
         // applied; the error names the key that failed.
         EXPECT_EQ(t.Heading, 0);
         EXPECT_EQ(t.Pitch, 3);
         EXPECT_TRUE(t.PenUp);
       },
       "json: cannot read \"heading\": expected a number"},
      {"absent keys keep their values", R"({"name":"zed"})",
       [](const Turtle& t) {
         EXPECT_EQ(t.Name, "zed");
         // Only the name was given, so the bound keeps the value it had before reading.
         EXPECT_EQ(t.Bx1, -212);
       },
       ""},
      {"a bad track is refused whole",
       R"({"track":[{"commandType":5},{"commandType":500}],"roll":2})",
       [](const Turtle& t) {
         // The first command is valid, but kind 500 is not, and no half-read track is kept.
         // "roll", which follows the track, is still read.
         EXPECT_TRUE(t.Track.empty());
         EXPECT_EQ(t.Roll, 2);
       },
       "json: unknown command kind 500"},
      {"an unknown bounds mode", R"({"boundsMode":9})",
       [](const Turtle& t) { EXPECT_EQ(t.BoundsMode, WINDOW); },
       "json: cannot read \"boundsMode\": expected a known mode"},
  };
  for (const auto& c : cases) {
    // Every case gets its own turtle, so a field set by one cannot satisfy the check of another.
    auto t = MakeTurtle("bob");
    auto s = t->FromJSON(c.json);
    if (c.error.empty()) {
      EXPECT_TRUE(s) << c.name << ": " << (s ? "" : s.error().Message);
    } else {
      // A fatal assertion leaves the whole test, so later cases do not run once an expected error
      // is missing; this also protects the access to error() below.
      ASSERT_FALSE(s) << c.name;
      EXPECT_EQ(s.error().Message, c.error) << c.name;
    }
    c.check(*t);
  }
  auto t = MakeTurtle("bob");
  // The text breaks off after a complete "heading" pair. Unlike a wrong-typed value, broken JSON
  // must not apply even the keys that came before the break.
  auto bad = t->FromJSON(R"({"heading":5,)");
  ASSERT_FALSE(bad);
  EXPECT_EQ(t->Heading, 0);  // invalid JSON changes nothing
}

TEST(Turtle, HoverPartnersAreWrittenAndReadByName) {
  auto a = MakeTurtle("a");
  auto b = MakeTurtle("b");
  a->HoverTurtles["b"] = b;
  b->HoverTurtles["a"] = a;  // a ring: nesting whole partners would never end
  auto text = a->ToJSON();
  ASSERT_TRUE(text);
  // The partner is written as its name under its own key, which ends the ring after one step.
  EXPECT_EQ(OJ::parse(*text).at("HoverTurtles"), (OJ{{"b", "b"}}));

  // A stored form that nests whole partners gives names, never new turtle records.
  auto c = MakeTurtle("c");
  ASSERT_TRUE(
      c->FromJSON(R"({"HoverTurtles":{"x":{"name":"x","HoverTurtles":{"c":{}}},"y":"y"}})"));
  // A nested record and a plain string are both accepted as a partner. Reading only collects the
  // names, so the map of live turtles stays empty.
  EXPECT_EQ(c->HoverTurtleNames, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(c->HoverTurtles.empty());
}

TEST(Turtle, JSONOfATrackHoldingEveryKind) {
  auto t = MakeTurtle("bob");
  // Set directly and not through SetTag, which would add a marker and shift every index: here a
  // command's index equals its kind.
  t->tag = "all";
  for (int64_t k = 0; k < kTurtleCommandKinds; ++k) {
    auto kind = static_cast<TurtleCommandType>(k);
    std::vector<Vec3> points;
    // Kinds that need no points still get one, so every command has a point to write.
    for (size_t i = 0; i < std::max<size_t>(MinPoints(kind), 1); ++i) {
      points.push_back({double(k), double(i) + 0.5, -1});
    }
    auto c = t->AddCommandP(kind, points);
    // Dividing by 3 gives many values with no exact float form, such as 1/3 for kind 1, so writing
    // and reading must keep every digit that matters.
    c->FValue = float(k) / 3;
    c->IValue = int32_t(k);
    c->MutVValue() = Vec3{1, 2, double(k)};
    c->MutEx().SValue = "s" + std::to_string(k);
    // The different divisors spread the optional payloads over the kinds in changing combinations:
    // kind 0 gets all of them, kind 15 gets AValue and OValue, and kind 1 gets none.
    if (k % 3 == 0) c->MutEx().AValue = std::make_shared<TurtleBackupState>(t->GetState());
    if (k % 5 == 0)
      c->MutEx().OValue = std::make_shared<TurtleOrientationState>(t->HomeOrientation);
    if (k % 7 == 0)
      c->MutEx().GValue = std::make_shared<TurtleFontState>(static_cast<TurtleFontState&>(*t));
    if (k % 11 == 0) c->MutEx().BValue = {NewBoundingCube(0, 0, 0, 1, 1, 1)};
    if (k % 13 == 0) {
      // The pointer must be set before the lines below reach through it.
      c->MutEx().TexInfo = std::make_shared<TextureInfo>();
      c->Ex().TexInfo->TextureID = 4;
      c->Ex().TexInfo->TexCoords[TCITop] = {0.25f, 2};
      c->MutEx().SpeckleInfo = std::make_shared<SpeckleSettings>();
      c->Ex().SpeckleInfo->SpeckleDims = {1, 2};
      c->Ex().SpeckleInfo->SpeckleColors =
          std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{3});
    }
    // Kind 2 gets 2 and -2, so negative integers are covered as well.
    if (k % 2 == 0) c->MutEx().IValues = {k, -k};
    // The comparison is evaluated first and its result assigned, so kinds 0 and 17 are among the
    // hidden ones.
    c->Hidden = k % 17 == 0;
    c->MutEx().CmdCtxLegacy = k % 19 == 0 ? "legacy" : "";
  }
  auto text = t->ToJSON();
  ASSERT_TRUE(text);
  auto back = MakeTurtle("bob");
  ASSERT_TRUE(back->FromJSON(*text));
  ASSERT_EQ(back->Track.size(), size_t(kTurtleCommandKinds));
  for (int64_t k = 0; k < kTurtleCommandKinds; ++k) {
    // Checks that the order of the track was kept and that each kind was read back as itself.
    EXPECT_EQ(back->Track[k]->Type, k);
    EXPECT_EQ(back->Track[k]->Tag, "all");
  }
  // 26 is a multiple of 13, so this command has texture data. A quarter is exact in a float, which
  // makes plain equality sound.
  EXPECT_EQ(back->Track[26]->Ex().TexInfo->TexCoords.at(TCITop)[0], 0.25f);
  // The second writing covers the payloads that are not checked one by one above.
  EXPECT_EQ(*back->ToJSON(), *text);
}

}  // namespace
}  // namespace gq::types
