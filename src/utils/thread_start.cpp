#include "utils/thread_start.h"

#include <pthread.h>
#include <sched.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "utils/word_wait.h"

namespace gq::utils {

namespace {

// The threads that want a processor now, this one included. None when the system does not tell.
std::optional<long> RunnableThreads() {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return std::nullopt;
  return detail::RunnableInLoadAverage(std::string_view(text, static_cast<size_t>(n)));
}

// The processors the calling thread may use. None when the system does not tell.
std::optional<int> AllowedProcessors() {
  cpu_set_t own;
  CPU_ZERO(&own);
  if (sched_getaffinity(0, sizeof own, &own) != 0) return std::nullopt;
  return CPU_COUNT(&own);
}

}  // namespace

std::optional<long> detail::RunnableInLoadAverage(std::string_view text) {
  // "0.12 1.76 3.08 1/345 12345": three averages, then runnable/total.
  size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    at = text.find(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  long runnable = 0;
  const char* const first = text.data() + at;
  const auto [end, failed] = std::from_chars(first, text.data() + text.size(), runnable);
  if (failed != std::errc{} || end == first || end == text.data() + text.size() || *end != '/') {
    return std::nullopt;
  }
  return runnable;
}

bool detail::ReadSpareProcessor() {
  const auto allowed = AllowedProcessors();
  if (!allowed) return true;
  if (*allowed < 2) return false;
  const auto runnable = RunnableThreads();
  return !runnable || *runnable < *allowed;
}

bool SeveralProcessors() {
  const auto allowed = AllowedProcessors();
  return !allowed || *allowed > 1;
}

bool SpareProcessor() {
  using Clock = std::chrono::steady_clock;
  constexpr Clock::rep kPeriod =
      std::chrono::duration_cast<Clock::duration>(kSpareProcessorReading).count();
  // The answer of the last reading, and when the next one is due: at once, at the first call.
  static std::atomic<bool> spare{true};
  static std::atomic<Clock::rep> due{0};
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep next = due.load(std::memory_order_relaxed);
  // One caller reads when a reading is due; the others meanwhile take the last answer.
  if (now < next || !due.compare_exchange_strong(next, now + kPeriod)) {
    return spare.load(std::memory_order_relaxed);
  }
  const bool read = detail::ReadSpareProcessor();
  spare.store(read, std::memory_order_relaxed);
  return read;
}

void RetireThread(std::jthread thread) {
  if (!thread.joinable()) return;
  thread.request_stop();
  // The list outlives every other object of the process, so that an owner let go by another
  // static's end still finds it; the end of the process joins what it holds, and from then on a
  // retired thread is joined at once. The quick way out skips even that.
  struct Retired {
    std::mutex mu;
    std::vector<std::jthread> threads;
    bool ended = false;
  };
  static Retired* const retired = new Retired;
  struct JoinAtTheEnd {
    ~JoinAtTheEnd() {
      std::vector<std::jthread> last;
      {
        std::lock_guard lock(retired->mu);
        retired->ended = true;
        last = std::move(retired->threads);
      }
      for (auto& t : last) {
        // A process ended on a retired thread leaves that one to finish on its own.
        if (t.get_id() == std::this_thread::get_id()) t.detach();
      }
    }
  };
  static JoinAtTheEnd joinAtTheEnd;
  {
    std::lock_guard lock(retired->mu);
    if (!retired->ended) {
      retired->threads.push_back(std::move(thread));
      return;
    }
  }
  if (thread.get_id() == std::this_thread::get_id()) {
    // The thread's own end, at the process's end: it finishes on its own.
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace gq::utils

namespace gq::utils::detail {

static_assert(sizeof(cpu_set_t) <= sizeof(StartAside::set));

void PlaceAside(std::jthread::native_handle_type thread, StartAside& aside) {
  cpu_set_t own;
  CPU_ZERO(&own);
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE &&
      pthread_getaffinity_np(pthread_self(), sizeof own, &own) == 0 && CPU_COUNT(&own) > 1 &&
      CPU_ISSET(here, &own)) {
    cpu_set_t others = own;
    CPU_CLR(here, &others);
    std::memcpy(aside.set, &own, sizeof own);
    aside.moved = pthread_setaffinity_np(thread, sizeof others, &others) == 0;
  }
  aside.placed.store(1, std::memory_order_release);
  WakeAllOn(aside.placed);
}

void TakeMakersProcessors(StartAside& aside) {
  while (aside.placed.load(std::memory_order_acquire) == 0) WaitWhileEquals(aside.placed, 0);
  if (!aside.moved) return;
  cpu_set_t own;
  std::memcpy(&own, aside.set, sizeof own);
  (void)pthread_setaffinity_np(pthread_self(), sizeof own, &own);
}

}  // namespace gq::utils::detail
