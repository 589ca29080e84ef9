/*
 * Checks the queues, channels, timer slots and ticks, first on bare queues and then through a
 * driver and its child. The queue tests cover order, copying, null queues, stopping a blocked
 * write and races between threads. The last test is one long sequence in which later steps rely on
 * the state left by earlier ones, such as the filled channel and the halt flags. Helper threads
 * capture locals by reference, so each is joined before those locals go away.
 */
#include "core/dialect/logo/exec/message_queues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;
using types::TokenType;

types::TokenPtr Word(const std::string& text) { return types::NewToken(TokenType::WORD, text); }

TEST(LogoMessageQueue, HoldsSixteenInOrderAsCopies) {
  LogoMessageQueue q;
  EXPECT_EQ(LogoMessageQueue::Cap(&q), 16);
  EXPECT_TRUE(LogoMessageQueue::Empty(&q));
  auto list = ListOfStrings({"bob", "hello"});
  ASSERT_TRUE(LogoMessageQueue::Write(&q, list, false));
  list->List->Content[1]->Content = "changed";  // the sender changes its list afterwards
  // The list holds the first place, so the words 1 to 15 bring the queue to exactly 16.
  for (int i = 1; i < 16; ++i)
    ASSERT_TRUE(LogoMessageQueue::Write(&q, Word(std::to_string(i)), false));
  EXPECT_TRUE(LogoMessageQueue::Full(&q));
  EXPECT_FALSE(LogoMessageQueue::Write(&q, Word("17th"), false));
  EXPECT_EQ(LogoMessageQueue::Len(&q), 16);
  auto first = LogoMessageQueue::Read(&q);
  ASSERT_TRUE(first && *first);
  // The old text shows that the write stored a deep copy, untouched by the sender's later change.
  EXPECT_EQ(DisplayForm(*first), "[bob hello]");
  EXPECT_TRUE(LogoMessageQueue::Write(&q, Word("16"), false));  // a read frees a place
  for (int i = 1; i <= 16; ++i) {
    auto m = LogoMessageQueue::Read(&q);
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)->Content, std::to_string(i));
  }
  EXPECT_FALSE(LogoMessageQueue::Read(&q));
}

TEST(LogoMessageQueue, ANullQueueIsNeitherEmptyNorFull) {
  struct Case {
    const char* what;
    bool value;
  };
  // The write asks to block, which shows that the null test comes before any waiting: otherwise
  // this call would have no stop to end it.
  for (const Case& c : {Case{"empty", LogoMessageQueue::Empty(nullptr)},
                        Case{"full", LogoMessageQueue::Full(nullptr)},
                        Case{"read", LogoMessageQueue::Read(nullptr).has_value()},
                        Case{"write", LogoMessageQueue::Write(nullptr, Word("x"), true)}}) {
    EXPECT_FALSE(c.value) << c.what;
  }
  EXPECT_EQ(LogoMessageQueue::Len(nullptr), 0);
  EXPECT_EQ(LogoMessageQueue::Cap(nullptr), 0);
}

TEST(LogoMessageQueue, ABlockingWriteEndsWhenItsStopSaysSo) {
  LogoMessageQueue q(1);
  ASSERT_TRUE(LogoMessageQueue::Write(&q, Word("a"), false));
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
  });
  // Nothing reads from this queue, so the write can end only by polling stop. The flag turns true
  // after about 20 ms and is seen at a later wake-up of the 50 ms wait.
  EXPECT_FALSE(LogoMessageQueue::Write(&q, Word("b"), true, [&] { return stop.load(); }));
  stopper.join();
}

