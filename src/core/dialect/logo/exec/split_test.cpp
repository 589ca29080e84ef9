/*
 * Throws to top level with the slot's TEXT layer in a known state, then checks the layer, the
 * cursor row and the paging line count left behind.
 */
#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"

namespace gq::logo {
namespace {

using apple2helpers::testsupport::ConsoleTest;

class LogoSplit : public ConsoleTest {};

TEST_F(LogoSplit, AStopShowsTheTextWindowBelowTheGraphics) {
  struct Case {
    bool active;
    std::array<uint16_t, 4> bounds;
    std::array<uint16_t, 4> want;
  };
  // The first and third cases share their bounds and differ only in active, so an inactive layer
  // alone is enough to get the window moved.
  const std::vector<Case> cases = {
      {false, {0, 0, 99, 47}, {0, 40, 99, 47}},
      {true, {0, 0, 99, 48}, {0, 40, 99, 47}},
      {true, {0, 0, 99, 47}, {0, 0, 99, 47}},  // other bounds stay
  };
  for (const auto& c : cases) {
    logo::testsupport::TestDriver d;
    d->ent = slot.get();
    auto layer = slot->HUD.at("TEXT");
    layer->SetActive(c.active);
    layer->SetBounds(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]);
    Screen().CY = 3;
    settings::Paging.MaxLines = 0;
    d->ThrowTopLevel();
    EXPECT_TRUE(layer->GetActive());
    EXPECT_EQ(layer->GetBounds(), c.want);
    // Rows 40 to 47 make 8 lines; the seeded 3 and 0 must survive when the bounds stay.
    const bool split = c.want != c.bounds;
    EXPECT_EQ(Screen().CY.load(), split ? 40 : 3);
    EXPECT_EQ(settings::Paging.MaxLines.load(), split ? 8 : 0);
  }
}

}  // namespace
}  // namespace gq::logo
