/*
 * Routes what the sound primitives play: sample blocks and music go to the driver's interpreter,
 * scripts to the audio ports and text to the speech runner. One output serves the whole process,
 * guarded by a mutex. Callers get it as a shared pointer, so an output in use stays alive when
 * another is installed.
 */
#include "core/dialect/logo/prims/media/sound_output.h"

#include <mutex>
#include <thread>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/media/speech_runner.h"
#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/sonnetide/audio_ports.h"
#include "core/interfaces/interpretable.h"
#include "decoding/decoding.h"

namespace gq::logo {

void SoundOutput::PassWaveBufferNB(LogoDriver& d, int64_t channel,
                                   const std::vector<float>& samples, bool loop, int64_t rate) {
  if (EntOf(d)) EntOf(d)->PassWaveBufferNB(channel, samples, loop, rate);
}

void SoundOutput::SendScript(const std::string& script) { hardware::sonnetide::CommandS(script); }

void SoundOutput::Beep(LogoDriver& d, bool noblock) {
  if (EntOf(d)) {
    apple2helpers::Beep(*EntOf(d), noblock);
  } else {
    // Without an interpreter the beep still takes 100 ms, whatever noblock says.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void SoundOutput::Say(const std::string& text) { (void)Speech().Say(text); }

namespace {

// The interpreter's music voices. The interpreter outlives the music: its teardown stops the
// music store's players before it goes.
class InterpreterMusic final : public decoding::Playable {
 public:
  explicit InterpreterMusic(interfaces::Interpretable* e) : e_(e) {}
  std::pair<float, bool> GetMusicVolume() override {
    // Without an interpreter the music sees full volume and false as the second value.
    return e_ ? e_->GetMusicVolume() : std::pair<float, bool>{1.0f, false};
  }
  void PassMusicBufferNB(const std::vector<float>& data, bool loop, int64_t rate,
                         int64_t channels) override {
    if (e_) e_->PassMusicBufferNB(data, loop, rate, channels);
  }
  void SetMusicVolume(float v, bool locked) override {
    if (e_) e_->SetMusicVolume(v, locked);
  }

 private:
  interfaces::Interpretable* e_;
};

}  // namespace

std::shared_ptr<decoding::Playable> SoundOutput::MusicOutput(LogoDriver& d) {
  return std::make_shared<InterpreterMusic>(EntOf(d));
}

namespace {
std::mutex outputMu;
// Built on first use; both callers hold outputMu while they use the returned reference.
std::shared_ptr<SoundOutput>& OutputSlot() {
  static std::shared_ptr<SoundOutput> out = std::make_shared<SoundOutput>();
  return out;
}
}  // namespace

std::shared_ptr<SoundOutput> SOUNDOUTPUT() {
  std::lock_guard lock(outputMu);
  return OutputSlot();
}

void SetSoundOutput(std::shared_ptr<SoundOutput> out) {
  std::lock_guard lock(outputMu);
  // The slot is never left empty: a null argument installs a fresh default, so callers of
  // SOUNDOUTPUT need no null check.
  OutputSlot() = out ? std::move(out) : std::make_shared<SoundOutput>();
}

}  // namespace gq::logo
