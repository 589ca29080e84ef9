#pragma once
// SessionManager: one browser connection's subscriber of the service bus. It turns the editor's
// bus kinds into outgoing events on the sender's thread; only the newest session holds the kinds.
// TextMirror sends the text screens' changes to the current session every 50 ms.
//
// Lock order: CurrentSession's lock, then the service bus's, then a session's write lock, which is
// the innermost lock; nothing is taken while it is held.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/screen.h"
#include "kelbrin/webworker/envelope.h"

namespace gq::webworker {

// Writes one text message to the browser; false when the write failed.
using MessageWriter = std::function<bool(const std::string& text)>;

class SessionManager : public servicebus::ServiceBusSubscriber {
 public:
  // serverAddress is the host:port the browser reached ("localhost:1967"); the screen picture's
  // address is made from it.
  SessionManager(MessageWriter writer, std::string serverAddress);

  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}

  // Wraps the value in a packet ("type" 1 unless untyped) and an envelope and writes it.
  void SendPacket(std::string_view eventType, const ordered_json& value, bool typed = true);
  // Sends the table as one "textbuffer-response" event.
  void RefreshText(const settings::TextUpdateTable& table);

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  std::atomic<bool> Running{true};

  // The kinds a session takes, each with the events it becomes.
  struct Kinds;

 private:
  void SendWorkspace(const servicebus::ServiceBusRequest& request);

  std::mutex lock_;
  MessageWriter writer_;
  std::string serverAddress_;
};

// The kinds a session takes, in subscription order.
const std::vector<servicebus::ServiceBusRequestType>& SessionKinds();

// A running session that has taken the kinds from every earlier subscriber.
std::shared_ptr<SessionManager> NewSessionManager(MessageWriter writer,
                                                  std::string serverAddress = "localhost:1967");

// The process's current session, read and replaced whole; none while no browser is connected.
// A session that a newer one replaces is told so ("session-state" "superseded") and waits; when
// the current one ends, the newest waiting session that still runs takes the kinds back and is
// told "connected".
class CurrentSession {
 public:
  std::shared_ptr<SessionManager> Get() const;
  void Set(std::shared_ptr<SessionManager> session);
  // Clears the current session only when it is this one; forgets it as a waiting one either way.
  void ClearIf(const SessionManager* session);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<SessionManager> session_;
  std::vector<std::weak_ptr<SessionManager>> waiting_;  // oldest first
};

// The one thread that mirrors the text screens: every interval, when a running session is
// current, it takes the pending text-update table and sends it there, when it holds a layer.
class TextMirror {
 public:
  using TakeUpdates = std::function<std::optional<settings::TextUpdateTable>()>;
  TextMirror(const CurrentSession& current, std::chrono::milliseconds interval = kInterval,
             TakeUpdates take = {});
  ~TextMirror();

  static constexpr std::chrono::milliseconds kInterval{50};

 private:
  void Run(std::stop_token stop);

  const CurrentSession& current_;
  std::chrono::milliseconds interval_;
  TakeUpdates take_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace gq::webworker
