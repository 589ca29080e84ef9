// newplot, selectplot, plot, unplot, plotline, plotcol, clearplot, deleteplot, showplot,
// hideplot and placeplot: the cells of the plots in the grid store, and their placement in front
// of a turtle.

#include "core/dialect/logo/prims/agent/plot_primitives.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/agent/plot_support.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TurtleGrid;

constexpr std::string_view kListOf23 = "ARGUMENT SHOULD BE LIST OF 2-3";

// Coordinates are held as full signed integers and not yet wrapped: most commands wrap them to
// bytes later, but plotline needs the true end points.
struct Cell {
  int64_t X = 0, Y = 0, Z = 0;
};

// A position list [x y] or [x y z], each item's integer reading; none for anything else.
std::optional<Cell> CellOf(const TokenPtr& t) {
  if (!t || t->Type != types::TokenType::LIST || !t->List) return std::nullopt;
  const int64_t n = types::Size(t->List);
  if (n < 2 || n > 3) return std::nullopt;
  // A two-item list gets Z 0, which is the single layer of a flat plot.
  Cell c{types::AsInteger(t->List->Get(0)), types::AsInteger(t->List->Get(1)), 0};
  if (n == 3) c.Z = types::AsInteger(t->List->Get(2));
  return c;
}

// Keeps the low eight bits, so values wrap instead of being limited: 300 becomes 44, -1 becomes
// 255 and -100 becomes 156.
int64_t Byte(int64_t v) { return v & 0xFF; }

// The key of a cell in Points. It wraps exactly as plot does, so unplot [-100 0] and plotcol [-100
// 0] reach the cell that plot [-100 0] filled, at 156.
types::TurtleGridPos PosOf(const Cell& c) {
  return {static_cast<uint8_t>(Byte(c.X)), static_cast<uint8_t>(Byte(c.Y)),
          static_cast<uint8_t>(Byte(c.Z))};
}

// The name of the turtle's selected plot, lower-cased; "PLOT NOT SELECTED" when none is.
Result<std::string> SelectedPlot(LogoDriver& d) {
  const VarFound found = GetVar(d, kSelectedPlotVar);
  if (!found.Value) return Fail("PLOT NOT SELECTED");
  return types::LowerCase(types::AsString(found.Value));
}

// The current turtle's fill colour as the last render left it.
Result<int64_t> FillColour(LogoDriver& d) {
  auto t = CurrentTurtle(d);
  if (!t) return std::unexpected(t.error());
  // The pen state belongs to the turtle and is copied out under its lock, which is released on
  // return, before callers take the grid lock.
  std::lock_guard lock(types::id::Lock(*(*t)));
  return static_cast<int64_t>(types::motion::LastPenState(*(*t)).FillColor);
}

// Callers run this last, after changing the store and marking the plot's users. Without a current
// turtle it succeeds, since the change itself has been made.
Status RenderWorld(LogoDriver& d) {
  auto t = CurrentTurtle(d);
  if (!t) return {};
  return RenderFor(**t);
}

// A single input that is not a list.
Result<TokenPtr> NameInput(const types::TokenList& in) {
  // A list is refused, so selectplot [p] gives the same error as a missing value and is not read
  // as a name.
  auto v = OneInput(in);
  if (!v || !*v || (*v)->Type == types::TokenType::LIST) return Fail(std::string(kNeedValue));
  return *v;
}

