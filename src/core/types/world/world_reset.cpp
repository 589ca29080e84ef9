// Bringing the world, or one space of it, back to its start; deleting, purging and renaming
// turtles; and the test whether the world has settled at its start.
//
// A record that leaves the table is ended before anyone can reuse it: its partners let go of it
// (both sides of every tie), its threads stop, and a dropped record is flagged deleted so that a
// holder of a stale reference can no longer draw into the vector track its successor took over.

#include <algorithm>

#include "core/hardware/servicebus/request_type.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/system_names.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"

namespace gq::types {
namespace {

bool HasSystemPrefix(const std::string& k) {
  return k.size() >= 6 && k.compare(0, 6, "system") == 0;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ' ';
    out += names[i];
  }
  return out + "]";
}

// The followers of a leader's table whose own reference names that leader.
std::vector<std::shared_ptr<Turtle>> Followers(Turtle& leader, TurtleRefTable TurtleFields::*table,
                                               TurtleRef TurtleFields::*back) {
  std::vector<std::shared_ptr<Turtle>> listed;
  {
    std::lock_guard lock(leader.tm);
    for (const auto& [name, ref] : leader.*table) {
      if (auto f = ref.lock(); f && f.get() != &leader) listed.push_back(std::move(f));
    }
  }
  std::erase_if(listed, [&](const std::shared_ptr<Turtle>& f) {
    std::lock_guard lock(f->tm);
    return (f.get()->*back).lock().get() != &leader;
  });
  return listed;
}

}  // namespace

