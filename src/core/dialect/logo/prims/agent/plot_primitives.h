#pragma once
// The plot primitives: small named grids of coloured cells in the process-wide grid store, made,
// selected per turtle, filled cell by cell or by lines, cleared, shown, hidden, deleted, placed
// in front of a turtle, and saved to and loaded from files.
//
// Cells are changed under the grid store's lock (types::GridMutex), never while a turtle's track
// lock is held: the replay takes the track lock first and the grid lock inside it.

#include <string>
#include <string_view>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"

namespace gq::logo {

// The turtle variable that holds the selected plot's name.
inline constexpr std::string_view kSelectedPlotVar = "__grid_name__";

// Largest flat and solid plots newplot makes.
inline constexpr int64_t kMaxFlatPlot = 160;
inline constexpr int64_t kMaxSolidPlot = 16;

}  // namespace gq::logo
