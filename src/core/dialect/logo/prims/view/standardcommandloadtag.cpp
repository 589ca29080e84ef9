// loadtag and savetag: a tag's commands written to a file in the model form, or read back into
// the track where the tag began (keeping its hidden mark) or at its end.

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
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

// Copies a tagged stretch of a turtle's track to a file, or replaces that stretch with commands
// from one, using TurtleModel as the carrier in both directions. Loading decodes the whole file
// before it touches the track, then notes where the tag stood and whether it was hidden, deletes
// it, and puts the new commands in its place. The turtle is marked for a full render at the end.
class StandardCommandLOADTAG final : public ViewCommand {
 public:
  explicit StandardCommandLOADTAG(bool s) : save(s) {}
  const bool save;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    // The save flag doubles as the write flag of the path check, so loading asks for read access
    // and saving for write access.
    if (!pair) return std::unexpected(pair.error());
    // The path is checked before anything else is looked up.
    auto checked = resolveCheckedPath(d, types::AsString(pair->second), "tag", save);
    if (!checked) return std::unexpected(checked.error());
    const std::string path = *checked;
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    const std::string tag = types::AsString(pair->first);
    if (save) {
      types::TurtleModel m;
      m.Name = tag;
      m.Commands = types::track::ExtractTag(**t, tag);
      // An empty extract counts as a missing tag, so no file is written for it.
      if (m.Commands.empty()) return Fail("no such tag " + tag);
      auto text = types::ModelToJSON(m);
      if (!text) return std::unexpected(text.error());
      if (auto w =
              files::WriteBytesViaProvider(files::GetPath(path), files::GetFilename(path), *text);
          !w)
        return std::unexpected(w.error());
      return 0;
    }
    auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
    if (!record) return std::unexpected(record.error());
    types::TurtleModel loaded;
    if (auto s = types::ModelFromJSON(loaded, record->Content); !s)
      return std::unexpected(s.error());
    types::Turtle& turtle = **t;
    // The position must be read before DeleteTag, since afterwards the tag can no longer be found.
    // A negative value means the tag is not in the track.
    const int64_t at = types::track::FindFirstTag(turtle, tag);
    bool hidden = false;
    if (at >= 0) {
      // The track is read under the turtle's lock, and the index is tested again because the
      // search ran before this lock was taken. A null entry leaves hidden false. The lock ends
      // with this block, before the calls below that change the track.
      std::lock_guard lock(types::id::Lock(turtle));
      if (at < static_cast<int64_t>(types::track::Track(turtle).size()) &&
          types::track::Track(turtle)[at])
        hidden = types::track::Track(turtle)[at]->Hidden;
    }
    (void)types::track::DeleteTag(turtle, tag);
    // Every loaded command takes the old mark, whatever the file says: a tag that was hidden stays
    // hidden, and a tag that is new to the track comes in visible.
    for (auto& c : loaded.Commands) {
      if (c) c->Hidden = hidden;
    }
    // With no earlier position the commands go to the end; otherwise they go in at the old index.
    // If the tag was found at 12, the new stretch is injected at 12, so the commands before it
    // keep their places.
    if (at < 0) {
      types::track::AppendTrackWithTag(turtle, tag, loaded.Commands);
    } else if (auto s = types::track::InjectTrackWithTag(turtle, tag, at, loaded.Commands); !s) {
      return std::unexpected(s.error());
    }
    types::track::Rendered(turtle) = false;
    types::track::FullRender(turtle) = true;
    if (auto r = RenderFor(turtle); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandLOADTAG(bool save) {
  return std::make_shared<StandardCommandLOADTAG>(save);
}

}  // namespace gq::logo
