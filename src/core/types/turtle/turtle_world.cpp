/*
 * Keeps the records that turtles share by name (models, plots, spaces and terrains), along with
 * hatch controls, the palette, held bus messages, fluid animations and family syncs. The four
 * registries are built on first use, each with its own mutex, and their keys are folded with
 * LowerCase. Lookups hand out shared pointers, so a record outlives its removal from the map while
 * someone still holds it. Callbacks given to the space functions and AdoptTerrain run with the
 * registry locked; those of DropAllTerrains and RequestSync run outside the lock. A built-in model
 * moves from unread text to a stored record at most once.
 */
#include "core/types/turtle/turtle_world.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

#include "core/hardware/servicebus/subscription_generation.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/lower_case.h"
#include "core/types/rate_limiter.h"
#include "core/types/turtle/turtle_builtin_models.h"
#include "core/types/turtle/turtle_json.h"
#include "log/log.h"

namespace gq::types {
namespace {

// The built-in models are read from their stored form when first asked for by name, so that a
// start pays only for the models it shows. Until then a built-in's name is in Unread: it is listed,
// and it can be neither redefined nor removed. A turtle made meanwhile wears the model's record
// before its commands are read (PeekModelByName); the read fills that same record.
struct ModelRegistry {
  // Only the pointer to the text is kept, so the text must stay alive until the model has been
  // read.
  struct UnreadModel {
    const char* text;
    std::shared_ptr<TurtleModel> shell;  // the record handed out before the read, if any
  };
  // Guards both maps: shared for lookups, exclusive for changes. A key is never in both, because
  // ReadBuiltin moves it across under the exclusive lock and SetModelByName refuses a key that is
  // still unread.
  std::shared_mutex mdlMutex;
  std::unordered_map<std::string, std::shared_ptr<TurtleModel>> ModelData;
  std::unordered_map<std::string, UnreadModel> Unread;

  ModelRegistry() {
    for (const auto& [name, text] : BuiltinModelTexts())
      Unread.emplace(name, UnreadModel{text, {}});
  }

