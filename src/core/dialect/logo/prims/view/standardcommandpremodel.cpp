// setpremodel: the commands a turtle replays before its model; an empty list clears them.

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

// Builds a track from a Logo list and installs it as the current turtle's premodel, or clears the
// premodel when the track is empty. The list is turned into commands before anything on the
// turtle's premodel is replaced, so a list that fails to build leaves the old one in place.
class StandardCommandPREMODEL final : public ViewCommand {
 public:
  std::string Syntax() override { return "GRAPHICS"; }
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value || (*value)->Type != types::TokenType::LIST) return Fail("EXPECT LIST");
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    auto commands = TrackFromList(d, **t, *value, false);
    if (!commands) return std::unexpected(commands.error());
    // The test is on the built track, not on the typed list, so a list that yields no commands
    // clears the premodel too.
    if (commands->empty()) {
      types::shapes::ClearPreModel(**t);
    } else {
      // The built track and the list it came from are replaced under one lock, so code holding
      // that lock sees a matching pair. The lock is released before the render below.
      std::lock_guard lock(types::id::Lock(**t));
      types::shapes::PreModel(**t) = std::move(*commands);
      types::shapes::PreModelCommands(**t) = (*value)->List;
    }
    types::track::ForceSync(**t) = true;
    types::track::Rendered(**t) = false;
    if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandPREMODEL() {
  return std::make_shared<StandardCommandPREMODEL>();
}

}  // namespace gq::logo
