#pragma once
// Renders put off on the calling thread. A walk records a move or a turn and would run a render
// pass after each, which costs several times the replay of the command. While nothing can read the
// turtle between two commands and their replay cannot fail, the commands wait instead and one pass
// renders them together.
//
// A waiting render belongs to the thread that recorded its commands, and that thread renders it
// before it can read the turtle or let anyone see it. The executor arms the thread for a
// statement made only of values and calls that read no turtle (a plain move or turn with numbers
// for inputs), and renders what waits at every other statement, before a while test and when a
// run ends; a motion on another turtle renders it first; at most kMaxWaitingCommands commands
// wait. Any other thread's pass renders the turtle too, as it renders every unrendered turtle.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gq::types {

class Turtle;

// Most commands of one turtle that wait for their render.
inline constexpr size_t kMaxWaitingCommands = 64;
// Most statements headed by a procedure's call that pass while a render waits: a run of calls
// that moves nothing renders what its first moves left waiting.
inline constexpr size_t kMaxWaitingCalls = 64;

// Renders the waiting render of this thread, if there is one; its answer is dropped (its commands
// cannot fail). The caller holds no turtle lock.
void FlushWaitingRender();

// Initialised constantly, so that reading them needs no call.
namespace render_wait_detail {
// Side by side, so that whether either is set is one read.
struct Flags {
  bool waiting = false;
  bool armed = false;
};
extern constinit thread_local Flags tFlags;
}  // namespace render_wait_detail

// Whether this thread holds a waiting render.
inline bool RenderWaiting() noexcept { return render_wait_detail::tFlags.waiting; }

// Set by the executor for the length of a statement that reads no turtle: only a motion of such a
// statement lets its render wait.
inline void ArmRenderWait(bool armed) noexcept { render_wait_detail::tFlags.armed = armed; }
inline bool RenderWaitArmed() noexcept { return render_wait_detail::tFlags.armed; }

// Whether the thread is armed or holds a waiting render: a point that may read a turtle has
// something to do only then.
inline bool RenderWaitHeld() noexcept {
  uint16_t both;
  static_assert(sizeof(render_wait_detail::Flags) == sizeof both);
  std::memcpy(&both, &render_wait_detail::tFlags, sizeof both);
  return both != 0;
}

// Counts a statement headed by a procedure's call that passes while a render waits, and renders
// what waits once kMaxWaitingCalls have.
void CountWaitingCall();

// At the start of a statement headed by a procedure's call whose inputs read no turtle: disarms,
// and lets what waits wait on.
inline void HoldRenderWaitForCall() {
  ArmRenderWait(false);
  if (RenderWaiting()) CountWaitingCall();
}

// Disarms, and renders what waits: for every point where this thread may read a turtle or where
// its run ends.
inline void EndRenderWait() {
  ArmRenderWait(false);
  if (RenderWaiting()) [[unlikely]]
    FlushWaitingRender();
}

// Before a motion is tried on t: a waiting render of another turtle, or one of t that may wait no
// longer (or that the motion, keep false, will not let wait), is rendered now, so that the
// motion's checks read t's rendered pose.
void PrepareWaitingRender(Turtle& t, bool keep = true);

// After one motion command was recorded on t: true when its render waits (the caller renders
// nothing); false when the caller must render now, and its pass takes what waited. Only an armed
// thread lets a render wait.
bool LetRenderWait(Turtle& t);

}  // namespace gq::types
