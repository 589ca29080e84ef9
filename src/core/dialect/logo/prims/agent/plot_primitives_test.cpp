/*
 * Runs plot commands as Logo source lines against a world held in memory, and checks what they
 * print, the grids left in the store and what the turtles' tracks and drawings hold. Each test
 * gets a new driver, while the store is shared by the whole process and is emptied after each
 * test. Helpers read cells and drawings under the locks the program itself uses. Run gives back
 * the printed text, or the error after a "!", so an empty string means a quiet success.
 */
#include "core/dialect/logo/prims/agent/plot_primitives.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

using types::TurtleGridPos;

// The working directory is fixed at /local/me, so bare names in saveplot and loadplot land where
// the tests put and read files.
struct PlotConsole : testsupport::CapturingConsole {
  std::string workdir = "/local/me";
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

class PlotPrims : public files::testsupport::UserAreaTest {
 protected:
  std::unique_ptr<testsupport::BufferWorldDriver<PlotConsole>> w;

  void SetUp() override {
    UserAreaTest::SetUp();
    // Writing a file here makes the directory exist before any plot is saved into it.
    Put("local/me/keep", "");
    w = std::make_unique<testsupport::BufferWorldDriver<PlotConsole>>();
  }
  void TearDown() override {
    w.reset();
    // Without this, plots would leak into the next test, and the exact lists of plot names would
    // fail.
    for (const auto& name : types::ListGrids()) types::SetGridByName(name, nullptr);
    UserAreaTest::TearDown();
  }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    return w->Run(line, as);
  }
  static std::shared_ptr<types::TurtleGrid> Grid(const std::string& name) {
    auto g = types::GetGridByName(name);
    return g ? *g : nullptr;
  }
  // Cells come out in the order of Points, lowest x first, not in the order they were plotted;
  // expected lists are written that way.
  static std::vector<TurtleGridPos> Cells(const std::string& name) {
    std::lock_guard lock(types::GridMutex());
    std::vector<TurtleGridPos> out;
    auto g = Grid(name);
    if (g)
      for (const auto& [p, v] : g->Points) out.push_back(p);
    return out;
  }
  // The placements of a plot on a turtle's track.
  size_t Placements(const std::string& turtle, const std::string& plot) {
    auto t = w->T(turtle);
    std::lock_guard lock(t->tm);
    size_t n = 0;
    for (const auto& c : t->Track)
      if (c && c->Type == types::TURTLE_PLACE_GRID && c->Ex().SValue.value_or("") == plot) ++n;
    return n;
  }
  // The number of vectors drawn for a turtle, 0 before it has a buffer. Tests compare counts to
  // see whether a redraw happened.
  size_t Vectors(const std::string& turtle) {
    auto t = w->T(turtle);
    std::lock_guard lock(t->tm);
    return t->vb ? t->vb->List.size() : 0;
  }
};

TEST_F(PlotPrims, NewPlotKeepsSizesToBytesAndLimits) {
  struct Case {
    std::string size;
    TurtleGridPos max;
  };
  // 300 wraps to 44; 0 is kept as a size; 20 is cut to 16 in a solid plot; 200 is cut to 160 in a
  // flat one, where 100 fits.
  for (const Case& c : std::vector<Case>{{"[300 20]", {44, 20, 1}},
                                         {"[0 5]", {0, 5, 1}},
                                         {"[20 20 20]", {16, 16, 16}},
                                         {"[200 100]", {160, 100, 1}}}) {
    ASSERT_EQ(Run("newplot \"P " + c.size), "") << c.size;
    ASSERT_TRUE(Grid("p"));
    EXPECT_EQ(Grid("p")->Max, c.max) << c.size;
  }
  // The plot is replaced after it was selected, and the selection still works because it is by
  // name.
  ASSERT_EQ(Run("selectplot \"p newplot \"p [0 5] setfc 3 plot [0 0]"), "");
  EXPECT_TRUE(Cells("p").empty()) << "a plot 0 wide holds no cell";
  EXPECT_EQ(Run("newplot \"q [1]"), "!2ND ARGUMENT SHOULD BE LIST OF 2-3");
  EXPECT_EQ(Run("newplot \"q \"x"), "!2ND ARGUMENT SHOULD BE LIST OF 2-3");
  // A refused newplot must leave nothing in the store.
  EXPECT_FALSE(Grid("q"));
  EXPECT_EQ(Run("show plots"), "[p]\r\n");
}

