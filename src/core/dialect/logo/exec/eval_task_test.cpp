#include "core/dialect/logo/exec/eval_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace gq::logo {
namespace {

using eval_detail::GiveFrame;
using eval_detail::TakeFrame;

struct Held {
  unsigned char* at;
  size_t size;
  unsigned char mark;
};

void Fill(const Held& h) { std::memset(h.at, h.mark, h.size); }

bool Intact(const Held& h) {
  for (size_t i = 0; i < h.size; ++i) {
    if (h.at[i] != h.mark) return false;
  }
  return true;
}

// Frames of many sizes taken and given back in a shuffled order (mostly the newest first, as
// tasks end) keep their bytes while they are held, across the chunks the stack grows into.
TEST(EvalFrames, HeldFramesKeepTheirBytesWhateverTheOrderOfRelease) {
  std::mt19937 rng(7);
  std::vector<Held> held;
  unsigned char mark = 1;
  for (int round = 0; round < 20000; ++round) {
    const bool take = held.empty() || rng() % 3 != 0;
    if (take) {
      const size_t size = 16 + rng() % (round % 50 == 0 ? 200000 : 900);
      Held h{static_cast<unsigned char*>(TakeFrame(size)), size, mark};
      mark = static_cast<unsigned char>(mark % 250 + 1);
      Fill(h);
      held.push_back(h);
    } else {
      // The newest most of the time; now and then one further down.
      const size_t at = rng() % 4 == 0 ? rng() % held.size() : held.size() - 1;
      ASSERT_TRUE(Intact(held[at])) << "round " << round;
      GiveFrame(held[at].at, held[at].size);
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  for (const Held& h : held) EXPECT_TRUE(Intact(h));
  while (!held.empty()) {
    GiveFrame(held.back().at, held.back().size);
    held.pop_back();
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A frame given back below live ones is used again once those above it are gone, so a run whose
// frames end out of order does not creep upwards.
TEST(EvalFrames, FramesGivenBackOutOfOrderAreUsedAgain) {
  void* a = TakeFrame(100);
  void* b = TakeFrame(200);
  void* c = TakeFrame(300);
  GiveFrame(b, 200);
  GiveFrame(c, 300);
  void* d = TakeFrame(50);
  EXPECT_EQ(d, b);
  GiveFrame(d, 50);
  GiveFrame(a, 100);
  EXPECT_EQ(TakeFrame(100), a);
  GiveFrame(a, 100);
}

// Emptying a stack that grew past its first chunk keeps what it grew into: taking the same
// frames again lands on the same places.
TEST(EvalFrames, AStackEmptiedAfterGrowingStartsWhereItDid) {
  std::vector<void*> first;
  for (int i = 0; i < 250; ++i) first.push_back(TakeFrame(400));
  for (size_t i = first.size(); i-- > 0;) GiveFrame(first[i], 400);
  for (int i = 0; i < 250; ++i) {
    void* again = TakeFrame(400);
    ASSERT_EQ(again, first[static_cast<size_t>(i)]) << i;
  }
  for (size_t i = first.size(); i-- > 0;) GiveFrame(first[i], 400);
}
#endif

EvalTask<int64_t> Depth(int64_t n) {
  if (n == 0) co_return 0;
  // A local that keeps its value across the suspension.
  const int64_t here = n;
  const int64_t below = co_await Depth(n - 1);
  co_return below + (here - n) + 1;
}

EvalTask<int64_t> Throws(int64_t n) {
  if (n == 0) throw std::runtime_error("bottom");
  co_return co_await Throws(n - 1) + 1;
}

// A chain of a few hundred thousand awaiting tasks runs in one loop and gives each level back.
TEST(EvalFrames, DeepChainsOfTasksRunAndUnwind) {
  EXPECT_EQ(RunEvalTask(Depth(300000)), 300000);
  EXPECT_THROW(RunEvalTask(Throws(20000)), std::runtime_error);
  EXPECT_EQ(RunEvalTask(Depth(1000)), 1000);
}

}  // namespace
}  // namespace gq::logo
