// The Logo dialect object: construction, the line entry, the Logo host operations and the
// text-screen pass-throughs.

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/workspace/workspace_writer.h"

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/build_track.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/logo_grammar.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/media/music_prims.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/wait/after_timers.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/bus/music_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/parcel/lexer_tables.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/render_wait.h"
#include "log/log.h"
#include "runestring/runestring.h"
#include "utils/scope_exit.h"
#include "utils/spin_watch.h"
#include "utils/thread_start.h"

namespace gq::logo {

namespace {

// Runs its function when the scope ends, however it ends.
template <class F>
class LogoAtExit {
 public:
  explicit LogoAtExit(F f) : f_(std::move(f)) {}
  ~LogoAtExit() { f_(); }
  LogoAtExit(const LogoAtExit&) = delete;
  LogoAtExit& operator=(const LogoAtExit&) = delete;

 private:
  F f_;
};

// Whether the statements hold nothing that runs: no words but remarks.
bool OnlyRemarks(const std::vector<types::TokenListPtr>& statements) {
  return std::all_of(statements.begin(), statements.end(), [](const types::TokenListPtr& st) {
    return !st || std::all_of(st->Content.begin(), st->Content.end(), [](const types::TokenPtr& t) {
      return !t || t->Type == types::TokenType::COMMENT;
    });
  });
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::shared_ptr<const parcel::Lexer> SharedLogoLexer() {
  // Loaded once per process: every dialect object reads the same grammar. Its tables were made
  // when the program was built, so the load only files them; its expressions compile only when
  // a match needs them.
  static const std::shared_ptr<const parcel::Lexer> lexer = [] {
    auto made = std::make_shared<parcel::Lexer>(nullptr);
    made->LoadTables(logoTables);
    return made;
  }();
  return lexer;
}

// The console's driver host: the workspace host, whose break test also takes the special break
// waiting in the key queue of the driver's slot.
class LogoConsoleHost : public WorkspaceHost {
 public:
  explicit LogoConsoleHost(std::shared_ptr<TimerSet> timers) : timers_(std::move(timers)) {}
  Status StartTimer(LogoDriver&, std::chrono::nanoseconds delay,
                    std::function<void()> fire) override {
    return timers_->Start(delay, std::move(fire));
  }
  bool HasCBreak(LogoDriver& d) override {
    // Both breaks are keys in the queue: an empty queue holds neither (asked without a lock).
    if (!d.ent || settings::KeyBuffer.Empty()) return false;
    if (WorkspaceHost::HasCBreak(d)) return true;
    const int64_t slot = d.ent->GetMemIndex();
    return settings::KeyBufferHasSpecialBreak(slot);
  }
  bool WriteOutput(LogoDriver& d, const std::string& text) override { return RouteOutput(d, text); }
  void TapOutput(LogoDriver& d, const std::string& text) override {
    if (!d.ent) return;
    if (auto* logo = dynamic_cast<DialectLogo*>(d.ent->GetDialect().get())) logo->TapOnly(text);
  }
  Result<std::string> SpawnCoroutine(LogoDriver& d, const types::TokenListPtr& commands,
                                     bool system) override {
    return logo::SpawnCoroutine(d, commands, system);
  }
  Result<std::string> SpawnCoroutineSeeded(LogoDriver& d, const CoroutineSeed& seed,
                                           const types::TokenListPtr& commands,
                                           bool system) override {
    return logo::SpawnCoroutineSeeded(d, seed, commands, system);
  }
  Result<std::string> SpawnCoroutineText(LogoDriver& d, const std::string& text,
                                         bool system) override {
    return logo::SpawnCoroutineText(d, text, system);
  }
  Status KillCoroutineSystem(LogoDriver& d, const std::string& id) override {
    return logo::KillCoroutineSystem(d, id);
  }
  bool GetCoroutine(LogoDriver& d, const std::string& id) override {
    auto r = logo::GetCoroutine(d, id);
    return r && r->State.load() != LCRStateDead;
  }
  std::vector<CoroutineInfo> ListCoroutines(LogoDriver& d) override { return CoroutineInfos(d); }
  void StopCoroutinesOwnedBy(LogoDriver& d, const std::string& turtle, bool system) override {
    StopRoutinesOwnedBy(d, turtle, system);
  }
  std::string GetCRTLine(LogoDriver& d) override { return ReadDriverLine(d); }
  void TextShowCursor(LogoDriver& d) override {
    if (d.ent) apple2helpers::TextShowCursor(*d.ent);
  }

 private:
  std::shared_ptr<TimerSet> timers_;
};

}  // namespace

void LineRunner::PurgeTrackCache(LogoDriver&) { logo::PurgeTrackCache(); }

LineRunner::Ran LineRunner::ExecTillStackLevelReached(LogoDriver& driver, int64_t depth) {
  auto result = driver.ExecTillStackLevelReached(depth);
  if (!result) return {nullptr, std::move(result.error())};
  return {*result, std::nullopt};
}

namespace {

// The console's beep plays the sounds of the sound store.
void InstallSoundLookup() {
  apple2helpers::SetSoundLookup([](const std::string& name) -> Result<apple2helpers::ByteList> {
    auto sound = SOUNDSTORE()->GetSound(name);
    if (!sound) return std::unexpected(sound.error());
    return std::move(sound->first);
  });
}

DriverServices WithConsoleHost(DriverServices services, std::shared_ptr<TimerSet> timers) {
  static const bool soundsInstalled = (InstallSoundLookup(), true);
  (void)soundsInstalled;
  if (!services.Host) services.Host = std::make_shared<LogoConsoleHost>(std::move(timers));
  if (!services.Registry) services.Registry = LanguageRegistry();
  if (!services.World) services.World = NewBufferTurtleWorld();
  return services;
}

}  // namespace

namespace {
// Where the caller's own preparation stands: 0 none, 1 under way, 2 over.
std::atomic<int> preparedHere{0};
// How long a dialect made meanwhile watches that preparation before it sleeps on what it needs.
constexpr auto kWatchPreparedHere = std::chrono::microseconds(500);
}  // namespace

DialectLogo::DialectLogo(LogoDialectParts parts)
    : runner_(parts.Runner ? std::move(parts.Runner) : std::make_shared<LineRunner>()),
      ignore_startup_file_(parts.IgnoreStartupFile),
      console_starting_(std::move(parts.ConsoleStarting)),
      timers_(std::make_shared<TimerSet>()) {
  ShortName = "logo";
  Title = "Logo";
  LongName = "Tessalune";
  VarSuffixes = "%$!&#";
  MaxVariableLength = 2;
  ArrayDimDefault = 10;
  ArrayDimMax = 65535;
  IPS = -1;
  ReverseCase = true;
  Throttle = 100.0f;
  DefaultCost = 312500;
  GenerateNumericTokens();
  // The parts another thread is preparing are watched for a moment: on a busy machine the wake
  // after a short sleep on them comes a time slice late.
  if (preparedHere.load() == 1) {
    utils::WatchSpinningBeside([] { return preparedHere.load() == 2; }, kWatchPreparedHere);
  }
  Lexer = SharedLogoLexer();
  Driver = NewLogoDriver(Lexer, WithConsoleHost(std::move(parts.Driver), timers_));
  bus_ = std::make_shared<LogoBusDriver>(Driver, std::move(parts.Bus));
  // The halt drops the timers that have not fired.
  SetTimerDropper(*Driver, [weak = std::weak_ptr<TimerSet>(timers_)] {
    if (auto timers = weak.lock()) timers->DropPending();
  });
}

DialectLogo::~DialectLogo() {
  if (relay_.joinable()) {
    relay_.request_stop();
    relay_.join();
  }
  StopNotifications();
  CancelTimers();
  if (Driver) StopAndJoinAllCoroutines(*Driver);
  // The music feeds this slot's interpreter: it ends with the slot.
  if (Driver && Driver->ent) {
    MUSICSTORE()->StopAll();
    DropNoteSong();
  }
}

void DialectLogo::CancelTimers() { timers_->Cancel(); }

DialectLogoPtr NewDialectLogo(LogoDialectParts parts) {
  return std::make_shared<DialectLogo>(std::move(parts));
}

namespace {

// A function-local static is built once; a caller arriving during the build waits for it. The
// rows go first, as the table files them.
void PrepareRowsAndTable() {
  try {
    PreparePrimitiveRows();
    auto reg = LanguageRegistry();
    const auto scratch = std::make_shared<LogoDriver>();
    PrepareSharedTable(*reg, *scratch);
  } catch (...) {
  }
}

}  // namespace

// The lexer's tables are made at build time: loading them only files them.
void PrepareLogoLexer() {
  try {
    (void)SharedLogoLexer();
  } catch (...) {
  }
}

void PrepareLanguageRegistry() {
  try {
    (void)LanguageRegistry();
  } catch (...) {
  }
}

void PrepareSharedPartsHere() {
  int none = 0;
  if (!preparedHere.compare_exchange_strong(none, 1)) return;
  // Over on every way out: a build that failed is made again by the first dialect.
  utils::ScopeExit over([] { preparedHere.store(2); });
  PrepareRowsAndTable();
  PrepareLogoLexer();
}

std::vector<std::jthread> PrepareSharedParts() {
  // The primitive table and the rows' plans, records and keys it files share one thread: each
  // thread costs the start more than the two gain from running side by side, and both are ready
  // long before the slot's dialect asks for them.
  // With no processor to spare, the slot's dialect builds them itself when it first needs them,
  // unless the caller builds them first with PrepareSharedPartsHere.
  std::vector<std::jthread> workers;
  if (utils::SpareProcessor()) workers.push_back(utils::StartBeside(PrepareRowsAndTable));
  return workers;
}

// ---- Line entry ----

Status DialectLogo::Parse(interfaces::Interpretable& ent, const std::string& line) {
  const std::thread::id home = home_thread_.load();
  if (home != std::thread::id{} && home != std::this_thread::get_id()) {
    // Another thread's line runs on the slot's own thread, between console steps, so two lines
    // never share the driver's scope stack at once.
    if (auto vm = ent.VM()) {
      auto done =
          vm->ExecuteRequest("vm.interpreter.command", {std::any(std::vector<std::string>{line})});
      if (!done) return std::unexpected(done.error());
      return {};
    }
  }
  std::lock_guard lock(parse_mu_);
  // Work handed over from other threads runs first; the relay's empty line only carries it.
  if (RunSlotWork() && line.empty()) return {};
  return ParseHere(ent, line);
}

bool DialectLogo::RunSlotWork() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(slot_mu_);
    work.swap(slot_work_);
  }
  // The work runs where the next line starts, and a halt sent from elsewhere ends there as it
  // does for that line: a load that followed its own halt must not read the halt as its own.
  if (!work.empty() && Driver) Driver->HaltImmediate = false;
  for (auto& w : work) {
    try {
      w();
    } catch (const std::exception& e) {
      log::Println(std::string("slot work failed: ") + e.what());
    }
  }
  return !work.empty();
}

