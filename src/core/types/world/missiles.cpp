// Missiles: the record and its flight step, the world's missile list with its queries and
// removals, the missile pass with its near-miss tests, the missile thread, and the gravity and
// speed steps over the world's turtles.

#include "core/types/world/missiles.h"

#include <algorithm>
#include <cmath>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/vec3_ops.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"

namespace gq::types {

using namespace vec3;

namespace {

// A vector without length comes back unchanged, which avoids a division by zero.
Vec3 Normalized(const Vec3& v) {
  const double l = Len(v);
  return l > 0 ? Scale(v, 1 / l) : v;
}

double Seconds(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

// The reference does not keep the clock alive, so use it while c, or the system clock's own
// holder, still does.
PacingClock& ClockOf(const std::shared_ptr<PacingClock>& c) {
  return c ? *c : *SystemPacingClock();
}

}  // namespace

// The bounds may come in either order and both count as inside: betweenf(5, 2, 5) is true.
bool betweenf(double a, double b, double v) { return v >= std::min(a, b) && v <= std::max(a, b); }

// ---- the record ----

const std::string& Missile::Name() const {
  // Returning a reference needs an object that outlives the call, so a missile without a turtle
  // shares this empty name.
  static const std::string none;
  return Turtle ? Turtle->Name : none;
}

void Missile::SetModelFrames(std::vector<std::string> frames,
                             std::vector<std::chrono::nanoseconds> durations) {
  ModelFrames = std::move(frames);
  ModelFrameTimes = std::move(durations);
  // The first frame's time runs from this call, whatever frame was showing before.
  ModelFrameStart = ClockOf(clock).Now();
  ModelFrameIndex = 0;
  if (!ModelFrames.empty() && Turtle) (void)Turtle->LoadModel(ModelFrames[0]);
}

void Missile::CheckModel() {
  if (ModelFrames.empty()) return;
  const auto now = ClockOf(clock).Now();
  const size_t i = static_cast<size_t>(ModelFrameIndex) % ModelFrames.size();
  // A frame without a duration counts as zero, so it gives way at the first check after any time
  // has passed.
  const auto shown = i < ModelFrameTimes.size() ? ModelFrameTimes[i] : std::chrono::nanoseconds{0};
  // One check moves on by at most one frame, and the new frame's time starts at the check. With
  // frames of 100 ms, a check at 250 ms goes from frame 0 to frame 1, which then shows until a
  // check after 350 ms.
  if (now - ModelFrameStart <= shown) return;
  ModelFrameIndex = static_cast<int64_t>((i + 1) % ModelFrames.size());
  ModelFrameStart = now;
  if (Turtle) (void)Turtle->LoadModel(ModelFrames[static_cast<size_t>(ModelFrameIndex)]);
}

// A positive time limit decides alone and the distance is not looked at. Without one, the missile
// lives until it is farther than ExpiryDistance from its spawn point in a straight line, however
// long its path was.
bool Missile::IsExpired() const {
  if (Expired) return true;
  if (ExpiryTime > std::chrono::nanoseconds::zero())
    return ClockOf(clock).Now() - CreationTime > ExpiryTime;
  if (!Turtle) return true;
  Vec3 at;
  {
    std::lock_guard lock(Turtle->tm);
    at = Turtle->Position;
  }
  return Dist(OriginPoint, at) > ExpiryDistance;
}

void Missile::Advance(std::chrono::nanoseconds dt) {
  if (Ignore || settings::LogoSuspendThreads.load() || settings::FauxGLCaptureInProgress.load()) {
    // A hold must not use up the life of a missile limited by time only: with a limit of 2 s, a
    // held pass of 0.5 s makes it 2.5 s.
    if (ExpiryDistance == 0) ExpiryTime += dt;
    return;
  }
  if (IsExpired()) {
    // This only marks the missile. ProcessMissiles drops it from the list on its next pass, and
    // the queries skip it until then.
    Expired = true;
    return;
  }
  if (!Turtle) return;
  Vec3 from, heading;
  {
    std::lock_guard lock(Turtle->tm);
    from = Turtle->LastOrientation.Position;
    // The heading is not brought to unit length, so its length multiplies the step: Speed 100 over
    // 10 ms with a heading of length 2 moves the missile 2 units.
    heading = Turtle->ViewDir;
  }
  // A missile's turtle draws nothing, so each pass folds its track into one state record.
  Turtle->AddCommandV(TURTLE_SPOS,
                      AddScaled(from, heading, static_cast<double>(Speed) * Seconds(dt)));
  // Held passes return earlier, so Age counts flown time only.
  Age += dt;
  CheckModel();
}

// Finds where the path from p1 to p2 comes closest to the centre, provided that this point lies
// within the radius and between the two ends.
std::pair<Vec3, bool> Missile::Intersected(const Vec3& centre, double radius, const Vec3& p1,
                                           const Vec3& p2) const {
  // Two equal points give no direction to normalise.
  if (ApproxPointEqual(p1, p2)) return {Vec3{}, false};
  const Vec3 dir = Unit(Sub(p2, p1));
  std::vector<Vec3> hits = FindSphereIntersections(p1, centre, dir, radius);
  // The midpoint of the two hits is the point of the line nearest the centre, so the caller
  // measures the closest approach instead of the radius. With the centre at the origin, radius 5
  // and a path along y = 3, the hits at x = -4 and x = 4 become (0, 3, 0), at distance 3.
  if (hits.size() == 2) hits = {Scale(Add(hits[0], hits[1]), 0.5)};
  for (const Vec3& h : hits) {
    // The hits belong to the line, which runs on beyond the path. A point of the line is on the
    // path when each coordinate lies between those of the ends.
    if (betweenf(p1[0], p2[0], h[0]) && betweenf(p1[1], p2[1], h[1]) &&
        betweenf(p1[2], p2[2], h[2])) {
      return {h, true};
    }
  }
  return {Vec3{}, false};
}

// Builds a turtle that starts from a copy of the origin's reference state, gives it the new pose
// and model, and wraps it in a missile. The result is not yet in any world; SpawnMissile adds it.
std::shared_ptr<Missile> NewMissile(types::Turtle& origin, std::shared_ptr<VectorTrack> track,
                                    const std::shared_ptr<TurtleWorldHost>& buffer,
                                    const Vec3& dirIn, std::chrono::nanoseconds expiryTime,
                                    double expiryDistance, double speed, const std::string& cls,
                                    const std::string& model, const Vec3& pos) {
  const std::string name = "missile_" + randomString(16);
  if (!track && buffer) track = buffer->GetVectorTrack(name);
  auto t = std::make_shared<types::Turtle>();
  {
    std::lock_guard lock(t->tm);
    t->InitReset(name, track, buffer, false, false);
  }

  const TurtleOrientationState last = origin.LastPose();
  TurtleBackupState state;
  std::string space;
  {
    std::lock_guard lock(origin.tm);
    state = origin.Reference;
    space = origin.Space;
  }
  // The heading is the direction as given, so that its length scales the speed; a direction
  // without length keeps the origin's heading.
  const Vec3 dir = Len(dirIn) > 0 ? dirIn : Normalized(last.ViewDir);
  // The origin's last axes turned by the shortest arc that brings its heading onto dir.
  TurtleOrientationState at = last;
  // With the position at zero, the unit direction passed below is also the point to aim at.
  at.Position = {};
  const Aim aim = CalcVectorsTowardsPos(at, Normalized(dir), Quat{});
  const Vec3 ud = Normalized(aim.Up);
  const Vec3 rd = Normalized(aim.Right);
  state.Hide = false;
  // The heading keeps the length of dir, while the up and right axes are unit vectors.
  state.Orientation.ViewDir = dir;
  state.Orientation.UpDir = ud;
  state.Orientation.RightDir = rd;
  state.Orientation.Position = pos;
  {
    std::lock_guard lock(t->tm);
    t->HomeOrientation = state.Orientation;
  }
  t->AddCommandA(TURTLE_SET_STATE, std::make_shared<TurtleBackupState>(state));
  {
    std::lock_guard lock(t->tm);
    // These writes follow the state command, so they stand over whatever it left in the same
    // fields.
    t->HomeOrientation.ViewDir = dir;
    t->HomeOrientation.RightDir = rd;
    t->HomeOrientation.UpDir = ud;
    t->HomeOrientation.Position = pos;
    t->Position = pos;
    t->NoDraw = true;
    t->IsMissile = true;
    t->Space = space;
  }
  (void)t->LoadModel(model);
  (void)t->render();

  auto m = std::make_shared<Missile>();
  m->Turtle = std::move(t);
  // The missile and the passes share one clock, so that its age can be compared with its limit.
  // MissileClock locks mm, so the caller must not hold that lock.
  m->clock = buffer ? buffer->MissileClock() : SystemPacingClock();
  m->ExpiryTime = expiryTime;
  m->ExpiryDistance = static_cast<float>(expiryDistance);
  m->Speed = static_cast<float>(speed);
  // The distance limit counts from the spawn position, which need not be where the origin turtle
  // stands.
  m->OriginPoint = pos;
  m->CreationTime = m->clock->Now();
  m->Class = cls;
  m->Model = model;
  // Only the name is kept, so a missile does not keep its owner alive.
  m->Owner = origin.Name;
  return m;
}

std::shared_ptr<Missile> Turtle::SpawnMissile(const Vec3& dir, std::chrono::nanoseconds expiryTime,
                                              double expiryDistance, double speed,
                                              const std::string& cls, const std::string& model,
                                              const Vec3& pos,
                                              const std::function<void(Missile&)>& prepare) {
  // The world may already be gone. The missile is then still built and returned, but no list holds
  // it and no pass flies it.
  auto world = buffer.lock();
  auto m =
      NewMissile(*this, nullptr, world, dir, expiryTime, expiryDistance, speed, cls, model, pos);
  // The caller's changes come before AddMissile, because afterwards the missile thread may already
  // be flying the missile.
  if (prepare) prepare(*m);
  if (world) world->AddMissile(m);
  return m;
}

// ---- the world's missile list ----

std::shared_ptr<PacingClock> VectorBuffer::MissileClock() const {
  std::shared_lock lock(mm);
  return missileClock ? missileClock : SystemPacingClock();
}

void VectorBuffer::SetMissileClock(std::shared_ptr<PacingClock> clock) {
  std::unique_lock lock(mm);
  missileClock = std::move(clock);
  // Times from two clocks cannot be subtracted sensibly, so the next pass must measure from the
  // new clock's present.
  lastMissile = ClockOf(missileClock).Now();
}

void VectorBuffer::AddMissile(std::shared_ptr<Missile> m) {
  if (!m) return;
  {
    // This lock has to end before StartArmedMissiles, which takes missileStartMu and then mm;
    // holding mm across the call would deadlock.
    std::unique_lock lock(mm);
    missiles.push_back(std::move(m));
  }
  StartArmedMissiles();
}

std::vector<std::shared_ptr<Missile>> VectorBuffer::GetMissiles() const {
  std::shared_lock lock(mm);
  std::vector<std::shared_ptr<Missile>> out;
  for (const auto& m : missiles) {
    // Expired missiles stay listed until the next pass, so the queries have to filter them.
    if (!m->Expired) out.push_back(m);
  }
  return out;
}

std::pair<std::shared_ptr<Missile>, bool> VectorBuffer::GetMissile(const std::string& name) const {
  std::shared_lock lock(mm);
  for (const auto& m : missiles) {
    if (!m->Expired && m->Name() == name) return {m, true};
  }
  return {nullptr, false};
}

bool VectorBuffer::ExistsMissile(const std::string& name) const { return GetMissile(name).second; }

std::vector<std::shared_ptr<Missile>> VectorBuffer::GetMissilesInClass(
    const std::string& cls) const {
  std::shared_lock lock(mm);
  std::vector<std::shared_ptr<Missile>> out;
  for (const auto& m : missiles) {
    if (!m->Expired && m->Class == cls) out.push_back(m);
  }
  return out;
}

std::vector<std::shared_ptr<Missile>> VectorBuffer::MissilesWithinRange(const std::string& space,
                                                                        const Vec3& position,
                                                                        double range) const {
  std::shared_lock lock(mm);
  std::vector<std::shared_ptr<Missile>> out;
  for (const auto& m : missiles) {
    if (m->Expired || !m->Turtle) continue;
    // The turtle's lock is taken inside mm, as in the other methods here. Taking them the other
    // way round could deadlock.
    std::lock_guard tl(m->Turtle->tm);
    if (m->Turtle->Space == space && Dist(m->Turtle->LastOrientation.Position, position) < range)
      out.push_back(m);
  }
  return out;
}

std::vector<std::shared_ptr<Missile>> VectorBuffer::MissilesWithClass(
    const std::string& space, const std::string& cls) const {
  std::shared_lock lock(mm);
  std::vector<std::shared_ptr<Missile>> out;
  for (const auto& m : missiles) {
    if (m->Expired || !m->Turtle || m->Class != cls) continue;
    std::lock_guard tl(m->Turtle->tm);
    if (m->Turtle->Space == space) out.push_back(m);
  }
  return out;
}

bool VectorBuffer::MissileWithinDistance(const std::string& space, const Vec3& position,
                                         const std::string& cls, double distance) const {
  for (const auto& m : MissilesWithinRange(space, position, distance)) {
    // An empty cls matches only missiles with an empty class here, whereas MissilesWithinDistance
    // takes it to mean every class.
    if (m->Class == cls) return true;
  }
  return false;
}

std::vector<std::shared_ptr<Missile>> VectorBuffer::MissilesWithinDistance(const std::string& space,
                                                                           const Vec3& position,
                                                                           const std::string& cls,
                                                                           double distance) const {
  auto in = MissilesWithinRange(space, position, distance);
  if (cls.empty()) return in;
  std::erase_if(in, [&](const auto& m) { return m->Class != cls; });
  return in;
}

void VectorBuffer::AnnounceMissileGone(const Missile& m) {
  // The callers here hold mm, so nothing that Notify runs on this thread may take that lock.
  Notify(servicebus::RemoveModel, servicebus::PayloadValue(m.Name()));
}

void VectorBuffer::DropMissileTrack(const Missile& m) {
  std::lock_guard lock(vtm);
  // The key is lower-cased, unlike the names compared in the missile queries.
  Vectors.erase(LowerCase(m.Name()));
}

void VectorBuffer::RemoveMissile(const std::string& name) {
  std::unique_lock lock(mm);
  for (const auto& m : missiles) {
    if (m->Name() != name) continue;
    // The flag hides the missile from the queries at once. The entry and its track go with the
    // next pass, which announces the removal again.
    m->Expired = true;
    AnnounceMissileGone(*m);
  }
}

void VectorBuffer::RemoveMissiles(const std::string& cls) {
  std::unique_lock lock(mm);
  for (const auto& m : missiles) {
    if (m->Class != cls) continue;
    m->Expired = true;
    AnnounceMissileGone(*m);
  }
}

void VectorBuffer::HoldMissiles(const std::vector<std::shared_ptr<Missile>>& ms,
                                const std::string& model) {
  std::unique_lock lock(mm);
  for (const auto& m : ms) {
    if (!m || m->Expired) continue;
    // Ignore makes Advance return before it moves the missile, so it stays in place under the new
    // model until EndMissiles.
    m->Ignore = true;
    if (m->Turtle) (void)m->Turtle->LoadModel(model);
  }
}

void VectorBuffer::EndMissiles(const std::vector<std::shared_ptr<Missile>>& ms) {
  std::unique_lock lock(mm);
  for (const auto& m : ms) {
    if (!m) continue;
    m->Expired = true;
    m->Ignore = false;
    AnnounceMissileGone(*m);
  }
}

std::optional<MissileReading> VectorBuffer::ReadMissile(const std::string& name) const {
  std::shared_lock lock(mm);
  for (const auto& m : missiles) {
    if (m->Expired || !m->Turtle || m->Name() != name) continue;
    MissileReading r;
    {
      std::lock_guard tl(m->Turtle->tm);
      r.Position = m->Turtle->Position;
      r.Heading = m->Turtle->ViewDir;
    }
    r.Speed = m->Speed;
    // The unit depends on the kind of limit. A limit of 2 s at an age of 0.5 s leaves 1.5e9
    // nanoseconds; a distance limit of 100 at 30 from the spawn point leaves 70.
    r.Remaining = m->ExpiryTime > std::chrono::nanoseconds::zero()
                      ? static_cast<double>((m->ExpiryTime - m->Age).count())
                      : static_cast<double>(m->ExpiryDistance) - Dist(m->OriginPoint, r.Position);
    return r;
  }
  return std::nullopt;
}

void VectorBuffer::RemoveMissilesAll() {
  std::unique_lock lock(mm);
  for (const auto& m : missiles) {
    m->Expired = true;
    AnnounceMissileGone(*m);
    // No pass will see these entries again once the list is cleared, so their tracks have to go
    // here.
    DropMissileTrack(*m);
  }
  missiles.clear();
}

void VectorBuffer::ClearMissiles() {
  RemoveMissilesAll();
  // A missile added in between goes too, and is announced like the others.
  RemoveMissilesAll();
}

void VectorBuffer::ClearMissilesSpace(const std::string& space) {
  std::unique_lock lock(mm);
  std::vector<std::shared_ptr<Missile>> kept;
  kept.reserve(missiles.size());
  for (auto& m : missiles) {
    // A missile without a turtle has no space to compare and is dropped whichever space is
    // cleared.
    bool inSpace = !m->Turtle;
    if (m->Turtle) {
      std::lock_guard tl(m->Turtle->tm);
      inSpace = m->Turtle->Space == space;
    }
    if (!m->Expired && !inSpace) {
      // This leaves an empty pointer in the old list, which nobody sees because the list is
      // replaced before the lock ends.
      kept.push_back(std::move(m));
      continue;
    }
    // Every missile dropped here is announced, so that its model does not stay on the window.
    m->Expired = true;
    AnnounceMissileGone(*m);
    DropMissileTrack(*m);
  }
  missiles = std::move(kept);
}

void VectorBuffer::TouchMissiles(std::chrono::nanoseconds d) {
  std::unique_lock lock(mm);
  for (const auto& m : missiles) {
    // Missiles limited by distance are left out: a positive ExpiryTime would turn them into
    // missiles limited by time.
    if (!m->Expired && m->ExpiryTime > std::chrono::nanoseconds::zero()) m->ExpiryTime += d;
  }
}

void VectorBuffer::SetMissileNearTrigger(const std::string& name, bool on) {
  std::unique_lock lock(mm);
  if (MissileNearTrigger) (*MissileNearTrigger)[name] = on;
}

double VectorBuffer::GetMissileThreshold(const std::string& name) const {
  std::shared_lock lock(mm);
  // Zero stands for no threshold, and the pass skips a turtle that has it.
  if (!MissileThreshold) return 0;
  auto it = MissileThreshold->find(name);
  return it == MissileThreshold->end() ? 0 : it->second;
}

void VectorBuffer::SetMissileThreshold(const std::string& name, double threshold) {
  std::unique_lock lock(mm);
  if (MissileThreshold) (*MissileThreshold)[name] = threshold;
}

// ---- the pass ----

void VectorBuffer::ProcessMissiles() {
  {
    // Nothing to fly: only the time of the pass moves on.
    std::unique_lock lock(mm);
    if (missiles.empty()) {
      // Without this, the first missile after a quiet spell would fly the whole spell in one step:
      // 10 s at speed 50 would be a jump of 500 units.
      lastMissile = ClockOf(missileClock).Now();
      return;
    }
  }
  const std::vector<std::shared_ptr<types::Turtle>> turtles = GetTurtles();
  std::unique_lock lock(mm);

  struct Target {
    std::string Name;
    Vec3 At;
    double Threshold;
  };
  std::vector<Target> targets;
  for (const auto& t : turtles) {
    const double thr =
        MissileThreshold && MissileThreshold->contains(t->Name) ? MissileThreshold->at(t->Name) : 0;
    const bool trigger = MissileNearTrigger && MissileNearTrigger->contains(t->Name) &&
                         MissileNearTrigger->at(t->Name);
    // A target needs both a positive threshold and its trigger switched on. Written this way, the
    // test also turns away a NaN.
    if (!(thr > 0) || !trigger) continue;
    bool stealth;
    {
      std::lock_guard tl(t->tm);
      stealth = t->Stealth;
    }
    if (stealth) continue;
    // The target's rendered pose: its working pose belongs to whichever thread renders it.
    targets.push_back({t->Name, t->LastPose().Position, thr});
  }

  const auto now = ClockOf(missileClock).Now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastMissile);
  lastMissile = now;

