/*
 * Drives the texture store against a turtle world, with a fake window, with none, or with the
 * drawing flag set and nobody answering. The table, the request queue, the wait and the flag are
 * process-wide, so the first two tests start by clearing the table and the last one puts back the
 * wait and flag and drains the queue.
 */
#include "core/types/texture_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/settings/requests.h"
#include "core/settings/settings.h"
#include "core/types/testing/fake_texture_window.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

using namespace std::chrono_literals;

using FakeWindow = testsupport::FakeTextureWindow;

std::shared_ptr<VectorBuffer> World() { return NewVectorBufferMapped(0, false); }

TEST(TextureStore, AddSetListRemoveAndClear) {
  auto w = World();
  ClearTextures(*w);
  auto verire = *w->GetTurtle("verire");
  EXPECT_EQ(SetTexture(*verire, "brick").error().Message, "NO SUCH TEXTURE");
  EXPECT_EQ(RemoveTexture(*w, "brick").error().Message, "TEXTURE NOT DEFINED");

  // Untextured turtles list under the empty name, in the world's order.
  auto listed = ListTextures(*w);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[""], (std::vector<std::string>{"libby", "verire", "snappy"}));

  {
    // The window is needed only for the load; the stored name outlasts it.
    FakeWindow window;
    ASSERT_TRUE(AddTexture("/tex/brick.png", "Brick").has_value());
    EXPECT_EQ(window.Sources(), (std::vector<std::string>{"/tex/brick.png"}));
  }
  EXPECT_TRUE(ExistsTexture("BRICK"));
  ASSERT_TRUE(SetTexture(*verire, "BRICK").has_value());
  EXPECT_EQ(verire->Texture, "brick");

  // A removed texture's users keep its name and list under it.
  ASSERT_TRUE(RemoveTexture(*w, "bRiCk").has_value());
  EXPECT_FALSE(ExistsTexture("brick"));
  listed = ListTextures(*w);
  // The table no longer has this name, so the entry comes from the turtle's own field alone.
  EXPECT_EQ(listed["brick"], (std::vector<std::string>{"verire"}));
  EXPECT_EQ(listed[""], (std::vector<std::string>{"libby", "snappy"}));

  ClearTextures(*w);
  EXPECT_EQ(verire->Texture, "");
  // The one entry left is the empty name with the untextured turtles.
  EXPECT_EQ(ListTextures(*w).size(), 1u);
}

TEST(TextureStore, AWindowErrorStoresNothing) {
  auto w = World();
  ClearTextures(*w);
  FakeWindow window(Error{"open /tex/none.png: no such file"});
  auto added = AddTexture("/tex/none.png", "none");
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().Message, "open /tex/none.png: no such file");
  EXPECT_FALSE(ExistsTexture("none"));
}

// Without a window nobody would ever answer: the request fails at once. With a window that does
// not answer, the wait is bounded, and a raised halt ends it sooner.
TEST(TextureStore, RequestsNeverWaitWithoutEnd) {
  settings::WindowDrawing = false;
  auto none = RequestTexture("x", nullptr);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message, ErrNoWindow.Message);
  // An empty queue shows that the request was refused before it was sent.
  EXPECT_EQ(settings::TextureRequests.Size(), 0u);

  // The flag is set by hand without a fake window, so requests are queued but never taken.
  settings::WindowDrawing = true;
  // With 20 ms slices the limit is checked at about 20, 40 and 60 ms, so the wait ends near 60,
  // not at exactly 50.
  SetTextureWait(50ms);
  auto late = RequestTexture("x", nullptr);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().Message, ErrTextureTimedOut.Message);

  // An hour rules out the deadline, which gives the same error, so only the halt flag can end this
  // wait.
  SetTextureWait(1h);
  std::atomic<bool> halt{false};
  std::jthread raiser([&] {
    std::this_thread::sleep_for(30ms);
    halt = true;
  });
  auto halted = RequestTexture("y", nullptr, &halt);
  ASSERT_FALSE(halted.has_value());
  EXPECT_EQ(halted.error().Message, ErrTextureTimedOut.Message);
  settings::WindowDrawing = false;
  SetTextureWait(2000ms);
  // The timed-out "x" and the halted "y" are still queued; a later fake window would record them
  // as its own requests.
  while (settings::TextureRequests.TryPop()) {
  }
}

}  // namespace
}  // namespace gq::types