// Makes an empty plot from a name and a list of two or three sizes, and puts it in the store in
// place of any plot of that name. Turtles that selected the old plot then work on the new one,
// because a selection is only a name.
class StandardCommandDEFGRID final : public PlotCommand {
 public:
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    if (!pair) return std::unexpected(pair.error());
    const TokenPtr& size = pair->second;
    // n stays 0 when there is no list to measure, so the check below can test type and length
    // together without touching a null list.
    const int64_t n = size && size->List ? types::Size(size->List) : 0;
    if (!size || size->Type != types::TokenType::LIST || n < 2 || n > 3)
      return Fail("2ND ARGUMENT SHOULD BE LIST OF 2-3");
    // The number of sizes given decides the limit: two make a flat plot of up to 160 a side, three
    // a solid one of up to 16.
    const int64_t limit = n == 2 ? kMaxFlatPlot : kMaxSolidPlot;
    auto axis = [&](int64_t i) {
      // The size wraps to a byte first and is limited after that, so 300 gives 44 and not 160,
      // while 200 gives 160 in a flat plot and 20 gives 16 in a solid one. The result is at most
      // 160, so it fits the cast.
      return static_cast<uint8_t>(std::min(Byte(types::AsInteger(size->List->Get(i))), limit));
    };
    auto grid = std::make_shared<TurtleGrid>();
    // A flat plot is one layer deep, which makes Z 0 its only layer.
    grid->Max = {axis(0), axis(1), n == 3 ? axis(2) : uint8_t{1}};
    types::SetGridByName(types::AsString(pair->first), std::move(grid));
    return 0;
  }
};

class StandardCommandSELECTGRID final : public PlotCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto name = NameInput(in);
    if (!name) return std::unexpected(name.error());
    // The plot must exist when it is selected, but only its name is kept. Later commands look it
    // up again and report it missing if it has been deleted since.
    if (auto g = LookupPlot(types::AsString(*name)); !g) return std::unexpected(g.error());
    // The name is stored as typed; SelectedPlot lower-cases it on each read.
    SetVar(d, std::string(kSelectedPlotVar), *name, true);
    return 0;
  }
};

class StandardCommandPLOTGRID final : public PlotCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    // The selection is checked before the position, so a turtle with no selected plot hears about
    // that first, whatever it passed.
    auto name = SelectedPlot(d);
    if (!name) return std::unexpected(name.error());
    auto v = OneInput(in);
    // A missing input and a malformed position both end up as no cell, and share one error.
    std::optional<Cell> cell = v ? CellOf(*v) : std::nullopt;
    if (!cell) return Fail(std::string(kListOf23));
    // The colour is fetched before the grid lock is taken, so the turtle's lock and the grid lock
    // are never held together here.
    auto colour = FillColour(d);
    if (!colour) return std::unexpected(colour.error());
    auto grid = LookupPlot(*name);
    if (!grid) return std::unexpected(grid.error());
    {
      // The position is wrapped before Plot sees it. In a plot 160 wide, [300 1] fills [44 1],
      // while [-1 0] becomes [255 0], lies outside and leaves no cell.
      std::lock_guard cells(types::GridMutex());
      (*grid)->Plot(Byte(cell->X), Byte(cell->Y), Byte(cell->Z), *colour);
    }
    // Marking takes the lock of each turtle in turn, so it runs after the block above has let go
    // of the grid lock.
    if (auto s = MarkPlotUsers(d, *name, false, false); !s) return std::unexpected(s.error());
    return CommandResult(RenderWorld(d));
  }
};

class StandardCommandUNPLOTGRID final : public PlotCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto v = OneInput(in);
    std::optional<Cell> cell = v ? CellOf(*v) : std::nullopt;
    // Here the position is checked before the selection, the reverse of plot, so a call wrong in
    // both ways reports the position.
    if (!cell) return Fail("EXPECT LIST");
    auto name = SelectedPlot(d);
    if (!name) return std::unexpected(name.error());
    auto grid = LookupPlot(*name);
    if (!grid) return std::unexpected(grid.error());
    {
      // Cells beyond the size (from a plot file) can be emptied too.
      std::lock_guard cells(types::GridMutex());
      (*grid)->Points.erase(PosOf(*cell));
    }
    if (auto s = MarkPlotUsers(d, *name, false, false); !s) return std::unexpected(s.error());
    return CommandResult(RenderWorld(d));
  }
};

