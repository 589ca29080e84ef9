/*
 * Keeps one clipboard reader and one writer for the whole process under a shared mutex, built on
 * first use.
 */
#include "core/interpreter/clipboard.h"

#include <mutex>
#include <utility>

namespace gq::interpreter {

namespace {
std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}
ClipboardReader& Reader() {
  static ClipboardReader reader;
  return reader;
}
ClipboardWriter& Writer() {
  static ClipboardWriter writer;
  return writer;
}
}  // namespace

void SetClipboardReader(ClipboardReader reader) {
  std::lock_guard lock(Mu());
  Reader() = std::move(reader);
}

Result<std::string> ReadClipboard() {
  ClipboardReader reader;
  {
    std::lock_guard lock(Mu());
    // Copied so that the call runs unlocked: a reader that installs another would otherwise
    // deadlock on the mutex.
    reader = Reader();
  }
  if (!reader) return Fail("no clipboard");
  return reader();
}

void SetClipboardWriter(ClipboardWriter writer) {
  std::lock_guard lock(Mu());
  Writer() = std::move(writer);
}

Status WriteClipboard(const std::string& text) {
  ClipboardWriter writer;
  {
    std::lock_guard lock(Mu());
    writer = Writer();
  }
  // Empty before any install or after an empty one; calling it would throw std::bad_function_call.
  if (!writer) return Fail("no clipboard");
  return writer(text);
}

}  // namespace gq::interpreter