bool ssEq(std::vector<std::string>& a, std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void VectorBuffer::Unlink(types::Turtle& t) {
  // The turtle as a follower.
  t.DisableFacing();
  t.DisableMimic();
  t.DisableTandem();
  t.DisableHover();
  t.SetFollowTurtle(nullptr);
  // The turtle as a leader: each follower ends its own tie.
  for (const auto& f : Followers(t, &TurtleFields::FacingTurtles, &TurtleFields::FacingTurtle))
    f->DisableFacing();
  for (const auto& f : Followers(t, &TurtleFields::MimicTurtles, &TurtleFields::MimicTurtle))
    f->DisableMimic();
  for (const auto& f : Followers(t, &TurtleFields::TandemTurtles, &TurtleFields::TandemTurtle))
    f->DisableTandem();
  for (const auto& f : Followers(t, &TurtleFields::HoverTurtles, &TurtleFields::HoverTurtle))
    f->DisableHover();
  std::shared_ptr<types::Turtle> camera;
  {
    std::lock_guard lock(t.tm);
    camera = t.CameraTurtle.lock();
    t.FacingTurtles.clear();
    t.MimicTurtles.clear();
    t.TandemTurtles.clear();
    t.HoverTurtles.clear();
  }
  if (camera && camera.get() != &t) {
    bool follows;
    {
      std::lock_guard lock(camera->tm);
      follows = camera->FollowTurtle.lock().get() == &t;
    }
    if (follows) camera->SetFollowTurtle(nullptr);
  }
}

void VectorBuffer::EndDropped(const std::vector<std::shared_ptr<types::Turtle>>& dropped) {
  for (const auto& t : dropped) {
    if (!t) continue;
    if (t->Animation) t->Animation->Running = false;
    Unlink(*t);
    t->StopThreads();
    t->Delete = true;
  }
  if (!dropped.empty()) BumpWorldVersion();
}

VectorBuffer::FrozenTracks VectorBuffer::ResetAll(bool system) {
  FrozenTracks frozen;
  std::vector<std::shared_ptr<types::Turtle>> kept;
  for (const auto& t : GetTurtles()) {
    if (!t->System || system) {
      if (t->Animation) t->Animation->Running = false;
      std::lock_guard lock(t->tm);
      frozen[t->Name] = t->FrozenTrack;
    } else {
      log::Printf("should save system turtle: %s", t->Name.c_str());
      kept.push_back(t);
    }
  }

  auto self = shared_from_this();
  // The camera is made as a new world makes it: drawing, so its recorded commands stay listed.
  auto snappy = NewTurtle(GetVectorTrack("snappy"), self, true, true, "snappy");
  auto verire = NewTurtle(GetVectorTrack("verire"), self, false, false, "verire");
  auto libby = NewTurtle(GetVectorTrack("libby"), self, false, false, "libby");

  std::vector<std::shared_ptr<types::Turtle>> dropped;
  {
    std::unique_lock lock(tm);
    for (auto& [k, t] : turtle) {
      if (t && std::find(kept.begin(), kept.end(), t) == kept.end()) dropped.push_back(t);
    }
    turtle = {{"snappy", snappy}, {"verire", verire}, {"libby", libby}};
    for (const auto& t : kept) {
      turtle[t->Name] = t;
      log::Printf("restoring system turtle: %s", t->Name.c_str());
    }
    TableChanged();
  }
  EndDropped(dropped);

  libby->NoDraw = true;
  libby->NoRender = true;
  {
    std::lock_guard lock(sm);
    selected = "verire";
  }
  Turtle()->AddCommand(TURTLE_PENCOL, 0.0f, 7);
  (void)SetCamTurtle("snappy");
  SetSpaceName("home");
  const int64_t shade = GetSpaceBackground("home").Shade;
  const auto colour = GetBGColor();
  ClearSpaces(*this);
  SetBGColor(colour[0], colour[1], colour[2], colour[3]);
  SetBGShade(shade);
  (void)ClearZones();
  (void)Render();
  ClearMissiles();
  return frozen;
}

void VectorBuffer::ResetSpace(const std::string& space, bool /*system*/) {
  // The camera role stays with the key that holds it, wherever the replaced "snappy" stands.
  std::string cameraKey;
  {
    std::shared_lock lock(tm);
    for (const auto& [k, t] : turtle) {
      if (t && !t->Delete && t->IsCamera) cameraKey = k;
    }
  }

  auto self = shared_from_this();
  std::vector<std::pair<std::string, std::shared_ptr<types::Turtle>>> fresh;
  for (const std::string& key : GetSpaceTurtleIDs(space)) {
    if (HasSystemPrefix(key)) continue;
    const bool snappy = key == "snappy";
    auto t = NewTurtle(GetVectorTrack(key), self, snappy, snappy, key);
    if (key == "libby") {
      t->NoDraw = true;
      t->NoRender = true;
    }
    // A fresh turtle of the space stays in it.
    {
      std::lock_guard lock(t->tm);
      t->Space = space;
    }
    fresh.emplace_back(key, std::move(t));
  }

  std::vector<std::shared_ptr<types::Turtle>> dropped;
  {
    std::unique_lock lock(tm);
    for (auto& [key, t] : fresh) {
      auto& slot = turtle[key];
      if (slot) dropped.push_back(slot);
      slot = t;
    }
    TableChanged();
  }
  EndDropped(dropped);
  if (!cameraKey.empty()) {
    (void)SetCamTurtle(cameraKey);
  } else if (Exists("snappy")) {
    (void)SetCamTurtle("snappy");
  }

  (void)ClearZonesInSpace(space);
  (void)Render();
  // The background of the reset space; the window hears of it only when it shows that space.
  if (SetSpaceColor(space, {0, 0, 0, 0}) && SetSpaceShade(space, 0)) {
    if (LowerCase(GetSpaceName()) == LowerCase(space)) {
      SetBGColor(0, 0, 0, 0);
      SetBGShade(0);
    }
  }
  ClearMissilesSpace(space);
}

void VectorBuffer::DeleteTurtle(const std::string& name) {
  auto found = GetTurtle(name);
  if (!found) return;
  std::shared_ptr<types::Turtle> t = *found;

  std::string premodel;
  {
    std::lock_guard lock(t->tm);
    if (auto p = t->PreModelTurtle.lock()) premodel = p->Name;
    t->PreModelTurtle.reset();
  }
  {
    std::unique_lock lock(tm);
    // Only our own entry goes: another thread may have stored a new turtle under the name.
    if (auto it = turtle.find(name); it != turtle.end() && it->second == t) turtle.erase(it);
    TableChanged();
  }
  BumpWorldVersion();
  t->Delete = true;
  if (t->Animation) t->Animation->Running = false;

  if (!t->Name.starts_with("__")) {
    servicebus::SendServiceBusMessage(0, servicebus::ClearTurtleTrack, t->Name);
    servicebus::SendServiceBusMessage(0, servicebus::RemoveModel, t->Name);
  }

  // Partners let go, pending marcos are answered (while the world is still reachable) and the
  // record is ended before anyone can reuse it.
  Unlink(*t);
  t->SendAllPolos();
  t->Done();

  settings::InvalidateSceneCache = true;
  PurgeTurtles(true);

  {
    std::lock_guard lock(t->tm);
    t->Parent.clear();
  }
  t->Delete = false;
  if (!settings::ForceNoReuse.load()) ReturnToPool(t);

  if (!premodel.empty()) DeleteTurtle(premodel);
}

void VectorBuffer::PurgeTurtles(bool render) {
  std::vector<std::shared_ptr<types::Turtle>> purged;
  {
    std::unique_lock lock(tm);
    for (auto it = turtle.begin(); it != turtle.end();) {
      const auto& t = it->second;
      if (!t || !t->Delete) {
        ++it;
        continue;
      }
      t->Parent.clear();
      t->TUPerSec = 0;
      purged.push_back(t);
      it = turtle.erase(it);
    }
    if (!purged.empty()) TableChanged();
  }
  if (!purged.empty()) BumpWorldVersion();
  for (const auto& t : purged) {
    Unlink(*t);
    t->SendAllPolos();
    t->Done();
  }
  {
    std::unique_lock lock(tm);
    for (auto& t : purged) pool.push_back(std::move(t));
  }
  // The window rebuilds its whole scene on this mark: the periodic purge that found nothing to
  // end must not set it.
  if (!purged.empty()) settings::InvalidateSceneCache = true;
  if (render) (void)Render();
}

Status VectorBuffer::RenameTurtle(const std::string& oldName, const std::string& newName) {
  std::shared_ptr<types::Turtle> t;
  {
    std::unique_lock lock(tm);
    auto it = turtle.find(oldName);
    if (it == turtle.end()) return Fail("No such turtle");
    if (turtle.contains(newName)) return Fail("Turtle already exists");
    t = std::move(it->second);
    turtle.erase(it);
    turtle[newName] = t;
    TableChanged();
    // The vector track moves with the turtle, so a later turtle of the old name starts clean.
    std::lock_guard vl(vtm);
    if (t) {
      std::shared_ptr<VectorTrack> track = t->vb;
      Vectors.erase(LowerCase(oldName));
      if (track) Vectors[LowerCase(newName)] = std::move(track);
    }
  }
  BumpWorldVersion();
  if (!t) return {};
  std::string was;
  {
    std::lock_guard lock(t->tm);
    was = t->Name;
    t->Name = newName;
    t->System = IsSystemName(newName);
    t->Rendered = false;
    t->FullRender = true;
    t->ForceSync = true;
    t->ForcePose = true;
  }
  // The window side drops what it knows under the old name; the next pass publishes the new one.
  servicebus::SendServiceBusMessage(0, servicebus::ClearTurtleTrack, was);
  servicebus::SendServiceBusMessage(0, servicebus::RemoveModel, was);
  (void)Render();
  return {};
}

bool VectorBuffer::Settled(bool allowSystemLib) {
  std::vector<std::string> ids = GetTurtleIDs();
  std::vector<std::string> want = {"libby", "verire", "snappy"};
  // A reset called by a system turtle keeps the system library turtle.
  if (allowSystemLib && std::find(ids.begin(), ids.end(), "systemlib") != ids.end()) {
    ids.erase(std::find(ids.begin(), ids.end(), "systemlib"));
  }
  if (!ssEq(ids, want)) {
    log::Printf("Settled check: expect %s, got %s", Joined(want).c_str(), Joined(ids).c_str());
    return false;
  }
  std::vector<std::shared_ptr<types::Turtle>> turtles;
  for (const std::string& name : ids) {
    auto t = GetTurtle(name);
    if (!t) return false;
    size_t size;
    {
      std::lock_guard lock((*t)->tm);
      size = (*t)->Track.size();
    }
    if (size > 1) {
      log::Printf("Settled check: expect %s track to be 0 len, but got %d", name.c_str(),
                  static_cast<int>(size));
      return false;
    }
    turtles.push_back(*t);
  }
  for (const auto& t : turtles) {
    if (t->Name == "libby" || t->Rendered) continue;
    bool away;
    {
      std::lock_guard lock(t->tm);
      away = !(t->LastOrientation == GetHomeOrientation(t->Name));
    }
    if (away) {
      (void)t->render();
      return false;
    }
  }
  return true;
}

}  // namespace gq::types
