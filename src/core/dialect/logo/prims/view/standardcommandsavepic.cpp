// savetrack: the current turtle's drawing (its state and track) to a drawing file.

#include <string>

#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/world/vector_buffer.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

// Serialises either the current turtle or the whole vector world of the view slot to JSON and
// writes it to one file. The path is completed and checked for writing before any state is read,
// and the file is written only once the JSON is ready.
class StandardCommandSAVEPIC final : public ViewCommand {
 public:
  explicit StandardCommandSAVEPIC(bool currentOnly) : CurrentOnly(currentOnly) {}
  // StandardCommandLOADPIC has the same flag, and a file should be read with the value it was
  // written with: true means one turtle's JSON, false the whole world's.
  const bool CurrentOnly;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto v = OneInput(in);
    if (!v) return std::unexpected(v.error());
    const std::string path = PictureFilePath(d, types::AsString(*v), "gqf");
    if (auto ok = CheckLogoPath(path, true); !ok) return std::unexpected(ok.error());
    Result<std::string> bytes;
    if (CurrentOnly) {
      auto t = CurrentTurtle(d);
      if (!t) return std::unexpected(t.error());
      // The turtle's JSON is written as it comes; StandardCommandLOADPIC drops the name, the roles
      // and the queued messages when it reads a file into a turtle.
      bytes = types::life::ToJSON(**t);
    } else {
      auto world = types::VBuffer(ViewSlot(d));
      if (!world) return Fail("no such turtle");
      bytes = world->ToJSON();
    }
    // Both branches leave their result in bytes, so this one check covers a failure of either
    // serialiser.
    if (!bytes) return std::unexpected(bytes.error());
    if (auto w =
            files::WriteBytesViaProvider(files::GetPath(path), files::GetFilename(path), *bytes);
        !w)
      return std::unexpected(w.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSAVEPIC(bool currentOnly) {
  return std::make_shared<StandardCommandSAVEPIC>(currentOnly);
}

}  // namespace gq::logo
