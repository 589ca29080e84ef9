#pragma once
// The numeric voice interface: opcode n (1 .. 19) reads a voice property into a 64-bit word, n +
// 128 writes it from the word. Words carry float bits, signed integers or flags as each property
// needs.

#include <cstdint>

namespace gq::sonnetide {

class RMachine;
class Voice;

enum Opcode : int64_t {
  RF_initFunc = 0,
  RF_getVolume = 1,
  RF_getFrequency,
  RF_getEnvelopeAttack,
  RF_getEnvelopeDecay,
  RF_getEnvelopeSustain,
  RF_getEnvelopeRelease,
  RF_getWaveform,
  RF_getLFOControl,
  RF_getLFOFreq,
  RF_getLFORatio,
  RF_getLFOWaveform,
  RF_getEnabled,
  RF_getEnvShape,
  RF_getEnvShapeFreq,
  RF_getEnvShapeEnabled,
  RF_getColour,
  RF_getColourRatio,
  RF_getIsColour,
  RF_getPan,
  RF_setVolume = 129,
  RF_setFrequency,
  RF_setEnvelopeAttack,
  RF_setEnvelopeDecay,
  RF_setEnvelopeSustain,
  RF_setEnvelopeRelease,
  RF_setWaveform,
  RF_setLFOControl,
  RF_setLFOFreq,
  RF_setLFORatio,
  RF_setLFOWaveform,
  RF_setEnabled,
  RF_setEnvShape,
  RF_setEnvShapeFreq,
  RF_setEnvShapeEnabled,
  RF_setColour,
  RF_setColourRatio,
  RF_setIsColour,
  RF_setPan,
};

uint64_t FloatWord(double f);
double WordFloat(uint64_t w);

// Runs opcode (taken modulo 256) on entry voice of the table and returns the word it leaves; a
// voice outside 0 .. 63, an empty entry or an empty opcode returns value unchanged.
uint64_t ExecuteOpcode(RMachine& r, int64_t voice, int64_t opcode, uint64_t value);
// VoiceSelect := v when entry v exists.
void SelectVoice(RMachine& r, int64_t v);
// The index of v among the 64 entries, or 999.
int64_t getVoiceIndex(const RMachine& r, const Voice* v);

}  // namespace gq::sonnetide

namespace gq::sonnetide {
class Mixer;
// ExecuteOpcode on the mixer's table of slot under the engine lock; value unchanged without one.
uint64_t ExecuteOpcode(Mixer& m, int64_t slot, int64_t voice, int64_t opcode, uint64_t value);
}  // namespace gq::sonnetide
