#pragma once
// Native stack for threads that run Logo. Procedure calls need none of it (they run in the one run
// loop), nor do the primitives that wait for Logo code when the evaluator awaits them (catch, run,
// map; see PrimTask). A run loop started from anywhere else inside a primitive (a primitive
// called directly, a condition a loop evaluates itself) nests native frames, and holds a
// RunDepthGuard, which refuses with "stack exceeded" while a safe margin of stack remains.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/errors/error.h"

namespace gq::logo {

// The native stack size of threads that run Logo.
inline constexpr size_t kLogoThreadStack = size_t{256} << 20;
// The stack a nested run loop must leave free below itself.
inline constexpr size_t kNativeStackMargin = size_t{256} << 10;
// The most run loops primitives may nest on one thread, whatever stack remains.
inline constexpr int64_t kMaxNestedRunLoops = 10'000;

// A thread with a kLogoThreadStack stack that runs the function once. Its owner joins it when the
// object is destroyed (or earlier through Join). Exceptions that escape the function are caught.
class LogoThread {
 public:
  explicit LogoThread(std::function<void()> body, size_t stackSize = kLogoThreadStack);
  ~LogoThread();
  LogoThread(const LogoThread&) = delete;
  LogoThread& operator=(const LogoThread&) = delete;
  void Join();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Marks one nested run loop on the calling thread for its lifetime. Check it before running.
class RunDepthGuard {
 public:
  RunDepthGuard();
  ~RunDepthGuard();
  RunDepthGuard(const RunDepthGuard&) = delete;
  RunDepthGuard& operator=(const RunDepthGuard&) = delete;
  // Whether this loop may run: false when it lies too deep in nesting or in native stack.
  bool Ok() const { return ok_; }
  // "stack exceeded" when it may not.
  Status Check() const;
  static int64_t Depth();

 private:
  // A flag, not a status: the guard lives in every nested run loop's frame.
  bool ok_ = true;
};

namespace native_detail {
// The lowest usable address of this thread's stack (0: unknown), found at the first ask.
extern thread_local constinit uintptr_t tStackLow;
extern thread_local constinit bool tStackKnown;
// The run loops the thread nests now.
extern thread_local constinit int64_t tRunDepth;
void FindStack();
}  // namespace native_detail

// Bytes of native stack left below the caller's frame on this thread; a large number when the
// thread's stack cannot be found. Inline: every nested evaluation asks.
[[gnu::always_inline]] inline size_t NativeStackLeft() {
  if (!native_detail::tStackKnown) [[unlikely]]
    native_detail::FindStack();
  const uintptr_t low = native_detail::tStackLow;
  if (low == 0) return SIZE_MAX;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

// Statement splits refused on this thread for lying too deep. A split's failure is not passed on
// (the statements cut so far are its result), so whoever makes a block from one compares the
// count before and after: a body cut short that way must not run as if it were shorter.
void NoteSplitRefused();
uint64_t SplitRefusals();

}  // namespace gq::logo
