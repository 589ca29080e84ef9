// The typing key handler that serves until the key dispatcher is installed.

#include "kelbrin/key_handler.h"

#include <gtest/gtest.h>

#include "core/settings/input.h"
#include "vantor/controls.h"
#include "vantor/fake_window_system_test_util.h"

namespace gq::kelbrin {
namespace {

TEST(TypingKeys, CodesOfPlainAndShiftedKeys) {
  using namespace vantor;
  struct Case {
    int key, mods, code;
  };
  for (const auto& c : std::vector<Case>{
           {'a', ModNone, 'a'},
           {'P', ModNone, 'P'},
           {'3', ModNone, '3'},
           {' ', ModNone, ' '},
           {'=', ModShift, '+'},
           {'3', ModShift, '#'},
           {'\'', ModShift, '"'},
           {'/', ModShift, '?'},
           {'a', ModShift, 'A'},
           {13, ModNone, 13},
           {KeyEnter, ModNone, 13},
           {3, ModControl, 3},
           {127, ModNone, 127},
           {'x', ModControl, 0},
           {'x', ModAlt, 0},
           {KeyEscape, ModNone, 0},
           {KeyF1, ModNone, 0},
       }) {
    EXPECT_EQ(TypingKeyCode(c.key, c.mods), c.code) << c.key << " mods " << c.mods;
  }
}

TEST(TypingKeys, PressesAndRepeatsReachTheKeyBufferReleasesDoNot) {
  settings::KeyBuffer.Clear();
  auto handler = GetKeyHandler();
  ASSERT_NE(handler, nullptr);
  vantor::FakeTime time;
  bus::BusClock clock(time);
  vantor::Window window(nullptr, std::make_unique<vantor::FakeSystem>(time, clock, 0), nullptr,
                        time);
  vantor::Window* none = &window;
  handler->OnKey(*none, '7', vantor::ModNone, vantor::Press);
  handler->OnKey(*none, '7', vantor::ModNone, vantor::Release);
  handler->OnKey(*none, '=', vantor::ModShift, vantor::Repeat);
  handler->OnKey(*none, vantor::KeyF1, vantor::ModNone, vantor::Press);
  EXPECT_EQ(settings::KeyBuffer.Codes(), (std::vector<uint32_t>{'7', '+'}));
  settings::KeyBuffer.Clear();

  struct Other final : KeyHandler {
    void OnKey(vantor::Window&, int key, int, int) override { last = key; }
    int last = 0;
  };
  auto other = std::make_shared<Other>();
  SetKeyHandler(other);
  GetKeyHandler()->OnKey(*none, 'q', 0, vantor::Press);
  EXPECT_EQ(other->last, 'q');
  SetKeyHandler(nullptr);
  EXPECT_NE(dynamic_cast<TypingKeyHandler*>(GetKeyHandler().get()), nullptr);
}

}  // namespace
}  // namespace gq::kelbrin
