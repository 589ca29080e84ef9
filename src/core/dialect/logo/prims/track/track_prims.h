#pragma once
// The track primitives: the statements behind a track, copying and appending tracks, plots as
// statements, frozen tracks and switching track rendering back on; and the merging of runs of
// simple motion statements.

#include <string>
#include <vector>

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

void BindTrackPrimitives(PrimitiveBindings& bindings);

// Merges each run of two-word motion statements of one kind ("fd 10", "bk 5") into one
// statement of their signed sum, dropping runs that sum to nothing; every other statement is
// kept as it stands.
std::vector<std::string> CollapseCommands(LogoDriver& driver,
                                          const std::vector<std::string>& statements);

}  // namespace gq::logo
