#pragma once
// The register-level driver of the mock card: PSG register writes and reads through the VIAs'
// ports, a copy of every register written, per-voice operations for the six tracker tracks
// (voice v is channel v mod 3 of chip v / 3), and the note-name frequency table.
//
// Every operation takes the driver's lock for its whole sequence of port writes, so the player
// thread and the editor never interleave latch and data cycles. Chips other than 0 and 1, voices
// outside 0..5 and registers outside 0..21 do nothing.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "patterndeck/mock/mock_card.h"

namespace gq::patterndeck::mock {

inline constexpr int64_t CPUClock = 1020484;
inline constexpr int64_t a2ClockFreq = 1020484;

enum CardOffset : int {
  ORB1 = 0,
  ORA1 = 1,
  DDRB1 = 2,
  DDRA1 = 3,
  ORB2 = 128,
  ORA2 = 129,
  DDRB2 = 130,
  DDRA2 = 131,
};

enum PSGRegister : int {
  PSGFreqFineA,
  PSGFreqCourseA,
  PSGFreqFineB,
  PSGFreqCourseB,
  PSGFreqFineC,
  PSGFreqCourseC,
  PSGFreqNGA,
  PSGEnableControl,
  PSGLevelAndEnvA,
  PSGLevelAndEnvB,
  PSGLevelAndEnvC,
  PSGEnvPeriodFineA,
  PSGEnvPeriodCourseA,
  PSGEnvShapeA,
  PSGFreqNGB,
  PSGFreqNGC,
  PSGEnvPeriodFineB,
  PSGEnvPeriodCourseB,
  PSGEnvShapeB,
  PSGEnvPeriodFineC,
  PSGEnvPeriodCourseC,
  PSGEnvShapeC,
  PSGMaxFields,
};

enum PSGEnableBits : int {
  PSGEnableToneOnA = 1,
  PSGEnableToneOnB = 2,
  PSGEnableToneOnC = 4,
  PSGEnableNoiseOnA = 8,
  PSGEnableNoiseOnB = 16,
  PSGEnableNoiseOnC = 32,
};

// The 96 note names "A0".."G#8" with their frequencies in Hz.
const std::map<std::string, double>& PSGNoteTable();
// The AY tone period of a frequency: 1,020,484 / (16 f), rounded.
int64_t TonePeriod(double freq);

class MockDriver {
 public:
  explicit MockDriver(int base);
  MockDriver(const MockDriver&) = delete;
  MockDriver& operator=(const MockDriver&) = delete;

  int Base() const { return base_; }
  IOCardMockingBoard& Card() { return emu_; }
  // The driver's copy of a register (0 outside the chips and registers).
  int Reg(int chip, int reg) const;

  void WriteMem(int index, int address, int value);
  int ReadMem(int index, int address);

  void PortWrite(int offset, int value);
  int GetORA1();
  int GetORA2();

  void SetRegNumber(int chip);
  void WriteData(int chip);
  void ReadData(int chip);
  void SetInactive(int chip);
  void Reset(int chip);
  void SetA(int chip, int value);
  int GetA(int chip);

  void WritePSGRegister(int chip, int reg, int value);
  int ReadPSGRegister(int chip, int reg);
  void ResetRegs(int chip);

  // Chip-level setters; channel is 0..2 for A..C.
  void SetToneFine(int chip, int channel, int value);
  void SetToneCoarse(int chip, int channel, int value);
  void SetToneFreq(int chip, int channel, int value);
  void SetNoiseFreq(int chip, int channel, int value);
  void SetLevel(int chip, int channel, int value);
  void SetEnvEnable(int chip, int channel, bool on);
  void SetEnvelopePeriod(int chip, int channel, int value);
  void SetEnvelopeShape(int chip, int channel, int value);
  void SetVoiceEnable(int chip, int bits, bool enabled);

  // Voice-level operations, voice 0..5.
  void ApplyVoiceVolume(int voice, int level);
  void AppleVoiceEnvelope(int voice, bool enabled);
  void SetVoiceEnableState(int voice, int param);
  void SetVoiceNoisePeriod(int voice, int period);
  void SetVoiceEnvPeriodCoarse(int voice, int v);
  void SetVoiceEnvPeriodFine(int voice, int v);
  void SetVoiceEnvPeriod(int voice, int period);
  void SetVoiceEnvShape(int voice, int shape);
  void SetTrackTonePeriodFine(int voice, int v);
  void AdjustTonePeriodCoarse(int voice, int diff);
  void AdjustTonePeriodFine(int voice, int diff);
  void AdjustEnvPeriodCoarse(int voice, int diff);
  void AdjustEnvPeriodFine(int voice, int diff);
  // Adds to the whole level register, envelope bit included, as stored songs expect.
  void AdjustVoiceVolume(int voice, int diff);
  void Squelch(int voice);
  void ResetEnv(int track);
  void ApplyVoice(int voice, bool useTone, int toneFreq, bool useNoise, int noiseFreq, int level,
                  bool useEnv, int envFreq, int envShape);

  // How many PSG register writes went through the driver (for tests and benchmarks).
  int64_t Writes() const;

 private:
  struct VoiceRegs {
    int chip, fine, coarse, noise, level, envFine, envCoarse, envShape, toneBit, noiseBit;
  };
  static std::optional<VoiceRegs> Map(int voice);
  void Write(int chip, int reg, int value);
  void Adjust(int voice, int VoiceRegs::*reg, int diff, int hi);

  mutable std::recursive_mutex mu_;
  int base_;
  IOCardMockingBoard emu_;
  std::array<std::array<uint8_t, PSGMaxFields>, 2> regs_{};
  int64_t writes_ = 0;
};

std::shared_ptr<MockDriver> NewMockDriver(int base);

}  // namespace gq::patterndeck::mock
