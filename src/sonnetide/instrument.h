#pragma once
// The instrument text: a short line that sets up a voice as a whole, parsed once into an
// Instrument and applied to any voice any number of times. Sections split at ";" (oscillator 0,
// then 1; a third is ignored), items at ":", key and value at "=". Keys are exact capitals; values
// are case-free; only the space character is trimmed. The additive and FM operator lists hold at
// most 64 operators each.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sonnetide/waveform.h"

namespace gq::sonnetide {

class Voice;

using StringParams = std::map<std::string, std::string>;

class Instrument {
 public:
  void Process(const std::string& spec);
  // Resets the voice to the instrument's settings and re-triggers both oscillator envelopes. With
  // `clear` (the engine's form) the voice's filters and LFO are removed first.
  void Apply(Voice& voice, bool clear = true) const;

  int64_t oNum = 0;
  std::array<StringParams, 2> params;
};

std::shared_ptr<Instrument> NewInstrument(const std::string& spec);

// The "WAVE" word table: SAWTOOTH, SQUARE, PULSE, NOISE, TRIANGLE, CUSTOM, BUZZER, TRISAW, FM,
// ADD; every other word SINE.
WAVEFORM AsWAVEFORM(std::string_view name);
std::vector<int64_t> AsIntArray(std::string_view text);
std::vector<double> AsFloatArray(std::string_view text);
double AsDouble(std::string_view text);
// True with the value when the text reads as a decimal floating-point number.
bool ReadDouble(std::string_view text, double& out);

inline constexpr int numVOICES = 8;

using InstrumentRef = std::shared_ptr<Instrument>;
using VoiceRef = std::shared_ptr<Voice>;

struct InstrumentPack {
  std::array<double, numVOICES> Frequency;
  std::array<double, numVOICES> Volume;
  std::array<double, numVOICES> Panning;
  int64_t Count = 0;
  std::array<InstrumentRef, numVOICES> Instrument;
  std::array<VoiceRef, numVOICES> Voice;

  InstrumentPack();
  // Entries beyond numVOICES are ignored.
  void Add(const VoiceRef& voice, const InstrumentRef& instrument, double frequency, double volume,
           double panning);
  void Apply();
};

inline InstrumentPack NewInstrumentPack() { return InstrumentPack(); }

}  // namespace gq::sonnetide
