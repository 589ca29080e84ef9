#include "core/dialect/logo/prims/view/model_prims.h"

#include <random>
#include <string>

#include "core/dialect/logo/exec/build_track.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {

Result<types::TurtleTrack> TrackFromList(LogoDriver& d, types::Turtle& caller,
                                         const types::TokenPtr& list, bool noCache) {
  if (!list || !list->List || types::Size(list->List) == 0) return types::TurtleTrack{};
  auto built = BuildTrack(d, caller, list->List, noCache);
  if (!built) return std::unexpected(built.error());
  return *built ? types::TurtleTrack(**built) : types::TurtleTrack{};
}

std::string TemporaryModelName() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
  std::string name = "_";
  for (int i = 0; i < 16; ++i) name += kLetters[pick(rng)];
  return name;
}

}  // namespace gq::logo
