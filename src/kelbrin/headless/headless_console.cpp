#include "kelbrin/headless/headless_console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <sstream>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/frontend/logo_dialect_services.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/line_input.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/interpreter/clipboard.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_services.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/decal_font.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/requests.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/vm.h"
#include "files/presentation_state.h"
#include "files/startup.h"
#include "kelbrin/assets/assets.h"
#include "kelbrin/capture_renderer.h"
#include "kelbrin/headless/editor_install.h"
#include "kelbrin/headless/typing_pacing_clock.h"
#include "kelbrin/machine_guard.h"
#include "kelbrin/options.h"
#include "kelbrin/project_service.h"
#include "kelbrin/shell.h"
#include "kelbrin/video/font/decal_font.h"
#include "log/log.h"
#include "presentation/stage.h"
#include "presentation/timer_stage.h"
#include "runestring/runestring.h"
#include "utils/spin_watch.h"
#include "utils/thread_start.h"
#include "utils/utf8.h"

namespace gq::logo::headless {

namespace {

using Clock = std::chrono::steady_clock;

// How often a sleeping WaitIdle looks for a reader's prompt and a restart; the prompt wakes it.
constexpr auto kLookEvery = std::chrono::milliseconds(2);
// How long the wait for a typed line's prompt watches before it sleeps.
constexpr auto kWatchLine = std::chrono::microseconds(500);
// How long the console waits for the machine to mark the end of its teardown before it waits for
// the machine thread's own end instead.
constexpr auto kWatchTeardown = std::chrono::milliseconds(5);
// How long a halted line has to stop.
constexpr auto kHaltGrace = std::chrono::seconds(5);

// A bitmap font built from its description on first use. Without a window nothing draws glyphs,
// and building every glyph of the slot's fonts is most of the cost of a boot.
class LazyDecalFont : public settings::DecalFont {
 public:
  explicit LazyDecalFont(std::string path) : path_(std::move(path)) {}
  std::array<uint8_t, 8> GetBytes7x8(uint32_t code, bool inverted) override {
    if (!Font()) return {};
    return font_->GetBytes7x8(code, inverted);
  }
  int GetTextWidth() override { return Font() ? font_->TextWidth : 0; }
  int GetTextHeight() override { return Font() ? font_->TextHeight : 0; }
  std::optional<std::vector<settings::DecalDot>> GetGlyphDots(uint32_t code) override {
    if (!Font()) return std::nullopt;
    return font_->GetGlyphDots(code);
  }

 private:
  // The font, built on the first call.
  font::DecalFont* Font() {
    std::call_once(once_, [this] {
      if (auto font = font::LoadFromFile(path_)) font_ = *font;
    });
    return font_.get();
  }

  std::string path_;
  std::once_flag once_;
  std::shared_ptr<font::DecalFont> font_;
};

// The slot's bitmap fonts come from the embedded font descriptions, as in the program; a missing
// description is an error at once, the glyphs are built when first asked for.
class HeadlessSlotServices : public interfaces::SlotServices {
 public:
  Result<std::shared_ptr<settings::DecalFont>> LoadFromFile(const std::string& path) override {
    if (auto bytes = assets::Asset(path); !bytes) return std::unexpected(bytes.error());
    return std::shared_ptr<settings::DecalFont>(std::make_shared<LazyDecalFont>(path));
  }
};

// The console driver's clock. While the start-up runs, its sleeps pass at once (moving the
// clock on by what they would have slept): they pace the window's first frames, and there is
// no window. Afterwards it is the real clock. Switched from any thread.
class StartupWaitClock : public types::PacingClock {
 public:
  TimePoint Now() override { return Clock::now() + std::chrono::nanoseconds(skipped_.load()); }
  void SleepFor(std::chrono::nanoseconds d, std::stop_token stop) override {
    if (d <= std::chrono::nanoseconds::zero()) return;
    if (starting_.load()) {
      skipped_.fetch_add(d.count());
      return;
    }
    types::SystemPacingClock()->SleepFor(d, stop);
  }
  void Yield() override { types::SystemYield(); }
  void Starting() { starting_.store(true); }
  void Started() { starting_.store(false); }

