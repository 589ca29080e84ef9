#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/producer.h"

namespace gq::core {

namespace {
std::atomic<bool> producer_is_ready{false};

struct SettleBoard {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t changes = 0;
};

SettleBoard& Settles() {
  static SettleBoard board;
  return board;
}
}  // namespace

bool ProducerIsReady() { return producer_is_ready.load(); }

void SetProducerIsReady(bool ready) { producer_is_ready.store(ready); }

uint64_t SettleChanges() {
  auto& board = Settles();
  std::lock_guard lock(board.mu);
  return board.changes;
}

void NoteSettleChange() {
  auto& board = Settles();
  {
    std::lock_guard lock(board.mu);
    ++board.changes;
  }
  board.cv.notify_all();
}

bool WaitSettleChange(uint64_t seen, std::chrono::steady_clock::time_point until) {
  auto& board = Settles();
  std::unique_lock lock(board.mu);
  return board.cv.wait_until(lock, until, [&] { return board.changes != seen; });
}

}  // namespace gq::core
