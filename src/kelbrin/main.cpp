// The gyroquill program.

#include <signal.h>

#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kelbrin/shell.h"

int main(int argc, char** argv) {
  using namespace gq::kelbrin;
  // Interrupt and termination close the window, so the program shuts down in order. Blocked
  // here, before any thread starts, so that only the watcher below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ShellDeps deps;
  // The OpenGL window takes the headless one's place once the toolkit is wired in.
  auto window = std::make_shared<HeadlessWindow>(
      "gyroquill: no display in this build; running headless (Ctrl+C ends)");
  deps.Window = window;
  deps.Network = std::make_shared<OfflineNetwork>();
  deps.Services = ProgramOptionServices(deps.Network);

  std::jthread watcher([window, signals](std::stop_token stop) {
    const timespec poll{0, 100 * 1000 * 1000};
    while (!stop.stop_requested()) {
      if (sigtimedwait(&signals, nullptr, &poll) > 0) window->Close();
    }
  });
  return RunProgram(std::vector<std::string>(argv, argv + argc), std::move(deps));
}
