/*
 * Runs lines of Logo through a buffer-backed driver and compares the text that comes back, where a
 * leading "!" marks an error. The fixture replaces the process-wide music store, sound store,
 * sound output and tracker screen before each test and resets them afterwards, along with the note
 * song and tempos. Songs are saved to and loaded from the fixture's user area, and web loads go to
 * a local HTTP server.
 */
#include "core/dialect/logo/prims/media/music_prims.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/testing/audio_measure.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/workspace/bus/music_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/settings/settings.h"
#include "decoding/decoding.h"
#include "files/testing/testutil.h"
#include "net/http/testing/local_http_server.h"
#include "patterndeck/tracker/song.h"

namespace gq::logo {
namespace {

// Keeps the work directory in memory, starting at /local/me, so a bare name like "tune" ends up in
// the folder that Put and Guest address as local/me.
struct MusicConsole : testsupport::CapturingConsole {
  std::string workdir = "/local/me";
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

// Reports full volume and drops the samples it is given, so playing a sound needs no audio device.
class NullMusic : public decoding::Playable {
 public:
  std::pair<float, bool> GetMusicVolume() override { return {1.0f, true}; }
  void PassMusicBufferNB(const std::vector<float>&, bool, int64_t, int64_t) override {}
  void SetMusicVolume(float, bool) override {}
};

class QuietOutput : public SoundOutput {
 public:
  std::shared_ptr<decoding::Playable> MusicOutput(LogoDriver&) override {
    return std::make_shared<NullMusic>();
  }
};

// Holds the songs passed to the screen, in order, so a test can compare them by pointer. The
// shared pointers keep those songs alive until the next SetUp clears the list.
std::vector<std::shared_ptr<patterndeck::tracker::TSong>> opened;
void RecordScreen(LogoDriver&, std::shared_ptr<patterndeck::tracker::TSong> song) {
  opened.push_back(std::move(song));
}

class MusicPrims : public files::testsupport::UserAreaTest {
 protected:
  std::unique_ptr<testsupport::BufferWorldDriver<MusicConsole>> w;

