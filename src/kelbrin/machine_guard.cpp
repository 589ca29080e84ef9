#include "kelbrin/machine_guard.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/errors/error.h"
#include "core/interfaces/interpretable.h"
#include "core/producer.h"
#include "core/settings/locked.h"
#include "core/settings/settings.h"
#include "core/vm.h"
#include "filerecord/filerecord.h"
#include "kelbrin/errorreport/errorreport.h"
#include "kelbrin/peripherals.h"
#include "log/log.h"
#include "utils/change_count.h"

namespace gq::kelbrin {
namespace {

settings::Locked<std::shared_ptr<core::Producer>>& Current() {
  static settings::Locked<std::shared_ptr<core::Producer>> producer;
  return producer;
}

// The count of producer changes and its waiters. Taken after Current's lock, never under it.
utils::ChangeCount& Board() {
  static utils::ChangeCount board;
  return board;
}

void Publish(std::shared_ptr<core::Producer> producer) {
  Current().Set(std::move(producer));
  Board().Note();
}

// Sleeps for d; false when stop came first.
bool SleepFor(std::stop_token stop, std::chrono::milliseconds d) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
}

// No producer could be made: the next attempt would fail the same way.
struct ProducerNotMade : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Child interpreters form a chain; a bound keeps a damaged (cyclic) chain finite.
constexpr int kMaxChildDepth = 64;

interfaces::InterpretablePtr Innermost(interfaces::InterpretablePtr e) {
  for (int depth = 0; e && depth < kMaxChildDepth; ++depth) {
    interfaces::InterpretablePtr child = e->GetChild();
    if (!child) break;
    e = std::move(child);
  }
  return e;
}

}  // namespace

std::shared_ptr<core::Producer> ProducerMain() { return Current().Get(); }

uint64_t ProducerChanges() { return Board().Seen(); }

bool WaitProducerChange(uint64_t seen, std::chrono::steady_clock::time_point until) {
  return Board().WaitPast(seen, until);
}

MachineGuard::MachineGuard(std::shared_ptr<memory::MemoryMap> ram,
                           std::shared_ptr<NetworkClient> network, std::thread::id windowThread)
    : ram_(std::move(ram)), network_(std::move(network)), window_thread_(windowThread) {}

MachineGuard::~MachineGuard() { JoinHousekeeping(); }

void MachineGuard::JoinHousekeeping() {
  std::jthread housekeeping;
  {
    std::lock_guard lock(housekeeping_mu_);
    housekeeping = std::move(housekeeping_);
  }
  if (housekeeping.joinable()) {
    housekeeping.request_stop();
    housekeeping.join();
  }
}

void MachineGuard::Run(std::stop_token stop) {
  RUNNING = true;
  STOPPED = false;
  if (!HousekeepingApart) {
    (void)Guard(stop, nullptr, false);
    Finish();
    return;
  }
  PrepareHousekeeping();
  {
    std::lock_guard lock(handover_mu_);
    runBegun_ = true;
  }
  // A producer handed over ends the run on the housekeeping thread instead.
  if (Guard(stop, nullptr, true)) return;
  HandOver(nullptr, {});
  Finish();
}

void MachineGuard::PrepareHousekeeping() {
  if (!HousekeepingApart) return;
  std::lock_guard lock(housekeeping_mu_);
  {
    std::lock_guard handover(handover_mu_);
    // One made ahead still waits for its producer.
    if (housekeeping_.joinable() && !handedOver_) return;
    handed_.reset();
    handedStop_ = {};
    handedOver_ = false;
    runBegun_ = false;
  }
  // The thread of an earlier run, if any, is stopped and joined first.
  housekeeping_ = std::jthread([this](std::stop_token own) {
    std::shared_ptr<core::Producer> producer;
    std::stop_token outer;
    {
      // Run's thread always hands over, even after a stop: a producer it made is kept here. A
      // join before any Run began ends the wait.
      std::unique_lock lock(handover_mu_);
      handover_cv_.wait(lock, own, [this] { return handedOver_; });
      handover_cv_.wait(lock, [this] { return handedOver_ || !runBegun_; });
      producer = std::move(handed_);
      outer = std::move(handedStop_);
    }
    if (!producer) return;
    // Run's stop ends it, as it ends the housekeeping on Run's thread, and so does the join.
    std::stop_source both;
    std::stop_callback byRun(outer, [&both] { both.request_stop(); });
    std::stop_callback byJoin(own, [&both] { both.request_stop(); });
    (void)Guard(both.get_token(), std::move(producer), false);
    Finish();
  });
}

void MachineGuard::HandOver(std::shared_ptr<core::Producer> producer, std::stop_token stop) {
  {
    std::lock_guard lock(handover_mu_);
    handed_ = std::move(producer);
    handedStop_ = std::move(stop);
    handedOver_ = true;
  }
  handover_cv_.notify_all();
}

void MachineGuard::Finish() {
  STOPPED = true;
  core::NoteSettleChange();
}

