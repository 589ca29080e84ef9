/*
 * Exercises the zone functions through a registry of named zones per space, checking how a
 * position becomes a sector key and how values are kept per sector. Turtle calls take the space,
 * position and selected zone from the turtle, so a test places it inside a zone and selects that
 * zone before it reads or writes values. Saving turns a zone into YAML text, and loading that text
 * registers a zone under the name the caller passes. The registry outlives a single test, so the
 * fixture empties it before and after each one.
 */
#include "core/types/world/zones.h"

#include <gtest/gtest.h>
#include <cmath>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

class Zones : public ::testing::Test {
 protected:
  void SetUp() override { (void)ClearZones(); }
  void TearDown() override { (void)ClearZones(); }

  // The fields are written directly, so a test can put the turtle outside every zone as easily as
  // inside one.
  std::shared_ptr<Turtle> At(const std::string& name, ZonePosition p) {
    auto t = fixture::MakeTurtle(name);
    t->Space = "home";
    t->LastOrientation.Position = p;
    return t;
  }

  static TokenPtr Num(int n) { return NewToken(TokenType::INTEGER, std::to_string(n)); }
};

TEST_F(Zones, BoxesAndSectorKeys) {
  ASSERT_TRUE(CreateZoneInSpace("HOME", "Field", 4, 4, 4, 10, 10, 10, {0, 0, 0}));
  auto zones = GetZonesForSpace("home");
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]->Name, "field");
  // The corners are x1, y1, z1, x2, y2, z2. Four sectors of size 10 span 40 on each axis; x and y
  // grow from the origin while depth goes down from it, hence z from -40 to 0.
  EXPECT_EQ(zones[0]->Box, (BoundingCube{0, 0, -40, 40, 40, 0}));

  const auto big = NewTurtleZone("big", 10, 10, 10, 10, 10, 10, {0, 0, 0});
  const auto flat = NewTurtleZone("flat", 4, 4, 4, 0, 10, 10, {0, 0, 0});
  // On x and y the offset is divided by the sector size and rounded down: 15 gives 1, 25 gives 2.
  // Depth counts downward, and an exact boundary belongs to the sector above: -50 gives 4, and the
  // top face 0 gives -1. The far x face, 100, gives 10, one past the last index. Only a position
  // outside the box, or one with NaN, gives -1 on all three axes.
  struct Case {
    std::shared_ptr<TurtleZone> zone;
    ZonePosition p;
    std::string key;
  } cases[] = {
      {zones[0], {0, 0, 0}, "0_0_-1"},    {zones[0], {5, 5, -5}, "0_0_0"},
      {zones[0], {15, 25, -35}, "1_2_3"}, {big, {15, 25, -5}, "1_2_0"},
      {big, {15, 25, -95}, "1_2_9"},      {big, {100, 0, -50}, "10_0_4"},
      {big, {50, 50, 0}, "5_5_-1"},       {big, {50, 50, 1}, "-1_-1_-1"},
      {big, {NAN, 5, -5}, "-1_-1_-1"},    {flat, {0, 5, -5}, "0_0_0"},  // size 0: index 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.zone->GetSectorKey(c.p).MarshalText(), c.key) << c.p[0] << " " << c.p[1];
  }
  // Quotients beyond 32 bits stop at the bound instead of overflowing.
  const auto tiny = NewTurtleZone("tiny", 1, 1, 1, 1e-300, 1e-300, 1e-300, {0, 0, 0});
  // The computed box would be too small to contain the point, and the key would then be -1 on each
  // axis. With this box, 1 / 1e-300 reaches the bound check.
  tiny->Box = {0, 0, -1, 1, 1, 0};
  EXPECT_EQ(tiny->GetSectorKey({1, 1, -1}).X, INT32_MAX);
}

TEST_F(Zones, CreationRefusesDuplicatesAndUnknownSpaces) {
  ASSERT_TRUE(CreateZoneInSpace("home", "Field", 1, 1, 1, 1, 1, 1, {0, 0, 0}));
  // The first zone was stored as "field", so names that differ only in case collide.
  auto s = CreateZoneInSpace("home", "field", 1, 1, 1, 1, 1, 1, {0, 0, 0});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "ZONE ALREADY EXISTS");
  s = CreateZoneInSpace("moon", "field", 1, 1, 1, 1, 1, 1, {0, 0, 0});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "no such space");
  auto saved = SaveZoneInSpace("home", "none");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Message, "zone not found");
}

