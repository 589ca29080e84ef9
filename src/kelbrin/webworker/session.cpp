/*
 * Bus requests reach HandleServiceBusRequest, which looks their kind up in one static table and
 * runs that row's handler. The handler checks the payload's type, builds the JSON value and passes
 * it to SendPacket, where messages from different threads are written one at a time. Starting a
 * session moves the table's kinds on the bus to it, and ending the current one can move them back
 * to a session that waits. The text mirror bypasses the bus: its own thread polls for a table and
 * writes it through the same SendPacket.
 */
#include "kelbrin/webworker/session.h"

#include <chrono>
#include <condition_variable>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "kelbrin/webworker/base64.h"
#include "log/log.h"

namespace gq::webworker {
namespace sb = servicebus;

namespace {

// The Record overloads give Recorded one name to call for its payload types. The ordered JSON type
// keeps the keys in the order written here.
ordered_json Record(const sb::LogoErrorDetails& e) {
  return ordered_json{{"line", e.Line}, {"column", e.Column}, {"message", e.Message}};
}
ordered_json Record(const sb::LogoDictionaryData& d) {
  return ordered_json{{"builtins", d.Builtins}, {"functions", d.Functions}};
}
ordered_json Record(const sb::VisibleBoundsRequest& b) {
  return ordered_json{{"x0", b.X0}, {"y0", b.Y0}, {"x1", b.X1}, {"y1", b.Y1}, {"name", b.Name}};
}
// JSON has no byte type, so the data goes out as base64 text: the bytes 'a', 'b' become "YWI=".
ordered_json Record(const sb::FileDownloadDetails& f) {
  return ordered_json{
      {"name", f.Name}, {"type", f.MimeType}, {"data", Base64Encode(f.Data)}, {"action", f.Action}};
}
ordered_json Record(const sb::WebFormRequest& f) {
  // Starting from an explicit object makes a request with four empty fields go out as {} and not
  // as null. A field that is empty has no key at all.
  ordered_json j = ordered_json::object();
  if (!f.RequestId.empty()) j["requestId"] = f.RequestId;
  if (!f.Prompt.empty()) j["prompt"] = f.Prompt;
  if (!f.Labels.empty()) j["labels"] = f.Labels;
  if (!f.Options.empty()) j["options"] = f.Options;
  return j;
}

// Strips every "|", blank and line feed from both ends.
std::string TrimDescription(const std::string& text) {
  // Only the ends are trimmed, so "| my | project |\n" becomes "my | project" with its inner bar
  // kept.
  const char* set = "| \n";
  const auto first = text.find_first_not_of(set);
  // Text made up of these characters alone, or empty text, ends here; substr would throw if it
  // were given npos as its start.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(set);
  return text.substr(first, last - first + 1);
}

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, so none trails and an empty list gives an
    // empty string.
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

ordered_json TextTable(const settings::TextUpdateTable& table) {
  ordered_json j = ordered_json::object();
  for (const auto& [layer, marks] : table) {
    ordered_json cells = ordered_json::object();
    // JSON object keys must be strings, so the numeric offset is converted: offset 12 with the
    // word {1, 2} becomes "12": [1, 2].
    for (const auto& [offset, word] : marks) cells[std::to_string(offset)] = {word[0], word[1]};
    j[layer] = std::move(cells);
  }
  return j;
}

}  // namespace

SessionManager::SessionManager(MessageWriter writer, std::string serverAddress)
    : writer_(std::move(writer)), serverAddress_(std::move(serverAddress)) {}

void SessionManager::SendPacket(std::string_view eventType, const ordered_json& value, bool typed) {
  // Encoding needs no shared state and is done before the lock, which is then held for the write
  // alone.
  const std::string text = EncodeEvent(eventType, value, typed);
  // The encoder gives an empty text for a value it can't serialise, such as a string with invalid
  // UTF-8; that event is dropped.
  if (text.empty()) return;
  std::lock_guard hold(lock_);
  // The write's result is discarded, so a failed write neither reaches the sender of the bus
  // message nor changes Running.
  if (writer_) (void)writer_(text);
}

void SessionManager::RefreshText(const settings::TextUpdateTable& table) {
  SendPacket("textbuffer-response", TextTable(table), false);
}

// The lock is taken per packet and not around the group, so an event from another thread may land
// between these.
void SessionManager::SendWorkspace(const sb::ServiceBusRequest& r) {
  const auto* lines = r.Payload.Get<std::vector<std::string>>();
  // The payload must be a list of lines. With a single string nothing is sent, and the stored
  // description stays as it was.
  if (!lines) return;
  log::Println("SENDING WORKSPACE");
  if (r.Type == sb::WorkspaceRestorePos) SendPacket("restore-cursor", "");
  const std::string description = TrimDescription(settings::WASMProjectDescription.Get());
  // The trimmed text is stored back, so the setting and the page hold the same description.
  settings::WASMProjectDescription.Set(description);
  SendPacket("logo-update-all", Join(*lines, "\n"));
  SendPacket("logo-update-creator", Join(settings::WASMProjectCreators.Get(), " "));
  SendPacket("logo-update-description", description);
  if (r.Type == sb::LogoUpdateAllSave) SendPacket("revert-point", "");
}

// The kinds a session takes and the events each becomes; the subscription and the dispatch both
// come from here. A handler returns true when it handled the message without sending it on.
struct SessionManager::Kinds {
  using Req = sb::ServiceBusRequest;
  struct Row {
    sb::ServiceBusRequestType Kind;
    bool (*Run)(SessionManager&, const Req&);
  };