bool MachineGuard::Guard(std::stop_token stop, std::shared_ptr<core::Producer> made, bool handOff) {
  // A producer already made is run and shut down even when the stop has come.
  while (made || (RUNNING && !stop.stop_requested())) {
    try {
      if (RunCore(stop, std::exchange(made, nullptr), handOff)) return true;
    } catch (const ProducerNotMade& e) {
      HandleException(e.what(), nullptr);
      if (OnFatal) {
        OnFatal(e.what());
        break;
      }
      SleepFor(stop, RetryPause);
    } catch (const std::exception& e) {
      HandleException(e.what(), nullptr);
      // A producer that cannot be made would fail again at once.
      SleepFor(stop, RetryPause);
    } catch (...) {
      HandleException("unknown failure", nullptr);
      SleepFor(stop, RetryPause);
    }
  }
  return false;
}

bool MachineGuard::RunCore(std::stop_token stop, std::shared_ptr<core::Producer> producer,
                           bool handOff) {
  if (!producer) {
    auto made =
        core::NewProducer(ram_, std::string(kBootstrapCommand), core::ProducerPolls::InRun, Ready);
    if (!made) throw ProducerNotMade("cannot create the producer: " + made.error().Message);
    producer = std::move(*made);
    producer->SetWindowThread(window_thread_);
    Publish(producer);
    producer->NeedsPrompt = true;
  }
  if (handOff) {
    HandOver(std::move(producer), stop);
    return true;
  }
  // This thread only sleeps between housekeeping passes: the producer's polls run here too.
  try {
    producer->RunUntil(stop);
  } catch (const std::exception& e) {
    HandleException(e.what(), producer.get());
  } catch (...) {
    HandleException("unknown failure", producer.get());
  }
  Publish(nullptr);
  {
    std::lock_guard lock(stopping_mu_);
    stopping_ = producer;
  }
  producer->Shutdown();
  std::lock_guard lock(stopping_mu_);
  stopping_.reset();
  return false;
}

void MachineGuard::HandleException(const std::string& failure, core::Producer* producer) {
  Crashes.fetch_add(1);
  try {
    errorreport::CrashDetails details;
    details.StackTrace = errorreport::CurrentStackTrace(errorreport::kMaxCrashTrace);
    details.Slot = producer ? producer->Context.load() : 0;
    details.Failure = failure;
    log::VerbosePrintln(details.StackTrace);
    if (producer) {
      std::shared_ptr<core::VM> vm = producer->GetVM(details.Slot);
      if (auto e = Innermost(vm ? vm->GetInterpreter() : nullptr)) {
        if (auto frozen = e->FreezeBytes()) details.FrozenState = std::move(*frozen);
        if (auto record = e->GetFileRecord()) {
          details.Filepath = record->FilePath;
          details.Filename = record->FileName;
        }
      }
    }
    details.Creator = network_ ? network_->Username() : "";
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    details.Now = filerecord::TimeStamp::FromUnixMillis(now.count());
    std::lock_guard lock(mu_);
    if (Crashes.load() > MaxReports) {
      last_report_ = "not kept: too many crash reports in this run";
    } else {
      auto saved = errorreport::SaveCrashReport(errorreport::BuildCrashReport(details));
      last_report_ = saved ? *saved : "not kept: " + saved.error().Message;
    }
    log::Println("machine thread failed (" + failure + "); crash report " + last_report_);
  } catch (const std::exception& e) {
    log::Println(std::string("crash report failed: ") + e.what());
  } catch (...) {
    log::Println("crash report failed");
  }
  REBOOT_NEEDED = true;
}

bool MachineGuard::TornDown() const {
  if (STOPPED.load()) return true;
  std::shared_ptr<core::Producer> producer;
  {
    std::lock_guard lock(stopping_mu_);
    producer = stopping_;
  }
  return producer && producer->SlotsSettled();
}

bool MachineGuard::WaitTornDown(std::chrono::steady_clock::time_point until) const {
  for (;;) {
    // The count is read before the look, so a change between the two ends the sleep at once.
    const uint64_t seen = core::SettleChanges();
    if (TornDown()) return true;
    if (!core::WaitSettleChange(seen, until)) return TornDown();
  }
}

std::string MachineGuard::LastReport() const {
  std::lock_guard lock(mu_);
  return last_report_;
}

std::shared_ptr<core::Producer> ShareControlPP::WaitForProducer() {
  for (;;) {
    if (auto p = ProducerMain()) return p;
    if (!SleepFor(stop_, std::chrono::milliseconds(50))) return nullptr;
  }
}

ShareControlPP::~ShareControlPP() {
  if (holdsLayers_.exchange(false)) settings::LayerForceState = forcedBefore_.load();
}

std::vector<uint8_t> ShareControlPP::Freeze(int) { return {}; }

void ShareControlPP::Halt(int slot) {
  if (auto p = WaitForProducer()) p->Halt(slot);
}

void ShareControlPP::InjectCommands(int slot, const std::string& text) {
  if (auto p = WaitForProducer()) p->InjectCommands(slot, text);
}

void ShareControlPP::ResumeTheWorld(int slot) {
  if (auto p = WaitForProducer()) p->ResumeTheWorld(slot);
  if (holdsLayers_.exchange(false)) settings::LayerForceState = forcedBefore_.load();
}

void ShareControlPP::StopTheWorld(int slot) {
  auto p = WaitForProducer();
  if (!p) return;
  if (!holdsLayers_.exchange(true)) forcedBefore_ = settings::LayerForceState.exchange(1);
  p->StopTheWorld(slot);
}

}  // namespace gq::kelbrin
