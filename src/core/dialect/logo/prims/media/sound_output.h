#pragma once
// Where the sound primitives send what they play: sample buffers for a channel of the slot,
// control scripts for the mixer, the console beep and the speech program. The default hands
// samples to the slot's interpreter, scripts to the machine's audio ports, the beep to the
// console and speech to a runner of the system's "say" program; tests install their own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gq::decoding {
class Playable;
}

namespace gq::logo {

class LogoDriver;

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Replaces whatever the channel had queued; nothing without an interpreter.
  virtual void PassWaveBufferNB(LogoDriver& d, int64_t channel, const std::vector<float>& samples,
                                bool loop, int64_t rate);
  // One control script for the mixer; dropped while no audio engine listens.
  virtual void SendScript(const std::string& script);
  // The console beep: the beep sound, or the 933 Hz tone.
  virtual void Beep(LogoDriver& d, bool noblock);
  // Speaks the text; returns at once.
  virtual void Say(const std::string& text);
  // The music voices of the slot, for background music; blocks go nowhere without an
  // interpreter.
  virtual std::shared_ptr<decoding::Playable> MusicOutput(LogoDriver& d);
};

// The process-wide output; none puts the default back.
std::shared_ptr<SoundOutput> SOUNDOUTPUT();
void SetSoundOutput(std::shared_ptr<SoundOutput> out);

}  // namespace gq::logo
