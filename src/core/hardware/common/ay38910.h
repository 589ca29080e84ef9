/*
 * Declares a register-driven sound chip and the objects behind it. A host puts a value on the bus
 * with SetBus and then gives a code to SetControl, which reads that value as a register number on
 * a latch and as data on a write. Period, level, envelope and mixer writes leave as port commands
 * through AYSonnetideEngine. Each channel reaches its engine by a raw pointer and passes its own
 * index as the voice.
 */
#pragma once
// A register-level AY-3-8910 that turns every register write into voice commands through the
// machine audio ports. Registers 14..21 give channels B and C their own noise and envelope. One
// caller drives a chip at a time; the chip takes no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hardware/common/ay_generators.h"

namespace gq::hardware::common {

// Sizes regValues, so valid registers are 0..21. A five-bit latch can select up to 31, which is
// why a register number needs a range check before it is used as an index.
inline constexpr int AYMaxReg = 22;
inline constexpr int64_t AYClockSpeed = 1020484;

// The values are the register numbers themselves, counted from 0, so inserting or moving a name
// renumbers those after it. Enable is 7, AEnvShape 13, BNoisePeriod 14 and CEnvShape 21.
enum AYRegister : int {
  AFine,
  ACoarse,
  BFine,
  BCoarse,
  CFine,
  CCoarse,
  ANoisePeriod,
  Enable,
  AVol,
  BVol,
  CVol,
  AEnvFine,
  AEnvCoarse,
  AEnvShape,
  BNoisePeriod,
  CNoisePeriod,
  BEnvFine,
  BEnvCoarse,
  BEnvShape,
  CEnvFine,
  CEnvCoarse,
  CEnvShape,
};

enum AYBusControl : int {
  aybcReset = 0,
  aybcInactive = 4,
  aybcRead = 5,
  aybcWrite = 6,
  aybcLatch = 7,
};

// 32 levels 1.5 dB apart; a 4-bit level L uses entry 2L.
const std::array<float, 32>& AYVolTable();

class AYSonnetideEngine {
 public:
  AYSonnetideEngine(int index, int64_t clock) : index(index), clock(clock) {}
  // Must run before commands can reach a voice: the constructor only stores its arguments and
  // leaves the port numbers at -1.
  void Build();
  // Each does nothing for a voice outside 0..2.
  void SetToneVolume(int voice, int level);
  void SetToneFreq(int voice, int64_t period);
  void SetToneEnvEnabled(int voice, bool b);
  void SetToneEnvState(int voice, int shape);
  void SetToneEnvFreq(int voice, int64_t period);
  void SetToneColour(int voice, double colour);
  void SetToneEnabled(int voice, bool b);
  void SetNoiseFreq(int voice, int64_t period);
  void CheckPan();
  std::string GetToneName(int n) const;
  std::string GetNoiseName(int n) const;
  void Done() {}

  int index = 0;
  int64_t clock = 0;
  std::array<int64_t, 3> toneport{-1, -1, -1};
  std::array<int64_t, 3> noiseport{-1, -1, -1};
  // The pan last sent. CheckPan sends again only when the wanted pan differs from this.
  double lastPan = 0;
};

class AYChannel {
 public:
  AYChannel(int64_t clock, int64_t sampleRate, int index, AYSonnetideEngine* engine);
  void SetPeriod(int64_t p);
  void SetAmplitude(int value);
  // Goes straight to the engine, which must not be null; the channel keeps no copy of the period.
  void SetEnvPeriod(int64_t p) { r_->SetToneEnvFreq(index, p); }
  void SetEnvShape(int p) { r_->SetToneEnvState(index, p); }
  void SetActive(bool b);
  void SetNoiseActive(bool b);
  void SetNoisePeriod(int p);
  int StepsPerCycle() const { return 8; }
  void Reset();
  void checkInst();

  AYTimedGenerator timed;
  bool noiseActive = false;
  int amplitude = 0;
  bool useEnvGen = false;
  bool active = false;
  int index = 0;
  int nperiod = 0;
  float nmult = 1.0f;
  // The tone and noise pair last acted on, so that writing the same mixer value again sends
  // nothing.
  bool lastActive = false, lastNoiseActive = false;
  int64_t currentPeriod = 1;

 private:
  AYSonnetideEngine* r_;
};

class AY38910 {
 public:
  AY38910(const std::string& label, int base, int64_t clockspeed, int64_t sampleRate, int ddrMask,
          int index);
  // Only stores the value; nothing reaches a register until SetControl is called.
  void SetBus(int val) { bus = val; }
  int GetBus() const { return bus; }
  int GetBaseReg() const { return basereg; }
  void SetControl(int val);
  // Gives -1 for a number past the last register.
  int ReadRegister(int reg) const;
  std::vector<int> State() const;
  void AddCycles(int64_t n) { cycles += n; }
  void Reset();
  void SetRate(int64_t clock, int64_t sampleRate);
  void DumpChip() {}

  int basereg = 0;
  int bus = 0;
  int64_t clock = 0;
  int64_t rate = 0;
  int mask = 0;
  int index = 0;
  int selectedReg = 0;
  std::array<int, AYMaxReg> regValues{};
  int64_t cycles = 0;

  // Declared ahead of the channels and generators, so it is built before them and destroyed after
  // them. A raw pointer to it held by one of them stays valid for as long as the chip stays at the
  // same address.
  AYSonnetideEngine r;
  std::vector<std::unique_ptr<AYChannel>> channels;
  std::vector<std::unique_ptr<AYNoiseGenerator>> noiseGenerator;
  std::unique_ptr<AYEnvelopeGenerator> envelopeGenerator;

 private:
  void setReg(int reg, int val);
  void WriteReg(int reg, int value);
};

std::unique_ptr<AY38910> NewAY38910(const std::string& label, int base, int64_t clockspeed,
                                    int64_t sampleRate, int ddrMask, int index);

}  // namespace gq::hardware::common
