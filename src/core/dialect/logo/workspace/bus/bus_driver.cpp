// The request handler: subscription kinds, the notification queue and thread, the worker, the
// dispatch table, and the input, control and resource kinds.

#include "core/dialect/logo/workspace/bus/bus_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/wait/after_timers.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/dialect/logo/workspace/formal_save.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "utils/utf8.h"

namespace gq::logo {

namespace sb = servicebus;

LogoBusDriver::LogoBusDriver(std::shared_ptr<LogoDriver> driver, LogoBusParts parts)
    : driver_(std::move(driver)),
      parts_(std::move(parts)),
      timers_(std::make_shared<TimerSet>()),
      work_(std::make_unique<syncmanager::BoundedQueue<std::function<void()>>>(64)) {}

LogoBusDriver::~LogoBusDriver() {
  {
    std::lock_guard lock(slot_life_->Mu);
    slot_life_->Alive = false;
  }
  StopNotifications();
  work_->Close();
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  timers_->Cancel();
}

// ---- queue and threads ----

void LogoBusDriver::InjectServiceBusRequest(const Req& request) {
  std::shared_ptr<syncmanager::BoundedQueue<Req>> q;
  std::function<void(bool)> launch;
  {
    std::lock_guard lock(events_mu_);
    q = events_;
    if (q && receiving_.load() && launch_) launch = std::exchange(launch_, nullptr);
  }
  // The first notification of an armed queue starts its loop, which takes the queue as it is.
  if (launch) launch(true);
  if (!q || !receiving_.load()) {
    dropped_.fetch_add(1);
    return;
  }
  busy_.fetch_add(1);
  // The notification thread must never wait on its own queue; others wait only briefly.
  const bool own = consumer_.load() == std::this_thread::get_id();
  const bool queued = own ? q->TryPush(request) : q->PushFor(request, parts_.InjectWait);
  if (!queued) {
    Settle();
    dropped_.fetch_add(1);
    log::Printf("service bus: notification queue full, request %s dropped\n",
                request.String().c_str());
  }
}

void LogoBusDriver::ArmNotifications(std::function<void(bool launch)> launch) {
  std::lock_guard lock(events_mu_);
  events_ = std::make_shared<syncmanager::BoundedQueue<Req>>(kQueueSize);
  launch_ = std::move(launch);
  receiving_.store(true);
}

void LogoBusDriver::DisarmNotifications() {
  std::shared_ptr<syncmanager::BoundedQueue<Req>> q;
  {
    std::lock_guard lock(events_mu_);
    launch_ = nullptr;
    if (consumer_.load() != std::thread::id{}) return;
    receiving_.store(false);
    q = events_;
  }
  if (!q) return;
  q->Close();
  while (q->TryPop()) Settle();
}

void LogoBusDriver::ConsumeNotifications(std::stop_token stop) {
  std::shared_ptr<syncmanager::BoundedQueue<Req>> q;
  {
    std::lock_guard lock(events_mu_);
    launch_ = nullptr;
    // An armed queue, and what came into it before this loop, is taken as it is.
    if (events_ && !events_->Closed() && receiving_.load() &&
        consumer_.load() == std::thread::id{}) {
      q = events_;
    } else {
      q = std::make_shared<syncmanager::BoundedQueue<Req>>(kQueueSize);
      events_ = q;
    }
  }
  consumer_.store(std::this_thread::get_id());
  receiving_.store(true);
  std::stop_callback onStop(stop, [q] { q->Close(); });
  while (receiving_.load() && !stop.stop_requested()) {
    auto r = q->Pop(stop);
    if (!r) break;
    try {
      (void)HandleServiceBusRequest(*r);
    } catch (const std::exception& e) {
      log::Printf("service bus request %s failed: %s\n", r->String().c_str(), e.what());
    } catch (...) {
      log::Printf("service bus request %s failed\n", r->String().c_str());
    }
    Settle();
  }
  receiving_.store(false);
  q->Close();
  // What is left is dropped.
  while (q->TryPop()) Settle();
  {
    std::lock_guard lock(events_mu_);
    if (events_ == q) events_.reset();
  }
  consumer_.store(std::thread::id{});
}

void LogoBusDriver::StopNotifications() {
  std::function<void(bool)> launch;
  receiving_.store(false);
  {
    std::lock_guard lock(events_mu_);
    launch = std::exchange(launch_, nullptr);
    if (events_) events_->Close();
  }
  // An armed loop that never started is over.
  if (launch) launch(false);
}

bool LogoBusDriver::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(idle_mu_);
  return idle_cv_.wait_for(lock, timeout, [this] { return busy_.load() <= 0; });
}