  static bool Workspace(SessionManager& s, const Req& r) {
    // Returning true reports the message as handled although nothing was sent. The check covers
    // the three kinds that share this handler, the cursor-restoring one included.
    if (settings::SuppressLogoUpdateAll.load()) return true;
    s.SendWorkspace(r);
    return false;
  }
  // Sends the text payload as the event.
  template <const char* Event>
  static bool Text(SessionManager& s, const Req& r) {
    // Get yields null when the payload holds another type; the message is then dropped without an
    // event and still reported as not handled.
    if (auto* text = r.Payload.Get<std::string>()) s.SendPacket(Event, *text);
    return false;
  }
  // Sends the record of the payload as the event.
  template <const char* Event, class T>
  static bool Recorded(SessionManager& s, const Req& r) {
    if (auto* v = r.Payload.Get<T>()) s.SendPacket(Event, Record(*v));
    return false;
  }
  static bool ScreenShot(SessionManager& s, const Req& r) {
    // Only the payload's type matters here; its text isn't used.
    if (!r.Payload.Get<std::string>()) return false;
    // The time in nanoseconds changes the query from one event to the next, so the page is given a
    // new address and not one it has already loaded.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    s.SendPacket("screen-shot-update",
                 "http://" + s.serverAddress_ + "/screen?" + std::to_string(now));
    return false;
  }
  static bool PauseState(SessionManager& s, const Req& r) {
    if (auto* b = r.Payload.Get<bool>()) s.SendPacket("set-pause-state", *b);
    return false;
  }
  // "@" marks the full help text; anything else is a tooltip.
  static bool Help(SessionManager& s, const Req& r) {
    auto* text = r.Payload.Get<std::string>();
    if (!text) return false;
    // The marker is cut off before sending: "@" alone gives an empty help text, while an empty
    // payload gives an empty tooltip.
    if (!text->empty() && (*text)[0] == '@') {
      s.SendPacket("set-help-text", text->substr(1));
    } else {
      s.SendPacket("set-tooltip", *text);
    }
    return false;
  }
  static bool ExecComplete(SessionManager& s, const Req&) {
    s.SendPacket("main-exec-complete", "");
    return false;
  }

  // A string literal can't be a template argument, so the event names passed to Text and Recorded
  // are named static arrays.
  static constexpr char kOpenURL[] = "open-url", kProjectName[] = "update-project-name",
                        kUICommand[] = "ui-command", kGeneralError[] = "general-error",
                        kGeneralSuccess[] = "general-success",
                        kProjectCreator[] = "update-project-creator",
                        kFileDownload[] = "file-download", kParseError[] = "logo-parse-error",
                        kDictionary[] = "logo-dictionary", kBounds[] = "set-visible-bounds",
                        kFormRequest[] = "form-request";

  // In subscription order.
  static constexpr Row kRows[] = {
      {sb::LogoUpdateAllSave, Workspace},
      {sb::LogoUpdateAll, Workspace},
      {sb::LogoDictionary, Recorded<kDictionary, sb::LogoDictionaryData>},
      {sb::GeneralSuccess, Text<kGeneralSuccess>},
      {sb::GeneralError, Text<kGeneralError>},
      {sb::ScreenShot, ScreenShot},
      {sb::MainExecComplete, ExecComplete},
      {sb::GQUICommand, Text<kUICommand>},
      {sb::PauseContState, PauseState},
      {sb::RequestOpenURL, Text<kOpenURL>},
      {sb::FileDownload, Recorded<kFileDownload, sb::FileDownloadDetails>},
      {sb::LogoParseError, Recorded<kParseError, sb::LogoErrorDetails>},
      {sb::DisplayHelp, Help},
      {sb::SetVisibleBounds, Recorded<kBounds, sb::VisibleBoundsRequest>},
      {sb::UpdateProjectName, Text<kProjectName>},
      {sb::SendProjectCreator, Text<kProjectCreator>},
      {sb::WorkspaceRestorePos, Workspace},
      // Not among the editor's own kinds, so that alert reaches the page.
      {sb::FormRequest, Recorded<kFormRequest, sb::WebFormRequest>},
  };
};

