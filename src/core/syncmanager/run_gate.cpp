#include "core/syncmanager/run_gate.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gq::syncmanager {

// One thread in line; it lives on that thread's stack while it waits.
struct RunGate::Waiter {
  std::condition_variable cv;
  RunSlot* holder = nullptr;
  Waiter* prev = nullptr;
  Waiter* next = nullptr;
  bool admitted = false;  // given a slot by the thread that freed it
  bool ended = false;     // its end condition held at a recheck
};

namespace {

thread_local RunSlot* tlSlot = nullptr;

// Every gate, for the board's wakes. Never destroyed: a gate held by a static ends after it.
std::mutex& GatesMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
std::vector<RunGate*>& Gates() {
  static auto* gates = new std::vector<RunGate*>;
  return *gates;
}

}  // namespace

void RecheckRunGates() {
  std::lock_guard lock(GatesMutex());
  for (RunGate* g : Gates()) g->Recheck();
}

RunGate::RunGate(size_t slots, std::chrono::nanoseconds quantum, std::chrono::nanoseconds stall,
                 std::chrono::nanoseconds slice)
    : slots_(slots), quantum_(quantum), stall_(stall), slice_(slice), limit_(slots) {
  std::lock_guard lock(GatesMutex());
  Gates().push_back(this);
}

RunGate::~RunGate() {
  std::lock_guard lock(GatesMutex());
  std::erase(Gates(), this);
}

size_t RunGate::Slots() const { return slots_; }

size_t RunGate::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

size_t RunGate::Waiting() const { return waiting_.load(); }

size_t RunGate::Admitted() const {
  std::lock_guard lock(mu_);
  return limit_;
}

void RunGate::Adapt(Clock::time_point now) {
  if (slots_ <= 1) return;
  const uint64_t contended = contended_.load(std::memory_order_relaxed);
  if (contended - spanContended_ >= kContended) {
    limit_ = std::max<size_t>(1, limit_ / 2);
  } else if (now - spanStart_ >= kCalm) {
    if (limit_ < slots_) ++limit_;
  } else {
    return;
  }
  spanContended_ = contended;
  spanStart_ = now;
}

void RunGate::Link(Waiter& w, bool front) {
  if (!head_) {
    head_ = tail_ = &w;
    moved_ = Clock::now();  // the line starts standing from now
  } else if (front) {
    w.next = head_;
    head_->prev = &w;
    head_ = &w;
    moved_ = Clock::now();
  } else {
    w.prev = tail_;
    tail_->next = &w;
    tail_ = &w;
  }
  // Ordered with the end conditions the waiter reads next: a recheck that finds nobody in line
  // comes after a waiter's own look at its flags, which then sees what the recheck was for.
  waiting_.fetch_add(1, std::memory_order_seq_cst);
}

void RunGate::Unlink(Waiter& w) {
  const bool wasHead = head_ == &w;
  (w.prev ? w.prev->next : head_) = w.next;
  (w.next ? w.next->prev : tail_) = w.prev;
  w.prev = w.next = nullptr;
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  if (wasHead && head_) {
    // The new first watches for a stall from now.
    moved_ = Clock::now();
    head_->cv.notify_one();
  }
}

void RunGate::AdmitWhileFree() {
  while (head_ && Free()) {
    Waiter* w = head_;
    Unlink(*w);
    w->admitted = true;
    ++running_;
    // Under the lock: the waiter cannot leave (and take its condition with it) before it is told.
    w->cv.notify_one();
  }
}

void RunGate::Enter(RunSlot& holder, bool front) {
  std::unique_lock lock(mu_);
  if (slots_ == 0 || (running_ < limit_ && (front || !head_))) {
    ++running_;
    moved_ = holder.since_ = Clock::now();
    return;
  }
  WaitInLine(lock, holder, front);
}

void RunGate::WaitInLine(std::unique_lock<std::mutex>& lock, RunSlot& holder, bool front) {
  Waiter w;
  w.holder = &holder;
  Link(w, front);
  for (;;) {
    if (w.admitted) break;
    const auto now = Clock::now();
    const bool first = head_ == &w;
    // Let through at once when a slot is free, beyond the slots when it must stop waiting or the
    // line has stood still for the stall time.
    if ((first && Free()) || w.ended || (holder.ends_ && holder.ends_()) ||
        (first && now - moved_ >= stall_)) {
      Unlink(w);
      ++running_;
      moved_ = now;
      break;
    }
    // Only the first watches for a stall; the others wait for their turn, a recheck or the
    // board's slice, after which they look at their end condition again.
    const std::chrono::nanoseconds span =
        first ? std::min<std::chrono::nanoseconds>(stall_ - (now - moved_), slice_) : slice_;
    w.cv.wait_for(lock, span);
  }
  holder.since_ = Clock::now();
}

