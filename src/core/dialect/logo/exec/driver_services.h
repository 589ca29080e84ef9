#pragma once
// What the driver core needs of the parts built around it (turtle world, executor, primitive
// registry, workspace), as small interfaces. Each has an inert default so that a driver works on
// its own; the real parts replace them through DriverServices.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/sole_holder.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
}  // namespace gq::types

namespace gq::types {
class VideoPalette;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;
struct CoroutineSeed;

// What a call needs to know of the turtle it addresses.
struct TurtleLookup {
  bool Exists = false;                    // the world holds the turtle, deleted or not
  bool Live = false;                      // it holds it and it is not deleted
  bool Restricted = false;                // its restriction table is not empty
  std::shared_ptr<types::Turtle> Turtle;  // the record; none until the world holds records
};

class TurtleWorld;

// A driver's answers about one turtle, as the world gave them at one count of its changes.
struct TurtleAnswers {
  const TurtleWorld* World = nullptr;
  uint64_t Version = 0;
  TurtleLookup Lookup;
  types::LogoVarTablePtr Globals;
};

// The primitives by lower-cased name. Every write takes a fresh stamp from one process-wide
// count, so two tables (or one table at two times) with the same stamp hold the same records;
// readers that keep something built from the table compare stamps instead of walking it.
//
// A copy shares the other table's map until either is written to; the writer then takes a copy
// of its own, so a table shared by many drivers never changes under any of them. A table is
// written to by one thread at a time, as before.
class CommandTable {
 public:
  // Copies allocate as usual; a table filed in a block (FileInBlock) keeps its nodes there.
  using Map = std::pmr::unordered_map<std::string, CommandSpecPtr>;
  using const_iterator = Map::const_iterator;

  CommandTable() : map_(EmptyMap()) {}
  CommandTable(const CommandTable&) = default;
  CommandTable& operator=(const CommandTable&) = default;
  // The table moved from is left empty with its own stamp, not the one its records went away
  // with.
  CommandTable(CommandTable&& other) noexcept : map_(std::move(other.map_)), stamp_(other.stamp_) {
    other.map_ = EmptyMap();
    other.stamp_ = NextStamp();
  }
  CommandTable& operator=(CommandTable&& other) noexcept {
    if (this != &other) {
      map_ = std::move(other.map_);
      stamp_ = other.stamp_;
      other.map_ = EmptyMap();
      other.stamp_ = NextStamp();
    }
    return *this;
  }

  template <class Key>
  const_iterator find(const Key& key) const {
    return map_->find(key);
  }
  template <class Key>
  bool contains(const Key& key) const {
    return map_->contains(key);
  }
  template <class Key>
  const CommandSpecPtr& at(const Key& key) const {
    return map_->at(key);
  }
  const_iterator begin() const { return map_->begin(); }
  const_iterator end() const { return map_->end(); }
  size_t size() const { return map_->size(); }
  bool empty() const { return map_->empty(); }
  void reserve(size_t n) { Own().reserve(n); }
  // Makes the table an empty one with room for about `keys` keys, whose nodes are carved from
  // blocks of memory held with the map rather than allocated one by one: for a table filed once
  // with many keys. The room of a replaced or erased key comes back only with the map.
  void FileInBlock(size_t keys);

  // Files `spec` under `key`, replacing what was there.
  void Set(std::string key, CommandSpecPtr spec) {
    Own().insert_or_assign(std::move(key), std::move(spec));
    stamp_ = NextStamp();
  }
  // The same for a key given as a view: the key's string is made once, in its node, and hashed
  // once.
  void Set(std::string_view key, const CommandSpecPtr& spec) {
    auto [it, added] = Own().emplace(std::piecewise_construct, std::forward_as_tuple(key),
                                     std::forward_as_tuple(spec));
    if (!added) it->second = spec;
    stamp_ = NextStamp();
  }
  void Set(const char* key, const CommandSpecPtr& spec) { Set(std::string_view(key), spec); }
  void Erase(const std::string& key) {
    Own().erase(key);
    stamp_ = NextStamp();
  }
  uint64_t Stamp() const { return stamp_; }
  // Whether the table's map is another table's as well (none has been written to since).
  bool SharesMapWith(const CommandTable& other) const { return map_ == other.map_; }

