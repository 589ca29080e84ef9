/*
 * Maps an opcode number to a small handler that reads or writes one property of a voice through a
 * single 64-bit word. MakeOps fills a 256-entry table at compile time; ExecuteOpcode picks the
 * entry, holds the voice's lock while the handler runs and returns the word. Get handlers
 * overwrite the word and set handlers leave it as passed in. A handler whose target object is
 * absent does nothing, so the caller gets its own word back. The Mixer form finds the table of a
 * slot first and then takes the same path.
 */
#include "sonnetide/opcodes.h"

#include <array>
#include <bit>
#include <cmath>

#include "sonnetide/envelope.h"
#include "sonnetide/lfo.h"
#include "sonnetide/mixer.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/voice.h"

namespace gq::sonnetide {

// Reinterprets the bits and does not convert the number: FloatWord(0.5) is 0x3FE0000000000000.
uint64_t FloatWord(double f) { return std::bit_cast<uint64_t>(f); }
double WordFloat(uint64_t w) { return std::bit_cast<double>(w); }

namespace {

using OpFunc = void (*)(RMachine&, Voice&, uint64_t&);

int64_t AsInt(uint64_t w) { return static_cast<int64_t>(w); }
uint64_t IntWord(int64_t i) { return static_cast<uint64_t>(i); }

// Null when oscillator 0 is missing, so both templates below test the result before use.
EnvelopeGenerator* ADSR(Voice& v) {
  Oscillator* o = v.GetOSC(0);
  return o ? o->GetEnvelope() : nullptr;
}

// The member pointer is a template argument, so each instantiation is a plain function that fits
// an OpFunc entry.
template <int64_t EnvelopeGenerator::*Field>
void GetPhase(RMachine&, Voice& v, uint64_t& w) {
  if (auto* e = ADSR(v)) w = IntWord(e->*Field);
}

// The field is written before the recalculation so that the new value is seen by it. Trigger
// follows each write, even one that stores the same value again.
template <int64_t EnvelopeGenerator::*Field>
void SetPhase(RMachine&, Voice& v, uint64_t& w) {
  auto* e = ADSR(v);
  if (!e) return;
  e->*Field = AsInt(w);
  // At 48000 samples a second this is 1000 / 48000, about 0.0208 ms. The test avoids a division by
  // zero; the old step then stays.
  if (e->SampleRate > 0) e->msPerSample = 1000.0 / static_cast<double>(e->SampleRate);
  e->RecalculateEnvelope();
  e->Trigger();
}

constexpr std::array<OpFunc, 256> MakeOps() {
  // Value-initialised, so a number that gets no handler below stays null, which ExecuteOpcode
  // tests for.
  std::array<OpFunc, 256> ops{};
  ops[RF_initFunc] = [](RMachine&, Voice& v, uint64_t& w) {
    v.volume = 0;
    v.SetFrequency(440);
    // Answers 1 whatever word came in.
    w = 1;
  };
  ops[RF_getVolume] = [](RMachine&, Voice& v, uint64_t& w) { w = FloatWord(v.volume); };
  ops[RF_setVolume] = [](RMachine&, Voice& v, uint64_t& w) { v.volume = WordFloat(w); };
  ops[RF_getFrequency] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* o = v.GetOSC(0)) w = FloatWord(o->Frequency);
  };
  ops[RF_setFrequency] = [](RMachine&, Voice& v, uint64_t& w) { v.SetFrequency(WordFloat(w)); };
  ops[RF_getEnvelopeAttack] = GetPhase<&EnvelopeGenerator::Attack>;
  ops[RF_setEnvelopeAttack] = SetPhase<&EnvelopeGenerator::Attack>;
  ops[RF_getEnvelopeDecay] = GetPhase<&EnvelopeGenerator::Decay>;
  ops[RF_setEnvelopeDecay] = SetPhase<&EnvelopeGenerator::Decay>;
  ops[RF_getEnvelopeSustain] = GetPhase<&EnvelopeGenerator::Sustain>;
  ops[RF_setEnvelopeSustain] = SetPhase<&EnvelopeGenerator::Sustain>;
  ops[RF_getEnvelopeRelease] = GetPhase<&EnvelopeGenerator::Release>;
  ops[RF_setEnvelopeRelease] = SetPhase<&EnvelopeGenerator::Release>;
  ops[RF_getWaveform] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* o = v.GetOSC(0)) w = IntWord(o->GetWaveform());
  };
  ops[RF_setWaveform] = [](RMachine&, Voice& v, uint64_t& w) {
    // A number without a generator of its own is stored, while the previous generator stays
    // selected.
    if (auto* o = v.GetOSC(0)) o->SetWaveform(static_cast<WAVEFORM>(AsInt(w)));
  };
  ops[RF_getLFOControl] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) w = IntWord(l->BoundControl);
  };
  ops[RF_setLFOControl] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) l->BoundControl = static_cast<LFOControlType>(AsInt(w));
  };
  ops[RF_getLFOFreq] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) w = FloatWord(l->Oscillator->Frequency);
  };
  ops[RF_setLFOFreq] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) {
      l->Oscillator->Frequency = WordFloat(w);
      // The frequency is written directly and not through SetFrequency, so the flag must be raised
      // here; without it GetAmplitude would keep the old cycle length.
      l->Oscillator->RealignFrequency = true;
    }
  };
  ops[RF_getLFORatio] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) w = FloatWord(l->MaxDeviation);
  };
  ops[RF_setLFORatio] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) l->MaxDeviation = WordFloat(w);
  };
  ops[RF_getLFOWaveform] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) w = IntWord(l->Oscillator->GetWaveform());
  };
  ops[RF_setLFOWaveform] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* l = v.GetLFO()) l->Oscillator->SetWaveform(static_cast<WAVEFORM>(AsInt(w)));
  };
  ops[RF_getEnabled] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* o = v.GetOSC(0)) w = o->Enabled ? 1 : 0;
  };
  ops[RF_setEnabled] = [](RMachine&, Voice& v, uint64_t& w) {
    if (auto* o = v.GetOSC(0)) o->Enabled = w != 0;
  };
  ops[RF_getEnvShape] = [](RMachine&, Voice& v, uint64_t& w) {
    if (v.ENV) w = IntWord(v.ENV->Shape);
  };
  ops[RF_setEnvShape] = [](RMachine&, Voice& v, uint64_t& w) {
    if (v.ENV) v.ENV->SetShape(AsInt(w));
  };
  ops[RF_getEnvShapeFreq] = [](RMachine&, Voice& v, uint64_t& w) {
    if (v.ENV) w = FloatWord(static_cast<double>(v.ENV->frequency));
  };
  ops[RF_setEnvShapeFreq] = [](RMachine&, Voice& v, uint64_t& w) {
    const auto f = static_cast<float>(WordFloat(w));
    // NaN fails f > 0 and is dropped together with zero and negative values. An unchanged value
    // asks for no recalculation, and the comparison comes after the narrowing, so doubles that
    // round to the same float count as equal.
    if (v.ENV && f > 0 && f != v.ENV->frequency) {
      v.ENV->frequency = f;
      v.ENV->RequestRecalculate = true;
    }
  };
  ops[RF_getEnvShapeEnabled] = [](RMachine&, Voice& v, uint64_t& w) {
    if (v.ENV) w = v.ENV->Enabled ? 1 : 0;
  };
  ops[RF_setEnvShapeEnabled] = [](RMachine&, Voice& v, uint64_t& w) {
    if (v.ENV) v.ENV->Enabled = w != 0;
  };
  ops[RF_getColour] = [](RMachine& r, Voice& v, uint64_t& w) {
    // A colour voice that has left the table gives 999, while no colour at all leaves the word
    // alone.
    if (auto c = v.GetColour()) w = IntWord(getVoiceIndex(r, c.get()));
  };
  ops[RF_setColour] = [](RMachine& r, Voice& v, uint64_t& w) {
    const int64_t i = AsInt(w);
    // An index outside the table and the index of an empty entry both pass null, which clears the
    // colour.
    v.SetColour(i >= 0 && i < RMachineMaxVoices ? r.Voices[static_cast<size_t>(i)] : nullptr);
  };
  ops[RF_getColourRatio] = [](RMachine&, Voice& v, uint64_t& w) {
    w = FloatWord(static_cast<double>(v.GetColourRatio()));
  };
  ops[RF_setColourRatio] = [](RMachine&, Voice& v, uint64_t& w) {
    v.SetColourRatio(static_cast<float>(WordFloat(w)));
  };
  ops[RF_getIsColour] = [](RMachine&, Voice& v, uint64_t& w) { w = v.GetIsColour() ? 1 : 0; };
  ops[RF_setIsColour] = [](RMachine&, Voice& v, uint64_t& w) { v.SetIsColour(w != 0); };
  ops[RF_getPan] = [](RMachine&, Voice& v, uint64_t& w) { w = FloatWord(v.Pan); };
  ops[RF_setPan] = [](RMachine&, Voice& v, uint64_t& w) { v.Pan = WordFloat(w); };
  return ops;
}

