#include "core/slot_bus_subscriber.h"

#include <cstdint>
#include <string>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"

namespace gq::core {

namespace {

void ApplyGamePadEvent(int slot, const servicebus::GamePadEventData& event) {
  if (slot < 0 || slot >= settings::NUMSLOTS) return;
  if (event.ID < 0 || event.ID >= settings::MaxGamePads) return;
  if (event.Index < 0 || event.Index >= settings::MaxControls) return;
  auto& control = settings::GamePad[slot][static_cast<std::size_t>(event.ID)]
                                   [static_cast<std::size_t>(event.Index)];
  switch (event.Type) {
    case servicebus::ControllerButtonEvent:
      control.Pressed.store(event.Pressed);
      break;
    case servicebus::ControllerAxisEvent:
      control.AxisValue.store(event.Value);
      break;
    default:
      break;
  }
}

}  // namespace

void SlotBusSubscriber::HandleServiceBusInjection(const servicebus::ServiceBusHandler&) {}

servicebus::ServiceBusReply SlotBusSubscriber::HandleServiceBusRequest(
    const servicebus::ServiceBusRequest& request) {
  if (request.Type == servicebus::GamePadEvent) {
    if (const auto* event = request.Payload.Get<servicebus::GamePadEventData>()) {
      ApplyGamePadEvent(request.SlotID, *event);
    }
  }
  servicebus::ServiceBusResponse response;
  response.Payload = std::string();
  return servicebus::ServiceBusReply{response, true};
}

void SlotBusSubscriber::InjectServiceBusRequest(const servicebus::ServiceBusRequest&) {}

void SlotBusSubscriber::ServiceBusProcessPending() {}

}  // namespace gq::core
