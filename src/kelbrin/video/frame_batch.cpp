#include "kelbrin/video/frame_batch.h"

#include <algorithm>
#include <atomic>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/types/world/vector_model.h"
#include "log/log.h"

namespace gq::video {

namespace sb = servicebus;

namespace {

constexpr std::size_t kQueueRoom = 16;
// Changed names a table's record keeps at least before the whole table counts as changed.
constexpr std::size_t kChangedNamesKept = 64;

bool IsSystemTurtle(const std::string& name) { return name.compare(0, 6, "system") == 0; }

// "turtle:freeze": the freeze name is "*" when there is no second piece.
std::pair<std::string, std::string> TurtleAndFreeze(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return {text, "*"};
  const auto next = text.find(':', colon + 1);
  return {text.substr(0, colon),
          text.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1)};
}

template <class Map>
void EraseIfNotSystem(Map& table, bool all) {
  for (auto it = table.begin(); it != table.end();) {
    if (all || !IsSystemTurtle(it->first)) {
      it = table.erase(it);
    } else {
      ++it;
    }
  }
}

// Whether two table values are one and the same (lists and records by identity); values of
// other kinds count as different and are copied.
template <class T>
bool Same(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return a == b;
}
bool Same(const types::VectorList& a, const types::VectorList& b) { return a.Shares(b); }
bool Same(const std::string& a, const std::string& b) { return a == b; }
template <class V>
bool Same(const V&, const V&) {
  return false;
}

// Makes to equal to from, walking both in key order: an entry that holds the same value stays
// as it is, so a table much like the other costs a comparison per entry and keeps its nodes.
template <class Map>
void MergeInto(Map& to, const Map& from) {
  auto i = to.begin();
  for (auto j = from.begin(); j != from.end(); ++j) {
    int order = 1;
    while (i != to.end() && (order = i->first.compare(j->first)) < 0) i = to.erase(i);
    if (i != to.end() && order == 0) {
      if (!Same(i->second, j->second)) i->second = j->second;
      ++i;
    } else {
      to.emplace_hint(i, *j);
    }
  }
  to.erase(i, to.end());
}

template <class T>
std::shared_ptr<const T> Shared(const T& value) {
  return std::make_shared<const T>(value);
}

}  // namespace

const std::vector<sb::ServiceBusRequestType>& FrameBatchKinds() {
  static const std::vector<sb::ServiceBusRequestType> kinds = {
      sb::SyncTurtleTrack,
      sb::UpdateCamera,
      sb::TurtleStatePosition,
      sb::TurtleStateRotation,
      sb::TurtleStateAdditional,
      sb::TurtleSetModel,
      sb::RemoveTurtle,
      sb::RemoveModel,
      sb::TurtlePublishModel,
      sb::FreezeTrack,
      sb::ThawTrack,
      sb::ClearAllVectors,
      sb::ClearAllFrozen,
      sb::ClearTurtleFrozen,
      sb::HideFrozen,
      sb::ShowFrozen,
      sb::UpdateTerrain,
      sb::UpdateTerrainDelta,
  };
  return kinds;
}

// The bus subscriber of one layer's batches. It holds the current batch weakly (the layer owns
// it) and each batch holds the feed, so the feed stays on the bus while the layer has a batch.
class FrameBatchFeed final : public sb::ServiceBusSubscriber {
 public:
  ~FrameBatchFeed() override { sb::Unsubscribe(0, this); }

  std::shared_ptr<FrameBatch> Current() {
    std::lock_guard lock(mu_);
    return current_.lock();
  }
  void SetCurrent(const std::shared_ptr<FrameBatch>& batch) {
    std::lock_guard lock(mu_);
    current_ = batch;
  }

  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& request) override {
    if (auto batch = Current()) return batch->HandleServiceBusRequest(request);
    return sb::ServiceBusReply{sb::ServiceBusResponse{}, false};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest& request) override {
    if (auto batch = Current()) batch->InjectServiceBusRequest(request);
  }
  void HandleServiceBusInjection(const sb::ServiceBusHandler& handler) override {
    if (auto batch = Current()) batch->HandleServiceBusInjection(handler);
  }

 private:
  std::mutex mu_;  // a leaf: nothing else is locked while it is held
  std::weak_ptr<FrameBatch> current_;
};

