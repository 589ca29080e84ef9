#include "core/producer.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <thread>
#include <utility>

#include "core/interfaces/interpretable.h"
#include "core/launch_config.h"
#include "core/memory/memory_map.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/syncmanager/bounded_queue.h"
#include "core/vm.h"
#include "files/kelcontainer.h"
#include "files/presentation_state.h"
#include "log/log.h"
#include "presentation/presentation.h"
#include "utils/scope_exit.h"
#include "utils/thread_start.h"

namespace gq::core {

namespace {}  // namespace

std::shared_ptr<VMLauncherConfig> ConfigFromPending(int64_t slot) {
  if (slot < 0 || slot >= settings::NUMSLOTS) return nullptr;
  auto pending = settings::VMLaunch[slot].Exchange(nullptr);
  if (!pending) return nullptr;
  auto config = std::make_shared<VMLauncherConfig>();
  config->WorkingDir = pending->WorkingDir;
  config->Disks = pending->Disks;
  config->SmartPort = pending->SmartPort;
  config->RunFile = pending->RunFile;
  config->RunCommand = pending->RunCommand;
  config->Dialect = pending->Dialect;
  return config;
}

Producer::Producer(std::shared_ptr<memory::MemoryMap> ram) : AddressSpace_(std::move(ram)) {
  for (auto& q : Quit) q = std::make_shared<syncmanager::BoundedQueue<bool>>(1);
}

Producer::~Producer() { Shutdown(); }

Result<ProducerPtr> NewProducer(std::shared_ptr<memory::MemoryMap> ram, const std::string&,
                                ProducerPolls polls, ReadyWhen ready) {
  if (!ram) ram = memory::NewMemoryMap();
  auto p = std::make_shared<Producer>(std::move(ram));
  // Each slot's launch chain is sent, and its replies taken once every slot is made.
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto config = ConfigFromPending(slot);
    if (auto st = p->CreateVM(slot, config.get(), nullptr, ReplyWait::Later); !st) {
      p->Shutdown();
      return std::unexpected(st.error());
    }
  }
  // History starts empty with the record.
  p->LastExecute = static_cast<int64_t>(std::time(nullptr));
  const auto raise = [&p] {
    SetProducerIsReady(true);
    // A slot resting until the producer is ready runs its boot check at once, not after the rest.
    for (int64_t slot = 0; slot < kNumSlots; ++slot) {
      if (auto vm = p->GetVM(slot)) vm->Wake();
    }
  };
  if (ready == ReadyWhen::Sent) raise();
  if (auto st = p->AwaitLaunches(); !st) {
    p->Shutdown();
    return std::unexpected(st.error());
  }
  if (ready == ReadyWhen::Answered) raise();
  // Started while the slot runs its boot check; both poll flags that wait for their next pass.
  if (polls == ProducerPolls::OwnThread) {
    p->StartServices();
  } else {
    p->PollInRun();
  }
  settings::BlueScreen = false;
  return p;
}

Status Producer::AwaitLaunches() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto vm = GetVM(slot);
    if (!vm) continue;
    if (auto st = vm->AwaitLaunch(); !st) {
      SetProducerIsReady(false);
      return st;
    }
  }
  return {};
}

bool Producer::SleepFor(std::stop_token stop, std::chrono::nanoseconds d) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
}

std::unique_lock<std::mutex> Producer::LockCreate(int64_t slot) {
  auto& mu = create_mu_[static_cast<std::size_t>(slot)];
  std::unique_lock lock(mu, std::defer_lock);
  // Polled rather than a timed lock, whose clock-based wait the thread checker cannot follow.
  while (!lock.try_lock()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The holder may be waiting for this very thread: to end (the machine is being stopped) or
    // to answer a task (the machine is being set up).
    auto vm = GetVM(slot);
    if (!vm || !vm->OnSchedulerThread()) continue;
    if (vm->IsDying()) break;
    vm->ExecutePendingTasks();
  }
  return lock;
}

