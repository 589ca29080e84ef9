// loadtrack: a drawing file, from the file system or an address, into the current turtle.

#include <nlohmann/json.hpp>

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"
#include "core/types/world/vector.h"
#include "core/types/world/vector_buffer.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "log/log.h"
#include "utils/json_bounded.h"

namespace gq::logo {
namespace {

// The file's values without the keys that belong to the world rather than the drawing: the
// turtle's name and roles, and its queued bus messages.
Result<std::string> DrawingOnly(const std::string& bytes) {
  nlohmann::json doc = utils::ParseJsonBounded(bytes);
  if (doc.is_discarded() || !doc.is_object()) return Fail("not a drawing file");
  for (auto it = doc.begin(); it != doc.end();) {
    const std::string key = types::LowerCase(it.key());
    if (key == "name" || key == "iscamera" || key == "islight" || key == "busmessages") {
      it = doc.erase(it);
    } else {
      ++it;
    }
  }
  return doc.dump();
}

class StandardCommandLOADPIC final : public ViewCommand {
 public:
  explicit StandardCommandLOADPIC(bool currentOnly) : CurrentOnly(currentOnly) {}
  const bool CurrentOnly;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto v = OneInput(in);
    if (!v) return std::unexpected(v.error());
    const std::string name = types::AsString(*v);
    std::string bytes;
    if (name.starts_with("http://") || name.starts_with("https://")) {
      auto body = fetchHTTP(name);
      if (!body) return std::unexpected(body.error());
      bytes = std::move(*body);
    } else {
      auto checked = resolveCheckedPath(d, name, "gqf", false);
      if (!checked) return std::unexpected(checked.error());
      const std::string path = *checked;
      log::Println("filename to load is " + path);
      auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
      if (!record) return std::unexpected(record.error());
      bytes = std::move(record->Content);
    }
    if (!CurrentOnly) {
      auto world = types::VBuffer(ViewSlot(d));
      if (!world) return Fail("no such turtle");
      if (auto r = world->FromJSON(bytes); !r) return std::unexpected(r.error());
      return 0;
    }
    auto found = CurrentTurtle(d);
    if (!found) return std::unexpected(found.error());
    types::Turtle& t = **found;
    auto drawing = DrawingOnly(bytes);
    if (!drawing) return std::unexpected(drawing.error());
    // A scratch turtle takes the file first, so that a file that does not decode leaves the
    // current turtle as it was.
    auto scratch =
        types::NewTurtle(std::make_shared<types::VectorTrack>(), nullptr, false, false, "scratch");
    if (auto r = types::life::FromJSON(*scratch, *drawing); !r) {
      log::Println("result of turtle update = " + r.error().Message);
      return std::unexpected(r.error());
    }
    // The name and roles are copied first: a reset starts from the pristine fields.
    const std::string keepName = types::id::Name(t);
    const bool light = types::view::IsLight(t), camera = types::view::IsCamera(t);
    types::life::InitReset(t, keepName, types::track::vb(t), types::id::World(t).lock(), light,
                           camera, true);
    auto r = types::life::FromJSON(t, *drawing);
    log::Println("result of turtle update = " + (r ? std::string("ok") : r.error().Message));
    types::track::Rendered(t) = false;
    types::track::FullRender(t) = true;
    types::track::ForceSync(t) = true;
    (void)RenderFor(t);
    if (EntOf(d)) EntOf(d)->SetNeedsPrompt(true);
    if (!r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandLOADPIC(bool currentOnly) {
  return std::make_shared<StandardCommandLOADPIC>(currentOnly);
}

}  // namespace gq::logo