TEST_F(PlotPrims, CellsNeedASelectionAndWrapToBytes) {
  ASSERT_EQ(Run("newplot \"p [160 10]"), "");
  EXPECT_EQ(Run("plot [0 0]"), "!PLOT NOT SELECTED");
  EXPECT_EQ(Run("print plotcol [0 0]"), "!PLOT NOT SELECTED");
  EXPECT_EQ(Run("selectplot \"nosuch"), "!NO SUCH PLOT (nosuch)");
  EXPECT_EQ(Run("selectplot [p]"), "!I NEED A VALUE");
  ASSERT_EQ(Run("selectplot \"P print plotcol [0 0]"), "0\r\n");
  EXPECT_EQ(Run("plot [1 2 3 4]"), "!ARGUMENT SHOULD BE LIST OF 2-3");
  EXPECT_EQ(Run("unplot \"x"), "!unplot needs position");
  // -1 wraps to 255, beyond the width of 160, and leaves no cell; -100 wraps to 156 and 300 to 44,
  // which both fit.
  ASSERT_EQ(Run("setfc 5 plot [-1 0] plot [-100 0] plot [300 1]"), "");
  EXPECT_EQ(Cells("p"), (std::vector<TurtleGridPos>{{44, 1, 0}, {156, 0, 0}}));
  EXPECT_EQ(Run("print plotcol [156 0]"), "5\r\n");
  ASSERT_EQ(Run("unplot [156 0] print plotcol [156 0]"), "0\r\n");
  // Each turtle has its own selection.
  ASSERT_EQ(Run("newturtle \"bob"), "");
  EXPECT_EQ(Run("plot [0 0]", "bob"), "!PLOT NOT SELECTED");
}

TEST_F(PlotPrims, LinesWalkTheLongestAxis) {
  struct Case {
    std::string size, from, to;
    std::vector<TurtleGridPos> cells;
  };
  // The shorter axis steps once it is more than half a cell behind, and an exact half stays on the
  // side of the start. So [0 0] to [4 2] has y 0 at x 1, while the reverse line has y 1 there. In
  // the solid case z leads, and x and y step together at z 3, where they are due 0.6.
  for (const Case& c : std::vector<Case>{
           {"[10 10]", "[0 0]", "[0 0]", {{0, 0, 0}}},
           {"[10 10]", "[0 0]", "[4 2]", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 2, 0}}},
           {"[10 10]", "[4 2]", "[0 0]", {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 2, 0}, {4, 2, 0}}},
           {"[16 16 16]",
            "[0 0 0]",
            "[1 1 5]",
            {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 1, 3}, {1, 1, 4}, {1, 1, 5}}},
           // Far end points wrap into the plot; the walk stays bounded.
           {"[10 10]", "[-1 0]", "[1 0]", {{0, 0, 0}, {1, 0, 0}}},
       }) {
    // Making the plot anew for each case drops the cells of the line before.
    ASSERT_EQ(Run("newplot \"l " + c.size + " selectplot \"l setfc 2"), "");
    ASSERT_EQ(Run("plotline " + c.from + " " + c.to), "") << c.from << c.to;
    EXPECT_EQ(Cells("l"), c.cells) << c.from << " " << c.to;
  }
  // Only has to finish without error: a walk over all billion steps would hang the test.
  ASSERT_EQ(Run("plotline [0 0] [1000000000 0]"), "");
  EXPECT_EQ(Run("plotline [0 0] \"x"), "!ARGUMENT SHOULD BE LIST OF 2-3");
}

