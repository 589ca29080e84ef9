#pragma once
// The key dispatcher as the window's key handler: translated keys (the window looks them up in
// its key map) go to OnKeyEvent, raw keys to OnRawKeyEvent, and each drawn frame runs the
// pending meta requests. The window port acts on the program's window and cameras.
//
// Window thread only, like the window's callbacks; the dispatcher's timers run on its own
// timer thread, joined when the handler goes.

#include <functional>
#include <memory>

#include "kelbrin/key_handler.h"
#include "kelbrin/keydispatch.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::kelbrin {

class WindowFrame;

class DispatchKeyHandler final : public KeyHandler {
 public:
  explicit DispatchKeyHandler(KeyDispatchPorts ports) : dispatcher_(std::move(ports)) {}
  void OnKey(vantor::Window& window, int key, int mods, int action) override;
  void OnRawKey(vantor::Window& window, int key, int scancode, int mods, int action) override;
  void OnFrame(vantor::Window& window) override;
  KeyDispatcher& Dispatcher() { return dispatcher_; }

 private:
  KeyDispatcher dispatcher_;
};

// The dispatcher's window port over the program's window and its frame (both must outlive it).
class FrameKeyWindow final : public KeyWindow {
 public:
  FrameKeyWindow(WindowFrame& frame, vantor::Window& window) : frame_(frame), window_(window) {}
  bool IsFullScreen() override;
  void UpdatePixelSize() override;
  void SnapLayers() override;
  Result<std::string> ReadClipboard() override;
  void SetSlotAspect(double aspect) override;
  void Sync() override;

 private:
  WindowFrame& frame_;
  vantor::Window& window_;
};

// The handler the window installs: the machine ports over the memory map (the producer check
// through `producer` when given), the window port over frame and window.
std::shared_ptr<DispatchKeyHandler> NewWindowKeyHandler(WindowFrame& frame, vantor::Window& window,
                                                        std::shared_ptr<memory::MemoryMap> ram,
                                                        std::function<bool()> producer);

}  // namespace gq::kelbrin
