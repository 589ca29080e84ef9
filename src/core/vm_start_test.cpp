// A slot built from the shipped profile, with the real task vocabulary: its start-up defaults,
// its boot check and a stop asked for by a task.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/hardware/apple2helpers/lookup_internal.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/layers/layers.h"
#include "core/settings/scene.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/testing/slot_testutil.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/vm.h"
#include "log/log.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

using namespace std::chrono_literals;
using testsupport::SlotKeeper;
using testsupport::SlotServicesScope;
using testsupport::SlotSettings;
using testsupport::TestInterpreter;

// Puts back what a profile load, the start-up defaults and the scheduler change, and the text
// screen selected.
class SlotStart : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetLogSink([](std::string_view) {});
    // The selected layer id is read through a throwaway interpreter, before any slot exists, so
    // TearDown can put back the value that was in force before the profile load.
    selected_ = apple2helpers::SelectedHUDID(*std::make_shared<TestInterpreter>());
    // Marks the boot check as already done, so a slot started by a test goes straight on; the boot
    // check test sets it back to false itself.
    settings::BootCheckDone.store(true);
    SetProducerIsReady(false);
  }

  // Slots are stopped and released before the selected layer is restored, because a slot still
  // running could select a layer again. The log sink goes last, so messages logged while stopping
  // stay silent.
  void TearDown() override {
    slots_.StopAll();
    slots_.Release();
    apple2helpers::detail::SetSelectedID(selected_);
    log::SetLogSink(nullptr);
  }

  // Slot 0 from the shipped profile, with its test interpreter.
  std::pair<std::shared_ptr<VM>, std::shared_ptr<TestInterpreter>> Build() {
    auto [vm, status] = NewVM(0, ram_, nullptr, "apple2e-en.yaml", VMModeInterpreter);
    // A fatal gtest assertion needs a function returning void, so a failed build is only recorded
    // here and the caller has to stop on its own.
    EXPECT_TRUE(status) << status.error().Message;
    slots_.Keep(vm);
    // The cast gives null when the slot's interpreter is not a TestInterpreter, which is why each
    // test asserts the second element before using it.
    return {vm, std::dynamic_pointer_cast<TestInterpreter>(vm->GetInterpreter())};
  }

  // Members are destroyed in reverse order, so the saved settings are the last to go, after the
  // slots, the memory map and the services that may still use them.
  SlotSettings saved_;
  SlotServicesScope services_;
  memory::MemoryMapRef ram_ = memory::NewMemoryMap();

 private:
  SlotKeeper slots_;
  std::string selected_;
};

TEST_F(SlotStart, StartupDefaultsEndAtTheRefusedRenderModeRequest) {
  auto [vm, e] = Build();
  ASSERT_NE(e, nullptr);
  struct Sent {
    std::string action;
    std::optional<Error> err;
  };
  std::vector<Sent> sent;
  VM* slot = vm.get();
  // Each task goes through the real dispatcher, and its name and error are noted on the way, so
  // the test sees the exact sequence PreInit sends.
  TaskHandler vocabulary = [&](const Task& task) {
    TaskResponse reply = slot->handleTask(task);
    sent.push_back({task.Action, reply.Err});
    return reply;
  };
  {
    ServingScope scope(vm->Performer(), vocabulary);
    vm->PreInit();
  }
  // Of the 36 tasks, indexes 0 to 34 must succeed and index 35 must be the refused one. The exact
  // count also proves that PreInit sends nothing after the refusal. Adding or removing a start-up
  // task changes this number.
  ASSERT_EQ(sent.size(), 36u);
  // Writing the bound as i + 1 < size leaves out the last entry without subtracting from an
  // unsigned size.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_FALSE(sent[i].err) << sent[i].action << ": " << sent[i].err->Message;
  }
  ASSERT_TRUE(sent.back().err);
  EXPECT_EQ(sent.back().err->Message, "unrecognised action: vm.gfx.setrendermode");
  EXPECT_EQ(apple2helpers::SelectedHUDID(*e), "TEXT");
  EXPECT_EQ(apple2helpers::TEXT(*e).FGColor.load(), 15u);
  EXPECT_EQ(apple2helpers::TEXT(*e).BGColor.load(), 0u);
}

