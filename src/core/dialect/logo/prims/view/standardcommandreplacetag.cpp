// replacetag: the stretch of a tag replaced by the commands a Logo list draws; an empty list
// removes the stretch and its markers.

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/tag_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"
#include "files/pathspace.h"

namespace gq::logo {
namespace {

// Swaps the contents of a tag in the current turtle's track for newly built commands. Name and
// list are checked first, then the list is built into a track and copied under the tag, and only
// after that are ClearTag and SpliceTrack applied to the turtle. The track is then marked for a
// full render and drawn.
class StandardCommandREPLACETAG final : public ViewCommand {
 public:
  std::string Syntax() override { return "GRAPHICS"; }
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT NAME THEN LIST");
    if (!pair) return std::unexpected(pair.error());
    const std::string tag = types::AsString(pair->first);
    // An empty name is refused here, before any track work, because the tag is the only thing that
    // says which stretch to replace.
    if (tag.empty()) return Fail("TAG NAME EXPECTED");
    if (pair->second->Type != types::TokenType::LIST) return Fail("LIST EXPECTED");
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    types::Turtle& turtle = **t;
    // Building comes before ClearTag so that an error in the list returns while the tag still has
    // its old contents.
    auto built = TrackFromList(d, turtle, pair->second, true);
    if (!built) return std::unexpected(built.error());
    // The copy carries the tag, and an empty build is passed on as well: it is how the caller
    // removes the stretch.
    const types::TurtleTrack commands = types::CopyTrackWithTag(*built, tag);
    if (auto s = types::track::ClearTag(turtle, tag); !s) return std::unexpected(s.error());
    // Without commands the span goes with its markers.
    if (auto s = types::track::SpliceTrack(turtle, commands, tag); !s)
      return std::unexpected(s.error());
    // Both flags are set before Render, so the turtle no longer counts as rendered and the whole
    // track is asked for, not just what was added.
    types::track::Rendered(turtle) = false;
    types::track::FullRender(turtle) = true;
    if (auto r = types::track::Render(turtle); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandREPLACETAG() {
  return std::make_shared<StandardCommandREPLACETAG>();
}

}  // namespace gq::logo
