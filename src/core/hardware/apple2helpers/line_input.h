#pragma once
// The console's two blocking line readers. GetCRTLine reads a line and echoes it through the
// file settings' output; GetCRTLineWithLimit is a small in-place editor with an insertion point
// and a maximum length. Both take their codes from the process-wide key buffer or, while the
// Logo driver reads from a remote channel, from that channel one byte at a time.
//
// While reading, paging is suppressed (and, in the editor, DisableMetaMode raised); both are
// restored however the call ends. An Escape or break reported by the dialect, the abort test, or
// a failing remote reader end the read.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::apple2helpers {

using interfaces::Interpretable;

// The Logo driver's input and output channels.
class TurtleFileSettings {
 public:
  virtual ~TurtleFileSettings() = default;
  // True while input comes from a remote reader.
  virtual bool TurtleFileIsReading() = 0;
  // Up to n bytes from the remote reader; none while nothing has arrived.
  virtual Result<std::vector<uint8_t>> TurtleFileReadData(int64_t n) = 0;
  // Prints to the driver's current output.
  virtual void PutStr(const std::string& text) = 0;
};

// The line read; empty after Escape.
std::string GetCRTLine(Interpretable& caller, TurtleFileSettings& tfs,
                       const std::function<bool()>& abortFunc);
// The line read, at most maxlength code points; empty after Escape. The abort test, when given,
// ends the read with what was typed so far.
std::string GetCRTLineWithLimit(Interpretable& caller, TurtleFileSettings& tfs, int64_t maxlength,
                                const std::function<bool()>& abortFunc = {});

// Called by both readers, on the reading thread, each time they find the key buffer empty and
// wait for a key: a tool that types into the buffer learns that a reader wants more. None (the
// default) calls nothing. Process-wide; set and cleared from any thread.
void SetKeyWaitWatcher(std::function<void()> watcher);

}  // namespace gq::apple2helpers
