// The world as a bus subscriber: pointer drags and wheel steps become commands on the camera
// turtle, the wheel also presses paddle buttons 3 and 4, and camera command words from the browser
// editor are recorded on the camera turtle. Injected requests wait in `events` until a buffer pass
// or a frame build handles them outside the render lock.

#include <algorithm>
#include <cmath>
#include <memory>
#include <stop_token>
#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/syncmanager/bounded_queue.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::types {

// One thread per world sends the world's notices (the paddle presses of the wheel, the removal
// of missile models), so a burst queues notices instead of starting a thread for each.
class PointerNotifier {
 public:
  PointerNotifier() : queue_(kCapacity), thread_([this](std::stop_token stop) { Run(stop); }) {}
  ~PointerNotifier() {
    thread_.request_stop();
    queue_.Close();
  }

  // Never waits: when the queue is full the notice is dropped.
  void Notify(servicebus::ServiceBusRequestType kind, servicebus::PayloadValue payload) {
    if (!queue_.TryPush(Notice{kind, std::move(payload)}))
      log::Println("notice dropped: the notice queue is full");
  }

 private:
  static constexpr size_t kCapacity = 256;

  struct Notice {
    servicebus::ServiceBusRequestType Kind;
    servicebus::PayloadValue Payload;
  };

  void Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      auto notice = queue_.Pop(stop);
      // What is left when the world goes is dropped: the bus may already be gone at exit.
      if (!notice || stop.stop_requested()) return;
      try {
        (void)servicebus::SendServiceBusMessage(0, notice->Kind, notice->Payload);
      } catch (const std::exception& e) {
        log::Println(std::string("notice failed: ") + e.what());
      } catch (...) {
        log::Println("notice failed");
      }
    }
  }

  syncmanager::BoundedQueue<Notice> queue_;
  std::jthread thread_;  // last: stopped and joined before the queue goes
};

void VectorBuffer::Notify(servicebus::ServiceBusRequestType kind,
                          servicebus::PayloadValue payload) {
  std::lock_guard lock(notifierMu);
  if (!notifier) notifier = std::make_unique<PointerNotifier>();
  notifier->Notify(kind, std::move(payload));
}

namespace {

const servicebus::ServiceBusRequestType kPointerKinds[] = {
    servicebus::MousePositionWide, servicebus::MouseButtonWide, servicebus::MouseScrollWide,
    servicebus::CameraCommand};

// A payload of the record itself or of a shared reference to it; none for any other type.
template <class T>
const T* PayloadAs(const servicebus::PayloadValue& p) {
  if (const T* v = p.Get<T>()) return v;
  if (const auto* r = p.Get<std::shared_ptr<T>>()) return r->get();
  if (const auto* r = p.Get<std::shared_ptr<const T>>()) return r->get();
  return nullptr;
}

struct CameraWord {
  const char* Word;
  TurtleCommandType Kind;
  double Sign;
};
constexpr CameraWord kCameraWords[] = {
    {"pi", TURTLE_PULL_IO, 1},       {"po", TURTLE_PULL_IO, -1}, {"ra", TURTLE_RAISE, 1},
    {"sl", TURTLE_SHUFFLE_RIGHT, 1}, {"olr", TURTLE_OLR, 1},     {"oud", TURTLE_OUD, 1},
    {"rotup", TURTLE_RR, 1},
};

thread_local const VectorBuffer* tHandling = nullptr;

}  // namespace

// Both here, where the pointer notifier is a complete type.
VectorBuffer::VectorBuffer() = default;
VectorBuffer::~VectorBuffer() { StopMissiles(); }

void VectorBuffer::SubscribeMouse() {
  {
    std::lock_guard lock(evm);
    events = {};
    events.reserve(16);
    eventsQueued.store(false, std::memory_order_relaxed);
  }
  const int slot = static_cast<int>(Index);
  for (auto k : kPointerKinds) servicebus::UnsubscribeType(slot, k);
  const std::shared_ptr<servicebus::ServiceBusSubscriber> self = shared_from_this();
  for (auto k : kPointerKinds) servicebus::Subscribe(slot, k, self);
}

void VectorBuffer::UnsubscribeMouse() { servicebus::Unsubscribe(static_cast<int>(Index), this); }

void VectorBuffer::InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) {
  std::lock_guard lock(evm);
  if (events.size() >= kMaxPendingEvents) return;
  events.push_back(request);
  eventsQueued.store(true, std::memory_order_release);
}

void VectorBuffer::HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) {
  if (tHandling == this) return;
  std::unique_lock handling(pm, std::try_to_lock);
  if (!handling.owns_lock()) return;
  tHandling = this;
  utils::ScopeExit reset([] { tHandling = nullptr; });
  // What arrives while a batch is handled is handled in the next round, before returning.
  for (;;) {
    std::vector<servicebus::ServiceBusRequest> batch;
    {
      std::lock_guard lock(evm);
      if (events.empty()) return;
      batch.swap(events);
      events.reserve(16);
      eventsQueued.store(false, std::memory_order_relaxed);
    }
    for (const auto& r : batch) {
      try {
        (void)handler(r);
      } catch (const std::exception& e) {
        log::Println(std::string("pointer event failed: ") + e.what());
      }
    }
  }
}

