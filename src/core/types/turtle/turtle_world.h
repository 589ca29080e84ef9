#pragma once
// The least of the turtle world that turtle records need: the model and grid stores, the spaces,
// a turtle's message batch and sync record, the terrain lookup, the hatching registries, the
// movement-animation record and the default turtle palette. All registries are process-wide and
// made on first use, before any turtle exists.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::types {

class RateLimiter;

// ---- models ----

struct TurtleModel {
  std::string Name;
  TurtleTrack Commands;
  bool Immutable = false;
};

// The stored model under the lower-cased name, or "NO SUCH MODEL".
Result<std::shared_ptr<TurtleModel>> GetModelByName(const std::string& name);
// As GetModelByName, but a built-in model not read yet comes as its record without commands
// (named and immutable); GetModelByName, or ReadModel on the record, reads them into it. For a
// turtle's own model, which only a capture or a save draws on.
Result<std::shared_ptr<TurtleModel>> PeekModelByName(const std::string& name);
// Reads the commands of a record PeekModelByName gave out, if they have not been read yet.
void ReadModel(const std::shared_ptr<TurtleModel>& model);
// Fails with "MODEL <name> IS NOT REDEFINABLE" (name lower-cased) when an immutable model holds
// the name; every built-in model is immutable.
Status SetModelByName(const std::string& name, std::shared_ptr<TurtleModel> model);
// "NO SUCH MODEL" or "SYSTEM MODEL" for an immutable one.
Status RemoveModelByName(const std::string& name);
// Names in ascending order; names beginning "_" only when showTemporary.
std::vector<std::string> ListModels(bool showTemporary);
// Removes every model that is not immutable.
void ClearModels();

// ---- grids ----

// Grid code lives in turtle_grid.cpp.
struct TurtleGridPos {
  uint8_t X = 0, Y = 0, Z = 0;
  auto operator<=>(const TurtleGridPos&) const = default;

  // "x,y,z" in decimal.
  std::string MarshalText() const;
  // Three comma-separated whole numbers in automatic base, each kept to its low 8 bits; any
  // other count of parts is "TurtleGridPos key error" and leaves the position as it was.
  Status UnmarshalText(const std::string& text);
};

// A grid's cells are guarded by GridMutex(), as is the store: whoever reads or changes the cells
// of a stored grid holds it.
struct TurtleGrid {
  TurtleGridPos Max;
  int64_t Empty = 0;
  std::map<TurtleGridPos, int64_t> Points;
  bool Hidden = false;

  int64_t Get(int64_t x, int64_t y, int64_t z) const;
  // Stores the value unless a coordinate lies outside the grid.
  void Plot(int64_t x, int64_t y, int64_t z, int64_t value);
  void Unplot(int64_t x, int64_t y, int64_t z);
  void Clear() { Points.clear(); }
  void SetHidden(bool h) { Hidden = h; }
  bool IsHidden() const { return Hidden; }
  // Every cell of the straight line between the end points that lies inside the grid; with
  // reduceToBytes each point is first cut to its low eight bits, so -1 names cell 255.
  void Line(int64_t x0, int64_t y0, int64_t z0, int64_t x1, int64_t y1, int64_t z1, int64_t value,
            bool reduceToBytes = false);
  std::string SaveBytes() const;
  // Reads the JSON form; on an error the grid is unchanged.
  Status LoadBytes(const std::string& bytes);
};

// The one lock of the grid store and of the cells of every stored grid.
std::recursive_mutex& GridMutex();
// The grid under the lower-cased name, or "NO SUCH PLOT (<name>)".
Result<std::shared_ptr<TurtleGrid>> GetGridByName(const std::string& name);
// Stores the grid under the lower-cased name; none removes it.
void SetGridByName(const std::string& name, std::shared_ptr<TurtleGrid> grid);
// Every grid name, ascending; ListCubics only those deeper than one cell.
std::vector<std::string> ListGrids();
std::vector<std::string> ListCubics();

// ---- spaces ----

struct Space {
  std::string Name;
  int64_t BackgroundShade = 0;
  std::array<uint8_t, 4> BGColor{};  // red, green, blue, alpha
};

