/*
 * Checks how a memory map reports word changes and audio to the callbacks installed on it. The
 * Capture fixture gives each test its own map, a clock set by hand and a list that Collect fills,
 * so a test installs a logger, writes through the map or a block, and compares the list. Recorded
 * audio arrives on a worker thread, so those tests wait on Received instead. The closing tests
 * take the forwarder and the sample conversions alone, without a map.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/memory/audio_forwarder.h"
#include "core/memory/memory_map.h"

namespace gq::memory {
namespace {

using namespace std::chrono_literals;

// Time moves only through Advance, so Delta and When can be compared exactly. The start of one
// second lets a When that was filled in be told from a default TimePoint.
class FakeClock : public Clock {
 public:
  settings::TimePoint Now() const override {
    return settings::TimePoint(std::chrono::nanoseconds(now_ns.load()));
  }
  void Advance(std::chrono::nanoseconds d) { now_ns += d.count(); }
  std::atomic<int64_t> now_ns{1'000'000'000};
};

class Capture : public ::testing::Test {
 protected:
  // Stores a copy of the change. The list has no lock, which relies on changes being logged on the
  // test's own thread.
  CustomLoggerFunc Collect() {
    return [this](MemoryChangeRef change) { changes_.push_back(*change); };
  }
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  MemoryMapRef map_ = NewMemoryMap(clock_);
  std::vector<MemoryChange> changes_;
};

TEST_F(Capture, CustomLoggerSetsTheMode) {
  map_->SetCustomLogger(0, Collect());
  EXPECT_EQ(map_->GetMemCapMode(0), MEMCAP_CUSTOM);
  EXPECT_TRUE(map_->IsSlotShared(0));
  // A null logger uninstalls: the mode, the tracking flag and the shared flag must all go back
  // together.
  map_->SetCustomLogger(0, nullptr);
  EXPECT_EQ(map_->GetMemCapMode(0), MEMCAP_NONE);
  EXPECT_FALSE(map_->GetTrack(0));
  EXPECT_FALSE(map_->IsSlotShared(0));

  // Recording captures the slot too, but unlike the custom log it must not mark the slot as
  // shared.
  map_->SetRecordLogger(0, Collect(), nullptr);
  EXPECT_EQ(map_->GetMemCapMode(0), MEMCAP_RECORD);
  EXPECT_FALSE(map_->IsSlotShared(0));
}

TEST_F(Capture, CustomLogFiltersPagesButNumbersEveryChange) {
  map_->SetCustomLogger(0, Collect());
  clock_->Advance(3ms);
  map_->LogMCBWrite(300, 1, 0);  // page 1
  clock_->Advance(2ms);
  map_->LogMCBWrite(600, 2, 0);  // page 2
  // Addresses 300 and 600 lie on pages 1 and 2 (300 / 256 = 1, 600 / 256 = 2), and only page 2 is
  // handed over. The filtered write still moves the last-log time, so Delta is 2 ms and not the 5
  // ms since the start.
  ASSERT_EQ(changes_.size(), 1u);
  const MemoryChange& change = changes_[0];
  EXPECT_EQ(change.Global, 600);
  EXPECT_EQ(change.Value, std::vector<uint64_t>{2});
  EXPECT_EQ(change.Delta, 2ms) << "time since the previous logged write";
  EXPECT_EQ(change.When, clock_->Now());

  map_->LogMCBWrite(700, 3, 0);
  ASSERT_EQ(changes_.size(), 2u);
  EXPECT_EQ(changes_[1].Sequence, changes_[0].Sequence + 1);
  // The filtered write used up the number before the first one that was handed over.
  changes_.clear();
  // This is the first word of page 154, which is held back like page 1; address 800 is on page 3
  // and comes through.
  map_->LogMCBWrite(154 * 256, 4, 0);
  map_->LogMCBWrite(800, 5, 0);
  ASSERT_EQ(changes_.size(), 1u);
}

TEST_F(Capture, RecordModeSkipsSpeakerWordsOnlyWithAnAudioLogger) {
  std::vector<int64_t> callbacks;
  map_->SetCallback([&](int, int64_t addr, uint64_t) { callbacks.push_back(addr); }, 0);
  map_->SetRecordLogger(0, Collect(), [](int64_t, int64_t, bool, std::vector<uint64_t>) {});
  // With an audio logger installed the record log leaves this word out, yet the write callback
  // must still get it.
  map_->LogMCBWrite(769950, 9, 8);
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(callbacks, std::vector<int64_t>{769950});

  map_->SetRecordLogger(0, Collect(), nullptr);
  map_->LogMCBWrite(769950, 9, 8);
  ASSERT_EQ(changes_.size(), 1u);
  // The record form holds the new word followed by the one it replaced, and leaves When at its
  // default.
  EXPECT_EQ(changes_[0].Value, (std::vector<uint64_t>{9, 8}));
  EXPECT_EQ(changes_[0].When, settings::TimePoint{});
}

TEST_F(Capture, InterpreterStateWordsAreNeverLogged) {
  int callbacks = 0;
  map_->SetCallback([&](int, int64_t, uint64_t) { ++callbacks; }, 0);
  map_->SetCustomLogger(0, Collect());
  // Sets the last-log time that the later Delta is measured from. Had the two skipped writes below
  // moved it, address 1001 would show a Delta of 0 and not 10 ms.
  map_->LogMCBWrite(1000, 1, 0);
  clock_->Advance(10ms);
  map_->LogMCBWrite(KELBRIN_INTERPRETER_STATE_BASE, 1, 0);
  map_->LogMCBWrite(KELBRIN_LAYERSTATE, 1, 0);
  map_->LogMCBWrite(1001, 1, 0);
  ASSERT_EQ(changes_.size(), 2u);
  EXPECT_EQ(changes_[1].Delta, 10ms) << "the skipped writes left the last-log time alone";
  // The interpreter state words are kept from the write callback as well, so only addresses 1000
  // and 1001 count.
  EXPECT_EQ(callbacks, 2);
}

TEST_F(Capture, RemoteModeQueuesChanges) {
  map_->EnableLogTracking(0, nullptr);
  // Remote mode is reached through the tracking flag and a mode with only the remote bit; no
  // installer sets it, so drive the log directly.
  MemoryChange change;
  change.Global = 42;
  change.Value = {7};
  map_->DoRemoteLog(change);
  auto logged = map_->GetRemoteLoggedChanges(0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], change);
  // Fetching drains the queue, so a second fetch finds nothing.
  EXPECT_TRUE(map_->GetRemoteLoggedChanges(0).empty());
}

TEST_F(Capture, BlockWritesCarryTheirValues) {
  map_->SetRecordLogger(0, Collect(), nullptr);
  map_->LogMCBWriteBlock(2000, {1, 2}, {3, 4});
  map_->SetCustomLogger(0, Collect());
  map_->LogMCBWriteBlock(2000, {5, 6}, {7, 8});
  ASSERT_EQ(changes_.size(), 2u);
  // The record form appends the old words after the new ones; the custom form carries the new
  // words alone.
  EXPECT_EQ(changes_[0].Value, (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(changes_[1].Value, (std::vector<uint64_t>{5, 6}));
}

TEST_F(Capture, NothingInstalledIsSilent) {
  // With no callback installed these calls must simply return. The opcode call answers 0, and the
  // two record sends answer false because nothing was queued.
  map_->LogMCBWrite(1000, 1, 0);
  map_->LogMCBRead(1000);
  map_->CheckRecordLog(0);
  map_->DirectSendAudio(0, 0, {1}, 44100, false);
  map_->DirectSendAudioPacked(0, 0, {1}, 44100);
  map_->DirectSendDigitalMusic(0, {1}, 44100, 2);
  map_->DirectSendDigitalMusicPacked(0, {1}, 44100, 2);
  map_->DirectSendSonnetideCmd(0, "play");
  EXPECT_EQ(map_->SonnetideOpCode(0, 1, 129, 5), 0u);
  EXPECT_FALSE(map_->RecordSendAudioPacked(0, 0, 1, {1}, 44100, false));
  EXPECT_FALSE(map_->RecordSendDigitalMusicPacked(0, 1, {1}, 44100, false));
}

// Flattens a call into one line of text, so a single list comparison checks the arguments and the
// order of the calls together.
std::string WaveText(int slot, int channel, size_t words, int64_t rate, bool packed, bool loop) {
  return "wave " + std::to_string(slot) + " " + std::to_string(channel) + " " +
         std::to_string(words) + " " + std::to_string(rate) + (packed ? " packed" : "") +
         (loop ? " loop" : "");
}

TEST_F(Capture, DirectSendsCallTheirCallbacksOnTheCallersThread) {
  // Needs no lock because the callbacks run inside the DirectSend calls, on this same thread; the
  // wave callback checks that for itself.
  std::vector<std::string> calls;
  const auto caller = std::this_thread::get_id();
  map_->SetWaveCallback(3, [&](int slot, int channel, const std::vector<uint64_t>& data,
                               int64_t rate, bool packed, bool loop) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    calls.push_back(WaveText(slot, channel, data.size(), rate, packed, loop));
  });
  map_->SetMusicCallback(
      0, [&](int, const std::vector<uint64_t>& data, int64_t rate, int64_t channels, bool packed) {
        calls.push_back("music " + std::to_string(data.size()) + " " + std::to_string(rate) + " " +
                        std::to_string(channels) + (packed ? " packed" : ""));
      });
  map_->SetEngineScriptCallback(0, [&](int, const std::string& s) { calls.push_back("cmd " + s); });
  map_->SetEngineOpCallback(0, [](int, int voice, int opcode, uint64_t v) {
    return static_cast<uint64_t>(voice * 1000 + opcode) + v;
  });
  map_->DirectSendAudio(0, 1, {1, 2}, 22050, true);
  map_->DirectSendAudioPacked(0, 0, {1}, 11025);
  map_->DirectSendDigitalMusic(0, {1, 2, 3}, 44100, 2);
  map_->DirectSendDigitalMusicPacked(0, {1}, 44100, 1);
  map_->DirectSendSonnetideCmd(0, "use voice 1");
  // The callback computes 2 * 1000 + 130 + 5 = 2135, so a swapped or lost argument would change
  // the result.
  EXPECT_EQ(map_->SonnetideOpCode(0, 2, 130, 5), 2135u);
  EXPECT_EQ(calls, (std::vector<std::string>{"wave 0 1 2 22050 loop", "wave 0 0 1 11025 packed",
                                             "music 3 44100 2", "music 1 44100 1 packed",
                                             "cmd use voice 1"}));
}

TEST_F(Capture, CheckRecordLogWithNothingRecordedCallsNothing) {
  int calls = 0;
  map_->EnableLogTracking(0, [&](int, std::vector<MemoryChange>) { ++calls; });
  EXPECT_TRUE(map_->GetTrack(0));
  // Even after a second of clock time, an empty record must not lead to a call with an empty list.
  clock_->Advance(1s);
  map_->CheckRecordLog(0);
  EXPECT_EQ(calls, 0);
  map_->DisableLogTracking(0);
  EXPECT_FALSE(map_->GetTrack(0));
}

// Collects forwarded buffers on the forwarding thread and lets the test wait for them.
struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<uint64_t> firsts;
  std::vector<std::thread::id> threads;

  // Keeps the first word of a buffer as its tag, or 0 for an empty buffer, together with the
  // thread that delivered it. Both lists grow under one lock, so their entries stay paired.
  AudioLoggerFunc Logger() {
    return [this](int64_t, int64_t, bool, std::vector<uint64_t> words) {
      std::lock_guard lock(mutex);
      firsts.push_back(words.empty() ? 0 : words[0]);
      threads.push_back(std::this_thread::get_id());
      cv.notify_all();
    };
  }
  // The predicate is tested before the first sleep, so buffers that arrived earlier still count.
  // The two-second limit turns a lost buffer into a failed test rather than a hang.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 2s, [&] { return firsts.size() >= n; });
  }
};

TEST_F(Capture, RecordSendForwardsInOrderOnAWorkerThread) {
  // The audio and music loggers share this collector, so the test checks the order across both
  // kinds and not just within one.
  Received got;
  map_->SetCustomLogger(0, Collect());
  map_->SetCustomAudioLogger(0, got.Logger());
  map_->SetCustomDigitalMusicLogger(0, got.Logger());
  constexpr uint64_t kBuffers = 40;
  for (uint64_t i = 0; i < kBuffers; ++i) {
    // Even tags go out as audio and odd ones as music; in the right order the collected tags read
    // 0, 1, 2 and so on up to 39.
    if (i % 2 == 0) {
      EXPECT_TRUE(map_->RecordSendAudioPacked(0, 0, 1, {i}, 44100, false));
    } else {
      EXPECT_TRUE(map_->RecordSendDigitalMusicPacked(0, 1, {i}, 44100, false));
    }
  }
  EXPECT_FALSE(map_->RecordSendAudioPacked(0, 1, 1, {99}, 44100, false)) << "channel 1";
  ASSERT_TRUE(got.WaitFor(kBuffers));
  // The lists belong to the worker while it runs, so they are read under the lock.
  std::lock_guard lock(got.mutex);
  for (uint64_t i = 0; i < kBuffers; ++i) EXPECT_EQ(got.firsts[i], i);
  for (auto id : got.threads) EXPECT_NE(id, std::this_thread::get_id());
  for (auto id : got.threads) EXPECT_EQ(id, got.threads[0]) << "one worker, not one per buffer";
}

TEST_F(Capture, RecordSendNeedsExactlyRecordOrCustomMode) {
  Received got;
  // An audio logger alone does not turn capture on, and tracking alone turns it on but leaves the
  // mode at 0. Only the record logger installed further down lets a send through.
  map_->SetCustomAudioLogger(0, got.Logger());
  EXPECT_FALSE(map_->RecordSendAudioPacked(0, 0, 1, {1}, 44100, false)) << "capture off";
  map_->EnableLogTracking(0, nullptr);
  EXPECT_FALSE(map_->RecordSendAudioPacked(0, 0, 1, {1}, 44100, false)) << "mode 0";
  map_->SetRecordLogger(0, Collect(), got.Logger());
  EXPECT_TRUE(map_->RecordSendAudioPacked(0, 0, 1, {1}, 44100, false));
  EXPECT_TRUE(got.WaitFor(1));
}

// A block's writes reach its map's capture while the capture is on, with the word's global
// address, and only its own map's; with no capture anywhere a write is a plain store.
TEST_F(Capture, BlockWritesReachTheirMapWhileItCaptures) {
  auto screen = NewMemoryControlBlock(map_, false);
  screen->Add(NewWordChunk(16), 0x400);
  auto split = NewMemoryControlBlock(map_, false);
  // Two chunks with a gap between their addresses. Offset 5 is index 1 of the second chunk, so its
  // write must be reported at 0x901 and not at 0x805.
  split->Add(NewWordChunk(4), 0x800);
  split->Add(NewWordChunk(4), 0x900);
  auto other = NewMemoryMap(clock_);
  auto foreign = NewMemoryControlBlock(other, false);
  foreign->Add(NewWordChunk(4), 0x500);

  screen->Write(1, 11);
  EXPECT_FALSE(AnyMapWatchesWrites());
  EXPECT_TRUE(changes_.empty());

  map_->SetCustomLogger(0, Collect());
  EXPECT_TRUE(AnyMapWatchesWrites());
  screen->Write(1, 12);
  screen->StoreInFirst(2, 13);
  split->Write(5, 14);  // the second chunk's second word
  // The count of watching maps is already nonzero, so this write takes the watched path too. Its
  // own map does not watch, so the word is stored and nothing is reported.
  foreign->Write(0, 15);
  screen->Write(16, 99);  // outside the block: dropped, not captured
  ASSERT_EQ(changes_.size(), 3u);
  const std::pair<int64_t, uint64_t> want[] = {{0x401, 12}, {0x402, 13}, {0x901, 14}};
  for (size_t i = 0; i < changes_.size(); ++i) {
    EXPECT_EQ(changes_[i].Global, want[i].first) << i;
    EXPECT_EQ(changes_[i].Value, std::vector<uint64_t>{want[i].second}) << i;
  }
  EXPECT_EQ(screen->Read(1), 12u);
  EXPECT_EQ(foreign->Read(0), 15u);

  // The recorded form carries the word it replaced.
  changes_.clear();
  map_->SetRecordLogger(0, Collect(), nullptr);
  screen->Write(1, 20);
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].Value, (std::vector<uint64_t>{20, 12}));

  changes_.clear();
  // A null record logger ends the capture, and the process-wide count has to drop back to 0 with
  // it.
  map_->SetRecordLogger(0, nullptr, nullptr);
  EXPECT_FALSE(AnyMapWatchesWrites());
  screen->Write(1, 21);
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(screen->Read(1), 21u);

  // A map that goes while it captures leaves no count behind.
  other->SetCustomLogger(0, [](MemoryChangeRef) {});
  EXPECT_TRUE(AnyMapWatchesWrites());
  foreign.reset();
  // Blocks refer to their map weakly, so it is this reset that lets the map go. If its count
  // stayed behind, later block writes in the whole process would keep taking the watched path.
  other.reset();
  EXPECT_FALSE(AnyMapWatchesWrites());
}

// The write callback sees block writes too, whether or not anything is captured.
TEST_F(Capture, WriteCallbackSeesBlockWrites) {
  auto block = NewMemoryControlBlock(map_, false);
  block->Add(NewWordChunk(4), 0x600);
  std::vector<std::pair<int64_t, uint64_t>> seen;
  map_->SetCallback([&](int, int64_t addr, uint64_t v) { seen.emplace_back(addr, v); }, 0);
  block->Write(3, 7);
  // A null callback uninstalls it, so the write of 8 goes unseen while the earlier 7 at 0x600 + 3
  // was reported.
  map_->SetCallback(nullptr, 0);
  block->Write(3, 8);
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, uint64_t>>{{0x603, 7}}));
  EXPECT_TRUE(changes_.empty());
}

TEST(AudioForwarder, WorkerOutlivesJobsThatThrowAnything) {
  std::mutex mutex;
  std::condition_variable cv;
  bool last_ran = false;
  {
    AudioForwarder forwarder(4);
    // An int is not a std::exception, so a handler for that type alone would miss it, and an
    // exception that leaves a thread's function ends the process.
    ASSERT_TRUE(forwarder.Post([] { throw 42; }));
    ASSERT_TRUE(forwarder.Post([] { throw std::runtime_error("bad buffer"); }));
    ASSERT_TRUE(forwarder.Post([&] {
      std::lock_guard lock(mutex);
      last_ran = true;
      cv.notify_all();
    }));
    // Declared after the forwarder and so released before the forwarder is destroyed; a job that
    // needs the mutex is not blocked while the forwarder stops.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, 2s, [&] { return last_ran; }));
  }
}

TEST(AudioForwarder, DropsWhenFullAndStopsWithJobsQueued) {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  bool release = false;
  int ran = 0;
  {
    // Room for two waiting jobs. The first job is held open so that the queue can be filled behind
    // it.
    AudioForwarder forwarder(2);
    ASSERT_TRUE(forwarder.Post([&] {
      std::unique_lock lock(mutex);
      started = true;
      cv.notify_all();
      // Waiting gives up the mutex, which lets the test see started and later set release. The
      // time limit keeps a failed test from hanging.
      cv.wait_for(lock, 2s, [&] { return release; });
      ++ran;
    }));
    {
      std::unique_lock lock(mutex);
      // The first job must be running, and so out of the queue, before more are posted. Otherwise
      // it could still take one of the two places and the second post below might be refused.
      ASSERT_TRUE(cv.wait_for(lock, 2s, [&] { return started; }));
    }
    EXPECT_TRUE(forwarder.Post([&] { ++ran; }));
    EXPECT_TRUE(forwarder.Post([&] { ++ran; }));
    // One job runs and two wait, so this one is refused and counted as dropped.
    EXPECT_FALSE(forwarder.Post([&] { ++ran; }));
    EXPECT_EQ(forwarder.Dropped(), 1u);
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
  }
  // The running job finished; queued ones may or may not have run before the stop.
  EXPECT_GE(ran, 1);
  EXPECT_LE(ran, 3);
}

TEST(AudioConversions, UintSlice2FloatUsesTheLowHalf) {
  // The float's 32-bit pattern widened to a 64-bit word. The high half is then filled with other
  // bits, which must not affect the result.
  const uint64_t one = std::bit_cast<uint32_t>(1.0f);
  const uint64_t half = std::bit_cast<uint32_t>(-0.5f);
  EXPECT_EQ(UintSlice2Float({one | 0xDEADBEEF00000000ull, half}),
            (std::vector<float>{1.0f, -0.5f}));
  EXPECT_TRUE(UintSlice2Float({}).empty());
}

// head, then n zero samples, then tail.
std::vector<float> Samples(std::vector<float> head, size_t n, std::vector<float> tail = {}) {
  head.insert(head.end(), n, 0.0f);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(AudioConversions, DecodePackedAudio) {
  struct Case {
    int64_t bits;
    std::vector<uint64_t> words;
    float step;
    std::vector<float> want;
  };
  // Bits are taken from bit 31 downwards. The first two rows hold 1011 and 10110: 10 yields one
  // step, 0.5, and 110 yields two, 1.0, while the 11 left over in the first row is cut short and
  // yields no sample. In the last row 32 bits are present: 10 gives 0.25 and the other 30 zero
  // bits give one zero sample each.
  const std::vector<Case> cases = {
      {4, {0xB0000000u}, 0.5f, {0.5f}},
      {5, {0xB0000000u}, 0.5f, {0.5f, 1.0f}},
      {3, {0x00000000u}, 1.0f, {0, 0, 0}},
      {0, {0xFFFFFFFFu}, 1.0f, {}},
      {8, {}, 1.0f, {}},
      // Bits run on into the next word; the high half of a word is ignored.
      {34, {0xFFFFFFFF00000001ull, 0x40000000u}, 1.0f, Samples({}, 31, {1.0f})},
      // The words run out before the count.
      {100, {0x80000000u}, 0.25f, Samples({0.25f}, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodePackedAudio(c.bits, c.words, c.step), c.want) << c.bits;
  }
}

}  // namespace
}  // namespace gq::memory
