// Digital music played from the virtual file system into the machine's music callback.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/memory/memory_map.h"
#include "files/testing/testutil.h"
#include "files/userarea.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"
#include "utils/testing/scoped_home.h"
#include "utils/testing/wait_until.h"

namespace gq::interpreter {
namespace {

// Builds small WAV and song files inside a scoped home, plays them with PlayMusic and checks what
// reaches the music callback of the memory map. The callback notes the size, rate and channels of
// each block under mu_ and wakes cv_, so a test waits for blocks through WaitBlocks instead of
// guessing a delay. Tracker songs do not come that way and are checked through Song() and
// PlayerAlive().
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
// Lowest byte first, the order RIFF needs: 22050 is 0x5622 and goes out as 22 56 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The 36 counts the header bytes that follow the RIFF size field. Wav(3000, 22050, 2) has 12,000
// data bytes, so the RIFF size is 12,036, the byte rate 88,200 and the frame size 4.
std::string Wav(size_t frames, uint32_t rate, uint16_t channels) {
  std::string s = "RIFF";
  Put32(s, static_cast<uint32_t>(36 + 2 * frames * channels));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * 2 * channels);
  Put16(s, static_cast<uint16_t>(2 * channels));
  Put16(s, 16);
  s += "data";
  Put32(s, static_cast<uint32_t>(2 * frames * channels));
  for (size_t i = 0; i < frames * channels; ++i) Put16(s, 8192);
  return s;
}

class MusicTest : public testing::InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // Cleared before SetupUserArea so that a user or provider left by an earlier test does not
    // carry over into this one.
    files::SetBootStore(nullptr);
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    ASSERT_TRUE(files::SetupUserArea().has_value());
    e->GetMemoryMap()->SetMusicCallback(
        0, [this](int, const std::vector<uint64_t>& data, int64_t rate, int64_t channels, bool) {
          std::lock_guard l(mu_);
          blocks_.push_back({data.size(), rate, channels});
          cv_.notify_all();
        });
  }
  void TearDown() override {
    // The callback captures this fixture and locks its mutex, so playing has to end before the
    // fixture is destroyed.
    e->StopMusic();
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    InterpreterTest::TearDown();
  }
  // The guest's area is the root PlayMusic sees: "music/loop.wav" written here is played as
  // "/music" plus "loop.wav".
  std::string Put(const std::string& rel, const std::string& content) {
    return home_.Put("gyroquill/guest/" + rel, content);
  }
  // n is the total since the test began, not a number of new blocks; to wait for new ones, add to
  // Count(). Gives false when the patience runs out.
  bool WaitBlocks(size_t n) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, utils::testing::kPatience, [&] { return blocks_.size() >= n; });
  }
  size_t Count() {
    std::lock_guard l(mu_);
    return blocks_.size();
  }

  struct Block {
    size_t words;
    int64_t rate;
    int64_t channels;
  };
  utils::testsupport::ScopedHome home_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Block> blocks_;
};

TEST_F(MusicTest, WavPlaysInBlocksUntilStopped) {
  Put("music/loop.wav", Wav(3000, 22050, 2));
  ASSERT_TRUE(e->PlayMusic("/music", "loop.wav", 0, 0));
  // Three blocks are 12,288 samples, more than two passes through the 6,000 in the file, so the
  // track must have looped.
  ASSERT_TRUE(WaitBlocks(3));  // 6,000 floats loop into blocks of 4,096
  e->StopMusic();
  const size_t after = Count();
  {
    std::lock_guard l(mu_);
    for (const Block& b : blocks_) {
      EXPECT_EQ(b.words, 4096u);
      EXPECT_EQ(b.rate, 22050);
      EXPECT_EQ(b.channels, 2);
    }
  }
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return Count() == after; }))
      << "nothing more after the stop";
  e->StopMusic();  // with no music current: nothing
}

