#pragma once
// The world of a machine slot: its named turtles with a pool of records for reuse, the selected
// turtle, the current space, the vector track of each turtle and the state the render pass keeps
// between calls. Slot 0's world is reached through VBuffer().
//
// Lock order: the slot's render lock (VBLock), then `tm` (the turtle table and pool), then a
// turtle's own `tm`, then its batch record's lock, then bus subscribers' locks. `vtm` guards only
// the vector-track table and is taken after `tm` when both are needed; `evm` only while the event
// list is copied; `sm` only for a read or write of `Space` or `selected`. `pm` is held while
// queued pointer events are handled, before the render lock (a handler publishes the camera).
// `dirtyMu` is taken last, under any of them, and nothing is taken under it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector.h"

namespace gq::types {

inline const Error ErrNoSuchTurtle{"no such turtle"};

// A clock the world reads for its intervals; tests give their own.
using WorldClock = std::function<Clock::time_point()>;

class PointerNotifier;
struct Missile;
// A live missile as the missile reporter shows it.
struct MissileReading {
  Vec3 Position{};
  Vec3 Heading{};
  double Speed = 0;
  double Remaining = 0;
};
struct JSStreamFullPayload;  // stream_vectors.h

class VectorBuffer : public TurtleWorldHost,
                     public servicebus::ServiceBusSubscriber,
                     public std::enable_shared_from_this<VectorBuffer> {
 public:
  // Out of line: the members include the pointer notifier, complete only there.
  VectorBuffer();
  VectorBuffer(const VectorBuffer&) = delete;
  VectorBuffer& operator=(const VectorBuffer&) = delete;
  ~VectorBuffer() override;

  // ---- life ----
  // Subscribes to the pointer messages unless temporary; in the web build it also sets up the
  // camera turtle.
  void Init();
  void Done() {}

  // ---- lookups (names byte for byte) ----
  bool Exists(const std::string& name) const;
  std::pair<std::shared_ptr<types::Turtle>, bool> Get(const std::string& name) const;
  // The entry when present and not deleted, else "no such turtle".
  Result<std::shared_ptr<types::Turtle>> GetTurtle(const std::string& name) const;
  // The entry when present (deleted or not), else a new hidden turtle. When another thread
  // stores the name meanwhile, its entry is kept and returned.
  std::shared_ptr<types::Turtle> GetTurtleOrCreate(const std::string& name);
  std::shared_ptr<types::Turtle> GetOrCreateTurtle(const std::string& name) override {
    return GetTurtleOrCreate(name);
  }
  // The selected turtle, made (visible, without a model) when missing.
  std::shared_ptr<types::Turtle> Turtle();
  std::string Selected() const;
  void SelectTurtle(const std::string& name);
  // Gives the camera role to the live turtle of the name; "no such turtle" for none or a deleted
  // one.
  Status SetCamTurtle(const std::string& name);
  std::shared_ptr<types::Turtle> GetCamera() const;
  std::shared_ptr<types::Turtle> GetLight() const;

  // ---- lists ----
  std::vector<std::shared_ptr<types::Turtle>> GetTurtles() const;
  std::vector<std::shared_ptr<types::Turtle>> GetTurtlesWithEx(bool exclCamera,
                                                               bool exclLibrary) const;
  // Render order: "system" keys sorted, then the others sorted with leading and trailing dots
  // ignored, then the camera.
  std::vector<std::string> GetTurtleIDs() const;
  // The same order written into out, reusing its strings' storage; scratch holds the others.
  void GetTurtleIDsInto(std::vector<std::string>& out, std::vector<std::string>& scratch) const;
  std::vector<std::string> GetTurtleIDsWithEx(bool exclCamera, bool exclLibrary) const;
  std::vector<std::string> GetSpaceTurtleIDs(const std::string& space) const;
  std::vector<std::string> GetTurtleIDsByParent(const std::string& parent) const;

  // ---- vector tracks ----
  // Under the lower-cased name, made empty when missing.
  std::shared_ptr<VectorTrack> GetVectorTrack(const std::string& name) override;
  // Under the name as given.
  void SetVectorTrack(const std::string& name, std::shared_ptr<VectorTrack> track) override;

  // ---- background of the current space ----
  void SetBGColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  std::array<uint8_t, 4> GetBGColor() const;
  void SetBGShade(int64_t shade);
  int64_t GetBGShade() const;

  // ---- all turtles as JSON ----
  Result<std::string> ToJSON() const;
  // Reads a picture: every member is checked first and nothing changes unless all are good.
  Status FromJSON(const std::string& bytes);

  // ---- the render pass ----
  // Renders every turtle with unrendered commands; the first error met, after all are rendered.
  Status Render();
  // As Render, answering only the given turtle's error.
  Status RenderTurtle(const types::Turtle& own);
  Status RenderWorld() override { return Render(); }
  Status RenderWorldFor(const types::Turtle& own) override { return RenderTurtle(own); }
  // A temporary world keeps nothing between its passes.
  bool RenderMayWait() const override { return !temp; }
  Result<std::shared_ptr<types::Turtle>> LookupTurtle(const std::string& name) override {
    return GetTurtle(name);
  }
  // Queues partners a relation update touched; the running pass renders them before it ends, or
  // a new pass does when none runs on this thread.
  void PartnersChanged(const std::vector<std::shared_ptr<types::Turtle>>& partners) override;
  // Runs body under the slot's render lock (write) as one pass: a render pass asked for inside
  // it does not wait for the lock but queues its partners, which are rendered before the lock is
  // released. On a thread already running a pass, body runs at once.
  Status RunExclusive(const std::function<Status()>& body);
  // Notes a turtle whose rendered mark dropped, for the next pass to visit.
  void TurtleUnrendered(const types::Turtle& t) override;
  // Makes the next pass work the order of turtles out again.
  void RolesChanged() override;

  // ---- scene exports (scene_export.cpp, full_sync.cpp) ----
  // The "vectorjs" document of the scene: every turtle's vectors, or only those of the turtle
  // named exactly filter when it is not empty. Fails naming a turtle that does not render or
  // holds a number that is not finite.
  Result<std::string> EncodeVectors(const VideoPalette& palette, const std::string& filter,
                                    const std::string& user, const std::string& title,
                                    const std::string& description,
                                    const std::vector<std::string>& source);
  // The whole scene as one stream record.
  Result<JSStreamFullPayload> EncodeFullSync(const VideoPalette& palette);

  // ---- bookkeeping ----
  Status RenderRequest();
  // Whole 100 ms intervals since the previous call, and whether there was one.
  std::pair<bool, int64_t> AccumulateDt();
  std::vector<std::shared_ptr<types::Turtle>> TurtlesWithUpdates() const;
  bool HasUpdates() const { return Updated.load(); }
  void SetUpdated(bool b) { Updated.store(b); }
  void SetUpdated() override { Updated.store(true); }
  void Lock();
  void Unlock();
  void MarkAllRenders(bool ignored);
  // Publishes every turtle's whole vector list, pose records and, for the camera, the camera
  // again, without replaying any track: for a window side that started listening late. Runs a
  // render pass, so the caller must not hold the render lock.
  Status Resync();
  void MarkAllRendersSys(bool ignored);
  void SetSTLMode(bool b);
  void EndAllTags();
  void ClearSyncs();

  // ---- pool (under tm) ----
  // Takes the oldest pooled record, or none.
  std::shared_ptr<types::Turtle> TakePooled() override;
  // Always takes a record; none is ignored.
  bool ReturnToPool(std::shared_ptr<types::Turtle> t) override;
  size_t PoolSize() const;

  // ---- reset, purge and settling (world_reset.cpp) ----
  // Per turtle name, the frozen tracks of the turtles a full reset dropped.
  using FrozenTracks = std::map<std::string, std::map<std::string, TurtleRenderState>>;
  // Rebuilds the table from new "snappy", "verire" and "libby"; system turtles stay unless
  // system is set. "home" keeps its background; missiles go. Dropped records are ended.
  FrozenTracks ResetAll(bool system);
  // Replaces every turtle of the space but those whose key begins "system" with a fresh one of
  // the same name in that space, clears the space's background and its missiles. The camera
  // role stays where it was.
  void ResetSpace(const std::string& space, bool system = false);
  // Removes the turtle: the window side is told, its partners let go of it and its pending
  // marcos are answered before the record goes to the pool (unless ForceNoReuse).
  void DeleteTurtle(const std::string& name);
  // Ends every turtle flagged Delete that is still in the table and pools the records.
  void PurgeTurtles(bool render);
  // Moves the turtle to the new key and renames it with its vector track.
  Status RenameTurtle(const std::string& oldName, const std::string& newName);
  // Whether the world holds just the three built-ins (and "systemlib" when allowed), each at home
  // with at most one command.
  bool Settled(bool allowSystemLib = false);

  // ---- missiles (missiles.cpp) ----
  // The missile lock `mm` is taken after the turtle table lock has been released; a pass holds it
  // while it renders missile turtles (their own `tm`, then `vtm`).
  void AddMissile(std::shared_ptr<Missile> m) override;
  std::vector<std::shared_ptr<Missile>> GetMissiles() const;
  std::pair<std::shared_ptr<Missile>, bool> GetMissile(const std::string& name) const;
  bool ExistsMissile(const std::string& name) const;
  std::vector<std::shared_ptr<Missile>> GetMissilesInClass(const std::string& cls) const;
  // Live missiles of the space closer than range to the position (by their rendered pose).
  std::vector<std::shared_ptr<Missile>> MissilesWithinRange(const std::string& space,
                                                            const Vec3& position,
                                                            double range) const;
  std::vector<std::shared_ptr<Missile>> MissilesWithClass(const std::string& space,
                                                          const std::string& cls) const;
  bool MissileWithinDistance(const std::string& space, const Vec3& position, const std::string& cls,
                             double distance) const;
  // An empty class takes every class.
  std::vector<std::shared_ptr<Missile>> MissilesWithinDistance(const std::string& space,
                                                               const Vec3& position,
                                                               const std::string& cls,
                                                               double distance) const;
  // Marks the missiles expired and announces them; the next pass drops them.
  void RemoveMissile(const std::string& name);
  void RemoveMissiles(const std::string& cls);
  // Holds each live one of the missiles (it stops flying) wearing the model.
  void HoldMissiles(const std::vector<std::shared_ptr<Missile>>& ms, const std::string& model);
  // Marks the missiles expired and released and announces each; the next pass drops them.
  void EndMissiles(const std::vector<std::shared_ptr<Missile>>& ms);
  // The live missile's position, heading, speed and what is left of its range (units) or of its
  // lifetime (nanoseconds); none when no live missile has the name.
  std::optional<MissileReading> ReadMissile(const std::string& name) const;
  // Announces every missile and empties the list.
  void RemoveMissilesAll();
  void ClearMissiles();
  // Drops the missiles of the space and the expired ones, each announced.
  void ClearMissilesSpace(const std::string& space);
  // Time-limited live missiles live d longer.
  void TouchMissiles(std::chrono::nanoseconds d);
  // One pass: drops (and announces) expired missiles, flies the others and reports near misses.
  void ProcessMissiles();
  // Starts the missile thread on the clock (after stopping a running one); StopMissiles joins it.
  void StartMissiles(std::shared_ptr<PacingClock> clock);
  // As StartMissiles, but the thread starts with the first missile added: a world that never
  // flies one costs no thread. A stop before that first missile leaves the thread unstarted.
  void ArmMissiles(std::shared_ptr<PacingClock> clock);
  void StopMissiles();
  // Asks the missile thread to end without waiting for it; StopMissiles still joins it.
  void RequestStopMissiles();
  bool MissilesRunning() const;
  // The clock of the passes and of the missiles' ages; the system clock unless one is set.
  std::shared_ptr<PacingClock> MissileClock() const override;
  void SetMissileClock(std::shared_ptr<PacingClock> clock);
  // The near-miss tables of the trigger side, under the missile lock.
  void SetMissileNearTrigger(const std::string& name, bool on);
  double GetMissileThreshold(const std::string& name) const;
  void SetMissileThreshold(const std::string& name, double threshold);
  void ApplyGravity();
  void ApplySpeed();

  // Sends the message to slot 0 on the world's notifier thread: the caller never waits.
  void Notify(servicebus::ServiceBusRequestType kind, servicebus::PayloadValue payload);
  // ---- pointer events (vector_buffer_pointer.cpp) ----
  // Takes over the pointer kinds (39, 40, 41) and camera command lists (78) of the buffer's slot.
  void SubscribeMouse();
  void UnsubscribeMouse();
  // Queues an injected request for the next ServiceBusProcessPending; never waits.
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) override;
  // Hands the queued requests to the handler in arrival order, on the calling thread. It must run
  // outside the render lock. A call from inside a handler, or while another thread is handling,
  // returns at once: the running handling takes what arrives meanwhile.
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) override;
  void ServiceBusProcessPending();
  // Acts on one request; never reports it handled, so later subscribers still receive it.
  // A payload that is not of its kind's type is ignored.
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override;
  // Moves the camera turtle by a drag with the buttons held.
  void DragEvent(bool left, bool right, bool middle, double dx, double dy);
  // Injected requests beyond this many waiting are dropped.
  static constexpr size_t kMaxPendingEvents = 4096;

  // ---- fields ----
  int64_t BaseAddress = 0;
  int64_t Index = 0;
  bool temp = false;
  std::atomic<bool> Updated{false};
  std::atomic<bool> NeedRender{false};
  std::atomic<bool> RunMissiles{false};
  std::shared_ptr<std::map<std::string, double>> MissileThreshold;
  std::shared_ptr<std::map<std::string, bool>> MissileNearTrigger;
  std::array<std::atomic<bool>, 3> Buttons{};
  std::mutex evm;
  std::vector<servicebus::ServiceBusRequest> events;
  // Set under evm while events holds any: a pass with none queued takes neither lock.
  std::atomic<bool> eventsQueued{false};
  double LastMX = 0, LastMY = 0;
  VideoPalette Palette;
  std::function<void(bool)> PostRenderCallback;
  // The clock of the intervals; the steady clock unless a test gives another.
  WorldClock Now = [] { return Clock::now(); };

  std::string GetSpaceName() const;
  void SetSpaceName(const std::string& s);

  // Guards the turtle table and the pool.
  mutable std::shared_mutex tm;

 private:
  friend std::shared_ptr<VectorBuffer> NewVectorBufferMapped(int64_t index, bool temporary);
  friend class VectorBufferAccess;

  Status RenderPass(const types::Turtle* own, Status* ownErr);
  void Store(const std::string& name, std::shared_ptr<types::Turtle> t, bool replace);
  // Notes a name new in the table, under tm, for the next pass to place into the kept order.
  void TurtleAdded(const std::string& name);

  std::unordered_map<std::string, std::shared_ptr<types::Turtle>> turtle;
  // Counts the changes of the table but the names added to it (TurtleAdded); whoever changes it
  // calls TableChanged under tm.
  std::atomic<uint64_t> tableVersion{0};
  void TableChanged() { tableVersion.fetch_add(1, std::memory_order_release); }
  // The render pass's order of turtles, kept while the table stands (guarded by the render lock).
  struct PassEntry {
    std::shared_ptr<types::Turtle> t;
    bool camera = false;
    bool light = false;
  };
  uint64_t passVersion = ~uint64_t{0};
  uint64_t passWorldVersion = ~uint64_t{0};
  std::vector<std::string> passIds;
  std::vector<PassEntry> passEntries;
  // The places in passEntries of the lights and of the turtles the last pass left unrendered,
  // and per place the number of the pass that last queued it.
  std::vector<uint32_t> passLights;
  std::vector<uint32_t> passCarry;
  std::vector<uint64_t> passQueued;
  uint64_t passCount = 0;
  // Whether the kept order still holds: neither the table nor the world's version changed.
  bool PassOrderHolds() const;
  void RebuildPassOrder();
  // Places the turtles added since the last pass into the kept order where a rebuild would put
  // them; their places into placed. False when the order must be rebuilt instead.
  bool PlaceAddedTurtles(std::vector<uint32_t>& placed);
  // Names stored since the kept order was read (under tm); passAddedAny is set with the first
  // and cleared with the list, so that a pass with none takes no lock for them.
  std::vector<std::string> passAdded;
  std::atomic<bool> passAddedAny{false};
  // The turtles whose mark dropped since the last call, into out; false when too many were noted
  // and the list was dropped, so that every turtle must be looked at.
  bool TakeDirty(std::vector<std::weak_ptr<const types::Turtle>>& out);
  // The kept place of the turtle, or none when it has none.
  std::optional<uint32_t> PassSlotOf(const types::Turtle* t) const;
  std::mutex dirtyMu;  // dirtyTurtles, dirtyOverflow
  std::vector<std::weak_ptr<const types::Turtle>> dirtyTurtles;
  bool dirtyOverflow = false;
  // Set under dirtyMu with the first mark or the overflow, cleared when they are taken.
  std::atomic<bool> dirtyAny{false};
  // The lights the last pass gathered, in the order it met them, with what each was made from:
  // a light whose turtle has not rendered since, nor changed its lighting, view or role, is
  // taken as it was instead of being read again.
  // The records are held, so that none of them is compared by an address that was used again.
  struct LightSource {
    std::weak_ptr<const types::Turtle> t;
    uint64_t renders = 0;
    std::shared_ptr<const void> lighting;
    std::shared_ptr<const void> view;
    bool camera = false;
  };
  std::vector<LightSource> lightSources;
  std::vector<std::shared_ptr<const settings::LogoLightConfig>> lightConfigs;
  static constexpr size_t kMaxDirtyTurtles = 65536;
  std::deque<std::shared_ptr<types::Turtle>> pool;
  std::mutex vtm;
  std::unordered_map<std::string, std::shared_ptr<VectorTrack>> Vectors;
  mutable std::mutex sm;
  std::string selected = "verire";
  std::string Space = "home";
  Clock::time_point lastPurge{};
  Clock::time_point lastPhysicsTime{};
  std::mutex dtm;  // lastPhysicsTime
  std::mutex pqm;  // partnerQueue; taken alone
  std::vector<std::shared_ptr<types::Turtle>> partnerQueue;
  std::atomic<bool> partnersQueued{false};  // set under pqm while partnerQueue holds any
  // Renders the queued partners, round after round, within the bound; counts them into changed.
  void RenderPartners(size_t& changed);
  std::mutex pm;         // the handling of queued events
  std::mutex pointerMu;  // LastMX, LastMY
  // Sends the paddle notices of the wheel on one thread of the world's own; made on first use.
  std::mutex notifierMu;
  std::unique_ptr<PointerNotifier> notifier;

  // Reset helpers: a record leaving the world lets go of its partners and stops its threads.
  static void Unlink(types::Turtle& t);
  static void EndDropped(const std::vector<std::shared_ptr<types::Turtle>>& dropped);
  void AnnounceMissileGone(const Missile& m);
  void DropMissileTrack(const Missile& m);
  void MissileLoop(std::stop_token stop);
  // Starts the armed thread, if it is armed and not running.
  void StartArmedMissiles();
  mutable std::shared_mutex mm;  // missiles, lastMissile, missileClock and the near-miss tables
  std::vector<std::shared_ptr<Missile>> missiles;
  PacingClock::TimePoint lastMissile{};
  std::shared_ptr<PacingClock> missileClock;
  // Guards missileThread and missilesArmed; taken before mm, never under it, and never held
  // while the thread is joined.
  mutable std::mutex missileStartMu;
  bool missilesArmed = false;
  // Last, so that it is stopped and joined before anything it uses goes.
  std::jthread missileThread;
};

