// The gyroquill program.

#include <signal.h>

#include <iostream>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/frontend/logo_dialect_services.h"
#include "core/interfaces/slot_services.h"
#include "core/interpreter/interpreter_services.h"
#include "core/memory/memory_map.h"
#include "core/memory/share/share_service.h"
#include "core/settings/decal_font.h"
#include "core/types/world/spaces.h"
#include "files/startup.h"
#include "kelbrin/api_network.h"
#include "kelbrin/capture_renderer.h"
#include "kelbrin/gl_window.h"
#include "kelbrin/project_service.h"
#include "kelbrin/shell.h"
#include "kelbrin/video/font/decal_font.h"
#include "kelbrin/webworker/editor.h"
#include "utils/heaps.h"

namespace {

// The slot's bitmap fonts come from the embedded font descriptions.
class ProgramSlotServices : public gq::interfaces::SlotServices {
 public:
  gq::Result<std::shared_ptr<gq::settings::DecalFont>> LoadFromFile(
      const std::string& path) override {
    auto font = gq::font::LoadFromFile(path);
    if (!font) return std::unexpected(font.error());
    return std::shared_ptr<gq::settings::DecalFont>(*font);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace gq::kelbrin;
  gq::utils::GrowHeapsInLargeSteps();
  // Interrupt and termination close the window, so the program shuts down in order. Blocked
  // here, before any thread starts, so that only the watcher below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // The Logo parts every slot reads (the primitive table, the lexer) are built while the rest of
  // the start runs.
  const std::vector<std::jthread> prepare = gq::logo::PrepareSharedParts();
  gq::logo::PrepareLogoLexer();

  gq::interfaces::SetSlotServices(std::make_shared<ProgramSlotServices>());
  gq::interpreter::InstallInterpreterServices();
  // Slot 0 boots the Logo dialect.
  gq::logo::InstallLogoDialectServices();
  // savepng, savestl and savestlmono draw the scene in software, with or without a window.
  InstallCaptureRenderer();
  // The user manager and the user area ($HOME/gyroquill with its guest folder), before anything
  // reads or writes a file.
  if (auto area = gq::files::StartPathSpace(); !area) {
    std::cerr << "gyroquill: the user area cannot be set up: " << area.error().Message << "\n";
  }
  // The project web service named in the user's settings, when there is one.
  (void)InstallProjectService();

  ShellDeps deps;
  deps.Ram = gq::memory::NewMemoryMap();
  deps.Ram->SetShareServiceFactory([] { return gq::share::NewShareService(); });
  deps.Network = std::make_shared<ApiNetwork>();
  InstallNetworkServices();
  // The ide primitive's editor server and alert's answers from the browser.
  gq::webworker::InstallEditorHooks();
  deps.Services = ProgramOptionServices(deps.Network);
  deps.Audio = ProgramAudio();
  std::shared_ptr<WindowHost> window;
  const DisplayProbe display = ProbeProgramDisplay();
  if (display == DisplayProbe::Failed) {
    // A window was asked for (a display is named) and none can be had: a program with no window
    // and nothing on the terminal to say so would only look hung.
    std::cerr
        << "gyroquill: the display cannot be opened; is it running, and may this user use it?\n";
    return 1;
  }
  if (display == DisplayProbe::Available) {
    auto gl = std::make_shared<GLWindow>(deps.Ram, deps.Network);
    WindowFrame* frame = &gl->Frame();
    frame->EditorSession = [] { return gq::webworker::EditorSessionExists(); };
    frame->Background = [](const std::string& space) {
      return gq::types::SpaceBackgroundRGBA(space);
    };
    deps.Cameras = [frame](int n) { return frame->MappedCamera(n); };
    window = gl;
  } else {
    window = std::make_shared<HeadlessWindow>(
        "gyroquill: no display can be opened (is DISPLAY set?); running without a window "
        "(Ctrl+C ends)");
  }
  deps.Window = window;

  std::jthread watcher([window, signals](std::stop_token stop) {
    const timespec poll{0, 100 * 1000 * 1000};
    while (!stop.stop_requested()) {
      if (sigtimedwait(&signals, nullptr, &poll) > 0) window->Close();
    }
  });
  return RunProgram(std::vector<std::string>(argv, argv + argc), std::move(deps));
}
