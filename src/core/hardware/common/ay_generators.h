#pragma once
// The AY-3-8910's internal counters, stepped once per output sample: the timed generator behind
// every period, the 17-bit noise register and the envelope with its 16 shapes.

#include <cstdint>

namespace gq::hardware::common {

class AYSonnetideEngine;

class AYTimedGenerator {
 public:
  AYTimedGenerator(int64_t clock, int64_t sampleRate) { SetRate(clock, sampleRate); }
  // A rate of 0 is taken as 48,000, here and in cycles per sample.
  void SetRate(int64_t clock, int64_t sampleRate);
  void SetPeriod(int64_t p);
  // The state changes in one sample; the fraction left over carries to the next.
  int64_t UpdateCounter();
  void Reset();
  int StepsPerCycle() const { return 1; }

  int64_t sampleRate = 48000;
  int64_t clock = 0;
  int64_t period = 1;
  double counter = 0;
  double cyclesPerSample = 0;
  int64_t clocksPerPeriod = 1;
};

inline constexpr int rngSeed = 13107;

class AYNoiseGenerator {
 public:
  AYNoiseGenerator(int64_t clock, int64_t sampleRate, int index, AYSonnetideEngine* engine)
      : timed(clock, sampleRate), index(index), engine_(engine) {}
  void SetPeriod(int64_t p);
  void Step();
  void UpdateRng();
  bool IsOn() const { return state; }
  int StepsPerCycle() const { return 4; }

  AYTimedGenerator timed;
  int rng = rngSeed;
  bool state = false;
  int index = 0;

 private:
  AYSonnetideEngine* engine_;
};

class AYEnvelopeGenerator {
 public:
  AYEnvelopeGenerator(int64_t clock, int64_t sampleRate) : timed(clock, sampleRate) {}
  void SetShape(int shape);
  void SetPhase(bool isHigh);
  void SetPeriod(int64_t p);
  void Step();
  void Reset();
  int GetAmplitude() const { return amplitude; }
  int GetEffectiveAmplitude() const { return effectiveAmplitude; }
  int StepsPerCycle() const { return 8; }

  AYTimedGenerator timed;
  int shape = 0;
  bool hold = false, attk = false, alt = false, cont = false;
  int direction = 0;
  int amplitude = 0;
  bool start1high = false, start2high = false;
  bool oddEven = false;
  int effectiveAmplitude = 0;
};

}  // namespace gq::hardware::common