 private:
  static uint64_t NextStamp() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }
  // Held by every empty table, and so never written to.
  static const std::shared_ptr<Map>& EmptyMap() {
    static const std::shared_ptr<Map> empty = std::make_shared<Map>();
    return empty;
  }
  // The map, made this table's alone first when another table holds it too.
  Map& Own() {
    if (!types::SoleHolder(map_)) map_ = std::make_shared<Map>(*map_);
    return *map_;
  }
  std::shared_ptr<Map> map_;
  uint64_t stamp_ = NextStamp();
};

// What a driver holds of a record whose handler it makes for itself (OwnPrimitiveSource).
struct OwnPrimitive {
  CommandContextFunc Handler;
  std::shared_ptr<TakingFunction> Taker;  // when the handler is a TakingCallHandler
  bool Made = false;
};

// The makers of the handlers that the records of a table shared by many drivers leave to each
// driver: a command or function object keeps the state of its calls (its stack, its input
// bounds), so each driver makes its own on its first call of the record (OwnHandler). A record
// names its source and slot; the source outlives every record that names it.
class OwnPrimitiveSource : public std::enable_shared_from_this<OwnPrimitiveSource> {
 public:
  using Helpers = std::unordered_map<std::string, std::shared_ptr<void>>;
  virtual ~OwnPrimitiveSource() = default;
  virtual size_t OwnCount() const = 0;
  // Makes the slot's handler for the driver. The helpers are the driver's, kept for all the
  // slots of this source it makes.
  virtual void MakeOwn(LogoDriver& driver, uint32_t slot, OwnPrimitive& out,
                       Helpers& helpers) const = 0;
};

// The handler a shared record holds in place of a driver's own: it finds the calling driver's,
// making it on the driver's first call.
struct OwnHandler {
  const OwnPrimitiveSource* Source = nullptr;
  uint32_t Slot = 0;
  Result<types::TokenPtr> operator()(LogoDriver& driver, types::Turtle* turtle,
                                     const std::string& name, const types::TokenList& left,
                                     const types::TokenList& right) const;
};

// What a "vectorjs" document holds besides the vectors: the turtle whose vectors alone go in
// (empty: every turtle), the creator, title and description, and the program's source lines.
struct VectorsDocument {
  // The vector layer's palette, which the document lists; none writes no palette.
  std::shared_ptr<const types::VideoPalette> Palette;
  std::string Filter;
  std::string Creator, Title, Description;
  std::vector<std::string> Sources;
};

