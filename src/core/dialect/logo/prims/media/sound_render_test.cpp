// The sound primitives rendered through the audio peripheral on the test sink, pulled as the
// device callback would pull it.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/prims/media/sound_playing.h"
#include "core/dialect/logo/prims/media/sound_prims.h"
#include "core/dialect/logo/testing/audio_measure.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/settings/settings.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "sonnetide/driver/output.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/voice.h"
#include "sonnetide/waveform.h"

namespace gq::logo {
namespace {

using kelbrin::clientperipherals::SoundPod;
constexpr int kRate = 48000;

// Passes what the primitives play straight to the pod: samples as wave buffers, scripts as
// commands. The 0 is the same first argument that SetUp uses for its voices. It holds only a
// reference, so the pod must outlive it.
class PodOutput : public SoundOutput {
 public:
  explicit PodOutput(SoundPod& pod) : pod_(pod) {}
  void PassWaveBufferNB(LogoDriver&, int64_t channel, const std::vector<float>& s, bool loop,
                        int64_t rate) override {
    pod_.PassWaveBuffer(0, static_cast<int>(channel), s, loop, rate);
  }
  void SendScript(const std::string& script) override { pod_.SendCommands(script); }

 private:
  SoundPod& pod_;
};

// Builds a pod with 48 voices on a sink that the test pulls by hand, so sound advances only as far
// as Render asks and no real time has to pass.
class Rendered : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::SampleRate = kRate;
    settings::BlueScreen = false;
    settings::MixerVolume = 0.5;
    settings::SpeakerVolume[0] = 1.0;
    ASSERT_TRUE(pod.StartAudio(sink));
    auto& m = pod.GetMixer();
    // Ports are numbered in order of creation: speaker is 0, speaker1 to speaker15 are 1 to 15,
    // then tones and noises alternate, tone0 at 16, noise0 at 17, up to noise15 at 47.
    int port = 0;
    const std::string custom = "WAVE=CUSTOM:VOLUME=1.0:ADSR=0,0,0,0";
    m.SetupVoice(0, port++, "speaker", custom);
    for (int i = 1; i < 16; ++i) m.SetupVoice(0, port++, fmt::format("speaker{}", i), custom);
    for (int i = 0; i < 16; ++i) {
      m.SetupVoice(0, port++, fmt::format("tone{}", i), "WAVE=SAWTOOTH:VOLUME=1.0:ADSR=0,0,1,1");
      m.SetupVoice(0, port++, fmt::format("noise{}", i), "WAVE=NOISE:VOLUME=1.0:ADSR=0,0,1,1");
    }
    // Indexes 0 to 15 are the tones and 16 to 31 the noises, so 20 means noise4.
    for (int i = 0; i < 32; ++i) {
      // Voices start silent, as the machine's do after boot.
      if (auto v =
              m.FindVoice(0, i < 16 ? fmt::format("tone{}", i) : fmt::format("noise{}", i - 16))) {
        auto l = v->Lock();
        v->volume = 0;
      }
    }
    auto store = std::make_shared<SoundStore>(SoundFolder{});
    ASSERT_TRUE(store->AddSound(testsupport::SineWav(440, 0.25, 8000), "zap", true, "audio/wav"));
    SetSoundStore(store);
    SetSoundOutput(std::make_shared<PodOutput>(pod));
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
  }
  // The output is withdrawn before the pod stops, because it refers to that pod.
  void TearDown() override {
    SetSoundOutput(nullptr);
    SetSoundStore(nullptr);
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
    pod.StopAudio();
    settings::BlueScreen = true;
  }
  // The left channel of the next seconds of output.
  std::vector<float> Render(double seconds) {
    // Whole blocks are pulled until there are enough frames. What the last block holds beyond them
    // is discarded, so the next call continues after that block, not exactly where this result
    // ends.
    std::vector<float> left;
    const auto frames = static_cast<size_t>(seconds * kRate);
    while (left.size() < frames) {
      const auto block = sink->Pull(512);
      // Samples of the two channels alternate in a block, so every second one belongs to the left.
      for (size_t i = 0; i < block.size(); i += 2) left.push_back(block[i]);
    }
    left.resize(frames);
    return left;
  }
  static double Ms(size_t samples) { return 1000.0 * static_cast<double>(samples) / kRate; }