Status Producer::CreateVM(int64_t slot, VMLauncherConfig* config, std::shared_ptr<TaskGroup> group,
                          ReplyWait wait) {
  log::Printf("reboot for slot %d, config %s", static_cast<int>(slot), Describe(config).c_str());
  if (!ValidSlot(slot)) return Fail(fmt::format("no slot {}", slot));

  auto lock = LockCreate(slot);
  if (!lock.owns_lock()) return Fail(fmt::format("slot {} is being stopped", slot));
  if (shut_down_.load()) return Fail("producer is shut down");

  if (auto old = GetVM(slot)) (void)old->Stop();

  settings::FirstBoot[slot] = true;
  settings::ActiveState = 0;
  settings::LayerState = 0;
  settings::VideoSuspended = true;
  utils::ScopeExit resume([] { settings::VideoSuspended = false; });

  std::string profile = settings::SpecFile[slot].Get();
  if (config && config->Pakfile) {
    const std::string named = config->Pakfile->GetProfile("apple2e-en");
    if (!named.empty() && !named.ends_with(".yaml")) profile = named + ".yaml";
  }

  // The default presentation state is read while the machine is made and started: the reading
  // needs nothing of the machine, and the machine writes nothing it reads. A read already under
  // way ahead of the start is only taken where the state is needed: a thread that waits for it
  // would cost the start its own creation.
  files::PresentationPtr state;
  std::exception_ptr stateFailed;
  const auto readState = [&state, &stateFailed] {
    try {
      state = files::LoadDefaultState(nullptr);
    } catch (...) {
      stateFailed = std::current_exception();
    }
  };
  bool readAhead = files::DefaultStateReadAhead();
  // With no processor to spare, this thread reads the state itself where it is needed.
  bool readHere = !readAhead && !utils::SpareProcessor();
  std::jthread stateReader;
  if (!readAhead && !readHere) stateReader = std::jthread(readState);
  const auto stateRead = [&] {
    if (std::exchange(readAhead, false) || std::exchange(readHere, false)) {
      readState();
    } else if (stateReader.joinable()) {
      stateReader.join();
    }
    if (stateFailed) std::rethrow_exception(std::exchange(stateFailed, nullptr));
  };
  // A start that ends before it needs the state still takes the read, as the reader thread's
  // join would have.
  utils::ScopeExit takeAhead([&] {
    if (std::exchange(readAhead, false)) readState();
  });

  // Read here, the state is read first: the primitive table the slot's dialect needs may still be
  // in the making meanwhile, and read while the slot takes its start-up requests, it would make
  // the two threads free each other's memory. Such a free waits for the other thread's allocator
  // lock, which on a busy machine a thread set aside can hold for a time slice.
  if (readHere) stateRead();
  auto [vm, built] = NewVM(static_cast<int>(slot), AddressSpace_, this, profile, VMModeInterpreter);
  if (!vm) return built ? Fail(fmt::format("no machine for slot {}", slot)) : built;
  if (!built) {
    // Never started: unlink the interpreter from it so neither keeps the other alive.
    vm->Teardown();
    return built;
  }

  vm->SetProducer(this);
  // The slot's loop runs while the slot is still being set up: its boot check and console wait
  // until the set-up is over, so that no start-up line is undone by it.
  vm->HoldBoot(true);
  utils::ScopeExit setUp([&vm] {
    vm->HoldBoot(false);
    vm->Wake();
  });
  // Started before it is published: a Stop on another thread that finds it in the table always
  // finds its threads running, and so stops them, never a machine that starts afterwards.
  vm->Start(group ? std::move(group) : std::make_shared<TaskGroup>());
  SetVM(slot, vm);
  PreInit(slot);
  // The state is read meanwhile: the start and the start-up requests touch none of the files it
  // reads. A read that failed leaves no machine standing, as it did before the start.
  try {
    stateRead();
  } catch (...) {
    (void)vm->Stop();
    DropVMIfOwn(slot, vm.get());
    throw;
  }

  // Applied on the slot's thread as one task: the section's own tasks then run inline there
  // instead of one round trip between the threads for each. Nothing reads its reply: the launch
  // configuration's requests queue behind it.
  if (state && !GetPState(0) && vm->GetInterpreter()) {
    vm->Performer().PostChain({{"vm.presentation.apply", {std::any(state)}}});
  }

  return vm->ApplyLaunchConfig(config, wait);
}

