/*
 * Turns requests for tones, clicks, notes, songs and sample buffers into changes on the voices of
 * a sonnetide mixer, from which an audio output pulls stereo samples. A method looks up its voice
 * by label in mixer slot 0 and does nothing if it is absent; pitch and volume change under that
 * voice's lock. A background thread silences the "beep" voice when a timed tone ends. Separate
 * mutexes guard the tone timer, click state, song, wave loading and scripts. Command unpacks word
 * arrays and calls the same methods.
 */
#include "kelbrin/clientperipherals/sound_pod.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "core/settings/settings.h"
#include "decoding/decoding.h"
#include "log/log.h"
#include "sonnetide/control/shell.h"
#include "sonnetide/instrument.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/song.h"
#include "sonnetide/voice.h"
#include "sonnetide/waveform.h"
#include "utils/lines.h"

namespace gq::kelbrin::clientperipherals {

using sonnetide::Voice;

namespace {

int64_t UnixNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Lets the output pull from the mixer through the driver's interface. It holds only a reference,
// so the mixer must outlive it.
class MixerSource final : public sonnetide::driver::PullSource {
 public:
  explicit MixerSource(sonnetide::Mixer& m) : m_(m) {}
  void FillStereo(float* b, size_t n) override { m_.FillStereo(b, n); }