void LogoBusDriver::Settle(int64_t n) {
  if (busy_.fetch_sub(n) != n) return;
  // Taken once between the count and the wake: a waiter that saw the old count is asleep by now.
  { std::lock_guard lock(idle_mu_); }
  idle_cv_.notify_all();
}

bool LogoBusDriver::Post(std::function<void()> work) {
  busy_.fetch_add(1);
  std::call_once(worker_once_,
                 [this] { worker_ = std::jthread([this](std::stop_token stop) { Work(stop); }); });
  if (!work_->TryPush(std::move(work))) {
    Settle();
    log::Println("service bus: worker queue full, request dropped");
    return false;
  }
  return true;
}

void LogoBusDriver::OnSlot(std::function<void()> work) {
  busy_.fetch_add(1);
  slot_pending_.fetch_add(1);
  ServicesOf(*driver_).Host->RunOnSlot(*driver_, [this, life = slot_life_, work = std::move(work)] {
    std::lock_guard lock(life->Mu);
    if (!life->Alive) return;
    utils::ScopeExit done([this] {
      slot_pending_.fetch_sub(1);
      Settle();
    });
    work();
  });
}

void LogoBusDriver::AfterSlotWork(std::function<void()> work) {
  if (slot_pending_.load() > 0) return OnSlot(std::move(work));
  work();
}

void LogoBusDriver::Work(std::stop_token stop) {
  for (;;) {
    auto job = work_->Pop(stop);
    if (!job) return;
    try {
      (*job)();
    } catch (const std::exception& e) {
      log::Printf("service bus worker: %s\n", e.what());
    } catch (...) {
      log::Println("service bus worker failed");
    }
    Settle();
  }
}

// ---- helpers ----

void LogoBusDriver::Send(sb::ServiceBusRequestType kind, const sb::PayloadValue& payload) {
  if (parts_.Bus) {
    (void)parts_.Bus->Send(0, kind, payload);
  } else {
    (void)sb::SendServiceBusMessage(0, kind, payload);
  }
}

void LogoBusDriver::Inject(sb::ServiceBusRequestType kind, const sb::PayloadValue& payload) {
  if (parts_.Bus) {
    parts_.Bus->Inject(0, kind, payload);
  } else {
    sb::InjectServiceBusMessage(0, kind, payload);
  }
}

void LogoBusDriver::GeneralError(const std::string& text) { Send(sb::GeneralError, text); }
void LogoBusDriver::GeneralSuccess(const std::string& text) { Send(sb::GeneralSuccess, text); }

std::chrono::steady_clock::time_point LogoBusDriver::Now() const {
  return parts_.Now ? parts_.Now() : std::chrono::steady_clock::now();
}
std::shared_ptr<GQWebClient> LogoBusDriver::Web() const {
  return parts_.Web ? parts_.Web : WEBCLIENT();
}
std::shared_ptr<MediaStore> LogoBusDriver::Media() const {
  return parts_.Media ? parts_.Media : MEDIASTORE();
}

Status LogoBusDriver::RunLine(const std::string& line) {
  LogoDriver& d = *driver_;
  if (parts_.RunLine) return parts_.RunLine(d, line);
  return ServicesOf(d).Host->RunLine(d, line);
}

void LogoBusDriver::Halt() { HaltWorkspace(*driver_, nullptr, HaltFrom::OtherThread); }

std::string CharacterOfCode(int64_t code, bool* valid) {
  const bool ok = code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  if (valid) *valid = ok;
  std::string out;
  utils::AppendRune(out, ok ? static_cast<char32_t>(code) : utils::kReplacement);
  return out;
}

namespace {

types::TokenListPtr BusArgs(std::vector<types::TokenPtr> items) {
  auto list = types::NewTokenList();
  for (auto& t : items) list->Push(std::move(t));
  return list;
}

types::TokenPtr BusWord(const std::string& text) {
  return types::NewToken(types::TokenType::IDENTIFIER, text);
}

// A paddle value as the triggers and the paddle records see it: 0 to 254, NaN as 0.
uint64_t BusPaddleUnits(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 1) return 254;
  return static_cast<uint64_t>(v * 254);
}

template <class T>
const T* BusAs(const sb::ServiceBusRequest& r) {
  return r.Payload.Get<T>();
}

