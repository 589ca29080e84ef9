#pragma once
// The service bus: the process-wide publish/subscribe channel between the machine slot and the
// rest of the process.
//
// A part subscribes an object to a kind of message for a slot; any thread may then send or inject
// messages of that kind. A sent message is handled on the sender's thread: the kind's subscriber
// list is copied under the slot's read lock, then the subscribers are called unlocked, in
// subscription order, until one reports the message handled. An injected message is handed to
// every subscriber of the kind, which only queues it for its own thread. Subscribers may send,
// inject, subscribe and unsubscribe from inside their handlers.
//
// Lifetime: the bus does not own its subscribers. It holds each one weakly and locks it for the
// length of every call, so a subscriber is never called once its last owner has let it go, and
// never destroyed while one of its handlers runs (when the owner lets go meanwhile, the object is
// destroyed on the calling thread as the call returns). A subscriber that is gone is skipped and
// its entries are dropped at the next change of the slot's lists.
//
// The product has one slot, index 0; messages and changes for any other slot are ignored, as are
// kinds outside 0 to LastSBRT - 1.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/hardware/servicebus/payload.h"
#include "core/hardware/servicebus/request_type.h"

namespace gq::servicebus {

// One message as a subscriber receives it. Each subscriber gets a record of its own.
struct ServiceBusRequest {
  int VM = 0;  // always 0 in messages made by the bus
  int SlotID = 0;
  ServiceBusRequestType Type = DiskIIEject;
  servicebus::PayloadValue Payload;

  // "Type: %.2x, Payload: %v": the kind in at least two lower-case hex digits, then the payload's
  // text form.
  std::string String() const;
};

// One subscriber's answer to a sent message.
struct ServiceBusResponse {
  ServiceBusRequestType Type = DiskIIEject;
  servicebus::PayloadValue Payload;
};

// What a handler gives back: an answer (or none) and whether the message counts as handled and
// must go to no further subscriber.
struct ServiceBusReply {
  std::optional<ServiceBusResponse> Response;
  bool Handled = false;
};

using ServiceBusHandler = std::function<ServiceBusReply(const ServiceBusRequest&)>;

// The interface of every bus receiver.
class ServiceBusSubscriber {
 public:
  virtual ~ServiceBusSubscriber() = default;

  // Passes every request queued through InjectServiceBusRequest to the handler, in arrival order,
  // and empties the queue.
  virtual void HandleServiceBusInjection(const ServiceBusHandler& handler) = 0;

  // Handles a sent message now, on the caller's thread.
  virtual ServiceBusReply HandleServiceBusRequest(const ServiceBusRequest& request) = 0;

  // Accepts an injected message for later handling: queues it and returns (or drops it, for a
  // subscriber that has no use for injections). It may wait for room in a bounded queue, but must
  // not wait for anything else.
  virtual void InjectServiceBusRequest(const ServiceBusRequest& request) = 0;
};

// The outcome of a send: one entry per subscriber reached, in subscription order (an empty entry
// where that subscriber gave no answer), and whether anyone received the message at all.
struct ServiceBusSendResult {
  std::vector<std::optional<ServiceBusResponse>> Responses;
  bool Received = false;
};

// A registry of subscriber lists: one row per slot, one list per kind in each row, one
// reader/writer lock per row. The process-wide bus is one of these, reached through the free
// functions below; tests may make their own.
class ServiceBus {
 public:
  explicit ServiceBus(int slots = 1);
  ~ServiceBus();
  ServiceBus(const ServiceBus&) = delete;
  ServiceBus& operator=(const ServiceBus&) = delete;

  // Appends the subscriber to the kind's list unless it is already there.
  void Subscribe(int slot, ServiceBusRequestType kind,
                 const std::shared_ptr<ServiceBusSubscriber>& subscriber);
  // Empties the kind's list.
  void UnsubscribeType(int slot, ServiceBusRequestType kind);
  // Removes the subscriber from every kind of the slot, keeping the order of the others. It may
  // be called by the subscriber itself, from a handler or its destructor; it does not wait for
  // calls in flight on other threads (those hold the subscriber alive until they return).
  void Unsubscribe(int slot, const ServiceBusSubscriber* subscriber);

  ServiceBusSendResult Send(int slot, ServiceBusRequestType kind,
                            const PayloadValue& payload = {}) const;
  void Inject(int slot, ServiceBusRequestType kind, const PayloadValue& payload = {}) const;
  // Whether a live subscriber of the kind would receive a message now, so that a sender can skip
  // building a costly payload nobody reads.
  bool HasReceivers(int slot, ServiceBusRequestType kind) const;

 private:
  struct Entry {
    std::weak_ptr<ServiceBusSubscriber> Ref;
    const ServiceBusSubscriber* Id;  // identity only, never dereferenced
  };
  using List = std::vector<Entry>;
  struct Row {
    mutable std::shared_mutex Lock;
    // A list is replaced whole on every change, so a reader copies one reference and walks a
    // list nobody changes. Empty lists are nullptr.
    std::array<std::shared_ptr<const List>, LastSBRT> Lists;
  };

  Row* RowFor(int slot, int kind) const;
  std::shared_ptr<const List> Snapshot(int slot, ServiceBusRequestType kind) const;

  int slots_;
  std::unique_ptr<Row[]> rows_;
};

// The process-wide bus.
ServiceBus& ProcessServiceBus();

void Subscribe(int slot, ServiceBusRequestType kind,
               const std::shared_ptr<ServiceBusSubscriber>& subscriber);
void UnsubscribeType(int slot, ServiceBusRequestType kind);
void Unsubscribe(int slot, const ServiceBusSubscriber* subscriber);
ServiceBusSendResult SendServiceBusMessage(int slot, ServiceBusRequestType kind,
                                           const PayloadValue& payload = {});
void InjectServiceBusMessage(int slot, ServiceBusRequestType kind,
                             const PayloadValue& payload = {});
bool ServiceBusHasReceivers(int slot, ServiceBusRequestType kind);

}  // namespace gq::servicebus