TEST_F(SlotStart, BootCheckRunsOncePerProcessAfterTheProducerIsReady) {
  settings::BootCheckDone.store(false);
  auto [vm, e] = Build();
  ASSERT_NE(e, nullptr);
  std::atomic<bool> hidden_during_check{false};
  // The callback is stored inside the interpreter, so it captures a raw pointer; capturing the
  // shared pointer would make the interpreter own itself and never be freed.
  TestInterpreter* raw = e.get();
  e->OnBootCheck = [raw, &hidden_during_check] {
    hidden_during_check = apple2helpers::TEXT(*raw).CursorHidden();
  };
  vm->Start(nullptr);
  // No producer yet: neither the boot check nor a console step runs, so keys typed meanwhile
  // wait for the console that the boot starts.
  EXPECT_TRUE(utils::testing::HoldsFor(
      [&] { return e->interactive_.load() == 0 && !e->Called("BootCheck"); },
      std::chrono::milliseconds(60)));

  SetProducerIsReady(true);
  // ResumeTheWorld is the last of the three boot calls compared below, so once it has been seen
  // the other two are already in the list.
  ASSERT_TRUE(testsupport::WaitFor([&] { return e->Called("ResumeTheWorld"); }));
  EXPECT_TRUE(settings::BootCheckDone.load());
  EXPECT_TRUE(hidden_during_check.load());
  EXPECT_FALSE(apple2helpers::TEXT(*e).CursorHidden());
  std::vector<std::string> boot;
  for (const auto& call : e->Calls()) {
    // Other recorded calls are dropped, so the comparison checks only the order of the boot steps
    // and not what the console does around them.
    if (call == "BootCheck" || call.starts_with("Bootstrap") || call == "ResumeTheWorld") {
      boot.push_back(call);
    }
  }
  EXPECT_EQ(boot, (std::vector<std::string>{"BootCheck", "Bootstrap logo", "ResumeTheWorld"}));
  // The callback refers to a local of this test, so it is removed once the check has run.
  e->OnBootCheck = nullptr;
  EXPECT_TRUE(vm->Stop());

  // A rebuilt slot does not check again.
  auto [again, e2] = Build();
  ASSERT_NE(e2, nullptr);
  again->Start(nullptr);
  // Two console steps show that the slot is past its boot, so a missing BootCheck call means it
  // was skipped and not merely still to come.
  ASSERT_TRUE(testsupport::WaitFor([&] { return e2->interactive_.load() >= 2; }));
  EXPECT_FALSE(e2->Called("BootCheck"));
}

TEST_F(SlotStart, StopTaskIsAnsweredAndEndsTheSlot) {
  auto [vm, e] = Build();
  ASSERT_NE(e, nullptr);
  vm->Start(nullptr);
  auto reply = vm->ExecuteRequest("vm.stop", {});
  ASSERT_TRUE(reply) << reply.error().Message;
  EXPECT_EQ(std::any_cast<std::string>(*reply), "ok");
  // The reply can arrive before the slot has begun to die, so the state is polled rather than
  // checked once.
  EXPECT_TRUE(testsupport::WaitFor([&] { return vm->IsDying(); }));
  EXPECT_TRUE(vm->Stop());
  // The same request with a valid argument would be dispatched on a live slot; after the stop it
  // has to come back with the fixed not-running message.
  auto later = vm->ExecuteRequest("vm.hud.select", {std::string("TEXT")});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().Message, kSlotNotRunning);
  EXPECT_EQ(e->BoundVM(), nullptr);
}

}  // namespace
}  // namespace gq::core
