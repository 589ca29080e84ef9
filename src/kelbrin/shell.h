#pragma once
// The program's start-up and shutdown: options, the memory map, the boot thread that brings up
// the network client, the audio peripheral and the machine thread once the window has drawn its
// first frames, the window loop on the calling thread, and the shutdown after it.
//
// Threads: the caller runs the window loop; the boot thread and, from it, the machine thread are
// owned by RunProgram and joined before it returns. Every wait of the boot thread polls a plain
// value and ends when the program stops.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kelbrin/options.h"
#include "kelbrin/peripherals.h"
#include "kelbrin/window_host.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory
namespace gq::types {
class OrbitCameraData;
}  // namespace gq::types

namespace gq::kelbrin {

struct ShellDeps {
  std::shared_ptr<WindowHost> Window;
  // The memory map of the machine slots; made by RunProgram when none is given.
  std::shared_ptr<memory::MemoryMap> Ram;
  // The window's mapped cameras (0 to 8) for the presentation state; none when headless.
  std::function<std::shared_ptr<types::OrbitCameraData>(int n)> Cameras;
  std::shared_ptr<NetworkClient> Network;
  AudioFactory Audio;  // none: run without audio
  OptionServices Services;
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
  // Frames the window draws before the machine side starts.
  int64_t BootFrames = 20;
  std::chrono::milliseconds WindowPoll{100};
};

// The services option processing uses in the program: the embedded machine profiles and the
// network file cache's extraction.
OptionServices ProgramOptionServices(std::shared_ptr<NetworkClient> network);

// Runs the program with the full argument list (program path first); returns the exit status.
int RunProgram(const std::vector<std::string>& args, ShellDeps deps);

}  // namespace gq::kelbrin
