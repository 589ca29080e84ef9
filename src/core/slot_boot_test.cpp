// The whole boot: the producer builds slot 0 from the shipped profile, the slot runs its start-up
// defaults, a failing scheduler step is rebuilt by the reboot service, and shutting down leaves
// no thread behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/producer.h"
#include "core/testing/producer_testutil.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/vm.h"

namespace gq::core {
namespace {

using std::chrono::milliseconds;
using testsupport::TestInterpreter;
using testsupport::WaitFor;

class SlotBootTest : public files::testsupport::UserAreaTest {
 protected:
  testsupport::SlotServicesScope scope;
  testsupport::ProducerSettings saved;
};

std::set<std::string> LayerIDs(VM& vm) {
  std::set<std::string> ids;
  auto [hud, gfx] = vm.GetLayers();
  for (const auto& set : {hud, gfx}) {
    for (const auto& layer : set) {
      if (layer) ids.insert(layer->GetID());
    }
  }
  return ids;
}

TEST_F(SlotBootTest, BootsRestartsAFailedSlotAndShutsDownClean) {
  settings::BootCheckDone = false;
  SetProducerIsReady(false);

  // The first interpreter fails in its interactive step once armed.
  auto armed = std::make_shared<std::atomic<bool>>(false);
  auto first = std::make_shared<std::atomic<bool>>(true);
  scope.Services->Prepare = [armed, first](TestInterpreter& e) {
    if (!first->exchange(false)) return;
    e.OnInteractive = [armed] {
      if (armed->exchange(false)) throw Abort("step failed");
    };
  };

  ProducerPtr p;
  {
    auto made = NewProducer(memory::NewMemoryMap(), "");
    ASSERT_TRUE(made.has_value()) << made.error().Message;
    p = std::move(*made);
  }
  auto vm = p->GetVM(0);
  ASSERT_NE(vm, nullptr);
  EXPECT_TRUE(ProducerIsReady());
  EXPECT_EQ(vm->SpecFile, "apple2e-en.yaml");
  EXPECT_EQ(LayerIDs(*vm), (std::set<std::string>{"TEXT", "TXT2", "MONI", "OOSD", "CTRL", "VCTR"}));

  auto e = std::dynamic_pointer_cast<TestInterpreter>(vm->GetInterpreter());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(apple2helpers::SelectedHUDID(*e), "TEXT");
  EXPECT_EQ(apple2helpers::TEXT(*e).FGColor.load(), 15u);
  EXPECT_EQ(apple2helpers::TEXT(*e).BGColor.load(), 0u);
  EXPECT_TRUE(WaitFor([&] { return e->Called("Bootstrap logo"); }));
  EXPECT_TRUE(e->Called("BootCheck"));

  std::weak_ptr<VM> old = vm;
  e.reset();
  armed->store(true);
  // The failure guard asks for a restart; the reboot service takes the request on a later pass
  // and builds the slot anew.
  ASSERT_TRUE(WaitFor([] { return settings::SlotRestart.load(); }));
  ASSERT_TRUE(WaitFor([] { return !settings::SlotRestart.load(); }));
  ASSERT_TRUE(WaitFor([&] {
    auto now = p->GetVM(0);
    return now && now != vm;
  }));
  std::weak_ptr<VM> fresh = p->GetVM(0);
  EXPECT_TRUE(vm->IsDying());
  EXPECT_FALSE(p->GetVM(0)->IsDying());
  EXPECT_EQ(scope.Services->InterpreterCount(), 2u);
  vm.reset();

  p->Shutdown();
  p.reset();
  // Each slot thread holds its slot: both are gone only once every thread has ended.
  EXPECT_TRUE(old.expired());
  EXPECT_TRUE(fresh.expired());
}

// Rests that last until the slot is woken or stopped (or, as a bound, two seconds pass).
class WokenOnlyClock final : public types::PacingClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepFor(std::chrono::nanoseconds, std::stop_token stop) override {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait_for(lock, stop, std::chrono::seconds(2), [] { return false; });
  }
  void Yield() override {}
};

// A slot that began resting before the producer was ready runs its boot check once the producer
// is, without waiting for the rest to end.
TEST_F(SlotBootTest, BootCheckDoesNotWaitOutARestBegunBeforeTheProducerWasReady) {
  settings::BootCheckDone = false;
  SetProducerIsReady(false);
  scope.Services->Prepare = [](TestInterpreter& e) {
    if (auto vm = std::dynamic_pointer_cast<VM>(e.BoundVM())) {
      vm->SetPacingClock(std::make_shared<WokenOnlyClock>());
    }
  };
  auto made = NewProducer(memory::NewMemoryMap(), "");
  ASSERT_TRUE(made.has_value()) << made.error().Message;
  ProducerPtr p = std::move(*made);
  auto e = std::dynamic_pointer_cast<TestInterpreter>(p->GetVM(0)->GetInterpreter());
  ASSERT_NE(e, nullptr);
  // The rest never ends on its own: a boot check that waited it out would never come.
  EXPECT_TRUE(WaitFor([&] { return e->Called("BootCheck"); }));
  e.reset();
  p->Shutdown();
}

// The text screen's layout when the slot's boot check runs: free-form once the launch requests'
// "mode40" has run, the start-up defaults' fixed layout before.
std::string TextLayout(TestInterpreter& e) {
  auto vm = std::dynamic_pointer_cast<VM>(e.BoundVM());
  if (!vm) return "no slot";
  for (const auto& layer : vm->GetLayers().first) {
    if (layer && layer->GetID() == "TEXT") {
      return layer->GetSubFormat() == types::LSF_FREEFORM ? "free-form" : "fixed";
    }
  }
  return "no text screen";
}

// Whether the ready flag rises once the launch requests are answered or once they are sent, the
// slot runs them before its boot check, and the producer is ready when NewProducer returns.
TEST_F(SlotBootTest, TheLaunchRequestsRunBeforeTheBootCheckWhenEverTheSlotIsReady) {
  for (const ReadyWhen ready : {ReadyWhen::Answered, ReadyWhen::Sent}) {
    SCOPED_TRACE(ready == ReadyWhen::Sent ? "ready once sent" : "ready once answered");
    settings::BootCheckDone = false;
    SetProducerIsReady(false);
    auto selected = std::make_shared<std::string>();
    auto mu = std::make_shared<std::mutex>();
    scope.Services->Prepare = [selected, mu](TestInterpreter& e) {
      e.OnBootCheck = [&e, selected, mu] {
        std::lock_guard lock(*mu);
        *selected = apple2helpers::SelectedHUDID(e) + " " + TextLayout(e);
      };
    };
    auto made = NewProducer(memory::NewMemoryMap(), "", ProducerPolls::OwnThread, ready);
    ASSERT_TRUE(made.has_value()) << made.error().Message;
    ProducerPtr p = std::move(*made);
    EXPECT_TRUE(ProducerIsReady());
    auto e = std::dynamic_pointer_cast<TestInterpreter>(p->GetVM(0)->GetInterpreter());
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(WaitFor([&] { return e->Called("BootCheck"); }));
    {
      std::lock_guard lock(*mu);
      EXPECT_EQ(*selected, "TEXT free-form");
    }
    e.reset();
    p->Shutdown();
  }
}

// A slot's Logo console starts once: by its boot check, or, when the boot check was done by an
// earlier slot, by the restart's request. A request that comes after the slot's loop already
// started the console (the loop runs while the slot is still being built) starts nothing more,
// and a slot whose console runs boots no second time when a restart clears the check.
TEST_F(SlotBootTest, TheConsoleStartsOnceHoweverTheRestartRequestMeetsTheBoot) {
  for (const bool bootCheck : {true, false}) {
    SCOPED_TRACE(bootCheck ? "boot check" : "boot check already done");
    settings::BootCheckDone = !bootCheck;
    SetProducerIsReady(false);
    auto steps = std::make_shared<std::atomic<int>>(0);
    scope.Services->Prepare = [steps](TestInterpreter& e) {
      e.OnInteractive = [steps] { steps->fetch_add(1); };
    };
    auto made = NewProducer(memory::NewMemoryMap(), "");
    ASSERT_TRUE(made.has_value()) << made.error().Message;
    ProducerPtr p = std::move(*made);
    auto vm = p->GetVM(0);
    auto e = std::dynamic_pointer_cast<TestInterpreter>(vm->GetInterpreter());
    ASSERT_NE(e, nullptr);
    const auto starts = [&] {
      const auto calls = e->Calls();
      return std::count(calls.begin(), calls.end(), "Bootstrap logo");
    };
    // Two whole steps after the request: each step looks for a start first.
    const auto stepTwice = [&] {
      const int from = steps->load();
      return WaitFor([&] { return steps->load() >= from + 2; });
    };
    if (bootCheck) EXPECT_TRUE(WaitFor([&] { return starts() == 1; }));
    vm->RequestConsoleStart();
    ASSERT_TRUE(stepTwice());
    EXPECT_EQ(starts(), 1);
    vm->RequestConsoleStart();
    ASSERT_TRUE(stepTwice());
    EXPECT_EQ(starts(), 1);
    // A restart clears the boot check before this slot is replaced: it checks nothing again.
    e->ClearCalls();
    settings::BootCheckDone = false;
    ASSERT_TRUE(stepTwice());
    EXPECT_FALSE(e->Called("BootCheck"));
    EXPECT_EQ(starts(), 0);
    e.reset();
    vm.reset();
    p->Shutdown();
  }
}

// A clean restart builds the slot anew while its loop already runs: the new slot's boot check and
// console start come only once the slot's start-up settings are applied, or the settings would
// undo what the console's start-up printed.
TEST_F(SlotBootTest, ARestartedSlotBootsOnlyOnceItIsSetUp) {
  settings::BootCheckDone = false;
  SetProducerIsReady(false);
  // The second slot's set-up takes a while, as a real one does.
  auto built = std::make_shared<std::atomic<int>>(0);
  scope.Services->Prepare = [built](TestInterpreter& e) {
    if (built->fetch_add(1) == 1) {
      e.OnNote = [](const std::string& call) {
        if (call.starts_with("SetMemory")) std::this_thread::sleep_for(milliseconds(100));
      };
    }
  };
  auto made = NewProducer(memory::NewMemoryMap(), "");
  ASSERT_TRUE(made.has_value()) << made.error().Message;
  ProducerPtr p = std::move(*made);
  auto first = p->GetVM(0);
  ASSERT_TRUE(WaitFor([] { return settings::BootCheckDone.load(); }));
  // As the restart command asks for it.
  settings::BootCheckDone = false;
  settings::CleanBootRequested = true;
  ASSERT_TRUE(WaitFor([&] {
    auto now = p->GetVM(0);
    return now && now != first && now->ConsoleStarted();
  }));
  auto e = std::dynamic_pointer_cast<TestInterpreter>(p->GetVM(0)->GetInterpreter());
  ASSERT_NE(e, nullptr);
  const auto has = [&](const std::string& call) { return e->Called(call); };
  // The launch settings stop the interpreter at the end of the set-up.
  ASSERT_TRUE(WaitFor([&] { return has("SetState 3") && has("BootCheck"); }));
  const auto calls = e->Calls();
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("SetState 3"), at("BootCheck")) << "the boot check ran before the set-up ended";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "BootCheck"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Bootstrap logo"), 1);
  e.reset();
  first.reset();
  p->Shutdown();
}

}  // namespace
}  // namespace gq::core
