/*
 * Turns clock counts into events. AYTimedGenerator adds a sample's worth of clocks and reports how
 * many whole periods have passed; the noise and envelope Step methods repeat their own move that
 * many times. Noise periods are also forwarded to the engine, while the envelope sets its timer
 * directly.
 */
#include "core/hardware/common/ay_generators.h"

#include <algorithm>

#include "core/hardware/common/ay38910.h"

namespace gq::hardware::common {

void AYTimedGenerator::SetRate(int64_t c, int64_t sr) {
  sampleRate = sr == 0 ? 48000 : sr;
  clock = c;
  // With no rate the counter would never drain; the replaced rate serves here too.
  cyclesPerSample = static_cast<double>(clock) / static_cast<double>(sampleRate);
}

void AYTimedGenerator::SetPeriod(int64_t p) {
  period = p == 0 ? 1 : p;
  clocksPerPeriod = period;
}

int64_t AYTimedGenerator::UpdateCounter() {
  counter += cyclesPerSample;
  if (clocksPerPeriod <= 0) return 0;
  const auto cpp = static_cast<double>(clocksPerPeriod);
  if (counter < cpp) return 0;
  const auto n = static_cast<int64_t>(counter / cpp);
  counter -= static_cast<double>(n) * cpp;
  return n;
}

void AYTimedGenerator::Reset() {
  counter = 0;
  period = 1;
}

void AYNoiseGenerator::SetPeriod(int64_t p) {
  // Without an engine this does nothing; with one, the period goes there and the divider in timed
  // is not changed.
  if (engine_) engine_->SetNoiseFreq(index, p);
}

void AYNoiseGenerator::Step() {
  for (int64_t n = timed.UpdateCounter(); n > 0; --n) UpdateRng();
}

void AYNoiseGenerator::UpdateRng() {
  // The bit shifted out decides whether the taps are applied. The new low bit then decides whether
  // the output flips, so the output is a toggle and not the bit itself.
  rng = (rng & 1) ? (rng >> 1) ^ 0x12000 : rng >> 1;
  if (rng & 1) state = !state;
}

void AYEnvelopeGenerator::SetShape(int s) {
  oddEven = false;
  timed.counter = 0;
  cont = (s & 8) != 0;
  attk = (s & 4) != 0;
  alt = (s & 2) != 0;
  // False only for shapes 8, 10, 12 and 14, the ones that keep repeating.
  hold = !((s & 8) != 0 && (s & 1) == 0);
  start1high = (s & 4) == 0;
  // The level at which the second ramp starts. Shape 14 (cont, attk, alt, no hold) starts it high
  // and so falls after rising; shape 13 holds at 15; shapes 0..7 have no cont and end at 0.
  start2high = cont && ((attk != alt) == hold);
  if (attk) {
    amplitude = 0;
    direction = 1;
  } else {
    amplitude = 15;
    direction = -1;
  }
}

void AYEnvelopeGenerator::SetPhase(bool isHigh) {
  amplitude = isHigh ? 15 : 0;
  direction = isHigh ? -1 : 1;
}

void AYEnvelopeGenerator::SetPeriod(int64_t p) {
  if (p < 1) {
    timed.clocksPerPeriod = 4;
    return;
  }
  timed.period = p;
  timed.clocksPerPeriod = p;
}

void AYEnvelopeGenerator::Step() {
  const int64_t n = timed.UpdateCounter();
  int64_t total = 0;
  for (int64_t i = 0; i < n; ++i) {
    amplitude += direction;
    if (amplitude < 0 || amplitude > 15) {
      SetPhase(oddEven ? start1high : start2high);
      oddEven = !oddEven;
      // Must follow SetPhase, which sets a direction of its own; zeroing it afterwards freezes the
      // level at 15 or 0.
      if (hold) direction = 0;
    }
    total += amplitude;
  }
  // The mean level over the moves made in this sample, or the current level if there was none.
  effectiveAmplitude = n > 0 ? static_cast<int>(std::min<int64_t>(15, total / n)) : amplitude;
}

void AYEnvelopeGenerator::Reset() {
  timed.counter = 0;
  timed.period = 1;
  SetShape(0);
}

}  // namespace gq::hardware::common
