#include "utils/thread_start.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "utils/spin_watch.h"
#include "utils/word_wait.h"

namespace gq::utils {
namespace {

cpu_set_t OwnSet() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
  return set;
}

std::vector<int> Members(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  }
  return cpus;
}

// Pins the calling thread to the processors given for the test's length.
class Pinned {
 public:
  explicit Pinned(const std::vector<int>& cpus) : before_(OwnSet()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    ok_ = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
    if (ok_) std::this_thread::yield();  // onto one of them
  }
  ~Pinned() { (void)pthread_setaffinity_np(pthread_self(), sizeof before_, &before_); }
  bool ok() const { return ok_; }

 private:
  cpu_set_t before_;
  bool ok_ = false;
};

TEST(StartBeside, TheThreadRunsWithItsMakersProcessorsAndStopToken) {
  const cpu_set_t maker = OwnSet();
  cpu_set_t seen;
  CPU_ZERO(&seen);
  std::atomic<bool> stopped{false};
  {
    std::jthread t = StartBeside([&](std::stop_token stop) {
      seen = OwnSet();
      while (!stop.stop_requested()) std::this_thread::yield();
      stopped = true;
    });
    t.request_stop();
  }
  EXPECT_TRUE(stopped.load());
  EXPECT_TRUE(CPU_EQUAL(&seen, &maker));

  // A function without a stop token runs too, and the jthread joins it.
  int runs = 0;
  {
    std::jthread t = StartBeside([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
}

TEST(StartBeside, TheFirstStepRunsOffTheMakersProcessor) {
  const std::vector<int> cpus = Members(OwnSet());
  if (cpus.size() < 2) GTEST_SKIP() << "one processor";
  Pinned pin({cpus[0], cpus[1]});
  ASSERT_TRUE(pin.ok());
  // The placing is looked at before the set is taken back, as the thread's first step sees it.
  for (int round = 0; round < 20; ++round) {
    detail::StartAside aside;
    int first = -1;
    cpu_set_t placed;
    cpu_set_t after;
    std::jthread t([&] {
      while (aside.placed.load(std::memory_order_acquire) == 0) WaitWhileEquals(aside.placed, 0);
      placed = OwnSet();
      first = sched_getcpu();
      detail::TakeMakersProcessors(aside);
      after = OwnSet();
    });
    detail::PlaceAside(t.native_handle(), aside);
    t.join();
    ASSERT_TRUE(aside.moved);
    // Placed on the one processor of the two that the maker was not on, and running there.
    const std::vector<int> where = Members(placed);
    ASSERT_EQ(where.size(), 1U);
    EXPECT_TRUE(where[0] == cpus[0] || where[0] == cpus[1]) << where[0];
    EXPECT_EQ(first, where[0]);
    EXPECT_EQ(Members(after), (std::vector<int>{cpus[0], cpus[1]}));
  }
}

TEST(StartBeside, AMakerOnOneProcessorLeavesTheThreadThere) {
  const std::vector<int> cpus = Members(OwnSet());
  Pinned pin({cpus[0]});
  ASSERT_TRUE(pin.ok());
  cpu_set_t seen;
  int where = -1;
  {
    std::jthread t = StartBeside([&] { seen = OwnSet(), where = sched_getcpu(); });
  }
  EXPECT_EQ(Members(seen), std::vector<int>{cpus[0]});
  EXPECT_EQ(where, cpus[0]);
}

// A retired thread is asked to stop and left to end on its own: the call returns while the
// thread still runs, and a thread with nothing to run is no matter.
TEST(RetireThread, TheThreadIsStoppedAndNotWaitedFor) {
  std::atomic<bool> stopped{false};
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  std::jthread thread([&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    stopped = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ended = true;
  });
  RetireThread(std::move(thread));
  EXPECT_FALSE(thread.joinable());
  while (!stopped.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  EXPECT_FALSE(ended.load()) << "not waited for";
  release = true;
  while (!ended.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  RetireThread(std::jthread());
}

// An owner ended by another static's end, after the process's end has joined the retired
// threads, still retires its thread: the thread is joined at once, and the process ends cleanly.
TEST(RetireThreadDeathTest, AThreadRetiredAfterTheProcessEndBeganIsJoined) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct Holder {
          std::jthread thread{[](std::stop_token stop) {
            while (!stop.stop_requested())
              std::this_thread::sleep_for(std::chrono::microseconds(100));
          }};
          ~Holder() {
            RetireThread(std::move(thread));
            std::fputs(thread.joinable() ? "kept\n" : "let go\n", stderr);
          }
        };
        // Made before the retired threads' list, so ended after it.
        static Holder holder;
        RetireThread(std::jthread([] {}));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "let go");
}

TEST(SpareProcessor, AThreadAllowedOneProcessorHasNoneToSpare) {
  const std::vector<int> cpus = Members(OwnSet());
  Pinned pin({cpus[0]});
  ASSERT_TRUE(pin.ok());
  EXPECT_FALSE(detail::ReadSpareProcessor());
}

// A watch for a thread on another processor spins for its bound whether or not a processor is
// spare, and not at all on a thread confined to one processor, where it would hold back the
// thread it waits for.
TEST(SpareProcessor, AWatchBesideSpinsOnlyWithSeveralProcessors) {
  using namespace std::chrono_literals;
  const std::vector<int> cpus = Members(OwnSet());
  const auto watched = [] {
    int looks = 0;
    const auto start = std::chrono::steady_clock::now();
    WatchSpinningBeside([&] { return ++looks < 0; }, 2ms);
    return std::pair{looks, std::chrono::steady_clock::now() - start};
  };
  if (cpus.size() > 1) {
    EXPECT_TRUE(SeveralProcessors());
    const auto [looks, took] = watched();
    EXPECT_GT(looks, 1);
    EXPECT_GE(took, 2ms);
  }
  Pinned pin({cpus[0]});
  ASSERT_TRUE(pin.ok());
  EXPECT_FALSE(SeveralProcessors());
  const auto [looks, took] = watched();
  EXPECT_EQ(looks, 0);
  EXPECT_LT(took, 2ms);
}

TEST(SpareProcessor, TheRunnableThreadsAreReadFromTheLoadAverage) {
  struct Case {
    std::string_view text;
    std::optional<long> runnable;
  };
  const Case cases[] = {
      {"0.12 1.76 3.08 1/345 12345\n", 1},
      {"15.02 14.88 9.10 16/251 31392\n", 16},
      {"0.00 0.00 0.00 0/1 1", 0},
      {"", std::nullopt},
      {"0.12 1.76 3.08", std::nullopt},   // no fourth field
      {"0.12 1.76 3.08 ", std::nullopt},  // an empty one
      {"0.12 1.76 3.08 x/345 1", std::nullopt},
      {"0.12 1.76 3.08 12", std::nullopt},  // no total after it
      {"0.12 1.76 3.08 12 345", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::RunnableInLoadAverage(c.text), c.runnable) << c.text;
  }
}

}  // namespace
}  // namespace gq::utils
