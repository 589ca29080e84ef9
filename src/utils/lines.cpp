/*
 * Turns bytes into lines in two ways: by splitting a text already in memory, and by reading a file
 * in blocks and joining the pieces of a line that spans several of them. The splitter drops empty
 * lines, the file reader keeps them. When reading fails part way, the lines finished before that
 * are returned beside the error.
 */
#include "utils/lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gq::utils {
namespace {

std::string SystemError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t begin = 0;
  // The loop takes one step past the last byte, so that the end of the text closes the last piece
  // just as a line end does.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\r' || bytes[i] == '\n') {
      if (i > begin) lines.emplace_back(bytes.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return lines;
}

TextFileLines ReadTextFile(const std::string& path) {
  TextFileLines result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.Err = gq::Fail(SystemError("open", path, errno));
    return result;
  }
  FileCloser closer(fd);

  auto finishLine = [&](std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.Lines.push_back(std::move(line));
    // A moved-from string has no specified content, so it is emptied before the next line is
    // gathered in it.
    line.clear();
  };

  std::string line;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.Err = gq::Fail(SystemError("read", path, errno));
      return result;
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    while (!chunk.empty()) {
      size_t lf = chunk.find('\n');
      line.append(chunk.substr(0, lf));
      // Checked after each append, so a file without any LF stops here instead of filling memory.
      // A CR at the end is still in the line and counts toward the limit.
      if (line.size() > kMaxTextFileLine) {
        result.Err = gq::Fail(path + ": line too long");
        return result;
      }
      // The piece without an LF stays in line, and the next read continues it.
      if (lf == std::string_view::npos) break;
      finishLine(line);
      chunk.remove_prefix(lf + 1);
    }
  }
  if (!line.empty()) finishLine(line);
  return result;
}

}  // namespace gq::utils
