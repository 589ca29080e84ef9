#include "utils/word_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace gq::utils {
namespace {

TEST(WordWait, AWordThatDiffersReturnsAtOnce) {
  std::atomic<uint32_t> word{3};
  WaitWhileEquals(word, 2);  // would sleep for ever otherwise
  std::atomic<int32_t> count{-1};
  WaitWhileEquals(count, 0);
  SUCCEED();
}

TEST(WordWait, EverySleeperWakesOnceTheWordChanges) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int32_t> word{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 4; ++i) {
      sleepers.emplace_back([&] {
        while (word.load(std::memory_order_acquire) == 0) WaitWhileEquals(word, 0);
        woken.fetch_add(1);
      });
    }
    // Some sleepers are asleep by now and some not yet: both must see the change.
    if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    word.store(1, std::memory_order_release);
    WakeAllOn(word);
    for (auto& t : sleepers) t.join();
    EXPECT_EQ(woken.load(), 4);
  }
}

}  // namespace
}  // namespace gq::utils
