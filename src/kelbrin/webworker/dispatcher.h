#pragma once
// The incoming events of the browser editor: the registry from event type to handler, the
// dispatch of one envelope, and the answer tables the browser fills (form, prompt and key
// answers). Handlers turn events into settings changes and service-bus messages; work that may
// take long runs on the dispatcher's own worker pool.
//
// Lock order: rMutex (the registry, held while a handler runs), then a table's lock. The pool's
// lock is taken under rMutex only to queue a job.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/servicebus/payload.h"
#include "core/hardware/servicebus/request_type.h"
#include "kelbrin/webworker/envelope.h"
#include "kelbrin/webworker/worker_pool.h"

namespace gq::logo {
class GQWebClient;
}

namespace gq::webworker {

using Handler = std::function<Status(const ordered_json& data, int64_t eventId)>;

// A table from id to text that keeps at most Capacity entries, dropping the oldest.
class AnswerTable {
 public:
  static constexpr size_t kCapacity = 1024;
  explicit AnswerTable(size_t capacity = kCapacity) : capacity_(capacity) {}
  void Set(const std::string& id, const std::string& value);
  std::optional<std::string> Get(const std::string& id) const;
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  size_t capacity_;
  std::unordered_map<std::string, std::string> values_;
  std::deque<std::string> order_;  // ids, oldest first
};

struct DispatcherDeps {
  // Sends one bus message to slot 0; the process bus by default.
  std::function<void(servicebus::ServiceBusRequestType, servicebus::PayloadValue)> Send;
  // The project web client; the process-wide one by default.
  std::function<std::shared_ptr<logo::GQWebClient>()> WebClient;
  size_t Threads = WorkerPool::kThreads;
  size_t QueueCapacity = WorkerPool::kQueue;
  // The project and account events wait on the project service: a pool of their own, so a
  // service that hangs never holds the other events.
  size_t ServiceThreads = 2;
  size_t ServiceQueueCapacity = WorkerPool::kQueue;
  size_t AnswerCapacity = AnswerTable::kCapacity;
};

class Dispatcher {
 public:
  explicit Dispatcher(DispatcherDeps deps = {});
  ~Dispatcher();

  void RegisterReceiveHandler(const std::string& eventType, Handler handler);
  // Runs the event's handler under the registry lock; "no handler for function for <type>" when
  // the type is unknown (letter case counts).
  Status ReceiveMessage(const std::string& eventType, const ordered_json& eventData,
                        int64_t eventId);
  // The event types in filing order.
  std::vector<std::string> EventTypes() const;

  // The browser's answer to a form request; empty when there is none.
  std::string GetFormResponse(const std::string& requestId) const;
  void SetFormResponse(const std::string& requestId, const std::string& answer);
  std::optional<std::string> PromptReturn(int64_t eventId) const;
  std::optional<std::string> CharReturn(int64_t eventId) const;

  // Whether both worker pools can take a job now: the server reads the next message only then.
  bool HasRoom() const;
  // Waits until both worker pools have run every queued job (tests, shutdown).
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  void Send(servicebus::ServiceBusRequestType kind, servicebus::PayloadValue payload);
  // Runs the job on the pool; a full queue drops it, logs it and gives an error that
  // EventDropped recognises, so that the page can be told.
  Status Spawn(const char* eventType, std::function<void()> job);
  // The same on the project service's pool.
  Status SpawnService(const char* eventType, std::function<void()> job);
  // Files every handler of Events.
  void RegisterAll();
  struct Events;

  DispatcherDeps deps_;
  mutable std::mutex rMutex;
  std::map<std::string, Handler> receiveMessageHandlers;
  std::vector<std::string> order_;
  AnswerTable FormResponses;
  AnswerTable promptReturn;
  AnswerTable charReturn;
  WorkerPool pool_;         // joined before the registry and tables go
  WorkerPool servicePool_;  // last: joined first
};

// Whether ReceiveMessage's error says that the event's work was dropped for a full queue.
bool EventDropped(const Status& status);

// The integer rule of the events: a number truncated toward zero; a text parsed as a signed
// 32-bit integer with automatic base (0x hexadecimal, leading 0 octal), unparsable 0, out of
// range the nearest limit; anything else 0.
int64_t dataAsInt(const ordered_json& value);

}  // namespace gq::webworker
