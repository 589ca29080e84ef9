#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/slot_bus_subscriber.h"
#include "core/slot_services.h"
#include "core/types/entity_state.h"
#include "core/vm.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "panic/panic.h"

namespace gq::core {

namespace {

using Clock = std::chrono::steady_clock;
using types::EntityState;

constexpr std::size_t kStackTraceMax = 8192;

// Sleeps for d, or less when the stop is requested meanwhile.
void Rest(const std::stop_token& stop, std::chrono::microseconds d) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stop, d, [] { return false; });
}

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
  threads_.emplace_back([this, f = std::move(f)] {
    Status s = f();
    if (!s) Kill(s.error());
  });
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
  t = group;
  auto self = shared_from_this();
  group->Go([self] { return self->KillWatcher(); });
  group->Go([self] { return self->MainLoop(); });
}

bool VM::OnSchedulerThread() const { return scheduler_id_.load() == std::this_thread::get_id(); }

Status VM::Stop() {
  if (auto group = t) {
    group->Kill(std::nullopt);
    // A stop asked for by a task runs here; the loop ends at its next pass.
    if (OnSchedulerThread()) return {};
    Status kept = group->Wait();
    // A loop that failed never tore down; the slot and its interpreters hold each other, so
    // let them go now that both threads are gone.
    if (!torn_down_.load()) ReleaseInterpreters();
    return kept;
  }
  if (Producer* producer = p.load()) producer->DropVM(Index);
  return {};
}

Status VM::KillWatcher() {
  if (!t) return {};
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait(lock, t->DyingSignal(), [] { return false; });
  mustExitImmediately.store(true);
  // Nobody waits for ever on a dying slot: queued and later requests are refused from now on.
  performer_.Shutdown();
  return {};
}

Status VM::MainLoop() {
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
  {
    ServingScope serving(performer_, logged);
    panic::Do(
        [&] {
          if (auto e = GetInterpreter()) {
            if (auto dialect = e->GetDialect()) dialect->InitVDU(*e, true);
          }
          while (Pass(current, logged)) {
          }
        },
        [&](const panic::Failure& failure) { FailureHandler(failure.Message); });
  }
  performer_.Shutdown();
  log::Printf("falling out of mainloop%s", std::string(88, '!').c_str());
  scheduler_id_.store(std::thread::id{});
  return {};
}

bool VM::Pass(interfaces::InterpretablePtr& current, const TaskHandler& logged) {
  if (t && t->Dying()) {
    log::Printf("TEAR DOWN IS HAPPENING!!!!");
    performer_.Shutdown();
    Teardown();
    return false;
  }
  if (performer_.ServeOne(logged)) return true;
  SchedulerStep(current);
  return true;
}

void VM::SchedulerStep(interfaces::InterpretablePtr& current) {
  const std::stop_token stop = t ? t->DyingSignal() : std::stop_token{};
  current = GetInterpreter();
  if (!current) {
    Rest(stop, std::chrono::milliseconds(5));
    return;
  }

  if (!settings::WASM.load() && ProducerIsReady() && Index == 0 &&
      !settings::BootCheckDone.load()) {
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
  }
  if (settings::WASM.load() && !settings::BootCheckDone.load()) {
    settings::BootCheckDone.store(true);
    apple2helpers::TextShowCursor(*current);
    (void)current->Bootstrap("logo", false);
  }

  settings::BlueScreen.store(false);

  if (current->GetState() == EntityState::EMPTY) {
    current->SetState(EntityState::STOPPED);
    Rest(stop, std::chrono::milliseconds(1));
  } else if (current->IsDisabled()) {
    Rest(stop, std::chrono::milliseconds(500));
  } else if (current->IsPaused() || current->IsWaitingForWorld()) {
    Rest(stop, std::chrono::milliseconds(1));
  } else if (current->IsRemote()) {
    StartClockIfNeeded();
    Rest(stop, std::chrono::milliseconds(2));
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
    while (Clock::now() < until && !mustExitImmediately.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  } else {
    StartClockIfNeeded();
    current->Interactive();
    Rest(stop, std::chrono::milliseconds(5));
  }
}

void VM::FailureHandler(const std::string& failure) {
  log::Printf("panic trapped: %s", failure.c_str());
  if (auto interp = GetInterpreter()) servicebus::Unsubscribe(Index, interp.get());
  std::string trace = GetSlotServices()->StackTrace(kStackTraceMax);
  if (trace.size() > kStackTraceMax) trace.resize(kStackTraceMax);
  log::Println(trace);
  settings::FirstBoot[Index].store(true);
  settings::PureBootVolume[Index].Set("");
  settings::PureBootVolume2[Index].Set("");
  settings::PureBootSmartVolume[Index].Set("");
  settings::CobblestowPath.Set("");
  settings::SlotRestart.store(true);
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

  auto interp = GetInterpreter();
  if (interp) {
    auto dialect = interp->GetDialect();
    if (dialect && dialect->GetShortName() == "logo") GetSlotServices()->StopLogoDriver(*dialect);
    interp->StopRecordingHard();
  }
  if (RAM) RAM->IntSetBackdrop(Index, "", 7, 0.0F, 1.0F, 1.0F, false);
  if (interp) interp->StopMusic();
  if (RAM) RAM->IntSetSonnetidePath(Index, "", false);
  if (auto clock = files::GetBusClock()) clock->Sync();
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
