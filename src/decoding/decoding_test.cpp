/*
 * Tests the decoders and the AudioPlayer from sounds built in memory: a hand-written WAV header
 * for exact sample values, and libsndfile for Ogg Vorbis. The player tests hand NewPlayer a
 * Recorder, which collects blocks under a mutex while the test thread waits for a number of them.
 * They then call Stop, which joins the playback thread, and check the joined blocks float by
 * float. The last test sends decoded silence through the real mixer.
 */
#include "decoding/decoding.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/settings/settings.h"
#include "sonnetide/mixer.h"
#include "utils/testing/wait_until.h"

namespace gq::decoding {
namespace {

// Low byte first, as WAV fields are stored: 0x1234 becomes 0x34, 0x12.
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A mono 16-bit WAV of the given samples.
std::string Wav(const std::vector<int16_t>& samples, uint32_t rate = 1000, uint16_t channels = 1) {
  std::string s = "RIFF";
  // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the format chunk and
  // 8 of the data chunk's header make 36, plus two bytes a sample. Three samples give 42.
  Put32(s, static_cast<uint32_t>(36 + 2 * samples.size()));
  s += "WAVEfmt ";
  // The format chunk is 16 bytes long and its first field, 1, means plain PCM.
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, channels);
  Put32(s, rate);
  // Bytes per second, then bytes per frame: 1000 Hz mono gives 2000 and 2.
  Put32(s, rate * 2 * channels);
  Put16(s, static_cast<uint16_t>(2 * channels));
  Put16(s, 16);
  s += "data";
  Put32(s, static_cast<uint32_t>(2 * samples.size()));
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  return s;
}

// A stereo sine with the same wave in both channels. libsndfile writes it to a file in the test
// directory, which is read back whole. The result is empty if the file cannot be opened for
// writing, so callers check for that first.
std::string Ogg(double seconds) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "player_fixture.ogg";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  const auto frames = static_cast<int64_t>(seconds * 44100);
  std::vector<float> d(static_cast<size_t>(2 * frames));
  for (int64_t i = 0; i < frames; ++i) d[2 * i] = d[2 * i + 1] = 0.3f * std::sin(0.05f * i);
  sf_writef_float(f, d.data(), frames);
  sf_close(f);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Records every block handed to it.
class Recorder : public Playable {
 public:
  std::pair<float, bool> GetMusicVolume() override { return {volume, false}; }
  void PassMusicBufferNB(const std::vector<float>& data, bool loop, int64_t rate,
                         int64_t channels) override {
    // Blocks arrive on the playback thread while the test thread counts them, so both sides take
    // the mutex.
    std::lock_guard l(mu);
    blocks.push_back(data);
    loops.push_back(loop);
    this->rate = rate;
    this->channels = channels;
    cv.notify_all();
  }
  void SetMusicVolume(float, bool) override {}

  // True once at least n blocks have arrived, false when the patience runs out. The predicate
  // looks at the count itself, so blocks that came before the call also count.
  bool WaitFor(size_t n) {
    std::unique_lock l(mu);
    return cv.wait_for(l, utils::testing::kPatience, [&] { return blocks.size() >= n; });
  }
  size_t Count() {
    std::lock_guard l(mu);
    return blocks.size();
  }
  // Joins the blocks in order of arrival, so an index into the result is the number of floats
  // played before it.
  std::vector<float> All() {
    std::lock_guard l(mu);
    std::vector<float> out;
    for (auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
  }

  // Set before Start, since it is read without the mutex.
  float volume = 1.0f;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::vector<float>> blocks;
  std::vector<bool> loops;
  int64_t rate = 0, channels = 0;
};

TEST(NewAudio, DispatchesOnTheMagic) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // Each input stops at a different check: three bytes are too few for a magic, "ID3" and a 4 are
  // an unknown one, a bare "RIFF" lacks the WAVE mark, and the zeros after "OggS" leave the
  // first-page flag unset.
  for (const Case& c :
       {Case{"abc", "File is corrupt"},
        Case{"ID3\x04rest", "Unsupported audio type: unrecognized magic ID3\x04"},
        Case{"RIFF", "wav: missing WAVE"},
        Case{std::string("OggS") + std::string(60, '\0'),
             "vorbis: cannot open the sound: not the first page of a Vorbis stream (34)"}}) {
    auto d = NewAudio(c.bytes);
    ASSERT_FALSE(d) << c.error;
    EXPECT_EQ(d.error().Message, c.error);
  }
  auto w = NewAudio(Wav({0, 16384}, 8000));
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)->SampleRate(), 8000);
  // With one channel, the mono samples are the whole sound.
  EXPECT_EQ(*(*w)->SamplesMono(), *(*w)->Samples());
  const std::string ogg = Ogg(1.2);
  ASSERT_FALSE(ogg.empty());
  auto o = NewAudio(ogg);
  ASSERT_TRUE(o) << o.error().Message;
  EXPECT_EQ((*o)->Channels(), 2);
  // The Ogg length is cut to whole seconds, so 1.2 s reads as 1.
  EXPECT_EQ((*o)->Length(), std::chrono::seconds(1));
  EXPECT_EQ((*o)->Samples()->size(), 2 * (*o)->SamplesMono()->size());
}

