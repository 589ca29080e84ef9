/*
 * Keeps one editor server for the process and ties it to the Logo system primitives through hook
 * functions. The start hook makes the server on first use and starts it on the configured address,
 * or hands back the error text. EDITOR() publishes a pointer to the server, through which the
 * session query and the shutdown reach it without making one.
 */
#include "kelbrin/webworker/editor.h"

#include <memory>
#include <mutex>

#include "core/dialect/logo/prims/system/system_prims.h"

namespace gq::webworker {
namespace {

std::mutex& EditorMutex() {
  static std::mutex m;
  return m;
}
std::string& AddressValue() {
  static std::string address = "localhost:1967";
  return address;
}
std::atomic<EditorServer*> made{nullptr};

}  // namespace

std::string EditorAddress() {
  std::lock_guard hold(EditorMutex());
  return AddressValue();
}

void SetEditorAddress(std::string address) {
  std::lock_guard hold(EditorMutex());
  AddressValue() = std::move(address);
}

EditorServer& EDITOR() {
  static EditorServer server;
  made.store(&server);
  return server;
}

bool EditorSessionExists() {
  EditorServer* s = made.load();
  return s && s->SessionExists();
}

void InstallEditorHooks(std::function<void(const std::string& url)> openURL) {
  auto hooks = logo::GetSystemPrimHooks();
  if (!hooks.StartEditor)
    hooks.StartEditor = [] {
      // Without this lock two ide calls at once could both find the server not running and both
      // call Start.
      static std::mutex starting;
      std::lock_guard hold(starting);
      auto& server = EDITOR();
      if (server.Running()) return logo::IdeStart{server.Address(), std::nullopt, server.Token()};
      const std::string address = EditorAddress();
      if (auto started = server.Start(address); !started)
        return logo::IdeStart{address, started.error().Message, {}};
      // The server's own address is returned because a configured port 0 becomes a real port only
      // at the start.
      return logo::IdeStart{server.Address(), std::nullopt, server.Token()};
    };
  if (!hooks.EditorConnected) hooks.EditorConnected = [] { return EditorSessionExists(); };
  if (!hooks.FormAnswer)
    hooks.FormAnswer = [](const std::string& id) -> std::optional<std::string> {
      std::string answer = EDITOR().Events().GetFormResponse(id);
      if (answer.empty()) return std::nullopt;
      return answer;
    };
  if (openURL) hooks.OpenURL = std::move(openURL);
  logo::SetSystemPrimHooks(hooks);
}

void ShutdownEditor() {
  if (EditorServer* s = made.load()) s->Shutdown();
}

}  // namespace gq::webworker
