#pragma once
// The interpreter file buffers as the text-screen printer's output channel and dribble file.

#include <memory>

namespace gq::apple2helpers {
class ConsoleFiles;
}  // namespace gq::apple2helpers

namespace gq::files {

// The printer's view of the buffer table; start-up installs it with SetConsoleFiles.
std::shared_ptr<apple2helpers::ConsoleFiles> NewBufferConsoleFiles();

}  // namespace gq::files
