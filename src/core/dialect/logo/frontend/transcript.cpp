#include "core/dialect/logo/frontend/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace gq::logo {
namespace {

struct TranscriptState {
  std::mutex mutex;
  int fd = -1;
  std::string held;  // the start of a character that the next text completes
  DribbleSink dribble;
  // Whether a file or a sink takes the text, set under the lock: text goes by without the lock
  // while neither does.
  std::atomic<bool> taken{false};

  void Update() { taken.store(fd >= 0 || dribble != nullptr, std::memory_order_release); }
};

TranscriptState& Transcript() {
  static TranscriptState state;
  return state;
}

// The length of the text without a trailing incomplete UTF-8 sequence.
size_t TranscriptWhole(std::string_view text) {
  const size_t n = text.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

void TranscriptWrite(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are ignored
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

Status tsOpen(const std::string& path) {
  auto& t = Transcript();
  std::lock_guard lock(t.mutex);
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
  t.held.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    t.Update();
    return Fail("open " + path + ": " + std::strerror(errno));
  }
  t.fd = fd;
  t.Update();
  return {};
}

void tsClose() {
  auto& t = Transcript();
  std::lock_guard lock(t.mutex);
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
  t.Update();
}

bool tsIsOpen() {
  auto& t = Transcript();
  std::lock_guard lock(t.mutex);
  return t.fd >= 0;
}

void tsOut(std::string_view text) {
  auto& t = Transcript();
  if (!t.taken.load(std::memory_order_acquire)) return;
  std::lock_guard lock(t.mutex);
  if (t.fd < 0 && !t.dribble) return;
  std::string joined;
  if (!t.held.empty()) {
    // Continuation bytes complete the held start; anything else sends it on as it was.
    joined = std::move(t.held);
    t.held.clear();
    joined.append(text);
    text = joined;
  }
  const size_t whole = TranscriptWhole(text);
  t.held.assign(text.substr(whole));
  text = text.substr(0, whole);
  if (text.empty()) return;
  if (t.fd >= 0) TranscriptWrite(t.fd, text);
  if (t.dribble) t.dribble(text);
}

void SetDribbleSink(DribbleSink sink) {
  auto& t = Transcript();
  std::lock_guard lock(t.mutex);
  t.dribble = std::move(sink);
  t.Update();
}

}  // namespace gq::logo
