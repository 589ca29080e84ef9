#pragma once
// The failure guard: runs a function and hands a failure that aborts it to a handler instead of
// ending the process. The slot's scheduler thread, the producer's thread and every logoroutine
// run their bodies under it; their handlers log the failure and restart or end the failed unit.

#include <exception>
#include <functional>
#include <string>

namespace gq::panic {

// What aborted the guarded function.
struct Failure {
  std::string Message;  // the exception's text; "unknown failure" for one that carries none
  std::exception_ptr Exception;  // the exception itself, to rethrow or inspect
};

using Handler = std::function<void(const Failure&)>;

// Calls f on this thread. When f throws (gq::Abort, any other std::exception, or a value of any
// other type), the failure stops here and h is called with it; Do then returns normally. When f
// returns normally, h is not called. An empty h only stops the failure.
void Do(const std::function<void()>& f, const Handler& h);

}  // namespace gq::panic
