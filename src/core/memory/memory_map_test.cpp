#include "core/memory/memory_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/memory/testing/testutil.h"
#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::memory {
namespace {

using testsupport::FakeMappable;

class FakeRemoteSync : public RemoteSyncClient {
 public:
  void SetRIndex(int64_t rindex) override { RIndex = rindex; }
  int64_t RIndex = -5;
};

TEST(MemoryMap, FreshMapState) {
  auto map = NewMemoryMap();
  auto block = map->GetHintedMemorySlice(0, "TEXT");
  EXPECT_EQ(block->Size, 0);
  EXPECT_EQ(block->GetMM(), map);
  EXPECT_FALSE(map->IsMappedAddress(0, 0));
  for (int p = 0; p < 4; ++p) EXPECT_EQ(map->GetPaddleMap(0, p), p);
  EXPECT_EQ(map->GetKeyIndex(0), -1);
  EXPECT_EQ(map->GetProfileName(0), "apple2e-en.yaml");
  EXPECT_FALSE(map->IsLockedForVideo());
  EXPECT_NE(map->GetBlockMapper(0), nullptr);
  EXPECT_EQ(map->GetMemCapMode(0), MEMCAP_NONE);
  EXPECT_FALSE(map->GetTrack(0));
  EXPECT_EQ(map->ReadInterpreterMemory(0, 100), 0u);
  map->WriteInterpreterMemory(0, 100, 5);
  EXPECT_EQ(map->ReadInterpreterMemorySilent(0, 100), 0u);
}

TEST(MemoryMap, HintsAreLookedUpAndReplaced) {
  auto map = NewMemoryMap();
  map->CreateMemoryHint(0, "VCTR", {{100, 10}});
  EXPECT_TRUE(map->IsMappedAddress(0, 100));
  EXPECT_TRUE(map->IsMappedAddress(0, 109));
  EXPECT_FALSE(map->IsMappedAddress(0, 110));
  EXPECT_FALSE(map->IsMappedAddress(0, 99));
  map->CreateMemoryHint(0, "VCTR", {{500, 1}, {700, 2}});
  EXPECT_FALSE(map->IsMappedAddress(0, 105));
  EXPECT_TRUE(map->IsMappedAddress(0, 701));
  map->CreateMemoryHint(0, "TEXT", {{0, 1}});
  EXPECT_TRUE(map->IsMappedAddress(0, 0));
  EXPECT_EQ(map->GetHintedMemorySlice(0, "VCTR")->Size, 0) << "hints never back a block";
}

TEST(MemoryMap, InterpreterRegionCacheWrapsAndRejectsNegatives) {
  auto map = NewMemoryMap();
  auto low = std::make_shared<FakeMappable>("low", true);
  auto off = std::make_shared<FakeMappable>("off", false);
  map->MapInterpreterRegion(0, {0, 512}, low);
  map->MapInterpreterRegion(0, {0x1000, 256}, off);

  struct Case {
    int64_t address;
    std::shared_ptr<Mappable> want;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {0, low, true},       {511, low, true},         {512, nullptr, false},
      {65536, low, true},   {65537, nullptr, false},  {0x1000, off, false},
      {-1, nullptr, false}, {-65536, nullptr, false},
  };
  for (const Case& c : cases) {
    const auto [mapping, enabled] = map->InterpreterMappableAtAddress(0, c.address);
    EXPECT_EQ(mapping, c.want) << c.address;
    EXPECT_EQ(enabled, c.enabled) << c.address;
  }

  EXPECT_EQ(map->InterpreterMappableByLabel(0, "off").first, off);
  EXPECT_FALSE(map->InterpreterMappableByLabel(0, "OFF").second);
  EXPECT_THROW(map->MapInterpreterRegion(1, {0, 1}, low), Abort);
  try {
    map->MapInterpreterRegion(1, {0, 1}, low);
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "Invalid interpreter map access");
  }
}

