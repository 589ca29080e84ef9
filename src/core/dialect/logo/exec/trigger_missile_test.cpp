// Near-missile triggers on the slot's own world, whose missile thread runs on the system clock:
// its near misses reach the registry through the request handler's notification thread while
// the slot files triggers of the same kind.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using utils::testing::WaitUntil;

struct MissileTriggerWorld {
  testsupport::BufferWorldDriver<testsupport::VectorLayerConsole> w;
  std::shared_ptr<LogoBusDriver> bus;
  std::jthread notifications;

  MissileTriggerWorld() {
    SetTriggerRegistries(nullptr, nullptr);
    bus = std::make_shared<LogoBusDriver>(w.d);
    servicebus::Subscribe(0, servicebus::OnNearMissile, bus);
    notifications = std::jthread([this](std::stop_token stop) { bus->ConsumeNotifications(stop); });
    EXPECT_TRUE(WaitUntil([&] { return bus->ReceiveNotifications(); }));
  }
  ~MissileTriggerWorld() {
    HaltWorkspace(*w.d, nullptr, HaltFrom::OtherThread);
    StopAndJoinAllCoroutines(*w.d);
    w.buffer->StopMissiles();
    servicebus::Unsubscribe(0, bus.get());
    notifications.request_stop();
    bus->StopNotifications();
    if (notifications.joinable()) notifications.join();
    TRIGGERS()->ClearAllTriggers();
    SetTriggerRegistries(nullptr, nullptr);
  }
  double Y(const std::string& name) {
    return testsupport::BufferWorldDriver<testsupport::VectorLayerConsole>::PosOf(*w.T(name))[1];
  }
};

// A gun fires at the turtle without pause while the turtle files its near-missile trigger again
// and again: the missile pass posts each near miss, so filing (registry, then the missile lock)
// and firing (the missile lock let go before the registry is asked) never wait on each other.
TEST(NearMissileTriggers, FiledWhileTheMissileThreadPassesTheTurtleNeitherHangNorRace) {
  MissileTriggerWorld m;
  ASSERT_EQ(m.w.Run("newturtle \"gun pu bk 100 setturtle \"verire pu"), "");
  ASSERT_EQ(m.w.Run("newworker [forever [newmissile \"shell \"ball [0 1 0] 2000 [300]]]", "gun"),
            "");
  ASSERT_TRUE(WaitUntil([&] { return !m.w.buffer->GetMissiles().empty(); }));

  std::atomic<bool> done{false};
  std::string out;
  std::thread line([&] {
    out = m.w.Run("repeat 2000 [defineon \"x [nearmissile queue [* 30] [fd 1]]] print \"done");
    done = true;
  });
  if (!WaitUntil([&] { return done.load(); })) {
    // Deadlocked: nothing can be joined, so the test ends the process.
    std::fprintf(stderr, "the line filing triggers never ended\n");
    std::abort();
  }
  line.join();
  EXPECT_EQ(out, "done\r\n");
  // The trigger's handler runs for the missiles that go on passing.
  EXPECT_TRUE(WaitUntil([&] { return m.Y("verire") >= 1; }));
}

}  // namespace
}  // namespace gq::logo
