/*
 * Exercises the key dispatcher's real ports where no emulated machine is present. A recording
 * subscriber on the service bus shows what the slot machine port emits, a dispatcher built on
 * ports made from a null producer shows where typed keys end up, and the thread-backed timers run
 * against the real clock. The key test shares the global settings, so it clears the key buffer
 * before and after itself.
 */
#include "kelbrin/keydispatch_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "kelbrin/keymap.h"
#include "utils/testing/wait_until.h"

namespace gq::kelbrin {
namespace {

namespace sb = servicebus;

// Keeps requests and injections in separate lists, so a test can tell by which of the two bus
// routes a message arrived.
class KdmRecorder final : public sb::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    sent.push_back(r);
    return {};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    injected.push_back(r);
  }
  std::mutex mu;
  std::vector<sb::ServiceBusRequest> sent, injected;
};

TEST(SlotKeyMachine, ReachesTheProcessBus) {
  auto rec = std::make_shared<KdmRecorder>();
  for (auto kind : {sb::BBCKeyPressed, sb::HaltWorkspace, sb::KeyEvent})
    sb::Subscribe(0, kind, rec);
  SlotKeyMachine machine(nullptr);
  machine.InjectCode(0, sb::BBCKeyPressed, 0xE074);
  machine.InjectText(0, sb::HaltWorkspace, "");
  machine.SendRawKey({65, 30, 1, 3});
  // Unsubscribing before the checks keeps the recorder off the process-wide bus even when an
  // ASSERT leaves the test early.
  sb::Unsubscribe(0, rec.get());

  ASSERT_EQ(rec->injected.size(), 2u);
  ASSERT_NE(rec->injected[0].Payload.Get<int32_t>(), nullptr);
  EXPECT_EQ(*rec->injected[0].Payload.Get<int32_t>(), 0xE074);
  ASSERT_NE(rec->injected[1].Payload.Get<std::string>(), nullptr);
  EXPECT_EQ(*rec->injected[1].Payload.Get<std::string>(), "");
  ASSERT_EQ(rec->sent.size(), 1u);
  const auto* event = rec->sent[0].Payload.Get<sb::KeyEventData>();
  ASSERT_NE(event, nullptr);
  // The raw action 1 arrives as a press, and modifier bits 3 as Shift plus Ctrl.
  EXPECT_EQ(*event, (sb::KeyEventData{65, 30, sb::ActionPress, sb::ModShift | sb::ModCtrl}));

  // Without a producer and a memory map the rest does nothing.
  EXPECT_FALSE(machine.HasProducer());
  EXPECT_EQ(machine.Interpreter(), nullptr);
  machine.SelectSlot(0);
  machine.RequestEndRemotes();
  machine.SetCPUBreak();
  machine.SetRenderMode(KeyRenderFamily::GR, 1);
}

TEST(SlotKeyMachine, KeysWaitForAProducer) {
  settings::BlueScreen = false;
  settings::KeyBuffer.Clear();
  {
    KeyDispatcher dispatcher(MachineKeyPorts(nullptr));
    dispatcher.HandleChar('a');
    // Key 257 with action 1 is a press of Enter, which is buffered as code 13.
    dispatcher.HandleKey(257, 0, 1, 0);
  }
  // Typed before any machine exists, the keys wait for its console.
  EXPECT_EQ(settings::KeyBuffer.Codes(), (std::vector<uint32_t>{'a', 13}));
  settings::KeyBuffer.Clear();
  settings::BlueScreen = true;
}

TEST(ThreadKeyTimers, RunInOrderOfDueTimeAndStopWithTheirOwner) {
  std::mutex mu;
  std::vector<int> order;
  std::atomic<int> done{0};
  {
    ThreadKeyTimers timers;
    // A wide gap: each delay counts from its own call, and a slow call must not reorder them.
    timers.After(std::chrono::milliseconds(600), [&] {
      std::lock_guard lock(mu);
      order.push_back(2);
      ++done;
    });
    timers.After(std::chrono::milliseconds(5), [&] {
      std::lock_guard lock(mu);
      order.push_back(1);
      ++done;
    });
    // The throwing timer is due first, so the later ones run only if the worker survives the
    // exception.
    timers.After(std::chrono::milliseconds(1), [] { throw std::runtime_error("timer fault"); });
    timers.After(std::chrono::hours(1), [&] { ++done; });
    (void)utils::testing::WaitUntil([&] { return done.load() >= 2; });
  }
  // The hour-long timer was dropped when the timers went.
  EXPECT_EQ(done.load(), 2);
  // Read without the lock, because the timers' destructor has already joined the thread that wrote
  // it.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace gq::kelbrin
