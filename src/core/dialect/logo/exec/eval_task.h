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

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "core/errors/error.h"

namespace gq::logo {

namespace eval_detail {

// Frames are taken and given back almost always in last-in first-out order, so each thread
// carves them from a stack of its own (eval_task.cpp): taking a frame bumps the top, and giving
// back the top frame lowers it again, both inline; the rest is out of line.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kStackedFrames = false;  // every frame its own block, for the sanitizer
#else
inline constexpr bool kStackedFrames = true;
#endif

inline constexpr size_t kFrameAlign = 16;

struct FrameHeader {
  uint32_t size;   // the header and the frame, rounded up to kFrameAlign
  uint32_t below;  // the size of the frame right below in the chunk; 0 for the first
  uint32_t free;   // given back while frames above it were live
  uint32_t unused;
};

struct FrameChunk {
  FrameChunk* prev;  // the chunk below on the stack
  char* top;         // the first byte past the top frame
  char* end;
  size_t bytes;      // the whole block, this record included
  uint32_t topSize;  // the size of the top frame; 0 when the chunk holds none
};

struct FrameStack {
  FrameChunk* cur;
  FrameChunk* spare;
  size_t nextBytes;
};

// Trivial, so that reaching it costs no per-thread initialisation check.
extern constinit thread_local FrameStack tFrames;

void* TakeFrameGrown(size_t need);
void GiveFrameBelow(FrameHeader* h) noexcept;

inline void* TakeFrame(size_t size) {
  if constexpr (kStackedFrames) {
    const size_t need = (size + kFrameAlign - 1) / kFrameAlign * kFrameAlign + sizeof(FrameHeader);
    FrameChunk* c = tFrames.cur;
    if (!c || static_cast<size_t>(c->end - c->top) < need) [[unlikely]]
      return TakeFrameGrown(need);
    auto* h = reinterpret_cast<FrameHeader*>(c->top);
    h->size = static_cast<uint32_t>(need);
    h->below = c->topSize;
    h->free = 0;
    c->top += need;
    c->topSize = static_cast<uint32_t>(need);
    return h + 1;
  } else {
    return ::operator new(size);
  }
}

inline void GiveFrame(void* frame, size_t size) noexcept {
  if constexpr (kStackedFrames) {
    auto* h = static_cast<FrameHeader*>(frame) - 1;
    FrameChunk* c = tFrames.cur;
    // The top frame of a chunk that keeps frames below it, none of them marked free: the top
    // comes down by one frame.
    if (c && reinterpret_cast<char*>(h) + h->size == c->top && h->below != 0 &&
        !reinterpret_cast<FrameHeader*>(reinterpret_cast<char*>(h) - h->below)->free) [[likely]] {
      c->top = reinterpret_cast<char*>(h);
      c->topSize = h->below;
      return;
    }
    GiveFrameBelow(h);
  } else {
    (void)size;
    ::operator delete(frame);
  }
}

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

// A task's outcome as its frame keeps it until it is taken. A result's error is kept behind a
// pointer, made only when the task fails: every frame of a recursion keeps one word for a
// status, not a whole error.
template <class T>
struct Kept {
  T value{};
  void Put(T v) { value = std::move(v); }
  T Take() { return std::move(value); }
};
template <>
struct Kept<Status> {
  std::unique_ptr<Error> error;
  void Put(Status v) {
    if (!v) [[unlikely]]
      error = std::make_unique<Error>(std::move(v.error()));
  }
  Status Take() {
    if (error) [[unlikely]]
      return std::unexpected(std::move(*error));
    return {};
  }
};
template <class V>
requires std::default_initializable<typename Result<V>::value_type>
struct Kept<Result<V>> {
  typename Result<V>::value_type value{};
  std::unique_ptr<Error> error;
  void Put(Result<V> v) {
    if (v) [[likely]] {
      value = std::move(*v);
    } else {
      error = std::make_unique<Error>(std::move(v.error()));
    }
  }
  Result<V> Take() {
    if (error) [[unlikely]]
      return std::unexpected(std::move(*error));
    return Result<V>(std::move(value));
  }
};

}  // namespace eval_detail

template <class T>
class [[nodiscard]] EvalTask {
 public:
  struct promise_type : eval_detail::PromiseBase {
    eval_detail::Kept<T> kept;
    EvalTask get_return_object() {
      return EvalTask(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void return_value(T v) { kept.Put(std::move(v)); }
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
    return p.kept.Take();
  }

  // Awaits the task and moves its result into slot. A frame that awaits this way keeps no
  // temporary of the result, which every level of a recursion would otherwise hold.
  class [[nodiscard]] IntoSlot {
   public:
    IntoSlot(EvalTask& task, T& slot) noexcept : task_(&task), slot_(&slot) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> caller) noexcept {
      task_->await_suspend(caller);
    }
    void await_resume() { *slot_ = task_->await_resume(); }

   private:
    EvalTask* task_;
    T* slot_;
  };
  // The same for a task made for the await, which it holds until the await ends.
  class [[nodiscard]] OwnIntoSlot {
   public:
    OwnIntoSlot(EvalTask&& task, T& slot) noexcept : task_(std::move(task)), slot_(&slot) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> caller) noexcept {
      task_.await_suspend(caller);
    }
    void await_resume() { *slot_ = task_.await_resume(); }

   private:
    EvalTask task_;
    T* slot_;
  };
  OwnIntoSlot Into(T& slot) && noexcept { return OwnIntoSlot(std::move(*this), slot); }
  // Awaits a task whose result is a status (an expected of nothing): true when it succeeded, and
  // otherwise false with its error moved into slot. The awaiting frame keeps no status.
  template <class E>
  class [[nodiscard]] OkOrInto {
   public:
    OkOrInto(EvalTask&& task, E& slot) noexcept : task_(std::move(task)), slot_(&slot) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> caller) noexcept {
      task_.await_suspend(caller);
    }
    bool await_resume() {
      T done = task_.await_resume();
      if (done) return true;
      *slot_ = std::move(done.error());
      return false;
    }

   private:
    EvalTask task_;
    E* slot_;
  };
  template <class E>
  OkOrInto<E> OkOrErrorInto(E& slot) && noexcept {
    return OkOrInto<E>(std::move(*this), slot);
  }
  IntoSlot InPlaceInto(T& slot) & noexcept { return IntoSlot(*this, slot); }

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