// The turtles of the world, as far as variables need them.
class TurtleWorld {
 public:
  virtual ~TurtleWorld() = default;
  // The turtle's global and property tables; none for a missing or deleted turtle.
  virtual types::LogoVarTablePtr Globals(const std::string& turtle) = 0;
  virtual types::LogoVarTablePtr Properties(const std::string& turtle) = 0;
  // The name of the current camera turtle, which the word prefix "cam" stands for.
  virtual std::string CameraTurtle() = 0;
  // The turtle as a call sees it. The default knows a turtle by its global table.
  virtual TurtleLookup Lookup(const std::string& turtle);
  // Lookup and Globals together, for a world that answers both from one search.
  virtual TurtleLookup LookupWithGlobals(const std::string& turtle,
                                         types::LogoVarTablePtr& globals) {
    globals = Globals(turtle);
    return Lookup(turtle);
  }
  // A count that changes whenever an answer of Globals, Properties or Lookup may change, so that
  // a caller may keep the answers while it stays the same. 0: the world keeps no count and every
  // answer must be asked for again.
  virtual uint64_t Version() const { return 0; }
  // Whether a restricted turtle's table allows the primitive (as written).
  virtual bool Allows(const std::string& /*turtle*/, const std::string& /*primitive*/) {
    return true;
  }
  // Files the lower-cased primitive in the turtle's restriction table; Unrestrict gives the
  // turtle a new empty table.
  virtual Status Restrict(const std::string& /*turtle*/, const std::string& /*primitive*/) {
    return Fail("restrictions are not available");
  }
  virtual void Unrestrict(const std::string& /*turtle*/) {}
  // The turtle's statement history, newest last, at most kStatementHistory entries.
  static constexpr size_t kStatementHistory = 1000;
  virtual void AddStatementHistory(const std::string& /*turtle*/, const std::string& /*text*/) {}
  virtual std::vector<std::string> StatementHistory(const std::string& /*turtle*/) { return {}; }
  // Whether SetPendingCtx does anything, so that callers skip building the context when not.
  virtual bool TracksContext() const { return false; }
  // The command the turtle is executing, which it copies into the commands it records meanwhile;
  // no inputs clears it.
  virtual void SetPendingCtx(const std::string& /*turtle*/, const std::string& /*name*/,
                             const types::TokenList* /*inputs*/) {}
  // Appends a command of the kind to the turtle's track and renders the world. Inert until the
  // world keeps tracks: nothing is recorded.
  virtual Status AddCommand(const std::string& /*turtle*/, int32_t /*kind*/, float /*floatValue*/,
                            int64_t /*intValue*/) {
    return {};
  }
  // Appends commands of the kinds, without values, in order and renders the world once; a refused
  // render withdraws them all. The default adds them one at a time.
  virtual Status AddCommands(const std::string& turtle, std::span<const int32_t> kinds) {
    for (const int32_t kind : kinds) {
      if (auto s = AddCommand(turtle, kind, 0, 0); !s) return s;
    }
    return {};
  }
  // The names of the live turtles, in the world's render order. Empty until the world holds
  // records.
  virtual std::vector<std::string> TurtleNames() { return {}; }
  // The background colour (red, green, blue, alpha) of the world's current space; none until
  // the world keeps one.
  virtual std::optional<std::array<uint8_t, 4>> BGColor() { return std::nullopt; }
  virtual void SetBGColor(std::array<uint8_t, 4> /*rgba*/) {}
  // How many commands of the turtle's track carry the statement that recorded them, and those
  // statements of the last n commands in track order. Empty until the world keeps tracks.
  virtual int64_t TrackSize(const std::string& /*turtle*/) { return 0; }
  virtual std::vector<types::TokenListPtr> StatementContexts(const std::string& /*turtle*/,
                                                             int64_t /*n*/) {
    return {};
  }

  // ---- turtles as the workspace loaders manage them ----
  // The names of the live turtles, in the world's order.
  virtual std::vector<std::string> GetTurtleIDs() { return {}; }
  virtual bool Exists(const std::string& turtle) { return Lookup(turtle).Exists; }
  // Finds the turtle, or makes it while TurtleCanCreate is on.
  virtual Status GetTurtleOrCreate(const std::string& /*turtle*/) { return Fail("no such turtle"); }
  // Marks the turtle deleted with its tables; PurgeTurtles removes the marked ones.
  virtual void EraseTurtle(const std::string& /*turtle*/) {}
  // Reads and drops every message waiting in the turtle's message queue. Turtles get queues with
  // the message primitives; until then there is nothing to drain.
  virtual void DrainTurtle(const std::string& /*turtle*/) {}
  virtual void PurgeTurtles(bool /*redraw*/) {}
  // Puts the turtle back to its start state with a fresh track. Inert until the world keeps tracks.
  virtual void InitReset(const std::string& /*turtle*/) {}
  // The near-missile trigger flag and threshold of an owner. Inert until the world has missiles.
  virtual void SetMissileNearTrigger(const std::string& /*owner*/, bool /*on*/) {}
  virtual double MissileThreshold(const std::string& /*owner*/) { return 0; }
  virtual void SetMissileThreshold(const std::string& /*owner*/, double /*threshold*/) {}
  virtual void ClearTextures() {}