void DialectLogo::RunOnSlot(interfaces::Interpretable& ent, std::function<void()> work) {
  const std::thread::id home = home_thread_.load();
  auto vm = ent.VM();
  if (home == std::thread::id{} || home == std::this_thread::get_id() || !vm) {
    std::lock_guard lock(parse_mu_);
    work();
    return;
  }
  {
    std::lock_guard lock(slot_mu_);
    slot_work_.push_back(std::move(work));
    ++slot_requests_;
    if (!relay_.joinable()) {
      relay_ = std::jthread([this, e = &ent](std::stop_token st) { Relay(st, e); });
    }
  }
  slot_cv_.notify_all();
}

void DialectLogo::Relay(std::stop_token stop, interfaces::Interpretable* ent) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(slot_mu_);
      if (!slot_cv_.wait(lock, stop, [&] { return slot_requests_ > 0; })) return;
      slot_requests_ = 0;
    }
    try {
      if (auto vm = ent->VM()) {
        (void)vm->ExecuteRequest("vm.interpreter.command",
                                 {std::any(std::vector<std::string>{std::string()})});
      }
    } catch (...) {
      log::Println("slot relay failed");
    }
  }
}

Status DialectLogo::ParseHere(interfaces::Interpretable& ent, const std::string& s) {
  LogoDriver& D = *Driver;
  const bool console = settings::ParseInteractive.load();
  bool ran = false;
  LogoAtExit last([&] {
    settings::ParseInteractive.store(false);
    D.PosSleepAccumulators.clear();
    D.LastSleepDelta = std::chrono::nanoseconds{0};
    D.LastSleepOver = false;
    if (ran) settings::ZizedoRunning.store(false);
    D.PublishTurtle();
    if (console) console_lines_done_.fetch_add(1);
  });

  settings::SuppressHaltWarnings.store(false);
  if (D.ent != &ent) D.ent = &ent;
  D.Reset();
  D.StartLineClassifications();

  // Definition entry: every line but "end" is only checked and filed.
  if (!D.Open.PendingProcName.empty() || !D.Open.PendingTriggerName.empty()) {
    if (types::LowerCase(TrimSpaces(s)) != "end") {
      // Read as the definition's build reads a line with no bracket open, and kept for it.
      D.HaltImmediate = false;
      auto tokens = D.ParseBuffered(s);
      if (!tokens) {
        HandleException(ent, tokens.error());
        return std::unexpected(tokens.error());
      }
      if (!D.Open.PendingProcName.empty()) {
        auto& lexed = D.Open.PendingProcLexed;
        // Lines filed by any other way leave the lists short: none are kept after them.
        if (lexed.size() == D.Open.PendingProcStatements.size()) lexed.push_back(*tokens);
        D.Open.PendingProcStatements.push_back(s);
      }
      if (!D.Open.PendingTriggerName.empty()) D.Open.PendingTriggerStatements.push_back(s);
      return {};
    }
  }

  std::vector<std::string> lines;
  std::vector<types::TokenListPtr> statements;
  if (!D.SplitWholeLine(s, lines, statements)) {
    auto [complete, buffered] = D.BufferCommands({s}, false);
    if (complete || buffered) std::tie(lines, statements) = D.GetBufferedCommands();
    if (buffered) {
      HandleException(ent, *buffered);
      return std::unexpected(*buffered);
    }
  }

  if (D.HaltImmediate.load()) D.StepExecMode = stepDisabled;

  // A line of remarks or blanks runs nothing: no scope is made for it, unless stepping would
  // pause on entering one.
  if (OnlyRemarks(statements) && D.StepExecMode == stepDisabled && !D.HaltImmediate.load() &&
      D.DeferredBlocks.empty() && !types::RenderWaiting()) {
    runner_->PurgeTrackCache(D);
    return {};
  }

  // Until logoroutines bring their own drivers, the dialect's driver is the main driver.
  LogoDriver& M = D;
  // Trace lines, shown with the verbose switch on.
  log::Verbosef("prompt driver is %s\n", M.ID.c_str());

  // A typed line's statements run once: what a memo would keep for a later run is not made,
  // unless the statement holds a list, which may run it many times (a loop's body, a "run").
  for (const auto& st : statements) {
    if (st && std::none_of(st->Content.begin(), st->Content.end(),
                           [](const types::TokenPtr& t) { return t && t->List; }))
      st->RefuseMemos();
  }
  if (auto made = M.CreateCommandScope(lines, std::move(statements)); !made) {
    HandleException(ent, made.error());
    return made;
  }

  log::Verbosef("turtle = %s\n", (M.S ? M.S->Turtle.Text() : M.turtleId).c_str());
  settings::ZizedoRunning.store(true);
  ran = true;
  if (M.ent) apple2helpers::TextHideCursor(*M.ent);

  LineRunner::Ran result = runner_->ExecTillStackLevelReached(M, 0);

  auto blocks = std::move(M.DeferredBlocks);
  M.DeferredBlocks.clear();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!M.CreateCustomScope("defer_" + std::to_string(i), blocks[i])) continue;
    (void)runner_->ExecTillStackLevelReached(M, 0);
  }

  runner_->PurgeTrackCache(M);

  if (!result.Err) return {};
  if (IsHalt(*result.Err)) return {};
  HandleException(ent, *result.Err);
  return std::unexpected(*result.Err);
}

