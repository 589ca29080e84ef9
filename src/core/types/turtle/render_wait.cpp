#include "core/types/turtle/render_wait.h"

#include <memory>
#include <mutex>

#include "core/types/turtle/turtle.h"

namespace gq::types {

namespace render_wait_detail {
constinit thread_local Flags tFlags;
}  // namespace render_wait_detail

namespace {

using render_wait_detail::tFlags;

struct Waiting {
  std::shared_ptr<Turtle> turtle;
  size_t commands = 0;
  size_t calls = 0;  // statements headed by a call passed since the first command waited
};

thread_local Waiting tRecord;

// Forgets the waiting render without rendering it: the caller's pass takes it.
void Drop() {
  tRecord.turtle.reset();
  tRecord.commands = 0;
  tRecord.calls = 0;
  tFlags.waiting = false;
}

}  // namespace

bool Turtle::RenderMayWait(size_t waiting) {
  std::lock_guard lock(tm);
  // Each of these turtles has its passes watched, or a pass that may fail for other reasons than
  // its own moves (a model, an arrow, a fence, a jail, the terrain).
  if (Delete || IsCamera || IsLight || IsMissile || NoDraw || NoRender || HoldRender ||
      FullRender || GradualDraw || Simulate || DryRun || !PreModel.empty() || ArrowEnabled ||
      !PendingClears.empty() || Jail || Enclosure || UseElevationLock ||
      LastTerrainSettings.UseElevationLock || LastBoundsState.BoundsMode != WINDOW ||
      LastBoundsState.HasBarriers || !WaitOnlyUnrendered(waiting))
    return false;
  // What a wait under way was let go on by holds until a statement of this thread renders it;
  // another thread's changes come as commands, which the count above sees.
  if (waiting > 0) return true;
  if (Name == "snappy" || Name.starts_with("__")) return false;
  // Ties replay on every pass of either side.
  if (!CameraTurtle.expired() || !FacingTurtle.expired() || !MimicTurtle.expired() ||
      !TandemTurtle.expired() || !FacingTurtles.empty() || !MimicTurtles.empty() ||
      !TandemTurtles.empty() || !HoverTurtles.empty())
    return false;
  const auto world = buffer.lock();
  return world && world->RenderMayWait();
}

bool Turtle::WaitOnlyUnrendered(size_t waiting) const {
  return NextTrackIndex >= 0 && Track.size() >= static_cast<size_t>(NextTrackIndex) &&
         Track.size() - static_cast<size_t>(NextTrackIndex) <= waiting + 1;
}

void FlushWaitingRender() {
  if (!tFlags.waiting) return;
  const std::shared_ptr<Turtle> t = std::move(tRecord.turtle);
  Drop();
  if (t) (void)t->Publish();
}

void CountWaitingCall() {
  if (!tFlags.waiting) return;
  if (++tRecord.calls >= kMaxWaitingCalls) FlushWaitingRender();
}

void PrepareWaitingRender(Turtle& t, bool keep) {
  if (!tFlags.waiting) return;
  // The checks that a wait went on under are the dry run's: a turtle whose render waits has no
  // jail, elevation lock or fence to dry-run against.
  if (!keep || tRecord.turtle.get() != &t) FlushWaitingRender();
}

bool LetRenderWait(Turtle& t) {
  if (tFlags.waiting && tRecord.turtle.get() != &t) FlushWaitingRender();
  const size_t waiting = tFlags.waiting ? tRecord.commands : 0;
  if (!tFlags.armed || waiting + 1 >= kMaxWaitingCommands || !t.RenderMayWait(waiting)) {
    Drop();
    return false;
  }
  if (!tFlags.waiting) {
    tRecord.turtle = t.weak_from_this().lock();
    if (!tRecord.turtle) return false;
    tFlags.waiting = true;
  }
  ++tRecord.commands;
  return true;
}

}  // namespace gq::types
