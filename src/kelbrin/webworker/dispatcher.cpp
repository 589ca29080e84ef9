/*
 * Takes named editor events with JSON data and turns them into service bus messages, settings
 * changes and stored answers. ReceiveMessage finds the handler by event name and runs it on the
 * calling thread; the handler checks the data there, then acts at once or queues a job on the main
 * pool or on the pool for project service work. Answers to forms, prompts and character requests
 * land in bounded tables, read back by id. When a queue is full, the handler's error carries a
 * mark that EventDropped recognises.
 */
#include "kelbrin/webworker/dispatcher.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/token.h"
#include "files/users.h"
#include "kelbrin/webworker/base64.h"
#include "log/log.h"
#include "utils/numbers.h"

namespace gq::webworker {
namespace sb = servicebus;

// ---- answer tables ----

void AnswerTable::Set(const std::string& id, const std::string& value) {
  std::lock_guard hold(mutex_);
  // A new value for a known id replaces the old one but keeps the id's place in the queue. With
  // room for two, setting a, b, a and then c removes a.
  auto [it, added] = values_.insert_or_assign(id, value);
  if (!added) return;
  order_.push_back(id);
  // The map and the queue hold the same ids whenever the lock is free, so both are trimmed
  // together, oldest first. A capacity of 0 keeps nothing.
  while (order_.size() > capacity_) {
    values_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<std::string> AnswerTable::Get(const std::string& id) const {
  std::lock_guard hold(mutex_);
  auto it = values_.find(id);
  if (it == values_.end()) return std::nullopt;
  // A copy, so the caller's value survives a later Set that replaces or removes the entry.
  return it->second;
}

size_t AnswerTable::Size() const {
  std::lock_guard hold(mutex_);
  return values_.size();
}

// ---- the integer rule ----

namespace {

int64_t TruncateNumber(double v) {
  // Casting NaN or an out-of-range double to an integer is undefined, so these cases are settled
  // first. The bound is 2^63 with >= because the largest int64 has no exact double. In between,
  // 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Readers of event data: none when the value is absent or of another kind.
const std::string* Text(const ordered_json& v) {
  // The pointer leads into the JSON value itself and is good only while the event data lives,
  // which is why handlers copy the text into their jobs.
  return v.is_string() ? v.get_ptr<const std::string*>() : nullptr;
}
const ordered_json* Key(const ordered_json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}
const std::string* TextKey(const ordered_json& v, const char* key) {
  auto* k = Key(v, key);
  return k ? Text(*k) : nullptr;
}
std::optional<double> NumberKey(const ordered_json& v, const char* key) {
  auto* k = Key(v, key);
  // Integers and fractions both count as numbers, but a number written as text does not.
  if (!k || !k->is_number()) return std::nullopt;
  return k->get<double>();
}
std::optional<bool> BoolKey(const ordered_json& v, const char* key) {
  auto* k = Key(v, key);
  if (!k || !k->is_boolean()) return std::nullopt;
  return k->get<bool>();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  // An empty text gives one empty line, and a closing line feed gives an empty last line. A "\r"
  // before the line feed stays in the line.
  for (;;) {
    const size_t at = text.find('\n', from);
    if (at == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string Trim(const std::string& text, const char* set) {
  const auto first = text.find_first_not_of(set);
  if (first == std::string::npos) return {};
  // Some character outside the set is known to exist here, so the search from the end finds one
  // too and the length is at least 1.
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace

int64_t dataAsInt(const ordered_json& value) {
  // Accepts 12.7 as 12 and leaves texts to TextAsInt32; null, booleans, lists and objects give 0.
  if (value.is_number()) return TruncateNumber(value.get<double>());
  if (value.is_string()) return utils::TextAsInt32(value.get<std::string>());
  return 0;
}

// ---- the dispatcher ----

Dispatcher::Dispatcher(DispatcherDeps deps)
    : deps_(std::move(deps)),
      FormResponses(deps_.AnswerCapacity),
      promptReturn(deps_.AnswerCapacity),
      charReturn(deps_.AnswerCapacity),
      pool_(deps_.Threads, deps_.QueueCapacity),
      servicePool_(deps_.ServiceThreads, deps_.ServiceQueueCapacity) {
  // Defaults are filled in only where nothing was given. This has to happen before events arrive,
  // since Dispatcher::Send and the account jobs call these functions without checking that they
  // are set.
  if (!deps_.Send) {
    deps_.Send = [](sb::ServiceBusRequestType kind, sb::PayloadValue payload) {
      (void)sb::SendServiceBusMessage(0, kind, payload);
    };
  }
  if (!deps_.WebClient) deps_.WebClient = [] { return logo::WEBCLIENT(); };
  RegisterAll();
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::RegisterReceiveHandler(const std::string& eventType, Handler handler) {
  std::lock_guard hold(rMutex);
  // Registering a name again replaces its handler but leaves the name once, at its first place, in
  // the order EventTypes returns.
  if (!receiveMessageHandlers.contains(eventType)) order_.push_back(eventType);
  receiveMessageHandlers[eventType] = std::move(handler);
}

Status Dispatcher::ReceiveMessage(const std::string& eventType, const ordered_json& eventData,
                                  int64_t eventId) {
  // The lock stays held while the handler runs, so handlers called through here take turns and a
  // slow one delays the next event. Lengthy work therefore belongs in a queued job.
  std::lock_guard hold(rMutex);
  auto it = receiveMessageHandlers.find(eventType);
  if (it == receiveMessageHandlers.end()) return Fail("no handler for function for " + eventType);
  return it->second(eventData, eventId);
}

std::vector<std::string> Dispatcher::EventTypes() const {
  std::lock_guard hold(rMutex);
  return order_;
}

std::string Dispatcher::GetFormResponse(const std::string& requestId) const {
  // An unknown id and an empty answer look the same here, whereas PromptReturn and CharReturn keep
  // them apart.
  return FormResponses.Get(requestId).value_or("");
}
void Dispatcher::SetFormResponse(const std::string& requestId, const std::string& answer) {
  FormResponses.Set(requestId, answer);
}
std::optional<std::string> Dispatcher::PromptReturn(int64_t eventId) const {
  return promptReturn.Get(std::to_string(eventId));
}
std::optional<std::string> Dispatcher::CharReturn(int64_t eventId) const {
  return charReturn.Get(std::to_string(eventId));
}

bool Dispatcher::WaitIdle(std::chrono::milliseconds timeout) {
  // One deadline covers both pools: with 500 ms given and 200 ms spent on the service pool, the
  // main pool gets about 300 ms.
  const auto end = std::chrono::steady_clock::now() + timeout;
  if (!servicePool_.WaitIdle(timeout)) return false;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  // The time left can be slightly negative when the first wait used it up, so it is raised to
  // zero.
  return pool_.WaitIdle(std::max(left, std::chrono::milliseconds(0)));
}

void Dispatcher::Send(sb::ServiceBusRequestType kind, sb::PayloadValue payload) {
  deps_.Send(kind, std::move(payload));
}

namespace {
// Only the address matters. An error counts as a drop when its Identity points here, whatever its
// text says.
const char kDroppedMark = 0;

Status Dropped(const char* eventType) {
  const std::string text = fmt::format("editor events: queue full, {} dropped", eventType);
  log::Println(text);
  return std::unexpected(Error{text, &kDroppedMark});
}
}  // namespace

bool EventDropped(const Status& status) {
  // The failure test comes first because error() may be called only on a status that holds an
  // error.
  return !status && status.error().Identity == &kDroppedMark;
}

// Asks both pools, as the caller does not say which event comes next and the pool depends on the
// event. The answer holds for the moment only, since another thread may fill a queue right after.
bool Dispatcher::HasRoom() const { return pool_.HasRoom() && servicePool_.HasRoom(); }

Status Dispatcher::Spawn(const char* eventType, std::function<void()> job) {
  // A refused job is reported to the caller as an error that EventDropped recognises.
  if (!pool_.Submit(std::move(job))) return Dropped(eventType);
  return {};
}

Status Dispatcher::SpawnService(const char* eventType, std::function<void()> job) {
  if (!servicePool_.Submit(std::move(job))) return Dropped(eventType);
  return {};
}

// ---- the events ----

// The handlers, one per event type, and the table that files them. A nested class, so that the
// handlers reach the dispatcher's pools, tables and bus.
struct Dispatcher::Events {
  // One incoming event as its handler sees it.
  struct Event {
    const char* Type;
    // A reference, valid only until the handler returns. A job runs later and must capture copies
    // of what it needs, not the event.
    const ordered_json& Data;
    int64_t Id;
  };
  enum class Pool { Main, Service };

  using Handle = Status (*)(Dispatcher&, const Event&);
  // Handlers are plain function pointers without captures, which lets the whole table be
  // constexpr.
  struct Row {
    const char* Type;
    Handle Run;
  };

  static Status Run(Dispatcher& d, Pool pool, const char* type, std::function<void()> job) {
    return pool == Pool::Service ? d.SpawnService(type, std::move(job))
                                 : d.Spawn(type, std::move(job));
  }

  // Posts one message with an empty text, whatever the data.
  template <sb::ServiceBusRequestType Kind, Pool P = Pool::Main>
  static Status Post(Dispatcher& d, const Event& e) {
    // The job holds the dispatcher by reference, as the other jobs that send do, so the dispatcher
    // has to outlive what it has queued. The event itself is not captured.
    return Run(d, P, e.Type, [&d] { d.Send(Kind, std::string()); });
  }

  // Posts the data's number (truncated) on the project service's pool; "Expect int" otherwise.
  template <sb::ServiceBusRequestType Kind>
  static Status PostId(Dispatcher& d, const Event& e) {
    // Checked before queueing, so the sender of the event gets the failure directly. 41.9 is
    // posted as 41.
    if (!e.Data.is_number()) return Fail("Expect int");
    const int64_t id = TruncateNumber(e.Data.get<double>());
    return d.SpawnService(e.Type, [&d, id] { d.Send(Kind, id); });
  }

  // Posts the data's text; nothing when it is no text.
  template <sb::ServiceBusRequestType Kind>
  static Status PostText(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    return d.Spawn(e.Type, [&d, text = *text] { d.Send(Kind, text); });
  }

  // Halts the workspace, then posts the data's text.
  template <sb::ServiceBusRequestType Kind>
  static Status HaltThenText(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    // Both messages go out from one job. As two jobs on a pool with several threads, the text
    // could overtake the halt.
    return d.Spawn(e.Type, [&d, text = *text] {
      d.Send(sb::HaltWorkspace, std::string());
      d.Send(Kind, text);
    });
  }

  // Lets the machine run again, then posts the prefix and the data's text.
  static Status ResumeThenText(Dispatcher& d, const Event& e, sb::ServiceBusRequestType kind,
                               const char* prefix) {
    auto* text = Text(e.Data);
    if (!text) return {};
    // Prefix and text are joined before queueing, so the tooltip variant of "print" posts
    // "tooltip:print".
    return d.Spawn(e.Type, [&d, kind, text = prefix + *text] {
      // Cleared ahead of the message, so the machine is no longer held back when the request
      // arrives.
      settings::SuspendWASM.store(false);
      d.Send(kind, text);
    });
  }
  static Status RequestInfo(Dispatcher& d, const Event& e) {
    return ResumeThenText(d, e, sb::RequestInfo, "");
  }
  static Status RequestHelp(Dispatcher& d, const Event& e) {
    return ResumeThenText(d, e, sb::RequestHelp, "");
  }
  static Status RequestHelpTooltip(Dispatcher& d, const Event& e) {
    return ResumeThenText(d, e, sb::RequestHelp, "tooltip:");
  }

  static Status FormResponse(Dispatcher& d, const Event& e) {
    auto* id = TextKey(e.Data, "requestId");
    auto* value = TextKey(e.Data, "value");
    // Stored on the calling thread, so the answer can be read as soon as the event has been
    // handled. Data without both texts is ignored without an error.
    if (id && value) d.SetFormResponse(*id, *value);
    return {};
  }

  static Status LogoCommand(Dispatcher& d, const Event& e) {
    auto* command = TextKey(e.Data, "command");
    auto haltAll = BoolKey(e.Data, "haltAll");
    // Both fields are required: a command without haltAll is passed over, not run with a default.
    if (!command || !haltAll) return {};
    return d.Spawn(e.Type, [&d, command = *command, haltAll = *haltAll] {
      // This command is handled on its own: it leaves the suspend flags as they are and halts
      // nothing, whatever haltAll says.
      if (command == "downloadpng") {
        d.Send(sb::DownloadPNG, std::string());
        return;
      }
      settings::SuspendWASM.store(false);
      settings::LogoSuspendThreads.store(false);
      // With haltAll the running program is stopped and the command goes to the main interpreter;
      // otherwise it goes to a thread and no halt is sent.
      if (haltAll) {
        d.Send(sb::HaltWorkspace, std::string());
        d.Send(sb::ExecCommandOnMain, command);
      } else {
        d.Send(sb::ExecCommandOnThread, command);
      }
    });
  }

  static Status EditWorkspaceAutoSys(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    return d.Spawn(e.Type, [&d, text = *text] {
      // Clears the flag on every way out of the job, an exception included, so it is set only
      // while the two messages are sent. It ends as false whatever it was before.
      struct Restore {
        ~Restore() { settings::AutoStartSystem.store(false); }
      } restore;
      settings::AutoStartSystem.store(true);
      d.Send(sb::HaltWorkspace, std::string());
      d.Send(sb::LogoMergeWorkspace, text);
    });
  }

  static Status Paddle(Dispatcher& d, const Event& e) {
    auto x = NumberKey(e.Data, "x"), y = NumberKey(e.Data, "y"), w = NumberKey(e.Data, "w"),
         h = NumberKey(e.Data, "h");
    // A zero or negative area would give infinite or mirrored positions.
    if (!x || !y || !w || !h || !std::isfinite(*x) || !std::isfinite(*y) || !(*w > 0) ||
        !(*h > 0) || !std::isfinite(*w) || !std::isfinite(*h))
      return Fail("Expect { x: number, y: number, w: number, h: number }");
    const float fx = static_cast<float>(*x) / static_cast<float>(*w);
    const float fy = static_cast<float>(*y) / static_cast<float>(*h);
    // Tested again after narrowing: a width of 1e-60 is above zero as a double but 0 as a float,
    // which would make the quotient infinite.
    if (!std::isfinite(fx) || !std::isfinite(fy))
      return Fail("Expect { x: number, y: number, w: number, h: number }");
    // Position as a percentage of the area: x = 160 in a width of 640 gives 0.25, so 25 of 100.
    // The settings and the paddle message take the fraction instead.
    const float px = 100.0f * fx, py = 100.0f * fy;
    // The pointer position is sent and stored before the paddle job is queued, so a full queue
    // loses only the paddle move.
    d.Send(sb::MousePosition, sb::MousePositionState{double(px), double(py), 0, 0, 100, 100});
    settings::MouseXWindowPC.store(fx);
    settings::MouseYWindowPC.store(fy);
    return d.Spawn(e.Type, [&d, fx, fy] {
      d.Send(sb::OnTriggerPaddleMove, sb::PaddleValues{{double(fx), double(fy), 0, 0}});
    });
  }

  static Status KeyEvent(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    // Going through int32 keeps the bits of a negative number, so -1 becomes 4294967295.
    const auto code = static_cast<uint32_t>(static_cast<int32_t>(utils::TextAsInt32(*text)));
    // Remembered and returned at the end, so that the escape key still enters the buffer when its
    // halt could not be queued.
    Status halted;
    if (code == 27 && !settings::NoEscape.load())
      halted = d.Spawn(e.Type, [&d] { d.Send(sb::HaltWorkspace, std::string()); });
    // Inline, so keys enter the buffer in the order they came; a full buffer drops the key.
    (void)settings::KeyBuffer.PushBelow(code, static_cast<size_t>(settings::MaxKeyBuffer));
    return halted;
  }

  static Status PromptReturn(Dispatcher& d, const Event& e) {
    // Filed under the event's own id, which the reader passes to Dispatcher::PromptReturn; data
    // that is no text leaves the table unchanged.
    if (auto* text = Text(e.Data)) d.promptReturn.Set(std::to_string(e.Id), *text);
    return {};
  }
  static Status CharReturn(Dispatcher& d, const Event& e) {
    if (auto* text = Text(e.Data)) d.charReturn.Set(std::to_string(e.Id), *text);
    return {};
  }

  static Status PaddleButton(Dispatcher& d, const Event& e) {
    auto pressed = BoolKey(e.Data, "pressed");
    auto button = NumberKey(e.Data, "button");
    if (!pressed || !button) return Fail("Expect { pressed: bool, button: int }");
    int64_t b = TruncateNumber(*button);
    log::Printf("PaddleButtons: button = %lld, pressed = %s", static_cast<long long>(b),
                *pressed ? "true" : "false");
    // Buttons 1 and 2 trade places before anything is stored or sent; 0 stays as it is.
    if (b == 1) {
      b = 2;
    } else if (b == 2) {
      b = 1;
    }
    const auto kind = *pressed ? sb::SetPaddleButtonOn : sb::SetPaddleButtonOff;
    // -1 stands for all buttons: the whole settings array is set and one message goes out for each
    // of 0, 1 and 2.
    if (b == -1) {
      for (auto& m : settings::MouseButtons) m.store(*pressed);
      for (int64_t i = 0; i < 3; ++i) d.Send(kind, i);
      return {};
    }
    // The range test protects the array index. A number such as 5 changes no setting but is still
    // posted.
    if (b >= 0 && b <= 2) settings::MouseButtons[size_t(b)].store(*pressed);
    d.Send(kind, b);
    return {};
  }

  static Status Scroll(Dispatcher& d, const Event& e) {
    auto x = NumberKey(e.Data, "x"), y = NumberKey(e.Data, "y");
    if (!x || !y) return Fail("Expect { x: number, y: number }");
    log::Printf("Paddle scroll event deltaX=%f, deltaY=%f", *x, *y);
    // Sent on the calling thread, so scroll steps go out in the order the events are handled.
    d.Send(sb::MouseScrollWide, sb::MouseScrollState{*x, *y});
    return {};
  }

  static Status CameraCommand(Dispatcher& d, const Event& e) {
    if (!e.Data.is_object()) return {};
    std::vector<sb::CameraCommandDetails> details;
    // Commands are collected in this fixed order, not in the order of the data, and other keys are
    // ignored. One value that is no number drops the whole event: {"pi": 1, "ra": "x"} sends
    // nothing.
    for (const char* key : {"olr", "oud", "pi", "po", "rotup", "ra", "sl"}) {
      auto* v = Key(e.Data, key);
      if (!v) continue;
      if (!v->is_number()) return {};
      details.push_back({key, v->get<double>()});
    }
    // An object with none of the known keys posts no empty command list.
    if (!details.empty()) d.Send(sb::CameraCommand, std::move(details));
    return {};
  }

  static Status RenderComplete(Dispatcher&, const Event&) {
    settings::SuspendWASM.store(false);
    return {};
  }
  static Status AudioComplete(Dispatcher&, const Event&) {
    settings::SuspendWASMAudio.store(false);
    return {};
  }

  static Status PasteText(Dispatcher& d, const Event& e) {
    if (auto* text = Text(e.Data)) d.Send(sb::InterpreterPaste, *text);
    return {};
  }

  static Status SetProjectId(Dispatcher&, const Event& e) {
    log::Printf("ReceiveProjectIDEvent: inputs: data=%s, eventID=%lld", e.Data.dump().c_str(),
                static_cast<long long>(e.Id));
    // Number and text are both accepted, anything else stores 0. ShareProject later reads the id
    // from this setting.
    settings::WASMProjectID.store(dataAsInt(e.Data));
    return {};
  }

  static Status LoadResources(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    // The id comes as text here, "12" for 12, while the events built on PostId accept only a JSON
    // number.
    const int64_t id = utils::TextAsInt32(*text);
    return d.SpawnService(e.Type, [&d, id] { d.Send(sb::LoadProjectResources, id); });
  }

  static Status SetProjectName(Dispatcher&, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    log::Printf("ReceiveProjectNameEvent: inputs: data=%s, eventID=%lld", text->c_str(),
                static_cast<long long>(e.Id));
    settings::WASMProjectName.Set(*text);
    return {};
  }

  static Status SetCreatorName(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    auto words = Words(*text);
    // A blank text keeps the earlier creators. Otherwise the text is split at white space, so a
    // name with a blank in it counts as two entries.
    if (words.empty()) return {};
    // Set before the job is queued, so the new names are in place by the time SyncWorkspace is
    // posted.
    settings::WASMProjectCreators.Set(std::move(words));
    return d.Spawn(e.Type, [&d] { d.Send(sb::SyncWorkspace, std::string()); });
  }

  static Status SetDescription(Dispatcher&, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return {};
    // Strips blanks, bars and line feeds from both ends only: "| Maze |\n" becomes "Maze", while a
    // bar in the middle stays. A text of nothing else leaves the old description.
    const std::string description = Trim(*text, " |\n");
    if (description.empty()) return {};
    settings::WASMProjectDescription.Set(description);
    // The setting is written in any case; the user's own record follows only when there is a user
    // manager with an active user.
    if (auto users = files::USERS())
      if (auto user = users->ActiveUser())
        user->SetDescription(types::NewToken(types::TokenType::IDENTIFIER, description));
    return {};
  }

  static Status EditProc(Dispatcher& d, const Event& e) {
    auto* context = TextKey(e.Data, "context");
    auto* code = TextKey(e.Data, "code");
    if (!context || !code) return Fail("Expect { context: string, code: string }");
    // The code travels as a list of lines, so a text without line feeds arrives as a list of one.
    d.Send(sb::EditProc, sb::LogoEditContext{*context, SplitLines(*code)});
    return {};
  }

  static Status PauseCont(Dispatcher& d, const Event&) {
    d.Send(sb::PauseCont, std::string());
    return {};
  }

  // The account events hand the password or token to the client only: never to a log or a
  // bus message.
  // Signs in with the user and the secret under secretKey through the client's check; the
  // failure text when there is no client or the check fails.
  static Status SignIn(Dispatcher& d, const Event& e, const char* secretKey,
                       Status (logo::GQWebClient::*check)(const std::string&, const std::string&),
                       const char* expect, const char* failure) {
    auto* user = TextKey(e.Data, "user");
    auto* secret = TextKey(e.Data, secretKey);
    if (!user || !secret) return Fail(expect);
    // The client call runs on the service pool, not under the dispatcher's lock. User and secret
    // are copied because the event data is gone by then.
    return d.SpawnService(e.Type, [&d, check, failure, user = *user, secret = *secret] {
      auto client = d.deps_.WebClient();
      // The missing client is tested first, so the check is never called through a null client.
      // Both cases give the same failure text.
      if (!client || !((*client).*check)(user, secret)) {
        d.Send(sb::UserLoginFailed, std::string(failure));
        return;
      }
      // The token is read only after the check has passed, so the message carries the one that
      // belongs to this sign-in.
      d.Send(sb::UserLoggedIn, sb::LoginDetails{user, client->Token()});
    });
  }
  static Status UserLogin(Dispatcher& d, const Event& e) {
    return SignIn(d, e, "pass", &logo::GQWebClient::Login, "Expect { user: string, pass: string }",
                  "Login failed. Please check your credentials.");
  }
  static Status SetCreds(Dispatcher& d, const Event& e) {
    return SignIn(d, e, "token", &logo::GQWebClient::AuthCheck,
                  "Expect { user: string, token: string }", "Session expired. Please login again.");
  }

  static Status UserRegister(Dispatcher& d, const Event& e) {
    auto* user = TextKey(e.Data, "user");
    auto* pass = TextKey(e.Data, "pass");
    auto* country = TextKey(e.Data, "country");
    auto* email = TextKey(e.Data, "email");
    if (!user || !pass || !country || !email)
      return Fail("Expect { user: string, pass: string, country: string, email: string }");
    return d.SpawnService(e.Type,
                          [&d, user = *user, pass = *pass, country = *country, email = *email] {
                            auto client = d.deps_.WebClient();
                            if (!client) {
                              d.Send(sb::UserRegisterFailed, std::string(logo::kNoWebClient));
                              return;
                            }
                            if (auto done = client->Register(user, pass, country, email); !done) {
                              // The client's own message is passed on here, unlike in SignIn,
                              // which posts a fixed text.
                              d.Send(sb::UserRegisterFailed, done.error().Message);
                              return;
                            }
                            // A successful registration counts as a sign-in and posts the same
                            // message as a login does.
                            d.Send(sb::UserLoggedIn, sb::LoginDetails{user, client->Token()});
                          });
  }

  static Status SaveUserWorkspace(Dispatcher& d, const Event& e) {
    if (!e.Data.is_object()) return {};
    // A missing forceNew means false, but one that is not a boolean makes the event pass without a
    // save.
    bool forceNew = false;
    if (auto* k = Key(e.Data, "forceNew")) {
      if (!k->is_boolean()) return {};
      forceNew = k->get<bool>();
    }
    return d.SpawnService(e.Type, [&d, forceNew] { d.Send(sb::SaveUserWorkspace, forceNew); });
  }

  // The id as it is when the event comes, not when the job runs.
  static Status ShareProject(Dispatcher& d, const Event& e) {
    const int64_t id = settings::WASMProjectID.load();
    return d.SpawnService(e.Type, [&d, id] { d.Send(sb::ShareProject, id); });
  }

  static Status PublishProject(Dispatcher& d, const Event& e) {
    auto id = NumberKey(e.Data, "id");
    auto embed = BoolKey(e.Data, "embed");
    if (!id || !embed) return Fail("Expect {id: int, embed: bool}");
    const int64_t n = TruncateNumber(*id);
    const auto kind = *embed ? sb::PublishProjectEmbed : sb::PublishProject;
    return d.SpawnService(e.Type, [&d, kind, n] { d.Send(kind, n); });
  }

  static Status LoadHistory(Dispatcher& d, const Event& e) {
    // PostText would accept data that is no text and do nothing, so the check here is what makes
    // it an error.
    if (!Text(e.Data)) return Fail("Expect string");
    return PostText<sb::LoadHistory>(d, e);
  }

  // Images and sounds: "name", "data" (a data URL or Base64 alone), "mime", and for an image
  // "inline", which sends it before the handler returns.
  static Status Resource(Dispatcher& d, const Event& e, bool image) {
    auto* name = TextKey(e.Data, "name");
    auto* text = TextKey(e.Data, "data");
    auto* mime = TextKey(e.Data, "mime");
    auto isInline = BoolKey(e.Data, "inline");
    // Only images must say whether they are inline; for a sound the field is neither required nor
    // read.
    if (!name || !text || !mime || (image && !isInline))
      return Fail("Expect { name: string, data: base64, mime: string }");
    log::Printf(image ? "Got image load request for: %s" : "Got audio load request for: %s",
                name->c_str());
    // Base64 has no comma, so everything up to the last one is header:
    // "data:image/png;base64,TQ==" leaves "TQ==". Without a comma the whole text is taken.
    const size_t comma = text->rfind(',');
    const std::string_view b64 = comma == std::string::npos
                                     ? std::string_view(*text)
                                     : std::string_view(*text).substr(comma + 1);
    // Checked before decoding: the Base64 of more than the cap.
    const auto cap = static_cast<size_t>(logo::MaxResourceBytes());
    // The extra 3 allows for padding: with a cap of 10, 10 bytes take 16 symbols, estimated as 12,
    // and pass, while 20 symbols, estimated as 15, are refused.
    if (b64.size() / 4 * 3 > cap + 3) {
      log::Printf("resource too large: %zu bytes of Base64", b64.size());
      return Fail(image ? "Image failed to load." : "Audio failed to load.");
    }
    auto decoded = Base64Decode(b64);
    if (!decoded.Error.empty()) {
      log::Printf("failed to decode base64: %s", decoded.Error.c_str());
      return Fail(decoded.Error);
    }
    log::Printf("decoded base64, got %zu byte stream", decoded.Bytes.size());
    sb::LoadImageResourceRequest request{*name, std::move(decoded.Bytes), *mime};
    // The inline image is sent on the calling thread, so its message precedes anything the next
    // event sends.
    if (image && *isInline) {
      d.Send(sb::LoadImageResource, std::move(request));
      return {};
    }
    const auto kind = image ? sb::LoadImageResource : sb::LoadAudioResource;
    // The job owns the decoded bytes, since neither the event data nor this function's locals last
    // until it runs.
    return d.Spawn(e.Type, [&d, kind, request = std::move(request)] { d.Send(kind, request); });
  }
  static Status LoadImage(Dispatcher& d, const Event& e) { return Resource(d, e, true); }
  static Status LoadAudio(Dispatcher& d, const Event& e) { return Resource(d, e, false); }

  static Status SetParam(Dispatcher& d, const Event& e) {
    auto* key = TextKey(e.Data, "key");
    auto* value = TextKey(e.Data, "value");
    if (!key || !value) return Fail("Expect { key: string, value: string }");
    return d.Spawn(e.Type, [key = *key, value = *value] {
      // "player" is the only key with an effect; others are accepted and do nothing. Any value but
      // "true" switches the setting off.
      if (key == "player") settings::WebPlayer.store(value == "true");
    });
  }

  // A data URL: the Base64 field after the first comma, up to the next one.
  static Status ScreenShot(Dispatcher& d, const Event& e) {
    auto* text = Text(e.Data);
    if (!text) return Fail("Expect string");
    return d.Spawn(e.Type, [text = *text] {
      const size_t comma = text.find(',');
      // Without a comma there is no picture field: the stored picture stays, and ScreenShotNeeded
      // is not cleared.
      if (comma == std::string::npos) return;
      std::string_view field = std::string_view(text).substr(comma + 1);
      field = field.substr(0, field.find(','));
      auto decoded = Base64Decode(field);
      // The picture is stored before the flag is cleared, so whoever sees the flag go down finds
      // the new data already there.
      settings::ScreenShotJPEGData.Set(std::move(decoded.Bytes));
      settings::ScreenShotNeeded.store(false);
    });
  }

  // In filing order. The events that wait on the project service run on its pool.
  static constexpr Row kRows[] = {
      {"create-player-embed", Post<sb::PlayerEmbed>},
      {"form-response", FormResponse},
      {"logo-command", LogoCommand},
      {"logo-edit-workspace", HaltThenText<sb::LogoMergeWorkspace>},
      {"logo-edit-workspace-autosys", EditWorkspaceAutoSys},
      {"logo-load-uri", HaltThenText<sb::LogoLoadFileURL>},
      {"logo-import-uri", PostText<sb::LogoImportFileURL>},
      {"logo-paddle", Paddle},
      {"logo-keyevent", KeyEvent},
      {"prompt-return", PromptReturn},
      {"char-return", CharReturn},
      {"logo-paddle-button", PaddleButton},
      {"logo-scroll", Scroll},
      {"camera-command", CameraCommand},
      {"render-complete", RenderComplete},
      {"audio-complete", AudioComplete},
      {"logo-paste-text", PasteText},
      {"set-project-id", SetProjectId},
      {"load-resources", LoadResources},
      {"set-project-name", SetProjectName},
      {"set-creator-name", SetCreatorName},
      {"set-description-name", SetDescription},
      {"run-command", Post<sb::RunPrompt>},
      {"request-edit-context", PostText<sb::RequestEditContext>},
      {"logo-edit-proc", EditProc},
      {"pause-cont", PauseCont},
      {"user-login", UserLogin},
      {"user-register", UserRegister},
      {"save-user-workspace", SaveUserWorkspace},
      {"load-user-workspace", PostId<sb::LoadUserWorkspace>},
      {"load-published-workspace", PostId<sb::LoadPublishedWorkspace>},
      {"load-template-workspace", PostId<sb::LoadTemplateWorkspace>},
      {"request-profile", Post<sb::RequestUserProfile, Pool::Service>},
      {"share-project", ShareProject},
      {"publish-project", PublishProject},
      {"unpublish-project", PostId<sb::UnPublishProject>},
      {"fork-project", PostId<sb::ForkProject>},
      {"delete-project", PostId<sb::DeleteProject>},
      {"undelete-project", PostId<sb::UnDeleteProject>},
      {"set-creds", SetCreds},
      {"load-history", LoadHistory},
      {"request-info", RequestInfo},
      {"request-help", RequestHelp},
      {"request-help-tooltip", RequestHelpTooltip},
      {"sound-complete", PostText<sb::AudioComplete>},
      {"request-dictionary", Post<sb::RequestDictionary>},
      {"load-image-resource", LoadImage},
      {"load-audio-resource", LoadAudio},
      {"run-flag", Post<sb::RunFlag>},
      {"set-param", SetParam},
      {"screen-shot", ScreenShot},
      {"request-workspace", Post<sb::RequestWorkspace>},
  };
};

void Dispatcher::RegisterAll() {
  for (const auto& row : Events::kRows) {
    // The row is copied into the handler and its name is a string literal, so neither depends on
    // the loop. The handler keeps this pointer, so the dispatcher must stay at its address while
    // events can come in.
    RegisterReceiveHandler(row.Type, [this, row](const ordered_json& data, int64_t id) {
      return row.Run(*this, Events::Event{row.Type, data, id});
    });
  }
}

}  // namespace gq::webworker
