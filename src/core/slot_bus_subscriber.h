#pragma once
// The slot's place on the service bus: it takes game-controller events and keeps the latest
// button and axis state of each controller in the settings store, where the controller queries
// read it, and it is the slot's disk drives: an inserted image is mounted and answered with the
// folder it is reached at, an eject empties the drive (core/slot_drives.h). It answers and
// claims every message sent to it, so later subscribers of the same kind never see them;
// injected messages change nothing.
//
// The bus holds subscribers weakly: the slot keeps its subscriber in a shared_ptr for as long as
// it stays subscribed.

#include "core/hardware/servicebus/servicebus.h"

namespace gq::core {

class SlotBusSubscriber final : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) override;
  // Runs on the sender's thread; writes single atomic table elements, or swaps a drive's image.
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) override;

  void ServiceBusProcessPending();
};

}  // namespace gq::core
