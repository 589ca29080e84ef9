#pragma once
// A Mockingboard-style card: VIA i drives AY chip i, port A onto the chip's bus and port B onto
// its bus control. Offsets 0x00-0x0F reach VIA 0; every other offset reaches VIA 1.

#include <array>
#include <memory>

#include "core/hardware/common/ay38910.h"
#include "core/hardware/common/r6522.h"

namespace gq::patterndeck::mock {

class IOCardMockingBoard {
 public:
  IOCardMockingBoard() = default;
  IOCardMockingBoard(const IOCardMockingBoard&) = delete;
  IOCardMockingBoard& operator=(const IOCardMockingBoard&) = delete;

  void Init(int slot);
  void FirmwareWrite(int offset, int value);
  int FirmwareRead(int offset);
  hardware::common::R6522& GetChip(int idx) { return *controllers[idx & 1]; }
  hardware::common::AY38910& GetAY(int idx) { return *chips[idx & 1]; }
  void Done(int slot);
  void Log() {}

  std::array<std::unique_ptr<hardware::common::R6522>, 2> controllers;
  std::array<std::unique_ptr<hardware::common::AY38910>, 2> chips;
  int Slot = 4;

 private:
  int Select(int offset) const;
};

}  // namespace gq::patterndeck::mock