// An integer payload of any integer type the senders use.
std::optional<int64_t> BusIntPayload(const sb::ServiceBusRequest& r) {
  if (auto* v = BusAs<int64_t>(r)) return *v;
  if (auto* v = BusAs<int>(r)) return *v;
  if (auto* v = BusAs<int32_t>(r)) return *v;
  if (auto* v = BusAs<uint32_t>(r)) return static_cast<int64_t>(*v);
  if (auto* v = BusAs<long long>(r)) return static_cast<int64_t>(*v);
  return std::nullopt;
}

}  // namespace

// ---- dispatch ----

sb::ServiceBusReply LogoBusDriver::HandleServiceBusRequest(const Req& request) {
  Dispatch(request);
  return {sb::ServiceBusResponse{sb::ServiceBusRequestType(0), std::string()}, true};
}

// The kinds the driver serves, each with its handler; the subscription and the dispatch both
// come from here.
std::span<const LogoBusDriver::KindRow> LogoBusDriver::Rows() {
  using D = LogoBusDriver;
  static constexpr KindRow kRows[] = {
      {sb::MousePosition, [](D& d, const Req& r) { d.OnMouse(r); }},
      {sb::LogoLoadFile, [](D& d, const Req& r) { d.OnLoadFile(r); }},
      {sb::SaveWorkspace,
       [](D& d, const Req&) {
         d.Inject(sb::HaltWorkspace, std::string());
         d.Inject(sb::ExecCommandOnMain, std::string("save"));
       }},
      {sb::EditWorkspace,
       [](D& d, const Req&) {
         d.Inject(sb::HaltWorkspace, std::string());
         d.Inject(sb::ExecCommandOnMain, std::string("ed"));
       }},
      {sb::HaltWorkspace, [](D& d, const Req&) { d.Halt(); }},
      {sb::ExecCommandOnMain,
       [](D& d, const Req& r) {
         if (const std::string* text = BusAs<std::string>(r))
           d.Post([&d, line = *text] { (void)d.RunLine(line); });
       }},
      {sb::InitWorkspace, [](D& d, const Req&) { d.OnInit(); }},
      {sb::HaltMain, [](D& d, const Req&) { d.OnHaltMain(); }},
      {sb::SnapWorkspace, [](D& d, const Req&) { (void)FormalSnapShot(*d.driver_); }},
      {sb::PauseMain, [](D& d, const Req&) { PausedOf(*d.driver_).store(true); }},
      {sb::LogoLoadFileURL, [](D& d, const Req& r) { d.OnLoadFileURL(r, false); }},
      {sb::LogoImportFileURL, [](D& d, const Req& r) { d.OnLoadFileURL(r, true); }},
      {sb::InterpreterPaste, [](D& d, const Req& r) { d.OnPaste(r); }},
      {sb::SyncWorkspace, [](D& d, const Req&) { d.OnSync(); }},
      {sb::ExecCommandOnThread, [](D& d, const Req& r) { d.OnExecOnThread(r); }},
      {sb::LogoMergeWorkspace, [](D& d, const Req& r) { d.OnMerge(r); }},
      {sb::RunPrompt, [](D& d, const Req&) { d.OnRunPrompt(); }},
      {sb::RequestEditContext, [](D& d, const Req& r) { d.OnEditContext(r); }},
      {sb::EditProc, [](D& d, const Req& r) { d.OnEditProc(r); }},
      {sb::PauseCont, [](D& d, const Req&) { d.OnPauseCont(); }},
      {sb::SaveUserWorkspace, [](D& d, const Req& r) { d.OnSaveUser(r); }},
      {sb::RequestUserProfile, [](D& d, const Req& r) { d.OnProfile(r); }},
      {sb::LoadUserWorkspace,
       [](D& d, const Req& r) {
         if (auto id = BusIntPayload(r)) d.OnLoadUser(*id);
       }},
      {sb::ShareProject, [](D& d, const Req& r) { d.OnShare(r); }},
      {sb::PublishProject, [](D& d, const Req& r) { d.OnPublish(r, false); }},
      {sb::UnPublishProject, [](D& d, const Req& r) { d.OnUnPublish(r); }},
      {sb::ForkProject, [](D& d, const Req& r) { d.OnFork(r); }},
      {sb::LoadPublishedWorkspace, [](D& d, const Req& r) { d.OnLoadPublished(r); }},
      {sb::DeleteProject, [](D& d, const Req& r) { d.OnDelete(r, false); }},
      {sb::UnDeleteProject, [](D& d, const Req& r) { d.OnDelete(r, true); }},
      {sb::LoadHistory, [](D& d, const Req& r) { d.OnLoadHistory(r); }},
      {sb::RequestInfo, [](D& d, const Req& r) { d.OnInfo(r); }},
      {sb::RequestHelp, [](D& d, const Req& r) { d.OnHelp(r); }},
      {sb::OnTriggerKeyPressed, [](D& d, const Req& r) { d.OnKey(r); }},
      {sb::OnTriggerPaddleButtonPressed, [](D& d, const Req& r) { d.OnButton(r); }},
      {sb::OnTriggerPaddleMove, [](D& d, const Req& r) { d.OnPaddle(r); }},
      {sb::AudioComplete, [](D& d, const Req& r) { d.OnAudioComplete(r); }},
      {sb::RequestDictionary, [](D& d, const Req&) { d.OnDictionary(); }},
      {sb::LoadImageResource, [](D& d, const Req& r) { d.OnLoadImage(r); }},
      {sb::LoadAudioResource, [](D& d, const Req& r) { d.OnLoadAudio(r); }},
      {sb::LoadProjectResources, [](D& d, const Req& r) { d.OnLoadResources(r); }},
      {sb::OnTriggerReset,
       [](D& d, const Req&) { d.FireTriggers("reset", BusArgs({BusWord("reset")}), true); }},
      {sb::OnTriggerSystemReset,
       [](D& d, const Req&) {
         d.FireTriggers("systemreset", BusArgs({BusWord("systemreset")}), true);
       }},
      {sb::OnNearMissile, [](D& d, const Req& r) { d.OnNearMissile(r); }},
      {sb::RunFlag, [](D& d, const Req&) { d.OnRunFlag(); }},
      {sb::LoadTemplateWorkspace, [](D& d, const Req& r) { d.OnTemplate(r); }},
      {sb::DownloadPNG, [](D& d, const Req&) { d.OnDownloadPNG(); }},
      {sb::PublishProjectEmbed, [](D& d, const Req& r) { d.OnPublish(r, true); }},
      {sb::PlayerEmbed, [](D& d, const Req&) { d.OnPlayerEmbed(); }},
      {sb::BreakRequested,
       [](D& d, const Req&) {
         if (!settings::NoEscape.load()) d.Halt();
       }},
      {sb::RequestWorkspace, [](D& d, const Req&) { d.OnRequestWorkspace(); }},
  };
  return kRows;
}

