/*
 * Checks the layer search by filling the process-wide graphics table and querying it by slot and
 * id.
 */
#include "core/settings/layers/lookup.h"

#include <gtest/gtest.h>

#include "core/types/screen/layer_spec.h"

namespace gq::layers {
namespace {

std::shared_ptr<types::LayerSpecMapped> Layer(const std::string& id) {
  auto layer = std::make_shared<types::LayerSpecMapped>(nullptr, 0, 0, nullptr);
  layer->SetID(id);
  return layer;
}

// Empties the shared table after each test, because the missing-slot test expects slot 0 to have
// no list.
class LayerLookup : public ::testing::Test {
 protected:
  void TearDown() override { GFXSpecs.Set({}); }
};

TEST_F(LayerLookup, FindsTheFirstPresentLayerWithTheExactID) {
  auto first = Layer("VCTR");
  auto second = Layer("VCTR");
  GFXSpecs.Update([&](LayerTable& table) {
    // The null entry must be skipped rather than dereferenced, and of the two equal ids the
    // earlier one wins.
    table[0] = LayerList{nullptr, Layer("HGR1"), first, second};
  });
  EXPECT_EQ(FindGFXLayerByID(0, "VCTR"), first);
  EXPECT_EQ(GetVCTR(), first);
  EXPECT_EQ(FindGFXLayerByID(0, "vctr"), nullptr);  // letter case counts
  EXPECT_EQ(FindGFXLayerByID(0, "NONE"), nullptr);
}

TEST_F(LayerLookup, MissingSlotListFindsNothing) {
  EXPECT_EQ(FindGFXLayerByID(0, "VCTR"), nullptr);
  EXPECT_EQ(GetVCTR(), nullptr);
  GFXSpecs.Update([&](LayerTable& table) { table[1] = LayerList{Layer("VCTR")}; });
  EXPECT_EQ(GetVCTR(), nullptr);  // only slot 0's list counts
}

}  // namespace
}  // namespace gq::layers
