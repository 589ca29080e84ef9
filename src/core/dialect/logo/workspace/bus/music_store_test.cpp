/*
 * Checks the song table, the one active song, the tempo range and the precedence of digital music,
 * with fakes at both ends of the sound path. The fake songs write each call into one shared log,
 * so a test can compare the order of events across songs as a list of strings. The digital player
 * itself is the real one, fed with a short generated WAV and playing into an output that discards
 * the samples. The last test runs a reader thread against the store while songs and players are
 * being replaced.
 */
#include "core/dialect/logo/workspace/bus/music_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/testing/audio_measure.h"
#include "core/settings/settings.h"
#include "decoding/decoding.h"
#include "patterndeck/tracker/song.h"

namespace gq::logo {
namespace music_store_test {

// A song that writes what is done to it into a shared log.
class FakeSong : public patterndeck::tracker::Trackable {
 public:
  FakeSong(std::string name, std::shared_ptr<std::vector<std::string>> log)
      : name_(std::move(name)), log_(std::move(log)) {}
  void Advance() override { log_->push_back(name_ + " advance"); }
  void EnterNotes(int, const std::string&) override {}
  bool IsRunning() override { return running; }
  void Pause() override { log_->push_back(name_ + " pause"); }
  void Resume() override { log_->push_back(name_ + " resume"); }
  void SetAltTimingFunc(std::function<void(std::chrono::nanoseconds, bool)>) override {}
  void SetTempo(int t) override { log_->push_back(name_ + " tempo " + std::to_string(t)); }
  // Only a looped start raises running, so the tests that look at the flag start their song with
  // loop set.
  void StartLoop() override {
    running = true;
    log_->push_back(name_ + " loop");
  }
  void StartSingle() override { log_->push_back(name_ + " single"); }
  void Stop() override {
    running = false;
    log_->push_back(name_ + " stop");
  }
  // Atomic because the reader thread of the last test asks IsRunning while the main thread starts
  // and stops the song.
  std::atomic<bool> running{false};

 private:
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
};

class NullMusic : public decoding::Playable {
 public:
  std::pair<float, bool> GetMusicVolume() override { return {1.0f, true}; }
  void PassMusicBufferNB(const std::vector<float>&, bool, int64_t, int64_t) override {}
  void SetMusicVolume(float v, bool) override { volume = v; }
  // Begins at -1, which no call in these tests sets, so a volume of 0 or 1 shows that the store
  // really passed one on.
  float volume = -1;
};

// The samples are copied into a string because PlayDigitalMusic takes the encoded sound in that
// form.
std::string Wav() {
  auto b = testsupport::SineWav(440, 0.1, 8000);
  return std::string(b.begin(), b.end());
}

// The store's destructor stops music that is still playing, and a fake song then writes into the
// log. Each song shares ownership of the log, so it exists for as long as a song can write.
struct Store {
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  MusicStore store;
  std::shared_ptr<FakeSong> Add(const std::string& name) {
    auto s = std::make_shared<FakeSong>(name, log);
    EXPECT_TRUE(store.AddMusic(name, s));
    return s;
  }
};

TEST(MusicStore, RegistryNamesAndOrder) {
  Store s;
  s.Add("Tune");
  s.Add("alpha");
  s.Add("Mid");
  // A null song is enough here, as the taken name is refused before the song is looked at.
  auto again = s.store.AddMusic("TUNE", nullptr);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message, "Music is already defined");
  EXPECT_EQ(s.store.ListMusicStr(), (std::vector<std::string>{"alpha", "mid", "tune"}));
  std::vector<std::string> byAge;
  for (const auto& m : s.store.ListMusics()) byAge.push_back(m.Name);
  // Names are kept lower-cased. If the clock gave all three the same time, their order numbers 1,
  // 2 and 3 would still yield this list.
  EXPECT_EQ(byAge, (std::vector<std::string>{"tune", "alpha", "mid"}));
  EXPECT_TRUE(s.store.RemoveMusic("TUNE"));
  // Removing a name that was never added counts as success.
  EXPECT_TRUE(s.store.RemoveMusic("never"));
  EXPECT_FALSE(s.store.ExistsMusic("tune"));
}

TEST(MusicStore, SongsPlayOneAtATime) {
  Store s;
  s.Add("a");
  s.Add("b");
  auto missing = s.store.PlayMusic("c", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "no such music");
  ASSERT_TRUE(s.store.PlayMusic("A", true));
  ASSERT_TRUE(s.store.PlayMusic("b", false));
  ASSERT_TRUE(s.store.PauseMusic());
  ASSERT_TRUE(s.store.ResumeMusic());
  ASSERT_TRUE(s.store.StopMusic());
  // The log begins with "a loop", so the missing song touched nothing. "a stop" stands before "b
  // single": the earlier song is silenced before the next one starts.
  EXPECT_EQ(*s.log, (std::vector<std::string>{"a loop", "a stop", "b single", "b pause", "b resume",
                                              "b stop"}));
  for (auto st : {s.store.StopMusic(), s.store.PauseMusic(), s.store.ResumeMusic()}) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "music not playing");
  }
}