// ---- Logo host ----

std::shared_ptr<servicebus::ServiceBusSubscriber> DialectLogo::BusDriver() { return bus_; }
std::vector<servicebus::ServiceBusRequestType> DialectLogo::BusKinds() { return LogoBusKinds(); }

void DialectLogo::ConsumeNotifications(std::stop_token stop) { bus_->ConsumeNotifications(stop); }

bool DialectLogo::ArmNotifications(std::function<void(bool launch)> launch) {
  bus_->ArmNotifications(std::move(launch));
  return true;
}

void DialectLogo::DisarmNotifications() { bus_->DisarmNotifications(); }

void DialectLogo::StopNotifications() { bus_->StopNotifications(); }

interpreter::LogoPromptState DialectLogo::PromptState() {
  interpreter::LogoPromptState state;
  LogoDriver& M = *Driver;
  std::string name = M.S ? M.S->Turtle.Text() : M.turtleId;
  if (name.empty()) name = M.turtleId;
  if (!M.services.World || !M.services.World->Globals(name)) {
    M.SetTurtle("verire");
    log::Verbosef("GET PROMPT: switch view driver to %s\n", "verire");
    name = "verire";
  }
  state.Turtle = name;
  if (const auto saved = M.GetSavedRunState()) {
    state.Paused = true;
    state.PausedProc = saved->LastProcName;
  }
  state.PendingTrigger = M.Open.PendingTriggerName;
  state.PendingProc = M.Open.PendingProcName;
  return state;
}