void RunGate::Leave() {
  std::lock_guard lock(mu_);
  if (running_ > 0) --running_;
  moved_ = Clock::now();
  AdmitWhileFree();
}

bool RunGate::HandOver(RunSlot& holder, Clock::time_point now) {
  std::unique_lock lock(mu_);
  if (!head_ || slots_ == 0) return false;
  Adapt(now);
  if (running_ > 0) --running_;
  moved_ = Clock::now();
  AdmitWhileFree();
  WaitInLine(lock, holder, false);
  return true;
}

void RunGate::Recheck() {
  // Most wakes find nobody in line.
  if (waiting_.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard lock(mu_);
  for (Waiter* w = head_; w; w = w->next) {
    if (w->ended || !w->holder->ends_ || !w->holder->ends_()) continue;
    w->ended = true;
    w->cv.notify_one();
  }
}

RunSlot::RunSlot(std::shared_ptr<RunGate> gate, std::function<bool()> ends)
    : gate_(std::move(gate)), ends_(std::move(ends)), outer_(tlSlot) {
  // A thread holds one slot: a slot made while it holds one is only a marker.
  if (outer_ || !gate_) return;
  tlSlot = this;
  gate_->Enter(*this, false);
  held_ = true;
}

RunSlot::~RunSlot() {
  if (outer_ || !gate_) return;
  if (held_) gate_->Leave();
  tlSlot = nullptr;
}

bool PaceRunSlot(RunGate::Clock::time_point now) {
  RunSlot* s = tlSlot;
  if (!s || !s->held_) return false;
  RunGate& g = *s->gate_;
  if (g.waiting_.load(std::memory_order_relaxed) == 0 || now - s->since_ < g.quantum_) return false;
  return g.HandOver(*s, now);
}

void NoteLockContention() {
  RunSlot* s = tlSlot;
  if (s && s->held_) s->gate_->contended_.fetch_add(1, std::memory_order_relaxed);
}

RunSlotReleased::RunSlotReleased(bool now) : slot_(tlSlot) {
  if (now) Release();
}

void RunSlotReleased::Release() {
  if (!slot_ || released_) return;
  released_ = true;
  if (slot_->away_++ == 0 && slot_->held_) {
    slot_->held_ = false;
    slot_->gate_->Leave();
  }
}

RunSlotReleased::~RunSlotReleased() {
  if (!released_) return;
  if (--slot_->away_ == 0 && !slot_->held_) {
    slot_->gate_->Enter(*slot_, true);
    slot_->held_ = true;
  }
}

namespace {
// A whole number from the environment within [low, high], or none.
std::optional<long> EnvNumber(const char* name, long low, long high) {
  const char* set = std::getenv(name);
  if (!set || !*set) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(set, &end, 10);
  if (!end || *end != '\0' || n < low || n > high) return std::nullopt;
  return n;
}
}  // namespace

size_t RoutineSlotCount() {
  if (auto n = EnvNumber("GQ_ROUTINE_SLOTS", 0, 4096)) return static_cast<size_t>(*n);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  size_t n = 0;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) n = static_cast<size_t>(CPU_COUNT(&cpus));
  // One processor stays free for the window, the console and the threads that start routines:
  // with a slot on every processor, the routines' locks on the world slowed each frame.
  return n > 1 ? n - 1 : 1;
}

namespace {
std::mutex& RoutineGateMutex() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<RunGate>& RoutineGateHeld() {
  static std::shared_ptr<RunGate> gate;
  return gate;
}
}  // namespace

std::shared_ptr<RunGate> RoutineGate() {
  std::lock_guard lock(RoutineGateMutex());
  auto& gate = RoutineGateHeld();
  if (!gate) gate = std::make_shared<RunGate>(RoutineSlotCount());
  return gate;
}

void ReplaceRoutineGate(std::shared_ptr<RunGate> gate) {
  std::shared_ptr<RunGate> old;
  std::lock_guard lock(RoutineGateMutex());
  old = std::exchange(RoutineGateHeld(), std::move(gate));
}

}  // namespace gq::syncmanager
