/*
 * Checks plot grids from the text of a single position up to the shared store of named grids.
 * Tables of cases pin down how coordinates wrap to bytes, which cells a line covers and which
 * texts are refused. The stored form is compared as exact text, then read back and compared with
 * its source. Failed reads must leave their target as it was. The last test works on a store that
 * outlives it, so it removes the grids it added.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

using Cells = std::set<TurtleGridPos>;

// Drops the values, so the line cases compare coverage alone.
Cells CellsOf(const TurtleGrid& g) {
  Cells out;
  for (const auto& [p, v] : g.Points) out.insert(p);
  return out;
}

TEST(TurtleGridPos, TextForm) {
  struct Case {
    const char* text;
    bool ok;
    TurtleGridPos want;
  };
  // The accepted rows cover hexadecimal and octal parts, wrapping (300 - 256 = 44), an unreadable
  // or empty part as 0, and a huge part held at the 32-bit limit, whose low byte is 255.
  const Case cases[] = {
      {"3,0,12", true, {3, 0, 12}},
      {"0x10,7,010", true, {16, 7, 8}},
      {"300,10,1", true, {44, 10, 1}},
      {"x,5,", true, {0, 5, 0}},
      {"99999999999,-1,2", true, {255, 255, 2}},
      {"1,2", false, {9, 9, 9}},
      {"1,2,3,4", false, {9, 9, 9}},
      {"", false, {9, 9, 9}},
  };
  for (const auto& c : cases) {
    // Starts from values that no accepted row expects, so the refused rows show that a failure
    // writes nothing.
    TurtleGridPos p{9, 9, 9};
    auto s = p.UnmarshalText(c.text);
    EXPECT_EQ(bool(s), c.ok) << c.text;
    if (!s) {
      EXPECT_EQ(s.error().Message, "TurtleGridPos key error");
    }
    EXPECT_EQ(p, c.want) << c.text;
  }
  EXPECT_EQ((TurtleGridPos{3, 0, 12}).MarshalText(), "3,0,12");
}

TEST(TurtleGrid, LinesDriveAlongTheLongestAxis) {
  struct Case {
    int64_t a[3], b[3];
    TurtleGridPos max;
    Cells want;
  };
  // The two lines between (0,0,0) and (4,2,0) differ by direction: one passes (1,0) and (3,1), the
  // other (3,2) and (1,1). The error term falls to exactly 0 halfway and y moves one step later,
  // so rounding favours the start.
  const Case cases[] = {
      {{5, 0, 0},
       {0, 0, 0},
       {8, 8, 1},
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}},
      {{0, 0, 0},
       {2, 5, 1},
       {8, 8, 8},
       {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 3, 1}, {2, 4, 1}, {2, 5, 1}}},
      {{0, 0, 0}, {4, 2, 0}, {8, 8, 1}, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 2, 0}}},
      {{4, 2, 0}, {0, 0, 0}, {8, 8, 1}, {{4, 2, 0}, {3, 2, 0}, {2, 1, 0}, {1, 1, 0}, {0, 0, 0}}},
      {{0, 0, 0},
       {1, 1, 5},
       {8, 8, 8},
       {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 1, 3}, {1, 1, 4}, {1, 1, 5}}},
      // partly outside a 4 by 4 grid: only the cells inside
      {{-2, 0, 0}, {6, 0, 0}, {4, 4, 1}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
  };
  for (const auto& c : cases) {
    TurtleGrid g;
    g.Max = c.max;
    g.Line(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], 5);
    EXPECT_EQ(CellsOf(g), c.want) << c.a[0] << "," << c.a[1] << " to " << c.b[0] << "," << c.b[1];
  }
  TurtleGrid far;
  far.Max = {4, 4, 1};
  // The end is pulled in to 65536, and of that walk only x = 0 to 3 lies inside.
  far.Line(0, 0, 0, int64_t{1} << 40, 0, 0, 1);  // a huge end point is no endless walk
  EXPECT_EQ(CellsOf(far).size(), 4u);
}

TEST(TurtleGrid, StoredForm) {
  TurtleGrid empty;
  empty.Max = {3, 2, 1};
  // A zero Empty, no points and a visible grid are all defaults, so only the size is written.
  EXPECT_EQ(empty.SaveBytes(), R"({"max":"3,2,1"})");

  TurtleGrid g;
  g.Max = {20, 20, 1};
  g.Empty = 7;
  g.Plot(10, 0, 0, 3);
  g.Plot(2, 1, 0, 4);
  g.Plot(25, 0, 0, 9);  // outside: not stored
  g.Hidden = true;
  // Fixes both orders: members as written by SaveBytes, and cells by text, with "10,0,0" ahead of
  // "2,1,0".
  EXPECT_EQ(g.SaveBytes(),
            R"({"max":"20,20,1","empty":7,"points":{"10,0,0":3,"2,1,0":4},"hidden":true})");
  TurtleGrid back;
  ASSERT_TRUE(back.LoadBytes(g.SaveBytes()));
  EXPECT_EQ(back.Points, g.Points);
  // Reads a cell that was never plotted, which shows that Empty survived the round trip.
  EXPECT_EQ(back.Get(5, 5, 0), 7);
  EXPECT_EQ(back.Get(10, 0, 0), 3);
  EXPECT_TRUE(back.Hidden);

  struct Bad {
    const char* text;
    const char* error;
  };
  // The first and fourth rows carry a valid "max" ahead of the faulty cell, so they would expose a
  // reader that changed the grid before it had checked everything.
  const Bad bad[] = {
      {R"({"max":"3,2,1","points":{"1,2":4}})", "TurtleGridPos key error"},
      {R"({"max":"3,2"})", "TurtleGridPos key error"},
      {R"({"max":3})", "json: \"max\" is not text"},
      {R"({"max":"3,2,1","points":{"1,1,0":"red"}})", "json: a cell is not a whole number"},
      {"[1,2]", "json: a plot is not an object"},
      {"{", "json: a plot is not an object"},
  };
  for (const auto& b : bad) {
    // Each row gets a fresh copy of a filled grid, so a leftover change from one cannot hide in
    // the next.
    TurtleGrid kept = back;
    auto s = kept.LoadBytes(b.text);
    ASSERT_FALSE(s) << b.text;
    EXPECT_EQ(s.error().Message, b.error);
    EXPECT_EQ(kept.Points, back.Points) << "a failed read changed the grid";
    EXPECT_EQ(kept.Max, back.Max);
  }
  TurtleGrid wide;
  ASSERT_TRUE(wide.LoadBytes(R"({"max":"300,10,1","empty":7})"));
  // The size goes through the same byte parsing as a cell key, so 300 wraps to 44 here too.
  EXPECT_EQ(wide.Max, (TurtleGridPos{44, 10, 1}));
  EXPECT_EQ(wide.Get(0, 0, 0), 7);
  // Keys in any letter case; null keeps the default; unknown keys are ignored.
  TurtleGrid loose;
  // Differs from the size in the text, so the check below proves that the upper-case key was read.
  loose.Max = {1, 1, 1};
  ASSERT_TRUE(loose.LoadBytes(R"({"MAX":"0x10,7,010","Empty":null,"colour":"red"})"));
  EXPECT_EQ(loose.Max, (TurtleGridPos{16, 7, 8}));
  EXPECT_EQ(loose.Empty, 0);
}

// Names go in with capitals and are found in lower case; the grid 4 deep is listed as a cubic and
// the one 1 deep is not.
TEST(TurtleGrid, StoreListsGridsAndCubics) {
  auto flat = std::make_shared<TurtleGrid>();
  flat->Max = {4, 4, 1};
  auto deep = std::make_shared<TurtleGrid>();
  deep->Max = {4, 4, 4};
  SetGridByName("Zflat", flat);
  SetGridByName("Adeep", deep);
  auto all = ListGrids();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // Looks for its own names instead of comparing the whole list, since other grids may be in the
  // store.
  EXPECT_NE(std::find(all.begin(), all.end(), "zflat"), all.end());
  auto cubics = ListCubics();
  EXPECT_NE(std::find(cubics.begin(), cubics.end(), "adeep"), cubics.end());
  EXPECT_EQ(std::find(cubics.begin(), cubics.end(), "zflat"), cubics.end());
  // Storing a null grid under a name removes it; the lookup below confirms this with yet another
  // letter case.
  SetGridByName("zflat", nullptr);
  SetGridByName("adeep", nullptr);
  EXPECT_FALSE(GetGridByName("ZFLAT"));
}

}  // namespace
}  // namespace gq::types