TEST(LogoMessageQueue, RacingReadersAndWritersLoseAndRepeatNothing) {
  LogoMessageQueue q;
  constexpr int kWriters = 4, kEach = 500;
  std::atomic<int> taken{0};
  // One counter per message, starting at zero. Writer 2 sends its message 7 as 2 * 500 + 7 = 1007,
  // so the numbers 0 to 1999 are each sent once.
  std::vector<std::atomic<int>> seen(kWriters * kEach);
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        while (!LogoMessageQueue::Write(&q, Word(std::to_string(w * kEach + i)), false))
          std::this_thread::yield();
    });
  }
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      while (writing || LogoMessageQueue::Len(&q) > 0) {
        // Len and Read lock separately, so another reader can take the last message in between and
        // this Read may come back with nothing.
        if (auto m = LogoMessageQueue::Read(&q)) {
          ++seen[static_cast<size_t>(std::stoi((*m)->Content))];
          ++taken;
        }
        EXPECT_LE(LogoMessageQueue::Len(&q), 16);
      }
    });
  }
  // Writers are joined before the flag is cleared. Cleared earlier, it could let every reader
  // leave at a moment when the queue is empty, and the writers would then retry forever on a full
  // one.
  for (int w = 0; w < kWriters; ++w) threads[static_cast<size_t>(w)].join();
  writing = false;
  for (size_t i = kWriters; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(taken.load(), kWriters * kEach);
  for (auto& s : seen) EXPECT_EQ(s.load(), 1);

  // Two readers racing for one message: exactly one gets it.
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(LogoMessageQueue::Write(&q, Word("only"), false));
    std::atomic<int> got{0};
    std::thread a([&] { got += LogoMessageQueue::Read(&q).has_value(); });
    std::thread b([&] { got += LogoMessageQueue::Read(&q).has_value(); });
    a.join();
    b.join();
    EXPECT_EQ(got.load(), 1);
  }
}

TEST(LogoMessagePaths, ChannelsQueuesSlotsAndTicksOfAFamily) {
  TestDriver t;
  LogoDriver& d = *t.d;
  auto child = NewLogoDriverInherit(t.d, false, false, nullptr);

  // Queues are the family's: one made through a child is the parent's too.
  auto q = child->Family->MQ.GetOrCreate("bob");
  EXPECT_EQ(d.Family->MQ.Get("bob"), q);
  ASSERT_TRUE(LogoMessageQueue::Write(q.get(), Word("hi"), false));
  DrainTurtle(d, "bob");
  EXPECT_TRUE(LogoMessageQueue::Empty(q.get()));

  // Channels: a missing one is named in the error; a made one carries tokens in order.
  auto missing = ChannelSend(d, "c", Word("x"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "channel c does not exist");
  auto missingRecv = ChannelRecv(*child, "c");
  ASSERT_FALSE(missingRecv);
  EXPECT_EQ(missingRecv.error().Message, "channel c does not exist");
  ChannelCreate(d, "c");
  // Fills the channel to its limit of 1024 without a wait.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(ChannelSend(d, "c", Word(std::to_string(i))));
  // The 1,025th waits for room; the halt of its driver ends the wait.
  std::thread halter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.HaltImmediate = true;
  });
  EXPECT_FALSE(ChannelSend(d, "c", Word("over")));
  halter.join();
  // Lifts the halt again so that it does not carry over into the later steps on this driver.
  d.HaltImmediate = false;
  // Exactly 0 to 1023 come out, which empties the channel for the next wait; the failed send left
  // nothing behind.
  for (int i = 0; i < 1024; ++i) {
    auto v = ChannelRecv(*child, "c");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)->Content, std::to_string(i));
  }
  child->HaltImmediate = true;
  EXPECT_FALSE(ChannelRecv(*child, "c"));  // an empty channel's wait ends on the halt too

  // Timer slots 0 to 15 only; a second registration replaces the first.
  HaltAllIRQs();
  auto cmd = ListOfStrings({"fd", "1"})->List;
  // Both numbers lie just outside the range and are refused before the table is touched, so the
  // turtle does not even get an empty table.
  for (int64_t slot : {-1, 16}) RegisterIRQ(d, slot, 5, cmd);
  EXPECT_FALSE(IRQTableOf("verire"));
  RegisterIRQ(d, 3, 5, cmd);
  RegisterIRQ(d, 3, 9, cmd);
  auto table = IRQTableOf("verire");
  ASSERT_TRUE(table);
  ASSERT_TRUE((*table)[3]);
  EXPECT_EQ((*table)[3]->Trigger, 9u);
  EXPECT_EQ((*table)[3]->Count, 0u);
  CancelIRQ(d, 3);
  // Dereferencing the result relies on CancelIRQ leaving the table in place with only the slot
  // emptied.
  EXPECT_FALSE((*IRQTableOf("verire"))[3]);
  // Gives HaltAllIRQs a filled slot to drop.
  RegisterIRQ(d, 0, 1, cmd);
  HaltAllIRQs();
  EXPECT_EQ(IRQTurtleCount(), 0u);

  // Nothing advances the ticks.
  EXPECT_EQ(TicksSinceStart(), 0u);
  ResetTicks(d);
  EXPECT_EQ(TicksSinceLastRead(d), 0u);
}

}  // namespace
}  // namespace gq::logo
