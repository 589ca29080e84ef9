/*
 * Wires two emulated VIA and AY chip pairs together and sends register traffic to the right VIA.
 * Until Init has run, FirmwareRead gives 0 and FirmwareWrite does nothing.
 */
#include "patterndeck/mock/mock_card.h"

#include <fmt/format.h>

#include "core/settings/settings.h"

namespace gq::patterndeck::mock {

using hardware::common::NewAY38910;
using hardware::common::NewR6522;

void IOCardMockingBoard::Init(int slot) {
  Slot = slot;
  for (int i = 0; i < 2; ++i) {
    chips[i] = NewAY38910(fmt::format("ay.{}", i), 0, hardware::common::AYClockSpeed,
                          settings::SampleRate.load(), 255, i);
  }
  for (int i = 0; i < 2; ++i) {
    controllers[i] = NewR6522(fmt::format("6522.{}", i), nullptr);
    // In slot 4 the VIAs sit at 0xC400 and 0xC480.
    controllers[i]->IOBaseAddress = Slot * 256 + i * 128 + 0xC000;
    // The callbacks keep this raw pointer, so replacing a chip means binding its controller again.
    hardware::common::AY38910* chip = chips[i].get();
    controllers[i]->SetBindings(
        [chip](int v) { chip->SetBus(v); }, [chip](int v) { chip->SetControl(v); },
        [chip] { return chip->GetBus(); }, [chip] { return chip->GetBus(); });
  }
}

int IOCardMockingBoard::Select(int offset) const {
  for (int i = 0; i < 2; ++i) {
    if (chips[i] && chips[i]->GetBaseReg() == (offset & 0xF0)) return i;
  }
  // An offset that matches neither base goes to the second pair. Callers use the low four bits as
  // the register, so 0x83 means register 3.
  return 1;
}

void IOCardMockingBoard::FirmwareWrite(int offset, int value) {
  const int via = Select(offset);
  if (controllers[via]) controllers[via]->WriteRegister(offset & 0x0F, value);
}

int IOCardMockingBoard::FirmwareRead(int offset) {
  const int via = Select(offset);
  return controllers[via] ? controllers[via]->ReadRegister(offset & 0x0F) : 0;
}

void IOCardMockingBoard::Done(int) {
  for (auto& c : chips) {
    if (c) c->Reset();
  }
}

}  // namespace gq::patterndeck::mock