  void SetUp() override {
    UserAreaTest::SetUp();
    Put("local/me/keep", "");
    w = std::make_unique<testsupport::BufferWorldDriver<MusicConsole>>();
    // Several tests compare the complete song list, so songs from an earlier test must not remain.
    SetMusicStore(nullptr);
    SetSoundOutput(std::make_shared<QuietOutput>());
    auto sounds = std::make_shared<SoundStore>(SoundFolder{});
    ASSERT_TRUE(sounds->AddSound(testsupport::SineWav(440, 0.1, 8000), "zap", true, "audio/wav"));
    SetSoundStore(sounds);
    SetTrackerScreen(RecordScreen);
    opened.clear();
  }
  void TearDown() override {
    SetMusicStore(nullptr);
    // The note song, channel and tempo are process-wide; without the reset, a tempo of 90 set in
    // one test would still hold in the next.
    DropNoteSong(true);
    SetSoundOutput(nullptr);
    SetSoundStore(nullptr);
    // Null puts the default screen back in place of RecordScreen.
    SetTrackerScreen(nullptr);
    settings::DefaultMusicTempo = 120;
    w.reset();
    UserAreaTest::TearDown();
  }
  std::string Run(const std::string& line) { return w->Run(line); }
};

// Values out of range come back as the nearest limit instead of an error: channel 9 reads as 6 and
// speed 300 as 255. A boolean is accepted as a speed, but a list is not.
TEST_F(MusicPrims, ChannelsAndSpeedsAreClamped) {
  struct Case {
    const char* line;
    const char* out;
  };
  const Case cases[] = {
      {"setnoteschannel 9 print noteschannel", "6\r\n"},
      {"setnoteschannel 0 print noteschannel", "1\r\n"},
      {"setnotespeed 300 print notespeed", "255\r\n"},
      {"setnotespeed (1 = 1) print notespeed", "1\r\n"},
      // "EXPECT NUMBER" is shown with the usage line.
      {"setnotespeed [fast]", "!setnotespeed needs tempo"},
      {"setmusicspeed 0 print musicspeed", "1\r\n"},
      {"setmusicspeed 1000 print musicspeed", "255\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
}

TEST_F(MusicPrims, PlaynotesMakesTheNoteSongOnce) {
  // Asking with create false must not make the song, or the check after playnotes would prove
  // nothing.
  EXPECT_EQ(NoteSong(false, 0), nullptr);
  ASSERT_EQ(Run("setnotespeed 90 playnotes [C D E]"), "");
  auto song = NoteSong(false, 0);
  ASSERT_NE(song, nullptr);
  // The speed was set while no note song existed, so 90 shows that the stored default reached the
  // new song.
  EXPECT_EQ(song->Tempo, 90);
  EXPECT_TRUE(song->PlayerAlive());
  ASSERT_EQ(Run("playnotes \"CDE"), "");
  // Pointer equality proves reuse. The second call also passes a word instead of a list, covering
  // both input forms.
  EXPECT_EQ(NoteSong(false, 0), song);
}

TEST_F(MusicPrims, TrackerCreatesAndOpensTheSong) {
  // The song is made as Tune and found as TUNE, so lookup ignores case while the message keeps the
  // typed spelling.
  EXPECT_EQ(Run("tracker \"Tune print musicp \"TUNE"), "Creating song Tune\r\nTRUE\r\n");
  ASSERT_EQ(opened.size(), 1u);
  // A second visit opens the same song without creating it.
  EXPECT_EQ(Run("tracker \"tune"), "");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], opened[1]);
}

TEST_F(MusicPrims, SongsLoadSaveAndList) {
  ASSERT_EQ(Run("tracker \"zed savemusic \"zed \"tune"), "Creating song zed\r\n");
  // zed was added first: listmusic prints zed then alpha, while music returns alpha before zed.
  // The name Alpha is listed in lower case.
  ASSERT_EQ(Run("loadmusic \"Alpha \"tune listmusic print music"), "zed\r\nalpha\r\nalpha zed\r\n");
  struct Case {
    const char* line;
    const char* out;
  };
  // The rows run in order on one registry. The first needs alpha still defined, and the last
  // removes it, also showing that the refused beta was not registered.
  const Case cases[] = {
      {"loadmusic \"alpha \"tune", "!Music is already defined"},
      {"loadmusic \"beta \"tune.SNG", "!not a song"},
      {"savemusic \"nope \"x", "!no such song nope"},
      {"setinstrument \"missing", "!Failed to load instrument"},
      {"clearsong \"ALPHA print music", "zed\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
}

// Damaged song files fail cleanly and register nothing.
TEST_F(MusicPrims, DamagedSongsAreRefused) {
  ASSERT_EQ(Run("tracker \"zed savemusic \"zed \"tune"), "Creating song zed\r\n");
  const std::string whole = files::testsupport::Slurp(Guest("local/me/tune.sng"));
  // The flips start at byte 10 and the cut takes half, so a very short file would leave little or
  // nothing to damage.
  ASSERT_GT(whole.size(), 20u);
  std::string flipped = whole;
  // XOR with a nonzero value changes every byte it touches: 10, 17, 24 and so on. The first ten
  // stay intact, so the reader meets damage after a good beginning.
  for (size_t i = 10; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  Put("local/me/cut.sng", whole.substr(0, whole.size() / 2));
  Put("local/me/flip.sng", flipped);
  for (const char* line : {"loadmusic \"cut \"cut", "loadmusic \"flip \"flip"}) {
    const std::string out = Run(line);
    // Checks just the error mark, so the test does not depend on which message each kind of damage
    // produces.
    EXPECT_EQ(out.substr(0, 1), "!") << line;
  }
  EXPECT_EQ(Run("print music"), "zed\r\n");
}

// Sounds and songs from web addresses: stored on 200, refused otherwise with nothing stored.
TEST_F(MusicPrims, SoundsAndSongsFromTheWeb) {
  net::testsupport::LocalHttpServer server;
  const auto wav = testsupport::SineWav(220, 0.05, 8000);
  server.Answer(200, std::string(wav.begin(), wav.end()));
  EXPECT_EQ(Run("loadsound \"Web \"" + server.Base() + "/a.wav"), "");
  ASSERT_TRUE(SOUNDSTORE()->ExistsSound("web"));
  EXPECT_EQ(SOUNDSTORE()->GetSound("web")->first, wav);
  server.Answer(404, "gone");
  EXPECT_EQ(Run("loadsound \"lost \"" + server.Base() + "/b.ogg"), "!remote load failed");
  EXPECT_FALSE(SOUNDSTORE()->ExistsSound("lost"));
  // A song body goes through the song reader: damaged bytes register nothing.
  ASSERT_EQ(Run("tracker \"zed savemusic \"zed \"tune"), "Creating song zed\r\n");
  // Serves the bytes savemusic has just written, so the remote path is tested with a song known to
  // be well formed.
  server.Answer(200, files::testsupport::Slurp(Guest("local/me/tune.sng")));
  EXPECT_EQ(Run("loadmusic \"web \"" + server.Base() + "/t.sng"), "");
  server.Answer(200, "not a song at all");
  EXPECT_EQ(Run("loadmusic \"junk \"" + server.Base() + "/t.sng").substr(0, 1), "!");
  // web loaded and junk did not, so the list holds web and the zed made by tracker.
  EXPECT_EQ(Run("print music"), "web zed\r\n");
}

TEST_F(MusicPrims, StoredSoundsPlayAsBackgroundMusic) {
  // FALSE is expected although the sound was started: playmusicp asks about the active song, and
  // zap runs through the digital player.
  ASSERT_EQ(Run("playmusic [zap] print playmusicp"), "FALSE\r\n");
  EXPECT_NE(MUSICSTORE()->DigitalPlayer(), nullptr);
  // Starting a song leaves the digital player in place, so both exist now and it takes two stops
  // to end them.
  ASSERT_EQ(Run("tracker \"song playmusic \"song"), "Creating song song\r\n");
  // The digital music stops first, the song second.
  EXPECT_EQ(Run("stopmusic"), "");
  EXPECT_EQ(MUSICSTORE()->DigitalPlayer(), nullptr);
  EXPECT_NE(MUSICSTORE()->ActiveMusic(), nullptr);
  EXPECT_EQ(Run("stopmusic"), "");
  EXPECT_EQ(MUSICSTORE()->ActiveMusic(), nullptr);
  struct Case {
    const char* line;
    const char* out;
  };
  // The first two rows depend on both stops above having left nothing to play.
  const Case cases[] = {
      {"stopmusic", "!music not playing"},
      {"advancemusic", "!music not playing"},
      // "EXPECT SOUND NAME" is shown with the usage line.
      {"playmusic []", "!playmusic needs song"},
      {"playmusic [Zonk]", "!NO SUCH SOUND zonk"},
      {"playmusic \"nothing", "!no such music"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
}

}  // namespace
}  // namespace gq::logo
