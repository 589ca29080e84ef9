/*
 * Stores the subscriber lists and delivers messages by walking them. A change builds a new list
 * under the row's exclusive lock and puts it in place of the old one, while senders take a
 * reference to the current list under the shared lock and walk it with no lock held. Changes also
 * move a process-wide counter, from which a caller can tell that an earlier look at the lists may
 * be stale. The free functions forward to a single bus that lives as long as the process.
 */
#include "core/hardware/servicebus/servicebus.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/hardware/servicebus/subscription_generation.h"

namespace gq::servicebus {
namespace {

// Moved after every change of a list, so that one who read it before asking saw the list it read.
std::atomic<uint64_t> gSubscriptions{0};

void SubscriptionsChanged() { gSubscriptions.fetch_add(1, std::memory_order_release); }

}  // namespace

// Pairs with the release in SubscriptionsChanged: whoever sees a new number also sees the list
// change before it. The counter is shared by all buses, and it does not move when a subscriber
// merely dies.
uint64_t SubscriptionGeneration() { return gSubscriptions.load(std::memory_order_acquire); }

// The kind is printed in hex: GQUICommand, 98, appears as 62, and a 9 would appear as 09.
std::string ServiceBusRequest::String() const {
  return fmt::format("Type: {:02x}, Payload: {}", static_cast<unsigned>(Type), Payload.Text());
}

// slots_ must stay declared before rows_, because the array is sized from the clamped member. A
// negative count gives a bus with no rows, which ignores all messages.
ServiceBus::ServiceBus(int slots)
    : slots_(slots < 0 ? 0 : slots), rows_(std::make_unique<Row[]>(slots_)) {}

ServiceBus::~ServiceBus() = default;

// The bounds check in front of all indexing. The kind comes in as an int, so values cast from
// outside the enum are turned away here.
ServiceBus::Row* ServiceBus::RowFor(int slot, int kind) const {
  if (slot < 0 || slot >= slots_ || !IsServiceBusRequestType(kind)) return nullptr;
  return &rows_[slot];
}

void ServiceBus::Subscribe(int slot, ServiceBusRequestType kind,
                           const std::shared_ptr<ServiceBusSubscriber>& subscriber) {
  Row* row = RowFor(slot, kind);
  if (row == nullptr || subscriber == nullptr) return;
  // Taken before the old list is read; otherwise two subscriptions at the same time could copy the
  // same list and one of them would be lost.
  std::unique_lock lock(row->Lock);
  auto next = std::make_shared<List>();
  if (const auto& old = row->Lists[kind]) {
    next->reserve(old->size() + 1);
    for (const Entry& e : *old) {
      // Dead entries must go before the identity check: a new subscriber may sit at the address of
      // a destroyed one and would wrongly count as already subscribed.
      if (e.Ref.expired()) continue;
      if (e.Id == subscriber.get()) return;  // already subscribed: nothing changes
      next->push_back(e);
    }
  }
  next->push_back(Entry{subscriber, subscriber.get()});
  row->Lists[kind] = std::move(next);
  SubscriptionsChanged();
}

void ServiceBus::UnsubscribeType(int slot, ServiceBusRequestType kind) {
  Row* row = RowFor(slot, kind);
  if (row == nullptr) return;
  // Locals are destroyed in reverse order, so this must stay declared before the lock.
  std::shared_ptr<const List> dropped;  // released after the lock
  std::unique_lock lock(row->Lock);
  dropped = std::move(row->Lists[kind]);
  SubscriptionsChanged();
}

void ServiceBus::Unsubscribe(int slot, const ServiceBusSubscriber* subscriber) {
  // Kind 0 only serves to pass the check; the loop below covers the whole row.
  Row* row = RowFor(slot, 0);
  if (row == nullptr) return;
  std::unique_lock lock(row->Lock);
  for (auto& list : row->Lists) {
    if (!list) continue;
    bool removed = false;
    bool changed = false;
    auto next = std::make_shared<List>();
    next->reserve(list->size());
    for (const Entry& e : *list) {
      // A subscriber calling from its own destructor is found here and not by the comparison
      // below, since its weak reference has already expired.
      if (e.Ref.expired()) {
        changed = true;
        continue;
      }
      if (!removed && e.Id == subscriber) {
        removed = changed = true;
        continue;
      }
      next->push_back(e);
    }
    if (!changed) continue;
    // Lists are null when empty, and the readers test for that before walking.
    if (next->empty()) {
      list.reset();
    } else {
      list = std::move(next);
    }
    SubscriptionsChanged();
  }
}

std::shared_ptr<const ServiceBus::List> ServiceBus::Snapshot(int slot,
                                                             ServiceBusRequestType kind) const {
  Row* row = RowFor(slot, kind);
  if (row == nullptr) return nullptr;
  // The lock covers only the copying of the reference, which keeps the list alive even if it is
  // replaced meanwhile.
  std::shared_lock lock(row->Lock);
  return row->Lists[kind];
}

ServiceBusSendResult ServiceBus::Send(int slot, ServiceBusRequestType kind,
                                      const PayloadValue& payload) const {
  ServiceBusSendResult result;
  const auto list = Snapshot(slot, kind);
  if (!list) return result;
  for (const Entry& e : *list) {
    const auto subscriber = e.Ref.lock();
    if (!subscriber) continue;
    const ServiceBusRequest request{0, slot, kind, payload};
    ServiceBusReply reply = subscriber->HandleServiceBusRequest(request);
    // Set at the first live subscriber, so a list holding only dead entries still reports that
    // nobody received the message.
    if (!result.Received) {
      result.Received = true;
      result.Responses.reserve(list->size());
    }
    // Stored before the check for Handled, so the answer of the subscriber that ends the walk is
    // included.
    result.Responses.push_back(std::move(reply.Response));
    if (reply.Handled) break;
  }
  return result;
}

void ServiceBus::Inject(int slot, ServiceBusRequestType kind, const PayloadValue& payload) const {
  // Walks a copy, unlocked: a subscriber waiting for room in its queue then holds up only this
  // sender, never the thread that drains the queue and may itself change subscriptions.
  const auto list = Snapshot(slot, kind);
  if (!list) return;
  for (const Entry& e : *list) {
    const auto subscriber = e.Ref.lock();
    if (!subscriber) continue;
    subscriber->InjectServiceBusRequest(ServiceBusRequest{0, slot, kind, payload});
  }
}

bool ServiceBus::HasReceivers(int slot, ServiceBusRequestType kind) const {
  const auto list = Snapshot(slot, kind);
  if (!list) return false;
  // A list that is not null may still hold only dead entries, so its presence alone is no answer.
  for (const Entry& e : *list) {
    if (!e.Ref.expired()) return true;
  }
  return false;
}

ServiceBus& ProcessServiceBus() {
  // Never destroyed: worker threads of the turtle world (notices, missiles) may still send while
  // the process's statics are torn down.
  static ServiceBus* const bus = new ServiceBus(1);
  return *bus;
}

void Subscribe(int slot, ServiceBusRequestType kind,
               const std::shared_ptr<ServiceBusSubscriber>& subscriber) {
  ProcessServiceBus().Subscribe(slot, kind, subscriber);
}

void UnsubscribeType(int slot, ServiceBusRequestType kind) {
  ProcessServiceBus().UnsubscribeType(slot, kind);
}

void Unsubscribe(int slot, const ServiceBusSubscriber* subscriber) {
  ProcessServiceBus().Unsubscribe(slot, subscriber);
}

ServiceBusSendResult SendServiceBusMessage(int slot, ServiceBusRequestType kind,
                                           const PayloadValue& payload) {
  return ProcessServiceBus().Send(slot, kind, payload);
}

void InjectServiceBusMessage(int slot, ServiceBusRequestType kind, const PayloadValue& payload) {
  ProcessServiceBus().Inject(slot, kind, payload);
}

bool ServiceBusHasReceivers(int slot, ServiceBusRequestType kind) {
  return ProcessServiceBus().HasReceivers(slot, kind);
}

}  // namespace gq::servicebus
