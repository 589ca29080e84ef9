#pragma once
// What the processor offers, as the C library found it when the process started. Asking the
// processor again costs a trip to the host under a virtual machine, a few microseconds for each
// question, and the compiler's own feature check asks a score of them before main.

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define GQ_CPU_FEATURES_FROM_LIBC 1
#endif
#endif

namespace gq::utils {

// Whether AVX2 instructions can run: the processor has them and the system keeps their
// registers.
inline bool CpuHasAvx2() {
#if defined(GQ_CPU_FEATURES_FROM_LIBC)
  static const bool has = CPU_FEATURE_ACTIVE(AVX2);
  return has;
#else
  return false;
#endif
}

}  // namespace gq::utils
