// copytag and clonetag: a tag's commands appended to another turtle's track under the same tag,
// or to the same track under a new one.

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

// The first input names the tag to copy. The second is a new tag when CloneToSame is set, and
// otherwise the name of the turtle that receives the copy.
class StandardCommandCOPYTAG final : public ViewCommand {
 public:
  explicit StandardCommandCOPYTAG(bool same) : CloneToSame(same) {}
  const bool CloneToSame;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    if (!pair) return std::unexpected(pair.error());
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    const std::string tag = types::AsString(pair->first);
    const std::string target = types::AsString(pair->second);
    // The commands are gathered into a separate track before anything is appended, so cloning does
    // not walk the same track it is extending.
    types::TurtleTrack copies = types::track::ExtractTag(**t, tag);
    // A tag with no commands is treated as unknown, and neither track is touched.
    if (copies.empty()) return Fail("NO SUCH TAG");
    if (CloneToSame) {
      // With inputs "wing" and "fin", the commands under "wing" are appended to this track again
      // under "fin".
      types::track::AppendTrackWithTag(**t, target, copies);
    } else {
      bool known = false;
      // The name must match a turtle in this world exactly; checking the list first gives an
      // unknown name its own refusal before WorldTurtle is asked for it.
      for (const std::string& n : WorldTurtleNames(d)) known = known || n == target;
      if (!known) return Fail("NO SUCH TURTLE");
      auto other = WorldTurtle(d, target);
      if (!other) return std::unexpected(other.error());
      types::track::AppendTrackWithTag(**other, tag, copies);
    }
    // Runs after the append, so a render error is reported with the copied commands already in the
    // track, and repeating the call would add them again.
    if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandCOPYTAG(bool cloneToSame) {
  return std::make_shared<StandardCommandCOPYTAG>(cloneToSame);
}

}  // namespace gq::logo
