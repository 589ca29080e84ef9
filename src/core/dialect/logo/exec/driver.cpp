/*
 * Builds, pools and registers Logo drivers, and carries their output and procedure look-ups. A
 * fresh driver starts with a family record of its own; an inheriting one is built or taken from a
 * pool and then pointed at its parent's record, which holds the procedure store and its lock. Text
 * passes from PutStr through EmitText to EmitNow and may be kept back at either of the first two.
 * Procedure searches read the store under a shared lock, with a per-driver memory of recent
 * answers in front. The driver registry and the shared variable table are process-wide, each
 * behind its own mutex.
 */
#include "core/dialect/logo/exec/driver.h"

#include "core/dialect/logo/exec/bale.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/logo_grammar.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "random/thread_random.h"

namespace gq::logo {
namespace {

using types::TokenType;

// A function-local static is built on first use, and safely so when threads race, so the registry
// works whatever order static objects start in.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
// Holds strong pointers: a registered driver stays alive until DeregisterDriver removes it. Touch
// the map only with RegistryMutex held.
std::unordered_map<std::string, LogoDriverPtr>& Registry() {
  static std::unordered_map<std::string, LogoDriverPtr> r;
  return r;
}

std::mutex& SharedVarsMutex() {
  static std::mutex m;
  return m;
}
types::LogoVarTablePtr& SharedVarsSlot() {
  static types::LogoVarTablePtr table = types::NewLogoVarTable();
  return table;
}

// Made at start-up, before any driver.
[[maybe_unused]] const bool kSharedMade = (SharedVarsSlot(), true);

// Fills in a driver that has just been constructed. The services must be completed before the
// registry among them is used to fill the command table, and the driver must already have its
// Family record.
void BuildFresh(LogoDriver& d, std::shared_ptr<const parcel::Lexer> lexer,
                DriverServices services) {
  // Three groups of four letters joined by dashes, 14 characters in all, in the shape
  // abcd-efgh-ijkl. It is the key the driver gets in the registry.
  d.ID = random::RandomLetters(4) + "-" + random::RandomLetters(4) + "-" + random::RandomLetters(4);
  d.lexer = std::move(lexer);
  d.services = WithDefaults(std::move(services));
  d.InstallStack(std::make_shared<LogoStack>());
  auto top = std::make_shared<LogoScope>();
  top->Turtle = "verire";
  d.S = top;
  d.CurrentStream = types::NewTokenList();
  d.SleepInterval = std::chrono::nanoseconds(0);
  d.CoroutineId = "zizedo";
  d.turtleId = "verire";
  for (const char* name : {"verire", "snappy", "libby"}) {
    d.VirtualFunc[name] = types::NewToken(TokenType::IDENTIFIER, name);
  }
  d.services.Registry->RegisterFuncs(d, d.CommandTable);
  {
    // Only these two tables are made here. A table that is absent from the store is read as having
    // no entries, so libby and systemlib need none for the searches to work.
    std::unique_lock lock(*d.Family->procMutex);
    (*d.Family->Procs)["snappy"] = std::make_shared<types::ProcManager>();
    (*d.Family->Procs)["verire"] = std::make_shared<types::ProcManager>();
  }
  // Room for three words: a fourth TryPush before any TryPop returns false and the word is not
  // queued.
  d.Commands = std::make_shared<CommandQueue>(3);
}

}  // namespace

// Never waits for room; the caller learns from false that the queue is full. The count is stored
// while the lock is held, so it follows the order in which the queue changes.
bool CommandQueue::TryPush(std::string word) {
  std::lock_guard lock(mutex_);
  if (words_.size() >= capacity_) return false;
  words_.push_back(std::move(word));
  count_.store(words_.size(), std::memory_order_release);
  return true;
}

std::optional<std::string> CommandQueue::TryPop() {
  // Polled between statements: an empty queue is seen without the lock.
  if (count_.load(std::memory_order_acquire) == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  // Checked again under the lock, because another consumer may have taken the last word after the
  // count was read.
  if (words_.empty()) return std::nullopt;
  auto word = std::move(words_.front());
  words_.pop_front();
  count_.store(words_.size(), std::memory_order_release);
  return word;
}

size_t PSAKeyHash::operator()(const PSAKey& k) const {
  const size_t h =
      std::hash<std::string>{}(k.ScopeTurtle) * 31 + std::hash<std::string>{}(k.ScopeProc);
  return h * 131 + static_cast<size_t>(k.ScopeLine) * 17 + static_cast<size_t>(k.ScopeStmt);
}

// Throws when the grammar does not load, so a returned lexer always has its grammar.
std::shared_ptr<parcel::Lexer> NewLogoLexer(parcel::GrammarDriver* driver) {
  auto lexer = std::make_shared<parcel::Lexer>(driver);
  if (auto loaded = lexer->LoadString(logoSpec); !loaded) {
    throw Abort("Logo grammar: " + loaded.error().Message);
  }
  return lexer;
}

LogoDriverPtr NewLogoDriver(std::shared_ptr<const parcel::Lexer> lexer, DriverServices services) {
  auto d = std::make_shared<LogoDriver>();
  BuildFresh(*d, std::move(lexer), std::move(services));
  // Set last, once the driver is complete. The destructor asks whether this reference has expired
  // to decide if the family is to be taken down.
  d->Family->Main = d;
  return d;
}

// The child ends up in the parent's family, with the parent's reader, writer, API client, pace and
// current turtle. With copyScope it also gets variables: the parent's local ones if localOnly is
// set, otherwise the flattened view.
LogoDriverPtr NewLogoDriverInherit(const LogoDriverPtr& parent, bool copyScope, bool localOnly,
                                   DriverPool* pool) {
  // A pooled driver keeps the lexer and services of its pool; only one built here takes the
  // parent's. Either way the family it came with is replaced just below.
  LogoDriverPtr d = pool ? pool->Get() : NewLogoDriver(parent->lexer, parent->services);
  // The family's record itself, so that whatever the family shares (procedures, bales, the
  // routine registries, message queues, channels and their locks) reaches the child at once.
  d->Family = parent->Family;
  d->callerIndex.reset();
  d->writer = parent->writer;
  d->reader = parent->reader;
  d->APIClient = parent->APIClient;
  d->SleepInterval = parent->SleepInterval;
  d->SetTurtle(parent->GetTurtle());
  if (copyScope)
    d->InheritedScope = localOnly ? parent->GetLocalVars() : parent->GetFlattenedVars();
  return d;
}

// Hands out the driver that has waited longest, or builds one when none waits. The reset happens
// here and not in Put, so a returned driver keeps its old state, and what that state refers to,
// until it is taken again.
LogoDriverPtr DriverPool::Get() {
  std::lock_guard lock(mutex_);
  if (!drivers_.empty()) {
    auto d = std::move(drivers_.front());
    drivers_.pop_front();
    d->Zero();
    return d;
  }
  return NewLogoDriver(lexer_, services_);
}

void DriverPool::Put(LogoDriverPtr driver) {
  std::lock_guard lock(mutex_);
  drivers_.push_back(std::move(driver));
}

void RegisterDriver(const LogoDriverPtr& driver) {
  std::lock_guard lock(RegistryMutex());
  Registry()[driver->ID] = driver;
}

// The returned pointer is a share of its own, so the driver outlives a deregistration that happens
// after the lock is released. An unknown id gives null and false.
std::pair<LogoDriverPtr, bool> GetDriver(const std::string& id) {
  std::lock_guard lock(RegistryMutex());
  const auto it = Registry().find(id);
  if (it == Registry().end()) return {nullptr, false};
  return {it->second, true};
}

void DeregisterDriver(const LogoDriverPtr& driver) {
  std::lock_guard lock(RegistryMutex());
  const auto it = Registry().find(driver->ID);
  // The pointer is compared as well as the ID, so a different driver since registered under the
  // same ID is left in place.
  if (it != Registry().end() && it->second == driver) Registry().erase(it);
}

// The lock covers only the fetching of the pointer, not later use of the table. A caller that
// keeps the pointer across ResetSharedVars goes on with the old table.
types::LogoVarTablePtr SharedVars() {
  std::lock_guard lock(SharedVarsMutex());
  return SharedVarsSlot();
}

void ResetSharedVars() {
  auto fresh = types::NewLogoVarTable();
  std::lock_guard lock(SharedVarsMutex());
  SharedVarsSlot() = std::move(fresh);
}

LogoDriver::LogoDriver() = default;
LogoDriver::~LogoDriver() {
  // Once the family's main driver is gone, the bales and hatchling managers, which hold drivers
  // of the family themselves, go too; otherwise the family would keep itself alive.
  if (Family && Family->Main.expired()) {
    ShutDownBales(*Family);
    ClearHatchlingManagers(*this);
  }
}

// A null stack stands for a new empty one. The old stack is detached from the size mirror first,
// so that it can no longer write this driver's mirror; installing the same stack again skips that
// step.
void LogoDriver::InstallStack(LogoStackPtr stack) {
  if (!stack) stack = std::make_shared<LogoStack>();
  if (Stack && Stack != stack) Stack->SetMirror(nullptr);
  Stack = std::move(stack);
  Stack->SetMirror(stackSizeMirror_);
  HandlersChanged();
}

// Collects the lexer's matches in Buffer in the order they arrive, leaving out those marked to be
// ignored. It never reports a failure.
Status LogoDriver::OnTokenRecognized(const parcel::TokenMatchResult& match) {
  if (!match.Ignore) Buffer.push_back(match);
  return {};
}

// GetTurtle reads the scope without a lock, so the name is copied under publishedMu_ for readers
// elsewhere. PublishedTurtle therefore gives the name as of the last publication, which may lag
// behind SetTurtle.
void LogoDriver::PublishTurtle() {
  std::string name = GetTurtle();
  std::lock_guard lock(publishedMu_);
  publishedTurtle_ = std::move(name);
}

std::string LogoDriver::PublishedTurtle() const {
  std::lock_guard lock(publishedMu_);
  return publishedTurtle_;
}

std::string LogoDriver::GetTurtle() const { return S ? S->Turtle.Text() : turtleId; }

// Writes to the place GetTurtle reads: the current scope if there is one, else turtleId. With a
// scope present, turtleId stays as it was.
void LogoDriver::SetTurtle(const std::string& name) {
  if (S) {
    S->Turtle = name;
  } else {
    turtleId = name;
  }
}

void LogoDriver::EmitText(const std::string& text, bool screen) {
  if (holdText_ && screen) {
    heldText_ += text;
    // Records where each piece stops: holding "ab" and then "cde" leaves the text "abcde" with
    // ends 2 and 5.
    heldEnds_.push_back(static_cast<uint32_t>(heldText_.size()));
    if (heldText_.size() >= kMaxHeldText) SendHeldText();
    return;
  }
  // Held text is older, so it goes out before anything that is sent directly; otherwise the output
  // would change order.
  if (!heldText_.empty()) SendHeldText();
  EmitNow(text, screen);
}

void LogoDriver::SendHeldText() {
  std::string text;
  std::vector<uint32_t> ends;
  // Both buffers are emptied before the output call, so text emitted while it runs starts a new
  // batch instead of being added to the one being sent.
  text.swap(heldText_);
  ends.swap(heldEnds_);
  heldStatements_ = 0;
  EmitNow(text, true, ends);
  // The buffers are kept for the next statements.
  if (heldText_.empty()) {
    text.clear();
    ends.clear();
    heldText_.swap(text);
    heldEnds_.swap(ends);
  }
}

// Sends the text to its destination and to the transcript under the family's output lock, so
// pieces from different drivers do not mix and the transcript keeps the same order. The halt flag
// is looked at only when the lock is taken by someone else; a halted driver that finds it free
// still prints.
void LogoDriver::EmitNow(const std::string& text, bool screen, std::span<const uint32_t> ends) {
  // The lock is waited for in steps, so that a halted driver never hangs on a console that
  // another driver holds (in a paging prompt, say); its text is then dropped.
  std::unique_lock lock(Family->outMu, std::defer_lock);
  while (!lock.try_lock()) {
    if (HaltImmediate.load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  // A selected writer takes the text instead of the screen; the transcript gets it either way.
  if (writer.empty() || !services.Host->WriteOutput(*this, text)) {
    if (ent && !SuppressConsole) {
      // Piece ends matter only when there are at least two pieces; a single one goes out as a
      // plain string.
      if (screen && ends.size() > 1) {
        ent->PutPieces(text, ends);
      } else if (screen) {
        ent->PutStr(text);
      } else {
        services.Host->TapOutput(*this, text);
      }
    }
  }
  services.Host->TsOut(*this, text);
}

// The row end is sent as non-screen text: the console entity is not asked to print it, but the
// host's tap or a selected writer gets it, and so does the transcript.
void LogoDriver::PutRowEnd() {
  // After what a line-buffered driver still keeps, which is the row's text.
  if (LineBuffered) FlushOutput();
  EmitText("\r\n", false);
}

void LogoDriver::PutStr(const std::string& text) {
  if (!LineBuffered) return EmitText(text);
  // Whole lines go out; a long text without a line end goes out when it is this large.
  constexpr size_t kMaxPending = 4096;
  pendingLine_ += text;
  // Either character ends a line. With "ab" pending and "c\r\nde" arriving, the last one is at
  // index 4, so the five characters "abc\r\n" go out and "de" stays pending.
  const size_t cut = pendingLine_.find_last_of("\r\n");
  if (cut == std::string::npos && pendingLine_.size() < kMaxPending) return;
  const size_t n = cut == std::string::npos ? pendingLine_.size() : cut + 1;
  std::string lines = pendingLine_.substr(0, n);
  pendingLine_.erase(0, n);
  EmitText(lines);
}

void LogoDriver::FlushOutput() {
  EndHeldText();
  if (pendingLine_.empty()) return;
  std::string rest;
  // Taken out of the member before it is emitted, so output made during the call cannot send the
  // same text twice.
  rest.swap(pendingLine_);
  EmitText(rest);
}

Status LogoDriver::APIWrite(const std::vector<uint8_t>& bytes) {
  if (!HasAPI()) return std::unexpected(ErrAPINotConnect);
  return APIClient->SendMessage(bytes);
}

Result<std::optional<uint8_t>> LogoDriver::APIRead() {
  if (!HasAPI()) return std::unexpected(ErrAPINotConnect);
  auto byte = APIClient->RecvByte();
  // A zero byte is reported just like no byte: success with an empty value. An error is returned
  // only when there is no API connection.
  if (!byte || *byte == 0) return std::optional<uint8_t>{};
  return std::optional<uint8_t>{*byte};
}

// An empty turtle name means the current one. With an empty fn the call only tests whether the
// turtle has a table.
Status LogoDriver::WithGlobals(const std::string& turtle, const TableFunc& fn) {
  auto table = services.World->Globals(turtle.empty() ? GetTurtle() : turtle);
  if (!table) return Fail(std::string(kNoSuchTurtle));
  return fn ? fn(table) : Status{};
}

Status LogoDriver::WithProps(const std::string& turtle, const TableFunc& fn) {
  auto table = services.World->Properties(turtle.empty() ? GetTurtle() : turtle);
  if (!table) return Fail(std::string(kNoSuchTurtle));
  return fn ? fn(table) : Status{};
}

bool LogoDriver::AskCBreak() { return services.Host->HasCBreak(*this); }
bool LogoDriver::HasReboot() { return services.Host->HasReboot(*this); }
// The host is asked about a reboot only when the halt flag is not already set.
bool LogoDriver::Abort() { return HaltImmediate.load() || HasReboot(); }

// Finds the sleep accumulator for the statement being run, told apart by turtle, procedure, line
// and statement. The duration is used only when the entry is new; an existing one is returned
// unchanged, with true.
std::pair<PositionalSleepAccumulator*, bool> LogoDriver::GetPSA(std::chrono::nanoseconds d) {
  PSAKey key;
  key.ScopeTurtle = S ? S->Turtle.Text() : turtleId;
  if (S) {
    key.ScopeProc = ShownProcName(*S);
    key.ScopeLine = S->ProcLine;
    key.ScopeStmt = S->ProcStmt;
  }
  if (auto it = PosSleepAccumulators.find(key); it != PosSleepAccumulators.end()) {
    return {&it->second, true};
  }
  auto [it, inserted] = PosSleepAccumulators.emplace(key, PositionalSleepAccumulator(key, d));
  return {&it->second, false};
}

// Clears the run state for another use. ID, lexer, services, command table and Family are not
// touched, so NewLogoDriverInherit still has to set the family.
void LogoDriver::Zero() {
  InstallStack(std::make_shared<LogoStack>());
  S = NewDummyLogoScope();
  HaltImmediate = false;
  CoroutineId = "zizedo";
  // Set directly because SetTurtle, called next, writes to the scope installed above and would
  // leave turtleId with the last user's name.
  turtleId = "verire";
  SetTurtle("verire");
  // This is 5 microseconds, where a newly built driver starts at zero; NewLogoDriverInherit
  // overwrites either with the parent's value.
  SleepInterval = std::chrono::nanoseconds(5000);
  PaceResetsSeen = PaceResets.load(std::memory_order_relaxed);
  pendingLine_.clear();
  CurrentBuffer.clear();
  CurrentStream = types::NewTokenList();
  resolveCache.clear();
  // A reused driver starts with no definition open, whatever its last user left.
  Open = {};
  LastErr.reset();
  StepExecMode = stepDisabled;
  reader.clear();
  writer.clear();
  ClearSavedRunState();
  State = lsStopped;
}

// Finds this driver's set for a source by the source's address, adding it on first use with one
// empty slot per primitive. The set shares ownership of the source, which must therefore already
// be held by a shared_ptr, or shared_from_this throws.
LogoDriver::OwnPrimitiveSet& LogoDriver::OwnSetOf(const OwnPrimitiveSource& source) {
  for (auto& set : ownPrims_) {
    if (set.Source.get() == &source) return set;
  }
  OwnPrimitiveSet& set = ownPrims_.emplace_back();
  set.Source = source.shared_from_this();
  set.Slots.resize(source.OwnCount());
  return set;
}

OwnPrimitive& LogoDriver::MakeOwnPrimitive(const OwnPrimitiveSource& source, uint32_t slot) {
  OwnPrimitiveSet& set = OwnSetOf(source);
  // Slots count from zero, so a source with five primitives accepts 0 to 4. The name is qualified
  // because a plain Abort here would find the member function.
  if (slot >= set.Slots.size()) throw gq::Abort("no such primitive slot");
  OwnPrimitive& own = set.Slots[slot];
  if (!own.Made) {
    // Made in a local first: a maker that fails leaves the slot to be tried again.
    OwnPrimitive made;
    source.MakeOwn(*this, slot, made, set.Helpers);
    made.Made = true;
    own = std::move(made);
  }
  return own;
}

// Takes over primitives made elsewhere without replacing anything this driver already has. Unmade
// entries and those past the source's count are passed over, and a helper whose name is already
// present is kept.
void LogoDriver::AdoptOwnPrimitives(const OwnPrimitiveSource& source,
                                    std::vector<OwnPrimitive> made,
                                    OwnPrimitiveSource::Helpers helpers) {
  OwnPrimitiveSet& set = OwnSetOf(source);
  for (size_t i = 0; i < made.size() && i < set.Slots.size(); ++i) {
    if (made[i].Made && !set.Slots[i].Made) set.Slots[i] = std::move(made[i]);
  }
  for (auto& [name, helper] : helpers) set.Helpers.try_emplace(name, std::move(helper));
}

// The handler carries only a source and a slot and asks the driver it is called with for the
// primitive, so the same handler used with two drivers reaches each one's own copy.
Result<types::TokenPtr> OwnHandler::operator()(LogoDriver& d, types::Turtle* turtle,
                                               const std::string& name,
                                               const types::TokenList& left,
                                               const types::TokenList& right) const {
  return d.OwnPrimitiveOf(*Source, Slot).Handler(d, turtle, name, left, right);
}

namespace {

// The searches of the store, which the caller holds locked; key and owner are lower-cased.
// The record under the key in the table, when the table has the key (an empty entry included).
const types::LogoProcPtr* KeyIn(const types::ProcManager* table, const std::string& key) {
  if (!table) return nullptr;
  const auto it = table->find(key);
  return it == table->end() ? nullptr : &it->second;
}

// KeyIn for the owner's table of the store.
const types::LogoProcPtr* EntryIn(const ProcStore& store, const std::string& owner,
                                  const std::string& key) {
  const auto table = store.find(owner);
  return table == store.end() ? nullptr : KeyIn(table->second.get(), key);
}

// The tables a search for a turtle's word reads: the turtle's own (none when the store has no
// entry for the turtle, empty when the entry is), libby's and systemlib's.
struct SearchTables {
  bool turtleKnown = false;
  const types::ProcManager* own = nullptr;
  const types::ProcManager* libby = nullptr;
  const types::ProcManager* systemlib = nullptr;
};

// An unknown owner returns before libby and systemlib are looked up, so even their words are not
// found for it. The pointers are borrowed from the store and hold only while the caller keeps its
// lock.
SearchTables TablesFor(const ProcStore& store, const std::string& owner) {
  static const std::string libbyName = "libby", systemlibName = "systemlib";
  const auto tableOf = [&store](const std::string& name) -> const types::ProcManager* {
    const auto it = store.find(name);
    return it == store.end() ? nullptr : it->second.get();
  };
  SearchTables t;
  const auto own = store.find(owner);
  if (own == store.end()) return t;
  t.turtleKnown = true;
  t.own = own->second.get();
  t.libby = tableOf(libbyName);
  t.systemlib = tableOf(systemlibName);
  return t;
}

// The turtle's own table, then libby's; a table's entry ends the search, an empty one too.
types::LogoProcPtr FuncOf(const SearchTables& t, const std::string& key) {
  if (!t.own) return nullptr;
  // Two levels of pointer separate "no such key" from "key with an empty entry". An empty entry in
  // the turtle's own table hides libby's word of that name here, whereas ProcOf passes over it and
  // searches on.
  const types::LogoProcPtr* p = KeyIn(t.own, key);
  if (!p) p = KeyIn(t.libby, key);
  return p ? *p : nullptr;
}

// The turtle's own table, libby's, then systemlib's; nothing for a turtle without a table.
types::LogoProcPtr ProcOf(const SearchTables& t, const std::string& key) {
  if (!t.turtleKnown) return nullptr;
  for (const types::ProcManager* table : {t.own, t.libby, t.systemlib}) {
    const types::LogoProcPtr* p = KeyIn(table, key);
    if (p && *p) return *p;
  }
  return nullptr;
}

types::LogoProcPtr FuncIn(const ProcStore& store, const std::string& owner,
                          const std::string& key) {
  return FuncOf(TablesFor(store, owner), key);
}

types::LogoProcPtr ProcIn(const ProcStore& store, const std::string& owner,
                          const std::string& key) {
  return ProcOf(TablesFor(store, owner), key);
}

}  // namespace

types::LogoProcPtr LogoDriver::GetFuncTurtle(const std::string& turtle, const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::shared_lock lock(*Family->procMutex);
  return FuncIn(*Family->Procs, types::LowerCase(turtle), key);
}

// Remembers answers by name as written, so "Foo" and "foo" take separate places, and failed
// searches are remembered too. The memory itself has no lock, so a driver must not be asked from
// two threads at once.
types::LogoProcPtr LogoDriver::GetProcTurtle(const std::string& turtle, const std::string& name) {
  if (!Family->procMutex || !Family->Procs) return LookUpProc(turtle, name);
  // Calls look the same few names up again and again; a look-up stays good until the store is
  // next written to, which every change of it does under the write lock.
  if (!keptLookups_) keptLookups_ = std::make_unique<KeptLookups>();
  KeptLookups& kept = *keptLookups_;
  // Read before the search. A write that lands in between leaves the answer marked with the older
  // count, and the next call then discards it.
  const uint64_t writes = Family->procMutex->Writes();
  // The addresses are compared besides the count because the driver can be moved to another
  // family, whose lock might show the same number of writes. A full memory is simply emptied and
  // begun again.
  if (kept.Writes != writes || kept.Store != Family->Procs.get() ||
      kept.BaleStore != Family->BaleProcs.get() || kept.Mutex != Family->procMutex.get() ||
      !SameText(kept.Bale, Bale) || kept.ByName.size() >= kKeptLookups) {
    kept.ByName.clear();
    kept.Store = Family->Procs.get();
    kept.BaleStore = Family->BaleProcs.get();
    kept.Mutex = Family->procMutex.get();
    kept.Writes = writes;
    kept.Bale = Bale;
  }
  auto [it, fresh] = kept.ByName.try_emplace(name);
  // One turtle is remembered per name; asking for the same name under another turtle searches
  // again and replaces the answer.
  if (!fresh && SameText(it->second.Turtle, turtle)) return it->second.Proc;
  types::LogoProcPtr proc = LookUpProc(turtle, name);
  it->second.Turtle = turtle;
  it->second.Proc = proc;
  return proc;
}

// The flag is true when the narrower GetFuncTurtle search found the procedure, and false when the
// wider one gave the answer, which may be null.
LogoDriver::NamedProc LogoDriver::FindNamedProc(const std::string& turtle,
                                                const std::string& name) {
  if (!Bale.empty() || !Family->procMutex || !Family->Procs) {
    if (auto proc = GetFuncTurtle(turtle, name)) return {std::move(proc), true};
    return {GetProcTurtle(turtle, name), false};
  }
  const std::string key = types::LowerCase(name);
  const std::string owner = types::LowerCase(turtle);
  // One lock spans both searches, so the store cannot change between them, and the names are
  // lower-cased just once.
  std::shared_lock lock(*Family->procMutex);
  const SearchTables tables = TablesFor(*Family->Procs, owner);
  if (auto proc = FuncOf(tables, key)) return {std::move(proc), true};
  return {ProcOf(tables, key), false};
}

types::LogoProcPtr LogoDriver::LookUpProc(const std::string& turtle, const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::shared_lock lock(*Family->procMutex);
  // Inside a bale the turtle is ignored: the bale's table is searched, then libby's, and
  // systemlib's is not. An empty entry in the bale's table does not stop the search.
  if (!Bale.empty()) {
    if (const types::LogoProcPtr* p = EntryIn(*Family->BaleProcs, types::LowerCase(Bale), key);
        p && *p)
      return *p;
    const types::LogoProcPtr* p = EntryIn(*Family->Procs, "libby", key);
    return p ? *p : nullptr;
  }
  return ProcIn(*Family->Procs, types::LowerCase(turtle), key);
}

// Names are stored in lower case, so adding "Foo" replaces "foo" of the same owner. The write lock
// is also what makes remembered look-ups go stale.
void LogoDriver::AddProc(const types::LogoProcPtr& proc) {
  const std::string owner = types::LowerCase(proc->Turtle.empty() ? GetTurtle() : proc->Turtle);
  std::unique_lock lock(*Family->procMutex);
  auto& table = (*Family->Procs)[owner];
  if (!table) table = std::make_shared<types::ProcManager>();
  (*table)[types::LowerCase(proc->Name)] = proc;
}

namespace {

// Iterative, so that deeply nested lists cannot exhaust the native stack.
void AppendDisplay(const types::TokenPtr& root, std::string& out) {
  struct Frame {
    const types::TokenList* list;
    size_t next;
  };
  std::vector<Frame> frames;
  const auto open = [&](const types::TokenPtr& t) {
    if (t && t->List &&
        (t->Type == TokenType::LIST || t->Type == TokenType::EXPRESSIONLIST ||
         t->Type == TokenType::COMMANDLIST || t->Type == TokenType::EVALLIST ||
         t->Type == TokenType::RUNTIMEEXPR)) {
      out += t->Type == TokenType::LIST ? "[" : "(";
      frames.push_back({t->List.get(), 0});
    } else {
      out += t ? t->Content : "";
    }
  };
  open(root);
  // Runs in step with frames, one closing character per open list, so the innermost list is closed
  // first.
  std::vector<char> closers;
  if (!frames.empty()) closers.push_back(root->Type == TokenType::LIST ? ']' : ')');
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.list->Content.size()) {
      out += closers.back();
      closers.pop_back();
      frames.pop_back();
      continue;
    }
    // The space depends on position, not on what was written: a null item between a and b leaves
    // two spaces.
    if (f.next > 0) out += ' ';
    // The item is copied and the index moved on before open is called, because open may grow the
    // vector and leave f dangling.
    const auto item = f.list->Content[f.next++];
    const size_t before = frames.size();
    open(item);
    if (frames.size() > before) closers.push_back(item->Type == TokenType::LIST ? ']' : ')');
  }
}

}  // namespace

std::string DisplayForm(const types::TokenPtr& token) {
  std::string out;
  AppendDisplay(token, out);
  return out;
}

// A null list displays as "[]", the same as an empty one. The wrapper token only points at the
// list, so no items are copied.
std::string DisplayForm(const types::TokenListPtr& list) {
  auto wrapper = types::NewToken(TokenType::LIST, "");
  wrapper->List = list ? list : types::NewTokenList();
  return DisplayForm(wrapper);
}

}  // namespace gq::logo
