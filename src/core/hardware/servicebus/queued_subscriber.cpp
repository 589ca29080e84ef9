/*
 * Keeps injected requests until the owner drains them, swapping the whole list out under the lock
 * and running the handler afterwards.
 */
#include "core/hardware/servicebus/queued_subscriber.h"

#include <utility>

namespace gq::servicebus {

// Room for 16 requests is set aside at once, so the first 16 injections after a drain do not
// allocate under the lock.
std::vector<ServiceBusRequest> QueuedServiceBusSubscriber::FreshQueue() {
  std::vector<ServiceBusRequest> queue;
  queue.reserve(16);
  return queue;
}

void QueuedServiceBusSubscriber::InjectServiceBusRequest(const ServiceBusRequest& request) {
  std::lock_guard lock(pendingLock_);
  pending_.push_back(request);
}

void QueuedServiceBusSubscriber::HandleServiceBusInjection(const ServiceBusHandler& handler) {
  std::vector<ServiceBusRequest> taken;
  {
    std::lock_guard lock(pendingLock_);
    if (pending_.empty()) return;
    taken = std::exchange(pending_, FreshQueue());
  }
  for (const ServiceBusRequest& request : taken) handler(request);
}

void QueuedServiceBusSubscriber::ServiceBusProcessPending() {
  HandleServiceBusInjection(
      [this](const ServiceBusRequest& request) { return HandleServiceBusRequest(request); });
}

}  // namespace gq::servicebus