std::shared_ptr<FrameBatch> NewFrameBatch(const std::shared_ptr<FrameBatch>& prev,
                                          const std::shared_ptr<FrameBatch>& spare) {
  auto batch = std::make_shared<FrameBatch>();
  batch->events.reserve(kQueueRoom);
  if (!prev || !prev->feed_) {
    if (prev) {
      std::lock_guard prevLock(prev->Mutex);
      batch->CopyFrom(*prev);
    }
    batch->feed_ = std::make_shared<FrameBatchFeed>();
    batch->feed_->SetCurrent(batch);
    for (auto kind : FrameBatchKinds()) sb::Subscribe(0, kind, batch->feed_);
    return batch;
  }
  // The spare was retired before prev, so its lock comes first. A retired batch only passes
  // messages on: its tables are read by no one but its owner.
  std::unique_lock<std::mutex> spareLock;
  if (spare && spare != prev) spareLock = std::unique_lock(spare->Mutex);
  const bool lends = spareLock.owns_lock() && spare->retired_;
  // A message already on its way to prev waits for its lock and then goes on to the new batch.
  std::lock_guard prevLock(prev->Mutex);
  batch->CopyFrom(*prev, lends ? spare.get() : nullptr);
  if (spareLock.owns_lock()) spareLock.unlock();
  batch->feed_ = prev->feed_;
  {
    // Requests injected into the retired batch and not yet handled belong to the new one.
    std::lock_guard evLock(prev->evm);
    std::lock_guard newLock(batch->evm);
    batch->events.insert(batch->events.begin(), prev->events.begin(), prev->events.end());
    prev->events.clear();
    // The feed names the new batch before prev counts as retired, so whatever prev passes on
    // from now on reaches the new batch.
    batch->feed_->SetCurrent(batch);
    prev->retired_ = true;
  }
  return batch;
}

uint64_t FrameBatch::NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void TableChanges::Record(const std::string& name, std::size_t tableSize) {
  if (All) return;
  // Copying that many entries one by one would cost more than copying the table.
  if (Names.size() >= std::max<std::size_t>(kChangedNamesKept, tableSize / 4)) {
    RecordAll();
    return;
  }
  Names.push_back(name);
}

void FrameBatch::CopyFrom(FrameBatch& ofb, FrameBatch* spare) {
  std::lock_guard lock(Mutex);
  if (ofb.CameraState) CameraState = ofb.CameraState;
  // The spare holds the tables ofb started from: ofb was copied from it, and a retired batch
  // changes no more.
  const bool delta = spare && ofb.copiedFrom_ == spare->serial_ && spare->retired_;
  // A whole copy into an empty table compares no keys, and one into the spare's table reuses
  // its nodes; entries already here are overwritten. From the tables ofb started with, only the
  // entries its messages changed are copied.
  auto copy = [delta](auto& to, const auto& from, auto* lent, const TableChanges& changed) {
    if (to.empty()) {
      if (lent) to = std::move(*lent);
      if (!delta) {
        to = from;
        return;
      }
      if (changed.All) {
        MergeInto(to, from);
        return;
      }
      for (const std::string& name : changed.Names) {
        if (auto it = from.find(name); it != from.end()) {
          to.insert_or_assign(name, it->second);
        } else {
          to.erase(name);
        }
      }
      return;
    }
    for (const auto& [k, v] : from) to[k] = v;
  };
  auto lend = [spare](auto member) { return spare ? &(spare->*member) : nullptr; };
  const Changes& c = ofb.changes_;
  copy(Nuggets, ofb.Nuggets, lend(&FrameBatch::Nuggets), c.Nuggets);
  copy(FrozenNuggets, ofb.FrozenNuggets, lend(&FrameBatch::FrozenNuggets), c.FrozenNuggets);
  copy(Spaces, ofb.Spaces, lend(&FrameBatch::Spaces), c.Spaces);
  copy(TurtleStatePosition, ofb.TurtleStatePosition, lend(&FrameBatch::TurtleStatePosition),
       c.TurtleStatePosition);
  copy(TurtleStateRotation, ofb.TurtleStateRotation, lend(&FrameBatch::TurtleStateRotation),
       c.TurtleStateRotation);
  copy(TurtleStateAdditional, ofb.TurtleStateAdditional, lend(&FrameBatch::TurtleStateAdditional),
       c.TurtleStateAdditional);
  copy(TurtleModels, ofb.TurtleModels, lend(&FrameBatch::TurtleModels), c.TurtleModels);
  copy(Terrain, ofb.Terrain, lend(&FrameBatch::Terrain), c.Terrain);
  copiedFrom_ = ofb.serial_;
  if (spare) {
    // What was lent is gone from the spare: it holds no half of a table.
    spare->Nuggets.clear();
    spare->FrozenNuggets.clear();
    spare->Spaces.clear();
    spare->TurtleStatePosition.clear();
    spare->TurtleStateRotation.clear();
    spare->TurtleStateAdditional.clear();
    spare->TurtleModels.clear();
    spare->Terrain.clear();
  }
}