TEST_F(Zones, TurtleSelectionOrderOfErrors) {
  ASSERT_TRUE(CreateZoneInSpace("home", "a", 1, 1, 1, 10, 10, 10, {0, 0, 0}));
  ASSERT_TRUE(CreateZoneInSpace("home", "b", 1, 1, 1, 10, 10, 10, {100, 0, 0}));
  auto t = At("t", {500, 500, 0});
  // Gives the message of a failed write, or an empty string when the write succeeds.
  auto err = [&] {
    auto s = TurtleSetValue(*t, "x", Num(1));
    return s ? std::string() : s.error().Message;
  };
  // Set directly, because SelectZoneHintForTurtle refuses a zone the turtle is not in. Being in no
  // zone at all is reported before the hint is considered.
  t->ZoneHint = "a";
  EXPECT_EQ(err(), "NOT IN ZONE");
  // Now inside b (x from 100 to 110) while the hint still names a.
  t->LastOrientation.Position = {105, 5, -5};
  EXPECT_EQ(err(), "NOT IN SELECTED ZONE");
  EXPECT_EQ(TurtleGetZone(*t).error().Message, "NOT IN SPECIFIED ZONE");
  // Standing in exactly one zone does not select it; a write still needs a hint.
  t->ZoneHint.clear();
  EXPECT_EQ(err(), "NO ZONE SELECTED");
  auto s = SelectZoneHintForTurtle(*t, "A");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "TURTLE NOT IN ZONE");
  EXPECT_TRUE(t->ZoneHint.empty());
  ASSERT_TRUE(SelectZoneHintForTurtle(*t, "B"));
  EXPECT_EQ(t->ZoneHint, "b");
  EXPECT_EQ(err(), "");
  ASSERT_TRUE(SelectZoneHintForTurtle(*t, ""));
  EXPECT_TRUE(t->ZoneHint.empty());
}

TEST_F(Zones, SectorValuesAreSharedCopiesUnderLowerCasedNames) {
  ASSERT_TRUE(CreateZoneInSpace("home", "field", 4, 4, 4, 10, 10, 10, {0, 0, 0}));
  // With sectors of size 10, a and b share 0_0_0 and c falls in 1_0_0.
  auto a = At("a", {5, 5, -5}), b = At("b", {6, 7, -8}), c = At("c", {15, 5, -5});
  for (auto* t : {a.get(), b.get(), c.get()}) ASSERT_TRUE(SelectZoneHintForTurtle(*t, "field"));
  auto value = NewToken(TokenType::IDENTIFIER, "apple");
  ASSERT_TRUE(TurtleSetValue(*a, "Speed", value));
  ASSERT_TRUE(TurtleSetValue(*a, "alpha", Num(2)));
  // Changing the caller's token after the write must not reach the stored value.
  value->Content = "pear";
  EXPECT_EQ(AsString(*TurtleGetValue(*b, "SPEED")), "apple");
  // A missing value is a successful result holding null, not an error.
  EXPECT_EQ(*TurtleGetValue(*c, "speed"), nullptr);
  // Keys come back sorted, although "speed" was written first.
  EXPECT_EQ(*TurtleGetKeysForSector(*b), (std::vector<std::string>{"alpha", "speed"}));
  ASSERT_TRUE(TurtleClearSector(*b));
  EXPECT_TRUE(TurtleGetKeysForSector(*a)->empty());
  EXPECT_EQ(*TurtleGetValue(*a, "speed"), nullptr);
  EXPECT_EQ(*TurtleGetSector(*c), (std::array<double, 3>{1, 0, 0}));
}

TEST_F(Zones, FilesRoundTripUnderTheNameGiven) {
  // The box follows from counts times sizes: x from -10 to 20 (3 * 10), y from 0 to 40 (2 * 20), z
  // from -12.5 to 0 (5 * 2.5).
  ASSERT_TRUE(CreateZoneInSpace("home", "field", 3, 2, 5, 10, 20, 2.5, {-10, 0, 0}));
  auto t = At("t", {5, 5, -1});
  ASSERT_TRUE(SelectZoneHintForTurtle(*t, "field"));
  auto list = NewToken(TokenType::LIST, "");
  list->List = NewTokenList();
  list->List->Push(Num(3));
  list->List->Push(NewToken(TokenType::IDENTIFIER, "deep"));
  ASSERT_TRUE(TurtleSetValue(*t, "food", list));
  ASSERT_TRUE(TurtleSetValue(*t, "count", NewToken(TokenType::NUMBER, "2.5")));
  // Moves to sector 2_1_2: (15 + 10) / 10 gives 2, 25 / 20 gives 1, and depth 6 / 2.5 gives 2.
  t->LastOrientation.Position = {15, 25, -6};
  ASSERT_TRUE(TurtleEraseValue(*t, "nothing"));  // makes the sector, empty

  auto yaml = SaveZoneInSpace("HOME", "Field");
  ASSERT_TRUE(yaml) << yaml.error().Message;
  EXPECT_NE(yaml->find("2_1_2"), std::string::npos) << *yaml;
  ASSERT_TRUE(LoadZoneInSpace("home", "Copy", *yaml));
  auto copy = GetZonesForSpace("home");
  ASSERT_EQ(copy.size(), 2u);
  const auto& z = copy[0];  // "copy" sorts first
  ASSERT_EQ(z->Name, "copy");
  EXPECT_EQ(z->Box, (BoundingCube{-10, 0, -12.5, 20, 40, 0}));
  EXPECT_EQ((std::array{z->W, z->H, z->D}), (std::array<int64_t, 3>{3, 2, 5}));
  EXPECT_EQ((std::array{z->Sw, z->Sh, z->Sd}), (std::array{10.0, 20.0, 2.5}));
  const auto sectors = z->Sectors();
  // The sector holding food and count, and the empty one, which must survive the round trip too.
  ASSERT_EQ(sectors.size(), 2u);
  EXPECT_EQ(sectors.at({2, 1, 2})->Size(), 0u);
  const auto food = z->GetValueAtPos({5, 5, -1}, "FOOD");
  ASSERT_TRUE(food && food->List);
  EXPECT_EQ(food->List->Size(), 2);
  EXPECT_EQ(AsString(food->List->Get(1)), "deep");
  EXPECT_EQ(AsFloat(z->GetValueAtPos({5, 5, -1}, "count")), 2.5);
}