  SoundPod pod;
  std::shared_ptr<sonnetide::driver::Sink> sink = std::make_shared<sonnetide::driver::Sink>();
  testsupport::TurtleWorldDriver w{testsupport::BoundRegistry([](PrimitiveBindings& b) {
    BindSoundStorePrimitives(b);
    BindSoundPlayPrimitives(b);
  })};
};

TEST_F(Rendered, TootIsASquareOfItsPitchAndLength) {
  ASSERT_EQ(w.Run("noaudiowait toot 440 30"), "");
  const auto s = Render(0.8);
  const auto [first, last] = testsupport::ActiveSpan(s, 0.01f);
  // A length unit is 16 ms: 30 units make 480 ms, and the 10 units of the next test make 160 ms.
  EXPECT_NEAR(Ms(last - first), 480, 12);
  // Stops here if too little sounded; the frequency measurement below needs a usable stretch, and
  // 1024 samples are about 21 ms.
  ASSERT_GT(last, first + 1024);
  const std::vector<float> body(s.begin() + first, s.begin() + last);
  EXPECT_NEAR(testsupport::PeakFrequency(body, kRate), 440, 1.5);
}

TEST_F(Rendered, ZeroHertzTootIsOneHertz) {
  ASSERT_EQ(w.Run("noaudiowait toot 0 10"), "");
  const auto s = Render(0.4);
  const auto [first, last] = testsupport::ActiveSpan(s, 0.01f);
  // At 1 Hz half a period lasts 500 ms, so the 160 ms are one steady level. Finding that span
  // active shows that pitch 0 is not treated as silence.
  EXPECT_NEAR(Ms(last - first), 160, 12);
}

TEST_F(Rendered, SquelchedTootIsSilent) {
  ASSERT_EQ(w.Run("setsquelch 100 noaudiowait toot 440 30"), "");
  const auto s = Render(0.5);
  // The threshold is a hundred times lower than in the other tests, so even a faint remainder
  // would fail. A pair of zeros means that no sample was active.
  EXPECT_EQ(testsupport::ActiveSpan(s, 1e-4f), (std::pair<size_t, size_t>{0, 0}));
}

TEST_F(Rendered, PlayedSoundsKeepTheirPitch) {
  ASSERT_EQ(w.Run("noaudiowait playsound \"zap"), "");
  const auto s = Render(0.4);
  const auto [first, last] = testsupport::ActiveSpan(s, 0.01f);
  // The sound was made at 8000 samples a second. Its 2000 samples played unconverted at 48000
  // would last about 42 ms at 2640 Hz, so length and pitch together show that the rate is
  // honoured.
  EXPECT_NEAR(Ms(last - first), 250, 12);
  ASSERT_GT(last, first + 1024);
  const std::vector<float> body(s.begin() + first, s.begin() + last);
  EXPECT_NEAR(testsupport::PeakFrequency(body, kRate), 440, 2);
}

// Sixteen of seventeen loops sound, one per voice; quiet silences them and the tones.
TEST_F(Rendered, LoopsFillTheSixteenVoicesAndQuietEndsThem) {
  // The toot of 100 units lasts 1600 ms and only about 150 ms are rendered before quiet, so quiet
  // has to cut it off; it cannot have ended by itself.
  std::string line = "noaudiowait toot 300 100 ";
  for (int i = 0; i < 17; ++i) line += "loopsound \"zap ";
  ASSERT_EQ(w.Run(line), "");
  (void)Render(0.05);
  // Voice 0 is named plain speaker, the others carry their number.
  auto playing = [&](int i) {
    auto v = pod.GetMixer().FindVoice(0, i == 0 ? "speaker" : fmt::format("speaker{}", i));
    return v->GetOSC(0)->GetWfCUSTOM()->IsPlaying();
  };
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(playing(i)) << i;
  EXPECT_GT(testsupport::ActiveSpan(Render(0.1), 0.01f).second, 0u);
  ASSERT_EQ(w.Run("quiet"), "");
  (void)Render(0.05);
  // The 50 ms rendered just before are thrown away, which gives the voices time to fall silent
  // before the measurement.
  EXPECT_EQ(testsupport::ActiveSpan(Render(0.2), 1e-4f), (std::pair<size_t, size_t>{0, 0}));
}

}  // namespace
}  // namespace gq::logo
