// The command track: the append family every recorder goes through, adjustment of the last
// command, undo, cleaning and the queries of commands that carry Logo source.

#include <fmt/format.h>

#include <algorithm>

#include "core/hardware/servicebus/payloads.h"
#include "core/types/pending_call.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "log/log.h"

namespace gq::types {

// Builds a command with type, tag and context but does not append it. It reads Track.back(), so
// callers hold tm; an empty tag leaves the command's tag at its default.
TurtleCommandPtr Turtle::Stamp(TurtleCommandType ct, bool ctx) {
  auto c = commandBlocks_.Make();
  c->Type = ct;
  // The tag is shared with the command before when it is the same, as it nearly always is.
  if (!tag.empty()) {
    if (!Track.empty() && Track.back() && Track.back()->Tag == tag) {
      c->Tag = Track.back()->Tag;
    } else {
      c->Tag = tag;
    }
  }
  if (ctx && pendingCtx) {
    // The wrapper is rebuilt only when pendingCtx points at another list, so commands recorded by
    // one statement share a single holder.
    if (pendingCmdCtx.get() != pendingCtx.get()) pendingCmdCtx = CmdContext(pendingCtx);
    c->CmdCtx = pendingCmdCtx;
  } else if (ctx) {
    // With nothing pending on the turtle, the context comes from what the calling thread has
    // pending under this turtle's name.
    c->CmdCtx = ThreadPendingContext(Name);
  }
  return c;
}

void Turtle::RaiseWorld() {
  if (auto w = buffer.lock()) w->SetUpdated();
}

// The caller holds tm. Rendered is cleared in either case, so the next pass picks the command up;
// raise only decides whether the world is flagged too.
void Turtle::Append(TurtleCommandPtr c, bool raise) {
  Track.push_back(std::move(c));
  Rendered = false;
  if (raise) RaiseWorld();
}

void Turtle::AddCommand(TurtleCommandType ct, float f, int32_t i) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->FValue = f;
  c->IValue = ct == TURTLE_MARK ? MarkFlipFlop : i;
  Append(std::move(c));
}

// The returned pointer is the very record in the track, so a change made through it changes what
// is replayed.
TurtleCommandPtr Turtle::AddCommandV(TurtleCommandType ct, const Vec3& v) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->MutVValue() = v;  // a copy: a caller that reuses its vector cannot rewrite the track
  Append(c);
  return c;
}

TurtleCommandPtr Turtle::AddCommandP(TurtleCommandType ct, const std::vector<Vec3>& v) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->MutPValue() = v;
  Append(c);
  return c;
}

void Turtle::AddCommandS(TurtleCommandType ct, const std::string& s) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->MutEx().SValue = s;
  Append(std::move(c));
}

void Turtle::AddCommandIL(TurtleCommandType ct, std::vector<int64_t> s) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->MutEx().IValues = std::move(s);
  // The world's flag stays down for integer lists; the command simply waits for the next pass.
  Append(std::move(c), false);
}

void Turtle::AddCommandO(TurtleCommandType ct, std::shared_ptr<TurtleOrientationState> o) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  // The pointer is stored, not a copy of the state: a caller that goes on changing the object
  // changes the recorded command.
  c->MutEx().OValue = std::move(o);
  Append(std::move(c));
}

void Turtle::AddCommandB(TurtleCommandType ct, std::vector<std::shared_ptr<BoundingCube>> o) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->MutEx().BValue = std::move(o);
  Append(std::move(c));
}

void Turtle::AddCommandA(TurtleCommandType ct, std::shared_ptr<TurtleBackupState> o) {
  std::lock_guard lock(tm);
  auto c = Stamp(ct);
  c->MutEx().AValue = std::move(o);
  Append(std::move(c));
}

void Turtle::AddCommandG(TurtleCommandType ct, std::shared_ptr<TurtleFontState> o) {
  std::lock_guard lock(tm);
  // Without a context the command is skipped by TrackCmds and does not count as a statement in
  // RemoveCommands.
  auto c = Stamp(ct, false);
  c->MutEx().GValue = std::move(o);
  Append(std::move(c));
}

namespace {

// The last command when it is of kind c; the caller holds tm.
TurtleCommand* LastOfKind(TurtleTrack& track, TurtleCommandType c) {
  if (track.empty() || !track.back() || track.back()->Type != c) return nullptr;
  return track.back().get();
}

}  // namespace

