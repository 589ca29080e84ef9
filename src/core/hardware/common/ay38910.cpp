/*
 * Plays a three-voice sound chip by turning register writes into commands for audio ports, a tone
 * port and a noise port for each voice. A caller drives it through SetControl: latch a register
 * number from the bus, then write or read that register. A write goes through setReg to WriteReg,
 * which hands it to an AYChannel, the keeper of a voice's on/off state, or straight to the engine
 * that issues port commands. The channels share that one engine by pointer, and its ports must be
 * looked up before the first channel is made.
 */
#include "core/hardware/common/ay38910.h"

#include <cmath>

#include "core/hardware/sonnetide/audio_ports.h"
#include "core/settings/settings.h"

namespace gq::hardware::common {

namespace ports = hardware::sonnetide;

namespace {
// Opcodes of the voices (get n, set n + 128).
constexpr int64_t RF_setVolume = 129, RF_setFrequency = 130, RF_setEnvelopeAttack = 131,
                  RF_setEnvelopeDecay = 132, RF_setEnvelopeSustain = 133,
                  RF_setEnvelopeRelease = 134, RF_setEnabled = 140, RF_setEnvShape = 141,
                  RF_setEnvShapeFreq = 142, RF_setEnvShapeEnabled = 143, RF_setColour = 144,
                  RF_setColourRatio = 145, RF_setIsColour = 146, RF_setPan = 147;

bool ValidVoice(int v) { return v >= 0 && v < 3; }
}  // namespace

// Builds the table once, from the top down: entry 31 is 1.0 and each lower entry is the one above
// divided by 1.1885022, so entry 30 is about 0.841.
const std::array<float, 32>& AYVolTable() {
  static const std::array<float, 32> table = [] {
    std::array<float, 32> t{};
    float v = 1.0f;
    for (int i = 31; i >= 0; --i) {
      t[static_cast<size_t>(i)] = v;
      v = static_cast<float>(v / 1.1885022);
    }
    // Division alone would leave about 0.005 here, so level 0 would not be fully silent.
    t[0] = 0;
    return t;
  }();
  return table;
}

// ---- engine ----

std::string AYSonnetideEngine::GetToneName(int n) const {
  // The chip index in the name keeps the ports of several chips apart: chip 1, voice 2 gives
  // "psgtones0c1v2".
  return "psgtones0c" + std::to_string(index) + "v" + std::to_string(n);
}
std::string AYSonnetideEngine::GetNoiseName(int n) const {
  return "psgnoise0c" + std::to_string(index) + "n" + std::to_string(n);
}

// Must run before any other engine call that sends commands, since those use the port ids looked
// up here.
void AYSonnetideEngine::Build() {
  for (int n = 0; n < 3; ++n)
    toneport[static_cast<size_t>(n)] = ports::GetAudioPort(GetToneName(n));
  for (int n = 0; n < 3; ++n)
    noiseport[static_cast<size_t>(n)] = ports::GetAudioPort(GetNoiseName(n));
  auto phases = [](int64_t port) {
    for (int64_t op : {RF_setEnvelopeAttack, RF_setEnvelopeDecay, RF_setEnvelopeSustain,
                       RF_setEnvelopeRelease}) {
      ports::CommandI(port, op, 0);
    }
  };
  for (const int64_t p : noiseport) {
    ports::CommandI(p, RF_setIsColour, 1);
    phases(p);
    ports::CommandF(p, RF_setFrequency, 1.0);
    ports::CommandF(p, RF_setVolume, 1.0);
  }
  for (size_t n = 0; n < 3; ++n) {
    const int64_t p = toneport[n];
    // The tone port is given the id of its voice's noise port as a colour source. Later calls then
    // only change the colour ratio to mix noise in.
    ports::CommandI(p, RF_setColour, static_cast<uint64_t>(noiseport[n]));
    ports::CommandF(p, RF_setColourRatio, 0);
    phases(p);
    ports::CommandF(p, RF_setFrequency, 1.0);
    ports::CommandF(p, RF_setVolume, 1.0);
  }
  CheckPan();
}

// The 16 levels use every second table entry: level 15 reads entry 30 (about 0.841), level 14
// entry 28 (about 0.596). Higher bits of the level are dropped.
void AYSonnetideEngine::SetToneVolume(int voice, int level) {
  if (!ValidVoice(voice)) return;
  ports::CommandF(toneport[static_cast<size_t>(voice)], RF_setVolume,
                  AYVolTable()[static_cast<size_t>(2 * (level & 15))]);
}

void AYSonnetideEngine::SetToneFreq(int voice, int64_t period) {
  if (!ValidVoice(voice)) return;
  // Period 0 counts as 1, which avoids a division by zero. With a clock of 1,000,000, period 250
  // gives 1,000,000 / (16 * 250) = 250 Hz.
  const int64_t p = period == 0 ? 1 : period;
  ports::CommandF(toneport[static_cast<size_t>(voice)], RF_setFrequency,
                  static_cast<double>(clock) / (16.0 * static_cast<double>(p)));
}

void AYSonnetideEngine::SetToneEnvEnabled(int voice, bool b) {
  if (ValidVoice(voice))
    ports::CommandI(toneport[static_cast<size_t>(voice)], RF_setEnvShapeEnabled, b ? 1 : 0);
}

void AYSonnetideEngine::SetToneEnvState(int voice, int shape) {
  if (ValidVoice(voice)) {
    ports::CommandI(toneport[static_cast<size_t>(voice)], RF_setEnvShape,
                    static_cast<uint64_t>(shape));
  }
}

void AYSonnetideEngine::SetToneEnvFreq(int voice, int64_t period) {
  if (!ValidVoice(voice)) return;
  const int64_t p = period == 0 ? 1 : period;
  // For a 16-bit period this equals 256 * period; bits above 16 are dropped. A larger period whose
  // low 16 bits are zero makes the divisor 0, and the check below then sends frequency 0.
  const double div =
      256.0 * static_cast<double>(p & 0xFF) + 65536.0 * static_cast<double>((p & 0xFF00) / 256);
  ports::CommandF(toneport[static_cast<size_t>(voice)], RF_setEnvShapeFreq,
                  div > 0 ? static_cast<double>(clock) / div : 0.0);
}

void AYSonnetideEngine::SetToneColour(int voice, double colour) {
  if (ValidVoice(voice))
    ports::CommandF(toneport[static_cast<size_t>(voice)], RF_setColourRatio, colour);
}

void AYSonnetideEngine::SetToneEnabled(int voice, bool b) {
  if (ValidVoice(voice))
    ports::CommandI(toneport[static_cast<size_t>(voice)], RF_setEnabled, b ? 1 : 0);
}

void AYSonnetideEngine::SetNoiseFreq(int voice, int64_t period) {
  if (!ValidVoice(voice)) return;
  const int64_t port = noiseport[static_cast<size_t>(voice)];
  ports::CommandF(port, RF_setVolume, 1.0);
  // The added 2 keeps the divisor above zero for period 0, which gives clock / 32.
  ports::CommandF(port, RF_setFrequency,
                  static_cast<double>(clock) / (16.0 * static_cast<double>(period + 2)));
}

// Sends the balance only when it differs from the last one sent. Chips with an index other than 0
// or 1 stay centred at 0. Channels call this from checkInst, so a changed setting is picked up at
// an Enable write, not at a volume or period write.
void AYSonnetideEngine::CheckPan() {
  double pan = 0;
  if (index == 0) pan = settings::MockingBoardPSG0Bal.load();
  if (index == 1) pan = settings::MockingBoardPSG1Bal.load();
  if (pan == lastPan && !std::isnan(pan)) return;
  for (const int64_t p : toneport) ports::CommandF(p, RF_setPan, pan);
  lastPan = pan;
}

// ---- channel ----

AYChannel::AYChannel(int64_t clock, int64_t sampleRate, int idx, AYSonnetideEngine* engine)
    : timed(clock, sampleRate), index(idx), r_(engine) {
  SetPeriod(1);
  checkInst();
}

void AYChannel::SetPeriod(int64_t p) {
  timed.SetPeriod(p);
  currentPeriod = p;
  r_->SetToneFreq(index, p);
}

void AYChannel::SetAmplitude(int value) {
  useEnvGen = (value & 0x10) != 0;
  r_->SetToneEnvEnabled(index, useEnvGen);
  // With bit 4 set the low bits are ignored and the stored amplitude stays: 0x1F only turns the
  // envelope on, while 0x0F turns it off and sets level 15.
  if (useEnvGen) return;
  amplitude = value & 15;
  r_->SetToneVolume(index, amplitude);
}

void AYChannel::SetActive(bool b) {
  active = b;
  checkInst();
}
void AYChannel::SetNoiseActive(bool b) {
  noiseActive = b;
  checkInst();
}
void AYChannel::SetNoisePeriod(int p) {
  nperiod = p;
  checkInst();
}

// Brings the voice's tone port in line with the two flags, sending nothing but pan if neither
// changed. Noise is heard through the tone port too, so the port stays enabled for noise alone;
// the colour ratio is 0 for tone, 0.5 for both and 1 for noise.
void AYChannel::checkInst() {
  r_->CheckPan();
  if (active == lastActive && noiseActive == lastNoiseActive) return;
  if (active) {
    r_->SetToneEnabled(index, true);
    r_->SetToneColour(index, noiseActive ? 0.5 : 0.0);
    r_->SetToneFreq(index, currentPeriod);
  } else if (noiseActive) {
    r_->SetToneEnabled(index, true);
    r_->SetToneColour(index, 1.0);
  } else {
    r_->SetToneEnabled(index, false);
    r_->SetToneColour(index, 0.0);
  }
  lastActive = active;
  lastNoiseActive = noiseActive;
}

void AYChannel::Reset() {
  timed.counter = 0;
  timed.period = 1;
  amplitude = 0;
  useEnvGen = active = noiseActive = false;
  checkInst();
  // Sent directly because checkInst skips its commands when the voice was already off.
  r_->SetToneEnvEnabled(index, false);
  r_->SetToneVolume(index, 0);
  r_->SetToneColour(index, 0.0);
}

// ---- chip ----

AY38910::AY38910(const std::string&, int base, int64_t clockspeed, int64_t sampleRate, int ddrMask,
                 int idx)
    : basereg(base),
      clock(clockspeed),
      rate(sampleRate),
      mask(ddrMask),
      index(idx),
      r(idx, clockspeed) {
  // Each channel's constructor already sends a frequency, so the ports have to exist first. Reset
  // comes last because it touches the channels and both kinds of generator.
  r.Build();
  for (int i = 0; i < 3; ++i) channels.push_back(std::make_unique<AYChannel>(clock, rate, i, &r));
  for (int i = 0; i < 3; ++i) {
    noiseGenerator.push_back(std::make_unique<AYNoiseGenerator>(clock, rate, i, &r));
  }
  envelopeGenerator = std::make_unique<AYEnvelopeGenerator>(clock, rate);
  Reset();
}

std::unique_ptr<AY38910> NewAY38910(const std::string& label, int base, int64_t clockspeed,
                                    int64_t sampleRate, int ddrMask, int index) {
  return std::make_unique<AY38910>(label, base, clockspeed, sampleRate, ddrMask, index);
}

void AY38910::SetControl(int val) {
  switch (val) {
    case aybcReset:
      Reset();
      break;
    case aybcRead:
      bus = ReadRegister(selectedReg);
      break;
    // Acts on the register latched earlier. A latched number of AYMaxReg or more makes a write do
    // nothing and a read put -1 on the bus.
    case aybcWrite:
      setReg(selectedReg, bus);
      break;
    case aybcLatch:
      selectedReg = bus & 0x1F;
      break;
    default:
      break;
  }
}

int AY38910::ReadRegister(int reg) const {
  if (reg < 0 || reg >= AYMaxReg) return -1;
  return regValues[static_cast<size_t>(reg)] & 0xFF;
}

std::vector<int> AY38910::State() const {
  std::vector<int> out(16);
  for (size_t i = 0; i < 16; ++i) out[i] = regValues[i] & 0xFF;
  return out;
}

void AY38910::Reset() {
  // Register 7 goes first: its bits are active low, so 255 turns off tone and noise on all voices
  // before the other registers change.
  for (int reg : {7, 13, 12, 11, 6, 8, 9, 10, 0, 1, 2, 3, 4, 5}) setReg(reg, reg == 7 ? 255 : 0);
  envelopeGenerator->timed.counter = 0;
  envelopeGenerator->SetPeriod(1);
  envelopeGenerator->SetShape(0);
  for (auto& c : channels) c->Reset();
  for (auto& n : noiseGenerator) {
    n->timed.counter = 0;
    n->timed.SetPeriod(1);
  }
}

void AY38910::SetRate(int64_t c, int64_t sampleRate) {
  for (auto& ch : channels) ch->timed.SetRate(c, sampleRate);
  for (auto& n : noiseGenerator) n->timed.SetRate(c, sampleRate);
  envelopeGenerator->timed.SetRate(c, sampleRate);
  // A rate change therefore also discards the sound settings held in registers 0 to 13.
  Reset();
}

void AY38910::setReg(int reg, int val) {
  if (reg < 0 || reg >= AYMaxReg) return;
  // Stored before WriteReg runs, because the period cases there read both halves back from
  // regValues.
  regValues[static_cast<size_t>(reg)] = val;
  WriteReg(reg, val & 0xFF);
}

void AY38910::WriteReg(int reg, int value) {
  // Joins a fine register and the coarse one right after it: coarse 1 and fine 44 give 300.
  // Writing either half applies the new period at once, with the other half as it last stood.
  auto pair = [&](int lo) {
    return static_cast<int64_t>(regValues[static_cast<size_t>(lo + 1)] & 0xFF) * 256 +
           (regValues[static_cast<size_t>(lo)] & 0xFF);
  };
  switch (reg) {
    case AFine:
    case ACoarse:
      channels[0]->SetPeriod(pair(AFine));
      break;
    case BFine:
    case BCoarse:
      channels[1]->SetPeriod(pair(BFine));
      break;
    case CFine:
    case CCoarse:
      channels[2]->SetPeriod(pair(CFine));
      break;
    case ANoisePeriod:
    case BNoisePeriod:
    case CNoisePeriod: {
      const int ch = reg == ANoisePeriod ? 0 : reg == BNoisePeriod ? 1 : 2;
      r.SetNoiseFreq(ch, value);
      noiseGenerator[static_cast<size_t>(ch)]->timed.counter = 0;
      break;
    }
    case Enable:
      for (int ch = 0; ch < 3; ++ch) {
        // A clear bit means on: bits 0 to 2 are tone, bits 3 to 5 noise. For 0x36, bits 0 and 3
        // are clear, so only voice 0 sounds, with both. If it was off, its colour ratio goes to 0
        // at the first call and to 0.5 at the second.
        channels[static_cast<size_t>(ch)]->SetActive((value & (1 << ch)) == 0);
        channels[static_cast<size_t>(ch)]->SetNoiseActive((value & (8 << ch)) == 0);
      }
      break;
    case AVol:
    case BVol:
    case CVol:
      channels[static_cast<size_t>(reg - AVol)]->SetAmplitude(value);
      break;
    case AEnvFine:
    case AEnvCoarse:
      r.SetToneEnvFreq(0, pair(AEnvFine));
      break;
    case BEnvFine:
    case BEnvCoarse:
      r.SetToneEnvFreq(1, pair(BEnvFine));
      break;
    case CEnvFine:
    case CEnvCoarse:
      r.SetToneEnvFreq(2, pair(CEnvFine));
      break;
    case AEnvShape:
      r.SetToneEnvState(0, value);
      break;
    case BEnvShape:
      r.SetToneEnvState(1, value);
      break;
    case CEnvShape:
      r.SetToneEnvState(2, value);
      break;
    default:
      break;
  }
  // The cases break instead of returning so that this also runs for register numbers the switch
  // ignores.
  if (cycles > 300 || reg == Enable) cycles = 0;
}

}  // namespace gq::hardware::common
