#pragma once
// The system clipboard as the console's paste key and the editor reach it. The window side
// installs a reader and a writer; until then every read and write fails and changes nothing.

#include <functional>
#include <string>

#include "core/errors/error.h"

namespace gq::interpreter {

using ClipboardReader = std::function<Result<std::string>()>;

void SetClipboardReader(ClipboardReader reader);
Result<std::string> ReadClipboard();

// Hands the text to the clipboard; the writer must not wait for the window to take it.
using ClipboardWriter = std::function<Status(const std::string&)>;

void SetClipboardWriter(ClipboardWriter writer);
Status WriteClipboard(const std::string& text);

}  // namespace gq::interpreter