  // The lock covers just the reading, because Advance locks the same turtle itself.
  auto position = [](types::Turtle& t) {
    std::lock_guard tl(t.tm);
    return t.Position;
  };
  // Near misses are posted once the missile lock is let go: their handlers run on the Logo
  // side's own threads, which take the trigger registry and then this lock.
  std::vector<servicebus::NearMissile> nearMisses;
  std::vector<std::shared_ptr<Missile>> next;
  next.reserve(missiles.size());
  for (auto& m : missiles) {
    // Missiles that expired during the last pass, or were removed since, leave the list here.
    if (m->Expired || !m->Turtle) {
      AnnounceMissileGone(*m);
      DropMissileTrack(*m);
      continue;
    }
    // The two readings enclose the step and its rendering, so p0 to p1 is the path flown in this
    // pass.
    const Vec3 p0 = position(*m->Turtle);
    m->Advance(elapsed);
    (void)m->Turtle->render();
    const Vec3 p1 = position(*m->Turtle);
    // The pointer is copied, not moved: if a later step throws, MissileLoop carries on with the
    // old list still whole.
    next.push_back(m);
    // A missile that did not move reports nothing, so one held beside a target does not post on
    // every pass.
    if (ApproxPointEqual(p0, p1)) continue;

    const double seg = Dist(p0, p1);
    for (const Target& t : targets) {
      double found = -1;
      const double d0 = Dist(p0, t.At);
      const double d1 = Dist(p1, t.At);
      // A start inside the threshold reports its own distance, even if the path then comes closer.
      // The end point is tried next, and the path between them last.
      if (d0 < t.Threshold) {
        found = d0;
      } else if (d1 < t.Threshold) {
        found = d1;
      } else if (seg > d0 - t.Threshold || seg > d1 - t.Threshold) {
        // The path can reach the sphere only if it is longer than the gap to it, which spares most
        // pairs the exact test. With threshold 10, ends at 50 and 45 and a path of 20, the gaps
        // are 40 and 35 and the pair is passed over.
        if (auto [p, hit] = m->Intersected(t.At, t.Threshold, p0, p1); hit) found = Dist(p, t.At);
      }
      if (found < 0) continue;
      nearMisses.push_back(servicebus::NearMissile{t.Name, found, m->Name(), m->Class});
    }
  }
  missiles = std::move(next);
  lock.unlock();
  for (auto& near : nearMisses) {
    servicebus::InjectServiceBusMessage(0, servicebus::OnNearMissile,
                                        servicebus::PayloadValue(std::move(near)));
  }
}

void VectorBuffer::MissileLoop(std::stop_token stop) {
  // The clock is fetched once, so a later SetMissileClock does not change the one this loop sleeps
  // on.
  const auto clock = MissileClock();
  // A world that no shared_ptr owns gives an empty reference here, and the loop then ends on its
  // first turn.
  const std::weak_ptr<VectorBuffer> weak = weak_from_this();
  while (!stop.stop_requested()) {
    {
      // The pass holds the world; when it held the last reference the world ends here, asks
      // this thread to stop and lets it go, so nothing of the world is touched afterwards.
      auto self = weak.lock();
      if (!self || !self->RunMissiles.load()) return;
      // An exception leaving a thread's function ends the process, so a failed pass is logged and
      // the next one still runs.
      try {
        self->ProcessMissiles();
      } catch (const std::exception& e) {
        log::Println(std::string("missile pass failed: ") + e.what());
      } catch (...) {
        log::Println("missile pass failed");
      }
    }
    if (stop.stop_requested()) return;
    // The lower bound keeps a very small or zero frame interval from turning the loop into a busy
    // one.
    const auto interval = std::max<std::chrono::nanoseconds>(settings::WASMFrameInterval.load(),
                                                             std::chrono::milliseconds(10));
    clock->SleepFor(interval, stop);
  }
}

void VectorBuffer::StartMissiles(std::shared_ptr<PacingClock> clock) {
  // The old thread has to be gone before the clock changes. StopMissiles locks missileStartMu
  // itself, so this comes before the lock below.
  StopMissiles();
  SetMissileClock(std::move(clock));
  // Set before the thread starts, since MissileLoop returns as soon as it finds this false.
  RunMissiles = true;
  std::lock_guard start(missileStartMu);
  missileThread = std::jthread([this](std::stop_token stop) { MissileLoop(stop); });
}

void VectorBuffer::ArmMissiles(std::shared_ptr<PacingClock> clock) {
  StopMissiles();
  SetMissileClock(std::move(clock));
  RunMissiles = true;
  std::lock_guard start(missileStartMu);
  // The thread waits for the next AddMissile, so a world without missiles runs none. Missiles
  // already in the list do not start it.
  missilesArmed = true;
}

void VectorBuffer::StartArmedMissiles() {
  std::lock_guard start(missileStartMu);
  // A thread that was asked to stop but not yet joined is still joinable, so it also prevents a
  // new start.
  if (!missilesArmed || missileThread.joinable()) return;
  missilesArmed = false;
  {
    // The passes' time starts now, as a running thread's last empty pass would have moved it.
    std::unique_lock lock(mm);
    lastMissile = ClockOf(missileClock).Now();
  }
  missileThread = std::jthread([this](std::stop_token stop) { MissileLoop(stop); });
}

bool VectorBuffer::MissilesRunning() const {
  std::lock_guard start(missileStartMu);
  // This tells whether a thread is held, not whether it still flies: it stays true after
  // RequestStopMissiles until StopMissiles takes the thread.
  return missileThread.joinable();
}

void VectorBuffer::RequestStopMissiles() {
  std::lock_guard start(missileStartMu);
  missilesArmed = false;
  // Returns without waiting, so a pass under way may still finish after this.
  if (missileThread.joinable()) missileThread.request_stop();
}

void VectorBuffer::StopMissiles() {
  std::jthread thread;
  {
    std::lock_guard start(missileStartMu);
    missilesArmed = false;
    // The thread is moved out so that the join happens without the lock; a pass that needed
    // missileStartMu, say to add a missile, would otherwise never finish.
    thread = std::move(missileThread);
  }
  if (!thread.joinable()) return;
  thread.request_stop();
  // A pass that dropped the world's last reference ends the world on the missile thread itself.
  if (thread.get_id() == std::this_thread::get_id()) {
    // A thread cannot join itself, and the jthread destructor would try to, so the handle is let
    // go.
    thread.detach();
    return;
  }
  thread.join();
}

// ---- gravity and speed ----

void VectorBuffer::ApplyGravity() {
  const auto turtles = GetTurtles();
  std::vector<std::shared_ptr<types::Turtle>> masses, subjects;
  for (const auto& t : turtles) {
    std::lock_guard tl(t->tm);
    // A turtle without mass neither pulls nor is pulled.
    if (!(t->Mass > 0)) continue;
    masses.push_back(t);
    if (t->SubjectToGravity) {
      subjects.push_back(t);
      t->GravityVector = {};
    }
  }
  for (const auto& s : subjects) {
    const Vec3 from = s->LastPose().Position;
    Vec3 pull{};
    for (const auto& m : masses) {
      // Identity goes by name, so two turtles of one name do not attract each other.
      if (m->Name == s->Name) continue;
      const Vec3 towards = Sub(m->LastPose().Position, from);
      const double d = Len(towards);
      // Two turtles at one place have no direction between them: the pair is skipped.
      if (!(d > 0)) continue;
      const double a = s->CalculateAccelFromObject(*m);
      // Dividing by d gives the pull the length a: for a distance of 4 and an acceleration of 2,
      // the factor 0.5 makes a vector of length 2.
      pull = AddScaled(pull, towards, a / d);
    }
    std::lock_guard tl(s->tm);
    s->GravityVector = pull;
  }
  for (const auto& t : turtles) {
    std::lock_guard tl(t->tm);
    // The whole vector is added on each call without regard to elapsed time, so the rate of calls
    // affects how fast turtles gain speed.
    if (Len(t->GravityVector) > 0) t->SpeedVector = Add(t->SpeedVector, t->GravityVector);
  }
}

void VectorBuffer::ApplySpeed() {
  for (const auto& t : GetTurtles()) {
    Vec3 speed;
    {
      std::lock_guard tl(t->tm);
      speed = t->SpeedVector;
    }
    const double v = Len(speed);
    if (!(v > 0)) continue;
    // One call moves a turtle by at most 10, while the stored speed stays uncut. A speed of (0,
    // 30, 40) has length 50 and drifts 10 along (0, 0.6, 0.8).
    t->Drift(std::min(v, 10.0), Scale(speed, 1 / v));
  }
}

}  // namespace gq::types