TEST(MusicStore, TempoIsClampedAndKept) {
  Store s;
  struct Case {
    int64_t in;
    int64_t out;
  };
  // No song is active in this loop, so the clamped value reaches the setting alone: 0 becomes 1,
  // 1000 becomes 255 and 90 stays.
  for (const Case c : {Case{0, 1}, Case{1000, 255}, Case{90, 90}}) {
    ASSERT_TRUE(s.store.SetMusicTempo(c.in));
    EXPECT_EQ(settings::DefaultMusicTempo.load(), c.out) << c.in;
  }
  s.Add("a");
  ASSERT_TRUE(s.store.PlayMusic("a", true));
  ASSERT_TRUE(s.store.SetMusicTempo(-3));
  EXPECT_EQ(s.log->back(), "a tempo 1");
  // The tempo is process-wide and would otherwise stay at 1, the clamped -3, for later tests.
  settings::DefaultMusicTempo = 120;
}

// The digital player comes first: stop ends it and leaves the song; the next stop ends the song.
TEST(MusicStore, DigitalMusicBeforeTheSong) {
  Store s;
  auto a = s.Add("a");
  ASSERT_TRUE(s.store.PlayMusic("a", true));
  auto out = std::make_shared<NullMusic>();
  ASSERT_TRUE(s.store.PlayDigitalMusic(out, Wav(), 0, 0));
  EXPECT_FLOAT_EQ(out->volume, 1.0f);
  // This reference keeps the first player alive after the store has dropped it, so its state can
  // still be read.
  auto first = s.store.DigitalPlayer();
  ASSERT_TRUE(s.store.PlayDigitalMusic(out, Wav(), 0, 0));
  // The earlier player was stopped and joined.
  EXPECT_FALSE(first->IsRunning());
  ASSERT_TRUE(s.store.PauseMusic());
  EXPECT_TRUE(s.store.DigitalPlayer()->IsPaused());
  ASSERT_TRUE(s.store.StopMusic());
  EXPECT_EQ(s.store.DigitalPlayer(), nullptr);
  // Two digital starts, a pause and a stop have gone by without touching the looping song.
  EXPECT_TRUE(a->running);
  ASSERT_TRUE(s.store.StopMusic());
  EXPECT_FALSE(a->running);
  EXPECT_FALSE(s.store.StopMusic());
  // A stream that is neither WAV nor Ogg leaves no player.
  EXPECT_FALSE(s.store.PlayDigitalMusic(out, "garbage bytes", 0, 0));
  EXPECT_EQ(s.store.DigitalPlayer(), nullptr);
}

// Readers on other threads copy the references out under the store's lock while the Logo thread
// replaces them; the thread checker sees no race.
TEST(MusicStore, ReferencesAreSharedUnderTheLock) {
  Store s;
  s.Add("a");
  s.Add("b");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      auto song = s.store.ActiveMusic();
      auto player = s.store.DigitalPlayer();
      if (song) (void)song->IsRunning();
    }
  });
  auto out = std::make_shared<NullMusic>();
  for (int i = 0; i < 20; ++i) {
    // Even rounds start b and odd rounds a, so each round after the first also stops the other
    // song while the reader may be holding it.
    ASSERT_TRUE(s.store.PlayMusic(i % 2 ? "a" : "b", true));
    // True for rounds 0, 5, 10 and 15: four players are made, and the last three each replace one
    // that is still in the slot.
    if (i % 5 == 0) ASSERT_TRUE(s.store.PlayDigitalMusic(out, Wav(), 0, 0));
  }
  done = true;
  // The reader uses the store by reference, so it must have ended before the store is destroyed.
  reader.join();
}

}  // namespace music_store_test
}  // namespace gq::logo
