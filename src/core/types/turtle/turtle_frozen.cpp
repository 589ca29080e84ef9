// Frozen tracks: a turtle's whole render state put aside under a lower-cased name while the
// turtle goes on from one saved state, and brought back, hidden, shown or erased later. The
// display keeps its own copy of each frozen drawing and hears of every change through the
// turtle's batch, sent while tm is held so that the notices keep the order of the changes.
//
// The notices quote "turtle:name" (or "turtle:*" for all), so a frozen name holding ":" or "*",
// or a turtle name holding ":", would make the display act on other drawings than the turtle's;
// such names are refused when freezing.

#include <algorithm>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

std::string Quoted(const std::string& turtle, const std::string& frozen) {
  return turtle + ":" + frozen;
}

// Whether "turtle:frozen" reads back as this turtle and this name. A stored turtle may bring
// other names along; the display never had a copy of those, so nothing is sent for them.
bool Quotable(const std::string& turtle, const std::string& frozen) {
  return turtle.find(':') == std::string::npos && frozen.find_first_of(":*") == std::string::npos;
}

}  // namespace

Status Turtle::FreezeTrack(const std::string& rawName, bool allowExisting) {
  const std::string name = LowerCase(rawName);
  if (name.empty()) return Fail("frozen track name expected");
  if (name.find_first_of(":*") != std::string::npos) return Fail("bad frozen track name " + name);
  if (Name.find(':') != std::string::npos)
    return Fail("turtle " + Name + " cannot freeze its track");
  std::shared_ptr<VectorTrack> fresh;
  {
    std::lock_guard lock(tm);
    if (!allowExisting && FrozenTrack.contains(name))
      return Fail("Track already frozen as " + name);
    auto base = std::make_shared<TurtleCommand>();
    base->Type = TURTLE_SET_STATE;
    base->MutEx().AValue = std::make_shared<TurtleBackupState>(Reference);
    fresh = std::make_shared<VectorTrack>();

    FrozenTrack.insert_or_assign(name, static_cast<TurtleRenderState&>(*this));
    auto& state = static_cast<TurtleRenderState&>(*this);
    state.Track = TurtleTrack{std::move(base)};
    state.vb = fresh;
    state.NextTrackIndex = 0;
    state.NextVectorIndex = 0;
    state.PostTurtleIndex = 0;
    state.FullRender = false;
    state.ForceSync = false;
    state.Rendered = false;
    if (Batch) {
      Batch->SendServiceBusMessage(0, servicebus::FreezeTrack,
                                   servicebus::FreezeTrackRequest{Name, name});
    }
  }
  // The world's table of vector tracks follows, so that a record made anew under this name
  // never draws into the frozen drawing.
  if (auto w = buffer.lock()) w->SetVectorTrack(Name, fresh);
  RaiseWorld();
  return {};
}

Status Turtle::ThawTrack(const std::string& rawName) {
  const std::string name = LowerCase(rawName);
  std::shared_ptr<VectorTrack> back;
  {
    std::lock_guard lock(tm);
    auto it = FrozenTrack.find(name);
    if (it == FrozenTrack.end()) return Fail("no track freeze called " + name);
    static_cast<TurtleRenderState&>(*this) = std::move(it->second);
    FrozenTrack.erase(it);
    back = vb;
    if (Batch) {
      Batch->SendServiceBusMessage(0, servicebus::ThawTrack,
                                   servicebus::ThawTrackRequest{Name, name});
    }
  }
  if (back) {
    if (auto w = buffer.lock()) w->SetVectorTrack(Name, back);
  }
  return {};
}

bool Turtle::HasFrozen(const std::string& name) {
  const std::string key = LowerCase(name);
  std::lock_guard lock(tm);
  return FrozenTrack.contains(key);
}

std::vector<std::string> Turtle::GetFrozen() {
  std::vector<std::string> out;
  std::lock_guard lock(tm);
  out.reserve(FrozenTrack.size());
  for (const auto& [name, state] : FrozenTrack) out.push_back(name);
  return out;  // the table is ordered by name
}

void Turtle::ClearFrozen(const std::string& rawName) {
  const std::string name = LowerCase(rawName);
  std::lock_guard lock(tm);
  if (FrozenTrack.erase(name) == 0) return;
  if (Batch && Quotable(Name, name))
    Batch->SendServiceBusMessage(0, servicebus::ClearTurtleFrozen, Quoted(Name, name));
}

void Turtle::ClearAllFrozen() {
  std::lock_guard lock(tm);
  FrozenTrack = {};
  // A turtle name holding ":" never froze anything, and its notice would read as another's.
  if (Batch && Name.find(':') == std::string::npos) {
    Batch->SendServiceBusMessage(0, servicebus::ClearTurtleFrozen, Quoted(Name, "*"));
  }
}

Status Turtle::SetHideFrozen(const std::string& rawName, bool hide) {
  const std::string name = LowerCase(rawName);
  std::lock_guard lock(tm);
  if (!FrozenTrack.contains(name)) return Fail("no frozen track named " + name);
  if (Batch && Quotable(Name, name)) {
    Batch->SendServiceBusMessage(0, hide ? servicebus::HideFrozen : servicebus::ShowFrozen,
                                 Quoted(Name, name));
  }
  return {};
}

std::vector<VectorList> Turtle::GetAllVectors() {
  std::vector<VectorList> out;
  std::lock_guard lock(tm);
  out.push_back(vb ? vb->List : VectorList());
  if (settings::STLInProgress.load()) return out;
  for (const auto& [name, state] : FrozenTrack)
    out.push_back(state.vb ? state.vb->List : VectorList());
  return out;
}

std::pair<std::shared_ptr<VectorTrack>, settings::CameraDefaults> Turtle::GetSyncTrack() {
  std::lock_guard lock(sl);
  return {syncTrack, CameraState};
}

}  // namespace gq::types
