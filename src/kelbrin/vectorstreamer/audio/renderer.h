#pragma once
// The offline note renderer: a waveform tone synthesised into samples and wrapped as a 16-bit mono
// WAV file, and a Logo note word or list spread over voices as one note string per voice. It keeps
// no state between calls; every tone is made on a fresh voice of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/types/token.h"
#include "sonnetide/voice.h"

namespace gq::audio {

using sonnetide::WAVEFORM;

// The renderer's voice: the engine's voice with the renderer's note-word interpreter. Its note
// lengths follow the music-tempo setting; notes are rounded down to whole cycles; rests with a
// length digit silence the voice until the next note or volume word.
class RenderVoice : public sonnetide::Voice {
 public:
  RenderVoice(const std::string& label, int64_t sampleRate, WAVEFORM osc, double volume);

  void HandleNotes() override;
  int64_t TicksForNoteLength(int64_t noteLength) override;
  int64_t TicksForNoteLengthFreq(int64_t noteLength);

  double NoteVolume = 1.0;
  int64_t RestLength = 0;
  bool NoteIsRest = false;
};

std::shared_ptr<RenderVoice> NewVoice(const std::string& label, int64_t sampleRate, WAVEFORM osc,
                                      double volume);

// The samples of one tone. Empty for a kind outside 1 .. 11, a rate of 0 or above 1,000,000,000
// and a negative duration; at most ten minutes of samples.
std::vector<float> Generate(WAVEFORM wf, int64_t freq, int64_t sampleRate,
                            std::chrono::nanoseconds duration);
std::vector<float> SamplesForDuration(sonnetide::Oscillator& osc,
                                      std::chrono::nanoseconds duration);
// Generate wrapped as WAV bytes: 44-byte header, samples at +-16,383 full scale.
std::string SimpleWaveSound(WAVEFORM wf, int64_t freq, int64_t sampleRate,
                            std::chrono::nanoseconds duration);

// The most voices a note list is spread over; longer chords lose their extra notes.
inline constexpr size_t kMaxVoiceStreams = 64;

std::vector<std::string> GetVoiceStreams(const types::Token& notes);

}  // namespace gq::audio
