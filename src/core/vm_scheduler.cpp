#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/slot_bus_subscriber.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/entity_state.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/world/vector_buffer.h"
#include "core/vm.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "panic/panic.h"
#include "utils/spin_watch.h"
#include "utils/thread_start.h"
#include "utils/word_wait.h"

namespace gq::core {

namespace {

using types::EntityState;

constexpr std::size_t kStackTraceMax = 8192;
// How long TaskGroup::Wait spins for a stopped group's functions to return before it sleeps
// until the last one has: a teardown that ends at once costs no sleep and wake, a longer one no
// processor.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(100);
// How long slot 0 watches for its set-up to let it boot (or hand it its next request) before it
// rests: the set-up lets go moments after its last request, and a rest would put a sleep and a
// wake before the boot check. A longer watch costs the start more processor than the wakes it
// spares, and saves it no time.
constexpr auto kWatchBootRelease = std::chrono::microseconds(60);

// A reply value in its default text form.
std::string ValueText(const std::any& v) {
  if (!v.has_value()) return "<nil>";
  if (const auto* s = std::any_cast<std::string>(&v)) return *s;
  if (const auto* b = std::any_cast<bool>(&v)) return *b ? "true" : "false";
  if (const auto* i = std::any_cast<int64_t>(&v)) return std::to_string(*i);
  if (const auto* u = std::any_cast<uint64_t>(&v)) return std::to_string(*u);
  if (const auto* u8 = std::any_cast<uint8_t>(&v)) return std::to_string(*u8);
  if (const auto* i32 = std::any_cast<int>(&v)) return std::to_string(*i32);
  if (const auto* d = std::any_cast<double>(&v)) return fmt::format("{}", *d);
  if (const auto* f = std::any_cast<float>(&v)) return fmt::format("{}", *f);
  return fmt::format("<{}>", v.type().name());
}

// The reply record with each member's name, as "{Err:... Value:...}".
std::string ReplyText(const TaskResponse& r) {
  return fmt::format("{{Err:{} Value:{}}}", r.Err ? r.Err->Message : std::string("<nil>"),
                     ValueText(r.Value));
}

void StartClockIfNeeded() {
  auto clock = files::GetBusClock();
  if (clock && !clock->IsRunning()) clock->StartClock(clock->ClockTime());
}

}  // namespace

// ---- TaskGroup ----

TaskGroup::~TaskGroup() {
  Kill(std::nullopt);
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  for (auto& th : threads) {
    // The last owner of the group may be one of its own threads on its way out; it cannot join
    // itself, and it touches the group no more.
    if (th.get_id() == std::this_thread::get_id()) {
      th.detach();
    } else if (th.joinable()) {
      th.join();
    }
  }
}

void TaskGroup::Go(std::function<Status()> f) {
  std::lock_guard lock(mu_);
  running_.fetch_add(1);
  threads_.push_back(utils::StartBeside([this, f = std::move(f)] {
    Status s = f();
    if (!s) Kill(s.error());
    // The group outlives this: Wait and the destructor join the thread after the count.
    running_.fetch_sub(1);
    utils::WakeAllOn(running_);
    NoteSettleChange();
  }));
}

void TaskGroup::Kill(std::optional<Error> reason) {
  {
    std::lock_guard lock(mu_);
    if (reason && !reason_) reason_ = std::move(reason);
  }
  stop_.request_stop();
}

Status TaskGroup::Wait() {
  std::lock_guard waiting(wait_mu_);
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  // A slot's functions return moments after the signal: the joins below wait for that rather
  // than for the threads' own ends (their stacks given back), which come later.
  const bool amongThem = std::any_of(threads.begin(), threads.end(), [](const std::jthread& th) {
    return th.get_id() == std::this_thread::get_id();
  });
  if (!amongThem && stop_.stop_requested()) {
    utils::WatchSpinning([&] { return running_.load() == 0; }, kWatchBeforeSleep);
    for (int n = running_.load(); n != 0; n = running_.load()) utils::WaitWhileEquals(running_, n);
  }
  std::vector<std::jthread> own;
  for (auto& th : threads) {
    if (th.get_id() == std::this_thread::get_id()) {
      own.push_back(std::move(th));
    } else if (th.joinable()) {
      th.join();
    }
  }
  std::lock_guard lock(mu_);
  for (auto& th : own) threads_.push_back(std::move(th));
  if (reason_) return std::unexpected(*reason_);
  return {};
}

bool TaskGroup::Dying() const { return stop_.stop_requested(); }

// ---- Requests ----

void VM::TaskRequest(const std::shared_ptr<Task>& task) { performer_.TaskRequest(task); }

void VM::ExecutePendingTasks() { performer_.ServeOne(handler_); }

Result<std::any> VM::ExecuteRequest(const std::string& action, const std::vector<std::any>& args) {
  auto reply = performer_.ExecuteRequest(action, args);
  if (reply.Err) return std::unexpected(*reply.Err);
  return std::move(reply.Value);
}

// ---- Threads ----

void VM::Start(std::shared_ptr<TaskGroup> group) {
  if (!group) group = std::make_shared<TaskGroup>();
  auto self = shared_from_this();
  // Held until the loop is in the group, so a Stop on another thread either finds no group (and
  // the slot counts as never started) or joins the loop. The slot is marked dying by the thread
  // that raises the group's signal, which spares the slot a thread that only waits for it.
  std::lock_guard lock(t_mu_);
  t = group;
  on_dying_.reset();
  on_dying_.emplace(group->DyingSignal(), OnDying{this});
  group->Go([self, group] { return self->MainLoop(group); });
}

std::shared_ptr<TaskGroup> VM::Group() const {
  std::lock_guard lock(t_mu_);
  return t;
}

bool VM::OnSchedulerThread() const { return scheduler_id_.load() == std::this_thread::get_id(); }

Status VM::Stop() {
  if (auto group = Group()) {
    group->Kill(std::nullopt);
    // A stop asked for by a task runs here; the loop ends at its next pass.
    if (OnSchedulerThread()) return {};
    Status kept = group->Wait();
    // A loop that failed never tore down: its music still plays, and the slot and its
    // interpreters hold each other. End both now that the threads are gone, here rather than in
    // the destructor, which may run under the caller's locks.
    if (!torn_down_.load()) {
      if (auto e = GetInterpreter()) e->StopMusic();
      JoinMusicPlayers();
      ReleaseInterpreters();
    }
    return kept;
  }
  // Only this machine leaves the table: another one may already stand in its place.
  if (Producer* producer = p.load()) producer->DropVMIfOwn(Index, this);
  return {};
}

bool VM::Settled() const {
  auto group = Group();
  return TornDown() && group && group->Settled();
}

void VM::RequestStop() {
  if (auto group = Group()) group->Kill(std::nullopt);
}

void VM::MarkDying() {
  // Counted before it shows: a run loop that sees the count zero has no dying machine to find.
  if (!countedDying_.exchange(true))
    settings::DyingMachines.fetch_add(1, std::memory_order_acq_rel);
  mustExitImmediately.store(true);
  // Logo waits end when their machine dies.
  syncmanager::WakeWaiters();
  // Nobody waits for ever on a dying slot: queued and later requests are refused from now on.
  performer_.Shutdown();
}

Status VM::MainLoop(const std::shared_ptr<TaskGroup>& group) {
  log::Printf("entered mainloop");
  scheduler_id_.store(std::this_thread::get_id());
  interfaces::InterpretablePtr current;

  // Tasks handed to the loop are logged; requests made on this thread run inline.
  TaskHandler logged = [this](const Task& task) {
    log::Printf("Received task request: %s", task.Action.c_str());
    TaskResponse reply = handler_(task);
    log::Printf("Responded to task: %s", ReplyText(reply).c_str());
    return reply;
  };
  loop_stop_ = group ? group->DyingSignal() : std::stop_token{};
  {
    ServingScope serving(performer_, logged);
    panic::Do(
        [&] {
          if (auto e = GetInterpreter()) {
            if (auto dialect = e->GetDialect()) dialect->InitVDU(*e, true);
          }
          while (Pass(group.get(), current, logged)) {
          }
        },
        [&](const panic::Failure& failure) { FailureHandler(failure.Message); });
  }
  performer_.Shutdown();
  loop_stop_ = {};
  log::Printf("falling out of mainloop%s", std::string(88, '!').c_str());
  scheduler_id_.store(std::thread::id{});
  return {};
}

bool VM::Pass(const TaskGroup* group, interfaces::InterpretablePtr& current,
              const TaskHandler& logged) {
  if (group && group->Dying()) {
    log::Printf("TEAR DOWN IS HAPPENING!!!!");
    performer_.Shutdown();
    Teardown();
    return false;
  }
  {
    // A wake from here on is for this pass: its task or keys are seen below.
    std::lock_guard lock(wake_mu_);
    wake_pending_.store(false);
  }
  if (performer_.ServeOne(logged)) return true;
  SchedulerStep(group ? group->DyingSignal() : std::stop_token{}, current);
  return true;
}

void VM::SetPacingClock(std::shared_ptr<types::PacingClock> clock) {
  clock_ = clock ? std::move(clock) : types::SystemPacingClock();
}

void VM::Wake() {
  std::lock_guard lock(wake_mu_);
  wake_pending_.store(true);
  if (rest_wake_) rest_wake_->request_stop();
}

void VM::Rest(std::chrono::nanoseconds d) {
  // The loop's own signal, without the group's lock, on the loop's thread.
  if (OnSchedulerThread() && loop_stop_.stop_possible()) {
    RestFor(d, loop_stop_);
    return;
  }
  const auto group = Group();
  RestFor(d, group ? group->DyingSignal() : std::stop_token{});
}

void VM::RestFor(std::chrono::nanoseconds d, const std::stop_token& stop) {
  // Woken since this pass began: every rest of the pass is over at once, before any set-up.
  if (wake_pending_.load(std::memory_order_acquire)) return;
  std::stop_source wake;
  {
    std::lock_guard lock(wake_mu_);
    if (wake_pending_.load()) return;
    rest_wake_ = &wake;
  }
  {
    std::stop_callback relay(stop, [&wake] { wake.request_stop(); });
    clock_->SleepFor(d, wake.get_token());
  }
  std::lock_guard lock(wake_mu_);
  rest_wake_ = nullptr;
}

void VM::SchedulerStep(const std::stop_token& stop, interfaces::InterpretablePtr& current) {
  // Rests end early when the slot is stopped or has work.
  const auto Rest = [&](std::chrono::microseconds d) { RestFor(d, stop); };
  current = GetInterpreter();
  if (!current) {
    Rest(std::chrono::milliseconds(5));
    return;
  }

  if (!settings::WASM.load() && Index == 0 && !settings::BootCheckDone.load() &&
      consoleStart_.load() != ConsoleStart::Started) {
    // Slot 0's first step is its boot check. Until the producer and the slot are ready for it
    // the console takes no step, so that keys typed meanwhile wait for the Logo console in the
    // key queue instead of going into a line that the boot then drops. A slot whose console
    // started before a restart cleared the check is the one being replaced: it boots no second
    // time.
    const auto held = [this] { return !ProducerIsReady() || bootHeld_.load(); };
    if (held()) {
      // A task or a stop ends the watch as it ends a rest.
      utils::WatchSpinning(
          [&] {
            if (!held() || stop.stop_requested()) return true;
            std::lock_guard lock(wake_mu_);
            return wake_pending_.load();
          },
          kWatchBootRelease);
      if (held()) {
        Rest(std::chrono::milliseconds(5));
        return;
      }
    }
    interfaces::InterpretablePtr top;
    {
      std::lock_guard lock(e_mu_);
      top = e;
    }
    if (!top) top = current;
    apple2helpers::TextHideCursor(*top);
    current->BootCheck();
    settings::BootCheckDone.store(true);
    apple2helpers::TextShowCursor(*top);
    auto boot = GetInterpreter();
    if (!boot) boot = current;
    (void)boot->Bootstrap("logo", false);
    boot->ResumeTheWorld();
    // This boot started the console itself: a restarted slot's request for a start is met.
    consoleStart_.store(ConsoleStart::Started);
  }
  // Only this thread moves a request on to a start.
  if (Index == 0 && settings::BootCheckDone.load() && !bootHeld_.load() &&
      consoleStart_.load() == ConsoleStart::Asked) {
    // A restarted slot: no boot check again, but the Logo console starts as at first boot.
    auto boot = GetInterpreter();
    if (!boot) boot = current;
    (void)boot->Bootstrap("logo", false);
    boot->ResumeTheWorld();
    consoleStart_.store(ConsoleStart::Started);
  }
  if (settings::WASM.load() && !settings::BootCheckDone.load()) {
    settings::BootCheckDone.store(true);
    apple2helpers::TextShowCursor(*current);
    (void)current->Bootstrap("logo", false);
  }

  settings::BlueScreen.store(false);

  if (current->GetState() == EntityState::EMPTY) {
    current->SetState(EntityState::STOPPED);
    Rest(std::chrono::milliseconds(1));
  } else if (current->IsDisabled()) {
    Rest(std::chrono::milliseconds(500));
  } else if (current->IsPaused() || current->IsWaitingForWorld()) {
    Rest(std::chrono::milliseconds(1));
  } else if (current->IsRemote()) {
    StartClockIfNeeded();
    Rest(std::chrono::milliseconds(2));
  } else if (current->IsRunning() || current->IsRunningDirect()) {
    const bool direct = !current->IsRunning();
    StartClockIfNeeded();
    settings::SlotZPEmu[Index].store(true);
    if (direct) {
      current->RunStatementDirect();
    } else {
      current->RunStatement();
    }
    const auto until = current->GetWaitUntil();
    while (clock_->Now() < until && !mustExitImmediately.load()) {
      Rest(std::chrono::microseconds(500));
    }
  } else {
    StartClockIfNeeded();
    // A step that took a typed key goes on at once to the next key, or to the prompt and the
    // idle mark after a line: one rest per key would pace typing at 5 ms a key. A step that
    // took none (the console is busy or held, or found no keys) rests as before.
    const uint64_t taken = settings::KeyBuffer.Taken();
    current->Interactive();
    if (settings::KeyBuffer.Taken() == taken) Rest(std::chrono::milliseconds(5));
  }
}

bool VM::ConsoleGoesOn(interfaces::Interpretable& console) {
  // What a pass would look at before it reached the console's step again, in SchedulerStep's
  // order: a stop, a task, the boot, and the interpreter's state. Running is the step's own test.
  if (!OnSchedulerThread() || mustExitImmediately.load()) return false;
  if (performer_.HasWaiting()) return false;
  if (!settings::BootCheckDone.load()) return false;
  if (Index == 0 && consoleStart_.load() == ConsoleStart::Asked) return false;
  // The slot's own interpreter, with no child to be the innermost instead. The console is the
  // one whose step asks, alive for the call.
  {
    std::lock_guard lock(e_mu_);
    if (e.get() != &console) return false;
  }
  if (console.GetChild()) return false;
  if (console.GetState() == EntityState::EMPTY || console.IsDisabled() || console.IsPaused() ||
      console.IsWaitingForWorld() || console.IsRemote()) {
    return false;
  }
  // The step's own start of the bus clock is left to the next pass: only a closing window stops
  // the clock.
  settings::BlueScreen.store(false);
  return true;
}

void VM::FailureHandler(const std::string& failure) {
  log::Printf("panic trapped: %s", failure.c_str());
  if (auto interp = GetInterpreter()) servicebus::Unsubscribe(Index, interp.get());
  std::string trace = interfaces::GetSlotServices()->StackTrace(kStackTraceMax);
  if (trace.size() > kStackTraceMax) trace.resize(kStackTraceMax);
  log::Println(trace);
  settings::FirstBoot[Index].store(true);
  settings::PureBootVolume[Index].Set("");
  settings::PureBootVolume2[Index].Set("");
  settings::PureBootSmartVolume[Index].Set("");
  settings::CobblestowPath.Set("");
  settings::SlotRestart.store(true);
}

void VM::JoinMusicPlayers() {
  std::vector<MusicPlayer> players;
  {
    std::lock_guard lock(music_mu_);
    players.swap(music_players_);
  }
  for (auto& player : players) {
    if (player.Thread.joinable() && player.Thread.get_id() != std::this_thread::get_id())
      player.Thread.join();
  }
}

void VM::ReleaseInterpreters() {
  for (auto i = GetInterpreter(); i; i = i->GetParent()) {
    i->SetChild(nullptr);
    i->Bind(nullptr);
    i->SetProducer(nullptr);
  }
}

void VM::Teardown() {
  settings::BlockUIRunning[Index].store(false);
  if (!GetDependants().empty()) StopDependants();
  // The worlds' missile threads are told first and joined below: they end while the driver stops.
  for (const auto& layer : GFXCopy()) {
    if (!layer) continue;
    if (auto world = layer->GetVControl()) world->RequestStopMissiles();
  }

  auto interp = GetInterpreter();
  if (interp) {
    auto dialect = interp->GetDialect();
    if (dialect && dialect->GetShortName() == "logo")
      interfaces::GetSlotServices()->StopLogoDriver(*dialect);
    interp->StopRecordingHard();
  }
  if (RAM) RAM->IntSetBackdrop(Index, "", 7, 0.0F, 1.0F, 1.0F, false);
  if (interp) interp->StopMusic();
  if (RAM) RAM->IntSetSonnetidePath(Index, "", false);
  if (auto clock = files::GetBusClock()) clock->Sync();
  // A world can outlive its slot (a table or a capture keeps it): its missile thread stops with
  // the slot, not at the process's exit, when what it reads is already gone.
  for (const auto& layer : GFXCopy()) {
    if (!layer) continue;
    if (auto world = layer->GetVControl()) world->StopMissiles();
  }
  (void)DisableGFXLayers();
  (void)DisableHUDLayers();
  p.store(nullptr);
  ReleaseInterpreters();
  settings::LayerState.store(0);
  settings::ActiveState.store(0);
  servicebus::Unsubscribe(Index, bus_.get());
  torn_down_.store(true);
}

}  // namespace gq::core
