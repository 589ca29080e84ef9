#include "kelbrin/key_handler.h"

#include <mutex>
#include <string_view>

#include "core/settings/input.h"
#include "vantor/controls.h"

namespace gq::kelbrin {
namespace {

std::mutex key_handler_mu;
std::shared_ptr<KeyHandler>& InstalledKeyHandler() {
  static std::shared_ptr<KeyHandler> handler;
  return handler;
}

}  // namespace

int TypingKeyCode(int key, int mods) {
  using namespace vantor;
  // The key map already turned Return, Tab, Backspace and Ctrl+C into their codes.
  if (key == 13 || key == 9 || key == 127 || key == 3) return key;
  if (key == KeyEnter) return 13;
  if (key < 32 || key > 126) return 0;
  if ((mods & (ModControl | ModAlt | ModSuper)) != 0) return 0;
  if ((mods & ModShift) == 0) return key;
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  const size_t at = kPlain.find(static_cast<char>(key));
  return at == std::string_view::npos ? key : kShifted[at];
}

void TypingKeyHandler::OnKey(vantor::Window&, int key, int mods, int action) {
  if (action != vantor::Press && action != vantor::Repeat) return;
  if (const int code = TypingKeyCode(key, mods); code != 0) {
    settings::KeyBuffer.Push(static_cast<uint32_t>(code));
  }
}

std::shared_ptr<KeyHandler> GetKeyHandler() {
  std::lock_guard lock(key_handler_mu);
  auto& handler = InstalledKeyHandler();
  if (!handler) handler = std::make_shared<TypingKeyHandler>();
  return handler;
}

void SetKeyHandler(std::shared_ptr<KeyHandler> handler) {
  std::lock_guard lock(key_handler_mu);
  InstalledKeyHandler() = std::move(handler);
}

void ClearKeyHandler(const KeyHandler* handler) {
  std::shared_ptr<KeyHandler> dropped;  // let go of outside the lock
  std::lock_guard lock(key_handler_mu);
  auto& installed = InstalledKeyHandler();
  if (handler != nullptr && installed.get() == handler) dropped = std::move(installed);
}

}  // namespace gq::kelbrin
