#pragma once
// The run gate: at most a few routine threads run Logo statements at once, so that a thousand
// busy routines do not share the processors with the window and the console a thousand ways.
//
// A thread takes a run slot before its first statement (RunSlot) and waits in line while every
// slot is taken. At its pacing points (PaceRunSlot) it hands its slot to the first in line once
// it has held it for a quantum and others wait, and goes to the back of the line, so that every
// routine moves on in turn. Around every blocking wait (RunSlotReleased) it lets go of its slot
// and takes one again after, ahead of the line: a thread that waits never keeps others out.
//
// Two ways out keep the gate from ever stopping a thread for good. A waiter whose end condition
// holds (a halt, a break, a reboot) is let through at once when the wake board is raised
// (WakeWaiters rechecks every gate), and at the latest after a slice. When the line has not moved
// for the stall time, because every holder is busy in one long statement or blocked in a wait
// that kept its slot, the first in line is let through beyond the slots: a missed blocking point
// costs speed, never progress. Threads let through beyond the slots give theirs back at their
// next pacing point or wait, and nobody is admitted until the count is below the slots again.
//
// Routines that meet on one lock (a global they all change) only wait for each other when they
// run side by side, and every wait on a taken lock costs system calls: a holder that finds a lock
// taken reports it (NoteLockContention), and while the reports come thick the gate admits half as
// many at once, down to one; each calm span lets one more in again, up to the slots.
//
// Threads: every member may be called from any thread. The gate's lock is taken after any lock
// the caller holds; under it the gate takes only what the waiters' end conditions take (flags and
// leaf locks), and it calls out to nothing else.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/syncmanager/wake_board.h"

namespace gq::syncmanager {

class RunSlot;
class RunGate;
bool PaceRunSlot(std::chrono::steady_clock::time_point now);

class RunGate {
 public:
  using Clock = std::chrono::steady_clock;

  // slots 0: no limit (every thread runs at once, the gate only counts). slice: the longest wait
  // in line between two looks at the waiter's end condition.
  explicit RunGate(size_t slots, std::chrono::nanoseconds quantum = kQuantum,
                   std::chrono::nanoseconds stall = kStall,
                   std::chrono::nanoseconds slice = kWakeBoardSlice);
  ~RunGate();
  RunGate(const RunGate&) = delete;
  RunGate& operator=(const RunGate&) = delete;

  size_t Slots() const;
  // Threads holding a slot (more than Slots() while some were let through by a way out).
  size_t Running() const;
  // Threads in line.
  size_t Waiting() const;

  // Wakes the waiters whose end condition holds. WakeWaiters calls it on every gate.
  void Recheck();

  // How long a slot is held before a pacing point hands it over, and how long the line may stand
  // still before its first is let through anyway.
  static constexpr std::chrono::milliseconds kQuantum{2};
  static constexpr std::chrono::milliseconds kStall{50};
  // Reports of a taken lock within one calm span that halve the runners admitted at once.
  static constexpr uint64_t kContended = 64;
  static constexpr std::chrono::milliseconds kCalm{20};

  // How many are admitted at once now: Slots() at most, 1 at least (Slots() when that is 0).
  size_t Admitted() const;

 private:
  friend class RunSlot;
  friend class RunSlotReleased;
  friend bool PaceRunSlot(Clock::time_point now);
  friend void NoteLockContention();
  struct Waiter;

  // Takes a slot for the holder: at once when one is free and nobody waits (or, for front, when
  // one is free), else in line.
  void Enter(RunSlot& holder, bool front);
  void Leave();
  // Gives the slot to the first in line and waits at the back; false when nobody waits.
  bool HandOver(RunSlot& holder, Clock::time_point now);
  // Halves the admitted count when the reports came thick since the span began, or lets one
  // more in when the span passed calm. Under mu_.
  void Adapt(Clock::time_point now);
  bool Free() const { return slots_ == 0 || running_ < limit_; }
  void WaitInLine(std::unique_lock<std::mutex>& lock, RunSlot& holder, bool front);
  void AdmitWhileFree();
  void Link(Waiter& w, bool front);
  void Unlink(Waiter& w);

  const size_t slots_;
  const std::chrono::nanoseconds quantum_;
  const std::chrono::nanoseconds stall_;
  const std::chrono::nanoseconds slice_;
  mutable std::mutex mu_;
  size_t running_ = 0;
  size_t limit_;                        // admitted at once, under mu_
  std::atomic<uint64_t> contended_{0};  // reports of a taken lock
  uint64_t spanContended_ = 0;          // contended_ when the span began
  Clock::time_point spanStart_{};
  std::atomic<size_t> waiting_{0};  // read without the lock by pacing points
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
  Clock::time_point moved_{};  // the last time a slot changed hands
};

// The calling thread's run slot for the object's life: taken in line at construction, given back
// at destruction. ends tells when the thread must stop waiting (its halt); it is asked under the
// gate's lock, from any thread. One per thread at a time; made and destroyed on that thread.
class RunSlot {
 public:
  RunSlot(std::shared_ptr<RunGate> gate, std::function<bool()> ends);
  ~RunSlot();
  RunSlot(const RunSlot&) = delete;
  RunSlot& operator=(const RunSlot&) = delete;

 private:
  friend class RunGate;
  friend class RunSlotReleased;
  friend bool PaceRunSlot(RunGate::Clock::time_point now);
  friend void NoteLockContention();

  std::shared_ptr<RunGate> gate_;
  std::function<bool()> ends_;
  RunSlot* outer_;
  bool held_ = false;
  int away_ = 0;  // nested blocking waits
  RunGate::Clock::time_point since_{};
};

// The pacing point of a thread: when it holds a slot, has held it for a quantum and others wait,
// it hands the slot over and waits for its turn. True when it did (it has just given up the
// processor, so it need not yield as well).
bool PaceRunSlot(RunGate::Clock::time_point now);

// The calling thread, holding a slot, found a lock taken and waits for it. Without a slot it
// does nothing. Cheap: one atomic add.
void NoteLockContention();

// Lets go of the calling thread's slot for a blocking wait (at construction, or at Release for a
// wait that may not block), and takes one again at destruction, ahead of the line. Without a slot
// it does nothing. Destroy it after the wait's own locks are released: taking a slot may wait.
class RunSlotReleased {
 public:
  explicit RunSlotReleased(bool now = true);
  ~RunSlotReleased();
  RunSlotReleased(const RunSlotReleased&) = delete;
  RunSlotReleased& operator=(const RunSlotReleased&) = delete;
  void Release();

 private:
  RunSlot* slot_;
  bool released_ = false;
};

// Rechecks every gate's waiters; WakeWaiters calls it.
void RecheckRunGates();

// The slots of the process's user routines: GQ_ROUTINE_SLOTS when set (0: no limit), else one
// fewer than the processors the process may use, and at least 1.
size_t RoutineSlotCount();
// The process's gate of user routines, made on first use. A routine keeps the gate it took its
// slot from; a replacement (none: the usual gate again) holds for routines that start after it.
std::shared_ptr<RunGate> RoutineGate();
void ReplaceRoutineGate(std::shared_ptr<RunGate> gate);

}  // namespace gq::syncmanager
