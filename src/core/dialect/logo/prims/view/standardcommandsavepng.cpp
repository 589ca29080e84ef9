// savepict writes a screenshot of the window to a PNG file; snapshot keeps a capture of the
// scene as a named picture.

#include <string>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/prims/exports/scene_capture.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/formal_save.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

// Captures an image and either keeps it in the media store or writes it to a PNG file, depending
// on SaveToRef. The two branches use different sources, CapturePNGData for the store and
// ScreenShot for the file, and share only the optional name read at the start. A stored capture
// can then be listed, saved or deleted by the image commands.
class StandardCommandSAVEPNG final : public ViewCommand {
 public:
  explicit StandardCommandSAVEPNG(bool saveToRef) : SaveToRef(saveToRef) {}
  const bool SaveToRef;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    std::string name;
    // Missing input and a null result both leave the name empty; each branch below decides what
    // that means.
    if (in.Size() > 0) {
      auto v = ParseTokensForResult(in);
      if (!v) return std::unexpected(v.error());
      if (*v) name = types::AsString(*v);
    }
    if (SaveToRef) {
      auto png = CapturePNGData(d, 1280, 720, true);
      if (!png) return std::unexpected(png.error());
      // A snapshot needs no name, as a key is made up for it, while the file branch fails with
      // "EXPECT PATH".
      if (name.empty()) name = RandImageKey("snapshot");
      if (auto r = MEDIASTORE()->AddImage(name, std::vector<uint8_t>(png->begin(), png->end())); !r)
        return std::unexpected(r.error());
      return 0;
    }
    if (name.empty()) return Fail("EXPECT PATH");
    const std::string path = PictureFilePath(d, name, "png");
    // The path is checked before the screenshot is taken, so a refused path costs no capture.
    if (auto ok = CheckLogoPath(path, true); !ok) return std::unexpected(ok.error());
    auto png = ScreenShot(d);
    if (!png) return std::unexpected(png.error());
    if (auto w = files::WriteBytesViaProvider(files::GetPath(path), files::GetFilename(path), *png);
        !w)
      return std::unexpected(w.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSAVEPNG(bool saveToRef) {
  return std::make_shared<StandardCommandSAVEPNG>(saveToRef);
}

}  // namespace gq::logo
