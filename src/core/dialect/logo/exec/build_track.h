#pragma once
// Built tracks: a Logo command list run on a hidden scratch turtle that draws nothing, and the
// turtle commands the run recorded. Models, pre-models and tag replacements are made from them.
//
// Built lists are kept in a process-wide cache for the rest of the command line, keyed by the
// list's text; line entry empties it after each line. Lists that read variables (":"), draw at
// random ("rand") or call a procedure of the caller's own are never cached, since the same text
// may build something else. Cached lists are shared and never changed.
//
// Threads: the cache has its own reader/writer lock, held only for a lookup or a store. Builds
// for one caller take the caller's build lock (Turtle::buildMu) for the whole run, so two
// drivers never share a scratch turtle's track; builds for different callers run at once.

#include <memory>
#include <string>

#include "core/errors/error.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_command.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;

using BuiltTrack = std::shared_ptr<const types::TurtleTrack>;

// The cache key of a command list and whether the list may be cached at all.
struct TrackKey {
  std::string Text;
  bool Cacheable = false;
};
TrackKey btcKey(const types::TokenListPtr& commands);

// Runs the commands for the caller and returns what they recorded (an empty track when they
// recorded nothing). With noCache the cache is not consulted, though a cacheable result is still
// stored. A failed run returns its error, whether or not it recorded anything; nothing is cached
// then. The driver's turtle, its current turtle and the slot's suspend-render flag are as they
// were afterwards, however the build ends.
Result<BuiltTrack> BuildTrack(LogoDriver& d, types::Turtle& caller,
                              const types::TokenListPtr& commands, bool noCache);

// Empties the cache.
void PurgeTrackCache();

// Most lists the cache keeps between two purges; a store into a full cache empties it first, so
// a long line that builds many different lists holds bounded memory.
inline constexpr size_t kMaxCachedTracks = 1024;

}  // namespace gq::logo
