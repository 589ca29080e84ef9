#pragma once
// QueuedServiceBusSubscriber: the base of subscribers that handle injected messages later, on
// their own thread.
//
// Injections are appended to a list of pending requests under the subscriber's own lock; the
// owner's loop calls ServiceBusProcessPending, which takes the whole list, leaving a fresh empty
// one, and hands each request, in arrival order, to the subscriber's HandleServiceBusRequest. The
// list is taken before any handler runs and handlers run unlocked, so a handler may inject into
// its own subscriber (the request waits for the next round). Injecting never waits, so it is safe
// on a thread that also drains the list.

#include <mutex>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"

namespace gq::servicebus {

class QueuedServiceBusSubscriber : public ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const ServiceBusHandler& handler) override;
  void InjectServiceBusRequest(const ServiceBusRequest& request) override;

  // Drains the pending list through this subscriber's own HandleServiceBusRequest; the answers
  // are dropped.
  void ServiceBusProcessPending();

 private:
  std::mutex pendingLock_;
  std::vector<ServiceBusRequest> pending_ = FreshQueue();

  static std::vector<ServiceBusRequest> FreshQueue();
};

}  // namespace gq::servicebus