void VectorBuffer::ServiceBusProcessPending() {
  // An event queued after this load is handled by the next pass, as one queued after the swap.
  if (!eventsQueued.load(std::memory_order_acquire)) return;
  HandleServiceBusInjection(
      [this](const servicebus::ServiceBusRequest& r) { return HandleServiceBusRequest(r); });
}

servicebus::ServiceBusReply VectorBuffer::HandleServiceBusRequest(
    const servicebus::ServiceBusRequest& request) {
  servicebus::ServiceBusReply reply{
      servicebus::ServiceBusResponse{servicebus::ServiceBusRequestType(0), std::string()}, false};
  if (Index != 0) return reply;
  if (settings::DisableMetaMode[0].load()) return reply;
  const bool desktop = !settings::WASM.load();
  const bool camera = settings::LogoCameraControl[0].load();
  switch (request.Type) {
    case servicebus::MousePositionWide: {
      const auto* p = PayloadAs<servicebus::MousePositionState>(request.Payload);
      if (!p || !desktop) break;
      double dx, dy;
      {
        std::lock_guard lock(pointerMu);
        dx = p->X - LastMX;
        dy = p->Y - LastMY;
        LastMX = p->X;
        LastMY = p->Y;
      }
      const bool l = Buttons[0].load(), r = Buttons[1].load(), m = Buttons[2].load();
      if ((l || r || m) && camera) DragEvent(l, r, m, dx, dy);
      break;
    }
    case servicebus::MouseButtonWide: {
      const auto* b = PayloadAs<servicebus::MouseButtonState>(request.Payload);
      if (!b || !desktop || b->Index < 0 || b->Index > 2) break;
      Buttons[static_cast<size_t>(b->Index)] = b->Pressed;
      break;
    }
    case servicebus::MouseScrollWide: {
      const auto* s = PayloadAs<servicebus::MouseScrollState>(request.Payload);
      if (!s) break;
      if (desktop && camera) DragEvent(false, true, false, -2 * s->DeltaX, -2 * s->DeltaY);
      int64_t pressed = 0;
      if (s->DeltaY < 0) {
        pressed = 3;
      } else if (s->DeltaY > 0) {
        pressed = 4;
      }
      if (pressed == 0) break;
      settings::IntSetPaddleButton(0, pressed, true);
      settings::IntSetPaddleButton(0, pressed == 3 ? 4 : 3, false);
      Notify(servicebus::OnTriggerPaddleButtonPressed, servicebus::PayloadValue(pressed));
      break;
    }
    case servicebus::CameraCommand: {
      if (!camera) break;
      std::vector<servicebus::CameraCommandDetails> list;
      if (const auto* v = request.Payload.Get<std::vector<servicebus::CameraCommandDetails>>()) {
        list = *v;
      } else if (const auto* refs =
                     request.Payload
                         .Get<std::vector<std::shared_ptr<servicebus::CameraCommandDetails>>>()) {
        for (const auto& r : *refs) {
          if (r) list.push_back(*r);
        }
      } else {
        break;
      }
      // Without a camera turtle there is nothing to move.
      auto cam = GetCamera();
      if (!cam) break;
      for (const auto& c : list) {
        const auto* w = std::find_if(std::begin(kCameraWords), std::end(kCameraWords),
                                     [&](const CameraWord& k) { return c.Command == k.Word; });
        if (w == std::end(kCameraWords)) continue;
        cam->AddCommand(w->Kind, static_cast<float>(w->Sign * c.Value), 0);
      }
      (void)cam->Publish();
      break;
    }
    case servicebus::RemoveTurtle: {
      // Handed over directly only; the subscription does not include this kind.
      if (const auto* name = request.Payload.Get<std::string>()) DeleteTurtle(*name);
      break;
    }
    default:
      break;
  }
  return reply;
}

void VectorBuffer::DragEvent(bool left, bool right, bool middle, double dx, double dy) {
  auto cam = GetCamera();
  if (!cam) return;
  const int held = int(left) + int(right) + int(middle);
  if (held == 0) return;
  const double a = std::min(10.0, 1400 * std::fabs(dx));
  const double b = std::min(10.0, 1400 * std::fabs(dy));
  struct Row {
    TurtleCommandType left, right, down, up;  // dx < 0, dx > 0, dy < 0, dy > 0
    double leftSign, rightSign, downSign, upSign;
  };
  Row row;
  if (left && held == 1) {
    row = {TURTLE_OLR, TURTLE_OLR, TURTLE_OUD, TURTLE_OUD, -1, 1, -1, 1};
  } else if (right && held == 1) {
    row = {TURTLE_RR, TURTLE_RL, TURTLE_PULL_IO, TURTLE_PULL_IO, 1, 1, 1, -1};
  } else {
    row = {TURTLE_SHUFFLE_RIGHT, TURTLE_SHUFFLE_LEFT, TURTLE_LOWER, TURTLE_RAISE, 1, 1, 1, 1};
  }
  if (dx < 0 || dx > 0) {
    cam->AddCommand(dx < 0 ? row.left : row.right,
                    static_cast<float>((dx < 0 ? row.leftSign : row.rightSign) * a), 0);
    (void)cam->Publish();
  }
  if (dy < 0 || dy > 0) {
    cam->AddCommand(dy < 0 ? row.down : row.up,
                    static_cast<float>((dy < 0 ? row.downSign : row.upSign) * b), 0);
    (void)cam->Publish();
  }
  if (cam->NoDraw) cam->Clean();
}

}  // namespace gq::types
