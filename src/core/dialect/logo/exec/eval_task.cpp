#include "core/dialect/logo/exec/eval_task.h"

#include <new>
#include <vector>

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
constexpr size_t kKept = 512;

struct Pool {
  std::vector<void*> free[kClasses];
  ~Pool() {
    for (auto& list : free) {
      for (void* p : list) ::operator delete(p);
    }
  }
};

thread_local Pool tPool;

size_t ClassOf(size_t size) { return (size + kStep - 1) / kStep; }

}  // namespace

void* TakeFrame(size_t size) {
  if constexpr (kPooled) {
    const size_t c = ClassOf(size);
    if (c < kClasses) {
      std::vector<void*>& list = tPool.free[c];
      if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
      }
      return ::operator new(c * kStep);
    }
  }
  return ::operator new(size);
}

void GiveFrame(void* frame, size_t size) noexcept {
  if constexpr (kPooled) {
    const size_t c = ClassOf(size);
    if (c < kClasses) {
      std::vector<void*>& list = tPool.free[c];
      if (list.size() < kKept) {
        try {
          list.push_back(frame);
          return;
        } catch (...) {
        }
      }
      ::operator delete(frame);
      return;
    }
  }
  ::operator delete(frame);
}

}  // namespace gq::logo::eval_detail
