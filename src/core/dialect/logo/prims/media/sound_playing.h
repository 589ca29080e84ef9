#pragma once
// Playing the stored sounds and the tones: playsound and loopsound on the turtle sound channels,
// stopsound, quiet, beep, toot (tone) and noise on the mixer's voices, say, setvolume, the audio
// wait switches, and the clearing handlers of images, models and the caught side.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// Decoded samples of one sound: the first channel of each frame times the volume.
struct SoundSamples {
  std::vector<float> Samples;
  int64_t Rate = 0;
  std::chrono::nanoseconds Length() const;
};
// Decodes WAV or Ogg Vorbis by the first bytes; the decoder's error otherwise.
Result<SoundSamples> DecodeSound(const std::vector<uint8_t>& bytes, float volume);

// The turtle's volume times its fading factor against the camera turtle.
float EffectiveVolume(LogoDriver& d, types::Turtle& t);
// Louder than the squelch level, compared in single precision.
bool Audible(float volume);

// The mixer scripts of a tone or noise voice: start with the instrument and level, and silence.
std::string ToneScript(bool noise, int64_t voice, int64_t lengthMs, int64_t freq, float volume);
std::string SilenceScript(bool noise, int64_t voice);
// D units of 16 ms, saturated, none below 0.
int64_t ToneLengthMs(int64_t units);

// Modes of the sound command class that play: "play", "loop", "stop", "stopall", "beep".
Status RunSoundPlayMode(LogoDriver& d, types::Turtle& t, const std::string& mode,
                        const std::string* name);

void BindSoundPlayPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
