#include "utils/heaps.h"

#include <malloc.h>

namespace gq::utils {

void GrowHeapsInLargeSteps() {
  mallopt(M_TOP_PAD, 4 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace gq::utils