bool Turtle::AdjustLastP(TurtleCommandType c, std::vector<Vec3> f) {
  // A no-draw turtle with unreplayed commands is rendered in full first; otherwise the value about
  // to be overwritten might never be replayed. This runs before tm is taken, because a pass needs
  // that lock itself.
  if (NoDraw && !Rendered) {
    FullRender = true;
    (void)Publish();
  }
  std::lock_guard lock(tm);
  auto* last = LastOfKind(Track, c);
  // An empty track or a last command of another kind changes nothing, and false tells the caller
  // to append instead if it wants the value recorded.
  if (!last) return false;
  last->MutPValue() = std::move(f);
  Rendered = false;
  return true;
}

bool Turtle::AdjustLastV(TurtleCommandType c, const Vec3& f) {
  if (NoDraw && !Rendered) {
    FullRender = true;
    (void)Publish();
  }
  std::lock_guard lock(tm);
  auto* last = LastOfKind(Track, c);
  if (!last) return false;
  last->MutVValue() = f;
  Rendered = false;
  return true;
}

bool Turtle::AdjustLastF(TurtleCommandType c, float f) {
  if (NoDraw && !Rendered) {
    FullRender = true;
    (void)Publish();
  }
  std::lock_guard lock(tm);
  auto* last = LastOfKind(Track, c);
  if (!last) return false;
  last->FValue = f;
  Rendered = false;
  return true;
}

// Undoes n statements by walking back from the end and counting only commands with a context, so
// context-free commands that followed a statement go with it. For [state, fd with context, rt
// without] and n = 1, cut goes 3, 2, 1: rt and fd are removed and the state stays.
TurtleTrack Turtle::RemoveCommands(int64_t n) {
  if (NoDraw && !Rendered) (void)Publish();
  // This turtle undoes by going back to a saved state: one per call whatever n is, and the result
  // is always empty.
  if (Name == "snappy") {
    std::shared_ptr<TurtleBackupState> state;
    {
      std::lock_guard lock(tm);
      if (!CameraTrack.empty()) {
        state = std::move(CameraTrack.back());
        CameraTrack.pop_back();
      }
    }
    if (state) {
      // AddCommandA locks tm itself, which is why the scope above has already released it.
      AddCommandA(TURTLE_SET_STATE, std::make_shared<TurtleBackupState>(*state));
      Rendered = false;
      FullRender = true;
      ForceSync = true;
    }
    return {};
  }
  std::lock_guard lock(tm);
  TurtleTrack removed;
  // A leading base state is never removed: without it the next full render would send the
  // turtle home and lose what a clean kept.
  const size_t keep = !Track.empty() && Track.front() && Track.front()->Type == TURTLE_SET_STATE;
  // Covers both the empty track (0 == 0) and a lone base state (1 == 1); the render flags are left
  // alone.
  if (Track.size() == keep) return {};
  size_t cut = Track.size();
  while (cut > keep && n > 0) {
    --cut;
    if (Track[cut] && Track[cut]->CmdCtx) --n;
  }
  removed.assign(Track.begin() + static_cast<std::ptrdiff_t>(cut), Track.end());
  Track.erase(Track.begin() + static_cast<std::ptrdiff_t>(cut), Track.end());
  Rendered = false;
  FullRender = true;
  ForceSync = true;
  return removed;
}

void Turtle::RemoveLastCommand() {
  std::lock_guard lock(tm);
  if (!Track.empty()) Track.pop_back();
}

// A negative ptr counts as 0, and a ptr at or past the end only writes the log line.
void Turtle::TruncateVectors(int64_t ptr) {
  if (!vb) vb = std::make_shared<VectorTrack>();
  const int64_t count = static_cast<int64_t>(vb->List.size());
  ptr = std::max<int64_t>(ptr, 0);
  log::Printf("truncating vector list to %lld of %lld\n", static_cast<long long>(ptr),
              static_cast<long long>(count));
  if (ptr >= count) return;
  vb->List.Truncate(static_cast<size_t>(ptr));
  NextTrackIndex = std::min<int64_t>(NextTrackIndex, static_cast<int64_t>(Track.size()));
  // The old index is kept because the request carries both: with five vectors, NextVectorIndex 5
  // and ptr 2 it sends 2 and 5. Nothing is sent when the index was still 0.
  const int64_t former = NextVectorIndex;
  NextVectorIndex = std::min(NextVectorIndex, ptr);
  if (former > 0 && Batch) {
    Batch->SendServiceBusMessage(0, servicebus::TruncateTrack,
                                 servicebus::TruncateTrackRequest{Name, NextVectorIndex, former});
  }
  FullRender = true;
  NoVectorSendWASM = true;
  ForceSync = true;
  Rendered = false;
}