 private:
  std::atomic<bool> starting_{true};
  std::atomic<int64_t> skipped_{0};
};

// The process stage without a window: no camera to view, and no redraw for the presentation's
// pauses to wait for, so they pass at once. Delayed steps are dropped, as without any stage.
class HeadlessStage final : public presentation::Stage {
 public:
  std::unique_ptr<presentation::CameraView> Camera(interfaces::Interpretable&, int) override {
    return nullptr;
  }
  void After(std::chrono::milliseconds, std::function<void()>) override {}
  void Wait(std::chrono::milliseconds) override {}
};

// Output text as plain lines: CR LF and lone CR end a line, backspace takes back a character,
// other control characters are dropped.
void AppendPlain(std::string& out, std::string_view text, bool& pendingCR) {
  // Bytes kept as they are: printable ones (UTF-8 sequences included), tabs and line ends.
  const auto kept = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 32 && b != 0x7f) || c == '\n' || c == '\t';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!pendingCR && kept(c)) {
      // The run of kept bytes from here goes in one piece.
      size_t end = i + 1;
      while (end < text.size() && kept(text[end])) ++end;
      out.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (pendingCR) {
      pendingCR = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      out += '\n';
      pendingCR = true;
    } else if (c == '\n' || c == '\t') {
      out += c;
    } else if (c == '\b') {
      // Back over one whole UTF-8 character, never over a line end.
      while (!out.empty() && out.back() != '\n') {
        const auto b = static_cast<unsigned char>(out.back());
        out.pop_back();
        if ((b & 0xC0) != 0x80) break;
      }
    } else if (static_cast<unsigned char>(c) >= 32 && c != 0x7f) {
      out += c;
    }
  }
}

}  // namespace

struct HeadlessConsole::State {
  HeadlessOptions options;
  std::shared_ptr<interfaces::SlotServices> previous_services;
  std::shared_ptr<presentation::Stage> previous_stage;
  std::shared_ptr<logo::CaptureRenderer> previous_capture;
  std::shared_ptr<memory::MemoryMap> ram;
  std::unique_ptr<kelbrin::MachineGuard> guard;
  // The default presentation state, read while the machine is made; its first slot takes it.
  files::DefaultStateAhead stateAhead;
  std::jthread machine;
  // Builds the Logo parts every slot reads while the rest of the boot runs.
  std::vector<std::jthread> prepare;
  std::shared_ptr<interpreter::Interpreter> e;
  std::shared_ptr<DialectLogo> logo;
  std::weak_ptr<core::VM> vm;  // slot 0, woken when keys are typed
  // The dialects of slots replaced by a restart: their taps are cleared with the current one's.
  std::vector<std::shared_ptr<DialectLogo>> former;
  std::shared_ptr<StartupWaitClock> wait_clock = std::make_shared<StartupWaitClock>();

  // Marks of typing: typed counts the waits for the console; asked is the last of them that a
  // reader has seen followed by an empty key queue, so the reader wants a line typed after it.
  std::atomic<uint64_t> typed{0};
  std::atomic<uint64_t> asked{0};
  // The last wait ended at a reader's prompt: the reader echoes the next line itself.
  bool asking = false;

  // Lines typed ahead. The console types the next one itself at its prompt once it has taken
  // every key (with the prompt and the line into the transcript first, as a typist's console
  // shows them), and so does a reader that finds the key queue empty (which echoes the line
  // itself). A slot on its way to a restart takes none.
  struct FedLine {
    std::string echo;             // as the transcript shows it
    std::vector<uint32_t> codes;  // the keys, Return last; none for a plain line, its echo
    int64_t number = 0;           // for the reports
  };
  class Typist : public interpreter::ConsoleTypist {
   public:
    explicit Typist(State* s) : s_(s) {}
    bool TypeNext(interpreter::Interpreter& console) override { return s_->TypeFed(&console); }

   private:
    State* s_;
  };
  std::mutex feed_mu;  // guards the fields up to typist; taken before mu
  std::deque<FedLine> feed;
  // The keys of the line being typed, and how many of them are in the queue.
  std::vector<uint32_t> typing;
  size_t typing_at = 0;
  // The line typed last (or fed to an idle console), and since when: its timeout runs from then.
  int64_t current = 0;
  Clock::time_point current_since{};
  // Set while a halted line stops: the next line waits for the console's prompt.
  bool feed_paused = false;
  Typist typist{this};
  // The console that takes the lines: the slot's, once this thread has joined it.
  std::atomic<interpreter::Interpreter*> fed_console{nullptr};

