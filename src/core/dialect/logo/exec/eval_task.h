#pragma once
// EvalTask: a step of the run loop or the evaluator that is suspended while the Logo code it
// calls runs. Steps are coroutines whose frames live on the heap; a step that awaits another
// suspends and hands control back to the loop of RunEvalTask, which resumes the awaited one, and
// gets control back when that one ends. However deeply Logo calls nest, the native stack stays
// one loop and one frame deep: the suspended callers are the chain of frames, which the driver's
// loop owns for as long as it runs.
//
// A task runs only when awaited or given to RunEvalTask; it is awaited once, by the frame that
// made it, so frames come and go in last-in first-out order.

#include <coroutine>
#include <cstddef>
#include <exception>
#include <utility>

namespace gq::logo {

namespace eval_detail {

// Frames come from small per-thread free lists by size, so that a call costs no allocator trip
// once warm.
void* TakeFrame(size_t size);
void GiveFrame(void* frame, size_t size) noexcept;

struct PromiseBase {
  // The frame that awaits this one, and the loop's slot for the frame to resume next.
  std::coroutine_handle<> caller;
  std::coroutine_handle<>* next = nullptr;
  std::exception_ptr failure;

  static void* operator new(size_t size) { return TakeFrame(size); }
  static void operator delete(void* frame, size_t size) noexcept { GiveFrame(frame, size); }

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct Final {
    bool await_ready() noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> self) noexcept {
      PromiseBase& p = self.promise();
      *p.next = p.caller;
    }
    void await_resume() noexcept {}
  };
  Final final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { failure = std::current_exception(); }
};

}  // namespace eval_detail

template <class T>
class [[nodiscard]] EvalTask {
 public:
  struct promise_type : eval_detail::PromiseBase {
    T value{};
    EvalTask get_return_object() { return EvalTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
    void return_value(T v) { value = std::move(v); }
  };

  EvalTask(EvalTask&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  EvalTask(const EvalTask&) = delete;
  EvalTask& operator=(const EvalTask&) = delete;
  EvalTask& operator=(EvalTask&&) = delete;
  ~EvalTask() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> caller) noexcept {
    eval_detail::PromiseBase& from = caller.promise();
    promise_type& p = h_.promise();
    p.caller = caller;
    p.next = from.next;
    *from.next = h_;
  }
  T await_resume() {
    promise_type& p = h_.promise();
    if (p.failure) std::rethrow_exception(p.failure);
    return std::move(p.value);
  }

  // Runs the task to its end on this thread's native stack, and its result.
  friend T RunEvalTask(EvalTask task) {
    std::coroutine_handle<> next = task.h_;
    task.h_.promise().next = &next;
    while (next) {
      const std::coroutine_handle<> h = std::exchange(next, {});
      h.resume();
    }
    return task.await_resume();
  }

 private:
  explicit EvalTask(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

}  // namespace gq::logo