// ---- Console tap and text-screen pass-throughs ----

void DialectLogo::SetConsoleTap(ConsoleTap tap) {
  std::lock_guard lock(tap_mu_);
  tap_ = std::move(tap);
}

void DialectLogo::Tap(std::string_view text) {
  std::lock_guard lock(tap_mu_);
  if (tap_) tap_(text);
}

void DialectLogo::PutPieces(interfaces::Interpretable& ent, const std::string& text,
                            std::span<const uint32_t> ends) {
  apple2helpers::PutPieces(ent, text, ends);
  Tap(text);
}

void DialectLogo::PutStr(interfaces::Interpretable& ent, const std::string& text) {
  apple2helpers::PutStr(ent, text);
  Tap(text);
}

void DialectLogo::RealPut(interfaces::Interpretable& ent, int32_t ch) {
  apple2helpers::Put(ent, static_cast<char32_t>(ch));
  runestring::RuneString r;
  r.Runes.push_back(ch);
  Tap(r.String());
}

void DialectLogo::Backspace(interfaces::Interpretable& ent) {
  apple2helpers::Backspace(ent);
  Tap("\b");
}

int64_t DialectLogo::GetColumns(interfaces::Interpretable& ent) {
  return apple2helpers::GetColumns(ent);
}
int64_t DialectLogo::GetRows(interfaces::Interpretable& ent) { return apple2helpers::GetRows(ent); }

