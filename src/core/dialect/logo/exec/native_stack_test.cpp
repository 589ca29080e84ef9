#include "core/dialect/logo/exec/native_stack.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::logo {
namespace {

// A nested run loop stand-in: every level holds a guard and a chunk of native stack, and goes one
// deeper until the guard refuses.
int64_t Nest(int64_t level, std::string& error) {
  RunDepthGuard guard;
  if (!guard.Check()) {
    error = guard.Check().error().Message;
    return level;
  }
  volatile char frame[2048];
  frame[0] = static_cast<char>(level);
  const int64_t reached = Nest(level + 1, error);
  return reached + (frame[0] & 0);
}

TEST(NativeStack, DeepNestingIsRefusedBeforeTheStackRunsOut) {
  // On the main thread's ordinary stack.
  std::string error;
  const int64_t onMain = Nest(0, error);
  EXPECT_EQ(error, "stack exceeded");
  EXPECT_GT(onMain, 10);
  EXPECT_EQ(RunDepthGuard::Depth(), 0);

  // On a Logo thread the large stack allows far deeper nesting, still ending with the error.
  int64_t onLogo = 0;
  std::string logoError;
  {
    LogoThread thread([&] { onLogo = Nest(0, logoError); });
  }
  EXPECT_EQ(logoError, "stack exceeded");
  EXPECT_GT(onLogo, onMain);
}

TEST(NativeStack, NestingIsCappedEvenWithStackToSpare) {
  int64_t depth = 0;
  std::string error;
  {
    LogoThread thread(
        [&] {
          std::function<void(int64_t)> go = [&](int64_t level) {
            RunDepthGuard guard;
            if (!guard.Check()) {
              depth = level;
              error = guard.Check().error().Message;
              return;
            }
            go(level + 1);
          };
          go(0);
        },
        size_t{1} << 30);
  }
  EXPECT_EQ(error, "stack exceeded");
  EXPECT_LE(depth, kMaxNestedRunLoops);
}

TEST(NativeStack, ThreadFailuresAreCaught) {
  bool after = false;
  {
    LogoThread thread([&] { throw std::runtime_error("boom"); });
    thread.Join();
    after = true;
  }
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace gq::logo
