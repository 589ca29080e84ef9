#include "core/memory/mmu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/region.h"
#include "core/memory/testing/testutil.h"

namespace gq::memory {
namespace {

using testsupport::FakeMappable;

MemoryBlockRef Block(const std::string& label, std::shared_ptr<Mappable> device = nullptr) {
  auto b = std::make_shared<MemoryBlock>();
  b->Label = label;
  b->mr = std::move(device);
  return b;
}

TEST(MemoryManagementUnit, FreshUnitIsEmptyAndItsEndIsHarmless) {
  auto unit = NewMemoryManagementUnit();
  EXPECT_TRUE(unit->m.empty());
  EXPECT_TRUE(unit->listeners.empty());
  for (int i = 0; i < MMUPageCount; i++) {
    EXPECT_EQ(unit->PageREAD[i], nullptr);
    EXPECT_EQ(unit->PageWRITE[i], nullptr);
    EXPECT_EQ(unit->HeatMap[i], 0);
  }
  unit->Done();
  unit->Reset(false);
  EXPECT_TRUE(unit->m.empty());
}

TEST(MemoryManagementUnit, ResetRunsTheCallbackWithTheFlagThenClearsTheHeatMap) {
  auto unit = NewMemoryManagementUnit();
  std::vector<bool> calls;
  unit->HeatMap[3] = 0x12;
  unit->Reset(true);  // no callback yet
  EXPECT_EQ(unit->HeatMap[3], 0);

  unit->ResetFunc = [&](bool skip) {
    // The heat map is cleared only after the callback has run.
    EXPECT_EQ(unit->HeatMap[7], 0xF1);
    calls.push_back(skip);
  };
  unit->HeatMap[7] = 0xF1;
  unit->Reset(true);
  unit->HeatMap[7] = 0xF1;
  unit->Reset(false);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(unit->HeatMap[7], 0);
}

TEST(MemoryManagementUnit, RegisterReplacesByLabelAndDoneReachesEveryDevice) {
  auto unit = NewMemoryManagementUnit();
  auto ram = std::make_shared<FakeMappable>("ram device");
  auto rom = std::make_shared<FakeMappable>("rom device");
  unit->Register(Block("ram", ram));
  unit->Register(Block("plain"));
  unit->Register(Block("rom", rom));
  unit->Register(nullptr);
  ASSERT_EQ(unit->m.size(), 3u);
  EXPECT_EQ(unit->IndexOf("rom"), 2);
  EXPECT_EQ(unit->IndexOf("none"), -1);
  EXPECT_EQ(unit->Get("none"), nullptr);

  // A block of the same label takes the old one's place; its device is finished with.
  auto ram2 = std::make_shared<FakeMappable>("ram device 2");
  auto replacement = Block("ram", ram2);
  unit->Register(replacement);
  ASSERT_EQ(unit->m.size(), 3u);
  EXPECT_EQ(unit->m[0], replacement);
  EXPECT_EQ(unit->Get("ram"), replacement);
  EXPECT_EQ(ram->done, 1);

  unit->Done();
  EXPECT_EQ(ram->done, 1);
  EXPECT_EQ(ram2->done, 1);
  EXPECT_EQ(rom->done, 1);
}

TEST(MemoryManagementUnit, RegisterListenerReplacesByLabel) {
  auto unit = NewMemoryManagementUnit();
  auto make = [](const std::string& label, int64_t start) {
    auto l = std::make_shared<MemoryListener>();
    l->Label = label;
    l->Start = start;
    return l;
  };
  unit->RegisterListener(make("a", 1));
  unit->RegisterListener(make("b", 2));
  unit->RegisterListener(make("a", 3));
  ASSERT_EQ(unit->listeners.size(), 2u);
  EXPECT_EQ(unit->listeners[0]->Label, "a");
  EXPECT_EQ(unit->listeners[0]->Start, 3);
  EXPECT_EQ(unit->listeners[1]->Label, "b");
}

}  // namespace
}  // namespace gq::memory
