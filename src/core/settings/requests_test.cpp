/*
 * Checks the capacities of both request queues, then one round trip: a window request goes to a
 * serving thread, and its answer returns on the request's own reply queue.
 */
#include "core/settings/requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace gq::settings {
namespace {

using namespace std::chrono_literals;

TEST(RequestQueues, CapacitiesAndOneAnswerPerRequest) {
  EXPECT_EQ(TextureRequests.Capacity(), 10u);
  EXPECT_EQ(WindowRequests.Capacity(), 16u);

  // A render thread serving window requests, answering each on its own reply queue.
  std::jthread render([](std::stop_token stop) {
    while (auto request = WindowRequests.Pop(stop)) {
      request->Resp->TryPush(request->Size.has_value() && request->Size->W == 1706);
    }
  });
  WindowRequest request;
  request.Size = WindowSizeRequest{1706, 960};
  request.Resp = NewReplyQueue<bool>();
  // The push moves the request away, so this copy keeps the reply queue reachable for the wait.
  auto reply = request.Resp;
  ASSERT_TRUE(WindowRequests.PushFor(std::move(request), 500ms));
  EXPECT_EQ(reply->PopFor(500ms), true);
  reply->Close();
  render.request_stop();
}

}  // namespace
}  // namespace gq::settings