// Draws a line of cells in the turtle's fill colour on its selected plot. Everything that can be
// refused is checked before the grid is touched, so a bad end point draws nothing.
class StandardCommandPLOTLINE final : public PlotCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto name = SelectedPlot(d);
    if (!name) return std::unexpected(name.error());
    auto pair = PairInput(in, "EXPECT LIST, LIST");
    if (!pair) return std::unexpected(pair.error());
    const std::optional<Cell> from = CellOf(pair->first), to = CellOf(pair->second);
    if (!from || !to) return Fail(std::string(kListOf23));
    auto colour = FillColour(d);
    if (!colour) return std::unexpected(colour.error());
    auto grid = LookupPlot(*name);
    if (!grid) return std::unexpected(grid.error());
    {
      // The end points go in unwrapped, unlike those of plot: wrapping -1 to 255 first would turn
      // a short line around the origin into a long one the other way.
      std::lock_guard cells(types::GridMutex());
      (*grid)->Line(from->X, from->Y, from->Z, to->X, to->Y, to->Z, *colour, true);
    }
    // This is the one strict call: a turtle that can't be fetched ends the marking with an error,
    // though the line is already in the plot.
    if (auto s = MarkPlotUsers(d, *name, false, true); !s) return std::unexpected(s.error());
    return CommandResult(RenderWorld(d));
  }
};

// Empties a plot, or with Erase removes it altogether. Emptying keeps its size and its placements;
// removing takes it out of the store and off the tracks of the turtles that placed it.
class StandardCommandCLEARGRID final : public PlotCommand {
 public:
  explicit StandardCommandCLEARGRID(bool erase) : Erase(erase) {}
  const bool Erase;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto name = NameInput(in);
    if (!name) return std::unexpected(name.error());
    const std::string key = types::LowerCase(types::AsString(*name));
    auto grid = LookupPlot(key);
    // The lookup also serves the erasing branch, which has no use for the grid itself: deleting an
    // unknown plot is an error, not a silent success.
    if (!grid) return std::unexpected(grid.error());
    if (Erase) {
      // Storing null under a name removes it, so a later lookup finds no such plot.
      types::SetGridByName(key, nullptr);
    } else {
      std::lock_guard cells(types::GridMutex());
      (*grid)->Clear();
    }
    // Erase is passed on so that no turtle keeps a placement of a plot that is gone.
    if (auto s = MarkPlotUsers(d, key, Erase, false); !s) return std::unexpected(s.error());
    return CommandResult(RenderWorld(d));
  }
};

// Hides or shows a plot for every turtle that placed it, since the flag sits on the shared grid.
// The cells stay, so showing it again brings back the same picture.
class StandardCommandSHGRID final : public PlotCommand {
 public:
  explicit StandardCommandSHGRID(bool hide) : Hide(hide) {}
  const bool Hide;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto name = NameInput(in);
    if (!name) return std::unexpected(name.error());
    const std::string key = types::LowerCase(types::AsString(*name));
    auto grid = LookupPlot(key);
    if (!grid) return std::unexpected(grid.error());
    {
      std::lock_guard cells(types::GridMutex());
      (*grid)->SetHidden(Hide);
    }
    if (auto s = MarkPlotUsers(d, key, false, false); !s) return std::unexpected(s.error());
    return CommandResult(RenderWorld(d));
  }
};

class StandardCommandPLACEGRID final : public PlotCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    if (!pair) return std::unexpected(pair.error());
    const TokenPtr& size = pair->second;
    const int64_t n = size && size->List ? types::Size(size->List) : 0;
    if (!size || size->Type != types::TokenType::LIST || n < 2 || n > 3)
      return Fail("2ND ARGUMENT SHOULD BE LIST SIZE 2-3");
    // These are fractional numbers, not bytes, and neither wrap nor have a limit here. A missing
    // third one is 0.
    types::Vec3 cell{types::AsFloat(size->List->Get(0)), types::AsFloat(size->List->Get(1)),
                     n == 3 ? types::AsFloat(size->List->Get(2)) : 0.0};
    // The placement is recorded under the lower-cased name. MarkPlotUsers compares names exactly,
    // so a placement under "Board" would miss later changes to "board".
    const std::string key = types::LowerCase(types::AsString(pair->first));
    if (auto g = LookupPlot(key); !g) return std::unexpected(g.error());
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::shapes::PlaceGridWithSize(**t, key, cell);
    return CommandResult(RenderFor(**t));
  }
};

