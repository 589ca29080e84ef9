/*
 * Keeps two pieces of process-wide state behind free functions: an atomic ready flag, and one
 * change counter, built on first use, that callers read, bump or wait on until a deadline.
 */
#include <atomic>

#include "core/producer.h"
#include "utils/change_count.h"

namespace gq::core {

namespace {
std::atomic<bool> producer_is_ready{false};

utils::ChangeCount& Settles() {
  static utils::ChangeCount settles;
  return settles;
}
}  // namespace

bool ProducerIsReady() { return producer_is_ready.load(); }

void SetProducerIsReady(bool ready) { producer_is_ready.store(ready); }

uint64_t SettleChanges() { return Settles().Seen(); }

void NoteSettleChange() { Settles().Note(); }

bool WaitSettleChange(uint64_t seen, std::chrono::steady_clock::time_point until) {
  return Settles().WaitPast(seen, until);
}

}  // namespace gq::core