constexpr std::array<OpFunc, 256> kOps = MakeOps();

}  // namespace

uint64_t ExecuteOpcode(RMachine& r, int64_t voice, int64_t opcode, uint64_t value) {
  if (voice < 0 || voice >= RMachineMaxVoices) return value;
  // The mask keeps the index inside the table for every int64_t: 385 becomes 129, RF_setVolume,
  // and -1 becomes 255, an empty entry.
  const OpFunc f = kOps[static_cast<size_t>(opcode & 0xFF)];
  // Holding a shared pointer of its own keeps the voice alive until the call ends, even if the
  // table entry is replaced meanwhile.
  std::shared_ptr<Voice> v = r.Voices[static_cast<size_t>(voice)];
  if (!v || !f) return value;
  // Declared after v, so the lock is released before this reference to the voice is dropped.
  auto lock = v->Lock();
  f(r, *v, value);
  return value;
}

// A bad index or an empty entry leaves the current selection as it was.
void SelectVoice(RMachine& r, int64_t v) {
  if (v >= 0 && v < RMachineMaxVoices && r.Voices[static_cast<size_t>(v)]) r.VoiceSelect = v;
}

// Compares addresses, and the first match wins. A null v matches the first empty entry instead of
// giving 999, so RF_getColour calls this only when a colour exists.
int64_t getVoiceIndex(const RMachine& r, const Voice* v) {
  for (size_t i = 0; i < r.Voices.size(); ++i) {
    if (r.Voices[i].get() == v) return static_cast<int64_t>(i);
  }
  return 999;
}

}  // namespace gq::sonnetide

namespace gq::sonnetide {
uint64_t ExecuteOpcode(Mixer& m, int64_t slot, int64_t voice, int64_t opcode, uint64_t value) {
  // Taken before the table is looked up and held until the handler is done. The inner call takes
  // the voice's lock while this one is held, so the two must be able to nest on one thread.
  auto lock = m.Lock();
  RMachine* r = m.Slot(slot);
  return r ? ExecuteOpcode(*r, voice, opcode, value) : value;
}
}  // namespace gq::sonnetide