TEST(MemoryMap, InterpreterRegionBelowZeroCachesOnlyItsPagesFromZero) {
  auto map = NewMemoryMap();
  auto region = std::make_shared<FakeMappable>("r", true);
  map->MapInterpreterRegion(0, {-300, 400}, region);
  EXPECT_EQ(map->InterpreterMappableAtAddress(0, 0).first, region);
  EXPECT_EQ(map->InterpreterMappableAtAddress(0, 99).first, region);
  EXPECT_EQ(map->InterpreterMappableAtAddress(0, 65535).first, nullptr)
      << "negative addresses must not wrap into the top pages";
  auto all = std::make_shared<FakeMappable>("all", true);
  map->MapInterpreterRegion(0, {256, 70000}, all);
  EXPECT_EQ(map->InterpreterMappableAtAddress(0, 0).first, all);
  EXPECT_EQ(map->InterpreterMappableAtAddress(0, 65535).first, all);
}

TEST(MemoryMap, WriteMirrorsTakeTwoEntries) {
  auto map = NewMemoryMap();
  auto a = std::make_shared<WriteMirror>(WriteMirror{0, 100, {}, nullptr});
  auto b = std::make_shared<WriteMirror>(WriteMirror{200, 100, {}, nullptr});
  auto c = std::make_shared<WriteMirror>(WriteMirror{400, 10, {}, nullptr});
  auto b2 = std::make_shared<WriteMirror>(WriteMirror{200, 100, {7}, nullptr});
  auto high = std::make_shared<WriteMirror>(WriteMirror{131000, 1000, {}, nullptr});
  EXPECT_TRUE(map->WriteMirrorRegister(0, a));
  EXPECT_TRUE(map->WriteMirrorRegister(0, b));
  EXPECT_FALSE(map->WriteMirrorRegister(0, c));
  EXPECT_TRUE(map->WriteMirrorRegister(0, b2));
  EXPECT_EQ(map->WriteMirrorGet(0, 250), b2);
  EXPECT_EQ(map->WriteMirrorGet(0, 99), a);
  EXPECT_EQ(map->WriteMirrorGet(0, 150), nullptr);

  map->WriteMirrorsClear(0);
  EXPECT_EQ(map->WriteMirrorGet(0, 50), nullptr);
  EXPECT_TRUE(map->WriteMirrorRegister(0, high));
  EXPECT_EQ(map->WriteMirrorGet(0, 131071), high);
  EXPECT_EQ(map->WriteMirrorGet(0, 131072), nullptr);
}

TEST(MemoryMap, IncomingQueueDrains) {
  auto map = NewMemoryMap();
  EXPECT_TRUE(map->GetIncoming(0).empty());
  map->AddIncoming(0, 10, 1);
  map->AddIncoming(0, 11, 2);
  auto changes = map->GetIncoming(0);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].Global, 11);
  EXPECT_EQ(changes[1].Value, std::vector<uint64_t>{2});
  EXPECT_EQ(changes[1].Index, 0);
  EXPECT_EQ(changes[1].Sequence, 0u);
  EXPECT_TRUE(map->GetIncoming(0).empty());
}

TEST(MemoryMap, InputRoutingAndPaddles) {
  auto map = NewMemoryMap();
  EXPECT_EQ(map->GetPaddleAddress(0, 1), PDL1) << "nothing routed yet";
  struct Case {
    int toggle;
    int64_t key_index;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {3, 99}, {-1, 0}}) {
    map->InputToggle(c.toggle);
    EXPECT_EQ(map->GetKeyIndex(0), c.key_index) << c.toggle;
  }
  EXPECT_EQ(map->GetPaddleAddress(0, 6), PDL2);
  map->InputToggle(3);
  EXPECT_EQ(map->GetPaddleAddress(0, 0), 0);

  map->SetPaddleMap(0, 0, 1);
  map->SetPaddleMap(0, 1, 0);
  EXPECT_EQ(map->GetPaddleMap(0, 0), 1);
  EXPECT_EQ(map->GetPaddleMap(0, 1), 0);
  EXPECT_THROW(map->GetPaddleMap(0, 4), Abort);
  EXPECT_THROW(map->SetPaddleMap(0, -1, 0), Abort);
}