  // ---- spaces: "home" always exists; every turtle is in one space ----
  struct SpaceRow {
    std::string Name;
    std::vector<std::string> Turtles;
  };
  // Every defined space, an empty one too, with its live turtles.
  virtual std::vector<SpaceRow> ListSpaces() { return {SpaceRow{"home", GetTurtleIDs()}}; }
  virtual Status AddSpace(const std::string& /*name*/) { return Fail("spaces are not available"); }
  virtual Status RemoveSpace(const std::string& /*name*/) {
    return Fail("spaces are not available");
  }
  virtual Status SetSpace(const std::string& /*turtle*/, const std::string& /*name*/) {
    return Fail("spaces are not available");
  }
  // Removes every space but "home" and moves every turtle there.
  virtual void ClearSpaces() {}

  // ---- assets and exports ----
  // Whether an image of the name is loaded. No image store until the world keeps one.
  virtual bool HasImage(const std::string& /*name*/) { return false; }
  // The scene as a "vectorjs" document; fails until the world can write one.
  virtual Result<std::string> EncodeVectors(const VectorsDocument& /*doc*/) {
    return Fail("vector export not available");
  }
  // The names of the plots, sorted. None until the world keeps plots.
  virtual std::vector<std::string> ListGrids() { return {}; }

  // ---- the world's side of reset, initialize and resetspace; inert until the world resets ----
  // While on, no turtle hatches anywhere.
  virtual void BlockHatching(bool /*on*/) {}
  // Rebuilds the turtle table from new "snappy", "verire" and "libby" (putting the system turtles
  // back unless at system level); the turtles it listed are made anew with their frozen tracks
  // (RestoreFrozen hands a dropped turtle's back until the next reset), and "verire" and the
  // camera start from a clear screen.
  virtual void ResetAll(bool /*system*/) {}
  virtual void RestoreFrozen(const std::string& /*turtle*/) {}
  // Resets the turtles of one space.
  virtual void ResetSpace(const std::string& /*space*/, bool /*system*/) {}
  // Gives the turtle its start model ("verire" its own, every other the standard turtle).
  virtual void ResetModel(const std::string& /*turtle*/) {}
  virtual void RemoveMissiles() {}
  virtual void CamInit() {}
  // Whether the world holds exactly "libby", "verire" and "snappy" (and "systemlib" when
  // allowed), each at home with at most one command.
  virtual bool Settled(bool /*allowSystemLib*/) { return true; }
  // The closing step of a reset: the camera's and "verire"'s screens cleared and published,
  // "verire" with its own model.
  virtual void FinishReset() {}
};

// A world of named turtles holding only their tables; it starts with "verire" and "snappy".
// Stands in until the vector buffer provides the turtles. Safe between threads.
class SimpleTurtleWorld : public TurtleWorld {
 public:
  SimpleTurtleWorld();
  types::LogoVarTablePtr Globals(const std::string& turtle) override;
  types::LogoVarTablePtr Properties(const std::string& turtle) override;
  std::string CameraTurtle() override { return "snappy"; }
  TurtleLookup Lookup(const std::string& turtle) override;
  uint64_t Version() const override { return version_.load(std::memory_order_acquire); }
  void AddTurtle(const std::string& name);
  void RemoveTurtle(const std::string& name);
  bool Allows(const std::string& turtle, const std::string& primitive) override;
  Status Restrict(const std::string& turtle, const std::string& primitive) override;
  void Unrestrict(const std::string& turtle) override;
  void AddStatementHistory(const std::string& turtle, const std::string& text) override;
  std::vector<std::string> StatementHistory(const std::string& turtle) override;

  std::vector<std::string> GetTurtleIDs() override;
  bool Exists(const std::string& turtle) override;
  Status GetTurtleOrCreate(const std::string& turtle) override;
  void EraseTurtle(const std::string& turtle) override;
  std::vector<SpaceRow> ListSpaces() override;
  Status AddSpace(const std::string& name) override;
  Status RemoveSpace(const std::string& name) override;
  Status SetSpace(const std::string& turtle, const std::string& name) override;
  void ClearSpaces() override;

