#pragma once
// Where the window's key callbacks hand their keys. The program's window installs the key
// dispatcher here (window_keys.h); until one is installed, TypingKeyHandler makes the console
// usable: printable characters, Return, Tab, Backspace and Ctrl+C go to the settings key buffer
// and everything else is dropped.
//
// Called on the window thread only; SetKeyHandler may be called from any thread.

#include <memory>

namespace gq::vantor {
class Window;
}  // namespace gq::vantor

namespace gq::kelbrin {

class KeyHandler {
 public:
  virtual ~KeyHandler() = default;
  // One key from the window: a key code of the key map, or the windowing library's key number
  // when no rule maps it; mods and action are the library's values.
  virtual void OnKey(vantor::Window& window, int key, int mods, int action) = 0;
  // Every key event as the windowing library reports it, before any translation.
  virtual void OnRawKey(vantor::Window& window, int key, int scancode, int mods, int action) {
    (void)window, (void)key, (void)scancode, (void)mods, (void)action;
  }
  // Once a frame, before the layers are updated: pending key inserts and meta requests.
  virtual void OnFrame(vantor::Window& window) { (void)window; }
};

class TypingKeyHandler final : public KeyHandler {
 public:
  void OnKey(vantor::Window& window, int key, int mods, int action) override;
};

// The key code a plain key gives, with the US layout's shifted characters; 0 for none.
int TypingKeyCode(int key, int mods);

// The installed handler (TypingKeyHandler until another is installed); none restores it.
std::shared_ptr<KeyHandler> GetKeyHandler();
void SetKeyHandler(std::shared_ptr<KeyHandler> handler);
// Restores the default when `handler` is the one installed; another handler stays.
void ClearKeyHandler(const KeyHandler* handler);

}  // namespace gq::kelbrin
