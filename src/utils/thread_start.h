#pragma once
// Threads that start at once beside their maker. The kernel queues a new thread on its maker's
// processor, where it waits until the maker blocks or a balancing pass moves it, a millisecond
// and more later: a maker that goes on computing, or watches for the new thread's first answer,
// holds it back all that while. A thread made here starts on another of the processors the maker
// may use, and takes the maker's whole set back as its first step, so that from then on it runs
// wherever the kernel puts it.
//
// Threads: the function runs on the new thread, which the returned jthread owns and joins.

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

namespace gq::utils {

namespace detail {

// The runnable threads of a /proc/loadavg text; none when it does not say.
std::optional<long> RunnableInLoadAverage(std::string_view text);
// SpareProcessor's reading, made now, for the calling thread's processors.
bool ReadSpareProcessor();

// The maker's processor set, kept for the new thread to take back.
struct StartAside {
  std::atomic<uint32_t> placed{0};  // 1 once placed
  bool moved = false;
  alignas(8) unsigned char set[128] = {};  // the maker's cpu_set_t
};

// Moves the new thread off the maker's processor, then marks it placed. A maker allowed only one
// processor, or a system that does not tell, leaves it where it is.
void PlaceAside(std::jthread::native_handle_type thread, StartAside& aside);
// The new thread's first step: it waits for its placing and takes the maker's set back.
void TakeMakersProcessors(StartAside& aside);

}  // namespace detail

// Whether a processor stands idle for a helper thread: fewer threads want to run than this
// process may use. On a machine whose every core is busy a helper shares a processor with another
// program, and each lock or wake between it and its maker can wait a whole time slice there: work
// it would have done beside its maker is then faster done by the maker itself. Read again at most
// once per kSpareProcessorReading; a system that does not tell counts as having one.
bool SpareProcessor();
inline constexpr std::chrono::nanoseconds kSpareProcessorReading = std::chrono::seconds(1);

// Whether the calling thread may use two processors or more; a system that does not tell counts
// as allowing them.
bool SeveralProcessors();

// Takes over a thread whose work is over, or that will do none, though it may not have ended
// yet: its owner need not wait for its end, which on a busy machine would wake a time slice
// late. The thread must touch nothing of its former owner from now on. Its stop is requested;
// the process's end joins it.
void RetireThread(std::jthread thread);

// Starts f on a new thread beside this one; f may take the thread's stop token.
template <class F>
std::jthread StartBeside(F&& f) {
  auto aside = std::make_shared<detail::StartAside>();
  std::jthread thread([aside, f = std::forward<F>(f)](std::stop_token stop) mutable {
    detail::TakeMakersProcessors(*aside);
    if constexpr (std::invocable<F&, std::stop_token>) {
      std::invoke(f, std::move(stop));
    } else {
      std::invoke(f);
    }
  });
  detail::PlaceAside(thread.native_handle(), *aside);
  return thread;
}

}  // namespace gq::utils
