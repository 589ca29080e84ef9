/*
 * Converts a speed to and from a word value of 256 minus it, through the virtual memory calls.
 */
#include "core/interfaces/inert.h"

#include "log/log.h"

namespace gq::interfaces {

int64_t InertInterpretable::GetSpeed() { return 256 - static_cast<int64_t>(GetMemory(kSpeedWord)); }

void InertInterpretable::SetMemory(int64_t address, uint64_t value) {
  if (address == 54 || address == 55) {
    log::Verbosef("Set %lld, %llu\n", static_cast<long long>(address),
                  static_cast<unsigned long long>(value));
  }
}

void InertInterpretable::SetSpeed(int64_t speed) {
  // The second remainder lifts negatives into 0 to 255: speed 300 gives -44, then 212.
  const int64_t word = ((256 - speed) % 256 + 256) % 256;
  SetMemory(kSpeedWord, static_cast<uint64_t>(word));
}

}  // namespace gq::interfaces
