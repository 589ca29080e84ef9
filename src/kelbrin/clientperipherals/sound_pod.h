#pragma once
// The audio peripheral: owns the mixer, makes it the output's pull source, and offers the
// operations the shell and the machine's sound paths use. Voices are found by label in slot 0's
// table; an operation whose voice is missing does nothing.
//
// No caller waits without bound: a music buffer waits for room at most MusicWait and is dropped
// after it, and StopAudio ends every wait and the tone timer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "sonnetide/driver/output.h"
#include "sonnetide/mixer.h"

namespace gq::sonnetide {
class Instrument;
class Song;
}  // namespace gq::sonnetide

namespace gq::kelbrin::clientperipherals {

enum SonnetideCommand : uint64_t {
  RS_None = 0,
  RS_Instrument,
  RS_PlayNotes,
  RS_PlaySong,
  RS_StopSong,
  RS_PauseSong,
  RS_ResumeSong,
  RS_Sound,
};

// The voice of turtle sound channel 16..31: "speaker" for 16, "speaker1".."speaker15" after it.
std::string SpeakerLabel(int64_t channel);

// The service-bus kind that drops the queued PCM of slot 0.
inline constexpr int StopAudioKind = 152;

class SoundPod {
 public:
  using Clock = std::function<int64_t()>;  // nanoseconds of the Unix clock

  explicit SoundPod(Clock now = nullptr);
  ~SoundPod();
  SoundPod(const SoundPod&) = delete;
  SoundPod& operator=(const SoundPod&) = delete;

  // Opens Get(48000, 2) and starts it with the mixer as pull source.
  Status StartAudio();
  // The same on a given output (the test sink).
  Status StartAudio(std::shared_ptr<sonnetide::driver::Output> out);
  // Stops the output, the tone timer and every waiting caller.
  void StopAudio();

  sonnetide::Mixer& GetMixer() { return *mixer_; }

  // Drops the queued PCM of the sixteen sample voices, "musicl" and "musicr".
  void HandleStopAudio();

  void MakeTone(double freq, int64_t durationMs);
  void MakeCustomTone(double freq, int64_t durationMs);
  void PlaySound(double freq);
  void PlayNotes(const std::string& s);
  void RedefineInst(const std::string& s);
  void RedefineInstImmediate(const std::string& s);
  void ClickFreq(double usefreq);
  void CheckToneLevel();
  void Click(double usefreq);

  void PassWaveBuffer(int index, int channel, const std::vector<float>& data, bool loop,
                      int64_t rate);
  void PassMusicBuffer(int index, const std::vector<float>& data, bool loop, int64_t rate,
                       int64_t channels);
  void SetBlockingMode(int index, bool blocking);
  void LoadWAVE(int index, const std::string& data);
  Status LoadSong(const std::string& data);
  void StartSong();
  void StopSong();
  void SelectChannel(int64_t i);
  // Runs the script's trimmed lines through the control shell, as a whole: scripts from several
  // threads never interleave.
  void SendCommands(const std::string& s);
  // Runs one control block; its first word becomes 0.
  void Command(std::vector<uint64_t>& data);

  // Grows the buffer size by 64 (no output asks for it here).
  void Starved();
  int64_t BufferSize() const { return buffersize_.load(); }

  // How long a music buffer waits for room before it is dropped.
  std::chrono::milliseconds MusicWait{1000};

 private:
  std::shared_ptr<sonnetide::Voice> VoiceOf(const std::string& label) const;
  bool Queue(sonnetide::Voice& v, const std::vector<float>& data, bool loop, int64_t rate);
  void TimerLoop(std::stop_token stop);

  Clock now_;
  std::unique_ptr<sonnetide::Mixer> mixer_;
  // The mixer's adapter as the output's pull source.
  std::unique_ptr<sonnetide::driver::PullSource> source_;
  std::shared_ptr<sonnetide::driver::Output> output_;
  std::shared_ptr<sonnetide::Instrument> instTone_;
  std::shared_ptr<sonnetide::Song> song_;
  std::mutex songMu_;    // guards song_
  std::mutex scriptMu_;  // one script at a time
  std::mutex clickMu_;   // guards sam_ and lastSoundTick_
  std::atomic<int64_t> buffersize_{384};
  float sam_ = 0;
  int64_t lastSoundTick_ = 0;
  // A wave of channel 0 longer than one block is queued in order behind its first block.
  std::mutex waveMu_;

  std::stop_source stop_;
  std::mutex timerMu_;
  std::condition_variable_any timerCv_;
  std::chrono::steady_clock::time_point toneEnd_{};
  bool toneArmed_ = false;
  std::jthread timer_;
};

}  // namespace gq::kelbrin::clientperipherals
