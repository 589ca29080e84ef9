/*
 * Turns voice and channel settings into register writes on an emulated two-chip sound card. A
 * voice number from 0 to 5 is mapped to a chip and a channel, and the setters end in
 * WritePSGRegister, which drives the card's ports and records the value in regs_. Methods that
 * change part of a register start from that record instead of reading the chip. mu_ guards the
 * card and the record; locked methods call one another, so it must be a recursive mutex.
 */
#include "patterndeck/mock/mock_driver.h"

#include <algorithm>
#include <cmath>

#include "log/log.h"

namespace gq::patterndeck::mock {

namespace {

bool ChipOk(int chip) { return chip == 0 || chip == 1; }
bool RegOk(int reg) { return reg >= 0 && reg < PSGMaxFields; }

// Parallel tables indexed by channel; the index must be 0 to 2, which ChanOk or voice % 3 ensures.
constexpr int kFine[3] = {PSGFreqFineA, PSGFreqFineB, PSGFreqFineC};
constexpr int kCoarse[3] = {PSGFreqCourseA, PSGFreqCourseB, PSGFreqCourseC};
constexpr int kNoise[3] = {PSGFreqNGA, PSGFreqNGB, PSGFreqNGC};
constexpr int kLevel[3] = {PSGLevelAndEnvA, PSGLevelAndEnvB, PSGLevelAndEnvC};
constexpr int kEnvFine[3] = {PSGEnvPeriodFineA, PSGEnvPeriodFineB, PSGEnvPeriodFineC};
constexpr int kEnvCoarse[3] = {PSGEnvPeriodCourseA, PSGEnvPeriodCourseB, PSGEnvPeriodCourseC};
constexpr int kEnvShape[3] = {PSGEnvShapeA, PSGEnvShapeB, PSGEnvShapeC};
constexpr int kToneBit[3] = {PSGEnableToneOnA, PSGEnableToneOnB, PSGEnableToneOnC};
constexpr int kNoiseBit[3] = {PSGEnableNoiseOnA, PSGEnableNoiseOnB, PSGEnableNoiseOnC};

bool ChanOk(int channel) { return channel >= 0 && channel < 3; }

}  // namespace

// Equal-tempered frequencies for 96 notes, from A0 at 27.5 Hz up to G#8, rounded to three
// decimals. Entry k = 48 is 27.5 * 2^4 = 440 and is named A4. The + 9 makes the octave number
// change at C: k = 2 is B0 and k = 3 is C1.
const std::map<std::string, double>& PSGNoteTable() {
  static const std::map<std::string, double> table = [] {
    static const char* names[12] = {"A",  "A#", "B", "C",  "C#", "D",
                                    "D#", "E",  "F", "F#", "G",  "G#"};
    std::map<std::string, double> t;
    for (int k = 0; k < 96; ++k) {
      const double f = 27.5 * std::pow(2.0, k / 12.0);
      t[std::string(names[k % 12]) + std::to_string((k + 9) / 12)] =
          std::round(f * 1000.0) / 1000.0;
    }
    return t;
  }();
  return table;
}

// Rounds CPUClock / (16 * freq) to the nearest whole number, so 142.6 becomes 143. freq must be
// above zero, since a zero would give an infinity that does not fit an integer.
int64_t TonePeriod(double freq) {
  return static_cast<int64_t>(std::floor(0.5 + (static_cast<double>(CPUClock) / freq) * 0.0625));
}

MockDriver::MockDriver(int base) : base_(base) {
  emu_.Slot = 4;
  // Creates the VIAs and chips; before this the card drops writes.
  emu_.Init(4);
  for (auto& r : regs_) {
    r.fill(0);
    r[PSGEnableControl] = 0xFF;
  }
  Reset(0);
  Reset(1);
  // Ones in a 6522 data direction register make the pins outputs, so the ports can drive the
  // chips.
  emu_.FirmwareWrite(DDRA1, 0xFF);
  emu_.FirmwareWrite(DDRA2, 0xFF);
  emu_.FirmwareWrite(DDRB1, 0xFF);
  emu_.FirmwareWrite(DDRB2, 0xFF);
  log::Println("[INFO] Initialised mockingboard driver.");
}

std::shared_ptr<MockDriver> NewMockDriver(int base) { return std::make_shared<MockDriver>(base); }

int MockDriver::Reg(int chip, int reg) const {
  std::lock_guard lock(mu_);
  if (!ChipOk(chip) || !RegOk(reg)) return 0;
  return regs_[chip][reg];
}

int64_t MockDriver::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

// Takes a full address and passes the card its offset from base_. Such a write goes straight to
// the ports and does not update regs_.
void MockDriver::WriteMem(int, int address, int value) {
  std::lock_guard lock(mu_);
  emu_.FirmwareWrite(address - base_, value);
}

int MockDriver::ReadMem(int, int address) {
  std::lock_guard lock(mu_);
  return emu_.FirmwareRead(address - base_);
}

void MockDriver::PortWrite(int offset, int value) {
  std::lock_guard lock(mu_);
  emu_.FirmwareWrite(offset, value);
}

int MockDriver::GetORA1() {
  std::lock_guard lock(mu_);
  return emu_.FirmwareRead(ORA1);
}

int MockDriver::GetORA2() {
  std::lock_guard lock(mu_);
  return emu_.FirmwareRead(ORA2);
}

// The bus commands of a chip share one port: 7 latches a register number, 6 writes data, 5 reads
// and 4 leaves the bus inactive.
void MockDriver::SetRegNumber(int chip) {
  if (ChipOk(chip)) PortWrite(chip == 0 ? ORB1 : ORB2, 7);
}
void MockDriver::WriteData(int chip) {
  if (ChipOk(chip)) PortWrite(chip == 0 ? ORB1 : ORB2, 6);
}
void MockDriver::ReadData(int chip) {
  if (ChipOk(chip)) PortWrite(chip == 0 ? ORB1 : ORB2, 5);
}
void MockDriver::SetInactive(int chip) {
  if (ChipOk(chip)) PortWrite(chip == 0 ? ORB1 : ORB2, 4);
}

void MockDriver::Reset(int chip) {
  if (!ChipOk(chip)) return;
  std::lock_guard lock(mu_);
  PortWrite(chip == 0 ? ORB1 : ORB2, 0);
  ResetRegs(chip);
}

void MockDriver::SetA(int chip, int value) {
  if (ChipOk(chip)) PortWrite(chip == 0 ? ORA1 : ORA2, value);
}

int MockDriver::GetA(int chip) {
  if (!ChipOk(chip)) return 0;
  return chip == 0 ? GetORA1() : GetORA2();
}

void MockDriver::WritePSGRegister(int chip, int reg, int value) {
  if (!ChipOk(chip) || !RegOk(reg)) return;
  std::lock_guard lock(mu_);
  const int a = chip == 0 ? ORA1 : ORA2;
  const int b = chip == 0 ? ORB1 : ORB2;
  // The order matters: the register number must be on port A when 7 latches it, and the value must
  // replace it there before 6 writes it.
  emu_.FirmwareWrite(a, reg);
  emu_.FirmwareWrite(b, 7);
  emu_.FirmwareWrite(a, value);
  emu_.FirmwareWrite(b, 6);
  regs_[chip][reg] = static_cast<uint8_t>(value);
  ++writes_;
}

int MockDriver::ReadPSGRegister(int chip, int reg) {
  if (!ChipOk(chip) || !RegOk(reg)) return 0;
  std::lock_guard lock(mu_);
  const int a = chip == 0 ? ORA1 : ORA2;
  const int b = chip == 0 ? ORB1 : ORB2;
  const int ddra = chip == 0 ? DDRA1 : DDRA2;
  emu_.FirmwareWrite(a, reg);
  emu_.FirmwareWrite(b, 7);
  emu_.FirmwareWrite(b, 5);
  // Port A becomes an input for the read and an output again afterwards; left as an input, it
  // could not carry the next register number.
  emu_.FirmwareWrite(ddra, 0);
  const int v = emu_.FirmwareRead(a) & 0xFF;
  emu_.FirmwareWrite(ddra, 0xFF);
  return v;
}

void MockDriver::ResetRegs(int chip) {
  if (!ChipOk(chip)) return;
  std::lock_guard lock(mu_);
  // The record is filled first and then sent out field by field. Enable bits are active low, so
  // 0xFF turns tone and noise off.
  regs_[chip].fill(0);
  regs_[chip][PSGEnableControl] = 0xFF;
  for (int r = 0; r < PSGMaxFields; ++r) WritePSGRegister(chip, r, regs_[chip][r]);
}

void MockDriver::Write(int chip, int reg, int value) { WritePSGRegister(chip, reg, value); }

void MockDriver::SetToneFine(int chip, int ch, int value) {
  if (ChanOk(ch)) Write(chip, kFine[ch], value & 0xFF);
}
void MockDriver::SetToneCoarse(int chip, int ch, int value) {
  if (ChanOk(ch)) Write(chip, kCoarse[ch], value & 0x0F);
}
void MockDriver::SetToneFreq(int chip, int ch, int value) {
  if (!ChanOk(ch)) return;
  std::lock_guard lock(mu_);
  // 0x1AC splits into fine 0xAC and coarse 0x01, and bits above the twelfth are dropped. The lock
  // covers both writes, so another thread's change cannot land between the halves.
  Write(chip, kFine[ch], value & 0xFF);
  Write(chip, kCoarse[ch], (value / 256) & 0x0F);
}
void MockDriver::SetNoiseFreq(int chip, int ch, int value) {
  if (ChanOk(ch)) Write(chip, kNoise[ch], value & 0x1F);
}
void MockDriver::SetLevel(int chip, int ch, int value) {
  // The chip is tested here as well, because regs_ is indexed before Write can reject it.
  if (!ChanOk(ch) || !ChipOk(chip)) return;
  std::lock_guard lock(mu_);
  // Bit 4 is the envelope switch and bits 0 to 3 are the level: 0x1A with level 5 becomes 0x15.
  Write(chip, kLevel[ch], (regs_[chip][kLevel[ch]] & 0x10) | (value & 0x0F));
}
void MockDriver::SetEnvEnable(int chip, int ch, bool on) {
  if (!ChanOk(ch) || !ChipOk(chip)) return;
  std::lock_guard lock(mu_);
  const int copy = regs_[chip][kLevel[ch]];
  // Switching off keeps the level bits, so the fixed level applies again.
  Write(chip, kLevel[ch], on ? (copy | 0x10) : (copy & 0x0F));
}
void MockDriver::SetEnvelopePeriod(int chip, int ch, int value) {
  if (!ChanOk(ch)) return;
  std::lock_guard lock(mu_);
  Write(chip, kEnvFine[ch], value & 0xFF);
  Write(chip, kEnvCoarse[ch], (value >> 8) & 0xFF);
}
void MockDriver::SetEnvelopeShape(int chip, int ch, int value) {
  if (ChanOk(ch)) Write(chip, kEnvShape[ch], value & 0x0F);
}
void MockDriver::SetVoiceEnable(int chip, int bits, bool enabled) {
  if (!ChipOk(chip)) return;
  std::lock_guard lock(mu_);
  const int copy = regs_[chip][PSGEnableControl];
  // A cleared bit means on. From 0xFF, enabling bit 0x01 gives 0xFE, and disabling it gives 0xFF
  // again.
  Write(chip, PSGEnableControl, enabled ? (copy & ~bits & 0xFF) : (copy | bits));
}

// Voice 4 is chip 1, channel 1. A voice outside 0 to 5 gives nullopt, and the callers then do
// nothing.
std::optional<MockDriver::VoiceRegs> MockDriver::Map(int voice) {
  if (voice < 0 || voice > 5) return std::nullopt;
  const int c = voice % 3;
  return VoiceRegs{voice / 3,   kFine[c],      kCoarse[c],   kNoise[c],   kLevel[c],
                   kEnvFine[c], kEnvCoarse[c], kEnvShape[c], kToneBit[c], kNoiseBit[c]};
}

void MockDriver::ApplyVoiceVolume(int voice, int level) {
  auto m = Map(voice);
  if (!m) return;
  std::lock_guard lock(mu_);
  Write(m->chip, m->level, (regs_[m->chip][m->level] & 0x10) | (level & 0x0F));
}

void MockDriver::AppleVoiceEnvelope(int voice, bool enabled) {
  if (auto m = Map(voice)) SetEnvEnable(m->chip, voice % 3, enabled);
}

// param carries noise as 1 and tone as 16, so 17 means both and 0 neither; other values change
// nothing.
void MockDriver::SetVoiceEnableState(int voice, int param) {
  auto m = Map(voice);
  if (!m) return;
  bool tone = false, noise = false;
  switch (param) {
    case 0:
      break;
    case 1:
      noise = true;
      break;
    case 16:
      tone = true;
      break;
    case 17:
      tone = noise = true;
      break;
    default:
      return;
  }
  std::lock_guard lock(mu_);
  SetVoiceEnable(m->chip, m->toneBit, tone);
  SetVoiceEnable(m->chip, m->noiseBit, noise);
}

void MockDriver::SetVoiceNoisePeriod(int voice, int period) {
  if (auto m = Map(voice)) Write(m->chip, m->noise, period & 0x1F);
}
void MockDriver::SetVoiceEnvPeriodCoarse(int voice, int v) {
  if (auto m = Map(voice)) Write(m->chip, m->envCoarse, v & 0xFF);
}
void MockDriver::SetVoiceEnvPeriodFine(int voice, int v) {
  if (auto m = Map(voice)) Write(m->chip, m->envFine, v & 0xFF);
}
void MockDriver::SetVoiceEnvPeriod(int voice, int period) {
  if (auto m = Map(voice)) SetEnvelopePeriod(m->chip, voice % 3, period);
}
void MockDriver::SetVoiceEnvShape(int voice, int shape) {
  if (auto m = Map(voice)) Write(m->chip, m->envShape, shape & 0x0F);
}
void MockDriver::SetTrackTonePeriodFine(int voice, int v) {
  if (auto m = Map(voice)) Write(m->chip, m->fine, v & 0xFF);
}

// Moves one register, chosen by member pointer, by diff from its recorded value and stops at 0 or
// hi: 250 + 10 with hi at 255 gives 255. Nothing carries from a fine register into its coarse one.
void MockDriver::Adjust(int voice, int VoiceRegs::*reg, int diff, int hi) {
  auto m = Map(voice);
  if (!m) return;
  std::lock_guard lock(mu_);
  const int r = (*m).*reg;
  Write(m->chip, r, std::clamp(regs_[m->chip][r] + diff, 0, hi));
}

void MockDriver::AdjustTonePeriodCoarse(int voice, int diff) {
  Adjust(voice, &VoiceRegs::coarse, diff, 15);
}
void MockDriver::AdjustTonePeriodFine(int voice, int diff) {
  Adjust(voice, &VoiceRegs::fine, diff, 255);
}
void MockDriver::AdjustEnvPeriodCoarse(int voice, int diff) {
  Adjust(voice, &VoiceRegs::envCoarse, diff, 255);
}
void MockDriver::AdjustEnvPeriodFine(int voice, int diff) {
  Adjust(voice, &VoiceRegs::envFine, diff, 255);
}

void MockDriver::AdjustVoiceVolume(int voice, int diff) {
  auto m = Map(voice);
  if (!m) return;
  std::lock_guard lock(mu_);
  const int copy = regs_[m->chip][m->level];
  Write(m->chip, m->level, (copy & 0x10) | std::clamp(copy + diff, 0, 15));
}

// Holds mu_ across the three writes, so another thread cannot re-enable the voice halfway. The
// envelope switch stays as it was, because ApplyVoiceVolume keeps bit 4.
void MockDriver::Squelch(int voice) {
  auto m = Map(voice);
  if (!m) return;
  std::lock_guard lock(mu_);
  SetVoiceEnable(m->chip, m->toneBit, false);
  SetVoiceEnable(m->chip, m->noiseBit, false);
  ApplyVoiceVolume(voice, 0);
}

void MockDriver::ResetEnv(int track) {
  auto m = Map(track);
  if (!m) return;
  std::lock_guard lock(mu_);
  // An AY-3-8910 restarts its envelope on a write to the shape register even when the value is
  // unchanged, so writing back what was read is enough.
  for (int r : kEnvShape) Write(m->chip, r, ReadPSGRegister(m->chip, r));
}

// Sets a whole voice under one lock. Values for a part that is off are ignored: with useTone
// false, toneFreq is not written and the old period stays.
void MockDriver::ApplyVoice(int voice, bool useTone, int toneFreq, bool useNoise, int noiseFreq,
                            int level, bool useEnv, int envFreq, int envShape) {
  auto m = Map(voice);
  if (!m) return;
  const int ch = voice % 3;
  std::lock_guard lock(mu_);
  if (useTone) {
    SetVoiceEnable(m->chip, m->toneBit, true);
    SetToneFreq(m->chip, ch, toneFreq);
  } else {
    SetVoiceEnable(m->chip, m->toneBit, false);
  }
  if (useNoise) {
    SetVoiceEnable(m->chip, m->noiseBit, true);
    Write(m->chip, m->noise, noiseFreq & 0x1F);
  } else {
    SetVoiceEnable(m->chip, m->noiseBit, false);
  }
  // Carries the old envelope switch over; SetEnvEnable settles it below.
  Write(m->chip, m->level, (regs_[m->chip][m->level] & 0x10) | (level & 0x0F));
  if (useEnv) {
    SetEnvelopePeriod(m->chip, ch, envFreq);
    // The shape follows the period because writing it restarts the envelope, which then runs with
    // the new period.
    Write(m->chip, m->envShape, envShape & 0x0F);
    SetEnvEnable(m->chip, ch, true);
  } else {
    SetEnvEnable(m->chip, ch, false);
  }
}

}  // namespace gq::patterndeck::mock
