#include "utils/cpu_features.h"

#include <gtest/gtest.h>

namespace gq::utils {
namespace {

// The C library's record of the processor says what the processor itself says.
TEST(CpuFeatures, Avx2AgreesWithTheProcessor) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(CpuHasAvx2());
#endif
}

}  // namespace
}  // namespace gq::utils
