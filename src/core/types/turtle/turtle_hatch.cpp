// Hatching: the child turtle a parent makes from a state it hands over, and the two track
// operations with which a child's drawing goes back to its parent.

#include <fmt/format.h>

#include "core/types/rate_limiter.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {

bool Turtle::CanIHatch() {
  std::string name, parent;
  {
    std::lock_guard lock(tm);
    name = Name;
    parent = Parent;
  }
  return !HatchBlocked(name, parent);
}

std::shared_ptr<Turtle> Turtle::DelayedHatch(const std::shared_ptr<TurtleBackupState>& state,
                                             const std::string& base, const std::string& top,
                                             std::stop_token stop) {
  // Taken before the block is tested, so that a halt that blocks and interrupts after the test
  // still ends the wait below.
  const std::stop_token interrupt = HatchWaitToken();
  {
    std::lock_guard lock(tm);
    if (Delete) return nullptr;
  }
  if (!CanIHatch() || !state) return nullptr;
  auto world = buffer.lock();
  if (!world) return nullptr;
  // The permit is taken holding no turtle lock.
  {
    std::stop_source either;
    std::stop_callback a(stop, [&] { either.request_stop(); });
    std::stop_callback b(interrupt, [&] { either.request_stop(); });
    HatchLimiter().Limit(either.get_token());
    if (either.stop_requested()) return nullptr;
  }
  state->Hide = true;
  int64_t n = 0;
  bool noBlockAudio = false;
  std::shared_ptr<TurtleSyncManager> sync;
  {
    std::lock_guard lock(tm);
    n = ++HatchCount;
    noBlockAudio = NoBlockAudio;
    sync = SyncManager;
  }
  auto child = world->GetOrCreateTurtle(fmt::format(".{}_{}", base, n));
  if (!child) return nullptr;
  {
    std::lock_guard lock(child->tm);
    child->NoBlockAudio = noBlockAudio;
    child->LastHide = false;
    child->Hide = true;
  }
  child->AddCommandA(TURTLE_SET_STATE, state);
  child->ForceSync = true;
  (void)child->render();
  std::string model;
  {
    std::lock_guard lock(child->tm);
    child->Parent = top;
    child->SyncManager = sync;
    if (child->TurtleDefinition) model = child->TurtleDefinition->Name;
  }
  if (!model.empty()) (void)child->LoadModel(model);
  return child;
}

TurtleTrack Turtle::TakeTrack() {
  std::lock_guard lock(tm);
  TurtleTrack kept = std::move(Track);
  Track = TurtleTrack{};
  auto hide = Stamp(TURTLE_HIDE, false);
  hide->Tag.clear();
  Track.push_back(std::move(hide));
  Rendered = false;
  FullRender = true;
  ForceSync = true;
  return kept;
}

void Turtle::MergeTrackFront(const TurtleTrack& commands) {
  {
    std::lock_guard lock(tm);
    Track.push_back(Stamp(TURTLE_SAVE, false));
    for (const auto& c : commands)
      if (c) Track.push_back(c);
    Track.push_back(Stamp(TURTLE_RESTORE, false));
    ForceSync = true;
    Rendered = false;
  }
  RaiseWorld();
}

}  // namespace gq::types