std::vector<sb::ServiceBusRequestType> LogoBusKinds() {
  std::vector<sb::ServiceBusRequestType> kinds;
  for (const auto& row : LogoBusDriver::Rows()) kinds.push_back(row.Kind);
  return kinds;
}

void LogoBusDriver::Dispatch(const Req& r) {
  static const auto byKind = [] {
    std::array<void (*)(LogoBusDriver&, const Req&), sb::LastSBRT> table{};
    for (const auto& row : Rows()) table[row.Kind] = row.Run;
    return table;
  }();
  if (!sb::IsServiceBusRequestType(r.Type)) return;
  if (auto run = byKind[r.Type]) run(*this, r);
}

// ---- input kinds ----

void LogoBusDriver::FireTriggers(const std::string& kind, const types::TokenListPtr& args,
                                 bool bales) {
  TRIGGERS()->RunTriggers(*driver_, kind, args);
  if (bales) BALETRIGGERS()->RunTriggers(*driver_, kind, args);
}

void LogoBusDriver::OnMouse(const Req& r) {
  auto* m = BusAs<sb::MousePositionState>(r);
  if (!m) return;
  FireTriggers("mouse", BusArgs({ListOfTokens({Float64Token(m->X), Float64Token(m->Y)})}), true);
}

void LogoBusDriver::OnKey(const Req& r) {
  auto code = BusIntPayload(r);
  if (!code) return;
  bool valid = true;
  const std::string ch = CharacterOfCode(*code, &valid);
  if (!valid)
    log::Printf("key trigger: code %lld is no character\n", static_cast<long long>(*code));
  FireTriggers("keyp", BusArgs({BusWord(ch)}), true);
}

void LogoBusDriver::OnButton(const Req& r) {
  auto n = BusIntPayload(r);
  if (!n) return;
  FireTriggers("buttonp", BusArgs({IntToken(*n)}), true);
}

void LogoBusDriver::OnPaddle(const Req& r) {
  auto* p = BusAs<sb::PaddleValues>(r);
  if (!p) return;
  std::vector<int64_t> values;
  for (size_t i = 0; i < 4; ++i) {
    const uint64_t v = BusPaddleUnits(p->Paddles[i]);
    settings::PaddleStates[i].Value.store(v);
    values.push_back(static_cast<int64_t>(v));
  }
  FireTriggers("paddle", BusArgs({ListOfInts(values)}), true);
}

