#pragma once
// The layer tables: the graphics layers and the HUD (text) layers of each slot, by slot number.
// A slot fills both when it loads its machine profile; the window side reads them.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/settings/locked.h"

namespace gq::types {
class LayerSpecMapped;
}  // namespace gq::types

namespace gq::layers {

using LayerList = std::vector<std::shared_ptr<types::LayerSpecMapped>>;
using LayerTable = std::unordered_map<int64_t, LayerList>;

inline settings::Locked<LayerTable> GFXSpecs;
inline settings::Locked<LayerTable> HUDSpecs;

}  // namespace gq::layers
