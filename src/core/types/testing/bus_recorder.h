#pragma once
// A bus subscriber that keeps every message it is sent, in order, for the kinds it is given, and
// a fresh slot-0 world for each test.

#include <memory>
#include <mutex>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/scene.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types::fixture {

class BusRecorder : public servicebus::ServiceBusSubscriber,
                    public std::enable_shared_from_this<BusRecorder> {
 public:
  struct Message {
    servicebus::ServiceBusRequestType Type;
    servicebus::PayloadValue Payload;
  };

  static std::shared_ptr<BusRecorder> On(std::vector<servicebus::ServiceBusRequestType> kinds) {
    auto r = std::make_shared<BusRecorder>();
    for (auto k : kinds) servicebus::Subscribe(0, k, r);
    return r;
  }
  ~BusRecorder() override { servicebus::Unsubscribe(0, this); }

  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& r) override {
    std::lock_guard lock(mu_);
    injected_.push_back({r.Type, r.Payload});
  }
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    std::lock_guard lock(mu_);
    messages_.push_back({r.Type, r.Payload});
    return {};
  }

  std::vector<Message> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(messages_, {});
  }
  void Clear() {
    std::lock_guard lock(mu_);
    messages_.clear();
    injected_.clear();
  }

  // The payloads of one kind, as T, in order.
  template <class T>
  std::vector<T> Of(servicebus::ServiceBusRequestType kind) {
    std::lock_guard lock(mu_);
    std::vector<T> out;
    for (const auto& m : messages_) {
      if (m.Type != kind) continue;
      if (const T* p = m.Payload.Get<T>()) out.push_back(*p);
    }
    return out;
  }
  // The payloads of one kind that were posted (injected) rather than sent, as T, in order.
  template <class T>
  std::vector<T> Posted(servicebus::ServiceBusRequestType kind) {
    std::lock_guard lock(mu_);
    std::vector<T> out;
    for (const auto& m : injected_) {
      if (m.Type != kind) continue;
      if (const T* p = m.Payload.Get<T>()) out.push_back(*p);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Message> messages_;
  std::vector<Message> injected_;
};

// The turtle-publication kinds a render pass sends.
inline std::vector<servicebus::ServiceBusRequestType> PassKinds() {
  return {servicebus::SyncTurtleTrack,     servicebus::TurtleStatePosition,
          servicebus::TurtleStateRotation, servicebus::TurtleStateAdditional,
          servicebus::UpdateCamera,        servicebus::UpdateLight,
          servicebus::ClearTurtleTag,      servicebus::TurtleSetModel,
          servicebus::TurtlePublishModel};
}

}  // namespace gq::types::fixture
