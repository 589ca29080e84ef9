/*
 * Feeds YAML text to LayerSpecFromProfile and checks the record or the message that comes back.
 * One test gives every key, one only a few, and one a table of refused inputs followed by accepted
 * edge values.
 */
#include "core/types/screen/layer_spec_profile.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace gq::types {
namespace {

// Decimal and hexadecimal numbers are mixed on purpose within one mapping, down to the nested
// ones: y: 0x10 must arrive as 16 and green: 0x80 as 128.
TEST(LayerSpecFromProfile, ReadsEveryKey) {
  const auto node = YAML::Load(R"(
id: VCTR
format: 7
index: 0
type: 1
base: 0x42000
blocks:
  - base: 0x42000
    size: 0x20000
active: 1
width: 280
height: 192
virtualwidth: 300
virtualheight: 200
bounds: {x0: 0, y0: 0, x1: 279, y1: 191}
pos: {x: -5, y: 0x10, z: 7}
palette:
  colorspace: 0
  items:
    - {red: 0, green: 0, blue: 0, alpha: 255}
    - {red: 255, green: 0x80, blue: 1, alpha: 255, offset: -3, depth: 20}
)");
  const auto spec = LayerSpecFromProfile(node);
  ASSERT_TRUE(spec) << spec.error().Message;
  EXPECT_EQ(spec->ID, "VCTR");
  EXPECT_EQ(spec->Format, LF_VECTOR);
  EXPECT_EQ(spec->Type, 1);
  EXPECT_EQ(spec->Active, 1);
  EXPECT_EQ(spec->Base, 0x42000u);
  EXPECT_EQ(spec->Blocks, (std::vector<LayerBlock>{{0x42000, 0x20000}}));
  EXPECT_EQ(spec->Width, 280);
  EXPECT_EQ(spec->Height, 192);
  EXPECT_EQ(spec->VirtualWidth, 300);
  EXPECT_EQ(spec->VirtualHeight, 200);
  EXPECT_TRUE(spec->Bounds.Equals(LayerRect{0, 0, 279, 191}));
  EXPECT_EQ(std::make_tuple(spec->Pos.X, spec->Pos.Y, spec->Pos.Z), std::make_tuple(-5, 16, 7));
  // The first colour names neither offset nor depth, so both come out as 0. The text lists red,
  // green, blue, alpha, offset and depth.
  EXPECT_EQ(spec->Palette.String(), "RGBAOD(0,0,0,255,0,0);RGBAOD(255,128,1,255,-3,20)");
}

TEST(LayerSpecFromProfile, AbsentKeysLeaveZeroValues) {
  const auto spec = LayerSpecFromProfile(YAML::Load("{id: TEXT, width: 100, bounds: {x1: 99}}"));
  ASSERT_TRUE(spec) << spec.error().Message;
  EXPECT_EQ(spec->ID, "TEXT");
  EXPECT_EQ(spec->Width, 100);
  EXPECT_EQ(spec->Height, 0);
  EXPECT_EQ(spec->Format, LF_TEXT_LINEAR);
  // Only x1 is given, so the other three bounds stay 0.
  EXPECT_TRUE(spec->Bounds.Equals(LayerRect{0, 0, 99, 0}));
  EXPECT_TRUE(spec->Blocks.empty());
  EXPECT_EQ(spec->Palette.Size(), 0);
  EXPECT_EQ(spec->Control, nullptr);
}

// The message names the innermost key alone: a bad x inside pos is reported as "x". A value of the
// wrong shape is reported under the key that holds it, as with blocks and bounds.
TEST(LayerSpecFromProfile, RejectsValuesThatDoNotFit) {
  struct Case {
    const char* yaml;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"[1, 2]", "layer description is not a mapping"},
      {"{width: 70000}", "layer key width: invalid value \"70000\""},
      {"{index: -1}", "layer key index: invalid value \"-1\""},
      {"{height: tall}", "layer key height: invalid value \"tall\""},
      {"{base: 0x}", "layer key base: invalid value \"0x\""},
      {"{pos: {x: 40000}}", "layer key x: invalid value \"40000\""},
      {"{palette: {items: [{red: 256}]}}", "layer key red: invalid value \"256\""},
      {"{palette: {items: [{offset: -129}]}}", "layer key offset: invalid value \"-129\""},
      {"{blocks: {base: 1}}", "layer key blocks: not a list"},
      {"{bounds: [1, 2]}", "layer key bounds: not a mapping"},
      {"{id: [A]}", "layer key id: not a text"},
  };
  for (const auto& tc : cases) {
    const auto spec = LayerSpecFromProfile(YAML::Load(tc.yaml));
    ASSERT_FALSE(spec) << tc.yaml;
    EXPECT_EQ(spec.error().Message, tc.error) << tc.yaml;
  }
  // The lowest and highest int16_t and the lowest int8_t still fit; an offset of -129 in the table
  // above does not.
  const auto edge = LayerSpecFromProfile(
      YAML::Load("{pos: {x: -32768, y: 32767}, palette: {items: [{offset: -128}]}}"));
  ASSERT_TRUE(edge) << edge.error().Message;
  EXPECT_EQ(edge->Pos.X, -32768);
  EXPECT_EQ(edge->Pos.Y, 32767);
  EXPECT_EQ(edge->Palette.Get(0)->Offset, -128);
}

}  // namespace
}  // namespace gq::types
