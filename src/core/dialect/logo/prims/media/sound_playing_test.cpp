/*
 * Runs Logo lines against an output that records instead of playing, then compares the blocks,
 * scripts and beeps it collected and the time slept on the driver's clock. Each test builds a
 * Player, which installs its own sound store and output for the whole process and puts the
 * defaults back at the end, so two Players must not be alive together. The voice counters are not
 * reset between tests, so no test may rely on which voice a tone gets first.
 */
#include "core/dialect/logo/prims/media/sound_playing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/prims/media/sound_prims.h"
#include "core/dialect/logo/testing/audio_measure.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

// Holds the number of samples rather than their values, so tests can compare whole blocks with one
// equality check.
struct Wave {
  int64_t Channel;
  size_t Samples;
  bool Loop;
  int64_t Rate;
  bool operator==(const Wave&) const = default;
};

// The lists have no lock, so the recorder expects its calls from one thread.
class RecordingOutput : public SoundOutput {
 public:
  std::vector<Wave> waves;
  std::vector<std::string> scripts;
  std::vector<bool> beeps;
  std::vector<std::string> said;
  void PassWaveBufferNB(LogoDriver&, int64_t channel, const std::vector<float>& s, bool loop,
                        int64_t rate) override {
    waves.push_back({channel, s.size(), loop, rate});
  }
  void SendScript(const std::string& s) override { scripts.push_back(s); }
  void Beep(LogoDriver&, bool noblock) override { beeps.push_back(noblock); }
  void Say(const std::string& text) override { said.push_back(text); }
};

// A store with a quarter-second WAV "zap" at 8000 Hz and an undecodable "junk".
std::shared_ptr<SoundStore> PlayableStore() {
  // The second entry holds four bytes under an Ogg type, so that its failure shows only when a
  // play tries to decode it.
  auto store = std::make_shared<SoundStore>(SoundFolder{});
  (void)store->AddSound(testsupport::SineWav(440, 0.25, 8000), "zap", false, "audio/wav");
  (void)store->AddSound({'n', 'o', 'p', 'e'}, "junk", false, "audio/ogg");
  return store;
}

// The output is declared before the driver, so it exists first and is released last. The
// constructor body runs after both are built.
struct Player {
  Player() {
    SetSoundStore(PlayableStore());
    SetSoundOutput(out);
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
    // Silencing blocks carry this rate, and the stop tests compare it.
    settings::SampleRate = 48000;
  }
  ~Player() {
    SetSoundStore(nullptr);
    SetSoundOutput(nullptr);
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
    // The setvolume test changes this process-wide setting, so it is set back for the tests that
    // follow.
    settings::MixerVolume = 0.5;
  }
  std::shared_ptr<RecordingOutput> out = std::make_shared<RecordingOutput>();
  testsupport::TurtleWorldDriver w{testsupport::BoundRegistry([](PrimitiveBindings& b) {
    BindSoundStorePrimitives(b);
    BindSoundPlayPrimitives(b);
  })};
  std::string Run(const std::string& line) { return w.Run(line); }
  std::chrono::nanoseconds Slept() { return w.clock->Slept(); }
};

TEST(SoundPlaying, PlayDecodesWavAndWaitsForItsLength) {
  Player p;
  // Asking the store for a channel uses one up, so the play should land on the next one. If the
  // probe got 31, the sum is 32 and the expected channel wraps to 16.
  const int64_t first = SOUNDSTORE()->GetSoundChannelForTurtle("x") + 1;
  ASSERT_EQ(p.Run("playsound \"ZAP"), "");
  ASSERT_EQ(p.out->waves.size(), 1u);
  // A quarter second at 8000 Hz is 2000 samples. The upper-case name in the command also shows
  // that lookup ignores case.
  EXPECT_EQ(p.out->waves[0], (Wave{first > 31 ? 16 : first, 2000, false, 8000}));
  EXPECT_EQ(p.Slept(), 250ms);
  EXPECT_FALSE(p.w.d->Paused.load());
  // Without the wait the play returns at once; the loop never waits.
  EXPECT_EQ(p.Run("noaudiowait playsound \"zap loopsound \"zap"), "");
  // Still the 250 ms of the first play, so neither command added a wait.
  EXPECT_EQ(p.Slept(), 250ms);
  ASSERT_EQ(p.out->waves.size(), 3u);
  EXPECT_FALSE(p.out->waves[1].Loop);
  EXPECT_TRUE(p.out->waves[2].Loop);
  EXPECT_EQ(p.Run("audiowait playsound \"zap"), "");
  EXPECT_EQ(p.Slept(), 500ms);
}

