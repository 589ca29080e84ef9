#pragma once
// The window side's copy of the turtle world, filled from the service bus.
//
// A vector graphics layer owns one current batch. Once per frame it retires the current batch and
// makes a new one that starts as a copy of the retired batch's scene state; the retired batch is
// then read, without locks, for that frame's drawing. Change flags describe only what arrived
// while a batch was current.
//
// A layer's batches share one bus subscriber, the feed, subscribed once with the layer's first
// batch and kept as long as any batch of the layer: it hands every message to the batch current at
// that moment. Subscribing each batch itself would lose messages: a sender walks the subscriber
// list it read when it sent, so a message could reach a batch that was retired and dropped
// meanwhile, or reach both batches of a swap. A message that still reaches a retired batch
// directly (it was sent to it before the swap and waited for its lock) goes on to the current
// batch, and injected requests still queued at the swap move to the new batch, so nothing sent
// around a swap is lost and a retired batch never changes while it is drawn.
//
// Locks: the batch lock `Mutex` guards the scene state and the flags; `evm` guards the injection
// queue; a batch is marked retired holding both. Order: a retired batch before its successor
// (the swap), a batch's `Mutex` before its `evm`, a retired batch's `evm` before its successor's.
// The feed's own lock is taken last and alone. Queued requests are handled with no lock held;
// queues are drained on the thread that swaps (the window's), so their order holds.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/records.h"
#include "core/types/world/terrain.h"
#include "core/types/world/turtle_stream.h"

namespace gq::video {

class FrameBatchFeed;

struct FrameNugget {
  bool Hidden = false;  // kept but not drawn
  types::VectorList Data;
};

// The names whose entries of one scene table changed while a batch was current. Past a share of
// the table the whole table counts as changed, which bounds the record.
struct TableChanges {
  std::vector<std::string> Names;
  bool All = false;

  void Record(const std::string& name, std::size_t tableSize);
  void RecordAll() {
    All = true;
    Names.clear();
  }
  bool Any() const { return All || !Names.empty(); }
};

class FrameBatch : public servicebus::ServiceBusSubscriber,
                   public std::enable_shared_from_this<FrameBatch> {
 public:
  std::mutex Mutex;
  std::shared_ptr<const settings::CameraDefaults> CameraState;
  std::map<std::string, types::VectorList> Nuggets;
  std::map<std::string, std::map<std::string, FrameNugget>> FrozenNuggets;
  std::map<std::string, std::string> Spaces;
  std::map<std::string, std::shared_ptr<const types::JSStreamTurtlePositionState>>
      TurtleStatePosition;
  std::map<std::string, std::shared_ptr<const types::JSStreamTurtleOrientationState>>
      TurtleStateRotation;
  std::map<std::string, std::shared_ptr<const types::JSStreamTurtleAdditionalState>>
      TurtleStateAdditional;
  std::map<std::string, std::shared_ptr<const types::PalettizedTerrain>> Terrain;
  std::map<std::string, std::shared_ptr<const types::TerrainPartialUpdate>> TerrainDelta;
  bool Updated = false;
  bool CameraUpdated = false;
  bool NuggetsUpdated = false;
  // Models or terrain changed: nothing to regroup, but the picture is not the last one.
  bool PictureChanged = false;
  std::set<std::string> FullTerrainUpdated;
  std::set<std::string> PartTerrainUpdated;
  std::map<std::string, std::string> TurtleModels;
  bool TrackPurge = false;
  std::set<std::string> PurgeModels;

  // Copies the scene state of ofb into this batch (entries only: lists and records are shared).
  // The tables of spare, a batch no one reads any more, lend their nodes to the copy. When spare
  // is the batch ofb was copied from, its tables are the ones ofb started with: only the entries
  // ofb's messages changed are copied, and a table they left alone is taken over whole.
  void CopyFrom(FrameBatch& ofb, FrameBatch* spare = nullptr);

  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) override;
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) override;
  void ServiceBusProcessPending();

  // The turtle's pose assembled from the three state tables (its own Name stays empty). Takes no
  // lock: for a retired batch.
  types::JSStreamTurtleState TurtleState(const std::string& name) const;

  bool HasUpdates() const { return Updated; }
  bool HasCameraUpdates() const { return CameraUpdated; }
  bool HasNuggetUpdates() const { return NuggetsUpdated; }

 private:
  friend std::shared_ptr<FrameBatch> NewFrameBatch(const std::shared_ptr<FrameBatch>& prev,
                                                   const std::shared_ptr<FrameBatch>& spare);

  // Applies a request to this batch; the caller holds Mutex.
  void Apply(const servicebus::ServiceBusRequest& request);

  // What the messages changed in each scene table while the batch was current (under Mutex).
  // The tables change only through Apply, which records it.
  struct Changes {
    TableChanges Nuggets, FrozenNuggets, Spaces, TurtleStatePosition, TurtleStateRotation,
        TurtleStateAdditional, TurtleModels, Terrain;
  };
  Changes changes_;
  // This batch's number, and the number of the batch whose tables it started as a copy of.
  static uint64_t NextSerial();
  uint64_t serial_ = NextSerial();
  uint64_t copiedFrom_ = 0;  // none

  std::mutex evm;
  std::vector<servicebus::ServiceBusRequest> events;
  std::shared_ptr<FrameBatchFeed> feed_;  // none for a batch not made by NewFrameBatch
  bool retired_ = false;                  // set under Mutex and evm; read under either
};

// A new batch that receives the messages of slot 0 from now on; prev (the batch being retired,
// or none for a layer's first batch) is copied and receives nothing more. A spare batch (retired
// before prev and read by no one any more) gives up its scene tables to the copy, which then
// reuses their nodes instead of allocating a node for each entry; it keeps its other records.
std::shared_ptr<FrameBatch> NewFrameBatch(const std::shared_ptr<FrameBatch>& prev,
                                          const std::shared_ptr<FrameBatch>& spare = nullptr);

// The kinds a batch receives, in subscription order.
const std::vector<servicebus::ServiceBusRequestType>& FrameBatchKinds();

}  // namespace gq::video