sb::ServiceBusReply FrameBatch::HandleServiceBusRequest(const sb::ServiceBusRequest& request) {
  // A retired batch passes the message on to the batch current now (which may itself have been
  // retired meanwhile: then on again).
  FrameBatch* at = this;
  std::shared_ptr<FrameBatch> next;
  while (at != nullptr) {
    {
      std::lock_guard lock(at->Mutex);
      if (!at->retired_) {
        at->Apply(request);
        break;
      }
    }
    next = at->feed_ ? at->feed_->Current() : nullptr;
    if (next.get() == at) break;
    at = next.get();
  }
  return sb::ServiceBusReply{sb::ServiceBusResponse{}, false};
}

void FrameBatch::Apply(const sb::ServiceBusRequest& r) {
  const sb::PayloadValue& p = r.Payload;
  auto markTracks = [this] {
    Updated = true;
    NuggetsUpdated = true;
  };
  switch (r.Type) {
    case sb::UpdateCamera:
      if (auto* c = p.Get<settings::CameraDefaults>()) {
        CameraState = Shared(*c);
        Updated = true;
        CameraUpdated = true;
      }
      break;
    case sb::TurtlePublishModel:
      if (auto* m = p.Get<types::JSStreamModelData>()) {
        for (const auto& [name, data] : m->Data) PurgeModels.insert(name);
        PictureChanged = true;
      }
      break;
    case sb::TurtleSetModel:
      if (auto* m = p.Get<types::JSStreamTurtleModel>()) {
        if (types::ModelStore().Get(m->Model)) {
          TurtleModels[m->Name] = m->Model;
          changes_.TurtleModels.Record(m->Name, TurtleModels.size());
        }
        PictureChanged = true;
      }
      break;
    case sb::ClearAllVectors:
      if (auto* all = p.Get<bool>()) {
        EraseIfNotSystem(Nuggets, *all);
        changes_.Nuggets.RecordAll();
        markTracks();
      }
      break;
    case sb::RemoveTurtle:
    case sb::RemoveModel:
      if (auto* name = p.Get<std::string>()) {
        TurtleModels.erase(*name);
        TurtleStatePosition.erase(*name);
        TurtleStateAdditional.erase(*name);
        TurtleStateRotation.erase(*name);
        if (r.Type == sb::RemoveTurtle) FrozenNuggets.erase(*name);
        Nuggets.erase(*name);
        changes_.TurtleModels.Record(*name, TurtleModels.size());
        changes_.TurtleStatePosition.Record(*name, TurtleStatePosition.size());
        changes_.TurtleStateAdditional.Record(*name, TurtleStateAdditional.size());
        changes_.TurtleStateRotation.Record(*name, TurtleStateRotation.size());
        if (r.Type == sb::RemoveTurtle) changes_.FrozenNuggets.Record(*name, FrozenNuggets.size());
        changes_.Nuggets.Record(*name, Nuggets.size());
        TrackPurge = true;
        markTracks();
      }
      break;
    case sb::SyncTurtleTrack:
      if (auto* t = p.Get<types::TurtleTrackSync>()) {
        Nuggets[t->Name] = t->Data;
        changes_.Nuggets.Record(t->Name, Nuggets.size());
        // A turtle's space mostly stays as it was: only a new one is a change.
        if (auto [it, made] = Spaces.try_emplace(t->Name, t->Space);
            made || it->second != t->Space) {
          it->second = t->Space;
          changes_.Spaces.Record(t->Name, Spaces.size());
        }
        markTracks();
      }
      break;
    // A turtle's pose moves its model: the picture changes though no track does.
    case sb::TurtleStatePosition:
      if (auto* s = p.Get<types::JSStreamTurtlePositionState>()) {
        TurtleStatePosition[s->Name] = Shared(*s);
        changes_.TurtleStatePosition.Record(s->Name, TurtleStatePosition.size());
        PictureChanged = true;
      }
      break;
    case sb::TurtleStateRotation:
      if (auto* s = p.Get<types::JSStreamTurtleOrientationState>()) {
        TurtleStateRotation[s->Name] = Shared(*s);
        changes_.TurtleStateRotation.Record(s->Name, TurtleStateRotation.size());
        PictureChanged = true;
      }
      break;
    case sb::TurtleStateAdditional:
      if (auto* s = p.Get<types::JSStreamTurtleAdditionalState>()) {
        TurtleStateAdditional[s->Name] = Shared(*s);
        changes_.TurtleStateAdditional.Record(s->Name, TurtleStateAdditional.size());
        PictureChanged = true;
      }
      break;
    case sb::FreezeTrack:
      if (auto* f = p.Get<sb::FreezeTrackRequest>()) {
        auto live = Nuggets.find(f->Name);
        if (live != Nuggets.end()) {
          FrozenNuggets[f->Name][f->TrackName] = FrameNugget{false, live->second};
          live->second = types::VectorList();
          changes_.FrozenNuggets.Record(f->Name, FrozenNuggets.size());
          changes_.Nuggets.Record(f->Name, Nuggets.size());
          markTracks();
          TrackPurge = true;
          settings::InvalidateSceneCache.store(true);
        }
      }
      break;
    case sb::ThawTrack:
      if (auto* t = p.Get<sb::ThawTrackRequest>()) {
        auto turtle = FrozenNuggets.find(t->Name);
        if (turtle != FrozenNuggets.end()) {
          auto freeze = turtle->second.find(t->TrackName);
          if (freeze != turtle->second.end()) {
            Nuggets[t->Name] = freeze->second.Data;
            turtle->second.erase(freeze);
            changes_.Nuggets.Record(t->Name, Nuggets.size());
            changes_.FrozenNuggets.Record(t->Name, FrozenNuggets.size());
            markTracks();
          }
        }
      }
      break;
    case sb::ClearAllFrozen:
      if (auto* all = p.Get<bool>()) {
        EraseIfNotSystem(FrozenNuggets, *all);
        changes_.FrozenNuggets.RecordAll();
        markTracks();
      }
      break;
    case sb::ClearTurtleFrozen:
      if (auto* text = p.Get<std::string>()) {
        auto [turtle, freeze] = TurtleAndFreeze(*text);
        if (freeze == "*") {
          FrozenNuggets.erase(turtle);
        } else if (auto it = FrozenNuggets.find(turtle); it != FrozenNuggets.end()) {
          it->second.erase(freeze);
        }
        changes_.FrozenNuggets.Record(turtle, FrozenNuggets.size());
        markTracks();
      }
      break;
    case sb::HideFrozen:
    case sb::ShowFrozen:
      if (auto* text = p.Get<std::string>()) {
        auto [turtle, freeze] = TurtleAndFreeze(*text);
        if (auto it = FrozenNuggets.find(turtle); it != FrozenNuggets.end()) {
          for (auto& [name, nugget] : it->second) {
            if (freeze == "*" || name == freeze) nugget.Hidden = r.Type == sb::HideFrozen;
          }
          changes_.FrozenNuggets.Record(turtle, FrozenNuggets.size());
        }
        markTracks();
      }
      break;
    case sb::UpdateTerrain:
      if (auto* t = p.Get<types::PalettizedTerrain>()) {
        Terrain[t->S] = Shared(*t);
        changes_.Terrain.Record(t->S, Terrain.size());
        FullTerrainUpdated.insert(t->S);
        log::Printf("Terrain update for %s", t->S.c_str());
        TerrainDelta.erase(t->S);
        PictureChanged = true;
      }
      break;
    case sb::UpdateTerrainDelta:
      if (auto* d = p.Get<types::TerrainPartialUpdate>()) {
        TerrainDelta[d->Space] = Shared(*d);
        PartTerrainUpdated.insert(d->Space);
        PictureChanged = true;
      }
      break;
    default:
      break;
  }
}