TEST_F(PlotPrims, ChangesRedrawEveryTurtleThatPlacedThePlot) {
  ASSERT_EQ(Run("newturtle \"bob newplot \"Board [4 4]"), "");
  ASSERT_EQ(Run("selectplot \"Board placeplot \"board [10 10]"), "");
  ASSERT_EQ(Run("placeplot \"BOARD [10 10 5]", "bob"), "");
  // "Board", "board" and "BOARD" are one plot.
  EXPECT_EQ(types::ListGrids(), (std::vector<std::string>{"board"}));
  const size_t verireBefore = Vectors("verire"), bobBefore = Vectors("bob");
  ASSERT_EQ(Run("setfc 4 plot [0 0] plot [3 3]"), "");
  EXPECT_GT(Vectors("verire"), verireBefore);
  EXPECT_GT(Vectors("bob"), bobBefore) << "bob placed the plot and is redrawn too";
  const size_t shown = Vectors("verire");
  ASSERT_EQ(Run("hideplot \"board"), "");
  EXPECT_LT(Vectors("verire"), shown);
  EXPECT_EQ(Cells("board").size(), 2u) << "hiding keeps the cells";
  ASSERT_EQ(Run("showplot \"board"), "");
  // The same count as before hiding shows that the picture came back whole.
  EXPECT_EQ(Vectors("verire"), shown);
  EXPECT_EQ(Run("placeplot \"board [1]"), "!2ND ARGUMENT SHOULD BE LIST SIZE 2-3");
  EXPECT_EQ(Run("placeplot \"nosuch [1 1]"), "!NO SUCH PLOT (nosuch)");
  EXPECT_EQ(Run("clearplot [board]"), "!I NEED A VALUE");

  ASSERT_EQ(Run("clearplot \"board"), "");
  EXPECT_TRUE(Cells("board").empty());
  EXPECT_EQ(Grid("board")->Max, (TurtleGridPos{4, 4, 1}));
  // Clearing leaves the placement on the track, so the later 0 is the work of deleteplot alone.
  ASSERT_EQ(Placements("verire", "board"), 1u);
  ASSERT_EQ(Run("deleteplot \"Board"), "");
  // The selection outlives the plot, so the error names the missing plot and does not say that
  // none is selected.
  EXPECT_EQ(Run("print plotcol [0 0]"), "!NO SUCH PLOT (board)");
  EXPECT_EQ(Placements("verire", "board"), 0u);
  EXPECT_EQ(Placements("bob", "board"), 0u);
  EXPECT_EQ(Run("deleteplot \"board"), "!NO SUCH PLOT (board)");
}

TEST_F(PlotPrims, PlotFilesRoundTripAndBadFilesChangeNothing) {
  ASSERT_EQ(Run("newplot \"e [3 2] saveplot \"empty \"e"), "");
  // An empty, visible plot is saved as its size alone, with no points or hidden entry.
  EXPECT_EQ(files::testsupport::Slurp(Guest("local/me/empty.grd")), R"({"max":"3,2,1"})");
  ASSERT_EQ(Run("loadplot \"empty \"Other"), "");
  ASSERT_TRUE(Grid("other"));
  EXPECT_EQ(Grid("other")->Max, (TurtleGridPos{3, 2, 1}));
  EXPECT_TRUE(Cells("other").empty());
  EXPECT_EQ(Run("saveplot \"x \"nosuch"), "!NO SUCH PLOT (nosuch)");
  EXPECT_EQ(Run("saveplot \"x"), "!saveplot needs file plot");

  ASSERT_EQ(Run("selectplot \"e setfc 9 plot [2 1] hideplot \"e saveplot \"full.json \"e"), "");
  EXPECT_EQ(files::testsupport::Slurp(Guest("local/me/full.json")),
            R"({"max":"3,2,1","points":{"2,1,0":9},"hidden":true})");

  struct Case {
    std::string file, error;
    TurtleGridPos max;
    int64_t emptyCell;
  };
  // Sizes from a file wrap to bytes, so 300 gives 44, but newplot's limits don't apply and 200
  // stays. 0x10 is read as hexadecimal 16 and 010 as octal 8. The two bad files must leave the [3
  // 2] plot made before the load.
  for (const Case& c : std::vector<Case>{
           {R"({"max":"3,2,1","points":{"1,2":4}})", "TurtleGridPos key error", {3, 2, 1}, 0},
           {R"({"max":"300,10,1"})", "", {44, 10, 1}, 0},
           {R"({"max":"200,200,200","empty":7})", "", {200, 200, 200}, 7},
           {R"({"max":"0x10,7,010"})", "", {16, 7, 8}, 0},
           {"not json", "json: a plot is not an object", {3, 2, 1}, 0},
       }) {
    Put("local/me/in.grd", c.file);
    ASSERT_EQ(Run("newplot \"in [3 2]"), "");
    const std::string got = Run("loadplot \"in \"IN");
    EXPECT_EQ(got, c.error.empty() ? "" : "!" + c.error) << c.file;
    EXPECT_EQ(Grid("in")->Max, c.max) << c.file;
    // No case stores a cell at [5 5], so this reads the plot's Empty value, 7 where the file sets
    // it.
    EXPECT_EQ(Run("selectplot \"in print plotcol [5 5]"), std::to_string(c.emptyCell) + "\r\n");
  }
  EXPECT_NE(Run("loadplot \"missing \"in"), "");
}

}  // namespace
}  // namespace gq::logo
