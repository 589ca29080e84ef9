#pragma once
// A Logo driver's input and output channels: the stream store's view of a driver, the storage
// adapters the store reads and writes through, where a driver's output goes, and the two input
// operations every reading primitive goes through (a line and a character).
//
// Every path a Logo program names passes CheckLogoPath before it reaches storage, so a program
// cannot leave the user's mounts: no "." or ".." element, no host root, and no writes to the
// program's settings or its embedded volumes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/types/turtle/turtle_file.h"

namespace gq::logo {

class LogoDriver;

// "Access is denied" for a path that could leave the user's folders: an empty, "." or ".."
// element, a backslash or NUL, the host's root mount "/fs", and for writes also the settings
// folder and the embedded volumes ("/settings", "/boot", ...).
Status CheckLogoPath(std::string_view path, bool write);

// resolvePath, then a leading "/" when the work folder is empty, so that one file has one key.
std::string ResolveLogoPath(LogoDriver& d, const std::string& name, const std::string& defaultExt);

// The storage adapters of the stream store, over the virtual file system. A new file keeps the
// letter case of its name.
bool fExists(const std::string& path);
Result<std::string> fRead(const std::string& path);
Status fFlush(const std::string& path, std::string_view bytes);

// "Access is denied" when fFlush of the path would be refused (CheckLogoPath for a write, a
// read-only mount, a link out of the user's folders), so a write can be refused before any text
// is taken for it. Nothing is written.
Status CheckLogoWrite(const std::string& path);

// The stream store's view of one driver. Lives no longer than the driver.
class DriverFileSettings : public types::TurtleFileSettings {
 public:
  explicit DriverFileSettings(LogoDriver& d) : d_(d) {}
  Result<types::TurtleBytes> APIRead() override;
  Status APIWrite(const types::TurtleBytes& bytes) override;
  std::string GetReader() const override;
  std::string GetWriter() const override;
  bool HasAPI() const override;
  bool HasIDE() const override;
  Result<types::TurtleBytes> IDERead() override;
  Status IDEWrite(const types::TurtleBytes& bytes) override;
  void PutStr(const std::string& text) override;
  void SetReader(const std::string& name) override;
  void SetWriter(const std::string& name) override;

 private:
  LogoDriver& d_;
};

// Sends the text to the driver's writer when the store reports it writing; false leaves the
// text to the screen (no writer, "api" without a connection, or a write that failed).
bool RouteOutput(LogoDriver& d, const std::string& text);

// The web text window exists only in the browser build: never here.
bool HasIDE();
bool IDEActive(LogoDriver& d);
// The browser text window's input: a space, at once.
types::TurtleBytes IDERead();
// Writes into the slot's second text layer "TXT2"; the first write clears its window and
// announces it. An error when the slot has no such layer.
Status IDEWrite(LogoDriver& d, const types::TurtleBytes& bytes);

// One character code: from the reader when one is selected and yields, else from the key queue
// (waiting only when no reader is selected). The special keys come back as control codes. With
// peek, the first queued key (0 for none) without waiting or removing it. Every wait ends on
// the driver's halt or a pending reboot, answering 0.
int32_t ReadChar(LogoDriver& d, bool peek);

// Prints the prompt, then reads a line from the reader or the keyboard; with a maximum above 0
// through the limited editor. Empty without a console.
std::string PromptForInput(LogoDriver& d, const std::string& prompt, int64_t maximum);

// The plain line reader over the driver's channels, ending on the driver's abort test.
std::string ReadDriverLine(LogoDriver& d);

// True when the driver reads from a file that has no more bytes.
bool ReaderAtEnd(LogoDriver& d);

// Installs the stream store's dribble file behind the transcript and the interpreter's file
// buffers as the console's output channel and dribble. Called once at start-up.
void InstallFileChannels();
// Writes back and closes every open stream and interpreter buffer; the program's shutdown.
void CloseFileChannels();

}  // namespace gq::logo