std::pair<int64_t, int64_t> DialectLogo::GetRealCursorPos(interfaces::Interpretable& ent) {
  return apple2helpers::GetRealCursorPos(ent);
}
void DialectLogo::SetRealCursorPos(interfaces::Interpretable& ent, int64_t x, int64_t y) {
  apple2helpers::SetRealCursorPos(ent, x, y);
}
std::array<int64_t, 6> DialectLogo::GetRealWindow(interfaces::Interpretable& ent) {
  return apple2helpers::GetRealWindow(ent);
}

// ---- Other operations ----

Result<interfaces::TokenPtr> DialectLogo::ParseTokensForResult(interfaces::Interpretable&,
                                                               const types::TokenList& tokens) {
  if (tokens.Size() == 0) return Fail("EXPECT EXPRESSION");
  if (tokens.Size() == 1) return types::Copy(tokens.Get(0));
  return ListOfTokens(tokens.Content);
}

interfaces::StringList DialectLogo::GetWorkspaceBody(bool vars, const std::string& filterProc) {
  LogoDriver& D = *Driver;
  if (filterProc.empty()) {
    WorkspaceTextFlags flags;
    flags.Vars = vars;
    flags.DotProcs = false;
    flags.HideSystem = true;
    return logo::GetWorkspaceBody(D, flags);
  }
  bool turtle = false;
  {
    std::shared_lock lock(*D.Family->procMutex);
    turtle = D.Family->Procs->contains(types::LowerCase(filterProc));
  }
  if (turtle) {
    interfaces::StringList out{"NEWTURTLE \"" + filterProc, ""};
    for (auto& line : GetWorkspaceBodyTurtle(D, filterProc, true, vars, false))
      out.push_back(std::move(line));
    return out;
  }
  if (auto proc = D.GetProcTurtle(D.GetTurtle(), filterProc)) return proc->GetCode();
  return {"TO " + filterProc, "", "END"};
}

Status DialectLogo::SyntaxValid(const std::string& text) {
  auto tokens = Driver->Parse(text);
  if (!tokens) return std::unexpected(tokens.error());
  return {};
}

Status DialectLogo::ExecuteDirectCommand(const types::TokenList&, interfaces::Interpretable&,
                                         interfaces::AlgorithmPtr, types::CodeRef&) {
  return Fail("edc called :(");
}

types::TokenPtr ListFromStrings(const std::vector<std::string>& texts) {
  return ListOfStrings(texts);
}

}  // namespace gq::logo