void LogoBusDriver::OnNearMissile(const Req& r) {
  auto* m = BusAs<sb::NearMissile>(r);
  if (!m) return;
  FireTriggers("nearmissile",
               BusArgs({BusWord(m->Turtle), BusWord(m->Missile), BusWord(m->Class),
                        Float64Token(m->Distance)}),
               true);
}

// ---- control kinds ----

void LogoBusDriver::OnRunFlag() {
  Halt();
  log::Println("about to run flag trigger");
  // The program starts anew: the halt just raised must not refuse its handlers.
  HaltImmediateOf(*driver_) = false;
  if (auto main = MainDriver(*driver_)) HaltImmediateOf(*main) = false;
  TRIGGERS()->ResetAll(*driver_);
  FireTriggers("flag", BusArgs({BusWord("")}), false);
}

void LogoBusDriver::OnInit() {
  const auto now = Now();
  std::chrono::steady_clock::time_point last;
  {
    std::lock_guard lock(tap_mu_);
    last = lastInitTap_;
    lastInitTap_ = now;
  }
  if (last == std::chrono::steady_clock::time_point{} ||
      now - last >= std::chrono::milliseconds(500))
    return;
  auto world = ServicesOf(*driver_).World;
  if (world) {
    const auto saved = world->BGColor();
    world->SetBGColor({255, 0, 0, 255});
    if (saved) {
      (void)timers_->Start(parts_.FlashTime,
                           [world, colour = *saved] { world->SetBGColor(colour); });
    }
  }
  Inject(sb::HaltWorkspace, std::string());
  Inject(sb::ExecCommandOnMain, std::string("initialize"));
}

void LogoBusDriver::OnHaltMain() {
  LogoDriver& d = *driver_;
  ClearSavedRunState(d);
  HaltImmediateOf(d).store(true);
  StepExecModeOf(d) = stepDisabled;
  CheckSplit(d);
}

void LogoBusDriver::OnPauseCont() {
  const bool now = !settings::LogoSuspendThreads.load();
  settings::LogoSuspendThreads.store(now);
  syncmanager::WakeWaiters();
  Send(sb::PauseContState, now);
}

void LogoBusDriver::OnAudioComplete(const Req& r) {
  auto* name = BusAs<std::string>(r);
  if (!name) return;
  auto [d, found] = GetDriver(*name);
  if (!found || !d) {
    log::Printf("no such context %s\n", name->c_str());
    return;
  }
  log::Printf("resume after audio for context %s \n", name->c_str());
  PausedOf(*d).store(false);
}

void LogoBusDriver::OnDictionary() {
  sb::LogoDictionaryData data;
  for (const auto& [key, spec] : CommandTableOf(*driver_)) {
    if (!spec || spec->Hidden) continue;
    (spec->Output ? data.Functions : data.Builtins).push_back(key);
  }
  std::sort(data.Builtins.begin(), data.Builtins.end());
  std::sort(data.Functions.begin(), data.Functions.end());
  Send(sb::LogoDictionary, std::move(data));
}

// ---- resource kinds ----

void LogoBusDriver::OnLoadImage(const Req& r) {
  auto* in = BusAs<sb::LoadImageResourceRequest>(r);
  if (!in) return;
  Status added = static_cast<int64_t>(in->Data.size()) > MaxResourceBytes()
                     ? Fail("image too large")
                     : Media()->AddImage(in->Name, in->Data);
  if (!added) {
    GeneralError("Image failed to load.");
    return;
  }
  GeneralSuccess("Image loaded as " + in->Name);
}

void LogoBusDriver::OnLoadAudio(const Req& r) {
  auto* in = BusAs<sb::LoadImageResourceRequest>(r);
  if (!in) return;
  Status added = static_cast<int64_t>(in->Data.size()) > MaxResourceBytes()
                     ? Fail("sound too large")
                     : Media()->AddSound(in->Name, in->Data, in->Mime);
  log::Printf("LoadAudioResource: %s, %s: err = %s\n", in->Name.c_str(), in->Mime.c_str(),
              added ? "<nil>" : added.error().Message.c_str());
  if (!added) {
    GeneralError("Audio failed to load.");
    return;
  }
  GeneralSuccess("Audio loaded as " + in->Name);
}

void LogoBusDriver::OnLoadResources(const Req& r) {
  auto id = BusIntPayload(r);
  if (!id) return;
  const int64_t project = *id;
  Post([this, project] {
    auto list = loadProjectBlobs(project, false);
    Send(sb::NotifyWorkspaceBlobs, std::move(list));
    Send(sb::GQUICommand, std::string("cancel-msg"));
  });
}

}  // namespace gq::logo
