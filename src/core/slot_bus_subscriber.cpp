/*
 * Sorts each bus message by its type: controller events become single stores into the settings
 * table, while inserts and ejects go on to the drive functions. Every type, known or not, ends at
 * the same claimed reply carrying text. The subscriber keeps no state of its own, so nothing is
 * held between messages.
 */
#include "core/slot_bus_subscriber.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"
#include "core/slot_drives.h"
#include "log/log.h"

namespace gq::core {

namespace {

// The event's numbers index the table directly, so anything out of range is dropped before the
// reference is taken. Only the member the event type names is written: a button event with Value
// 0.75 leaves AxisValue as it was.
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

// The drive number of an eject: an integer payload of any width.
std::optional<int64_t> DriveOf(const servicebus::PayloadValue& p) {
  if (const auto* v = p.Get<int64_t>()) return *v;
  if (const auto* v = p.Get<int>()) return *v;
  return std::nullopt;
}

}  // namespace

servicebus::ServiceBusReply SlotBusSubscriber::HandleServiceBusRequest(
    const servicebus::ServiceBusRequest& request) {
  servicebus::ServiceBusResponse response;
  // Set before the switch so that types and payloads that match nothing still answer with a
  // string.
  response.Payload = std::string();
  switch (request.Type) {
    case servicebus::GamePadEvent:
      if (const auto* event = request.Payload.Get<servicebus::GamePadEventData>()) {
        ApplyGamePadEvent(request.SlotID, *event);
      }
      break;
    case servicebus::DiskIIInsertFilename:
    case servicebus::SmartPortInsertFilename:
      // The answer is the folder the image is reached at, or why it could not be mounted.
      if (const auto* target = request.Payload.Get<servicebus::DiskTargetString>()) {
        auto mounted = InsertDisk(target->Drive, target->Filename);
        if (!mounted) {
          log::Printf("insert %s: %s\n", target->Filename.c_str(), mounted.error().Message.c_str());
        }
        response.Payload = mounted ? *mounted : mounted.error().Message;
      }
      break;
    case servicebus::DiskIIEject:
    case servicebus::SmartPortEject:
      // A payload without a drive number empties nothing; the number goes on unchecked because
      // EjectDisk ignores all but 0 and 1.
      if (auto drive = DriveOf(request.Payload)) EjectDisk(*drive);
      break;
    default:
      break;
  }
  return servicebus::ServiceBusReply{response, true};
}

void SlotBusSubscriber::HandleServiceBusInjection(const servicebus::ServiceBusHandler&) {}

void SlotBusSubscriber::InjectServiceBusRequest(const servicebus::ServiceBusRequest&) {}

void SlotBusSubscriber::ServiceBusProcessPending() {}

}  // namespace gq::core
