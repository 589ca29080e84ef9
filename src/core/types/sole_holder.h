#pragma once
// Whether a shared record has no other holder, so that it may be written in place. A count of one
// means every other holder has let go; the fence orders their last reads before the writes that
// follow. The thread checker does not see fences, so in its build the answer is always no and the
// caller takes its copying path, which is right whatever the count.

#include <atomic>
#include <memory>

namespace gq::types {

template <class T>
bool SoleHolder(const std::shared_ptr<T>& p) {
#if defined(__SANITIZE_THREAD__)
  (void)p;
  return false;
#else
  if (p.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
#endif
}

}  // namespace gq::types