// Makes a world (see the life of a world in the header of vector_buffer.cpp). A world that is not
// temporary is made for slot 0 only and replaces VBuffer(); any other index aborts.
std::shared_ptr<VectorBuffer> NewVectorBufferMapped(int64_t index, bool temporary);

// Whether both lists hold the same names as often; both are left sorted.
bool ssEq(std::vector<std::string>& a, std::vector<std::string>& b);

// Moves every turtle of the world to "home", leaves "home" the only space (fresh) and renders.
void ClearSpaces(VectorBuffer& world);

// The slot's world; none before one is made.
std::shared_ptr<VectorBuffer> VBuffer(int64_t index = 0);
// Replaces the slot's world (tests; NewVectorBufferMapped does it for a new world).
void SetVBuffer(std::shared_ptr<VectorBuffer> b, int64_t index = 0);
// The slot's render lock.
std::shared_mutex& VBLock(int64_t index = 0);

// Whether the turtle of key a renders before the one of key b, the camera aside: "system" keys
// sorted, then the others sorted with leading and trailing dots ignored.
bool RenderOrderBefore(const std::string& a, const std::string& b);

// n characters drawn from A-Z, a-z and 0-9.
std::string randomString(int64_t n);

// A turtle model's vectors: the commands replayed in marker mode on a private turtle of the name
// that belongs to no world and sends nothing, shown at the scale.
VectorList RenderModelVectors(const std::string& turtleName, const TurtleTrack& commands,
                              float scale);

// Renders the commands as a model on a throw-away turtle at the scale; its vector list (the
// model's commands reach it only while a capture or an STL export runs).
VectorList BuildVectors(const TurtleTrack& commands, double scale);

}  // namespace gq::types