 private:
  std::atomic<uint64_t> version_{1};
  struct Tables {
    types::LogoVarTablePtr globals, props;
    std::string space = "home";
    int64_t order = 0;
    std::unordered_map<std::string, bool> restrictions;
    std::vector<std::string> history;
    size_t historyStart = 0;  // entries before it are dropped
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Tables> turtles_;
  std::vector<std::string> spaces_{"home"};  // in the order defined
  int64_t nextOrder_ = 0;
};

// The statement collector: cuts a token stream into statements by the signatures of its words.
// The default is the executor's own (LogoDriver::StreamCollectRight); tests replace it.
class StatementCollector {
 public:
  virtual ~StatementCollector() = default;
  struct Collected {
    std::vector<types::TokenListPtr> Statements;
    int64_t Position = 0;
    std::optional<Error> Err;
  };
  virtual Collected StreamCollectRight(LogoDriver& driver, const types::TokenListPtr& stream,
                                       int64_t position, int64_t count);
  // Whether the lower-cased word's input count is known when statements are cut: a primitive, a
  // procedure of the turtle or the pending definition. Other words are cut as taking none.
  virtual bool KnowsWord(LogoDriver& driver, const std::string& turtle, const std::string& word);
};

// The primitive registry. The inert default registers nothing.
class PrimitiveRegistry {
 public:
  virtual ~PrimitiveRegistry() = default;
  virtual void RegisterFuncs(LogoDriver&, CommandTable&) {}
};

// One logoroutine as the host lists it: State is "created", "running", "paused", "dying",
// "dead" or "error"; DriverPaused tells whether its driver is paused.
struct CoroutineInfo {
  std::string Id;
  std::string Turtle;
  std::string State;
  bool DriverPaused = false;
  bool System = false;
  types::TokenListPtr Command;
};

// The workspace and host side: break keys, reboots, the transcript, the help text, the console's
// line input, logoroutines and the rendering of values. Inert: no break, no reboot, no
// transcript, no help, empty input lines, no logoroutines, and the plain rendering of
// RenderObject (driverexpr.h).
class DriverHost {
 public:
  virtual ~DriverHost() = default;
  virtual bool HasCBreak(LogoDriver&) { return false; }
  // A count that the party queueing break keys keeps, zero whenever HasCBreak says false: the run
  // loop reads it inline before every statement and asks HasCBreak only while it is not zero.
  // Null: HasCBreak is asked every time.
  const std::atomic<std::size_t>* BreakWatch = nullptr;
  virtual bool HasReboot(LogoDriver&) { return false; }
  virtual void TsOut(LogoDriver&, const std::string&) {}
  // Console text for the readers of the console's output other than its screen.
  virtual void TapOutput(LogoDriver&, const std::string&) {}
  // Output for the driver's selected writer (a file or a channel); false leaves it to the screen.
  virtual bool WriteOutput(LogoDriver&, const std::string&) { return false; }
  // The split of the text window after a stop of the main driver.
  virtual void CheckSplit(LogoDriver&) {}