const std::vector<sb::ServiceBusRequestType>& SessionKinds() {
  // The list is built once, on first use, and lives until the program ends, so the returned
  // reference stays valid.
  static const std::vector<sb::ServiceBusRequestType> kinds = [] {
    std::vector<sb::ServiceBusRequestType> out;
    for (const auto& row : SessionManager::Kinds::kRows) out.push_back(row.Kind);
    return out;
  }();
  return kinds;
}

sb::ServiceBusReply SessionManager::HandleServiceBusRequest(const sb::ServiceBusRequest& r) {
  for (const auto& row : Kinds::kRows) {
    if (row.Kind == r.Type) return {std::nullopt, row.Run(*this, r)};
  }
  return {std::nullopt, false};
}

namespace {

void TakeKinds(const std::shared_ptr<SessionManager>& session) {
  // The kinds are cleared in a loop of their own before the session is subscribed to the first of
  // them.
  for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
  for (auto kind : SessionKinds()) sb::Subscribe(0, kind, session);
}

}  // namespace

std::shared_ptr<SessionManager> NewSessionManager(MessageWriter writer, std::string serverAddress) {
  auto session = std::make_shared<SessionManager>(std::move(writer), std::move(serverAddress));
  TakeKinds(session);
  session->Running.store(true);
  return session;
}

std::shared_ptr<SessionManager> CurrentSession::Get() const {
  std::lock_guard hold(mutex_);
  return session_;
}

void CurrentSession::Set(std::shared_ptr<SessionManager> session) {
  std::lock_guard hold(mutex_);
  // Setting the same session again, or replacing one that has ended, sends no notice and queues
  // nothing.
  if (session_ && session_ != session && session_->Running.load()) {
    session_->SendPacket("session-state", "superseded");
    // The list holds weak pointers, so waiting here doesn't keep a session alive.
    waiting_.push_back(session_);
  }
  session_ = std::move(session);
}

void CurrentSession::ClearIf(const SessionManager* session) {
  std::lock_guard hold(mutex_);
  // Pruning comes first, so the last entry is the newest that still ran: with A and B waiting, B
  // takes over and A stays queued.
  std::erase_if(waiting_, [session](const std::weak_ptr<SessionManager>& w) {
    auto s = w.lock();
    return !s || s.get() == session || !s->Running.load();
  });
  // A session that ends while it waits stops here, and the current one keeps the kinds.
  if (session_.get() != session) return;
  session_.reset();
  if (waiting_.empty()) return;
  session_ = waiting_.back().lock();
  waiting_.pop_back();
  if (!session_) return;
  // The kinds are taken before the notice, so the session is already subscribed when its page
  // reads "connected".
  TakeKinds(session_);
  session_->SendPacket("session-state", "connected");
}

TextMirror::TextMirror(const CurrentSession& current, std::chrono::milliseconds interval,
                       TakeUpdates take)
    : current_(current), interval_(interval), take_(std::move(take)) {
  if (!take_) take_ = [] { return settings::GetTextUpdates(); };
  // The thread starts last, once take_ is sure to hold a callable. It is also the last member
  // declared, so its destructor joins before the mutex and the condition variable are destroyed.
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TextMirror::~TextMirror() {
  thread_.request_stop();
  wake_.notify_all();
}

void TextMirror::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock hold(mutex_);
      // The predicate is constantly false, so a stray wake-up doesn't shorten the round; only the
      // timeout or a stop request ends the wait.
      wake_.wait_for(hold, stop, interval_, [] { return false; });
    }
    if (stop.stop_requested()) return;
    try {
      auto session = current_.Get();
      // This check must come before take_: taking removes the pending changes, and with no session
      // to send them to they would be lost.
      if (!session || !session->Running.load()) continue;
      auto table = take_();
      if (table && !table->empty()) session->RefreshText(*table);
    } catch (...) {
      log::Println("text mirror: an update failed");
    }
  }
}

}  // namespace gq::webworker
