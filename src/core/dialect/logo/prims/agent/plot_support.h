#pragma once
// What the plot primitives and the plot files share: the command base, the store lookup and the
// redraw of the turtles that placed a plot.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"

namespace gq::types {
struct TurtleGrid;
}

namespace gq::logo {

class LogoDriver;

class PlotCommand : public LegacyCommand {
 public:
  virtual std::string Syntax() { return "TEXT"; }
};

// The plot of the name in any letter case; "NO SUCH PLOT (<lower-cased name>)".
Result<std::shared_ptr<types::TurtleGrid>> LookupPlot(const std::string& name);

// Every turtle whose replay drew the plot is marked for a full redraw; with erase its placements
// of the plot leave its track. strict: a turtle gone from the world meanwhile is an error.
Status MarkPlotUsers(LogoDriver& d, const std::string& key, bool erase, bool strict);

}  // namespace gq::logo