void Producer::PreInit(int64_t slot) {
  if (!ValidSlot(slot)) return;
  settings::BlueScreen = false;
  if (settings::SpecFile[slot].Get().starts_with("apple2")) settings::SlotZPEmu[slot] = false;
  if (auto vm = GetVM(slot)) vm->PreInit();
}

std::shared_ptr<VMLauncherConfig> Producer::BuildBootConfig(int64_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  return ConfigFromPending(slot);
}

void Producer::RebootVM(int64_t slot) {
  if (!ValidSlot(slot)) return;
  auto old = GetVM(slot);
  auto parent = old ? old->GetParent() : nullptr;
  const uint64_t active = settings::ActiveState.load();
  const uint64_t layers = settings::LayerState.load();

  auto config = ConfigFromPending(slot);
  (void)CreateVM(slot, config.get(), nullptr);
  if (auto fresh = GetVM(slot); fresh && fresh != old) fresh->RequestConsoleStart();

  if (parent) {
    settings::ActiveState = active;
    settings::LayerState = layers;
    parent->RemoveDependant(old);
    if (auto fresh = GetVM(slot)) parent->AddDependant(fresh);
  }
}

void Producer::ResetSlot(int64_t slot) {
  if (!ValidSlot(slot)) return;
  auto vm = GetVM(slot);
  if (!vm) return;
  auto e = vm->GetInterpreter();
  if (!e) return;
  while (auto child = e->GetChild()) e = child;
  for (auto cur = e; cur; cur = cur->GetParent()) {
    cur->StopRecording();
    (void)cur->Halt();
    cur->Halt6502(0);
    cur->SetChild(nullptr);
  }
  if (auto top = vm->GetInterpreter()) {
    top->SetSpec("");
    (void)top->LoadSpec(settings::DefaultProfile.Get());
    top->PeripheralReset();
  }
}

void Producer::TerminateSlot(int64_t slot) {
  if (!ValidSlot(slot)) return;
  auto& active = ThreadActive[static_cast<std::size_t>(slot)];
  if (active.exchange(0) == 0) return;
  (void)Quit[static_cast<std::size_t>(slot)]->Pop(stop_.get_token());
}

void Producer::StopInterpreter(int64_t slot) {
  if (!ValidSlot(slot)) return;
  ThreadActive[static_cast<std::size_t>(slot)] = 0;
  if (AddressSpace_) AddressSpace_->IntSetCPUHalt(static_cast<int>(slot), true);
  // A moment for the slot's processor to see the halt; nothing signals that it has.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::pair<int64_t, interfaces::Duration> Producer::GetMinWait() {
  const auto now = std::chrono::steady_clock::now();
  const interfaces::Duration hour = std::chrono::hours(1);
  interfaces::Duration best = hour;
  int64_t count = 0, index = -1;
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto vm = GetVM(slot);
    if (!vm) continue;
    auto e = vm->GetInterpreter();
    if (!e || e->IsDisabled() || e->IsWaitingForWorld()) continue;
    ++count;
    const auto d = std::chrono::duration_cast<interfaces::Duration>(e->GetWaitUntil() - now);
    if (d > interfaces::Duration::zero() && d < best) {
      best = d;
      index = slot;
    }
  }
  if (best != hour) return {index, best};
  if (count > 0) return {index, interfaces::Duration::zero()};
  return {index, std::chrono::seconds(1)};
}

int64_t Producer::GetNumInterpreters() { return 1; }

void Producer::Stop() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    if (auto vm = GetVM(slot)) (void)vm->Stop();
  }
}

void Producer::Run() { RunUntil(std::stop_token{}); }