TEST(AudioPlayer, LoopsInBlocksWithoutFadeInAfterTheWrap) {
  auto out = std::make_shared<Recorder>();
  std::vector<int16_t> s(3000, 16384);  // 0.5 each
  auto p = NewPlayer(out, Wav(s), 0, 0);
  ASSERT_TRUE(p) << p.error().Message;
  (*p)->Start();
  // Three blocks are 12,288 floats, which covers four passes of the 3,000 samples.
  ASSERT_TRUE(out->WaitFor(3));
  (*p)->Stop();
  EXPECT_FALSE((*p)->IsRunning());
  const auto all = out->All();
  ASSERT_GE(all.size(), 3 * AudioPlayer::kBlockFloats);
  // Read without the mutex, which is fine only because Stop has joined the playback thread.
  for (auto& b : out->blocks) EXPECT_EQ(b.size(), AudioPlayer::kBlockFloats);
  EXPECT_EQ(out->rate, 1000);
  EXPECT_EQ(out->channels, 1);
  EXPECT_FALSE(out->loops[0]);
  // The first float of every pass is 0, the rest play at the music volume.
  EXPECT_EQ(all[0], 0.0f);
  // 16384 / 32768 = 0.5 at full music volume.
  EXPECT_FLOAT_EQ(all[1], 0.5f);
  // The wrap falls inside the first block of 4,096, so a block is filled across the end of the
  // sound and not cut short there.
  EXPECT_EQ(all[3000], 0.0f);
  EXPECT_FLOAT_EQ(all[3001], 0.5f);
  EXPECT_EQ(all[6000], 0.0f);
}

TEST(AudioPlayer, FadeInGain) {
  auto out = std::make_shared<Recorder>();
  out->volume = 0.8f;
  std::vector<int16_t> s(5000, 32767);
  // 1,000 floats a second over 2,000 ms.
  auto p = NewPlayer(out, Wav(s, 1000), 0, 2000);  // n = 2000 floats
  ASSERT_TRUE(p);
  (*p)->Start();
  ASSERT_TRUE(out->WaitFor(3));
  (*p)->Stop();
  const auto all = out->All();
  // Taken from behind the fade-in, where only the volume of 0.8 is applied; dividing by it gives
  // the sample back.
  const float one = all[4000] / 0.8f;  // the full-scale sample value
  EXPECT_EQ(all[0], 0.0f);
  // Halfway through the fade-in the gain is 0.8 * 1000 / 2000 = 0.4.
  EXPECT_NEAR(all[1000], 0.8f * 1000 / 2000 * one, 1e-6);
  EXPECT_NEAR(all[2000], 0.8f * one, 1e-6);
  EXPECT_NEAR(all[3000], 0.8f * one, 1e-6);
  // After the wrap the fade-in is gone.
  EXPECT_EQ(all[5000], 0.0f);
  // A fade-in that began again would leave this float at about 1/2000 of its level.
  EXPECT_NEAR(all[5001], 0.8f * one, 1e-6);
}