// The space under the lower-cased name; none when there is none.
std::shared_ptr<Space> GetSpace(const std::string& name);
bool ExistsSpace(const std::string& name);
// The background of a space, copied under the table's lock (the window reads it every frame
// while programs change it); all zero and not found for an unknown space.
struct SpaceBackground {
  std::array<uint8_t, 4> Color{};
  int64_t Shade = 0;
  bool Found = false;
};
SpaceBackground GetSpaceBackground(const std::string& name);
// Change a space's background under the table's lock; false for an unknown space.
bool SetSpaceColor(const std::string& name, std::array<uint8_t, 4> rgba);
bool SetSpaceShade(const std::string& name, int64_t shade);
// Registers a fresh space under the lower-cased name; "SPACE ALREADY DEFINED" when it is taken.
Status AddSpace(const std::string& name);
// Every registered name, in no fixed order.
std::vector<std::string> SpaceNames();
// The functions below run body while they hold the space table's lock; body must not call back
// into the table. They are the building blocks of the world's own space operations.
//
// When the lower-cased name is registered, runs body with it; else "NO SUCH SPACE".
Status WithSpace(const std::string& name, const std::function<void(const std::string& key)>& body);
// "DEFAULT SPACE CANNOT BE REMOVED" for "home" in any letter case, "SPACE NOT DEFINED" for an
// unknown name; otherwise runs body with the lower-cased name and removes the record.
Status RemoveSpaceRecord(const std::string& name,
                         const std::function<void(const std::string& key)>& body);
// Runs body (when given), then replaces the table by one holding a fresh "home" (zero
// background, shade 0).
void ReplaceSpaces(const std::function<void()>& body = {});

// ---- zones (world/zones.cpp): clearing never fails ----

// Removes the zones of every space.
Status ClearZones();
// Removes the zones of the space, its name used as given.
Status ClearZonesInSpace(const std::string& space);

// ---- a turtle's batch of bus messages and its sync record ----

class TurtleBatch {
 public:
  std::mutex messageLock;
  std::vector<servicebus::ServiceBusRequest> BusMessages;
  bool MessagesHeld = false;

  // While held, the message is kept for EndBatch; otherwise it goes to the slot at once.
  void SendServiceBusMessage(int index, servicebus::ServiceBusRequestType kind,
                             const servicebus::PayloadValue& payload);
  // Whether a message of the kind sent now would reach anyone (a held batch keeps every one), so
  // that a record nobody reads is not built.
  bool Heard(servicebus::ServiceBusRequestType kind);
  // Holds the messages sent from now on; any still held from an earlier batch are dropped.
  void StartBatch();
  // Sends the held messages in order to slot 0 and stops holding; nothing when not holding.
  void EndBatch();
};

// A family's meeting point. A cycle is open while Turtles (the members still awaited) is not
// empty; SyncCounter numbers the cycles and only grows. Turtles is read and changed under mu.
class TurtleSyncManager {
 public:
  // The names of the live turtles whose name or parent is the root.
  using FamilyLister = std::function<std::vector<std::string>(const std::string& root)>;

  std::shared_mutex mu;
  std::map<std::string, bool> Turtles;
  std::atomic<int64_t> SyncCounter{0};

  // The caller's arrival in the open cycle, or a new cycle of every other member of its family
  // (the root, the parent or the caller itself, and the names that with leading dots dropped
  // begin with the root and "_"). Gives the cycle's number.
  int64_t RequestSync(const std::string& name, const std::string& parent,
                      const FamilyLister& family);
  // Whether cycle n still waits for someone; a newer cycle ends it.
  bool SyncInProgress(int64_t n);
  // Ends the open cycle at once; the counter stays.
  void ClearSync();
  void EndSync() { ClearSync(); }
  void Decouple(const std::string& /*turtle*/) {}
};

// ---- terrain ----

struct ElevationAtVec3Params {
  ElevationLockMode Mode = ELMPoint;
  double Diameter = 0;
  BoundingCube Box;
};

struct Elevation {
  double X = 0, Y = 0, Z = 0;
  bool Found = false;
};

struct PalettizedTerrain;  // core/types/world/terrain.h
struct Vector;             // core/types/world/vector.h

