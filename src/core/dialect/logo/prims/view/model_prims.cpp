/*
 * Turns a Logo list into the turtle commands it records, and makes throwaway names for models
 * built from lists.
 */
#include "core/dialect/logo/prims/view/model_prims.h"

#include <string>

#include "core/dialect/logo/exec/build_track.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"
#include "random/thread_random.h"

namespace gq::logo {

Result<types::TurtleTrack> TrackFromList(LogoDriver& d, types::Turtle& caller,
                                         const types::TokenPtr& list, bool noCache) {
  if (!list || !list->List || types::Size(list->List) == 0) return types::TurtleTrack{};
  auto built = BuildTrack(d, caller, list->List, noCache);
  if (!built) return std::unexpected(built.error());
  // A build can succeed with a null track, which becomes an empty one here, just as a null or
  // empty list does.
  return *built ? types::TurtleTrack(**built) : types::TurtleTrack{};
}

std::string TemporaryModelName() { return "_" + random::RandomLetters(16); }

}  // namespace gq::logo