TEST(AudioPlayer, PauseStopAndResumeWhereItStood) {
  auto out = std::make_shared<Recorder>();
  std::vector<int16_t> s(10000);
  // A ramp: sample i decodes to i / 32768, so a value tells where in the sound it was taken.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i);
  auto made = NewPlayer(out, Wav(s), 0, 0);
  ASSERT_TRUE(made);
  auto& p = *made;
  std::atomic<int> sleeps{0};
  // Waits 1 ms whatever was asked, to keep the test short, and counts its calls as proof that the
  // player is waiting. Waiting on the stop token lets Stop wake it.
  p->SetSleeper([&](std::chrono::milliseconds, std::stop_token st) {
    sleeps++;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock l(m);
    cv.wait_for(l, st, std::chrono::milliseconds(1), [] { return false; });
  });
  // Not running: nothing changes, nothing waits.
  p->SetPaused(true);
  EXPECT_FALSE(p->IsPaused());
  p->Stop();
  p->Start();
  ASSERT_TRUE(out->WaitFor(1));
  p->SetPaused(true);
  EXPECT_TRUE(p->IsPaused());
  const size_t before = out->Count();
  while (sleeps.load() < 3) std::this_thread::yield();
  // One block may already be on its way when the pause is set, so one more is allowed.
  EXPECT_LE(out->Count(), before + 1);
  // Stop while paused ends the thread at once.
  p->Stop();
  EXPECT_FALSE(p->IsRunning());
  // The index of the first float that comes after the restart.
  const size_t played = out->All().size();
  // A stopped player keeps its pause; clearing it needs a running player.
  p->SetPaused(false);
  EXPECT_TRUE(p->IsPaused());
  const size_t n = out->Count();
  // The player starts still paused, so the pause is cleared after Start, when the call has an
  // effect.
  p->Start();
  p->SetPaused(false);
  ASSERT_TRUE(out->WaitFor(n + 2));
  p->Stop();
  const auto all = out->All();
  // The restart goes on where the player stood, not from the start.
  EXPECT_NE(all[played + 5], all[5]);
  // Neighbours on the ramp differ by 1 / 32768, so the sound runs on evenly after the restart.
  EXPECT_FLOAT_EQ(all[played + 5], all[played + 4] + 1.0f / 32768);
}

TEST(AudioPlayer, LeadInWaitsAndStopsPromptly) {
  auto out = std::make_shared<Recorder>();
  auto p = NewPlayer(out, Wav(std::vector<int16_t>(100, 100)), 60000, 0);
  ASSERT_TRUE(p);
  (*p)->Start();  // a minute of lead-in with the real sleeper
  const auto t0 = std::chrono::steady_clock::now();
  (*p)->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, utils::testing::kPatience)
      << "the stop waited out the lead-in";
  // The stop came during the lead-in, before a block was handed over.
  EXPECT_TRUE(out->blocks.empty());
}

TEST(AudioPlayer, RefusesSoundsWithoutSamples) {
  auto out = std::make_shared<Recorder>();
  // A well-formed header with an empty data chunk: it is the missing samples that are refused, not
  // the format.
  auto p = NewPlayer(out, Wav({}), 0, 0);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message, "Sound has no samples");
  // Four bytes are enough for a magic, so this reaches the check for unknown ones, and NewPlayer
  // hands the decoder's error on unchanged.
  auto bad = NewPlayer(out, "nope", 0, 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message, "Unsupported audio type: unrecognized magic nope");
}

}  // namespace
}  // namespace gq::decoding

namespace gq::decoding {
namespace {

// Silence in a WAV file must stay silence through the mixer: integer samples read on a 0 .. 1 scale
// would put a constant offset of 0.5 under every sound, which clicks as it starts and stops.
TEST(NewAudio, SilentWavPlaysSilentThroughTheMixer) {
  // A tenth of a second of zeros at the rate the mixer is set to below.
  auto d = NewAudio(Wav(std::vector<int16_t>(4800, 0), 48000));
  ASSERT_TRUE(d);
  auto samples = (*d)->Samples();
  ASSERT_TRUE(samples);
  // The setting is global to the process, so its value is kept and put back at the end for other
  // tests.
  const bool blue = settings::BlueScreen.load();
  settings::BlueScreen = false;
  settings::SampleRate = 48000;
  auto mixer = sonnetide::NewMixer();
  auto v = mixer->CreateVoice(0, "musicl");
  {
    // The voice stays locked while its oscillator is set up; the lock ends with this block, before
    // Stimulate is called.
    auto l = v->Lock();
    sonnetide::Oscillator* o = v->GetOSC(0);
    o->SetWaveform(sonnetide::CUSTOM);
    o->Volume = 1;
    o->Trigger();
  }
  ASSERT_TRUE(v->GetOSC(0)->GetWfCUSTOM()->Stimulate(*samples, false, false, 48000));
  std::vector<float> out(2048);
  mixer->FillStereo(out);
  mixer->FillStereo(out);
  // Compared exactly: even a tiny constant offset fails.
  for (float x : out) EXPECT_EQ(x, 0.0f);
  settings::BlueScreen = blue;
}

}  // namespace
}  // namespace gq::decoding
