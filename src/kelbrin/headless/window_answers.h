#pragma once
// The headless console's answer to the window requests of Logo programs: it has no window to
// move or resize, so each request is answered at once with true and changes nothing.
//
// Threads: the answering thread is owned here and stopped and joined by the destructor.

#include <thread>

namespace gq::logo::headless {

class WindowAnswers {
 public:
  WindowAnswers();
  ~WindowAnswers();
  WindowAnswers(const WindowAnswers&) = delete;
  WindowAnswers& operator=(const WindowAnswers&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace gq::logo::headless