void Turtle::SetNoLines(bool b) { AddCommand(b ? TURTLE_NOLINES : TURTLE_LINES, 0, 0); }

void Turtle::SetHideTrack(bool b) {
  HideTrack = b;
  Rendered = false;
  FullRender = true;
}

// Folds the track into one command holding a copy of Reference. Publishing first matters: commands
// not yet replayed would otherwise be dropped without reaching that state.
void Turtle::Clean() {
  // A missile is folded after each of its own passes: it is rendered already and records one
  // step a pass, so it needs neither another pass nor room for a drawing.
  if (!Rendered && !IsMissile) (void)Publish();
  std::lock_guard lock(tm);
  // Made without Stamp, so the base carries neither the current tag nor the pending statement.
  auto base = std::make_shared<TurtleCommand>();
  base->Type = TURTLE_SET_STATE;
  base->MutEx().AValue = std::make_shared<TurtleBackupState>(Reference);
  TurtleTrack fresh;
  fresh.push_back(std::move(base));
  Track = std::move(fresh);
  Dots.clear();
  DotSize = 0;
  DotsChanged = false;
  Rendered = false;
  CleanNeeded = false;
  FullRender = true;
  ForceSync = true;
  History.clear();
}

// Unlike Clean it does not publish: unreplayed commands are dropped and Reference is taken as it
// stands. The state is fetched before the lock because GetLockedState takes tm too.
void Turtle::CleanSuspect() {
  auto state = std::make_shared<TurtleBackupState>(GetLockedState());
  std::lock_guard lock(tm);
  auto base = Stamp(TURTLE_SET_STATE);
  base->MutEx().AValue = std::move(state);
  Track = TurtleTrack{std::move(base)};
  Rendered = false;
  CleanNeeded = false;
}

void Turtle::AddV(VectorPtr v) {
  if (DryRun || !v) return;
  if (!vb) vb = std::make_shared<VectorTrack>();
  // N is taken before the push, so it equals the vector's own index in the list.
  v->N = static_cast<int32_t>(vb->List.size());
  vb->List.push_back(std::move(v));
}

void Turtle::AddLine(const Vec3& a, const Vec3& b) {
  if (DryRun) return;
  // Multicolour lines go in as whole vectors; the others are stored as a style and six floats.
  if (MultiColor) return AddV(NewLine(a, b));
  if (!vb) vb = std::make_shared<VectorTrack>();
  const float ends[6] = {float(a[0]), float(a[1]), float(a[2]),
                         float(b[0]), float(b[1]), float(b[2])};
  vb->List.PushLine(LineStyle{VectorSource, ColorOf(PenColor)}, ends);
}

// Copies the pointers under the lock, so the result can be walked after release while the records
// stay shared with the track.
TurtleTrack Turtle::TrackCmds() {
  std::lock_guard lock(tm);
  TurtleTrack out;
  for (const auto& c : Track) {
    if (c && c->CmdCtx) out.push_back(c);
  }
  return out;
}

std::vector<std::shared_ptr<TokenList>> Turtle::GetHistoryLastN(int64_t n) {
  if (n <= 0) return {};
  const TurtleTrack cmds = TrackCmds();
  const size_t take = std::min<size_t>(static_cast<size_t>(n), cmds.size());
  std::vector<std::shared_ptr<TokenList>> out;
  out.reserve(take);
  // Starts take entries before the end, so the result runs oldest first; an n beyond the count
  // gives them all.
  for (size_t i = cmds.size() - take; i < cmds.size(); ++i) out.push_back(cmds[i]->CmdCtx);
  return out;
}

void Turtle::AddToHistory(std::string str) {
  History.push_back(std::move(str));
  // Drops the surplus from the front, so the newest entries survive.
  if (History.size() > kMaxHistory) {
    History.erase(History.begin(),
                  History.begin() + static_cast<std::ptrdiff_t>(History.size() - kMaxHistory));
  }
}

TurtleBackupState Turtle::GetLockedState() {
  std::lock_guard lock(tm);
  return Reference;
}

}  // namespace gq::types