  // The built-in model of the key, read now; mdlMutex is held for writing.
  std::shared_ptr<TurtleModel> ReadBuiltin(const std::string& key) {
    auto it = Unread.find(key);
    if (it == Unread.end()) return nullptr;
    TurtleModel read;
    // Parsed into a local first, so a failed read throws with the Unread entry and any record
    // already handed out untouched.
    if (auto s = ModelFromJSON(read, it->second.text); !s) {
      throw Abort("built-in model " + key + ": " + s.error().Message);
    }
    // A record handed out already keeps its name and mark, which turtles may read meanwhile;
    // only its commands are written, under the lock every reader of them takes first.
    auto m = std::move(it->second.shell);
    // Nobody has peeked at this model, so there is no record to fill and a new one is made, marked
    // just as PeekModelByName marks its own.
    if (!m) {
      m = std::make_shared<TurtleModel>();
      m->Name = key;
      m->Immutable = true;
    }
    m->Commands = std::move(read.Commands);
    Unread.erase(it);
    ModelData[key] = m;
    return m;
  }
};

ModelRegistry& Models() {
  static ModelRegistry r;
  return r;
}

struct GridRegistry {
  // Recursive because GridMutex lends it to callers: a thread that holds it can still call the
  // plot functions below, which lock it again.
  std::recursive_mutex mu;
  std::unordered_map<std::string, std::shared_ptr<TurtleGrid>> Grids;
};

GridRegistry& Grids() {
  static GridRegistry r;
  return r;
}

struct SpaceRegistry {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<Space>> Spaces;
  // The "home" space exists from the start; RemoveSpaceRecord refuses to drop it and ReplaceSpaces
  // puts it back.
  SpaceRegistry() { Spaces["home"] = std::make_shared<Space>(Space{"home", 0}); }
};

SpaceRegistry& Spaces() {
  static SpaceRegistry r;
  return r;
}

struct TerrainRegistry {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<TurtleTerrain>> Terrains;
};

TerrainRegistry& Terrains() {
  static TerrainRegistry r;
  return r;
}

// The sixteen turtle colours as red, green, blue and alpha.
struct PaletteEntry {
  uint8_t Red, Green, Blue, Alpha;
};
// The order matters: a colour's place here is its palette index, and Palette repeats entry 7 to
// fill the indexes from 16 up.
constexpr PaletteEntry kPaletteColours[] = {
    {0, 0, 0, 255},    {224, 0, 48, 255},    {0, 0, 128, 255},     {255, 0, 255, 255},
    {0, 128, 0, 255},  {128, 128, 128, 255}, {47, 149, 229, 255},  {171, 171, 255, 255},
    {128, 80, 0, 255}, {255, 80, 0, 255},    {192, 192, 192, 255}, {255, 161, 234, 255},
    {0, 255, 0, 255},  {255, 255, 0, 255},   {64, 255, 144, 255},  {255, 255, 255, 255},
};

}  // namespace

// Returns the model with its commands read. A stored model needs only the shared lock; an unread
// built-in takes the exclusive lock, since reading it changes both maps. An unreadable built-in
// text throws Abort instead of returning a failure.
Result<std::shared_ptr<TurtleModel>> GetModelByName(const std::string& name) {
  const std::string key = LowerCase(name);
  auto& r = Models();
  {
    std::shared_lock lock(r.mdlMutex);
    auto it = r.ModelData.find(key);
    if (it != r.ModelData.end()) return it->second;
    if (!r.Unread.contains(key)) return Fail("NO SUCH MODEL");
  }
  std::unique_lock lock(r.mdlMutex);
  // A shared lock cannot be upgraded, so another thread may have read the model between the two
  // locks; without this second look its key would be gone from Unread and the call would wrongly
  // fail.
  if (auto it = r.ModelData.find(key); it != r.ModelData.end()) return it->second;
  if (auto m = r.ReadBuiltin(key)) return m;
  return Fail("NO SUCH MODEL");
}

// Gives a model's record without parsing its text. For an unread built-in that is a shell with
// name and mark but no commands yet; ReadModel or GetModelByName later fills that same object, so
// turtles already holding it get the commands without being handed a new pointer.
Result<std::shared_ptr<TurtleModel>> PeekModelByName(const std::string& name) {
  const std::string key = LowerCase(name);
  auto& r = Models();
  {
    std::shared_lock lock(r.mdlMutex);
    if (auto it = r.ModelData.find(key); it != r.ModelData.end()) return it->second;
    if (!r.Unread.contains(key)) return Fail("NO SUCH MODEL");
  }
  std::unique_lock lock(r.mdlMutex);
  if (auto it = r.ModelData.find(key); it != r.ModelData.end()) return it->second;
  auto it = r.Unread.find(key);
  if (it == r.Unread.end()) return Fail("NO SUCH MODEL");
  // The shell is made once and kept in the entry, so later peeks return the same record.
  if (!it->second.shell) {
    it->second.shell = std::make_shared<TurtleModel>();
    it->second.shell->Name = key;
    it->second.shell->Immutable = true;
  }
  return it->second.shell;
}

// Fills the commands of a record got from PeekModelByName. It does nothing for null, for models
// not marked immutable and for built-ins already read, so it can be called before each use at the
// cost of a shared lock.
void ReadModel(const std::shared_ptr<TurtleModel>& model) {
  if (!model || !model->Immutable) return;
  auto& r = Models();
  const std::string key = LowerCase(model->Name);
  {
    std::shared_lock lock(r.mdlMutex);
    auto it = r.Unread.find(key);
    // The record itself is compared, not just its name, so an unrelated model with a built-in's
    // name does not set off a read.
    if (it == r.Unread.end() || it->second.shell != model) return;
  }
  std::unique_lock lock(r.mdlMutex);
  if (auto it = r.Unread.find(key); it != r.Unread.end() && it->second.shell == model) {
    r.ReadBuiltin(key);
  }
}

// Stores or replaces a model under its folded name. Built-ins are refused in both states: unread
// by their key in Unread, read by their Immutable mark. A null model is accepted, which is why the
// functions here test the pointer before the mark.
Status SetModelByName(const std::string& name, std::shared_ptr<TurtleModel> model) {
  const std::string key = LowerCase(name);
  auto& r = Models();
  std::unique_lock lock(r.mdlMutex);
  if (auto it = r.ModelData.find(key);
      r.Unread.contains(key) || (it != r.ModelData.end() && it->second && it->second->Immutable)) {
    return Fail("MODEL " + key + " IS NOT REDEFINABLE");
  }
  r.ModelData[key] = std::move(model);
  return {};
}

Status RemoveModelByName(const std::string& name) {
  auto& r = Models();
  std::unique_lock lock(r.mdlMutex);
  const std::string key = LowerCase(name);
  if (r.Unread.contains(key)) return Fail("SYSTEM MODEL");
  auto it = r.ModelData.find(key);
  if (it == r.ModelData.end()) return Fail("NO SUCH MODEL");
  if (it->second && it->second->Immutable) return Fail("SYSTEM MODEL");
  r.ModelData.erase(it);
  return {};
}

// Names starting with an underscore count as temporary and are left out unless asked for. Unread
// built-ins are listed whatever the flag, and the result is sorted because the maps have no useful
// order.
std::vector<std::string> ListModels(bool showTemporary) {
  auto& r = Models();
  std::shared_lock lock(r.mdlMutex);
  std::vector<std::string> names;
  for (const auto& [name, m] : r.ModelData) {
    if (showTemporary || name.empty() || name[0] != '_') names.push_back(name);
  }
  for (const auto& [name, unread] : r.Unread) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

void ClearModels() {
  auto& r = Models();
  std::unique_lock lock(r.mdlMutex);
  // Names are gathered first because erasing inside the range loop would invalidate its iterator.
  // Built-ins stay, read or unread.
  std::vector<std::string> gone;
  for (const auto& [name, m] : r.ModelData) {
    if (!m || !m->Immutable) gone.push_back(name);
  }
  for (const auto& n : gone) r.ModelData.erase(n);
}

Result<std::shared_ptr<TurtleGrid>> GetGridByName(const std::string& name) {
  const std::string key = LowerCase(name);
  auto& r = Grids();
  std::lock_guard lock(r.mu);
  auto it = r.Grids.find(key);
  if (it == r.Grids.end()) return Fail("NO SUCH PLOT (" + key + ")");
  return it->second;
}

// A null grid removes the entry, and removing a name that is not there does nothing.
void SetGridByName(const std::string& name, std::shared_ptr<TurtleGrid> grid) {
  const std::string key = LowerCase(name);
  auto& r = Grids();
  std::lock_guard lock(r.mu);
  if (grid) {
    r.Grids[key] = std::move(grid);
  } else {
    r.Grids.erase(key);
  }
}

// For callers that must keep the plots unchanged over several calls.
std::recursive_mutex& GridMutex() { return Grids().mu; }

std::vector<std::string> ListGrids() {
  auto& r = Grids();
  std::lock_guard lock(r.mu);
  std::vector<std::string> names;
  for (const auto& [name, g] : r.Grids) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListCubics() {
  auto& r = Grids();
  std::lock_guard lock(r.mu);
  std::vector<std::string> names;
  for (const auto& [name, g] : r.Grids) {
    // A plot counts as cubic when its Max.Z is above 1, so one with Max.Z of exactly 1 is left
    // out.
    if (g && g->Max.Z > 1) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<Space> GetSpace(const std::string& name) {
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  auto it = r.Spaces.find(LowerCase(name));
  return it == r.Spaces.end() ? nullptr : it->second;
}

bool ExistsSpace(const std::string& name) { return GetSpace(name) != nullptr; }

// Copies colour and shade under one lock, so a change made through the setters below cannot fall
// between the two reads. A found space has the third value set to true; an unknown name gives a
// default-built result.
SpaceBackground GetSpaceBackground(const std::string& name) {
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  auto it = r.Spaces.find(LowerCase(name));
  if (it == r.Spaces.end()) return {};
  return {it->second->BGColor, it->second->BackgroundShade, true};
}

bool SetSpaceColor(const std::string& name, std::array<uint8_t, 4> rgba) {
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  auto it = r.Spaces.find(LowerCase(name));
  if (it == r.Spaces.end()) return false;
  it->second->BGColor = rgba;
  return true;
}

bool SetSpaceShade(const std::string& name, int64_t shade) {
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  auto it = r.Spaces.find(LowerCase(name));
  if (it == r.Spaces.end()) return false;
  it->second->BackgroundShade = shade;
  return true;
}

Status AddSpace(const std::string& name) {
  const std::string key = LowerCase(name);
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  if (r.Spaces.contains(key)) return Fail("SPACE ALREADY DEFINED");
  r.Spaces[key] = std::make_shared<Space>(Space{key, 0});
  return {};
}

// The names come in the map's own order, unlike the sorted model and plot lists.
std::vector<std::string> SpaceNames() {
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  std::vector<std::string> out;
  out.reserve(r.Spaces.size());
  for (const auto& [k, v] : r.Spaces) out.push_back(k);
  return out;
}

// Runs body while the space is known to exist, since the lock held throughout keeps it from being
// removed. The mutex is not recursive, so body must not call any function here that locks the
// spaces; it gets the folded key to work with instead.
Status WithSpace(const std::string& name, const std::function<void(const std::string& key)>& body) {
  const std::string key = LowerCase(name);
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  if (!r.Spaces.contains(key)) return Fail("NO SUCH SPACE");
  if (body) body(key);
  return {};
}

Status RemoveSpaceRecord(const std::string& name,
                         const std::function<void(const std::string& key)>& body) {
  const std::string key = LowerCase(name);
  if (key == "home") return Fail("DEFAULT SPACE CANNOT BE REMOVED");
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  auto it = r.Spaces.find(key);
  if (it == r.Spaces.end()) return Fail("SPACE NOT DEFINED");
  // The body runs before the erase, so if it throws the space stays registered. The iterator is
  // still good afterwards because the lock keeps others from changing the map.
  if (body) body(key);
  r.Spaces.erase(it);
  return {};
}

// The body runs first, under the lock, so no space can be added or looked up between its work and
// the reset. The new "home" is a fresh record; holders of the old one keep the old one.
void ReplaceSpaces(const std::function<void()>& body) {
  auto& r = Spaces();
  std::lock_guard lock(r.mu);
  if (body) body();
  r.Spaces.clear();
  r.Spaces["home"] = std::make_shared<Space>(Space{"home", 0});
}

void TurtleBatch::SendServiceBusMessage(int index, servicebus::ServiceBusRequestType kind,
                                        const servicebus::PayloadValue& payload) {
  std::lock_guard lock(messageLock);
  // While a batch is open the message is only queued; EndBatch sends it. Checking the flag and
  // queuing under one lock keeps a message from slipping in after the batch has been sent.
  if (MessagesHeld) {
    servicebus::ServiceBusRequest r;
    r.SlotID = index;
    r.Type = kind;
    r.Payload = payload;
    BusMessages.push_back(std::move(r));
    return;
  }
  servicebus::SendServiceBusMessage(index, kind, payload);
}

namespace {

// Per kind, the subscription generation under which slot 0's bus was found to have no receivers
// of it, plus one; 0 for none. A kind with receivers is asked again every time, since a receiver
// may go without leaving; one without receivers gains some only by a subscription.
std::array<std::atomic<uint64_t>, servicebus::LastSBRT> gUnheard{};

}  // namespace

// Tells whether a message of this kind is worth building. It may say yes without need, but a no is
// kept only for the subscription generation it was found in.
bool TurtleBatch::Heard(servicebus::ServiceBusRequestType kind) {
  {
    std::lock_guard lock(messageLock);
    // In a batch the answer is yes without asking, as the message will be queued and receivers
    // matter only when it is sent.
    if (MessagesHeld) return true;
  }
  // Also guards the array index below: a kind outside the known range is asked about directly and
  // never cached.
  if (!servicebus::IsServiceBusRequestType(kind))
    return servicebus::ServiceBusHasReceivers(0, kind);
  // The generation is read before the receivers, so that a kept answer is never older than it.
  const uint64_t generation = servicebus::SubscriptionGeneration() + 1;
  // The added one keeps the array's initial zeros from matching a real generation. If the
  // generation is 4, a no is kept as 5; once the generation is 5 the value sought is 6, so the bus
  // is asked again. Relaxed order is enough because no other data is published through the slot.
  if (gUnheard[kind].load(std::memory_order_relaxed) == generation) return false;
  const bool heard = servicebus::ServiceBusHasReceivers(0, kind);
  if (!heard) gUnheard[kind].store(generation, std::memory_order_relaxed);
  return heard;
}

void TurtleBatch::StartBatch() {
  std::lock_guard lock(messageLock);
  // EndBatch leaves the sent messages in the list, so this clear is what keeps them from being
  // sent again with the next batch.
  BusMessages.clear();
  MessagesHeld = true;
}

void TurtleBatch::EndBatch() {
  std::lock_guard lock(messageLock);
  if (!MessagesHeld) return;
  // Sent in queue order with the lock held, so a message from another thread waits until the whole
  // batch has gone out. Without an open batch the function returns before this.
  for (const auto& m : BusMessages) servicebus::SendServiceBusMessage(0, m.Type, m.Payload);
  MessagesHeld = false;
}

Elevation TurtleTerrain::ElevationAt(double, double) const { return {}; }

Elevation TurtleTerrain::ElevationAtVec3(double, double, bool, const ElevationAtVec3Params&) const {
  return {};
}

std::shared_ptr<TurtleTerrain> GetTerrain(const std::string& space) {
  auto& r = Terrains();
  std::lock_guard lock(r.mu);
  // The index operator inserts a null entry for an unknown space, which the next line fills, so
  // looking up and creating are one step under the lock.
  auto& t = r.Terrains[LowerCase(space)];
  if (!t) t = std::make_shared<TurtleTerrain>();
  return t;
}

std::shared_ptr<TurtleTerrain> GetTerrainNoCreate(const std::string& space) {
  auto& r = Terrains();
  std::lock_guard lock(r.mu);
  auto it = r.Terrains.find(LowerCase(space));
  return it == r.Terrains.end() ? nullptr : it->second;
}

void SetTerrain(const std::string& space, std::shared_ptr<TurtleTerrain> terrain) {
  auto& r = Terrains();
  std::lock_guard lock(r.mu);
  if (terrain) {
    r.Terrains[LowerCase(space)] = std::move(terrain);
  } else {
    r.Terrains.erase(LowerCase(space));
  }
}

// Lets adopt choose a space's terrain in one locked step. It receives the present terrain, or null
// if there is none; what it returns is stored, and null removes the entry. It must not call the
// terrain functions here, as the mutex is not recursive.
std::shared_ptr<TurtleTerrain> AdoptTerrain(
    const std::string& space,
    const std::function<std::shared_ptr<TurtleTerrain>(std::shared_ptr<TurtleTerrain>)>& adopt) {
  auto& r = Terrains();
  std::lock_guard lock(r.mu);
  const std::string key = LowerCase(space);
  auto it = r.Terrains.find(key);
  auto kept = adopt(it == r.Terrains.end() ? nullptr : it->second);
  if (kept) {
    r.Terrains[key] = kept;
  } else if (it != r.Terrains.end()) {
    r.Terrains.erase(it);
  }
  return kept;
}

void DropAllTerrains(const std::function<void(TurtleTerrain&)>& each) {
  std::vector<std::shared_ptr<TurtleTerrain>> dropped;
  {
    auto& r = Terrains();
    std::lock_guard lock(r.mu);
    // Moving the pointers out keeps the terrains alive past the clear, until each has been called
    // on them.
    for (auto& [space, t] : r.Terrains) dropped.push_back(std::move(t));
    r.Terrains.clear();
  }
  // Outside the lock: what each publishes may reach subscribers that look terrains up.
  for (auto& t : dropped) {
    if (t && each) each(*t);
  }
}
namespace {
std::mutex& HatchLimiterMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<RateLimiter>& HatchLimiterSlot() {
  static std::shared_ptr<RateLimiter> limiter = NewRateLimiter(100);
  return limiter;
}
}  // namespace

// The reference is used after the lock is released. It stays valid because ReplaceHatchLimiter
// retires old limiters instead of destroying them.
RateLimiter& HatchLimiter() {
  std::lock_guard lock(HatchLimiterMu());
  return *HatchLimiterSlot();
}

void ReplaceHatchLimiter(std::shared_ptr<RateLimiter> limiter) {
  static std::vector<std::shared_ptr<RateLimiter>> retired;
  std::lock_guard lock(HatchLimiterMu());
  auto& slot = HatchLimiterSlot();
  slot->Done();
  // Kept until the program ends, for callers still holding a reference from HatchLimiter.
  retired.push_back(std::move(slot));
  slot = limiter ? std::move(limiter) : NewRateLimiter(100);
}

std::mutex& HatchBlockerLock() {
  static std::mutex mu;
  return mu;
}

// Callers must hold HatchBlockerLock while they use the map.
std::map<std::string, bool>& HatchBlocker() {
  static std::map<std::string, bool> blocker;
  return blocker;
}

// Being in the map is what blocks, since HatchBlocked never looks at the value; unblocking
// therefore erases the name. Names are matched as given, without case folding.
void SetBlockHatchesFor(const std::string& name, bool blocked) {
  std::lock_guard lock(HatchBlockerLock());
  if (blocked) {
    HatchBlocker()[name] = true;
  } else {
    HatchBlocker().erase(name);
  }
}

namespace {
std::mutex& HatchWaitMu() {
  static std::mutex mu;
  return mu;
}
std::stop_source& HatchWaitSource() {
  static std::stop_source source;
  return source;
}
}  // namespace

std::stop_token HatchWaitToken() {
  std::lock_guard lock(HatchWaitMu());
  return HatchWaitSource().get_token();
}

// Stops the waits whose tokens were taken before this call and leaves later ones alone, because
// the stopped source is replaced under the same lock HatchWaitToken takes. Stop callbacks run on
// this thread inside request_stop, so they must not call HatchWaitToken.
void InterruptHatchWaits() {
  std::lock_guard lock(HatchWaitMu());
  HatchWaitSource().request_stop();
  HatchWaitSource() = std::stop_source();
}

bool HatchBlocked(const std::string& name, const std::string& parent) {
  std::lock_guard lock(HatchBlockerLock());
  const auto& b = HatchBlocker();
  // The entry "*" blocks every hatch, and a blocked parent blocks its children. An empty parent
  // means there is none and is not looked up.
  return b.contains("*") || b.contains(name) || (!parent.empty() && b.contains(parent));
}

// Maps each accepted spelling to its short form, so "forward" and "fd" share one animation. Keys
// are lower case and lookups do not fold the command.
const std::unordered_map<std::string, std::string>& ValidMovementAnimations() {
  static const std::unordered_map<std::string, std::string> table = {
      {"fd", "fd"},        {"forward", "fd"},   {"bk", "bk"},       {"back", "bk"},
      {"ra", "ra"},        {"raise", "ra"},     {"lo", "lo"},       {"lower", "lo"},
      {"sl", "sl"},        {"slideleft", "sl"}, {"sr", "sr"},       {"slideright", "sr"},
      {"rt", "rt"},        {"right", "rt"},     {"lt", "lt"},       {"left", "lt"},
      {"up", "up"},        {"dn", "dn"},        {"down", "dn"},     {"rr", "rr"},
      {"rollright", "rr"}, {"rl", "rl"},        {"rollleft", "rl"},
  };
  return table;
}

namespace {

// The pointer leads into the static table, so it stays valid without a lock; null means the
// command is not a movement.
const std::string* Canonical(const std::string& command) {
  const auto& table = ValidMovementAnimations();
  auto it = table.find(command);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

void TurtleAnimationState::RegisterFluidAnim(const std::string& command,
                                             std::vector<std::string> frames) {
  const std::string* key = Canonical(command);
  if (!key) return;
  std::unique_lock lock(RWMutex);
  // Frames set for "fd" after "forward" replace the earlier ones, as both use the key "fd".
  FluidAnimations[*key] = std::move(frames);
}

void TurtleAnimationState::DeregisterFluidAnim(const std::string& command) {
  const std::string* key = Canonical(command);
  if (!key) return;
  std::unique_lock lock(RWMutex);
  FluidAnimations.erase(*key);
}

std::optional<std::vector<std::string>> TurtleAnimationState::FluidCommandAnimations(
    const std::string& command) {
  const std::string* key = Canonical(command);
  if (!key) return std::nullopt;
  std::shared_lock lock(RWMutex);
  auto it = FluidAnimations.find(*key);
  if (it == FluidAnimations.end()) return std::nullopt;
  // Returned as a copy, so the caller can go through the frames after the lock is released. An
  // empty list that was registered differs from nullopt, which means nothing is registered.
  return it->second;
}

void TurtleAnimationState::ClearFluidAnimations() {
  std::unique_lock lock(RWMutex);
  FluidAnimations = {};
  Running.store(false);
}

const VideoPalette& Palette() {
  // Never destroyed: turtles of a world that outlives the slot still reset from it at exit.
  static const VideoPalette* const palette = new VideoPalette([] {
    log::Printf("Turtle palette has %d items\n", static_cast<int>(std::size(kPaletteColours)));
    VideoPalette p;
    for (const PaletteEntry& c : kPaletteColours) {
      p.Add(std::make_shared<VideoColor>(c.Red, c.Green, c.Blue, c.Alpha));
    }
    const auto seven = p.Get(7);
    while (p.Size() < 64) {
      // Each filler is its own copy of colour 7, not a shared pointer to it, so changing one slot
      // leaves the others alone. The 16 listed colours and 48 copies make 64.
      p.Add(std::make_shared<VideoColor>(*seven));
    }
    log::Printf("final palette size is %d\n", p.Size());
    return p;
  }());
  return *palette;
}

}  // namespace gq::types

namespace gq::types {

// Either opens a sync cycle for the turtle's family or counts as an arrival in the open one, and
// returns the cycle's number for SyncInProgress. If the counter is at 4 and t1 calls with family
// t1, t1_1 and t1_2, the set becomes t1_1 and t1_2 and the result is 5. Each of those then calls,
// is erased and also gets 5; when the set is empty the cycle is over.
int64_t TurtleSyncManager::RequestSync(const std::string& name, const std::string& parent,
                                       const FamilyLister& family) {
  const std::string root = parent.empty() ? name : parent;
  // The family is listed before the lock: the lister takes the world's own.
  std::vector<std::string> members;
  std::unique_lock lock(mu);
  if (!Turtles.empty()) {
    Turtles.erase(name);
    const int64_t n = SyncCounter.load();  // the cycle arrived in, read before another opens
    lock.unlock();
    syncmanager::WakeWaiters();  // the last arrival ends the cycle its members wait on
    return n;
  }
  lock.unlock();
  // Without a lister the member list stays empty, so the new cycle has nobody to wait for and is
  // over at once.
  if (family) members = family(root);
  lock.lock();
  if (!Turtles.empty()) {
    // Another member opened the cycle meanwhile: this is an arrival in it.
    Turtles.erase(name);
    const int64_t n = SyncCounter.load();
    lock.unlock();
    syncmanager::WakeWaiters();
    return n;
  }
  // Raised only under the lock and only when the set is empty, so a number belongs to one cycle.
  const int64_t n = SyncCounter.fetch_add(1) + 1;
  for (const auto& member : members) {
    // Leading dots are skipped for the family test: "..t1_2" is tested as "t1_2". The underscore
    // in the prefix keeps "t10" out of the family of "t1".
    const size_t dots = member.find_first_not_of('.');
    const std::string bare = dots == std::string::npos ? std::string() : member.substr(dots);
    const bool inFamily = member == root || bare.starts_with(root + "_");
    // The opener has already arrived, so it is not waited for. Members keep their full name, dots
    // included, because an arrival is erased by the name it passes.
    if (inFamily && member != name) Turtles.emplace(member, false);
  }
  return n;
}

// True while members of cycle n are still missing. A different counter means that cycle has ended,
// which the first test settles without locking; the counter is compared again under the lock so
// that the members of a newer cycle are not taken for those of n.
bool TurtleSyncManager::SyncInProgress(int64_t n) {
  if (n != SyncCounter.load()) return false;
  std::shared_lock lock(mu);
  return n == SyncCounter.load() && !Turtles.empty();
}

void TurtleSyncManager::ClearSync() {
  {
    std::unique_lock lock(mu);
    Turtles.clear();
  }
  // Woken after the lock is released, since a waiter that checks SyncInProgress needs the same
  // mutex. The counter is left alone: the empty set is what ends the cycle.
  syncmanager::WakeWaiters();
}

}  // namespace gq::types
