#include "core/dialect/logo/exec/eval_task.h"

#include <cstdint>
#include <new>

namespace gq::logo::eval_detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // every frame its own block, so that the sanitizer sees each
#else
constexpr bool kPooled = true;
#endif

// Sizes in steps of 64 bytes up to 4 KB; larger frames go to the allocator.
constexpr size_t kStep = 64;
constexpr size_t kClasses = 64;
// Frames kept per size once given back: a deep recursion leaves no more than this behind.
constexpr uint32_t kKept = 512;

// A frame given back holds the link to the next one of its size: taking and giving one is a
// pointer swap.
struct FreeFrame {
  FreeFrame* next;
};

// Trivial, so that reaching it costs no per-thread initialisation check on every call.
struct Pool {
  FreeFrame* head[kClasses];
  uint32_t count[kClasses];
};

thread_local Pool tPool{};

// Gives the kept frames back to the allocator when the thread ends. It is reached only when a
// frame is made, which arms it for the thread.
struct PoolReaper {
  bool armed = false;
  ~PoolReaper() {
    for (size_t c = 0; c < kClasses; ++c) {
      while (FreeFrame* f = tPool.head[c]) {
        tPool.head[c] = f->next;
        ::operator delete(f);
      }
      tPool.count[c] = 0;
    }
  }
};

thread_local PoolReaper tReaper;

size_t ClassOf(size_t size) { return (size + kStep - 1) / kStep; }

[[gnu::noinline]] void* NewFrame(size_t c) {
  tReaper.armed = true;
  return ::operator new(c * kStep);
}

}  // namespace

void* TakeFrame(size_t size) {
  if constexpr (kPooled) {
    const size_t c = ClassOf(size);
    if (c < kClasses) [[likely]] {
      Pool& pool = tPool;
      if (FreeFrame* f = pool.head[c]) [[likely]] {
        pool.head[c] = f->next;
        --pool.count[c];
        return f;
      }
      return NewFrame(c);
    }
  }
  return ::operator new(size);
}

void GiveFrame(void* frame, size_t size) noexcept {
  if constexpr (kPooled) {
    const size_t c = ClassOf(size);
    if (c < kClasses) [[likely]] {
      Pool& pool = tPool;
      if (pool.count[c] < kKept) [[likely]] {
        auto* f = static_cast<FreeFrame*>(frame);
        f->next = pool.head[c];
        pool.head[c] = f;
        ++pool.count[c];
        return;
      }
    }
  }
  ::operator delete(frame);
}

}  // namespace gq::logo::eval_detail
