/*
 * Spot-checks the tables against known values, exactly at 0 degrees and within 1e-15 elsewhere.
 */
#include "utils/trig_tables.h"

#include <gtest/gtest.h>

namespace gq::utils {
namespace {

TEST(TrigTables, HoldWholeDegrees) {
  EXPECT_EQ(SinTable()[0], 0.0);
  EXPECT_EQ(CosTable()[0], 1.0);
  EXPECT_NEAR(SinTable()[30], 0.5, 1e-15);
  EXPECT_NEAR(CosTable()[60], 0.5, 1e-15);
  // Uses sin(89) = cos(1).
  EXPECT_NEAR(SinTable()[89], CosTable()[1], 1e-15);
}

}  // namespace
}  // namespace gq::utils
