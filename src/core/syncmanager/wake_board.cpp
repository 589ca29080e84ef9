/*
 * Keeps one process-wide wake counter with a condition variable: wakers raise the counter and
 * notify, and sleepers wait until it differs from the value they read earlier.
 */
#include "core/syncmanager/wake_board.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/syncmanager/run_gate.h"

namespace gq::syncmanager {
namespace {

struct Board {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<uint64_t> generation{0};
};

Board& TheBoard() {
  static Board board;
  return board;
}

}  // namespace

uint64_t WakeGeneration() { return TheBoard().generation.load(std::memory_order_acquire); }

void WakeWaiters() {
  Board& b = TheBoard();
  {
    // Without the lock, the increment could fall between a sleeper's check and its wait, and the
    // notification would be missed.
    std::lock_guard lock(b.mu);
    b.generation.fetch_add(1, std::memory_order_acq_rel);
  }
  b.cv.notify_all();
  // Routines in line for a run slot end their wait on the same wakes.
  RecheckRunGates();
}

void SleepUntilWoken(uint64_t seen, std::chrono::nanoseconds span) {
  if (span <= std::chrono::nanoseconds::zero()) return;
  Board& b = TheBoard();
  // Declared before the lock, so it is destroyed after mu is released.
  RunSlotReleased away;
  std::unique_lock lock(b.mu);
  b.cv.wait_for(lock, span, [&] { return b.generation.load(std::memory_order_relaxed) != seen; });
}

}  // namespace gq::syncmanager
