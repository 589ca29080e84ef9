#pragma once
// Finding a slot's graphics layer by id in the layer tables.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/settings/layers/layers.h"

namespace gq::layers {

// The first present entry of the slot's graphics list whose id equals the given one exactly
// (letter case counts); null when the slot has no list or nothing matches.
std::shared_ptr<types::LayerSpecMapped> FindGFXLayerByID(int64_t slot, std::string_view id);

// Slot 0's "VCTR" layer (the turtle view), or null.
std::shared_ptr<types::LayerSpecMapped> GetVCTR();

}  // namespace gq::layers
