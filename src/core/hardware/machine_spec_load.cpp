#include <fmt/format.h>

#include <utility>

#include "core/hardware/machine_spec.h"
#include "kelbrin/assets/assets.h"

namespace gq::hardware {

namespace {

class EmbeddedAssetReader final : public AssetReader {
 public:
  Result<std::string> Asset(std::string_view name) const override { return assets::Asset(name); }
  Result<std::vector<std::string>> AssetDir(std::string_view folder) const override {
    return assets::AssetDir(folder);
  }
};

}  // namespace

const AssetReader& EmbeddedAssets() {
  static const EmbeddedAssetReader reader;
  return reader;
}

Status LoadSpec(std::string_view filename, MachineSpec& spec, const AssetReader& assets) {
  spec = MachineSpec{};
  // The embedded profiles were decoded when the program was built.
  if (&assets == &EmbeddedAssets()) {
    if (auto prepared = PreparedSpec(filename)) {
      spec = std::move(*prepared);
      return {};
    }
  }
  const auto bytes = assets.Asset(fmt::format("profile/{}", filename));
  if (!bytes) return std::unexpected(bytes.error());
  return DecodeSpec(*bytes, spec);
}

}  // namespace gq::hardware
