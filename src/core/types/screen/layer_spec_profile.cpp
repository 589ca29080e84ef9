/*
 * Turns one YAML mapping into a LayerSpec value. LayerSpecFromProfile fills a local record key by
 * key through Read, and the width of each field sets the range its number must fit. The first
 * error ends the work, so a caller gets either a finished record or a message, never a half-filled
 * one. Blocks and palette colours are appended in list order. Keys the code does not look up are
 * ignored, and the control pointers stay null.
 */
#include "core/types/screen/layer_spec_profile.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <optional>

#include "utils/numbers.h"

namespace gq::types {

namespace {

// An absent key gives an undefined node, on which every query but IsDefined throws.
bool Present(const YAML::Node& node) { return node.IsDefined() && !node.IsNull(); }

// The integer under key, 0 when the key is absent or empty.
template <class T>
Result<T> Integer(const YAML::Node& map, const char* key) {
  // The map is const, so looking up a missing key gives an undefined node and adds nothing to the
  // map.
  const YAML::Node node = map[key];
  if (!Present(node)) return T{0};
  if (!node.IsScalar()) return Fail(fmt::format("layer key {}: not a number", key));
  const std::string& text = node.Scalar();
  // T decides the range: "70000" is refused for a uint16_t, while "0x10" gives 16. The message
  // below quotes the text as written.
  const std::optional<T> value = utils::ParseDecimalOrHex<T>(text);
  if (!value) return Fail(fmt::format("layer key {}: invalid value \"{}\"", key, text));
  return *value;
}

// Reads the integer under key into field; returns the error, if any.
template <class T>
Status Read(const YAML::Node& map, const char* key, T& field) {
  // The field is written only on success; after an error it still holds its earlier value.
  auto v = Integer<T>(map, key);
  if (!v) return std::unexpected(v.error());
  field = *v;
  return {};
}

// An absent or empty node passes too, so callers test Present again before they look up keys in
// it.
Status Mapping(const YAML::Node& node, const char* what) {
  if (Present(node) && !node.IsMap()) {
    return Fail(fmt::format("layer key {}: not a mapping", what));
  }
  return {};
}

// Colours are added one by one, so an error in a later item leaves the earlier ones in the
// palette; the caller then drops the whole record.
Status ReadPalette(const YAML::Node& node, VideoPalette& palette) {
  if (auto st = Mapping(node, "palette"); !st) return st;
  if (!Present(node)) return {};
  // colorspace names the space a dither table was built for; a fresh palette has none, so it
  // has no effect here.
  uint8_t colorspace = 0;
  if (auto st = Read(node, "colorspace", colorspace); !st) return st;
  const YAML::Node items = node["items"];
  if (!Present(items)) return {};
  if (!items.IsSequence()) return Fail("layer key items: not a list");
  for (const auto& item : items) {
    if (!item.IsMap()) return Fail("layer key items: not a mapping");
    uint8_t r = 0, g = 0, b = 0, a = 0, depth = 0;
    int8_t offset = 0;
    // The offset is read apart from these because it is signed: -128 fits, -129 does not.
    const std::pair<const char*, uint8_t*> channels[] = {
        {"red", &r}, {"green", &g}, {"blue", &b}, {"alpha", &a}, {"depth", &depth}};
    for (auto [key, field] : channels) {
      if (auto st = Read(item, key, *field); !st) return st;
    }
    if (auto st = Read(item, "offset", offset); !st) return st;
    palette.Add(std::make_shared<VideoColor>(r, g, b, a, offset, depth));
  }
  return {};
}

}  // namespace

Result<LayerSpec> LayerSpecFromProfile(const YAML::Node& node) {
  if (!node.IsDefined() || !node.IsMap()) return Fail("layer description is not a mapping");
  LayerSpec spec;
  const YAML::Node id = node["id"];
  if (Present(id)) {
    if (!id.IsScalar()) return Fail("layer key id: not a text");
    spec.ID = id.Scalar();
  }
  // Read needs an integer, so the format goes through a byte. Numbers without an enumerator, such
  // as 20, are kept as they are.
  uint8_t format = 0;
  Status st = Read(node, "format", format);
  // Each read runs only while st holds no error, so the first failure in this order is the one
  // reported.
  if (st) st = Read(node, "index", spec.Index);
  if (st) st = Read(node, "type", spec.Type);
  if (st) st = Read(node, "base", spec.Base);
  if (st) st = Read(node, "active", spec.Active);
  if (st) st = Read(node, "width", spec.Width);
  if (st) st = Read(node, "height", spec.Height);
  if (st) st = Read(node, "virtualwidth", spec.VirtualWidth);
  if (st) st = Read(node, "virtualheight", spec.VirtualHeight);
  if (!st) return std::unexpected(st.error());
  spec.Format = static_cast<LayerFormat>(format);

  const YAML::Node blocks = node["blocks"];
  if (Present(blocks)) {
    if (!blocks.IsSequence()) return Fail("layer key blocks: not a list");
    for (const auto& b : blocks) {
      if (!b.IsMap()) return Fail("layer key blocks: not a mapping");
      LayerBlock block;
      if (st = Read(b, "base", block.Base); st) st = Read(b, "size", block.Size);
      if (!st) return std::unexpected(st.error());
      spec.Blocks.push_back(block);
    }
  }

  const YAML::Node bounds = node["bounds"];
  if (st = Mapping(bounds, "bounds"); !st) return std::unexpected(st.error());
  if (Present(bounds)) {
    if (st) st = Read(bounds, "x0", spec.Bounds.X0);
    if (st) st = Read(bounds, "y0", spec.Bounds.Y0);
    if (st) st = Read(bounds, "x1", spec.Bounds.X1);
    if (st) st = Read(bounds, "y1", spec.Bounds.Y1);
  }
  const YAML::Node pos = node["pos"];
  if (st) st = Mapping(pos, "pos");
  if (st && Present(pos)) {
    if (st) st = Read(pos, "x", spec.Pos.X);
    if (st) st = Read(pos, "y", spec.Pos.Y);
    if (st) st = Read(pos, "z", spec.Pos.Z);
  }
  if (st) st = ReadPalette(node["palette"], spec.Palette);
  if (!st) return std::unexpected(st.error());
  return spec;
}

}  // namespace gq::types