void FrameBatch::InjectServiceBusRequest(const sb::ServiceBusRequest& request) {
  FrameBatch* at = this;
  std::shared_ptr<FrameBatch> next;
  while (at != nullptr) {
    {
      std::lock_guard lock(at->evm);
      if (!at->retired_) {
        at->events.push_back(request);
        return;
      }
    }
    next = at->feed_ ? at->feed_->Current() : nullptr;
    if (next.get() == at) return;
    at = next.get();
  }
}

void FrameBatch::HandleServiceBusInjection(const sb::ServiceBusHandler& handler) {
  std::vector<sb::ServiceBusRequest> taken;
  {
    std::lock_guard lock(evm);
    if (events.empty()) return;
    taken = std::move(events);
    events = {};
    events.reserve(kQueueRoom);
  }
  // Handled outside evm: handlers take the batch lock, which the swap takes before evm.
  if (!handler) return;
  for (const auto& r : taken) handler(r);
}

void FrameBatch::ServiceBusProcessPending() {
  HandleServiceBusInjection(
      [this](const sb::ServiceBusRequest& r) { return HandleServiceBusRequest(r); });
}

types::JSStreamTurtleState FrameBatch::TurtleState(const std::string& name) const {
  types::JSStreamTurtleState s;
  if (auto it = TurtleStatePosition.find(name); it != TurtleStatePosition.end()) {
    s.Position = *it->second;
  }
  if (auto it = TurtleStateAdditional.find(name); it != TurtleStateAdditional.end()) {
    s.Additional = *it->second;
  }
  if (auto it = TurtleStateRotation.find(name); it != TurtleStateRotation.end()) {
    s.Orientation = *it->second;
  }
  return s;
}

}  // namespace gq::video
