#include "utils/thread_start.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>

namespace gq::utils::detail {

static_assert(sizeof(cpu_set_t) <= sizeof(StartAside::set));

void PlaceAside(std::jthread::native_handle_type thread, StartAside& aside) {
  cpu_set_t own;
  CPU_ZERO(&own);
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE &&
      pthread_getaffinity_np(pthread_self(), sizeof own, &own) == 0 && CPU_COUNT(&own) > 1 &&
      CPU_ISSET(here, &own)) {
    cpu_set_t others = own;
    CPU_CLR(here, &others);
    std::memcpy(aside.set, &own, sizeof own);
    aside.moved = pthread_setaffinity_np(thread, sizeof others, &others) == 0;
  }
  aside.placed.store(true, std::memory_order_release);
  aside.placed.notify_one();
}

void TakeMakersProcessors(StartAside& aside) {
  aside.placed.wait(false, std::memory_order_acquire);
  if (!aside.moved) return;
  cpu_set_t own;
  std::memcpy(&own, aside.set, sizeof own);
  (void)pthread_setaffinity_np(pthread_self(), sizeof own, &own);
}

}  // namespace gq::utils::detail