TEST_F(Zones, OutsideFilesAreReadWithCare) {
  const std::string good =
      "boundingcube: {x1: 0, y1: 0, z1: -10, x2: 10, y2: 10, z2: 0}\n"
      "sectors:\n"
      "  0x10_0_-2:\n"
      "    values:\n"
      "      v: {content: hi, type: 32, tableref: {junk: 1}, resolvedf: [1, 2], offset: 9}\n"
      "w: 1\nh: 1\nd: 1\nsw: 10\nsh: 10\nsd: 10\n";
  ASSERT_TRUE(LoadZoneInSpace("home", "z", good));
  auto z = GetZonesForSpace("home").at(0);
  // The hexadecimal part 0x10 reads as 16. The key lies far outside the 1 by 1 by 1 grid, yet its
  // value is kept and can be read by key.
  EXPECT_EQ(AsString(z->GetValueAtSectorKey({16, 0, -2}, "v")), "hi");

  std::string nested = "{content: x, type: 32}";
  // Each pass wraps the text in one more list, giving 200 levels, more than the loader accepts.
  for (int i = 0; i < 200; ++i) nested = "{type: 23, list: {content: [" + nested + "]}}";
  struct Case {
    std::string text, error;
  } cases[] = {
      {"name: z\nw: 1\n", "zone: no boundingcube"},
      {"boundingcube: {x1: 0}\nsectors: {1_2: {}}\n", "sector key \"1_2\" needs three parts"},
      {"boundingcube: {x1: 0}\nsectors: {1_2_3: {values: {v: {type: 99}}}}\n",
       "zone: unknown value type"},
      {"boundingcube: {x1: 0}\nsectors: {1_2_3: {values: {v: " + nested + "}}}\n",
       "zone: lists nested too deeply"},
      {"boundingcube: [1, 2]\n", "zone: no boundingcube"},
      {"[unclosed", ""},
  };
  for (const auto& c : cases) {
    auto s = LoadZoneInSpace("home", "z", c.text);
    ASSERT_FALSE(s) << c.text;
    // An empty expected error means only the failure is checked, not its wording.
    if (!c.error.empty()) {
      EXPECT_EQ(s.error().Message, c.error);
    }
    // The zone loaded before is still there, unchanged.
    ASSERT_EQ(GetZonesForSpace("home").size(), 1u);
    // Compares pointers, so a failed load may not even swap in an equal zone.
    EXPECT_EQ(GetZonesForSpace("home")[0], z);
  }
}

TEST_F(Zones, KeyTextReadsPrefixesAndBounds) {
  // Each part follows its prefix: 0x10 is 16 and 010 is octal 8. A part without digits reads as 0,
  // a fourth part is ignored, and values beyond 32 bits stop at the nearest bound.
  struct Case {
    std::string text;
    TurtleSectorKey key;
  } cases[] = {
      {"0x10_0_-2", {16, 0, -2}},
      {"010_x_7_extra", {8, 0, 7}},
      {"99999999999_-99999999999_0", {INT32_MAX, INT32_MIN, 0}},
  };
  for (const auto& c : cases) {
    auto k = TurtleSectorKey::UnmarshalText(c.text);
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(*k, c.key) << c.text;
  }
}

TEST_F(Zones, ClearingBySpace) {
  ASSERT_TRUE(CreateZoneInSpace("home", "a", 1, 1, 1, 1, 1, 1, {0, 0, 0}));
  auto t = At("t", {0, 0, 0});
  // Clears the zones of the turtle's own space, here "home"; no zone has to be selected.
  ASSERT_TRUE(TurtleClearZones(*t));
  EXPECT_TRUE(GetZonesForSpace("home").empty());
  // The name is free again after clearing; a leftover zone would make this fail as a duplicate.
  ASSERT_TRUE(CreateZoneInSpace("home", "a", 1, 1, 1, 1, 1, 1, {0, 0, 0}));
  ASSERT_TRUE(ClearZonesInSpace("other"));
  EXPECT_EQ(GetZonesForSpace("home").size(), 1u);
  ASSERT_TRUE(ClearZones());
  EXPECT_TRUE(GetZonesForSpace("home").empty());
}

}  // namespace
}  // namespace gq::types
