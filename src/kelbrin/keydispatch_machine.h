#pragma once
// The key dispatcher's ports as the program fills them: the current producer and its slot's
// interpreter, the process service bus, the memory map and the slot's on-screen display and
// fonts. The audio parts and the window are not in these: MachineKeyPorts leaves the
// presentation's audio operations and the whole window port at their inert defaults, for the
// audio glue and the window to override.

#include <memory>

#include "kelbrin/keydispatch.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::kelbrin {

class SlotKeyMachine : public KeyMachine {
 public:
  // The memory map may be none; its requests are then dropped.
  explicit SlotKeyMachine(std::shared_ptr<memory::MemoryMap> ram) : ram_(std::move(ram)) {}
  bool HasProducer() override;
  std::shared_ptr<interfaces::Interpretable> Interpreter() override;
  void InjectText(int slot, int kind, const std::string& text) override;
  void InjectCode(int slot, int kind, int32_t code) override;
  void SendRawKey(const RawKeyEvent& event) override;
  void SelectSlot(int64_t slot) override;
  void RequestEndRemotes() override;
  void SetCPUBreak() override;
  void SetVoxelDepth(int depth) override;
  void SetRenderMode(KeyRenderFamily family, int mode) override;
  void SetVideoTint(int tint) override;
  void SetPaddleMap(int paddle, int64_t axis) override;
  void DumpCaller() override;

 private:
  std::shared_ptr<memory::MemoryMap> ram_;
};

// The on-screen display of the machine's selected interpreter and the slot's fonts.
class SlotKeyPresentation : public KeyPresentation {
 public:
  explicit SlotKeyPresentation(std::shared_ptr<KeyMachine> machine)
      : machine_(std::move(machine)) {}
  void OSDShow(const std::string& text) override;
  void OSDShowProgress(const std::string& label, double fraction) override;
  void OSDPanel(bool on) override;
  bool LoadFont(const std::string& name) override;

 private:
  std::shared_ptr<KeyMachine> machine_;
};

// Machine and presentation over the memory map; window, timers and clock left to the caller.
KeyDispatchPorts MachineKeyPorts(std::shared_ptr<memory::MemoryMap> ram);

}  // namespace gq::kelbrin