void Producer::RunUntil(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  // The polls keep their own periods, as on their own thread: music at once and every
  // MusicPeriod, restarts every RebootPeriod. A pause holds only the housekeeping.
  PollTimes due = FirstPolls();
  // Sleeps until the deadline, waking for the polls that fall due before it; false on stop.
  const auto sleepUntil = [&](Clock::time_point until) {
    for (;;) {
      if (polls_in_run_) PollsDue(due, stop);
      if (stop.stop_requested()) return false;
      const auto wake = polls_in_run_ ? std::min(until, due.Next()) : until;
      const auto left = wake - Clock::now();
      if (left > Clock::duration::zero() && !SleepFor(stop, left)) return false;
      if (Clock::now() >= until) return true;
    }
  };
  while (!stop.stop_requested()) {
    while (Paused.load()) {
      if (!sleepUntil(Clock::now() + std::chrono::milliseconds(1))) return;
    }
    RebootNeeded = false;
    if (!sleepUntil(Clock::now() + HousekeepingPeriod)) return;
    if (EndRemotesNeeded.load()) {
      // One failed pass is logged; the loop serves the next request all the same.
      try {
        EndRemotes();
      } catch (const std::exception& failure) {
        log::Printf("housekeeping: ending remote control failed: %s", failure.what());
      } catch (...) {
        log::Printf("housekeeping: ending remote control failed");
      }
      EndRemotesNeeded = false;
    }
  }
}

void Producer::SpawnReboot(std::function<void()> fn) {
  std::lock_guard lock(threads_mu_);
  if (shut_down_.load()) return;
  std::erase_if(reboots_, [](const RebootThread& r) { return r.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  reboots_.push_back(RebootThread{std::jthread([fn = std::move(fn), done] {
                                    fn();
                                    done->store(true);
                                  }),
                                  done});
}

void Producer::RequestShutdown() {
  stop_.request_stop();
  services_.request_stop();
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    if (auto vm = GetVM(slot)) vm->RequestStop();
  }
}

void Producer::Shutdown() {
  if (shut_down_.exchange(true)) return;
  // Every thread is told first and joined after, so that the slot tears down while the services
  // end. A slot that a restart puts in place meanwhile is stopped below.
  RequestShutdown();
  if (services_.joinable()) services_.join();
  std::vector<RebootThread> reboots;
  {
    std::lock_guard lock(threads_mu_);
    reboots.swap(reboots_);
  }
  for (auto& r : reboots) {
    if (r.thread.joinable()) r.thread.join();
  }
  // Holding the creation lock orders this stop after any creation already under way; later
  // ones see shut_down_ and create nothing.
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    auto lock = LockCreate(slot);
    final_stop_[static_cast<std::size_t>(slot)].store(true);
    NoteSettleChange();
    if (auto vm = GetVM(slot)) (void)vm->Stop();
  }
}

bool Producer::SlotsSettled() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    if (!final_stop_[static_cast<std::size_t>(slot)].load()) return false;
    auto vm = GetVM(slot);
    if (vm && !vm->Settled()) return false;
  }
  return true;
}

std::shared_ptr<VM> Producer::GetVM(int64_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  std::lock_guard lock(vm_mu_);
  return VMs[static_cast<std::size_t>(slot)];
}

std::shared_ptr<VM> Producer::RunningVM(int64_t slot) {
  auto vm = GetVM(slot);
  return vm && vm->Started() && !vm->IsDying() ? vm : nullptr;
}

void Producer::SetVM(int64_t slot, std::shared_ptr<VM> vm) {
  // The replaced machine is let go after the lock: its destructor may join threads.
  std::lock_guard lock(vm_mu_);
  std::swap(VMs[static_cast<std::size_t>(slot)], vm);
}

void Producer::DropVMIfOwn(int64_t slot, const VM* own) {
  if (!ValidSlot(slot)) return;
  std::shared_ptr<VM> dropped;  // let go outside the lock
  std::lock_guard lock(vm_mu_);
  auto& entry = VMs[static_cast<std::size_t>(slot)];
  if (entry.get() == own) dropped = std::move(entry);
}

}  // namespace gq::core