TEST_F(MusicTest, ANewTrackReplacesThePlayingOne) {
  // The differing rates, 8000 and 11025, are what tells the blocks of the two tracks apart.
  Put("music/a.wav", Wav(100, 8000, 1));
  Put("music/b.wav", Wav(100, 11025, 1));
  ASSERT_TRUE(e->PlayMusic("/music", "a.wav", 0, 0));
  ASSERT_TRUE(WaitBlocks(1));
  ASSERT_TRUE(e->PlayMusic("/music", "b.wav", 0, 0));
  const size_t first = Count();
  ASSERT_TRUE(WaitBlocks(first + 2));
  e->StopMusic();
  std::lock_guard l(mu_);
  // The block at index first is left out, as it may still belong to the old track. Waiting for
  // first + 2 blocks makes sure that at least one is compared.
  for (size_t i = first + 1; i < blocks_.size(); ++i) EXPECT_EQ(blocks_[i].rate, 11025);
}

TEST_F(MusicTest, FilesThatDoNotReadOrDecodeReturnTheirError) {
  auto missing = e->PlayMusic("/music", "none.ogg", 0, 0);
  EXPECT_FALSE(missing);
  Put("music/bad.ogg", "OggS not really a stream at all, padded out to some length........");
  auto bad = e->PlayMusic("/music", "bad.ogg", 0, 0);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message.find("vorbis"), std::string::npos);
  Put("music/odd.wav", "RIFF\x04\0\0\0WAVX");
  auto odd = e->PlayMusic("/music", "odd.wav", 0, 0);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().Message, "wav: missing WAVE");
  // The extension is compared exactly: capitals play nothing and are no error.
  Put("music/LOUD.WAV", Wav(100, 8000, 1));
  EXPECT_TRUE(e->PlayMusic("/music", "LOUD.WAV", 0, 0));
  // The count runs from the start of the test, so it also shows that the files refused above sent
  // no block.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return Count() == 0u; }));
}

TEST_F(MusicTest, TrackerSongsPlayOnTheirOwnPlayerUntilStopped) {
  namespace tracker = patterndeck::tracker;
  EXPECT_FALSE(e->Song().has_value());
  auto made = tracker::NewSong(90, patterndeck::mock::NewMockDriver(0xC400));
  // Name, tempo and the second pattern entry are set to values that can be recognised once the
  // song has gone through EncodeSong and been loaded again.
  made->Name = "tune";
  made->PatternList[1] = 4;
  Put("music/tune.sng", tracker::EncodeSong(*made));
  ASSERT_TRUE(e->PlayMusic("/music/", "tune.sng", 0, 0));
  auto any = e->Song();
  ASSERT_TRUE(any.has_value());
  // The cast needs exactly this shared pointer type and throws on any other. Holding the pointer
  // lets the old song still be examined after a new one takes its place.
  auto song = std::any_cast<std::shared_ptr<tracker::TSong>>(any);
  EXPECT_EQ(song->Name, "tune");
  EXPECT_EQ(song->Tempo, 90);
  EXPECT_EQ(song->PatternList[1], 4);
  EXPECT_EQ(song->GetPlayMode(), tracker::PMLoopSong);
  EXPECT_TRUE(song->PlayerAlive());
  e->StopMusic();
  EXPECT_FALSE(song->PlayerAlive());
  // The song stays current after it stops; the next track replaces it.
  EXPECT_TRUE(e->Song().has_value());
  Put("music/bad.sng", "not a song");
  EXPECT_FALSE(e->PlayMusic("/music", "bad.sng", 0, 0));
  // A song that fails to load still replaces the current one: Song() now gives a different object,
  // with no player running.
  auto bad = std::any_cast<std::shared_ptr<tracker::TSong>>(e->Song());
  EXPECT_NE(bad, song);
  EXPECT_FALSE(bad->PlayerAlive());
  EXPECT_EQ(Count(), 0u);  // a song sounds through its card, not the music callback
}

}  // namespace
}  // namespace gq::interpreter
