#include "core/interpreter/interpreter.h"

#include <algorithm>
#include <unordered_set>

#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/control/catalog.h"
#include "core/hardware/control/help.h"
#include "core/hardware/servicebus/request_type.h"
#include "core/interfaces/commander.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/producable.h"
#include "core/interfaces/tables.h"
#include "core/interpreter/logo_host.h"
#include "core/memory/memory_map.h"
#include "core/memory/mmu.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/algorithm.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/token_map.h"
#include "files/provider.h"
#include "log/log.h"
#include "utils/spin_watch.h"
#include "utils/word_wait.h"

namespace gq::interpreter {

using types::EntityState;

namespace {

// How long a stop watches the history saver's end before it sleeps on it.
constexpr auto kWatchSaverEnd = std::chrono::milliseconds(1);

// Hosts whose notification loop runs, so that one driver never gets two consumers, whichever
// interpreter boots it.
std::mutex& ConsumingMu() {
  static std::mutex mu;
  return mu;
}
std::unordered_set<const LogoHost*>& Consuming() {
  static std::unordered_set<const LogoHost*> hosts;
  return hosts;
}

int64_t SinceEpoch(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

int64_t SystemMessageColour(int64_t x) {
  static constexpr int64_t kColours[7] = {15, 13, 6, 12, 3, 1, 2};
  const int64_t i = std::clamp<int64_t>(x, 0, 79) * 7 / 80;
  return kColours[i];
}

// A slot made or dropped moves the layer generation: a lookup kept for another slot at the same
// address must not hold for this one.
Interpreter::Interpreter() { types::BumpLayerGeneration(); }

Interpreter::~Interpreter() {
  StopThreads();
  types::BumpLayerGeneration();
}

std::shared_ptr<Interpreter> NewInterpreter(const NewInterpreterArgs& args) {
  auto e = std::make_shared<Interpreter>();
  e->Name = args.Name;
  e->Dialect = args.Dialect;
  e->Code = std::make_shared<types::Algorithm>();
  e->CodeOptimizations = std::make_shared<types::Algorithm>();
  e->DirectAlgorithm = std::make_shared<types::Algorithm>();
  e->parent_ = args.Parent;
  e->hasParent_.store(args.Parent != nullptr, std::memory_order_release);
  e->Params = std::make_shared<types::TokenList>();
  e->Memory = args.Memory;
  e->MemIndex = args.MemIndex;
  e->vm_ = args.VM;
  e->Stack = std::make_shared<interfaces::CallStack>();
  if (args.Parent) e->UUID = args.Parent->GetUUID();
  // The drive lights do nothing in this system.
  files::SetBlinkenCallback(0, static_cast<int>(args.MemIndex), [](bool) {});
  files::SetBlinkenCallback(1, static_cast<int>(args.MemIndex), [](bool) {});
  if (!args.Memory) throw Abort("memory is nil!");
  e->StartTime = std::chrono::steady_clock::now();
  e->Catalog = [](Interpreter& in) { return control::CatalogPresent(in); };
  e->Help = [](Interpreter& in) { control::HelpPresent(in); };
  e->NeedsPrompt = true;
  settings::ActiveState.store(1);
  settings::LayerState.store(1);
  e->Zero(false);
  e->clist = std::make_shared<types::TokenList>();
  if (settings::Offline.load()) {
    e->WorkDir = "/";
  } else if (settings::IsRemInt.load()) {
    e->WorkDir = "/appleii/";
  }
  return e;
}

void Interpreter::Zero(bool) {
  RefList.clear();
  if (Dialect) Dialect->InitVarmap(*this, Local);
  IsolateVars = false;
  OuterVars = false;
  Labels.clear();
  Registers = types::BRegisters{};
  Registers.TREG.resize(16);
  Registers.SREG.resize(16);
  Registers.IREG.resize(16);
  Registers.EREG.resize(16);
  Registers.Buffer = std::make_shared<types::TokenList>();
  State.store(EntityState::EMPTY);
  if (Stack) Stack->Clear();
  TokenStack = std::make_shared<types::TokenList>();
  DataMap = std::make_shared<types::TokenMap>();
  PC = LPC = Data = ErrorTrap = Breakpoint = CodeRef{};
  VarPrefix.clear();
  LoopStates.clear();
  MultiArgFunc = interfaces::MafMap{};
  LastExecuted = 0;
  LoopStep = 1.0;
  LoopVariable.clear();
  LoopStack.Clear();
  FirstString.clear();
  CreatedTokens = std::make_shared<types::TokenList>();
}

// ---- Threads ----

void Interpreter::StopThreads() {
  std::jthread consumer;
  std::jthread saver;
  std::shared_ptr<std::atomic<int32_t>> saverPhase;
  DialecterPtr armed;
  {
    std::lock_guard lock(threads_mu_);
    consumer = std::move(consumer_);
    saver = std::move(saver_);
    saverPhase = std::move(saver_phase_);
    if (std::exchange(consumer_armed_, false)) armed = std::move(armed_dialect_);
    armed_dialect_.reset();
  }
  // A consumer that never started: its queue is closed and the host is free for another.
  if (auto* host = dynamic_cast<LogoHost*>(armed.get())) {
    host->DisarmNotifications();
    {
      std::lock_guard hosts(ConsumingMu());
      Consuming().erase(host);
    }
    consumer_running_->store(false);
  }
  for (auto* t : {&consumer, &saver}) {
    if (!t->joinable()) continue;
    t->request_stop();
    if (t->get_id() == std::this_thread::get_id()) {
      // The last holder let go on the thread itself: it ends on its stop request.
      utils::RetireThread(std::move(*t));
    } else if (t == &saver && saverPhase) {
      // A saver that has not started yet never will. A running one is woken by the stop and
      // ends at once, or after the save it is writing: its end is watched a moment, then waited
      // for. Past its loop it touches nothing of this interpreter, and the rest of its end is
      // not waited for.
      int32_t phase = kSaverWaiting;
      if (!saverPhase->compare_exchange_strong(phase, kSaverCancelled)) {
        utils::WatchSpinningBeside([&] { return saverPhase->load() == kSaverEnded; },
                                   kWatchSaverEnd);
        while ((phase = saverPhase->load()) != kSaverEnded)
          utils::WaitWhileEquals(*saverPhase, phase);
      }
      utils::RetireThread(std::move(*t));
    } else {
      t->join();
    }
  }
  saver_cv_.notify_all();
}

void Interpreter::StartConsumer(const DialecterPtr& dialect, LogoHost* host) {
  consumer_ = std::jthread([dialect, host, running = consumer_running_](std::stop_token stop) {
    try {
      host->ConsumeNotifications(stop);
    } catch (const std::exception& failure) {
      log::Printf("notification consumer failed: %s", failure.what());
    } catch (...) {
      log::Println("notification consumer failed");
    }
    {
      std::lock_guard hosts(ConsumingMu());
      Consuming().erase(host);
    }
    running->store(false);
  });
}

void Interpreter::LaunchConsumer(LogoHost* host, bool launch) {
  std::lock_guard lock(threads_mu_);
  if (!consumer_armed_ || dynamic_cast<LogoHost*>(armed_dialect_.get()) != host) return;
  consumer_armed_ = false;
  const DialecterPtr dialect = std::move(armed_dialect_);
  armed_dialect_.reset();
  if (launch) {
    StartConsumer(dialect, host);
    return;
  }
  // The host stopped receiving before any notification came: the loop is over unstarted.
  {
    std::lock_guard hosts(ConsumingMu());
    Consuming().erase(host);
  }
  consumer_running_->store(false);
}

// ---- Boot ----

Status Interpreter::Bootstrap(const std::string&, bool silent) {
  DialecterPtr dialect = Dialect;
  if (!dialect) {
    log::Println("Bootstrap: no dialect, nothing to start");
    return {};
  }
  auto* host = dynamic_cast<LogoHost*>(dialect.get());
  if (!host) throw Abort("Bootstrap: the dialect is not the Logo dialect");

  const int slot = static_cast<int>(MemIndex.load());
  auto driver = host->BusDriver();
  for (const auto kind : host->BusKinds()) {
    servicebus::UnsubscribeType(slot, kind);
    if (driver) servicebus::Subscribe(slot, kind, driver);
  }

  {
    std::lock_guard lock(threads_mu_);
    bool start = false;
    {
      std::lock_guard hosts(ConsumingMu());
      start = Consuming().insert(host).second;
    }
    if (start) {
      if (consumer_.joinable()) consumer_.join();  // a loop that ended by itself
      consumer_running_->store(true);
      // Most runs end with no notification: the loop's thread starts with the first one.
      const std::weak_ptr<Interpreter> self = weak_from_this();
      const auto launch = [self, host](bool go) {
        if (auto e = self.lock()) e->LaunchConsumer(host, go);
      };
      if (!self.expired() && host->ArmNotifications(launch)) {
        consumer_armed_ = true;
        armed_dialect_ = dialect;
      } else {
        StartConsumer(dialect, host);
      }
    }
  }

  if (!silent) dialect->InitVDU(*this, false);
  std::tie(Px, Py) = dialect->GetRealCursorPos(*this);
  if (!silent) NeedsPrompt = true;
  return {};
}

void Interpreter::Parse(const std::string& line) {
  if (auto child = Child()) return child->Parse(line);
  CreatedTokens = std::make_shared<types::TokenList>();
  // A program starts with its paddles centred.
  for (int64_t p = 0; p < 4; ++p) settings::IntSetPaddleValue(p, 127);
  if (Dialect) (void)Dialect->Parse(*this, line);
}

void Interpreter::ParseImm(const std::string& line) {
  SetDisabled(false);
  Parse(line);
  for (;;) {
    auto child = Child();
    if (State.load() != EntityState::DIRECTRUNNING && !(child && child->IsRunningDirect())) break;
    RunStatementDirect();
  }
}

// ---- Predicates ----

InterpretablePtr Interpreter::Child() {
  if (!hasChild_.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(mu_);
  return children_;
}

bool Interpreter::IsRunning() {
  if (State.load() == EntityState::RUNNING) return true;
  auto child = Child();
  return child && child->IsRunning();
}
bool Interpreter::IsRunningDirect() {
  if (State.load() == EntityState::DIRECTRUNNING) return true;
  auto child = Child();
  return child && child->IsRunningDirect();
}
bool Interpreter::IsStopped() { return State.load() == EntityState::STOPPED; }
bool Interpreter::IsEmpty() { return State.load() == EntityState::EMPTY; }
bool Interpreter::IsPaused() { return State.load() == EntityState::PAUSED; }
bool Interpreter::IsBreak() { return State.load() == EntityState::BREAK; }
bool Interpreter::IsNeedingInit() { return State.load() == EntityState::INITIALIZE; }
bool Interpreter::IsWaitingForWorld() {
  if (auto child = Child()) return child->IsWaitingForWorld();
  return Paused.load();
}
bool Interpreter::IsWaiting() {
  if (auto child = Child()) return child->IsWaiting();
  return GetWaitUntil() > std::chrono::steady_clock::now();
}
bool Interpreter::IsBlocked() {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return Dialect && now - LastExecuted < Dialect->GetIPS();
}

types::EntityState Interpreter::GetState() {
  if (auto child = Child()) return child->GetState();
  return State.load();
}
void Interpreter::SetState(types::EntityState state) {
  if (auto child = Child()) return child->SetState(state);
  State.store(state);
}
types::EntitySubState Interpreter::GetSubState() {
  if (auto child = Child()) return child->GetSubState();
  return SubState.load();
}
void Interpreter::SetSubState(types::EntitySubState state) {
  if (auto child = Child()) return child->SetSubState(state);
  SubState.store(state);
}

// ---- Waiting time ----

void Interpreter::Wait(int64_t nanoseconds) {
  if (auto child = Child()) return child->Wait(nanoseconds);
  const int64_t until = SinceEpoch(std::chrono::steady_clock::now()) + nanoseconds;
  int64_t held = WaitUntilNs.load();
  while (held < until && !WaitUntilNs.compare_exchange_weak(held, until)) {
  }
}
void Interpreter::WaitFrom(TimePoint from, int64_t nanoseconds) {
  if (auto child = Child()) return child->Wait(nanoseconds);
  WaitUntilNs.store(SinceEpoch(from) + nanoseconds);
}
void Interpreter::WaitAdd(Duration duration) {
  if (auto child = Child()) return child->WaitAdd(duration);
  WaitUntilNs.fetch_add(duration.count());
}
void Interpreter::WaitDeduct(int64_t nanoseconds) {
  if (auto child = Child()) return child->WaitDeduct(nanoseconds);
  WaitUntilNs.fetch_sub(nanoseconds);
}
TimePoint Interpreter::GetWaitUntil() {
  if (auto child = Child()) return child->GetWaitUntil();
  return TimePoint(std::chrono::nanoseconds(WaitUntilNs.load()));
}
void Interpreter::SetWaitUntil(TimePoint when) { WaitUntilNs.store(SinceEpoch(when)); }

// ---- Parent and child ----

InterpretablePtr Interpreter::GetChild() { return Child(); }
InterpretablePtr Interpreter::GetParent() {
  if (!hasParent_.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(mu_);
  return parent_.lock();
}
void Interpreter::SetChild(InterpretablePtr child) {
  std::lock_guard lock(mu_);
  children_ = std::move(child);
  hasChild_.store(children_ != nullptr, std::memory_order_release);
}
void Interpreter::SetParent(InterpretablePtr parent) {
  std::lock_guard lock(mu_);
  parent_ = parent;
  hasParent_.store(parent != nullptr, std::memory_order_release);
}
void Interpreter::RegisterWithParent() {
  if (auto parent = GetParent()) parent->SetChild(shared_from_this());
}
void Interpreter::DeregisterWithParent() {
  auto parent = GetParent();
  if (!parent) return;
  parent->SetChild(nullptr);
  SetParent(nullptr);
}

InterpretablePtr Interpreter::NewChild(const std::string& name) {
  NewInterpreterArgs args;
  args.Name = name;
  args.Dialect = Dialect;
  args.Parent = shared_from_this();
  args.Memory = Memory;
  args.MemIndex = MemIndex.load();
  {
    std::lock_guard lock(mu_);
    std::lock_guard vmLock(vmMu_);
    args.VM = vm_;
  }
  auto child = NewInterpreter(args);
  child->SetProducer(GetProducer());
  return child;
}

InterpretablePtr Interpreter::NewChildWithParamsAndTask(const std::string& name,
                                                        const std::string& dialect,
                                                        TokenListPtr params,
                                                        const std::string& task) {
  auto child = std::static_pointer_cast<Interpreter>(NewChild(name));
  child->SetParams(params);
  if (Memory) {
    if (auto unit = Memory->GetBlockMapper(static_cast<int>(MemIndex.load()))) unit->Reset(true);
  }
  (void)child->Bootstrap(dialect, true);
  if (child->Dialect) {
    auto& commands = child->Dialect->GetCommands();
    if (const auto it = commands.Content.find("load"); it != commands.Content.end() && it->second) {
      types::TokenList args;
      args.Push(types::NewToken(types::TokenType::STRING, task));
      auto ran = it->second->Execute(GetProducer(), *child, args, child->Code, child->LPC);
      if (!ran) child->EndProgram();
    }
  }
  child->SetWorkDir(GetWorkDir());
  child->ExitOnEnd = true;
  return child;
}

// ---- Program end and resets ----

void Interpreter::ResetTriggers() {
  const int64_t depth = Stack ? Stack->Size() : 0;
  std::lock_guard lock(mu_);
  triggers_ = TriggerTable{{}, false, depth};
}

TriggerTable Interpreter::GetTriggers() {
  std::lock_guard lock(mu_);
  return triggers_;
}

void Interpreter::AddTrigger(int64_t slot, TokenListPtr condition, int64_t line) {
  log::Verbosef("+++ Set-Trigger: [%lld][%s] -> %lld\n", static_cast<long long>(slot),
                condition ? TokenListAsString(*condition).c_str() : "",
                static_cast<long long>(line));
  std::lock_guard lock(mu_);
  triggers_.Content.push_back(LineTrigger{slot, std::move(condition), false, false, line});
}

void Interpreter::EndProgram() {
  ResetTriggers();
  auto running = EntityState::RUNNING;
  auto direct = EntityState::DIRECTRUNNING;
  if (!State.compare_exchange_strong(running, EntityState::STOPPED)) {
    State.compare_exchange_strong(direct, EntityState::STOPPED);
  }
}

void Interpreter::EndRemote() {
  if (auto child = Child()) return child->EndRemote();
}

void Interpreter::PeripheralReset() {
  log::Verbosef("Peripheral reset in slot %lld\n", static_cast<long long>(MemIndex.load()));
  StopMusic();
}

void Interpreter::ResetView() {}

Status Interpreter::Halt() {
  HaltCount.fetch_add(1);
  settings::VideoSuspended.store(false);
  if (auto producer = GetProducer()) producer->StopAudio();
  ResetTriggers();
  if (auto child = Child()) return child->Halt();
  const EntityState state = State.load();
  if (state != EntityState::RUNNING && state != EntityState::DIRECTRUNNING) return {};
  if (PC.Line == -1) PC.Line = Code ? Code->GetHighIndex() : -1;
  Status result;
  if (state == EntityState::RUNNING && PC.Line != 0) {
    result = Fail("BREAK AT LINE " + std::to_string(PC.Line));
  }
  if (Stack) Stack->Clear();
  State.store(EntityState::STOPPED);
  if (ExitOnEnd) {
    if (auto parent = GetParent()) {
      parent->SaveCPOS();
      parent->SetChild(nullptr);
      SetParent(nullptr);
    }
  }
  InChannel.clear();
  settings::KeyBuffer.Clear();
  return result;
}

// ---- Services ----

std::string Interpreter::TokenListAsString(const types::TokenList& tokens) {
  std::string out;
  for (const auto& token : tokens.Content) {
    if (!token) continue;
    if (!out.empty()) out += ' ';
    out += token->AsString();
  }
  return out;
}

Result<TokenPtr> Interpreter::ParseTokensForResult(const types::TokenList& tokens) {
  if (auto child = Child()) return child->ParseTokensForResult(tokens);
  if (!Dialect) return Fail("no dialect");
  auto result = Dialect->ParseTokensForResult(*this, tokens);
  if (!result) return result;
  if (!*result) return *result;
  return types::Copy(*result);
}

bool Interpreter::HandleError() { return State.load() == EntityState::RUNNING; }

int64_t Interpreter::GetTabWidth() { return TabWidth; }
std::shared_ptr<network::Client> Interpreter::GetServer() { return nullptr; }
TimePoint Interpreter::GetStartTime() { return StartTime; }
TokenListPtr Interpreter::GetParams() { return Params; }
void Interpreter::SetParams(TokenListPtr params) {
  auto copy = std::make_shared<types::TokenList>();
  if (params) copy->Content = params->Content;
  Params = std::move(copy);
}

void Interpreter::Send(const std::string& kind, const std::string& content) {
  if (auto producer = GetProducer()) producer->Broadcast({kind, content, Name});
}

void Interpreter::HandleEvent(const interfaces::Event& event) {
  if (event.Name == "VARCHANGE" && event.Target == "HCOLOR") {
    apple2helpers::SetHCOLOR(*this, event.IntParam);
  }
}

void Interpreter::SystemMessage(const std::string& message) {
  if (auto layer = apple2helpers::GetSelectedHUD(*this); !layer || !layer->GetControlWide()) return;
  auto& text = apple2helpers::TEXT(*this);
  text.SaveState();
  apple2helpers::TEXTMAX(*this);
  for (int64_t x = 0; x < 80; ++x) {
    text.BGColor.store(static_cast<uint64_t>(SystemMessageColour(x)));
    text.Fill(false, x, 0, x, 47, ' ', 0, 15, static_cast<uint64_t>(SystemMessageColour(x)), 0);
  }
  text.BGColor.store(0);
  text.FGColor.store(15);
  RuneString runes;
  runes.Assign(message);
  const int64_t length = runes.Length();
  apple2helpers::Gotoxy(*this, std::max<int64_t>(0, (80 - length) / 2), 23);
  apple2helpers::PutStr(*this, message);
}

void Interpreter::ScreenReset() { apple2helpers::TEXT40(*this); }

}  // namespace gq::interpreter