TEST(MemoryMap, OtherSlotsAbort) {
  auto map = NewMemoryMap();
  EXPECT_THROW(map->IsMappedAddress(1, 0), Abort);
  EXPECT_THROW(map->GetIncoming(-1), Abort);
  EXPECT_THROW(map->DirectSendSonnetideCmd(1, "x"), Abort);
  EXPECT_THROW(map->RegisterWriteListener(0, 256 * 4096, nullptr), Abort);
  EXPECT_THROW(map->RegisterWriteListener(0, -1, nullptr), Abort);
  map->RegisterWriteListener(0, 255 * 4096, [](int64_t, uint64_t&) {});
}

TEST(MemoryMap, RemoteSyncAndVideoLock) {
  auto map = NewMemoryMap();
  auto client = std::make_shared<FakeRemoteSync>();
  map->SetMemorySync(5, 3, client);
  EXPECT_EQ(client->RIndex, 3);
  EXPECT_EQ(map->GetRemoteSync(0), client);
  map->LockForVideo(true);
  EXPECT_TRUE(map->IsLockedForVideo());
}

TEST(MemoryMap, SettingsPassThrough) {
  auto map = NewMemoryMap();
  map->IntSetActiveState(0, 1);
  map->IntSetLayerState(0, 3);
  map->IntSetLayerForceState(0, 5);
  EXPECT_EQ(settings::ActiveState.load(), 1u);
  EXPECT_EQ(map->IntGetLayerState(0), 3u);
  EXPECT_EQ(map->IntGetLayerForceState(0), 5u);
  settings::ActiveState = 0;
  EXPECT_EQ(map->IntGetActiveState(0), 0u);
  settings::LayerState = 0;
  settings::LayerForceState = 0;
}

class LogCapture {
 public:
  LogCapture() {
    log::SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { log::SetLogSink(nullptr); }
  std::vector<std::string> lines;
};

uint64_t PollLed(MemoryMap& map) { return map.IntGetLED0(0); }

TEST(MemoryMap, InertAccessorsAnswerZeroAndLogEachCallSiteOnce) {
  auto map = NewMemoryMap();
  LogCapture log;
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(PollLed(*map), 0u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("caller: "), std::string::npos);
  EXPECT_NE(log.lines[0].find("PollLed"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("IntGetLED0"), std::string::npos) << log.lines[0];

  map->IntSetLED0(0, 7);
  EXPECT_EQ(map->IntGetLED1(0), 0u);
  EXPECT_FALSE(map->IntGetUppercaseOnly(0));
  EXPECT_EQ(map->IntGetVoxelDepth(0), settings::VXD_STANDARD);
  EXPECT_EQ(map->IntGetGRRender(0), settings::VM_DOTTY);
  EXPECT_EQ(map->IntGetVideoTint(0), settings::VPT_NONE);
  EXPECT_EQ(map->IntGetVideoTintRGBA(0), (InertAccessors::RGBA{0, 0, 0, 0}));
  EXPECT_EQ(log.lines.size(), 8u) << "one line per logging call site";

  // The silent ones leave nothing in the log.
  map->IntSetBackdrop(0, std::string(200, 'x'), 1, 0.5f, 1, 1, true);
  EXPECT_FALSE(map->IntGetBackdrop(0).Set);
  EXPECT_TRUE(map->IntGetBackdrop(0).Path.empty());
  map->IntSetOverlay(0, "/boot/overlay.png");
  EXPECT_FALSE(map->IntGetOverlay(0).first);
  EXPECT_EQ(map->GetGFXCameraData(0, 2), std::vector<uint64_t>(80, 0));
  EXPECT_TRUE(map->BlockRead(10, 5).empty());
  EXPECT_TRUE(map->W(1, 2));
  EXPECT_EQ(log.lines.size(), 8u);
}

TEST(MemoryMap, MemDumpPrintsZeroWordsWhileVerbose) {
  auto map = NewMemoryMap();
  std::string out;
  log::SetVerboseSink([&](std::string_view text) { out += text; });
  map->MemDump(0, 14, 3);
  EXPECT_EQ(out, "");
  settings::Verbose = true;
  map->MemDump(0, 14, 3);
  settings::Verbose = false;
  log::SetVerboseSink(nullptr);
  EXPECT_EQ(out, "0x00 0x00 \n0x0010: 0x00 \n");
}

}  // namespace
}  // namespace gq::memory