  // Types the next fed line, or the next part of a long one; console is the console at its
  // prompt, none for a reader. True when keys went into the queue.
  bool TypeFed(interpreter::Interpreter* console) {
    if (settings::CleanBootRequested.load() || !settings::BootCheckDone.load()) return false;
    if (console && console != fed_console.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(feed_mu);
    if (feed_paused) return false;
    if (typing_at < typing.size()) {
      const size_t pushed = settings::KeyBuffer.PushSome(std::span(typing).subspan(typing_at));
      typing_at += pushed;
      return pushed > 0;
    }
    if (feed.empty()) return false;
    FedLine line = std::move(feed.front());
    feed.pop_front();
    if (console) PromptAndLine(console->GetPrompt(), line.echo);
    current = line.number;
    current_since = Clock::now();
    if (line.codes.empty()) {
      typing.assign(line.echo.begin(), line.echo.end());
      typing.push_back(settings::kKeyReturn);
    } else {
      typing = std::move(line.codes);
    }
    typing_at = settings::KeyBuffer.PushSome(typing);
    // A long line leaves no large buffer behind.
    if (typing_at == typing.size() && typing.capacity() > 4096) {
      typing = {};
      typing_at = 0;
    }
    return true;
  }
  // Lines fed and not typed yet, a line part typed included.
  bool FedLeft() {
    std::lock_guard lock(feed_mu);
    return !feed.empty() || typing_at < typing.size();
  }

  // Whether window requests were answered at once before this console said so.
  bool previous_answered = false;

  mutable std::mutex mu;  // guards out and pending_cr
  std::string out;
  bool pending_cr = false;

  std::mutex clip_mu;
  std::string clipboard;

  void Append(std::string_view text) {
    std::lock_guard lock(mu);
    AppendPlain(out, text, pending_cr);
  }
  // A notice of the on-screen display, which the console has not: a line of its own, as the
  // console prints an error.
  void Notice(std::string_view text) {
    std::lock_guard lock(mu);
    NewLineLocked();
    pending_cr = false;
    AppendPlain(out, text, pending_cr);
    NewLineLocked();
  }
  // On a new line, the prompt and the line typed at it.
  void PromptAndLine(std::string_view prompt, std::string_view line) {
    std::lock_guard lock(mu);
    NewLineLocked();
    AppendPlain(out, prompt, pending_cr);
    AppendPlain(out, line, pending_cr);
  }
  // Starts a new line unless the output is at the start of one, as the prompt does; mu is held.
  void NewLineLocked() {
    if (!out.empty() && out.back() != '\n') out += '\n';
  }

  // On a reader's thread, each time the reader finds the key queue empty: the mark is read
  // first, so every key typed before it has been taken.
  void ReaderWaits() {
    const uint64_t mark = typed.load();
    if (!settings::KeyBuffer.Empty()) return;
    if (TypeFed(nullptr)) return;
    uint64_t seen = asked.load();
    while (seen < mark && !asked.compare_exchange_weak(seen, mark)) {
    }
  }

  // With join unset, a machine thread whose teardown is over is left to end by itself: a
  // process that ends next need not wait for the thread's own end (its stack given back, its
  // exit), and the destructor joins it otherwise.
  void StopMachine(bool join = true) {
    fed_console.store(nullptr);
    if (logo) logo->SetConsoleTap(nullptr);
    for (const auto& l : former) l->SetConsoleTap(nullptr);
    if (machine.joinable()) {
      // The slot starts its teardown now rather than when the machine thread wakes to stop it,
      // and the producer's services end beside it rather than after it.
      if (auto slot = vm.lock()) slot->RequestStop();
      auto producer = kelbrin::ProducerMain();
      if (producer) producer->RequestShutdown();
      machine.request_stop();
      // On the way out the producer is shut down here: the machine thread, woken to do it, can
      // start a time slice late on a busy machine. Once its slots have settled nothing is left
      // that the process's end would lose.
      if (!join && producer) {
        producer->Shutdown();
        if (producer->SlotsSettled()) return;
      }
      // The teardown takes about half a millisecond: this thread sleeps until the machine marks
      // its end, rather than until the machine thread's own end, which comes later.
      const bool tornDown = guard->WaitTornDown(Clock::now() + kWatchTeardown);
      if (join || !tornDown) {
        machine.join();
        guard->JoinHousekeeping();
      }
    }
  }

  ~State() {
    StopMachine();
    settings::Paging.Unattended = false;
    settings::WindowRequestsAnsweredAtOnce = previous_answered;
    apple2helpers::SetKeyWaitWatcher(nullptr);
    apple2helpers::SetNoticeWatcher(nullptr);
    interpreter::SetClipboardReader(nullptr);
    interpreter::SetClipboardWriter(nullptr);
    logo::SetWebClient(nullptr);
    interfaces::SetSlotServices(previous_services);
    presentation::SetProcessStage(previous_stage);
    logo::SetCaptureRenderer(previous_capture);
  }
};

HeadlessConsole::HeadlessConsole(std::unique_ptr<State> state) : s_(std::move(state)) {}
HeadlessConsole::~HeadlessConsole() = default;

void HeadlessConsole::Stop() { s_->StopMachine(); }

void HeadlessConsole::StopForExit() { s_->StopMachine(false); }

Result<std::unique_ptr<HeadlessConsole>> HeadlessConsole::Boot(HeadlessOptions options) {
  // The shared Logo parts take longest and the slot waits for them: they start before anything
  // else, the State's own thread included.
  std::vector<std::jthread> prepare = PrepareSharedParts();
  auto s = std::make_unique<State>();
  s->options = std::move(options);
  s->prepare = std::move(prepare);

  // The program's start: options into settings, then the slot services with the interpreter
  // and the Logo dialect.
  auto parsed = kelbrin::ParseOptions(s->options.Args);
  if (!parsed) return Fail("options: " + parsed.error().Message);
  std::ostringstream ignored;
  if (kelbrin::ProcessOptions(*parsed, kelbrin::ProgramOptionServices(nullptr), ignored, ignored)) {
    return Fail("options stopped the start");
  }
  settings::EBOOT = true;  // no network: the program's offline fallback
  // No keyboard answers the pager here: a page of output never waits for its key.
  settings::Paging.Unattended = true;
  // No window moves or resizes here: a program's request is answered at once with true.
  s->previous_answered = settings::WindowRequestsAnsweredAtOnce.exchange(true);
  // The user manager and the user area under $HOME, as the program sets them up at its start.
  if (auto area = files::StartPathSpace(); !area) return Fail("user area: " + area.error().Message);
  (void)kelbrin::InstallProjectService();
  // A fresh start: the boot check waits for the new producer, which is ready once its slot has
  // taken its start-up requests.
  settings::BootCheckDone = false;
  core::SetProducerIsReady(false);
  settings::KeyBuffer.Clear();

  s->previous_services = interfaces::GetSlotServices();
  interfaces::SetSlotServices(std::make_shared<HeadlessSlotServices>());
  s->previous_stage = presentation::SetProcessStage(std::make_shared<HeadlessStage>());
  interpreter::InstallInterpreterServices();
  InstallHeadlessEditor();
  // Pictures and STL models of the scene, drawn off-screen with no display.
  s->previous_capture = logo::GetCaptureRenderer();
  kelbrin::InstallCaptureRenderer();
  State* state = s.get();
  auto userParts = s->options.Parts;
  const bool noStartup = s->options.NoStartup;
  InstallLogoDialectServices([userParts, noStartup, state] {
    LogoDialectParts parts = userParts ? userParts() : LogoDialectParts{};
    parts.IgnoreStartupFile = parts.IgnoreStartupFile || noStartup;
    // The slot's clock is changed on the slot's own thread, the only one that reads it.
    parts.ConsoleStarting =
        [state, chain = std::move(parts.ConsoleStarting)](interfaces::Interpretable& ent) {
          if (auto* vm = dynamic_cast<core::VM*>(ent.VM().get())) {
            auto clock = std::make_shared<TypingPacingClock>();
            clock->WatchFirstPrompt();
            vm->SetPacingClock(std::move(clock));
          }
          if (auto* console = dynamic_cast<interpreter::Interpreter*>(&ent)) {
            console->SetConsoleTypist(&state->typist);
          }
          // The tap is in place before the start-up prints anything.
          if (auto logo = std::dynamic_pointer_cast<DialectLogo>(ent.GetDialect())) {
            logo->SetConsoleTap([state](std::string_view text) { state->Append(text); });
            logo->Driver->SleepAccumulator.clock = state->wait_clock;
          }
          if (chain) chain(ent);
        };
    return parts;
  });
  interpreter::SetClipboardReader([state]() -> Result<std::string> {
    std::lock_guard lock(state->clip_mu);
    return state->clipboard;
  });
  // A copy in the editor lands where the next paste reads.
  interpreter::SetClipboardWriter([state](const std::string& text) -> Status {
    std::lock_guard lock(state->clip_mu);
    state->clipboard = text;
    return {};
  });
  editor::InstallCoreEditFactory();
  logo::InstallFileCatalog();

  apple2helpers::SetKeyWaitWatcher([state] { state->ReaderWaits(); });
  // What the window shows for a few seconds on its display (a routine's error) is printed.
  apple2helpers::SetNoticeWatcher([state](const std::string& text) { state->Notice(text); });

  s->ram = memory::NewMemoryMap();
  s->guard = std::make_unique<kelbrin::MachineGuard>(s->ram, nullptr, std::this_thread::get_id());
  // Nothing here acts on the producer before the boot: the slot boots once its launch requests
  // are sent, without waiting for the machine thread to take their replies.
  s->guard->Ready = core::ReadyWhen::Sent;
  // The machine thread, which makes the producer, ends once it is published; the end of the
  // process then need not wait for it to wake.
  s->guard->HousekeepingApart = true;
  // The housekeeping thread is made before the machine thread, which then starts with no
  // mapping of its stack beside it.
  s->guard->PrepareHousekeeping();
  s->machine =
      utils::StartBeside([guard = s->guard.get()](std::stop_token stop) { guard->Run(stop); });
  // The machine thread's first log entry would read the time zone about 0.1 ms from now.
  log::PrepareTimeZone();
  // Everything the read goes through is set up by now: the user area and the file catalog. It
  // starts after the machine thread, whose start the making of its thread would delay: the
  // machine asks for the state only once its slot is made, long after. Had it asked first, it
  // would read the state itself, and this read would be dropped untaken.
  if (utils::SpareProcessor()) s->stateAhead = files::ReadDefaultStateAhead();
  s->ram->InputToggle(0);
  // The table's build needs the bindings' registry once its rows are filed: this thread, which
  // only waits from here on, makes the registry meanwhile, and then loads the lexer, which the
  // slot's dialect needs only once its screens are built. With no processor to spare no thread
  // builds the table: this one builds it, the registry and the lexer, while the machine thread
  // makes the slot's screens.
  if (s->prepare.empty()) {
    PrepareSharedPartsHere();
  } else {
    PrepareLanguageRegistry();
    PrepareLogoLexer();
  }

  const auto deadline = Clock::now() + s->options.BootTimeout;
  // The machine thread publishes its producer once slot 0 is made, which ends the wait; a slot
  // not ready by then is looked for again every kLookEvery.
  while (Clock::now() < deadline) {
    const uint64_t changes = kelbrin::ProducerChanges();
    if (auto producer = kelbrin::ProducerMain()) {
      if (auto vm = producer->GetVM(0)) {
        auto e = std::dynamic_pointer_cast<interpreter::Interpreter>(vm->GetInterpreter());
        auto logo = e ? std::dynamic_pointer_cast<DialectLogo>(e->GetDialect()) : nullptr;
        if (e && logo) {
          s->vm = vm;
          s->e = std::move(e);
          s->logo = std::move(logo);
          break;
        }
      }
    }
    (void)kelbrin::WaitProducerChange(changes, std::min(deadline, Clock::now() + kLookEvery));
  }
  if (!s->e) return Fail("slot 0 did not start its Logo interpreter");

  auto console = std::unique_ptr<HeadlessConsole>(new HeadlessConsole(std::move(s)));
  // The boot has run its start-up once the console sits idle at its first prompt. The boot check
  // ends before the start-up runs, and the prompt after it moves the idle mark: that ends the
  // wait at the latest, and it looks again every kLookEvery.
  const uint64_t booting = interpreter::Interpreter::kFirstPrompt;
  while (!settings::BootCheckDone.load() && Clock::now() < deadline) {
    (void)console->s_->e->WaitIdleMark(booting, std::min(deadline, Clock::now() + kLookEvery));
  }
  if (!settings::BootCheckDone.load()) return Fail("slot 0 did not finish its boot check");
  // The console's first prompt comes after its start-up line, which runs for most of a
  // millisecond. The wait is for that prompt, not for a step after a fresh mark: that would wake
  // the slot from the rest it took at the prompt, one more hand-over between the threads, which
  // a machine whose every core is busy makes a time slice long.
  if (console->WaitIdleFor(booting, deadline) != Settled::Idle) {
    return Fail("slot 0 did not reach its prompt");
  }
  console->s_->fed_console.store(console->s_->e.get());
  console->s_->wait_clock->Started();
  for (auto& worker : console->s_->prepare) {
    if (worker.joinable()) worker.join();
  }
  console->s_->prepare.clear();
  return console;
}

Settled HeadlessConsole::WaitIdle(Clock::time_point deadline) {
  return WaitIdleFor(s_->e->MarkInput(), deadline);
}

Settled HeadlessConsole::WaitIdleFor(uint64_t mark, Clock::time_point deadline) {
  const uint64_t typed = s_->typed.fetch_add(1) + 1;
  auto idle = [&] { return s_->e->IdleMark() >= mark; };
  // Only a console step after the mark reaches it: a console that went idle before the mark
  // was made is woken from its rest. The first prompt needs no wake.
  if (mark != interpreter::Interpreter::kFirstPrompt) WakeSlot();
  // Most lines run in well under a millisecond: the wait watches for the prompt a moment, and
  // then sleeps until the prompt wakes it. A wait that yielded the processor meanwhile would, on
  // a machine whose every core is busy, get it back only a time slice later, and so would one
  // that slept at once: the wake after a short sleep comes as late. The boot's wait for the
  // first prompt does not watch: on such a machine that watch made the start about 2 ms slower.
  bool halted = false;
  if (mark != interpreter::Interpreter::kFirstPrompt) {
    utils::WatchSpinningBeside([&] { return idle() || s_->asked.load() >= typed; }, kWatchLine);
  }
  for (;;) {
    if (Restarting()) {
      const Settled rejoined = Rejoin();
      return halted && rejoined == Settled::Idle ? Settled::Halted : rejoined;
    }
    if (idle() || s_->asked.load() >= typed) {
      s_->asking = !idle();
      if (halted) return Settled::Halted;
      return s_->asking ? Settled::Asking : Settled::Idle;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      if (halted) return Settled::Stuck;
      Halt();
      halted = true;
      deadline = now + kHaltGrace;
    }
    s_->e->WaitIdleMark(mark, std::min(deadline, Clock::now() + kLookEvery));
  }
}

void HeadlessConsole::Halt() {
  // As the window takes Escape: the workspace halt on the bus, then the key. The halt is sent and
  // waited for rather than queued, so that it cannot clear the keys of the line typed after it.
  if (settings::NoEscape.load()) return;
  settings::LogoSuspendThreads.store(false);
  (void)servicebus::SendServiceBusMessage(0, servicebus::HaltWorkspace, std::string());
  (void)settings::KeyBuffer.Push(settings::kKeyEscape);
  WakeSlot();
}

bool HeadlessConsole::Restarting() const {
  if (settings::CleanBootRequested.load() || !settings::BootCheckDone.load()) return true;
  auto vm = s_->vm.lock();
  auto producer = kelbrin::ProducerMain();
  return !vm || vm->IsDying() || !producer || producer->GetVM(0) != vm;
}

Settled HeadlessConsole::Rejoin() {
  const auto old = s_->vm.lock();
  const auto deadline = Clock::now() + s_->options.BootTimeout;
  // The restarted slot's console passes its start-up pauses at once, as at the first boot.
  s_->wait_clock->Starting();
  for (;;) {
    if (Clock::now() >= deadline) return Settled::Stuck;
    std::this_thread::sleep_for(kLookEvery);
    if (settings::CleanBootRequested.load() || !settings::BootCheckDone.load()) continue;
    auto producer = kelbrin::ProducerMain();
    auto vm = producer ? producer->GetVM(0) : nullptr;
    if (!vm || vm == old || vm->IsDying() || !vm->ConsoleStarted()) continue;
    auto e = std::dynamic_pointer_cast<interpreter::Interpreter>(vm->GetInterpreter());
    auto logo = e ? std::dynamic_pointer_cast<DialectLogo>(e->GetDialect()) : nullptr;
    if (!e || !logo) continue;
    if (s_->logo && s_->logo != logo) s_->former.push_back(s_->logo);
    s_->vm = vm;
    s_->e = std::move(e);
    s_->logo = std::move(logo);
    break;
  }
  s_->asking = false;
  const Settled settled = WaitIdle(deadline);
  s_->wait_clock->Started();
  s_->fed_console.store(s_->e.get());
  return settled;
}

Settled HeadlessConsole::TypeKeys(const std::vector<uint32_t>& codes) {
  const auto deadline = Clock::now() + s_->options.LineTimeout;
  bool cut = false;
  // The keys go in as many at a time as the queue has room for; a full queue would drop keys,
  // so the rest wait for room as a typist would, until the deadline.
  for (size_t typed = settings::KeyBuffer.PushSome(codes); typed < codes.size();) {
    WakeSlot();
    if (Clock::now() >= deadline) {
      cut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    typed += settings::KeyBuffer.PushSome(std::span(codes).subspan(typed));
  }
  WakeSlot();
  if (!cut) return WaitIdle(deadline);
  // Still typing at the deadline: the keys not taken yet are dropped and Escape discards what
  // the editor has of the line. Whatever runs on past that is halted as a running line is.
  settings::KeyBuffer.Clear();
  (void)settings::KeyBuffer.Push(settings::kKeyEscape);
  WakeSlot();
  const Settled settled = WaitIdle(Clock::now() + kHaltGrace);
  return settled == Settled::Stuck ? settled : Settled::Halted;
}

void HeadlessConsole::WakeSlot() {
  if (auto vm = s_->vm.lock()) vm->Wake();
}

void HeadlessConsole::Feed(std::string_view line, int64_t number) {
  State::FedLine fed;
  fed.number = number;
  // A line of printable ASCII, the usual one, is its own echo and its bytes are its keys.
  const bool plain =
      std::all_of(line.begin(), line.end(), [](char c) { return c >= 32 && c < 127; });
  if (plain) {
    fed.echo.assign(line);
  } else {
    runestring::RuneString runes;
    runes.Assign(line);
    fed.echo.reserve(line.size());
    for (const int32_t r : runes.Runes) {
      if (r < 32 || r == 127) continue;  // the editor takes control codes as keys, not text
      fed.codes.push_back(static_cast<uint32_t>(r));
      utils::AppendRune(fed.echo, static_cast<char32_t>(r));
    }
    fed.codes.push_back(settings::kKeyReturn);
  }
  bool first = false;
  {
    std::lock_guard lock(s_->feed_mu);
    // A line fed to a console with nothing before it counts its time from now.
    if (s_->feed.empty() && s_->typing_at >= s_->typing.size()) {
      s_->current = number;
      s_->current_since = Clock::now();
      first = true;
    }
    s_->feed.push_back(std::move(fed));
  }
  if (first) WakeSlot();
}

size_t HeadlessConsole::Fed() const {
  std::lock_guard lock(s_->feed_mu);
  return s_->feed.size();
}

Settled HeadlessConsole::Drain(const LineReport& report, const std::function<void()>& tick) {
  for (;;) {
    const uint64_t mark = s_->e->MarkInput();
    const uint64_t typed = s_->typed.fetch_add(1) + 1;
    auto settled = [&] { return s_->e->IdleMark() >= mark || s_->asked.load() >= typed; };
    WakeSlot();
    for (;;) {
      if (Restarting()) {
        const Settled rejoined = Rejoin();
        if (rejoined != Settled::Idle) return rejoined;
        break;
      }
      if (settled()) {
        // A console idle before it could take the lines (a restarted one) is woken for them.
        if (s_->FedLeft()) break;
        s_->asking = s_->e->IdleMark() < mark;
        return s_->asking ? Settled::Asking : Settled::Idle;
      }
      int64_t number = 0;
      Clock::time_point since;
      {
        std::lock_guard lock(s_->feed_mu);
        number = s_->current;
        since = s_->current_since;
      }
      const auto deadline = since + s_->options.LineTimeout;
      if (Clock::now() >= deadline) {
        const Settled halted = HaltLine();
        if (report) report(number, halted);
        if (halted != Settled::Halted) return halted;
        break;
      }
      if (tick) tick();
      s_->e->WaitIdleMark(mark, std::min(deadline, Clock::now() + kLookEvery));
    }
  }
}

Settled HeadlessConsole::HaltLine() {
  bool typing = false;
  {
    std::lock_guard lock(s_->feed_mu);
    s_->feed_paused = true;
    typing = s_->typing_at < s_->typing.size();
    s_->typing.clear();
    s_->typing_at = 0;
  }
  // Still typing: the keys not taken yet are dropped and Escape discards what the editor has of
  // the line. Whatever runs on past that is halted as a running line is.
  if (typing) {
    settings::KeyBuffer.Clear();
    (void)settings::KeyBuffer.Push(settings::kKeyEscape);
    WakeSlot();
  } else {
    Halt();
  }
  const Settled settled = WaitIdle(Clock::now() + kHaltGrace);
  {
    std::lock_guard lock(s_->feed_mu);
    s_->feed_paused = false;
    // The halted line is over: the timeout of what comes next counts from now, not from the
    // halted line's start, which would halt the console again before it took the next line.
    s_->current_since = Clock::now();
  }
  return settled == Settled::Stuck ? settled : Settled::Halted;
}

Settled HeadlessConsole::TypeLine(std::string_view line) {
  Feed(line, 0);
  bool halted = false;
  const Settled settled = Drain([&](int64_t, Settled) { halted = true; });
  return halted && settled != Settled::Stuck ? Settled::Halted : settled;
}

void HeadlessConsole::SetLineTimeout(std::chrono::milliseconds timeout) {
  s_->options.LineTimeout = timeout;
}

void HeadlessConsole::SetClipboard(std::string text) {
  std::lock_guard lock(s_->clip_mu);
  s_->clipboard = std::move(text);
}

std::string HeadlessConsole::Transcript() const {
  std::lock_guard lock(s_->mu);
  return s_->out;
}

std::string HeadlessConsole::TranscriptSince(size_t from) const {
  std::string text;
  TranscriptSince(from, text);
  return text;
}

void HeadlessConsole::TranscriptSince(size_t from, std::string& out) const {
  std::lock_guard lock(s_->mu);
  if (from < s_->out.size()) {
    out.assign(s_->out, from);
  } else {
    out.clear();
  }
}

std::string HeadlessConsole::Ending() const {
  // A reader's prompt is in the transcript already; the console's own comes once it is back.
  std::string prompt = s_->asking ? std::string() : s_->e->GetPrompt();
  while (!prompt.empty() && prompt.back() == ' ') prompt.pop_back();
  std::lock_guard lock(s_->mu);
  const std::string end = s_->out.empty() || s_->out.back() == '\n' ? "" : "\n";
  return prompt.empty() ? end : end + prompt + "\n";
}

std::vector<std::string> HeadlessConsole::Screen() const {
  std::vector<std::string> rows;
  auto [layer, found] = s_->e->GetHUDLayerByID("TEXT");
  if (!found || !layer || !layer->GetControlWide()) return rows;
  for (std::string row : layer->GetControlWide()->GetStrings()) {
    while (!row.empty() && (row.back() == '\n' || row.back() == ' ')) row.pop_back();
    rows.push_back(std::move(row));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

HeadlessConsole::Cursor HeadlessConsole::TextCursor() const {
  auto [layer, found] = s_->e->GetHUDLayerByID("TEXT");
  if (!found || !layer || !layer->GetControlWide()) return {};
  const auto& t = *layer->GetControlWide();
  return {t.CX.load(), t.CY.load(), !t.CursorHidden()};
}

std::vector<std::string> HeadlessConsole::Completions() const { return s_->e->CompletionTexts(); }

std::string JoinLines(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

}  // namespace gq::logo::headless
