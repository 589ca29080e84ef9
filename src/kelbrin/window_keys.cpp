#include "kelbrin/window_keys.h"

#include "kelbrin/bus/control.h"
#include "kelbrin/keydispatch_machine.h"
#include "kelbrin/screenshot.h"
#include "kelbrin/window_frame.h"
#include "vantor/clipboard.h"
#include "vantor/window.h"

namespace gq::kelbrin {
namespace {

// The slot's machine, with the window frame's view of whether the producer runs.
class FrameKeyMachine final : public SlotKeyMachine {
 public:
  FrameKeyMachine(std::shared_ptr<memory::MemoryMap> ram, std::function<bool()> producer)
      : SlotKeyMachine(std::move(ram)), producer_(std::move(producer)) {}
  bool HasProducer() override { return producer_ ? producer_() : SlotKeyMachine::HasProducer(); }

 private:
  std::function<bool()> producer_;
};

}  // namespace

void DispatchKeyHandler::OnKey(vantor::Window&, int key, int mods, int action) {
  dispatcher_.OnKeyEvent(key, mods, action);
}

void DispatchKeyHandler::OnRawKey(vantor::Window&, int key, int scancode, int mods, int action) {
  dispatcher_.OnRawKeyEvent(key, scancode, mods, action);
}

void DispatchKeyHandler::OnFrame(vantor::Window&) { dispatcher_.OnFrame(); }

bool FrameKeyWindow::IsFullScreen() { return window_.GetFullscreen(); }

void FrameKeyWindow::UpdatePixelSize() { frame_.UpdatePixelSize(window_); }

void FrameKeyWindow::SnapLayers() {
  const auto fb = window_.System().FramebufferSize();
  kelbrin::SnapLayers(fb[0], fb[1]);
}

Result<std::string> FrameKeyWindow::ReadClipboard() { return vantor::GetClipboardString(window_); }

void FrameKeyWindow::SetSlotAspect(double aspect) { frame_.SetSlotAspect(aspect); }

void FrameKeyWindow::Sync() {
  if (auto clock = bus::Current()) clock->Sync();
}

std::shared_ptr<DispatchKeyHandler> NewWindowKeyHandler(WindowFrame& frame, vantor::Window& window,
                                                        std::shared_ptr<memory::MemoryMap> ram,
                                                        std::function<bool()> producer) {
  KeyDispatchPorts ports;
  ports.Machine = std::make_shared<FrameKeyMachine>(std::move(ram), std::move(producer));
  ports.Presentation = std::make_shared<SlotKeyPresentation>(ports.Machine);
  ports.Window = std::make_shared<FrameKeyWindow>(frame, window);
  return std::make_shared<DispatchKeyHandler>(std::move(ports));
}

}  // namespace gq::kelbrin
