#pragma once
// The system and environment primitives: shutdown, recycle, nodes, panic, flag, alert, resize,
// openlink, ide, the frame interval, speed, the loop counters, sandbox, listenp, help, viewref and
// viewhelp. The hooks stand in for the parts around the driver (the form answers of the browser
// editor, the clock, the process end) and are replaced by tests and by those parts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace gq::logo {

class PrimitiveBindings;

// What starting the editor server gave: the host:port it serves on, the key its page needs in
// its address, and the error when it could not start.
struct IdeStart {
  std::string Address;
  std::optional<std::string> Error;
  std::string Token;
};

struct SystemPrimHooks {
  // The browser's answer to an alert's form, by request id; none while there is none.
  std::function<std::optional<std::string>(const std::string& requestId)> FormAnswer;
  std::function<std::chrono::steady_clock::time_point()> Now;
  std::function<void(std::chrono::milliseconds)> Sleep;
  std::chrono::milliseconds AlertTimeout{30'000};
  std::chrono::milliseconds AlertPoll{50};
  // How long shutdown waits for running saves.
  std::chrono::milliseconds ShutdownSaveWait{5'000};
  // The browser editor: starts its server (or finds it running), and tells whether a browser is
  // connected. Without StartEditor, ide only says that there is no editor server.
  std::function<IdeStart()> StartEditor;
  std::function<bool()> EditorConnected;
  // Opens an address in the desktop's browser; utils::OpenURL when empty.
  std::function<void(const std::string& url)> OpenURL;
  // How long ide waits between starting the server and opening the page.
  std::chrono::milliseconds IdeWait{3'000};
  // Ends the process; std::_Exit when empty.
  std::function<void(int)> Exit;
};

// The hooks in use; Set with none puts the defaults back.
SystemPrimHooks GetSystemPrimHooks();
void SetSystemPrimHooks(std::optional<SystemPrimHooks> hooks);

// The largest image side resize accepts.
inline constexpr int64_t kMaxResizeSide = 8192;

void BindSystemPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
