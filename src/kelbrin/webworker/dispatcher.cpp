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
  auto [it, added] = values_.insert_or_assign(id, value);
  if (!added) return;
  order_.push_back(id);
  while (order_.size() > capacity_) {
    values_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<std::string> AnswerTable::Get(const std::string& id) const {
  std::lock_guard hold(mutex_);
  auto it = values_.find(id);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

size_t AnswerTable::Size() const {
  std::lock_guard hold(mutex_);
  return values_.size();
}

// ---- the integer rule ----

namespace {

int64_t TruncateNumber(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Readers of event data: none when the value is absent or of another kind.
const std::string* Text(const ordered_json& v) {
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
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace

int64_t dataAsInt(const ordered_json& value) {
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
  if (!receiveMessageHandlers.contains(eventType)) order_.push_back(eventType);
  receiveMessageHandlers[eventType] = std::move(handler);
}

Status Dispatcher::ReceiveMessage(const std::string& eventType, const ordered_json& eventData,
                                  int64_t eventId) {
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
  const auto end = std::chrono::steady_clock::now() + timeout;
  if (!servicePool_.WaitIdle(timeout)) return false;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return pool_.WaitIdle(std::max(left, std::chrono::milliseconds(0)));
}

void Dispatcher::Send(sb::ServiceBusRequestType kind, sb::PayloadValue payload) {
  deps_.Send(kind, std::move(payload));
}

namespace {
const char kDroppedMark = 0;

Status Dropped(const char* eventType) {
  const std::string text = fmt::format("editor events: queue full, {} dropped", eventType);
  log::Println(text);
  return std::unexpected(Error{text, &kDroppedMark});
}
}  // namespace

bool EventDropped(const Status& status) {
  return !status && status.error().Identity == &kDroppedMark;
}

bool Dispatcher::HasRoom() const { return pool_.HasRoom() && servicePool_.HasRoom(); }

Status Dispatcher::Spawn(const char* eventType, std::function<void()> job) {
  if (!pool_.Submit(std::move(job))) return Dropped(eventType);
  return {};
}

Status Dispatcher::SpawnService(const char* eventType, std::function<void()> job) {
  if (!servicePool_.Submit(std::move(job))) return Dropped(eventType);
  return {};
}

void Dispatcher::RegisterAll() {
  using R = Status;
  // Handlers that only post one message with an empty text, on the pool.
  // The project requests run on the project service's pool.
  auto post = [this](const char* type, sb::ServiceBusRequestType kind, bool service = false) {
    return [this, type, kind, service](const ordered_json&, int64_t) -> R {
      auto job = [this, kind] { Send(kind, std::string()); };
      return service ? SpawnService(type, job) : Spawn(type, job);
    };
  };
  // Handlers whose data is a number (truncated): "Expect int" otherwise; on the project service's
  // pool.
  auto postId = [this](const char* type, sb::ServiceBusRequestType kind) {
    return [this, type, kind](const ordered_json& data, int64_t) -> R {
      if (!data.is_number()) return Fail("Expect int");
      const int64_t id = TruncateNumber(data.get<double>());
      return SpawnService(type, [this, kind, id] { Send(kind, id); });
    };
  };
  auto reg = [this](const char* type, Handler h) { RegisterReceiveHandler(type, std::move(h)); };

  reg("create-player-embed", post("create-player-embed", sb::PlayerEmbed));

  reg("form-response", [this](const ordered_json& data, int64_t) -> R {
    auto* id = TextKey(data, "requestId");
    auto* value = TextKey(data, "value");
    if (id && value) SetFormResponse(*id, *value);
    return {};
  });

  reg("logo-command", [this](const ordered_json& data, int64_t) -> R {
    auto* command = TextKey(data, "command");
    auto haltAll = BoolKey(data, "haltAll");
    if (!command || !haltAll) return {};
    return Spawn("logo-command", [this, command = *command, haltAll = *haltAll] {
      if (command == "downloadpng") {
        Send(sb::DownloadPNG, std::string());
        return;
      }
      settings::SuspendWASM.store(false);
      settings::LogoSuspendThreads.store(false);
      if (haltAll) {
        Send(sb::HaltWorkspace, std::string());
        Send(sb::ExecCommandOnMain, command);
      } else {
        Send(sb::ExecCommandOnThread, command);
      }
    });
  });

  reg("logo-edit-workspace", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("logo-edit-workspace", [this, text = *text] {
      Send(sb::HaltWorkspace, std::string());
      Send(sb::LogoMergeWorkspace, text);
    });
  });

  reg("logo-edit-workspace-autosys", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("logo-edit-workspace-autosys", [this, text = *text] {
      struct Restore {
        ~Restore() { settings::AutoStartSystem.store(false); }
      } restore;
      settings::AutoStartSystem.store(true);
      Send(sb::HaltWorkspace, std::string());
      Send(sb::LogoMergeWorkspace, text);
    });
  });

  reg("logo-load-uri", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("logo-load-uri", [this, text = *text] {
      Send(sb::HaltWorkspace, std::string());
      Send(sb::LogoLoadFileURL, text);
    });
  });

  reg("logo-import-uri", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("logo-import-uri", [this, text = *text] { Send(sb::LogoImportFileURL, text); });
  });

  reg("logo-paddle", [this](const ordered_json& data, int64_t) -> R {
    auto x = NumberKey(data, "x"), y = NumberKey(data, "y"), w = NumberKey(data, "w"),
         h = NumberKey(data, "h");
    // A zero or negative area would give infinite or mirrored positions.
    if (!x || !y || !w || !h || !std::isfinite(*x) || !std::isfinite(*y) || !(*w > 0) ||
        !(*h > 0) || !std::isfinite(*w) || !std::isfinite(*h))
      return Fail("Expect { x: number, y: number, w: number, h: number }");
    const float fx = static_cast<float>(*x) / static_cast<float>(*w);
    const float fy = static_cast<float>(*y) / static_cast<float>(*h);
    if (!std::isfinite(fx) || !std::isfinite(fy))
      return Fail("Expect { x: number, y: number, w: number, h: number }");
    const float px = 100.0f * fx, py = 100.0f * fy;
    Send(sb::MousePosition, sb::MousePositionState{double(px), double(py), 0, 0, 100, 100});
    settings::MouseXWindowPC.store(fx);
    settings::MouseYWindowPC.store(fy);
    return Spawn("logo-paddle", [this, fx, fy] {
      Send(sb::OnTriggerPaddleMove, sb::PaddleValues{{double(fx), double(fy), 0, 0}});
    });
  });

  reg("logo-keyevent", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    const auto code = static_cast<uint32_t>(static_cast<int32_t>(utils::TextAsInt32(*text)));
    Status halted;
    if (code == 27 && !settings::NoEscape.load())
      halted = Spawn("logo-keyevent", [this] { Send(sb::HaltWorkspace, std::string()); });
    // Inline, so keys enter the buffer in the order they came; a full buffer drops the key.
    (void)settings::KeyBuffer.PushBelow(code, static_cast<size_t>(settings::MaxKeyBuffer));
    return halted;
  });

  reg("prompt-return", [this](const ordered_json& data, int64_t id) -> R {
    if (auto* text = Text(data)) promptReturn.Set(std::to_string(id), *text);
    return {};
  });
  reg("char-return", [this](const ordered_json& data, int64_t id) -> R {
    if (auto* text = Text(data)) charReturn.Set(std::to_string(id), *text);
    return {};
  });

  reg("logo-paddle-button", [this](const ordered_json& data, int64_t) -> R {
    auto pressed = BoolKey(data, "pressed");
    auto button = NumberKey(data, "button");
    if (!pressed || !button) return Fail("Expect { pressed: bool, button: int }");
    int64_t b = TruncateNumber(*button);
    log::Printf("PaddleButtons: button = %lld, pressed = %s", static_cast<long long>(b),
                *pressed ? "true" : "false");
    if (b == 1) {
      b = 2;
    } else if (b == 2) {
      b = 1;
    }
    const auto kind = *pressed ? sb::SetPaddleButtonOn : sb::SetPaddleButtonOff;
    if (b == -1) {
      for (auto& m : settings::MouseButtons) m.store(*pressed);
      for (int64_t i = 0; i < 3; ++i) Send(kind, i);
      return {};
    }
    if (b >= 0 && b <= 2) settings::MouseButtons[size_t(b)].store(*pressed);
    Send(kind, b);
    return {};
  });

  reg("logo-scroll", [this](const ordered_json& data, int64_t) -> R {
    auto x = NumberKey(data, "x"), y = NumberKey(data, "y");
    if (!x || !y) return Fail("Expect { x: number, y: number }");
    log::Printf("Paddle scroll event deltaX=%f, deltaY=%f", *x, *y);
    Send(sb::MouseScrollWide, sb::MouseScrollState{*x, *y});
    return {};
  });

  reg("camera-command", [this](const ordered_json& data, int64_t) -> R {
    if (!data.is_object()) return {};
    std::vector<sb::CameraCommandDetails> details;
    for (const char* key : {"olr", "oud", "pi", "po", "rotup", "ra", "sl"}) {
      auto* v = Key(data, key);
      if (!v) continue;
      if (!v->is_number()) return {};
      details.push_back({key, v->get<double>()});
    }
    if (!details.empty()) Send(sb::CameraCommand, std::move(details));
    return {};
  });

  reg("render-complete", [](const ordered_json&, int64_t) -> R {
    settings::SuspendWASM.store(false);
    return {};
  });
  reg("audio-complete", [](const ordered_json&, int64_t) -> R {
    settings::SuspendWASMAudio.store(false);
    return {};
  });

  reg("logo-paste-text", [this](const ordered_json& data, int64_t) -> R {
    if (auto* text = Text(data)) Send(sb::InterpreterPaste, *text);
    return {};
  });

  reg("set-project-id", [](const ordered_json& data, int64_t id) -> R {
    log::Printf("ReceiveProjectIDEvent: inputs: data=%s, eventID=%lld", data.dump().c_str(),
                static_cast<long long>(id));
    settings::WASMProjectID.store(dataAsInt(data));
    return {};
  });

  reg("load-resources", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    const int64_t id = utils::TextAsInt32(*text);
    return SpawnService("load-resources", [this, id] { Send(sb::LoadProjectResources, id); });
  });

  reg("set-project-name", [](const ordered_json& data, int64_t id) -> R {
    auto* text = Text(data);
    if (!text) return {};
    log::Printf("ReceiveProjectNameEvent: inputs: data=%s, eventID=%lld", text->c_str(),
                static_cast<long long>(id));
    settings::WASMProjectName.Set(*text);
    return {};
  });

  reg("set-creator-name", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    auto words = Words(*text);
    if (words.empty()) return {};
    settings::WASMProjectCreators.Set(std::move(words));
    return Spawn("set-creator-name", [this] { Send(sb::SyncWorkspace, std::string()); });
  });

  reg("set-description-name", [](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    const std::string description = Trim(*text, " |\n");
    if (description.empty()) return {};
    settings::WASMProjectDescription.Set(description);
    if (auto users = files::USERS())
      if (auto user = users->ActiveUser())
        user->SetDescription(types::NewToken(types::TokenType::IDENTIFIER, description));
    return {};
  });

  reg("run-command", post("run-command", sb::RunPrompt));

  reg("request-edit-context", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("request-edit-context",
                 [this, text = *text] { Send(sb::RequestEditContext, text); });
  });

  reg("logo-edit-proc", [this](const ordered_json& data, int64_t) -> R {
    auto* context = TextKey(data, "context");
    auto* code = TextKey(data, "code");
    if (!context || !code) return Fail("Expect { context: string, code: string }");
    Send(sb::EditProc, sb::LogoEditContext{*context, SplitLines(*code)});
    return {};
  });

  reg("pause-cont", [this](const ordered_json&, int64_t) -> R {
    Send(sb::PauseCont, std::string());
    return {};
  });

  // The account events hand the password or token to the client only: never to a log or a
  // bus message.
  reg("user-login", [this](const ordered_json& data, int64_t) -> R {
    auto* user = TextKey(data, "user");
    auto* pass = TextKey(data, "pass");
    if (!user || !pass) return Fail("Expect { user: string, pass: string }");
    return SpawnService("user-login", [this, user = *user, pass = *pass] {
      auto client = deps_.WebClient();
      if (!client || !client->Login(user, pass)) {
        Send(sb::UserLoginFailed, std::string("Login failed. Please check your credentials."));
        return;
      }
      Send(sb::UserLoggedIn, sb::LoginDetails{user, client->Token()});
    });
  });

  reg("user-register", [this](const ordered_json& data, int64_t) -> R {
    auto* user = TextKey(data, "user");
    auto* pass = TextKey(data, "pass");
    auto* country = TextKey(data, "country");
    auto* email = TextKey(data, "email");
    if (!user || !pass || !country || !email)
      return Fail("Expect { user: string, pass: string, country: string, email: string }");
    return SpawnService("user-register",
                        [this, user = *user, pass = *pass, country = *country, email = *email] {
                          auto client = deps_.WebClient();
                          if (!client) {
                            Send(sb::UserRegisterFailed, std::string(logo::kNoWebClient));
                            return;
                          }
                          if (auto done = client->Register(user, pass, country, email); !done) {
                            Send(sb::UserRegisterFailed, done.error().Message);
                            return;
                          }
                          Send(sb::UserLoggedIn, sb::LoginDetails{user, client->Token()});
                        });
  });

  reg("save-user-workspace", [this](const ordered_json& data, int64_t) -> R {
    if (!data.is_object()) return {};
    bool forceNew = false;
    if (auto* k = Key(data, "forceNew")) {
      if (!k->is_boolean()) return {};
      forceNew = k->get<bool>();
    }
    return SpawnService("save-user-workspace",
                        [this, forceNew] { Send(sb::SaveUserWorkspace, forceNew); });
  });

  reg("load-user-workspace", postId("load-user-workspace", sb::LoadUserWorkspace));
  reg("load-published-workspace", postId("load-published-workspace", sb::LoadPublishedWorkspace));
  reg("load-template-workspace", postId("load-template-workspace", sb::LoadTemplateWorkspace));
  reg("request-profile", post("request-profile", sb::RequestUserProfile, true));

  reg("share-project", [this](const ordered_json&, int64_t) -> R {
    const int64_t id = settings::WASMProjectID.load();
    return SpawnService("share-project", [this, id] { Send(sb::ShareProject, id); });
  });

  reg("publish-project", [this](const ordered_json& data, int64_t) -> R {
    auto id = NumberKey(data, "id");
    auto embed = BoolKey(data, "embed");
    if (!id || !embed) return Fail("Expect {id: int, embed: bool}");
    const int64_t n = TruncateNumber(*id);
    const auto kind = *embed ? sb::PublishProjectEmbed : sb::PublishProject;
    return SpawnService("publish-project", [this, kind, n] { Send(kind, n); });
  });

  reg("unpublish-project", postId("unpublish-project", sb::UnPublishProject));
  reg("fork-project", postId("fork-project", sb::ForkProject));
  reg("delete-project", postId("delete-project", sb::DeleteProject));
  reg("undelete-project", postId("undelete-project", sb::UnDeleteProject));

  reg("set-creds", [this](const ordered_json& data, int64_t) -> R {
    auto* user = TextKey(data, "user");
    auto* token = TextKey(data, "token");
    if (!user || !token) return Fail("Expect { user: string, token: string }");
    return SpawnService("set-creds", [this, user = *user, token = *token] {
      auto client = deps_.WebClient();
      if (!client || !client->AuthCheck(user, token)) {
        Send(sb::UserLoginFailed, std::string("Session expired. Please login again."));
        return;
      }
      Send(sb::UserLoggedIn, sb::LoginDetails{user, client->Token()});
    });
  });

  reg("load-history", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return Fail("Expect string");
    return Spawn("load-history", [this, text = *text] { Send(sb::LoadHistory, text); });
  });

  reg("request-info", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("request-info", [this, text = *text] {
      settings::SuspendWASM.store(false);
      Send(sb::RequestInfo, text);
    });
  });

  reg("request-help", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("request-help", [this, text = *text] {
      settings::SuspendWASM.store(false);
      Send(sb::RequestHelp, text);
    });
  });

  reg("request-help-tooltip", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("request-help-tooltip", [this, text = *text] {
      settings::SuspendWASM.store(false);
      Send(sb::RequestHelp, "tooltip:" + text);
    });
  });

  reg("sound-complete", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return {};
    return Spawn("sound-complete", [this, text = *text] { Send(sb::AudioComplete, text); });
  });

  reg("request-dictionary", post("request-dictionary", sb::RequestDictionary));

  // Images and sounds: "name", "data" (a data URL or Base64 alone), "mime", and for an image
  // "inline".
  auto resource = [this](bool image) {
    return [this, image](const ordered_json& data, int64_t) -> R {
      auto* name = TextKey(data, "name");
      auto* text = TextKey(data, "data");
      auto* mime = TextKey(data, "mime");
      auto isInline = BoolKey(data, "inline");
      if (!name || !text || !mime || (image && !isInline))
        return Fail("Expect { name: string, data: base64, mime: string }");
      log::Printf(image ? "Got image load request for: %s" : "Got audio load request for: %s",
                  name->c_str());
      const size_t comma = text->rfind(',');
      const std::string_view b64 = comma == std::string::npos
                                       ? std::string_view(*text)
                                       : std::string_view(*text).substr(comma + 1);
      // Checked before decoding: the Base64 of more than the cap.
      const auto cap = static_cast<size_t>(logo::MaxResourceBytes());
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
      if (image && *isInline) {
        Send(sb::LoadImageResource, std::move(request));
        return {};
      }
      const auto kind = image ? sb::LoadImageResource : sb::LoadAudioResource;
      return Spawn(image ? "load-image-resource" : "load-audio-resource",
                   [this, kind, request = std::move(request)] { Send(kind, request); });
    };
  };
  reg("load-image-resource", resource(true));
  reg("load-audio-resource", resource(false));

  reg("run-flag", post("run-flag", sb::RunFlag));

  reg("set-param", [this](const ordered_json& data, int64_t) -> R {
    auto* key = TextKey(data, "key");
    auto* value = TextKey(data, "value");
    if (!key || !value) return Fail("Expect { key: string, value: string }");
    return Spawn("set-param", [key = *key, value = *value] {
      if (key == "player") settings::WebPlayer.store(value == "true");
    });
  });

  reg("screen-shot", [this](const ordered_json& data, int64_t) -> R {
    auto* text = Text(data);
    if (!text) return Fail("Expect string");
    return Spawn("screen-shot", [text = *text] {
      const size_t comma = text.find(',');
      if (comma == std::string::npos) return;
      std::string_view field = std::string_view(text).substr(comma + 1);
      field = field.substr(0, field.find(','));
      auto decoded = Base64Decode(field);
      settings::ScreenShotJPEGData.Set(std::move(decoded.Bytes));
      settings::ScreenShotNeeded.store(false);
    });
  });

  reg("request-workspace", post("request-workspace", sb::RequestWorkspace));
}

}  // namespace gq::webworker
