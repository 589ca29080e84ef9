// Relations between turtles: facing, mimicking, tandem, hover and the camera's follow.
//
// Each relation is held on both sides: the follower's reference and the leader's table. A
// leader's pass never records on a partner while it holds its own lock: the relation step
// collects the updates under the lock, and they run once it is released (ApplyRelationUpdates),
// each taking only its partner's lock. So two turtles tied both ways never wait on each other.
// Updates read other turtles only through LastPose, which has a lock of its own.

#include "core/types/turtle/turtle_relations.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"
#include "log/log.h"

namespace gq::types {
using namespace vec3;

namespace {

// A tie is set up by ending the earlier tie of its kind, then storing weak references on both
// sides; facing and mimicry also record a first turn at once. During a pass, RelationStep compares
// the turtle's pose with the one LastPose holds and queues closures for its partners.
// ApplyRelationUpdates swaps that queue out, runs it in order and gets the touched partners
// rendered, through the world if there is one and directly otherwise. The follower-side updates
// append commands to the follower's track, so its own pass carries out the move or turn. The sight
// and clock hooks are process-wide and share one mutex.
std::mutex relationHooksMu;
// The returned reference may be read or written only while relationHooksMu is held; the same goes
// for RelationClockHook.
CameraSightTest& RelationSightHook() {
  static CameraSightTest hook;
  return hook;
}
std::function<Clock::time_point()>& RelationClockHook() {
  static std::function<Clock::time_point()> hook;
  return hook;
}

// The hook is copied under the mutex and called after its release, so a slow test blocks nobody
// and a hook may itself install another without deadlock.
bool RelationCanSee(Turtle& camera, const Vec3& point) {
  CameraSightTest test;
  {
    std::lock_guard lock(relationHooksMu);
    test = RelationSightHook();
  }
  return test ? test(camera, point) : camera.CameraCanSeePoint(point);
}

Clock::time_point RelationNow() {
  std::function<Clock::time_point()> now;
  {
    std::lock_guard lock(relationHooksMu);
    now = RelationClockHook();
  }
  return now ? now() : Clock::now();
}

// A component differs unless exactly equal; a NaN on either side differs.
bool RelationChanged(const Vec3& a, const Vec3& b) {
  // There is no tolerance: a drift of 1e-12 counts as a change and wakes the partners, while 0.0
  // and -0.0 compare equal.
  for (int i = 0; i < 3; ++i) {
    if (!(a[i] == b[i])) return true;
  }
  return false;
}

std::string RelationV3(const Vec3& v) { return fmt::format("[{} {} {}]", v[0], v[1], v[2]); }

std::shared_ptr<Token> RelationWord(const std::string& s) {
  return NewToken(TokenType::IDENTIFIER, s);
}

std::shared_ptr<TokenList> RelationStatement(std::vector<std::shared_ptr<Token>> tokens) {
  auto list = std::make_shared<TokenList>();
  for (auto& t : tokens) list->Push(std::move(t));
  list->Open = true;
  return list;
}

// Partner renders started from inside a partner render go no deeper than this on one thread.
constexpr int kMaxRelationDirectDepth = 4;
// Counted per thread, so passes on other threads do not use up this thread's depth.
thread_local int relationDirectDepth = 0;

}  // namespace

void SetCameraSightTest(CameraSightTest test) {
  // A sight check already under way finishes with the copy it took; the new test holds from the
  // next check on.
  std::lock_guard lock(relationHooksMu);
  RelationSightHook() = std::move(test);
}

void SetRelationClock(std::function<Clock::time_point()> now) {
  std::lock_guard lock(relationHooksMu);
  RelationClockHook() = std::move(now);
}

// The order forward, up, right is the one the recorded turn commands use for their own values, so
// statement and command describe the same turn.
std::shared_ptr<TokenList> SetVectorsContext(const Vec3& f, const Vec3& u, const Vec3& r) {
  return RelationStatement(
      {RelationWord("setvectors"),
       listOfTokens({numberList({f[0], f[1], f[2]}), numberList({u[0], u[1], u[2]}),
                     numberList({r[0], r[1], r[2]})})});
}

std::shared_ptr<TokenList> SetPositionContext(const Vec3& p) {
  return RelationStatement({RelationWord("setposition"), numberList({p[0], p[1], p[2]})});
}

namespace {

// Two turtles tied to each other could otherwise render one another without end. Calls at depths 0
// to 3 render and a fifth nested one returns at once; what was already recorded on those partners
// stays on their tracks for a later render. A failed render does not stop the remaining partners.
void RenderPartnersDirectly(const std::vector<std::shared_ptr<Turtle>>& partners) {
  if (relationDirectDepth >= kMaxRelationDirectDepth) return;
  ++relationDirectDepth;
  for (const auto& p : partners) {
    if (p) (void)p->render();
  }
  --relationDirectDepth;
}

}  // namespace

void TurtleWorldHost::PartnersChanged(const std::vector<std::shared_ptr<Turtle>>& partners) {
  RenderPartnersDirectly(partners);
}

// ---- the pose other turtles read ----

TurtleOrientationState Turtle::LastPose() const {
  // The pose is returned by value, so a reader gets one consistent set of position and axes even
  // if a pass stores the next pose meanwhile.
  std::lock_guard lock(poseMu_);
  return lastPose_;
}

void Turtle::SetLastPose(const TurtleOrientationState& pose) {
  std::lock_guard lock(poseMu_);
  lastPose_ = pose;
}

// ---- registration (the leader side) ----

namespace {

// The caller holds t's lock. A null partner counts as success and changes nothing, while the
// turtle itself is refused with the given message. The table is keyed by name, so a later turtle
// of the same name takes the earlier one's place.
Status AddRelationTo(Turtle& t, TurtleRefTable& table, const std::shared_ptr<Turtle>& ft,
                     const char* self) {
  if (!ft) return {};
  if (ft.get() == &t) return Fail(self);
  table[ft->Name] = ft;
  return {};
}

}  // namespace

Status Turtle::AddFacingTurtle(const std::shared_ptr<Turtle>& ft) {
  std::lock_guard lock(tm);
  return AddRelationTo(*this, FacingTurtles, ft, "turtle cannot face self");
}

Status Turtle::AddMimicTurtle(const std::shared_ptr<Turtle>& ft) {
  std::lock_guard lock(tm);
  return AddRelationTo(*this, MimicTurtles, ft, "turtle cannot mimic self");
}

Status Turtle::AddTandemTurtle(const std::shared_ptr<Turtle>& ft) {
  std::lock_guard lock(tm);
  return AddRelationTo(*this, TandemTurtles, ft, "turtle cannot track self");
}

Status Turtle::AddHoverTurtle(const std::shared_ptr<Turtle>& ft) {
  std::lock_guard lock(tm);
  return AddRelationTo(*this, HoverTurtles, ft, "turtle cannot track self");
}

namespace {

// Removes the entry of ft's name only when it is ft's own (a newer turtle of the name stays).
void RemoveRelationFrom(TurtleRefTable& table, const Turtle& ft) {
  auto it = table.find(ft.Name);
  if (it == table.end()) return;
  auto held = it->second.lock();
  // An expired entry is erased too, since it no longer leads to a turtle.
  if (!held || held.get() == &ft) table.erase(it);
}

}  // namespace

void Turtle::RemoveFacingTurtle(const Turtle& ft) {
  std::lock_guard lock(tm);
  RemoveRelationFrom(FacingTurtles, ft);
}

void Turtle::RemoveMimicTurtle(const Turtle& ft) {
  std::lock_guard lock(tm);
  RemoveRelationFrom(MimicTurtles, ft);
}

void Turtle::RemoveTandemTurtle(const Turtle& ft) {
  std::lock_guard lock(tm);
  RemoveRelationFrom(TandemTurtles, ft);
}

void Turtle::RemoveHoverTurtle(const Turtle& ft) {
  std::lock_guard lock(tm);
  RemoveRelationFrom(HoverTurtles, ft);
}

void Turtle::RemoveFacingTurtles() {
  // The followers are gathered first because RemoveFacingTurtle takes tm itself, which is not
  // recursive, and erases from the very table being walked.
  std::vector<std::shared_ptr<Turtle>> listed;
  {
    std::lock_guard lock(tm);
    for (const auto& [name, ref] : FacingTurtles) {
      if (auto t = ref.lock()) listed.push_back(std::move(t));
    }
  }
  for (const auto& t : listed) RemoveFacingTurtle(*t);
  // Entries whose turtle is gone have no one left to remove them.
  std::lock_guard lock(tm);
  std::erase_if(FacingTurtles, [](const auto& e) { return e.second.expired(); });
}

// ---- setting up and clearing (the follower side) ----

void Turtle::Face(const std::shared_ptr<Turtle>& ot) {
  // Returning before DisableFacing means that a null or self target leaves an existing tie as it
  // is.
  if (!ot || ot.get() == this) return;
  // Has to run before tm is taken below, as it locks tm itself and then the old leader's lock.
  DisableFacing();
  {
    std::lock_guard lock(tm);
    FacingTurtle = ot;
    GradualDraw = false;
  }
  (void)ot->AddFacingTurtle(shared_from_this());
  // The first aim uses the pose of the leader's last pass, not a position it may be reaching right
  // now. Passing true is right here because tm has been released again.
  FacePosition(ot->LastPose().Position, true);
}

void Turtle::Mimic(const std::shared_ptr<Turtle>& ot) {
  if (!ot || ot.get() == this) return;
  DisableMimic();
  {
    std::lock_guard lock(tm);
    MimicTurtle = ot;
  }
  (void)ot->AddMimicTurtle(shared_from_this());
  // Takes over the leader's axes at once; its later turns arrive through the queue filled by
  // RelationStep.
  CopyOrientation(ot->LastPose(), true);
}

void Turtle::Tandem(const std::shared_ptr<Turtle>& ot, bool x, bool y, bool z) {
  if (!ot || ot.get() == this) return;
  DisableTandem();
  (void)ot->AddTandemTurtle(shared_from_this());
  // Read before tm is taken, so that the subtraction below needs no access to the leader.
  const Vec3 theirs = ot->LastPose().Position;
  Vec3 offset;
  {
    std::lock_guard lock(tm);
    TandemTurtle = ot;
    TandemX = x, TandemY = y, TandemZ = z;
    // Own place minus the leader's: a follower at (-5, 0, 0) and a leader at (1, 1, 1) give (-6,
    // -1, -1). UpdateTandemDelta moves by the leader's step and does not read this offset.
    offset = TandemTurtleOffset = Sub(LastOrientation.Position, theirs);
  }
  log::Printf("tandem offset for %s is %s\n", Name.c_str(), RelationV3(offset).c_str());
}

void Turtle::Hover(const std::shared_ptr<Turtle>& ot) {
  if (!ot || ot.get() == this) return;
  DisableHover();
  {
    std::lock_guard lock(tm);
    // Set before the registration: once listed by the leader an update can arrive, and UpdateHover
    // turns it down while this reference is empty. Unlike facing and mimicry, nothing is recorded
    // yet.
    HoverTurtle = ot;
  }
  (void)ot->AddHoverTurtle(shared_from_this());
}

namespace {

// Takes the reference under the turtle's lock and clears it; the leader it named.
std::shared_ptr<Turtle> TakeRelationRef(std::mutex& m, TurtleRef& ref) {
  // Handing the leader back, instead of calling it from here, lets the follower's lock go before
  // the leader's is taken. The result is null when there was no tie or the leader is gone, and
  // then no table is left to clean.
  std::lock_guard lock(m);
  auto leader = ref.lock();
  ref.reset();
  return leader;
}

}  // namespace

void Turtle::DisableFacing() {
  if (auto leader = TakeRelationRef(tm, FacingTurtle)) leader->RemoveFacingTurtle(*this);
}

void Turtle::DisableMimic() {
  if (auto leader = TakeRelationRef(tm, MimicTurtle)) leader->RemoveMimicTurtle(*this);
}

void Turtle::DisableTandem() {
  if (auto leader = TakeRelationRef(tm, TandemTurtle)) leader->RemoveTandemTurtle(*this);
}

void Turtle::DisableHover() {
  if (auto leader = TakeRelationRef(tm, HoverTurtle)) leader->RemoveHoverTurtle(*this);
}

void Turtle::SetFollowTurtle(const std::shared_ptr<Turtle>& ot) {
  // The old follow ends before the new target is looked at, so passing null or the turtle itself
  // is the way to stop following. The Face family differs: there such a target changes nothing.
  if (auto old = TakeRelationRef(tm, FollowTurtle)) {
    std::lock_guard lock(old->tm);
    // A second camera may have taken the leader over: only our own back-reference goes.
    if (auto cam = old->CameraTurtle.lock(); !cam || cam.get() == this) old->CameraTurtle.reset();
  }
  if (!ot || ot.get() == this) return;
  Vec3 theirs;
  {
    // The leader's lock is released before our own is taken, so the two are never held together. A
    // leader has a single camera slot, and the latest camera gets it.
    std::lock_guard lock(ot->tm);
    ot->CameraTurtle = weak_from_this();
    theirs = ot->Position;
  }
  std::lock_guard lock(tm);
  FollowTurtle = ot;
  // Measured from the live positions of both turtles. Distances under 1 are replaced below: 0.5
  // becomes 10, while 1 and 7 stay.
  FollowDistance = Dist(Position, theirs);
  AnchorPoint = theirs;
  LookAtWithPositionUpDir();
  // A NaN distance (a position that is not finite) takes the default as well.
  if (!(FollowDistance >= 1)) FollowDistance = 10;
}

// ---- updates (the follower side) ----

void Turtle::FacePosition(const Vec3& p, bool lock) {
  // The flag says who holds tm. Partners and Face pass true, while RelationStep passes false
  // because it already runs under the pass's lock, and locking a std::mutex twice on one thread is
  // undefined. The other updates with this flag follow the same rule.
  std::unique_lock<std::mutex> held;
  if (lock) held = std::unique_lock(tm);
  const Aim aim = CalcVectorsTowardsPos(LastOrientation, p, LastFacingQuat);
  // The quaternion of each aim is fed into the next, so it has to be stored with every turn.
  LastFacingQuat = aim.Q;
  // Recorded as a target turn, not the plain TURTLE_SORI that a camera's follow records:
  // RelationStep does not answer a turn that came from a leader.
  auto c = Stamp(TURTLE_SORI_TARGET, false);
  c->MutPValue() = {aim.Forward, aim.Up, aim.Right};
  c->CmdCtx = SetVectorsContext(aim.Forward, aim.Up, aim.Right);
  Append(std::move(c));
}

void Turtle::CopyOrientation(const TurtleOrientationState& p, bool lock) {
  std::unique_lock<std::mutex> held;
  if (lock) held = std::unique_lock(tm);
  auto c = Stamp(TURTLE_SORI_TARGET, false);
  // Only the axes are taken over; the mimic stays where it stands.
  c->MutPValue() = {p.ViewDir, p.UpDir, p.RightDir};
  c->CmdCtx = SetVectorsContext(p.ViewDir, p.UpDir, p.RightDir);
  Append(std::move(c));
}

void Turtle::UpdateTandemDelta(const Vec3& delta, bool lock) {
  std::unique_lock<std::mutex> held;
  if (lock) held = std::unique_lock(tm);
  // Axes not chosen get a zero step. With x and z chosen, a leader's step of (3, 4, 5) becomes (3,
  // 0, 5) and takes a follower from (-5, 0, 0) to (-2, 0, 5).
  const Vec3 d{TandemX ? delta[0] : 0, TandemY ? delta[1] : 0, TandemZ ? delta[2] : 0};
  const Vec3 point = Add(LastOrientation.Position, d);
  auto c = Stamp(TURTLE_SPOS, false);
  c->MutVValue() = point;
  c->CmdCtx = SetPositionContext(point);
  Append(std::move(c));
}

bool Turtle::UpdateHover(const Vec3& pos, const Vec3& posDelta, const Quat& rd) {
  {
    // The result is false only when the leader is gone, and nothing is recorded then; a live tie
    // gives true even if neither part below applies.
    std::lock_guard lock(tm);
    if (HoverTurtle.expired()) return false;
  }
  // The move comes before the rotation because pos is the leader's new place: the partner has to
  // be carried along before it is swung about that point.
  if (Len(posDelta) > 0) {
    log::Printf("%s: pos adjust for hover of %s\n", Name.c_str(), RelationV3(posDelta).c_str());
    AddCommandP(TURTLE_GPOS_ADJUST, {posDelta});
  }
  // A zero vector part means no rotation, so a leader that only turned about its own up axis
  // records nothing here.
  if (Len(rd.V) > 0) {
    log::Printf("%s: quaternion rotation of {W:%s V:%s}\n", Name.c_str(),
                fmt::format("{}", rd.W).c_str(), RelationV3(rd.V).c_str());
    // The three vectors are the pivot, the vector part and the scalar part in a first component: W
    // 0.5 with V (0.5, 0, 0) goes in as pos, (0.5, 0, 0), (0.5, 0, 0).
    AddCommandP(TURTLE_QUAT_ROTATION, {pos, rd.V, {rd.W, 0, 0}});
  }
  return true;
}

bool Turtle::UpdateFollow() {
  std::shared_ptr<Turtle> leader;
  Vec3 here;
  TurtleOrientationState last;
  double followDistance = 0;
  Clock::time_point lastUpdate;
  Quat lastQ;
  {
    // Everything needed is copied here, so the sight test, the leader's locks and the recording
    // below all run without tm held.
    std::lock_guard lock(tm);
    leader = FollowTurtle.lock();
    if (!leader || !IsCamera) return false;
    here = Position;
    last = LastOrientation;
    followDistance = FollowDistance;
    lastUpdate = LastFollowUpdate;
    lastQ = LastFollowQuat;
  }
  const Vec3 target = leader->LastPose().Position;
  // A visible leader needs no correction, and the time stamp stays, so the 500 ms below count from
  // the last correction and not from the last check.
  if (RelationCanSee(*this, target)) return false;
  const Clock::time_point now = RelationNow();
  // Soon after a correction, and with the leader still fairly near, the camera backs away;
  // otherwise it aims anew. With a follow distance of 30 the limit is 75, so a leader 30 away and
  // lost again after 200 ms gives a pull of -3.
  if (now - lastUpdate < std::chrono::milliseconds(500) &&
      2.5 * followDistance > Dist(here, target)) {
    Vec3 theirs;
    {
      std::lock_guard lock(leader->tm);
      theirs = leader->Position;
    }
    AddCommand(TURTLE_PULL_IO, static_cast<float>(-Dist(here, theirs) / 10), 0);
  } else {
    AddCommandV(TURTLE_SETANCHORPOINT, target);
    const Aim aim = CalcVectorsTowardsPos(last, target, lastQ);
    {
      std::lock_guard lock(tm);
      LastFollowQuat = aim.Q;
    }
    AddCommandP(TURTLE_SORI, {aim.Forward, aim.Up, aim.Right});
  }
  std::lock_guard lock(tm);
  LastFollowUpdate = now;
  return true;
}

bool Turtle::IsVisibleTo(Turtle& ct) { return RelationCanSee(ct, LastPose().Position); }

void Turtle::CheckFollow() {
  // Called by the replay under tm: the camera records once the lock is released.
  if (Simulate || DryRun) return;
  if (auto cam = CameraTurtle.lock()) {
    // The closure holds the camera by shared pointer, so it lives until the update has run.
    relationUpdates_.push_back({[cam] { (void)cam->UpdateFollow(); }, cam});
    relationsQueued_.store(true, std::memory_order_relaxed);
  }
}

// ---- the relation step of a pass ----

void Turtle::RelationStep(bool lastWasTarget) {
  // A turtle tied to no other has nothing to compare: most steps of most walks end here.
  if (CameraTurtle.expired() && FacingTurtle.expired() && MimicTurtle.expired() &&
      TandemTurtle.expired() && FacingTurtles.empty() && MimicTurtles.empty() &&
      TandemTurtles.empty() && HoverTurtles.empty())
    return;
  // The pose of the previous pass (LastOrientation is home while a full replay runs).
  const TurtleOrientationState last = LastPose();
  const bool posChanged = RelationChanged(Position, last.Position);
  // Forward is kept apart from the other axes because a roll about the view direction does not
  // disturb the turtle's own facing tie.
  const bool fwdChanged = RelationChanged(ViewDir, last.ViewDir);
  const bool axesChanged =
      fwdChanged || RelationChanged(UpDir, last.UpDir) || RelationChanged(RightDir, last.RightDir);
  auto& out = relationUpdates_;
  // Raises the flag from its destructor, so each return below is covered, as are updates queued by
  // the replay at the end. Relaxed order is enough as the queue itself is guarded by tm.
  struct Queued {
    Turtle& t;
    ~Queued() {
      if (!t.relationUpdates_.empty()) t.relationsQueued_.store(true, std::memory_order_relaxed);
    }
  } queued{*this};

  // Queued even if nothing changed, since UpdateFollow decides by sight whether the camera has to
  // act.
  if (auto cam = CameraTurtle.lock()) out.push_back({[cam] { (void)cam->UpdateFollow(); }, cam});
  if (posChanged) {
    for (const auto& [name, ref] : FacingTurtles) {
      // The position is captured by value: the closure runs after tm is released, when Position
      // may have moved on.
      if (auto f = ref.lock()) out.push_back({[f, p = Position] { f->FacePosition(p, true); }, f});
    }
  }
  if (axesChanged && !MimicTurtles.empty()) {
    // Copies just the pose part of the turtle, so each mimic gets the same axes.
    const TurtleOrientationState now = *this;
    for (const auto& [name, ref] : MimicTurtles) {
      if (auto m = ref.lock()) out.push_back({[m, now] { m->CopyOrientation(now, true); }, m});
    }
  }
  if (auto leader = TandemTurtle.lock(); leader && posChanged) {
    // The turtle moved by itself, so its offset is measured anew. This touches no track, hence the
    // null partner. Capturing this is sound because ApplyRelationUpdates runs the closure on the
    // same turtle.
    out.push_back({[this, leader, p = Position] {
                     const Vec3 theirs = leader->LastPose().Position;
                     std::lock_guard lock(tm);
                     TandemTurtleOffset = Sub(p, theirs);
                   },
                   nullptr});
  }
  if (posChanged && !TandemTurtles.empty()) {
    const Vec3 delta = Sub(Position, last.Position);
    for (const auto& [name, ref] : TandemTurtles) {
      if (auto t = ref.lock())
        out.push_back({[t, delta] { t->UpdateTandemDelta(delta, true); }, t});
    }
  }
  if ((posChanged || axesChanged) && !HoverTurtles.empty()) {
    const Vec3 pivot = Position, delta = Sub(Position, last.Position);
    // Built from the up axes alone, so a turn about the up axis gives no rotation. The trailing
    // true marks hover partners to be rendered even without a world.
    const Quat turn = quatBetweenVectors(last.UpDir, UpDir);
    for (const auto& [name, ref] : HoverTurtles) {
      if (auto h = ref.lock()) {
        out.push_back(
            {[h, pivot, delta, turn] { (void)h->UpdateHover(pivot, delta, turn); }, h, true});
      }
    }
  }

  // The turtle's own tie: turned back towards (or onto) its leader within this pass, unless the
  // pass's last turn came from that leader already.
  if (lastWasTarget) return;
  const size_t before = Track.size();
  // Facing goes before mimicry. The mimic tie is looked at only if there is no live facing leader,
  // or if neither position nor forward changed.
  if (auto leader = FacingTurtle.lock(); leader && (posChanged || fwdChanged)) {
    FacePosition(leader->LastPose().Position, false);
  } else if (auto mimicked = MimicTurtle.lock(); mimicked && axesChanged) {
    CopyOrientation(mimicked->LastPose(), false);
  } else {
    return;
  }
  // Only the commands appended just now are replayed, so the pass ends in the corrected pose. They
  // are copied out because the replay gets its own track, apart from the member.
  const TurtleTrack appended(Track.begin() + static_cast<std::ptrdiff_t>(before), Track.end());
  (void)Replay(appended, true, 1, false);
}

void Turtle::ApplyRelationUpdates() {
  std::vector<RelationUpdate> updates;
  {
    std::lock_guard lock(tm);
    // Swapping leaves an empty queue behind, so updates that arrive while these run wait for the
    // next call.
    updates.swap(relationUpdates_);
    relationsQueued_.store(false, std::memory_order_relaxed);
  }
  if (updates.empty()) return;
  std::vector<std::shared_ptr<Turtle>> partners;
  for (auto& u : updates) {
    // Runs with tm released: the closures take a partner's lock, and the tandem offset closure
    // takes tm itself.
    u.Apply();
    if (!u.Partner) continue;
    // A partner tied in several ways gets each of its updates but is rendered once.
    if (std::find(partners.begin(), partners.end(), u.Partner) != partners.end()) continue;
    // Outside a world, only hover partners are rendered at once; the others keep the recorded
    // command until their own next render.
    if (!u.Always && buffer.expired()) continue;
    partners.push_back(std::move(u.Partner));
  }
  if (partners.empty()) return;
  if (auto world = buffer.lock()) {
    world->PartnersChanged(partners);
  } else {
    RenderPartnersDirectly(partners);
  }
}

}  // namespace gq::types
