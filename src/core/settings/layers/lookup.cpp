#include "core/settings/layers/lookup.h"

#include "core/types/screen/layer_spec.h"

namespace gq::layers {

std::shared_ptr<types::LayerSpecMapped> FindGFXLayerByID(int64_t slot, std::string_view id) {
  // Copy the list so the layers' own locks are never taken under the table's lock.
  const LayerList list = GFXSpecs.Read([slot](const LayerTable& table) {
    const auto it = table.find(slot);
    return it == table.end() ? LayerList{} : it->second;
  });
  for (const auto& layer : list) {
    if (layer && layer->HasID(id)) return layer;
  }
  return nullptr;
}

std::shared_ptr<types::LayerSpecMapped> GetVCTR() { return FindGFXLayerByID(0, "VCTR"); }

}  // namespace gq::layers
