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
#include "core/testing/slot_testutil.h"
#include "core/vm.h"
#include "files/testing/testutil.h"

namespace gq::core {

class ProducerTestAccess {
 public:
  static void SetVM(Producer& p, int64_t slot, std::shared_ptr<VM> vm) {
    p.SetVM(slot, std::move(vm));
  }
  static bool ForceUpdate(Producer& p, int64_t slot) {
    std::lock_guard lock(p.fields_mu_);
    return p.ForceUpdate[static_cast<std::size_t>(slot)];
  }
};

namespace testsupport {

// The slot settings kept, and a start without pending requests, launch record or music track.
// The once-per-process boot check counts as done, so slots made by these tests skip it. The key
// buffer is emptied at both ends.
class ProducerSettings : public SlotSettings {
 public:
  ProducerSettings() {
    settings::SlotRestart = false;
    settings::CleanBootRequested = false;
    settings::MusicTrack[0].Set("");
    settings::VMLaunch[0].Set(nullptr);
    settings::BootCheckDone = true;
    settings::KeyBuffer.Clear();
  }
  ~ProducerSettings() { settings::KeyBuffer.Clear(); }
};

class ProducerTest : public files::testsupport::UserAreaTest {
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

}  // namespace testsupport
}  // namespace gq::core
