/*
 * Builds the lookup tables in a function-local static, which concurrent first callers initialise
 * once.
 */
#include "sonnetide/tables.h"
#include "random/thread_random.h"

namespace gq::sonnetide {

const LookupTables& Tables() {
  static const LookupTables* tables = [] {
    auto* t = new LookupTables;
    for (int i = 0; i < RESOLUTION; ++i) {
      const double a = static_cast<double>(i) / RESOLUTION * kTwoPi;
      t->sval[i] = std::sin(a);
      t->cval[i] = std::cos(a);
      t->asval[i] = std::asin(static_cast<double>(i) / RESOLUTION * 2.0 - 1.0);
    }
    return t;
  }();
  return *tables;
}

// Keeping the top 53 bits fits a double exactly, so the result stays below 1.
double UniformRandom() { return static_cast<double>(random::ThreadRandom()() >> 11) * 0x1.0p-53; }

}  // namespace gq::sonnetide
