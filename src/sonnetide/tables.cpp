#include "sonnetide/tables.h"

#include <random>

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

double UniformRandom() {
  thread_local std::mt19937_64 gen{[] {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }()};
  return static_cast<double>(gen() >> 11) * 0x1.0p-53;
}

}  // namespace gq::sonnetide