  // The workspace side of definitions and erasures. Inert: nothing is sent, saved or run.
  // The workspace text to the window side and the browser editor: LogoUpdateAllSave when save
  // is set (after an interactive definition), else LogoUpdateAll.
  virtual void PublishWorkspace(LogoDriver&, bool /*save*/) {}
  // One procedure's new state (LogoUpdateProc).
  virtual void PublishProc(LogoDriver&, const std::string& /*name*/,
                           const std::string& /*turtle*/) {}
  // The gyrodeck's autosave.
  virtual void SaveSpace(LogoDriver&) {}
  // A command for the window's user interface (GQUICommand).
  virtual void SendUICommand(LogoDriver&, const std::string&) {}
  // Files a trigger whose action procedure was built, creating its turtle when missing.
  virtual Status RegisterTrigger(LogoDriver&, const std::string& /*key*/,
                                 const std::string& /*name*/, const std::string& /*mode*/,
                                 const types::LogoProcPtr& /*action*/,
                                 const std::string& /*turtle*/, const types::TokenPtr& /*args*/) {
    return {};
  }
  // Runs a line through the dialect's line entry, as if typed.
  virtual Status RunLine(LogoDriver&, const std::string&) { return {}; }
  // Runs the work on the driver's own thread, between its lines; here at once on the caller's.
  virtual void RunOnSlot(LogoDriver&, std::function<void()> work) { work(); }
  // Erases every turtle of the world with all it owns and has the world publish itself again.
  virtual void EraseAllTurtles(LogoDriver&) {}
  // The usage line of a primitive in the help text.
  virtual std::optional<std::string> SearchHelpUsage(LogoDriver&, const std::string& /*name*/) {
    return std::nullopt;
  }
  // One line typed on the text screen, without its end, and the cursor shown again.
  virtual std::string GetCRTLine(LogoDriver&) { return {}; }
  virtual void TextShowCursor(LogoDriver&) {}
  // Starts a logoroutine running the commands on a driver inherited from this one; its id.
  virtual Result<std::string> SpawnCoroutine(LogoDriver&, const types::TokenListPtr& /*commands*/,
                                             bool /*system*/) {
    return Fail("logoroutines are not available");
  }
  // The same from a thread other than the driver's: what the routine inherits (its turtle and
  // variables) was taken on the driver's own thread, when the caller armed it.
  virtual Result<std::string> SpawnCoroutineSeeded(LogoDriver&, const CoroutineSeed& /*seed*/,
                                                   const types::TokenListPtr& /*commands*/,
                                                   bool /*system*/) {
    return Fail("logoroutines are not available");
  }
  // Parses the command text on a new logoroutine's own driver and starts it; from any thread.
  // Its turtle is the one the driver last published; it inherits no variables.
  virtual Result<std::string> SpawnCoroutineText(LogoDriver&, const std::string& /*text*/,
                                                 bool /*system*/) {
    return Fail("logoroutines are not available");
  }
  // Whether the logoroutine still runs.
  virtual bool GetCoroutine(LogoDriver&, const std::string& /*id*/) { return false; }
  // Stops the system logoroutine of the id.
  virtual Status KillCoroutineSystem(LogoDriver&, const std::string& /*id*/) {
    return Fail("logoroutines are not available");
  }
  // Every logoroutine of the driver, ordinary and system ones. None by default.
  virtual std::vector<CoroutineInfo> ListCoroutines(LogoDriver&) { return {}; }
  // Stops every logoroutine the turtle owns but the calling driver's own; system ones too at
  // system level.
  virtual void StopCoroutinesOwnedBy(LogoDriver&, const std::string& /*turtle*/, bool /*system*/) {}
  // The note tempo and whether the tracker song that notes go to is playing. Until the tracker
  // side fills them in: the usual tempo, and no song.
  virtual int64_t NoteTempo(LogoDriver&) { return 120; }
  virtual bool NotesPlaying(LogoDriver&) { return false; }
  // Runs fire once on a timer thread after the delay, unless the timers are cancelled first.
  virtual Status StartTimer(LogoDriver&, std::chrono::nanoseconds /*delay*/,
                            std::function<void()> /*fire*/) {
    return Fail("timers are not available");
  }
  // The reset commands (reset, initialize, resetspace, told apart by name) over the world and
  // the workspace. Inert until the workspace side fills it in.
  virtual Status ResetWorld(LogoDriver&, const std::string& /*name*/) { return {}; }
  // A value as Logo text (lists in their brackets, or without marks in print mode), and as the
  // user sees it in messages.
  virtual std::string DumpObjectStruct(LogoDriver&, const types::TokenPtr& t, bool printMode);
  virtual std::string DumpObjectStructView(LogoDriver&, const types::TokenPtr& t, bool printMode);
};

struct DriverServices {
  std::shared_ptr<TurtleWorld> World;
  std::shared_ptr<StatementCollector> Collector;
  std::shared_ptr<PrimitiveRegistry> Registry;
  std::shared_ptr<DriverHost> Host;
};

// Services with every part not given filled by its default.
DriverServices WithDefaults(DriverServices services);

}  // namespace gq::logo