 private:
  sonnetide::Mixer& m_;
};

// A null result means the voice cannot take raw samples; callers treat that as a reason to skip
// the voice.
sonnetide::WaveformCUSTOM* Custom(Voice& v) {
  sonnetide::Oscillator* o = v.GetOSC(0);
  return o ? o->GetWfCUSTOM() : nullptr;
}

// Takes the voice's lock itself, as SetVolume does. Code that already holds the lock, such as
// ClickFreq, triggers the oscillator directly.
void TriggerFirst(Voice& v) {
  auto l = v.Lock();
  if (sonnetide::Oscillator* o = v.GetOSC(0); o && o->GetEnvelope()) o->Trigger();
}

void SetVolume(Voice& v, double vol) {
  auto l = v.Lock();
  v.volume = vol;
}

// A code point word as UTF-8; beyond U+10FFFF or a surrogate it is U+FFFD.
void AppendRune(std::string& out, uint64_t c) {
  // The replacement value falls into the three-byte branch below, so bad input still yields
  // well-formed UTF-8.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example 0x20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string SpeakerLabel(int64_t channel) {
  // The machine's sample voices are "speaker" and "speaker1".."speaker15": there is no
  // "speaker0", so channel 16 shares the key-click voice.
  if (channel == 16) return "speaker";
  // Channel 17 gives "speaker1" and 31 gives "speaker15"; callers keep the channel within 16..31.
  return fmt::format("speaker{}", channel - 16);
}

SoundPod::SoundPod(Clock now)
    : now_(now ? std::move(now) : Clock(UnixNanos)), mixer_(sonnetide::NewMixer()) {
  source_ = std::make_unique<MixerSource>(*mixer_);
  // The thread starts in the body, once the members are constructed, because TimerLoop uses the
  // lock, the condition and the mixer straight away.
  timer_ = std::jthread([this](std::stop_token stop) { TimerLoop(stop); });
}

SoundPod::~SoundPod() {
  // Detaching comes first, so the output no longer refers to the source when that is destroyed.
  if (output_) output_->SetPullSource(nullptr);
  StopAudio();
  timer_.request_stop();
  timerCv_.notify_all();
  // Joining here, and not in the member's own destructor, ends the thread before any member it
  // uses goes away.
  if (timer_.joinable()) timer_.join();
}

Status SoundPod::StartAudio() {
  auto out = sonnetide::driver::Get(48000, 2);
  if (!out) return std::unexpected(out.error());
  return StartAudio(*out);
}

Status SoundPod::StartAudio(std::shared_ptr<sonnetide::driver::Output> out) {
  if (!out) return Fail("no audio output");
  // Each start goes back to 384; every Starved call then adds 64, so the first one logs 448.
  buffersize_ = 384;
  output_ = std::move(out);
  // The source is set before Start so that the first pull already finds it.
  output_->SetPullSource(source_.get());
  output_->Start();
  return {};
}

void SoundPod::Starved() {
  const int64_t size = buffersize_ += 64;
  log::Verbosef("* Growing audio buffer to %d because openal says so...\n", static_cast<int>(size));
}

void SoundPod::StopAudio() {
  // The stop request comes before the output is stopped, so a caller waiting in PassMusicBuffer
  // wakes at once and does not sit out its deadline.
  stop_.request_stop();
  if (output_) output_->Stop();
  std::lock_guard lock(timerMu_);
  toneArmed_ = false;
  timerCv_.notify_all();
}

std::shared_ptr<Voice> SoundPod::VoiceOf(const std::string& label) const {
  return mixer_->FindVoice(0, label);
}

// Drops samples still queued on the music voices and on the sixteen speaker channels. The cassette
// voice is not in the list and keeps its queue.
void SoundPod::HandleStopAudio() {
  std::vector<std::string> labels = {"musicl", "musicr"};
  for (int64_t c = 16; c <= 31; ++c) labels.push_back(SpeakerLabel(c));
  for (const auto& l : labels) {
    if (auto v = VoiceOf(l); v && Custom(*v)) Custom(*v)->Drop();
  }
}

void SoundPod::TimerLoop(std::stop_token stop) {
  std::unique_lock lock(timerMu_);
  while (!stop.stop_requested()) {
    if (!toneArmed_) {
      timerCv_.wait(lock, stop, [&] { return toneArmed_; });
      continue;
    }
    // The end time is copied so that the wait can notice a newer tone: if toneEnd_ no longer
    // equals the copy, the loop starts again with the new end.
    const auto end = toneEnd_;
    if (timerCv_.wait_until(lock, stop, end, [&] { return !toneArmed_ || toneEnd_ != end; })) {
      continue;  // re-armed by a newer tone, or disarmed
    }
    // A stop request makes the wait return false just as a timeout does, so the two must be told
    // apart here.
    if (stop.stop_requested()) break;
    toneArmed_ = false;
    lock.unlock();
    // An exception leaving a thread function would end the whole program, so it is caught and
    // logged.
    try {
      if (auto v = VoiceOf("beep")) SetVolume(*v, 0);
    } catch (...) {
      log::Println("tone timer failed");
    }
    lock.lock();
  }
}

void SoundPod::MakeTone(double freq, int64_t durationMs) {
  auto v = VoiceOf("beep");
  if (!v) return;
  // Keeps the length between 0 and 60 seconds, for both the envelope text and the timer. A length
  // of 250 gives "ADSR=0,0,250,1".
  durationMs = std::clamp<int64_t>(durationMs, 0, 60'000);
  {
    auto l = v->Lock();
    sonnetide::NewInstrument(fmt::format("WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,{},1", durationMs))
        ->Apply(*v);
    v->SetFrequency(freq);
    v->volume = 0.5;
  }
  std::lock_guard lock(timerMu_);
  // The steady clock keeps the tone's length right when the system time is changed. The notify
  // below also wakes a loop that is waiting on an older end.
  toneEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
  toneArmed_ = true;
  timerCv_.notify_all();
}

// Unlike MakeTone, this keeps the voice's current instrument and leaves the tone timer as it is.
void SoundPod::MakeCustomTone(double freq, int64_t) {
  if (auto v = VoiceOf("beep")) {
    auto l = v->Lock();
    v->SetFrequency(freq);
    v->volume = 0.5;
  }
}

void SoundPod::PlaySound(double freq) {
  if (auto v = VoiceOf("tone")) {
    auto l = v->Lock();
    v->SetFrequency(freq);
    v->volume = 0.5;
  }
}

void SoundPod::PlayNotes(const std::string& s) {
  auto v = VoiceOf("tone");
  if (!v) return;
  {
    // A playing song is paused before notes are added. The block releases the song lock before the
    // voice lock is taken, so the two are not held together.
    std::lock_guard lock(songMu_);
    if (song_) song_->SetPlaying(false);
  }
  auto l = v->Lock();
  v->AddNoteStream(s);
  v->volume = 0.5;
}

void SoundPod::RedefineInst(const std::string& s) {
  if (auto v = VoiceOf("tone")) v->AddInstrumentChange(s);
}

void SoundPod::RedefineInstImmediate(const std::string& s) {
  auto v = VoiceOf("tone");
  if (!v) return;
  // The "tone" voice's lock also guards instTone_, here and in ClickFreq. Once it is set,
  // ClickFreq no longer installs its default pulse.
  auto l = v->Lock();
  instTone_ = sonnetide::NewInstrument(s);
  instTone_->Apply(*v);
}

void SoundPod::ClickFreq(double usefreq) {
  auto v = VoiceOf("tone");
  if (v) {
    auto l = v->Lock();
    sonnetide::Oscillator* o = v->GetOSC(0);
    if (!instTone_) {
      instTone_ = sonnetide::NewInstrument("WAVE=PULSE:VOLUME=1.0:ADSR=0,0,100,0");
      instTone_->Apply(*v);
      // Applying an instrument may change the voice's oscillators, so the pointer is fetched again
      // before use.
      o = v->GetOSC(0);
      if (o && o->GetEnvelope()) o->Trigger();
    }
    // Frequencies of 10 or less and repeats of the current one leave the oscillator alone. A voice
    // that CheckToneLevel has silenced is turned up and triggered again.
    if (o && usefreq > 10 && o->Frequency != usefreq) {
      o->Frequency = usefreq;
      o->RealignFrequency = true;
      if (v->volume == 0) {
        v->volume = 0.5;
        if (o->GetEnvelope()) o->Trigger();
      }
    }
  }
  std::lock_guard lock(clickMu_);
  // The time is noted even when the voice is missing or the frequency was ignored; CheckToneLevel
  // measures from here.
  lastSoundTick_ = now_();
}

void SoundPod::CheckToneLevel() {
  int64_t duration;
  {
    std::lock_guard lock(clickMu_);
    // The default clock is wall time and can step backwards, so the distance is taken without its
    // sign.
    duration = std::llabs(now_() - lastSoundTick_);
  }
  // Avoids a division by zero when both readings are equal; 1000 ns counts as a very high
  // frequency, so the voice stays on.
  if (duration == 0) duration = 1000;
  // Treats the gap as half a period. A gap of 250 ms gives 2 and keeps the voice on; one
  // nanosecond more is cut to 1 and mutes it.
  const int64_t freq = 1'000'000'000 / (2 * duration);
  auto v = VoiceOf("tone");
  if (!v) return;
  auto l = v->Lock();
  if (freq < 2 && v->volume > 0) {
    v->volume = 0;
  } else if (freq >= 2 && v->volume == 0) {
    v->volume = 0.5;
  }
}

void SoundPod::Click(double) {
  std::vector<float> samples(4);
  {
    std::lock_guard lock(clickMu_);
    // Each click starts with the opposite sign of the one before.
    if (sam_ == 0) sam_ = -1;
    // From 0 the first click is 1, -1, 1, -1 and the next is -1, 1, -1, 1.
    sam_ = -sam_;
    float v = sam_;
    for (float& s : samples) {
      s = v;
      v = -v;
    }
  }
  PassWaveBuffer(0, 0, samples, false, 48000);
}

// False means the voice has no custom waveform or Stimulate refused the data; callers then leave
// volume and envelope alone.
bool SoundPod::Queue(Voice& v, const std::vector<float>& data, bool loop, int64_t rate) {
  sonnetide::WaveformCUSTOM* c = Custom(v);
  return c && c->Stimulate(data, loop, false, rate, stop_.get_token());
}

void SoundPod::PassWaveBuffer(int index, int channel, const std::vector<float>& data, bool loop,
                              int64_t rate) {
  if (index != 0) return;
  std::string label;
  if (channel == 0) {
    label = "speaker";
  } else if (channel == 1) {
    label = "cassette";
  } else if (channel >= 16 && channel <= 31) {
    label = SpeakerLabel(channel);
  } else {
    return;
  }
  auto v = VoiceOf(label);
  if (!v) return;
  sonnetide::WaveformCUSTOM* c = Custom(*v);
  if (!c) return;
  // New sound replaces whatever is queued, except on the cassette voice, where buffers follow one
  // another until more than two are waiting.
  if (channel != 1 || c->Waiting() > 2) c->Drop();
  if (!Queue(*v, data, loop, rate)) return;
  SetVolume(*v, settings::SpeakerVolume[index].load());
  TriggerFirst(*v);
}

void SoundPod::PassMusicBuffer(int index, const std::vector<float>& data, bool loop, int64_t rate,
                               int64_t channels) {
  if (index != 0) return;
  auto l = VoiceOf("musicl");
  auto r = VoiceOf("musicr");
  if (!l || !r || !Custom(*l) || !Custom(*r)) return;
  if (channels != 1 && channels != 2) return;
  // The device paces the caller; a stream that renders nothing must not hold it for ever.
  const auto deadline = std::chrono::steady_clock::now() + MusicWait;
  const std::stop_token stop = stop_.get_token();
  std::mutex m;
  std::condition_variable_any cv;
  // Only the left voice is watched, since both sides are given equal amounts. If the deadline or a
  // stop comes first, this buffer is discarded.
  while (Custom(*l)->Waiting() > 2) {
    if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) return;
    std::unique_lock lock(m);
    // Nothing notifies this local condition: it serves as a 5 ms sleep that a stop request can cut
    // short.
    cv.wait_for(lock, stop, std::chrono::milliseconds(5), [] { return false; });
  }
  // The music voices start silent; the player has scaled the samples by the music volume
  // already, so a voice that is handed music plays it at full level.
  auto play = [&](Voice& v, const std::vector<float>& samples) {
    if (!Queue(v, samples, loop, rate)) return;
    SetVolume(v, 1.0);
    TriggerFirst(v);
  };
  if (channels == 1) {
    play(*l, data);
    play(*r, data);
    return;
  }
  // Stereo data is interleaved left, right. An odd last sample is left out: 7 values give 3 pairs.
  const size_t half = data.size() / 2;
  std::vector<float> left(half), right(half);
  for (size_t i = 0; i < half; ++i) {
    left[i] = data[2 * i];
    right[i] = data[2 * i + 1];
  }
  play(*l, left);
  play(*r, right);
}

void SoundPod::SetBlockingMode(int index, bool blocking) {
  if (index != 0) return;
  if (auto v = VoiceOf("speaker"); v && Custom(*v)) {
    auto l = v->Lock();
    Custom(*v)->Blocking = blocking;
  }
}

void SoundPod::LoadWAVE(int index, const std::string& data) {
  if (data.size() < 4 || data.compare(0, 4, "RIFF") != 0) return;
  auto dec = decoding::NewAudio(data);
  if (!dec) return;
  const int64_t ch = (*dec)->Channels();
  if (ch <= 0) return;
  auto samples = (*dec)->Samples();
  if (!samples) return;
  const auto& all = *samples;
  const size_t stride = static_cast<size_t>(ch);
  const size_t frames = all.size() / stride;
  constexpr size_t kBlock = 48000;
  // Held for the whole load so that blocks of two files cannot mix in the queue.
  std::lock_guard lock(waveMu_);
  auto v = VoiceOf("speaker");
  // 100000 frames go out as 48000, 48000 and 4000. The test for 0 lets an empty file run once,
  // which passes an empty block and so still drops what was queued.
  for (size_t start = 0; start < frames || start == 0; start += kBlock) {
    const size_t n = std::min(kBlock, frames - start);
    std::vector<float> block(n);
    // Only the first channel is played; the stride skips the others.
    for (size_t i = 0; i < n; ++i) block[i] = all[(start + i) * stride];
    if (start == 0) {
      PassWaveBuffer(index, 0, block, false, (*dec)->SampleRate());
    } else if (v && index == 0) {
      // Later blocks queue behind the first instead of replacing it.
      if (!Queue(*v, block, false, (*dec)->SampleRate())) return;
    }
    if (n == 0) break;
  }
}

Status SoundPod::LoadSong(const std::string& data) {
  auto song = std::make_shared<sonnetide::Song>();
  std::istringstream in(data);
  // Parsing happens before the lock is taken, and a failed load returns early, so the current song
  // stays in place.
  if (auto st = song->LoadReader(in); !st) return st;
  std::lock_guard lock(songMu_);
  song_ = std::move(song);
  return {};
}

void SoundPod::StartSong() {
  std::lock_guard lock(songMu_);
  // A song with an empty order has nothing to play and is not started.
  if (song_ && !song_->GetOrder().empty()) song_->Start();
}

void SoundPod::StopSong() {
  std::lock_guard lock(songMu_);
  if (song_) song_->SetPlaying(false);
}

void SoundPod::SelectChannel(int64_t i) {
  auto l = mixer_->Lock();
  mixer_->SlotSelect = i;
}

void SoundPod::SendCommands(const std::string& s) {
  // Held across all lines, so two scripts run one after the other and do not interleave.
  std::lock_guard lock(scriptMu_);
  for (std::string line : utils::SplitLines(s)) {
    const size_t a = line.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    // Only spaces are trimmed. The last search cannot fail, because a non-space was found above.
    line = line.substr(a, line.find_last_not_of(' ') - a + 1);
    sonnetide::control::ShellProcess(*mixer_, line);
  }
}

// Word 0 is the command; for text commands word 1 is the length and the characters follow, one per
// word. A command that is too short returns early and leaves word 0 as it was.
void SoundPod::Command(std::vector<uint64_t>& data) {
  if (data.empty()) return;
  auto text = [&](bool bytes) -> std::optional<std::string> {
    // The size test comes first so that the subtraction cannot wrap, and comparing against size -
    // 2 avoids the overflow that adding 2 to a huge length would cause.
    if (data.size() < 2 || data[1] > data.size() - 2) return std::nullopt;
    std::string s;
    for (size_t i = 0; i < data[1]; ++i) {
      if (bytes) {
        s += static_cast<char>(data[2 + i] & 0xFF);
      } else {
        AppendRune(s, data[2 + i]);
      }
    }
    return s;
  };
  switch (data[0]) {
    case RS_Instrument:
      if (auto s = text(false)) {
        RedefineInstImmediate(*s);
      } else {
        return;
      }
      break;
    case RS_PlayNotes:
      if (auto s = text(false)) {
        PlayNotes(*s);
      } else {
        return;
      }
      break;
    case RS_PlaySong:
      // Song data is taken as raw bytes; encoding it as text would turn a value such as 0x80 into
      // two bytes.
      if (auto s = text(true)) {
        if (LoadSong(*s)) StartSong();
      } else {
        return;
      }
      break;
    case RS_StopSong: {
      std::lock_guard lock(songMu_);
      if (song_) {
        song_->Stop();
        // Stopping forgets the song, so a later resume has no effect, whereas a pause keeps it.
        song_.reset();
      }
      break;
    }
    case RS_PauseSong:
    case RS_ResumeSong: {
      std::lock_guard lock(songMu_);
      if (song_) song_->SetPlaying(data[0] == RS_ResumeSong);
      break;
    }
    case RS_Sound:
      if (data.size() < 4) return;
      MakeCustomTone(static_cast<double>(data[2]), static_cast<int64_t>(data[3]));
      break;
    default:
      break;
  }
  // Resetting the first word marks the command as consumed. This also happens for unknown commands
  // and for a song that failed to load.
  data[0] = RS_None;
}

}  // namespace gq::kelbrin::clientperipherals
