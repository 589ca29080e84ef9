/*
 * Sets the driver's lateness fields by hand, so the reports and the reset are checked without any
 * real waiting.
 */
#include "core/dialect/logo/prims/agent/sleep_report_primitives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/dialect/logo/testing/buffer_world_driver.h"

namespace gq::logo::sleep_report_tests {
namespace {

TEST(SleepReports, ReportAndResetTheDriversLateness) {
  testsupport::BufferWorldDriver<> w;
  EXPECT_EQ(w.Run("show sleepover show sleepoverp"), "0\r\nFALSE\r\n");
  // As a paced wait leaves the driver after it ran 12.9 ms late.
  w.d->LastSleepDelta = std::chrono::microseconds(12'900);
  // The flag is a field of its own and does not follow from the delta, so both are set.
  w.d->LastSleepOver = true;
  auto& records = w.d->PosSleepAccumulators;
  (void)w.d->GetPSA(std::chrono::milliseconds(10));
  // Proves that GetPSA left a record; without it the final check for emptiness would pass even if
  // resetsleep cleared nothing.
  ASSERT_FALSE(records.empty());
  auto run = [&](const std::string& line) {
    w.console.out.clear();
    auto r = w.d->RunCommandLines({line});
    return r ? w.console.out : "!" + r.error().Message;
  };
  EXPECT_EQ(run("show sleepover show sleepoverp"), "12\r\nTRUE\r\n");
  EXPECT_EQ(run("resetsleep show sleepover show sleepoverp"), "0\r\nFALSE\r\n");
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace gq::logo::sleep_report_tests
