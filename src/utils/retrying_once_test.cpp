#include "utils/retrying_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gq::utils {
namespace {

// A run that throws leaves the work to the next call; once a run has ended, none follows, however
// many threads call at once.
TEST(RetryingOnce, AThrowLeavesTheWorkToTheNextCall) {
  RetryingOnce once;
  int runs = 0;
  const auto failing = [&] {
    ++runs;
    throw std::runtime_error("not yet");
  };
  EXPECT_THROW(once.Call(failing), std::runtime_error);
  std::atomic<int> done{0};
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i) {
      callers.emplace_back([&] { once.Call([&] { done.fetch_add(1); }); });
    }
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(done.load(), 1);
  once.Call([&] { done.fetch_add(1); });
  EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace gq::utils
