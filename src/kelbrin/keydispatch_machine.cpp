#include "kelbrin/keydispatch_machine.h"

#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/slot_state.h"
#include "kelbrin/machine_guard.h"

namespace gq::kelbrin {

namespace sb = servicebus;

bool SlotKeyMachine::HasProducer() { return ProducerMain() != nullptr; }

std::shared_ptr<interfaces::Interpretable> SlotKeyMachine::Interpreter() {
  auto producer = ProducerMain();
  return producer ? producer->GetInterpreter(SelectedIndex.load()) : nullptr;
}

void SlotKeyMachine::InjectText(int slot, int kind, const std::string& text) {
  sb::InjectServiceBusMessage(slot, static_cast<sb::ServiceBusRequestType>(kind), text);
}

void SlotKeyMachine::InjectCode(int slot, int kind, int32_t code) {
  sb::InjectServiceBusMessage(slot, static_cast<sb::ServiceBusRequestType>(kind), code);
}

void SlotKeyMachine::SendRawKey(const RawKeyEvent& e) {
  sb::KeyEventData data{e.Key, e.ScanCode, static_cast<sb::KeyAction>(e.Action),
                        static_cast<sb::KeyMod>(e.Modifier)};
  (void)sb::SendServiceBusMessage(static_cast<int>(SelectedIndex.load()), sb::KeyEvent, data);
}

void SlotKeyMachine::SelectSlot(int64_t slot) {
  if (auto producer = ProducerMain()) producer->Select(slot);
}

void SlotKeyMachine::RequestEndRemotes() {
  if (auto producer = ProducerMain()) producer->EndRemotesNeeded.store(true);
}

void SlotKeyMachine::SetCPUBreak() {
  if (ram_) ram_->IntSetCPUBreak(0, true);
}

void SlotKeyMachine::SetVoxelDepth(int depth) {
  if (ram_) ram_->IntSetVoxelDepth(0, static_cast<settings::VoxelDepth>(depth));
}

void SlotKeyMachine::SetRenderMode(KeyRenderFamily family, int mode) {
  if (!ram_) return;
  const auto m = static_cast<settings::VideoMode>(mode);
  switch (family) {
    case KeyRenderFamily::HGR:
      ram_->IntSetHGRRender(0, m);
      break;
    case KeyRenderFamily::DHGR:
      ram_->IntSetDHGRRender(0, m);
      break;
    case KeyRenderFamily::Spectrum:
      ram_->IntSetSpectrumRender(0, m);
      break;
    case KeyRenderFamily::SHR:
      ram_->IntSetSHRRender(0, m);
      break;
    case KeyRenderFamily::UNI:
      ram_->IntSetUNIRender(0, m);
      break;
    case KeyRenderFamily::GR:
      ram_->IntSetGRRender(0, m);
      break;
  }
}

void SlotKeyMachine::SetVideoTint(int tint) {
  if (ram_) ram_->IntSetVideoTint(0, static_cast<settings::VideoPaletteTint>(tint));
}

void SlotKeyMachine::SetPaddleMap(int paddle, int64_t axis) {
  if (ram_) ram_->SetPaddleMap(0, paddle, axis);
}

void SlotKeyMachine::DumpCaller() { memory::DumpCaller("FlipCase"); }

void SlotKeyPresentation::OSDShow(const std::string& text) {
  if (auto interp = machine_->Interpreter()) apple2helpers::OSDShow(*interp, text);
}

void SlotKeyPresentation::OSDShowProgress(const std::string& label, double fraction) {
  if (auto interp = machine_->Interpreter()) {
    apple2helpers::OSDShowProgress(*interp, label, fraction);
  }
}

void SlotKeyPresentation::OSDPanel(bool on) {
  if (auto interp = machine_->Interpreter()) apple2helpers::OSDPanel(*interp, on);
}

bool SlotKeyPresentation::LoadFont(const std::string& name) {
  auto font = interfaces::GetSlotServices()->LoadFromFile(name);
  if (!font || !*font) return false;
  settings::DefaultFont[0].Set(*font);
  return true;
}

KeyDispatchPorts MachineKeyPorts(std::shared_ptr<memory::MemoryMap> ram) {
  KeyDispatchPorts ports;
  ports.Machine = std::make_shared<SlotKeyMachine>(std::move(ram));
  ports.Presentation = std::make_shared<SlotKeyPresentation>(ports.Machine);
  return ports;
}

}  // namespace gq::kelbrin
