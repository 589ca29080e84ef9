// The render pass: the turtle pass, which replays a turtle's new commands, redraws its figure and
// publishes what changed, and the buffer pass, which runs the turtle pass for every turtle with
// unrendered commands under the slot's render lock and publishes the lights.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/hardware/servicebus/request_type.h"
#include "core/settings/camera_state.h"
#include "core/settings/overlays.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_relations.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"

namespace gq::types {
using namespace vec3;

namespace {

constexpr double kLookDistance = 170.8;
constexpr auto kPurgeInterval = std::chrono::milliseconds(500);

// Set while a pass-ending clean of a NoDraw turtle runs, so that its own render does not clean
// again.
thread_local bool tCleaning = false;
// Set while this thread runs a buffer pass: a pass started from inside one (a clean, a hatch) would
// wait for the render lock it already holds.
thread_local bool tInPass = false;

struct CleanAfter {
  Turtle* t = nullptr;
  ~CleanAfter() {
    if (!t || tCleaning) return;
    tCleaning = true;
    t->Clean();
    tCleaning = false;
  }
};

bool SameLight(const settings::LogoLightConfig& a, const settings::LogoLightConfig& b) {
  // Every field is compared: a field added to the record must be added here.
  static_assert(sizeof(settings::LogoLightConfig) == 264,
                "compare the new field of LogoLightConfig");
  return a.Position == b.Position && a.Target == b.Target && a.Ambient == b.Ambient &&
         a.Diffuse == b.Diffuse && a.Specular == b.Specular && a.SpotDirection == b.SpotDirection &&
         a.SpotCutoff == b.SpotCutoff && a.SpotExponent == b.SpotExponent &&
         a.Enabled == b.Enabled && a.IsSpot == b.IsSpot && a.SpotUseForward == b.SpotUseForward &&
         a.CameraAttached == b.CameraAttached && a.Space == b.Space && a.Turtle == b.Turtle &&
         a.Disabled == b.Disabled;
}

bool SameLights(const settings::LightList& published, const settings::LightList& lights) {
  if (published.size() != lights.size()) return false;
  for (size_t i = 0; i < lights.size(); ++i) {
    if (!published[i] || !SameLight(*published[i], *lights[i])) return false;
  }
  return true;
}

// A scratch turtle whose track another thread is building is rendered by that thread's passes.
bool BuiltElsewhere(const Turtle& t) {
  const auto by = t.BuiltOn.load(std::memory_order_acquire);
  return by != std::thread::id{} && by != std::this_thread::get_id();
}

bool SameAxes(const TurtleOrientationState& a, const Vec3& v, const Vec3& u, const Vec3& r) {
  return a.ViewDir == v && a.UpDir == u && a.RightDir == r;
}

}  // namespace

Status Turtle::Publish() {
  if (auto w = buffer.lock()) return w->RenderWorldFor(*this);
  return render();
}

Status Turtle::render() {
  if (Delete) {
    log::Printf("not rendering because I was deleted: %s\n", Name.c_str());
    return {};
  }
  CleanAfter clean;
  if (NoDraw) clean.t = this;
  // Partner updates collected by the replay run once tm is released.
  struct RelationsAfter {
    Turtle& t;
    ~RelationsAfter() {
      // The replay queues them under tm on this thread: none queued, none to take.
      if (t.relationsQueued_.load(std::memory_order_relaxed)) t.ApplyRelationUpdates();
    }
  } relations{*this};
  std::unique_lock lock(tm);
  ++RenderCount;

  if (!NoRender) {
    for (const auto& tagName : PendingClears) {
      if (Batch) Batch->SendServiceBusMessage(0, servicebus::ClearTurtleTag, Name + ":" + tagName);
    }
    PendingClears.clear();
  }

  const bool oldHide = LastHide;
  const bool arrowChanged = ArrowStateChanged.exchange(false);
  size_t fromTrackPos = static_cast<size_t>(std::max<int64_t>(NextTrackIndex, 0));
  size_t fromVectorPos = static_cast<size_t>(std::max<int64_t>(NextVectorIndex, 0));

  if (FullRender || Track.size() < fromTrackPos) {
    HomeOrientation = GetHomeOrientation(Name);
    HasGrid.clear();
    if (!vb) {
      auto w = buffer.lock();
      vb = w ? w->GetVectorTrack(Name) : std::make_shared<VectorTrack>();
    }
    vb->List.clear();
    fromTrackPos = 0;
    fromVectorPos = 0;
  } else {
    if (!vb) vb = std::make_shared<VectorTrack>();
    vb->List.Truncate(fromVectorPos);
  }
  FullRender = false;

  if (settings::STLInProgress.load() && Name.starts_with("system")) return {};

  const Vec3 lastPos = LastOrientation.Position;
  const Vec3 lastView = LastOrientation.ViewDir, lastUp = LastOrientation.UpDir,
             lastRight = LastOrientation.RightDir;

  if (fromTrackPos > 0) {
    SetStateNoModel(Reference);
  } else {
    Reset();
    LastPoints = {};
    PinPoints = {};
    // A full replay starts with no enclosure: the track sets it again where it did.
    Enclosure.reset();
    // A full replay runs every save again: states saved by an earlier replay are stale.
    SaveState.clear();
  }

  // Clearing and cleaning replace the track while it is replayed: the pass walks a copy.
  passCommands_.assign(
      Track.begin() + static_cast<std::ptrdiff_t>(std::min(fromTrackPos, Track.size())),
      Track.end());
  const Status result = RenderCommands(passCommands_, false, 1);
  // Clearing frees the chunks: a full pass over a long track leaves no copy behind.
  passCommands_.clear();

  bool stateAddChange = AnchorPoint != LastOrientation.AnchorPoint && ShowAnchor;
  const bool newHide = Hide;
  const bool frustumChanged =
      Zoom != LastZoom || FOV != LastFOV || Near != LastNear || Far != LastFar;

  LastLastPoints = LastPoints;
  LastPinPoints = PinPoints;
  GetStateInto(Reference);
  LastTurtleSpeckleSettings = static_cast<const TurtleSpeckleSettings&>(*this);
  LastOrientation = static_cast<const TurtleOrientationState&>(*this);
  SetLastPose(LastOrientation);
  LastPenState = static_cast<const TurtlePenState&>(*this);
  LastZoom = Zoom;
  LastNear = Near;
  LastFar = Far;
  LastHide = Hide;
  LastFOV = FOV;
  LastBoundsState = static_cast<const TurtleBoundsState&>(*this);
  LastHomeOrientation = HomeOrientation;
  LastTerrainSettings = static_cast<const TurtleTerrainSettings&>(*this);
  const double previousScale = LastModelScale;
  LastModelScale = ModelScale;
  NextTrackIndex = static_cast<int64_t>(Track.size());
  const size_t listLen = vb->List.size();
  NextVectorIndex = static_cast<int64_t>(listLen);
  BoundsMode = WINDOW;

  const bool shown = oldHide != newHide && !newHide;
  bool statePosChange = LastOrientation.Position != lastPos || SpaceChanged || shown;
  bool stateOriChange = !SameAxes(LastOrientation, lastView, lastUp, lastRight) ||
                        ModelScale != previousScale || shown;
  const size_t sendStart = std::min(fromVectorPos, listLen);
  // A resync sends the pose records as well as the list.
  const bool resync = ForcePose.exchange(false);
  statePosChange = statePosChange || resync;
  stateOriChange = stateOriChange || resync;
  stateAddChange =
      stateAddChange || oldHide != newHide || arrowChanged || RenderCount == 1 || resync;
  SpaceChanged = false;
  if (statePosChange || stateOriChange) LastTurtleRender = Clock::now();

  if (!Hide) {
    ModelOrigin = Position;
    ModelBaseViewDir = ViewDir;
    ModelBaseUpDir = UpDir;
    ModelBaseRightDir = RightDir;
    Barriers.clear();
    Hide = IsCamera;
    PenColor = 7;
    FillColor = 7;
    FontFace = 1;
    FontSize = 10;
    FontData.reset();
    FontDepth = 1;
    FontStretch = 1;
    FontFilled = true;
    Rendered = false;
    TwoSided = false;
    PenWidth = 1;
    PenEndWidth = 1;
    PenMulti = false;
    MultiColor = false;
    if (!PreModel.empty()) {
      if (auto s = RenderCommands(PreModel, true, 1); !s) return s;
    }
    PremodelOrientation = static_cast<const TurtleOrientationState&>(*this);
    // The rotation record carries the axes alone: a move that keeps them sends none.
    if (!stateOriChange) {
      stateOriChange = !SameAxes(LastPremodelOrientation, PremodelOrientation.ViewDir,
                                 PremodelOrientation.UpDir, PremodelOrientation.RightDir);
    }
    if (LastPremodelOrientation.Position != PremodelOrientation.Position) statePosChange = true;
    LastPremodelOrientation = PremodelOrientation;
    TwoSided = false;
    FillColor &= 0xF;
    PenColor &= 0xF;
    const auto savedPoints = LastPoints;
    if ((settings::FauxGLCaptureInProgress.load() || settings::STLInProgress.load()) &&
        TurtleDefinition) {
      ReadModel(TurtleDefinition);
      if (auto s = RenderCommands(TurtleDefinition->Commands, true, ModelScale); !s) return s;
    }
    PostTurtleIndex = static_cast<int64_t>(vb->List.size());
    if (!IsMissile) {
      if (ArrowEnabled) {
        const TurtleOrientationState here = *this;
        static_cast<TurtleOrientationState&>(*this) = Reference.Orientation;
        auto s = RenderCommands(ArrowModel, true, ModelScale);
        static_cast<TurtleOrientationState&>(*this) = here;
        if (!s) return s;
      }
      // The anchor ball comes with round solids; the window side draws it from the additional
      // state's "anchor" attachment meanwhile.
    }
    LastPoints = savedPoints;
  }

  // The dots go after the track's vectors, so that the next pass drops and redraws them, and
  // before the list is published, so that they are in it.
  if (!settings::WASM.load()) DrawDots();

  if (HoldRender) return {};

  const bool publishEmpty =
      HideTrack || Name == "snappy" || (IsMissile && !settings::FauxGLCaptureInProgress.load());
  if ((sendStart < listLen || ForceSync) && !Name.starts_with("__")) {
    if (!settings::WASM.load()) {
      SendSyncList(publishEmpty ? VectorList{} : vb->List);
    } else if (!NoVectorSendWASM && Batch) {
      const VectorList& list = vb->List;
      if (publishEmpty || listLen == 0) {
        Batch->SendServiceBusMessage(0, servicebus::ClearTurtleTrack, Name);
      } else if (sendStart > 0) {
        VectorList added;
        size_t i = 0;
        for (const auto& v : list) {
          if (i >= listLen) break;
          if (i++ >= sendStart) added.push_back(v);
        }
        Batch->SendServiceBusMessage(0, servicebus::AddVectors, added);
      } else {
        VectorList all;
        size_t i = 0;
        for (const auto& v : list) {
          if (i++ >= listLen) break;
          all.push_back(v);
        }
        Batch->SendServiceBusMessage(0, servicebus::ReplaceVectors, all);
      }
    }
  }

  const bool syncCamera = IsCamera && (frustumChanged || stateOriChange || statePosChange ||
                                       Name != settings::LogoMainCamera.Get() || ForceCamera);
  ForceCamera = false;
  ForceSync = false;
  NoVectorSendWASM = false;
  if (syncCamera) {
    settings::LogoMainCamera.Set(Name);
    settings::VisibleSpace.Set(Space);
    cameraUpdate(LastOrientation);
  }
  if (IsLight && (statePosChange || stateOriChange || ForceLight))
    lightUpdate(LastOrientation, false);
  ForceLight = false;

  if (!Name.starts_with("__") && Batch) {
    // A window that starts listening later asks for every record again.
    if (statePosChange && Batch->Heard(servicebus::TurtleStatePosition)) {
      Batch->SendServiceBusMessage(0, servicebus::TurtleStatePosition,
                                   GetTurtlePositionState(PremodelOrientation));
    }
    if (stateOriChange && Batch->Heard(servicebus::TurtleStateRotation)) {
      Batch->SendServiceBusMessage(0, servicebus::TurtleStateRotation,
                                   GetTurtleOrientationState(PremodelOrientation, ModelScale));
    }
    if (stateAddChange) {
      Batch->SendServiceBusMessage(0, servicebus::TurtleStateAdditional,
                                   GetTurtleAdditionalState(PremodelOrientation));
    }
  }

  Rendered = true;
  return result;
}

// ---- the buffer pass ----

void VectorBuffer::TurtleUnrendered(const types::Turtle& t) {
  if (temp) return;
  std::lock_guard lock(dirtyMu);
  // A list that outgrows what the passes could need is dropped for one walk over every turtle.
  if (dirtyOverflow) return;
  if (dirtyTurtles.size() >= kMaxDirtyTurtles) {
    dirtyOverflow = true;
    dirtyTurtles.clear();
    dirtyAny.store(true, std::memory_order_release);
    return;
  }
  dirtyTurtles.push_back(t.weak_from_this());
  dirtyAny.store(true, std::memory_order_release);
}

void VectorBuffer::RolesChanged() { TableChanged(); }

bool VectorBuffer::PassOrderHolds() const {
  return passVersion == tableVersion.load(std::memory_order_acquire) &&
         passWorldVersion == WorldOrderVersion();
}

void VectorBuffer::RebuildPassOrder() {
  {
    // Names added from here on are placed by the next pass; one the table read below already
    // holds is found in place and left there.
    std::unique_lock lock(tm);
    passAdded.clear();
    passAddedAny.store(false, std::memory_order_relaxed);
  }
  passVersion = tableVersion.load(std::memory_order_acquire);
  passWorldVersion = WorldOrderVersion();
  thread_local std::vector<std::string> idScratch;
  GetTurtleIDsInto(passIds, idScratch);
  passEntries.clear();
  passLights.clear();
  for (const auto& id : passIds) {
    auto [t, found] = Get(id);
    if (!found) t = nullptr;
    const auto at = static_cast<uint32_t>(passEntries.size());
    passEntries.push_back({t, t && t->IsCamera, t && t->IsLight});
    if (!t) continue;
    t->PassSlot = at;
    if (t->IsLight) passLights.push_back(at);
  }
  passQueued.assign(passEntries.size(), 0);
  passCarry.clear();
  settings::TurtleOrder.Update([&](std::vector<std::string>& order) {
    if (order != passIds) order = passIds;
  });
}

bool VectorBuffer::PlaceAddedTurtles(std::vector<uint32_t>& placed) {
  placed.clear();
  // A name added after this load is placed by the next pass, as one added after the swap below.
  if (!passAddedAny.load(std::memory_order_acquire)) return true;
  thread_local std::vector<std::string> added;
  added.clear();
  {
    std::unique_lock lock(tm);
    added.swap(passAdded);
    passAddedAny.store(false, std::memory_order_relaxed);
  }
  if (added.empty()) return true;
  struct Fresh {
    const std::string* id;
    std::shared_ptr<types::Turtle> t;
  };
  std::vector<Fresh> fresh;
  fresh.reserve(added.size());
  for (const auto& id : added) {
    auto [t, found] = Get(id);
    // Gone again, or already read by the rebuild that kept the order.
    if (!found || !t || t->Delete || PassSlotOf(t.get())) continue;
    if (t->IsCamera) return false;
    fresh.push_back({&id, std::move(t)});
  }
  if (fresh.empty()) return true;
  std::sort(fresh.begin(), fresh.end(),
            [](const Fresh& a, const Fresh& b) { return RenderOrderBefore(*a.id, *b.id); });
  fresh.erase(std::unique(fresh.begin(), fresh.end(),
                          [](const Fresh& a, const Fresh& b) { return *a.id == *b.id; }),
              fresh.end());

  // One merge of the kept order with the sorted newcomers; the camera stays last.
  const size_t old = passEntries.size();
  const bool cameraLast = old > 0 && passEntries.back().camera;
  const size_t ordered = cameraLast ? old - 1 : old;
  const auto orderedEnd = passIds.begin() + static_cast<std::ptrdiff_t>(ordered);
  for (const auto& f : fresh) {
    // A name the order holds already belongs to another record: the order is read again.
    const auto at = std::lower_bound(passIds.begin(), orderedEnd, *f.id, RenderOrderBefore);
    if ((at != orderedEnd && *at == *f.id) || (cameraLast && passIds.back() == *f.id)) return false;
  }
  std::vector<std::string> ids;
  std::vector<PassEntry> entries;
  std::vector<uint32_t> moved(old);
  ids.reserve(old + fresh.size());
  entries.reserve(old + fresh.size());
  size_t i = 0, j = 0;
  while (i < ordered || j < fresh.size()) {
    if (j < fresh.size() && (i >= ordered || RenderOrderBefore(*fresh[j].id, passIds[i]))) {
      placed.push_back(static_cast<uint32_t>(entries.size()));
      ids.push_back(*fresh[j].id);
      const bool light = fresh[j].t->IsLight;
      entries.push_back({std::move(fresh[j].t), false, light});
      ++j;
    } else {
      moved[i] = static_cast<uint32_t>(entries.size());
      ids.push_back(std::move(passIds[i]));
      entries.push_back(std::move(passEntries[i]));
      ++i;
    }
  }
  if (cameraLast) {
    moved[old - 1] = static_cast<uint32_t>(entries.size());
    ids.push_back(std::move(passIds[old - 1]));
    entries.push_back(std::move(passEntries[old - 1]));
  }
  passIds = std::move(ids);
  passEntries = std::move(entries);
  passLights.clear();
  for (size_t at = 0; at < passEntries.size(); ++at) {
    const auto& e = passEntries[at];
    if (!e.t) continue;
    e.t->PassSlot = static_cast<uint32_t>(at);
    if (e.light) passLights.push_back(static_cast<uint32_t>(at));
  }
  for (auto& at : passCarry) at = moved[at];
  passQueued.assign(passEntries.size(), 0);
  settings::TurtleOrder.Update([&](std::vector<std::string>& order) {
    if (order != passIds) order = passIds;
  });
  return true;
}

std::optional<uint32_t> VectorBuffer::PassSlotOf(const types::Turtle* t) const {
  if (!t) return std::nullopt;
  const uint32_t at = t->PassSlot;
  if (at >= passEntries.size() || passEntries[at].t.get() != t) return std::nullopt;
  return at;
}

bool VectorBuffer::TakeDirty(std::vector<std::weak_ptr<const types::Turtle>>& out) {
  // A mark made after this load is taken by the next call, as one made after the swap below.
  if (!dirtyAny.load(std::memory_order_acquire)) {
    out.clear();
    return true;
  }
  std::lock_guard lock(dirtyMu);
  out.swap(dirtyTurtles);
  dirtyTurtles.clear();
  dirtyAny.store(false, std::memory_order_relaxed);
  return !std::exchange(dirtyOverflow, false);
}

Status VectorBuffer::Render() { return RenderPass(nullptr, nullptr); }

Status VectorBuffer::RenderTurtle(const types::Turtle& own) {
  Status mine;
  (void)RenderPass(&own, &mine);
  return mine;
}

Status VectorBuffer::RenderPass(const types::Turtle* own, Status* ownErr) {
  if (tInPass) return {};  // the pass this thread is running renders it
  ServiceBusProcessPending();
  if (settings::LogoSuspendRender[Index].load()) return {};

  thread_local std::vector<std::string> overlayCameras;
  overlayCameras.clear();
  settings::ForEachOverlay([&](const settings::OverlayRef& o) {
    if (o) overlayCameras.push_back(o->TurtleCamera);
  });
  const auto isOverlay = [](const std::string& name) {
    return std::find(overlayCameras.begin(), overlayCameras.end(), name) != overlayCameras.end();
  };

  // A temporary world belongs to one computation and is read by nobody else: it takes no lock.
  std::unique_lock<std::shared_mutex> renderLock;
  if (!temp) renderLock = std::unique_lock(VBLock(Index));

  tInPass = true;
  // How many turtles this pass rendered.
  size_t changed = 0;
  struct Closing {
    VectorBuffer& b;
    std::unique_lock<std::shared_mutex>& lock;
    size_t& changed;
    ~Closing() {
      const auto now = b.Now();
      const bool purge = now - b.lastPurge > kPurgeInterval;
      if (purge) b.lastPurge = now;
      const bool any = changed != 0;
      if (any) b.Updated = true;
      tInPass = false;
      if (lock.owns_lock()) lock.unlock();
      // Outside the render lock: ending a purged turtle joins its threads, which may be waiting
      // for that lock to publish.
      if (purge) b.PurgeTurtles(false);
      if (any && b.PostRenderCallback) b.PostRenderCallback(false);
    }
  } closing{*this, renderLock, changed};

  NeedRender = false;
  // A pass runs after every recorded command. The order of turtles is worked out again only when
  // the table or a turtle's role changed; otherwise the pass visits only the turtles marked
  // unrendered since the last one, those it left unrendered, the lights and the overlay views, in
  // the kept order. A temporary world takes no render lock, so its passes keep nothing between
  // them and walk every turtle.
  std::vector<std::string> tempIds;
  std::vector<PassEntry> tempEntries;
  bool walkAll = temp;
  thread_local std::vector<std::weak_ptr<const types::Turtle>> dirty;
  dirty.clear();
  thread_local std::vector<uint32_t> placed;
  placed.clear();
  if (temp) {
    thread_local std::vector<std::string> idScratch;
    GetTurtleIDsInto(tempIds, idScratch);
    for (const auto& id : tempIds) {
      auto [t, found] = Get(id);
      tempEntries.push_back({found ? t : nullptr, found && t && t->IsCamera, false});
    }
  } else if (!PassOrderHolds()) {
    // Marks made before the order is read are covered by the walk over every turtle.
    (void)TakeDirty(dirty);
    dirty.clear();
    RebuildPassOrder();
    walkAll = true;
  } else {
    if (!TakeDirty(dirty)) walkAll = true;
    // After the marks: a turtle marked before it was added is placed now and visited, whether
    // its mark was taken or not.
    if (!PlaceAddedTurtles(placed)) {
      dirty.clear();
      RebuildPassOrder();
      walkAll = true;
    }
  }
  const std::vector<PassEntry>& entries = temp ? tempEntries : passEntries;

  // The entries to visit, smallest first; passQueued holds the pass number of the entry's last
  // queueing so that none is queued twice.
  thread_local std::vector<uint32_t> visit;
  visit.clear();
  const uint64_t passNo = ++passCount;
  const auto queue = [&](uint32_t at) {
    if (passQueued[at] == passNo) return false;
    passQueued[at] = passNo;
    visit.push_back(at);
    std::push_heap(visit.begin(), visit.end(), std::greater<>());
    return true;
  };
  const auto indexOf = [&](const std::weak_ptr<const types::Turtle>& w) {
    return PassSlotOf(w.lock().get());
  };
  thread_local std::vector<uint32_t> carry;
  carry.clear();
  if (!walkAll) {
    for (const uint32_t at : placed) queue(at);
    for (const auto& t : dirty) {
      if (const auto at = indexOf(t)) queue(*at);
    }
    for (const uint32_t at : passCarry) queue(at);
    for (const uint32_t at : passLights) queue(at);
    for (const auto& name : overlayCameras) {
      auto [t, found] = Get(name);
      if (!found || !t) continue;
      if (const auto at = PassSlotOf(t.get())) queue(*at);
    }
  }
  passCarry.clear();

  // The lights met so far in this pass; lightSources and lightConfigs keep those of the last.
  size_t lightCount = 0;
  bool lightsChanged = false;

  // The kept order puts the camera last.
  const types::Turtle* camera =
      !entries.empty() && entries.back().camera ? entries.back().t.get() : nullptr;
  static const std::string kHomeSpace = "home";
  SetSpaceName(camera ? camera->Space : kHomeSpace);
  // Missiles come with world physics; a capture advances them here.

  Status first;
  size_t walked = 0;
  bool roleMoved = false;
  while (true) {
    uint32_t at = 0;
    if (walkAll) {
      if (walked >= entries.size()) break;
      at = static_cast<uint32_t>(walked++);
    } else {
      if (visit.empty()) break;
      std::pop_heap(visit.begin(), visit.end(), std::greater<>());
      at = visit.back();
      visit.pop_back();
    }
    const PassEntry& entry = entries[at];
    const std::shared_ptr<types::Turtle>& t = entry.t;
    if (!t) continue;
    if (!t->Rendered && !t->NoRender && !BuiltElsewhere(*t)) {
      if (t->Name != "snappy") ++changed;
      // Every turtle is rendered: one that fails keeps its error and blocks nobody.
      Status s = t->render();
      if (!temp) t->LastRender.Answer = s;
      if (!s) {
        if (first) first = s;
        if (own == t.get() && ownErr) *ownErr = s;
      }
      if (!temp && !walkAll) {
        // Turtles this render marked are visited in this pass when they come later in the order,
        // else in the next one.
        thread_local std::vector<std::weak_ptr<const types::Turtle>> marked;
        marked.clear();
        if (!TakeDirty(marked)) {
          roleMoved = true;  // the next pass walks every turtle
        }
        for (const auto& m : marked) {
          const auto mi = indexOf(m);
          if (!mi) continue;
          if (*mi <= at || !queue(*mi)) carry.push_back(*mi);
        }
      }
    }
    if (!temp) {
      if (!t->Rendered) carry.push_back(at);
      if (t->Delete || t->IsCamera != entry.camera || t->IsLight != entry.light) roleMoved = true;
    }
    const bool overlay = !overlayCameras.empty() && isOverlay(t->Name);
    // A camera's pose reaches the window through its own records; only lights and overlay views
    // are gathered here.
    if (temp || !(t->IsLight || (overlay && !t->IsCamera))) continue;

    // A light that has not rendered since the last pass, with the same lighting, view and role,
    // gives the same record: it is taken as it was.
    const bool lightSlot = t->IsLight && lightCount < 7;
    if (lightSlot && !(overlay && !t->IsCamera)) {
      uint64_t renders = 0;
      const void* lit = nullptr;
      const void* viewed = nullptr;
      bool camera = false;
      {
        std::lock_guard lock(t->tm);
        renders = static_cast<uint64_t>(t->RenderCount);
        lit = t->Lighting.get();
        viewed = t->ViewVectors.get();
        camera = t->IsCamera;
      }
      if (!lit) continue;
      if (lightCount < lightSources.size()) {
        const LightSource& was = lightSources[lightCount];
        if (!was.t.owner_before(t) && !t.owner_before(was.t) && was.renders == renders &&
            was.lighting.get() == lit && was.view.get() == viewed && was.camera == camera) {
          ++lightCount;
          continue;
        }
      }
    }

    TurtleOrientationState ref;
    std::shared_ptr<TurtleViewVectors> view;
    std::shared_ptr<settings::LogoLightConfig> lighting;
    LightSource source;
    Vec3 eye{};
    std::array<double, 4> frustum{};  // zoom, field of view, near, far
    {
      std::lock_guard lock(t->tm);
      ref = t->LastOrientation;
      view = t->ViewVectors;
      lighting = t->Lighting;
      eye = t->GetBackprojectedPos();
      frustum = {t->Zoom, t->FOV, t->Near, t->Far};
      source = {t, static_cast<uint64_t>(t->RenderCount), lighting, view, t->IsCamera};
    }
    const Vec3 target = AddScaled(ref.Position, ref.ViewDir, kLookDistance);
    if (view) {
      ref.ViewDir = view->ViewDir;
      ref.UpDir = view->UpDir;
      ref.RightDir = view->RightDir;
    }
    if (overlay && !t->IsCamera) {
      auto c = std::make_shared<settings::CameraDefaults>();
      c->Eye = eye;
      c->Target = target;
      c->Up = ref.UpDir;
      c->Fwd = Scale(ref.ViewDir, -1);
      c->Right = ref.RightDir;
      c->Zoom = frustum[0];
      c->FOV = frustum[1];
      c->Near = frustum[2];
      c->Far = frustum[3];
      settings::SetCameraState(t->Name, std::move(c));
    }
    if (t->IsLight && lightCount < 7 && lighting) {
      auto l = std::make_shared<settings::LogoLightConfig>(*lighting);
      l->Position = ref.Position;
      if (t->IsCamera && !l->IsSpot) {
        l->CameraAttached = true;
        l->Position = {0, 0, 0};
      }
      if (l->IsSpot && l->SpotUseForward) l->SpotDirection = ref.ViewDir;
      if (lightCount < lightSources.size()) {
        lightSources[lightCount] = source;
        lightConfigs[lightCount] = std::move(l);
      } else {
        lightSources.push_back(source);
        lightConfigs.push_back(std::move(l));
      }
      ++lightCount;
      lightsChanged = true;
    }
  }
  if (!temp) {
    passCarry.assign(carry.begin(), carry.end());
    // A turtle deleted or moved to another role without a change of the table: the next pass
    // works the order out again.
    if (roleMoved) passVersion = ~uint64_t{0};
  }
  // The thread that recorded on its turtle takes the answer of the turtle's last render, whichever
  // pass ran it, so that a failing command is withdrawn by the thread that recorded it.
  if (own && ownErr && !temp) {
    if (Status& kept = own->LastRender.Answer; !kept) {
      if (*ownErr) *ownErr = std::move(kept);
      kept = {};
    }
  }
  RenderPartners(changed);
  // The published lights are replaced only when one of them changed.
  if (!temp) {
    if (lightCount != lightSources.size()) {
      lightSources.resize(lightCount);
      lightConfigs.resize(lightCount);
      lightsChanged = true;
    }
    settings::LogoLightPos[Index].Update([&](settings::LightList& published) {
      // What this world published last, unchanged since, is left as it is.
      if (!lightsChanged && published == lightConfigs) return;
      if (SameLights(published, lightConfigs)) return;
      published = lightConfigs;
    });
  }
  return first;
}

void VectorBuffer::PartnersChanged(const std::vector<std::shared_ptr<types::Turtle>>& partners) {
  {
    std::lock_guard lock(pqm);
    for (const auto& p : partners) {
      if (p && std::find(partnerQueue.begin(), partnerQueue.end(), p) == partnerQueue.end()) {
        partnerQueue.push_back(p);
      }
    }
    if (!partnerQueue.empty()) partnersQueued.store(true, std::memory_order_release);
  }
  if (!tInPass) (void)Render();
}

Status VectorBuffer::RunExclusive(const std::function<Status()>& body) {
  if (tInPass) return body();
  std::unique_lock<std::shared_mutex> renderLock;
  if (!temp) renderLock = std::unique_lock(VBLock(Index));
  tInPass = true;
  size_t changed = 0;
  struct Closing {
    VectorBuffer& b;
    std::unique_lock<std::shared_mutex>& lock;
    size_t& changed;
    ~Closing() {
      b.RenderPartners(changed);
      if (changed != 0) b.Updated = true;
      tInPass = false;
      if (lock.owns_lock()) lock.unlock();
    }
  } closing{*this, renderLock, changed};
  return body();
}

void VectorBuffer::RenderPartners(size_t& changed) {
  for (int round = 0; round < kMaxPartnerRounds; ++round) {
    // Partners queued after this load are rendered by the pass their queueing starts.
    if (!partnersQueued.load(std::memory_order_acquire)) return;
    std::vector<std::shared_ptr<types::Turtle>> batch;
    {
      std::lock_guard lock(pqm);
      batch.swap(partnerQueue);
      partnersQueued.store(false, std::memory_order_relaxed);
    }
    if (batch.empty()) return;
    for (const auto& t : batch) {
      if (t->Rendered || t->NoRender || t->Delete || BuiltElsewhere(*t)) continue;
      if (t->Name != "snappy") ++changed;
      (void)t->render();
    }
  }
}

}  // namespace gq::types