TEST(SoundPlaying, SeventeenLoopsWrapOntoTheFirstChannel) {
  Player p;
  // The numbers below rely on a fresh store handing out channel 16 first.
  SetSoundStore(PlayableStore());
  std::string line;
  for (int i = 0; i < 17; ++i) line += "loopsound \"zap ";
  ASSERT_EQ(p.Run(line), "");
  ASSERT_EQ(p.out->waves.size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.out->waves[i].Channel, 16 + i);
  EXPECT_EQ(p.out->waves[16].Channel, 16);
}

TEST(SoundPlaying, Errors) {
  Player p;
  struct Case {
    const char* line;
    const char* out;
  };
  // The rows run in order on one Player, so a squelch setting lasts into the next rows. The second
  // row fails although squelched, because a waiting play needs the sound's length. The last row
  // needs the level of 1 from the row before: at 100 the loop would return before its name is
  // checked.
  const Case cases[] = {
      {"playsound \"Zonk", "error: NO SUCH SOUND zonk"},
      {"setsquelch 100 playsound \"Zonk", "error: NO SUCH SOUND zonk"},
      {"setsquelch 1 playsound [zap]", "error: EXPECT SOUND NAME"},
      {"loopsound [zap]", "error: EXPECT SOUND NAME"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.Run(c.line), c.out) << c.line;
  EXPECT_TRUE(p.out->waves.empty());
  // Data that is neither WAV nor Ogg keeps the decoder's error.
  EXPECT_NE(p.Run("setsquelch 1 playsound \"junk"), "");
  EXPECT_TRUE(p.out->waves.empty());
}

TEST(SoundPlaying, SquelchedSoundsOnlyTakeTheirTime) {
  Player p;
  // A squelch of 100 is level 1.0, which a turtle at full volume equals but does not exceed. The
  // play takes 250 ms, the tone 30 x 16 = 480 ms and the loop nothing.
  ASSERT_EQ(p.Run("setsquelch 100 playsound \"zap toot 440 30 loopsound \"zap"), "");
  EXPECT_TRUE(p.out->waves.empty());
  EXPECT_TRUE(p.out->scripts.empty());
  EXPECT_EQ(p.Slept(), 250ms + 480ms);
}

TEST(SoundPlaying, TootSendsTheToneThenSilencesIt) {
  Player p;
  ASSERT_EQ(p.Run("toot 440 30"), "");
  ASSERT_EQ(p.out->scripts.size(), 2u);
  const std::string start = p.out->scripts[0];
  EXPECT_NE(start.find("set instrument \"WAVE=SQUARE:VOLUME=1.0:ADSR=0,0,480,1\""),
            std::string::npos);
  EXPECT_NE(start.find("set frequency 440\n"), std::string::npos);
  EXPECT_NE(start.find("set volume 1.000000\n"), std::string::npos);
  // The first line names the voice. Reusing it in the expected second script proves that the same
  // voice is silenced without assuming its number.
  const std::string voice = start.substr(0, start.find('\n'));
  EXPECT_EQ(p.out->scripts[1], voice + "\nset volume 0.0\n");
  EXPECT_EQ(p.Slept(), 480ms);

  struct Case {
    const char* line;
    std::chrono::nanoseconds wait;
    const char* freq;
  };
  // The last column is any text the start script must contain, not always a frequency. Frequency 0
  // is raised to 1, and a negative length counts as 0.
  const Case cases[] = {
      {"toot 0 10", 160ms, "set frequency 1\n"},
      {"toot 440 0", 0ms, "set frequency 440\n"},
      {"toot 440 -5", 0ms, "ADSR=0,0,0,1"},
      {"noise 200 1", 16ms, "WAVE=NOISE"},
  };
  for (const auto& c : cases) {
    p.out->scripts.clear();
    const auto before = p.Slept();
    ASSERT_EQ(p.Run(c.line), "") << c.line;
    EXPECT_EQ(p.Slept() - before, c.wait) << c.line;
    ASSERT_FALSE(p.out->scripts.empty()) << c.line;
    EXPECT_NE(p.out->scripts[0].find(c.freq), std::string::npos) << p.out->scripts[0];
  }
  // Successive tones take the voices in turn.
  p.out->scripts.clear();
  ASSERT_EQ(p.Run("noaudiowait tone 300 1 tone 300 1"), "");
  ASSERT_EQ(p.out->scripts.size(), 2u);
  // "use mixer.voices.tone" has 21 characters, so 24 are enough to include a voice number of one
  // or two digits.
  EXPECT_NE(p.out->scripts[0].substr(0, 24), p.out->scripts[1].substr(0, 24));
}

TEST(SoundPlaying, ToneLengthSaturates) {
  struct Case {
    int64_t units, ms;
  };
  // The last row lies just above the largest value that can be multiplied by 16 without overflow.
  const Case cases[] = {
      {30, 480}, {0, 0}, {-7, 0}, {INT64_MAX, INT64_MAX}, {INT64_MAX / 16 + 1, INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(ToneLengthMs(c.units), c.ms) << c.units;
}

// A halt ends the wait of a playing sound, as it ends a tone's.
TEST(SoundPlaying, HaltEndsTheWaits) {
  Player p;
  // Ten seconds of sound, and 1000 x 16 ms = 16 s for the tone, are both far above the one second
  // allowed below.
  ASSERT_TRUE(
      SOUNDSTORE()->AddSound(testsupport::SineWav(440, 10, 8000), "long", true, "audio/wav"));
  for (const char* line : {"playsound \"long", "toot 440 1000"}) {
    const auto before = p.Slept();
    // The hook raises the halt from within the first sleep, so the wait has already begun. Hook
    // and flag are both cleared before the next line, which would otherwise start halted.
    p.w.clock->OnSleep([&] { p.w.d->HaltImmediate = true; });
    (void)p.Run(line);
    p.w.clock->OnSleep(nullptr);
    p.w.d->HaltImmediate = false;
    EXPECT_LT(p.Slept() - before, 1s) << line;
  }
}

TEST(SoundPlaying, StopAndQuietSilenceTheChannels) {
  Player p;
  ASSERT_EQ(p.Run("loopsound \"zap loopsound \"zap"), "");
  const int64_t a = p.out->waves[0].Channel, b = p.out->waves[1].Channel;
  p.out->waves.clear();
  ASSERT_EQ(p.Run("stopsound"), "");
  // Two loops from one turtle took two channels, and each gets its own one-sample block.
  ASSERT_EQ(p.out->waves.size(), 2u);
  EXPECT_EQ(p.out->waves[0], (Wave{a, 1, false, 48000}));
  EXPECT_EQ(p.out->waves[1], (Wave{b, 1, false, 48000}));
  p.out->waves.clear();
  ASSERT_EQ(p.Run("quiet"), "");
  ASSERT_EQ(p.out->waves.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.out->waves[i], (Wave{16 + i, 1, false, 48000}));
  // Sixteen noise voices come first and sixteen tone voices after them, which is why the first
  // script names noise0 and the last tone15.
  ASSERT_EQ(p.out->scripts.size(), 32u);
  EXPECT_EQ(p.out->scripts[0], "use mixer.voices.noise0\nset volume 0.0\n");
  EXPECT_EQ(p.out->scripts[31], "use mixer.voices.tone15\nset volume 0.0\n");
}

TEST(SoundPlaying, BeepSaySetvolume) {
  Player p;
  ASSERT_EQ(p.Run("beep noaudiowait beep"), "");
  // The beep passes on the turtle's switch, which noaudiowait turns on between the two.
  EXPECT_EQ(p.out->beeps, (std::vector<bool>{false, true}));
  ASSERT_EQ(p.Run("say [hello [big] world 1.50] say \"-rf"), "");
  // Text that starts with a dash must arrive unchanged.
  EXPECT_EQ(p.out->said, (std::vector<std::string>{"hello big world 1.5", "-rf"}));
  // Values outside 0 to 100 are clamped, not refused; the last setting of 40 is stored as 0.4.
  EXPECT_EQ(p.Run("setvolume 150 print volume setvolume -5 print volume setvolume 40"), "100; 0");
  EXPECT_DOUBLE_EQ(settings::MixerVolume.load(), 0.4);
}

}  // namespace
}  // namespace gq::logo
