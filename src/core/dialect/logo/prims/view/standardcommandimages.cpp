// The picture store commands: load from a file or an address, save, delete, clear and list.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

// Runs one picture command per object, picked by the Mode string given at construction, against
// the store MEDIASTORE() returns. "define" gathers the bytes from fetchHTTP or from a checked
// local path and hands them to AddImage; "save" goes the other way through GetImagePNG. Each step
// that can fail returns its error at once, so a failed read or fetch never reaches AddImage.
constexpr std::string_view kExpectNameAndPath = "EXPECT IMAGE NAME AND PATH";

class StandardCommandIMAGES final : public ViewCommand {
 public:
  explicit StandardCommandIMAGES(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  // Mode is compared exactly and in lower case; a mode that matches no branch does nothing and
  // returns 0. "list" and "clear" ignore the inputs.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto store = MEDIASTORE();
    if (Mode == "list") {
      for (const TurtleImage& i : store->ListImages()) {
        // The name is padded to 20 columns but not cut: "cat" at 64 by 48 gets 17 spaces, then "
        // 64x48", while a longer name pushes the size to the right.
        PutStr(d, fmt::format("{:<20} {}x{}\r\n", i.Name, i.Width, i.Height));
      }
      return 0;
    }
    if (Mode == "clear") {
      store->ClearImages();
      return 0;
    }
    if (Mode == "define") {
      auto pair = PairInput(in, kExpectNameAndPath);
      if (!pair) return std::unexpected(pair.error());
      const std::string name = types::AsString(pair->first);
      const std::string source = types::AsString(pair->second);
      std::string bytes;
      if (IsRemoteAddress(source)) {
        auto body = fetchHTTP(source);
        if (!body) return std::unexpected(body.error());
        bytes = std::move(*body);
      } else {
        // Only a file source is placed in the working directory and checked; the false flag asks
        // for reading, where "save" passes true.
        const std::string path = InWorkDir(d, source);
        if (auto ok = CheckLogoPath(path, false); !ok) return std::unexpected(ok.error());
        auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
        if (!record) return std::unexpected(record.error());
        bytes = std::move(record->Content);
      }
      if (auto added = store->AddImage(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
          !added)
        return std::unexpected(added.error());
      return 0;
    }
    if (Mode == "save") {
      auto pair = PairInput(in, kExpectNameAndPath);
      if (!pair) return std::unexpected(pair.error());
      const std::string path = InWorkDir(d, types::AsString(pair->second));
      if (auto ok = CheckLogoPath(path, true); !ok) return std::unexpected(ok.error());
      auto png = store->GetImagePNG(types::AsString(pair->first));
      if (!png) return std::unexpected(png.error());
      // The view borrows the bytes of png, which must live until the write returns. Its length is
      // passed explicitly because PNG data contains zero bytes.
      if (auto w = files::WriteBytesViaProvider(
              files::GetPath(path), files::GetFilename(path),
              std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
          !w)
        return std::unexpected(w.error());
      return 0;
    }
    if (Mode == "delete") {
      auto name = WordOf(in, "EXPECT IMAGE NAME");
      if (!name) return std::unexpected(name.error());
      store->RemoveImage(types::AsString(*name));
      return 0;
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandIMAGES(std::string mode) {
  return std::make_shared<StandardCommandIMAGES>(std::move(mode));
}

}  // namespace gq::logo
