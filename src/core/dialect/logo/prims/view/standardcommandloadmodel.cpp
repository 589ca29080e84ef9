// loadmodel and savemodel: a model read from a file or a web address into the store, or a stored
// model written to a file.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_world.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

// Moves a model between the model store and a file, in the direction fixed by the save flag.
// Saving resolves the path, looks the model up by name and writes its JSON. Loading takes bytes
// from a web address or a file, decodes them into a fresh model, and only then stores it under the
// given name and redraws a turtle.
class StandardCommandLOADMODEL final : public ViewCommand {
 public:
  explicit StandardCommandLOADMODEL(bool s) : save(s) {}
  const bool save;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    if (!pair) return std::unexpected(pair.error());
    const std::string name = types::AsString(pair->first);
    const std::string source = types::AsString(pair->second);
    if (save) {
      // The path is resolved for writing before the model is looked up, so a bad path is reported
      // first even when the name is unknown too.
      auto checked = resolveCheckedPath(d, source, "mdl", true);
      if (!checked) return std::unexpected(checked.error());
      const std::string path = *checked;
      auto model = types::GetModelByName(name);
      if (!model) return std::unexpected(model.error());
      auto text = types::ModelToJSON(**model);
      if (!text) return std::unexpected(text.error());
      if (auto w =
              files::WriteBytesViaProvider(files::GetPath(path), files::GetFilename(path), *text);
          !w)
        return std::unexpected(w.error());
      return 0;
    }
    std::string bytes;
    if (IsRemoteAddress(source)) {
      auto body = fetchHTTP(source);
      if (!body) return std::unexpected(body.error());
      bytes = std::move(*body);
    } else {
      // Only a source that is not a remote address is resolved as a path, here with the flag for
      // reading.
      auto checked = resolveCheckedPath(d, source, "mdl", false);
      if (!checked) return std::unexpected(checked.error());
      const std::string path = *checked;
      auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
      if (!record) return std::unexpected(record.error());
      bytes = std::move(record->Content);
    }
    // Decoding goes into a new object, not the stored one, so JSON that fails to decode returns
    // before SetModelByName and leaves the store as it was.
    auto model = std::make_shared<types::TurtleModel>();
    model->Name = name;
    if (auto s = types::ModelFromJSON(*model, bytes); !s) return std::unexpected(s.error());
    if (auto s = types::SetModelByName(name, model); !s) return std::unexpected(s.error());
    // A missing turtle is no error here: the model is already stored and the command still returns
    // 0. When there is a turtle, a failed render is reported, though the model stays in the store.
    if (auto t = CallTurtle(d, handed); t) {
      if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandLOADMODEL(bool save) {
  return std::make_shared<StandardCommandLOADMODEL>(save);
}

}  // namespace gq::logo
