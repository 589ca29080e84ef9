#pragma once
// Test support for the producer: a fixture with a user area under a temporary HOME, the slot test
// services, the process-wide settings the producer touches put back afterwards, and a producer
// with short service periods that is always shut down.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/slot_testutil.h"
#include "core/vm.h"
#include "files/testutil.h"

namespace gq::core {

class ProducerTestAccess {
 public:
  static void SetVM(Producer& p, int64_t slot, std::shared_ptr<VM> vm) { p.SetVM(slot, std::move(vm)); }
  static bool ForceUpdate(Producer& p, int64_t slot) {
    std::lock_guard lock(p.fields_mu_);
    return p.ForceUpdate[static_cast<std::size_t>(slot)];
  }
};

namespace testing {

// Saves the settings the producer and its slot change and puts them back.
class ProducerSettings {
 public:
  ProducerSettings()
      : launch_(settings::VMLaunch[0].Get()),
        spec_(settings::SpecFile[0].Get()),
        profile_(settings::DefaultProfile.Get()),
        track_(settings::MusicTrack[0].Get()),
        cobblestow_(settings::CobblestowPath.Get()),
        pure_(settings::PureBootVolume[0].Get()),
        pure2_(settings::PureBootVolume2[0].Get()),
        smart_(settings::PureBootSmartVolume[0].Get()),
        leadin_(settings::MusicLeadin[0].load()),
        fadein_(settings::MusicFadein[0].load()),
        active_(settings::ActiveState.load()),
        layers_(settings::LayerState.load()),
        first_(settings::FirstBoot[0].load()),
        restart_(settings::SlotRestart.load()),
        clean_(settings::CleanBootRequested.load()),
        suspended_(settings::VideoSuspended.load()),
        blue_(settings::BlueScreen.load()),
        zp_(settings::SlotZPEmu[0].load()),
        remint_(settings::IsRemInt.load()),
        bootcheck_(settings::BootCheckDone.load()),
        ready_(ProducerIsReady()) {
    // Start without pending requests, and keep the once-per-process boot check out of slots made
    // by these tests.
    settings::SlotRestart = false;
    settings::CleanBootRequested = false;
    settings::MusicTrack[0].Set("");
    settings::VMLaunch[0].Set(nullptr);
    settings::BootCheckDone = true;
    settings::KeyBuffer.Clear();
  }
  ~ProducerSettings() {
    settings::VMLaunch[0].Set(launch_);
    settings::SpecFile[0].Set(spec_);
    settings::DefaultProfile.Set(profile_);
    settings::MusicTrack[0].Set(track_);
    settings::CobblestowPath.Set(cobblestow_);
    settings::PureBootVolume[0].Set(pure_);
    settings::PureBootVolume2[0].Set(pure2_);
    settings::PureBootSmartVolume[0].Set(smart_);
    settings::MusicLeadin[0] = leadin_;
    settings::MusicFadein[0] = fadein_;
    settings::ActiveState = active_;
    settings::LayerState = layers_;
    settings::FirstBoot[0] = first_;
    settings::SlotRestart = restart_;
    settings::CleanBootRequested = clean_;
    settings::VideoSuspended = suspended_;
    settings::BlueScreen = blue_;
    settings::SlotZPEmu[0] = zp_;
    settings::IsRemInt = remint_;
    settings::BootCheckDone = bootcheck_;
    SetProducerIsReady(ready_);
    settings::KeyBuffer.Clear();
  }
  ProducerSettings(const ProducerSettings&) = delete;
  ProducerSettings& operator=(const ProducerSettings&) = delete;

 private:
  std::shared_ptr<const settings::VMLauncherConfig> launch_;
  std::string spec_, profile_, track_, cobblestow_, pure_, pure2_, smart_;
  int64_t leadin_, fadein_;
  uint64_t active_, layers_;
  bool first_, restart_, clean_, suspended_, blue_, zp_, remint_, bootcheck_, ready_;
};

class ProducerTest : public files::testing::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    ram = memory::NewMemoryMap();
    p = std::make_shared<Producer>(ram);
    p->RebootPeriod = std::chrono::milliseconds(20);
    p->MusicPeriod = std::chrono::milliseconds(5);
    p->HousekeepingPeriod = std::chrono::milliseconds(10);
    p->InjectPace = std::chrono::milliseconds(0);
  }
  void TearDown() override {
    p->Shutdown();
    UserAreaTest::TearDown();
  }

  // A slot that is never started, holding the given interpreter, placed in slot 0.
  std::shared_ptr<VM> PlaceBareVM(std::shared_ptr<TestInterpreter> e) {
    auto vm = std::make_shared<VM>(0, ram, p.get());
    vm->SetInterpreter(std::move(e));
    ProducerTestAccess::SetVM(*p, 0, vm);
    return vm;
  }

  SlotServicesScope scope;
  ProducerSettings saved;
  std::shared_ptr<memory::MemoryMap> ram;
  std::shared_ptr<Producer> p;
};

}  // namespace testing
}  // namespace gq::core
