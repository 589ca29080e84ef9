// The interpreter as a service-bus subscriber: requests answered at once, and the queue of
// injected requests that the world poll works off.

#include "core/interpreter/interpreter.h"

namespace gq::interpreter {

namespace {
constexpr size_t kInjectedCapacity = 16;
}  // namespace

void Interpreter::InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) {
  std::lock_guard lock(bus_mu_);
  if (!bus_queue_made_) {
    injectedBusRequests.reserve(kInjectedCapacity);
    bus_queue_made_ = true;
  }
  injectedBusRequests.push_back(request);
  bus_pending_.store(true);
}

void Interpreter::HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) {
  // An empty queue is noticed without the lock.
  if (!bus_pending_.load()) return;
  std::lock_guard lock(bus_mu_);
  for (const auto& request : injectedBusRequests) {
    if (handler) (void)handler(request);
  }
  injectedBusRequests = {};
  injectedBusRequests.reserve(kInjectedCapacity);
  bus_pending_.store(false);
}

void Interpreter::ServiceBusProcessPending() {
  HandleServiceBusInjection([this](const servicebus::ServiceBusRequest& request) {
    return HandleServiceBusRequest(request);
  });
}

// Launching a file for an emulated machine has no place in this system: every request, of any
// kind, is answered as handled with an empty text.
servicebus::ServiceBusReply Interpreter::HandleServiceBusRequest(
    const servicebus::ServiceBusRequest& request) {
  servicebus::ServiceBusReply reply;
  reply.Response =
      servicebus::ServiceBusResponse{request.Type, servicebus::PayloadValue(std::string())};
  reply.Handled = true;
  return reply;
}

}  // namespace gq::interpreter