// Reads the colour of one cell of the selected plot. It changes nothing, so it marks no turtle and
// renders nothing.
class StandardFunctionGRIDPLOTCOL final : public GeometryFunction {
 public:
  StandardFunctionGRIDPLOTCOL() : GeometryFunction("GRIDPLOTCOL", 1) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>& in) override {
    auto name = SelectedPlot(d);
    if (!name) return std::unexpected(name.error());
    std::optional<Cell> cell = in.empty() ? std::nullopt : CellOf(in[0]);
    if (!cell) return Fail("EXPECT LIST");
    auto grid = LookupPlot(*name);
    if (!grid) return std::unexpected(grid.error());
    // Held until the return, because the iterator points into Points and another turtle's plot or
    // unplot could change the map.
    std::lock_guard cells(types::GridMutex());
    // No bounds test: a cell a plot file put beyond the size reads as stored.
    auto it = (*grid)->Points.find(PosOf(*cell));
    // A cell without an entry reads as the grid's own Empty value, which a plot file can set to
    // something other than 0.
    return IntToken(it == (*grid)->Points.end() ? (*grid)->Empty : it->second);
  }
};

}  // namespace

// Tells a store error, passed on as it is, from an absent plot, which the store reports as a null
// grid. On success the pointer is never null. The caller shares ownership, so the grid outlives a
// deletion by another turtle while in use.
Result<std::shared_ptr<TurtleGrid>> LookupPlot(const std::string& name) {
  auto g = types::GetGridByName(name);
  if (!g) return std::unexpected(g.error());
  if (!*g) return Fail("NO SUCH PLOT (" + types::LowerCase(name) + ")");
  return *g;
}

// Flags each turtle that placed the plot for a redraw, and with erase drops its placements first.
// The key must already be lower case. It renders nothing itself: callers follow it with
// RenderWorld.
Status MarkPlotUsers(LogoDriver& d, const std::string& key, bool erase, bool strict) {
  for (const std::string& name : WorldTurtleNames(d)) {
    auto t = WorldTurtle(d, name);
    if (!t) {
      // Without strict, a turtle that is listed but can't be fetched is skipped, so the rest are
      // still marked. With strict, those before it stay marked and those after it do not.
      if (strict) return std::unexpected(t.error());
      continue;
    }
    bool placed = false;
    {
      // Only the test for the placement needs the lock, so it is released before DeleteGrid is
      // called.
      std::lock_guard lock(types::id::Lock(*(*t)));
      placed = types::shapes::HasGrid(*(*t)).contains(key);
    }
    if (!placed) continue;
    if (erase) types::shapes::DeleteGrid(**t, key);
    // Sent to the window even when the redrawn list is no longer than before.
    types::track::ForceSync(*(*t)) = true;
    // Changing a cell adds nothing to the turtle's track, so these flags are what tell the next
    // render that the picture is out of date.
    types::track::Rendered(*(*t)) = false;
    types::track::FullRender(*(*t)) = true;
  }
  return {};
}

LegacyCommandPtr NewStandardCommandDEFGRID() { return std::make_shared<StandardCommandDEFGRID>(); }
LegacyCommandPtr NewStandardCommandSELECTGRID() {
  return std::make_shared<StandardCommandSELECTGRID>();
}
LegacyCommandPtr NewStandardCommandPLOTGRID() {
  return std::make_shared<StandardCommandPLOTGRID>();
}
LegacyCommandPtr NewStandardCommandUNPLOTGRID() {
  return std::make_shared<StandardCommandUNPLOTGRID>();
}
LegacyCommandPtr NewStandardCommandPLOTLINE() {
  return std::make_shared<StandardCommandPLOTLINE>();
}
LegacyCommandPtr NewStandardCommandCLEARGRID(bool erase) {
  return std::make_shared<StandardCommandCLEARGRID>(erase);
}
LegacyCommandPtr NewStandardCommandSHGRID(bool hide) {
  return std::make_shared<StandardCommandSHGRID>(hide);
}
LegacyCommandPtr NewStandardCommandPLACEGRID() {
  return std::make_shared<StandardCommandPLACEGRID>();
}
LegacyFunctionPtr NewStandardFunctionGRIDPLOTCOL() {
  return std::make_shared<StandardFunctionGRIDPLOTCOL>();
}

}  // namespace gq::logo