// A space's terrain, as the turtle asks it for heights and the capture renderer draws it. The
// terrain store replaces it.
class TurtleTerrain {
 public:
  virtual ~TurtleTerrain() = default;
  // Whether any terrain has been generated (the terrain has at least one segment).
  virtual bool HasSegments() const { return false; }
  // Whether the terrain is hidden from view.
  virtual bool Hidden() const { return false; }
  // The compact form of the terrain with segments of its own, copied under the terrain's lock,
  // so that nothing the terrain changes later reaches the copy; none when there is nothing.
  virtual std::shared_ptr<const PalettizedTerrain> PalettizedCopy() const { return nullptr; }
  // The terrain's own vectors (its renderer turtle's track).
  virtual std::vector<std::shared_ptr<Vector>> TerrainVectors() const { return {}; }
  // Hands the whole terrain to the window once, unless a scene capture is in progress.
  virtual void BuildTerrain() {}
  // The height at (x, y); found is false when no terrain covers it.
  virtual Elevation ElevationAt(double x, double y) const;
  virtual Elevation ElevationAtVec3(double x, double y, bool snapToGrid,
                                    const ElevationAtVec3Params& footprint) const;
};

// The terrain of the lower-cased space, made (empty) and registered when it has none.
std::shared_ptr<TurtleTerrain> GetTerrain(const std::string& space);
// The terrain of the lower-cased space, or none: nothing is made or registered.
std::shared_ptr<TurtleTerrain> GetTerrainNoCreate(const std::string& space);
// Installs the terrain of a space (the terrain store, or a test's fake); none removes it.
void SetTerrain(const std::string& space, std::shared_ptr<TurtleTerrain> terrain);
// Under the registry's lock: adopt gets the space's registered terrain (or none) and gives the
// one to keep (none removes it), which is returned.
std::shared_ptr<TurtleTerrain> AdoptTerrain(
    const std::string& space,
    const std::function<std::shared_ptr<TurtleTerrain>(std::shared_ptr<TurtleTerrain>)>& adopt);
// Empties the registry, then runs each on every terrain it held.
void DropAllTerrains(const std::function<void(TurtleTerrain&)>& each);

// ---- hatching ----

// A limiter of 100 hatches per second.
RateLimiter& HatchLimiter();
// Puts another limiter in its place (a test's, on its own clock); none puts a fresh one of 100
// per second. The limiter replaced is ended but kept, for waits still holding it.
void ReplaceHatchLimiter(std::shared_ptr<RateLimiter> limiter);
std::mutex& HatchBlockerLock();
// Names that may not hatch ("*": no turtle may); read and written under HatchBlockerLock.
std::map<std::string, bool>& HatchBlocker();
// Blocks (or unblocks) hatching by the name and by the turtles whose parent it is.
void SetBlockHatchesFor(const std::string& name, bool blocked);
// Whether hatching is blocked for "*", the name or the parent name.
bool HatchBlocked(const std::string& name, const std::string& parent);
// The token that ends the hatch permit waits under way; InterruptHatchWaits ends them (the
// halt does) and hands out a fresh token to later waits.
std::stop_token HatchWaitToken();
void InterruptHatchWaits();

// ---- movement animations ----

// The 23 movement words to their short form ("forward" to "fd").
const std::unordered_map<std::string, std::string>& ValidMovementAnimations();

class TurtleAnimationState {
 public:
  std::shared_mutex RWMutex;
  std::map<std::string, std::vector<std::string>> FluidAnimations;
  std::vector<std::string> TimedAnimation;
  bool FluidInProgress = false;
  std::chrono::nanoseconds TimedInterval{0};
  int64_t LastNFrame = 0;
  int64_t TimedFrame = 0;
  std::atomic<bool> Running{false};

  // Words outside the movement table are ignored.
  void RegisterFluidAnim(const std::string& command, std::vector<std::string> frames);
  void DeregisterFluidAnim(const std::string& command);
  std::optional<std::vector<std::string>> FluidCommandAnimations(const std::string& command);
  void ClearFluidAnimations();
  void StopTimedAnim() { Running.store(false); }
};

// ---- palette ----

// The default turtle palette: 16 colours, then copies of colour 7 up to 64.
const VideoPalette& Palette();

// A count that changes whenever a world's turtle table, a turtle's restrictions or deleted flag,
// or the slot's world changes. Whoever changes one of them calls BumpWorldVersion, or
// BumpWorldVersionKeepOrder for a change no world's render order depends on (a turtle's
// variables or restrictions, a record not yet in a table; a world places its new turtles itself).
uint64_t WorldVersion();
void BumpWorldVersion();
void BumpWorldVersionKeepOrder();
// Counts the bumps of BumpWorldVersion alone.
uint64_t WorldOrderVersion();

}  // namespace gq::types
