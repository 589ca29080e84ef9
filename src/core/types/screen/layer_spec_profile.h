#pragma once
// The profile form of a layer: one YAML mapping of a machine profile's layer list.

#include "core/errors/error.h"
#include "core/types/screen/layer_spec.h"

namespace YAML {
class Node;
}  // namespace YAML

namespace gq::types {

// Reads a layer from its profile mapping. Keys are the field names in lower case (id, format,
// index, type, base, blocks, active, width, height, virtualwidth, virtualheight, bounds, pos,
// palette); absent keys leave zero values. Numbers are decimal or hexadecimal with "0x". Fails
// when the node is not a mapping or a value does not fit its field.
Result<LayerSpec> LayerSpecFromProfile(const YAML::Node& node);

}  // namespace gq::types
