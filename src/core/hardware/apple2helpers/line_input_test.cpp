/*
 * Runs both line readers on the fixture's console with a fake Logo channel and a listener for halt
 * messages. A test queues its codes in the process-wide key buffer or the channel before the call,
 * because the reader blocks the test thread. Where a condition must change during the read, a
 * second thread waits for a visible sign of progress and then acts. The results are judged by the
 * returned line, the echo or printed text, the keys left over, the halt count and the flags, which
 * must be down again afterwards.
 */
#include "core/hardware/apple2helpers/line_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/servicebus/servicebus.h"
#include "utils/testing/wait_until.h"

namespace gq::apple2helpers {
namespace {

using testsupport::ConsoleTest;

// Echo and remote bytes of the Logo driver's channels.
class FakeChannels : public TurtleFileSettings {
 public:
  bool TurtleFileIsReading() override { return Remote; }
  // Hands out at most one byte per call whatever count is asked for. Reads goes up before the
  // queue is looked at, so empty and failing calls count too.
  Result<std::vector<uint8_t>> TurtleFileReadData(int64_t) override {
    ++Reads;
    if (Incoming.empty()) {
      if (FailWhenDry) return Fail("connection lost");
      return std::vector<uint8_t>{};
    }
    const uint8_t byte = Incoming.front();
    Incoming.pop_front();
    return std::vector<uint8_t>{byte};
  }
  void PutStr(const std::string& text) override { Echo.push_back(text); }

  bool Remote = false;
  bool FailWhenDry = false;
  // Atomic because a test's second thread polls it while the reader's calls raise it.
  std::atomic<int> Reads{0};
  std::deque<uint8_t> Incoming;
  std::vector<std::string> Echo;
};

// Counts HaltWorkspace messages on slot 0.
class HaltListener : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override {
    if (request.Type == servicebus::HaltWorkspace) ++Halts;
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  int Halts = 0;
};

class LineInput : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    servicebus::Subscribe(0, servicebus::HaltWorkspace, halts);
  }
  void TearDown() override {
    // The bus is given the raw pointer here, so this must run while the halts member still holds
    // the listener.
    servicebus::Unsubscribe(0, halts.get());
    ConsoleTest::TearDown();
  }
  // ASSERT_TRUE leaves only this helper when a push is refused; the calling test carries on with
  // the keys queued so far.
  static void Keys(std::initializer_list<uint32_t> codes) {
    for (const uint32_t code : codes) ASSERT_TRUE(settings::KeyBuffer.Push(code));
  }
  std::string Plain() { return GetCRTLine(*slot, channels, nullptr); }

  FakeChannels channels;
  std::shared_ptr<HaltListener> halts = std::make_shared<HaltListener>();
};

TEST_F(LineInput, PlainReaderEchoesAndDeletes) {
  // Text left in the interpreter's line buffer must not leak into the line; the length check below
  // expects the read to have emptied it.
  slot->Buffer.Assign("stale");
  Keys({'a', 'b', 127, 'c', 13});
  EXPECT_EQ(Plain(), "ac");
  // One delete is echoed as three separate outputs: back, a blank over the old character, and back
  // again. Here 127 removes the b, so c follows a.
  EXPECT_EQ(channels.Echo, (std::vector<std::string>{"a", "b", "\b", " ", "\b", "c", "\r\n"}));
  EXPECT_EQ(slot->Buffer.Length(), 0);
  EXPECT_FALSE(settings::Paging.Suppress.load());
}

TEST_F(LineInput, PlainReaderDeletesWholeCharacters) {
  // 0x20AC takes three bytes in UTF-8, yet one delete must remove all of it. The second delete
  // takes the x, the third finds an empty line and does nothing, and 0xE003 ends the read as
  // Return would.
  Keys({'x', 0x20AC, 127, 127, 127, 'y', 0xE003});
  EXPECT_EQ(Plain(), "y");
}

TEST_F(LineInput, PlainReaderIgnoresKeysItDoesNotHandle) {
  // Of the control codes only 9 is kept, as a tab, and 10 ends the line just like 13. The ignored
  // codes must not be echoed either.
  Keys({'a', 0xE000, 0xE001, 0xE002, 0xE010, 1, 12, 'b', 9, 10});
  EXPECT_EQ(Plain(), "ab\t");
  EXPECT_EQ(channels.Echo, (std::vector<std::string>{"a", "b", "\t", "\r\n"}));
}

TEST_F(LineInput, EscapeBreaksOrHaltsByTheEscapeSetting) {
  // A break reported by the dialect ends the read and leaves the keys.
  Keys({'h', 'i'});
  Keys({27});
  EXPECT_EQ(Plain(), "");  // the break is seen before the first key
  EXPECT_EQ(settings::KeyBuffer.Size(), 3u);
  EXPECT_EQ(halts->Halts, 0);

  settings::KeyBuffer.Clear();
  // The dialect no longer reports the queued Escape as a break, so the reader takes h and then
  // meets 27 as a key. That path empties the line, sends one halt message and leaves the z unread.
  slot->Dialect->NoEscape = true;
  Keys({'h', 27, 'z'});
  EXPECT_EQ(Plain(), "");
  EXPECT_EQ(halts->Halts, 1);
  EXPECT_EQ(settings::KeyBuffer.Codes(), (std::vector<uint32_t>{'z'}));
}

TEST_F(LineInput, AbortTestEndsThePlainRead) {
  Keys({'a', 'b', 'c'});
  int calls = 0;
  // The test turns true on its third call, when a and b are already in the line, so c is never
  // added.
  EXPECT_EQ(GetCRTLine(*slot, channels, [&] { return ++calls == 3; }), "ab");
}

bool Eventually(const std::function<bool()>& cond) { return utils::testing::WaitUntil(cond); }

TEST_F(LineInput, AbortTestEndsAReadThatWaitsForKeys) {
  std::atomic<bool> abort{false};
  std::jthread typist([&] {
    Keys({'a'});
    // Raising abort before the a is taken could end the read with an empty line; an empty buffer
    // shows that the reader has it.
    EXPECT_TRUE(Eventually([] { return settings::KeyBuffer.Empty(); }));
    abort = true;
  });
  EXPECT_EQ(GetCRTLine(*slot, channels, [&] { return abort.load(); }), "a");
}

TEST_F(LineInput, ReadersEndWhenTheSlotStops) {
  struct Case {
    const char* name;
    bool remote;
    bool editor;
  };
  for (const Case c :
       {Case{"keys", false, false}, Case{"remote", true, false}, Case{"editor", false, true}}) {
    SCOPED_TRACE(c.name);
    slot->Machine->Stopping = false;
    // The remote case counts from zero: two reads bring o and k, the third finds nothing, and a
    // fourth proves that the reader has gone back to waiting.
    channels.Reads = 0;
    channels.Remote = c.remote;
    channels.Incoming = {'o', 'k'};
    if (!c.remote) Keys({'o', 'k'});
    std::jthread stopper([&] {
      // Stopped once the typed part is taken and the reader waits for more.
      EXPECT_TRUE(Eventually(
          [&] { return c.remote ? channels.Reads.load() > 3 : settings::KeyBuffer.Empty(); }));
      slot->Machine->Stopping = true;
    });
    const std::string line = c.editor ? GetCRTLineWithLimit(*slot, channels, 10) : Plain();
    stopper.join();
    EXPECT_EQ(line, "ok");
    EXPECT_FALSE(settings::Paging.Suppress.load());
  }
  channels.Remote = false;
  slot->Machine->Stopping = false;
}

TEST_F(LineInput, RemoteBytesFeedTheReaders) {
  channels.Remote = true;
  // A zero byte inside the stream is dropped without ending the line.
  channels.Incoming = {'o', 0, 'k', 13};
  EXPECT_EQ(Plain(), "ok");
  // The fake dialect looks for Escape in the key buffer only, so a 27 from the channel is handled
  // by the reader itself, which sends the halt.
  channels.Incoming = {'n', 27};
  EXPECT_EQ(Plain(), "");
  EXPECT_EQ(halts->Halts, 1);
}

TEST_F(LineInput, FailingRemoteReaderEndsTheRead) {
  channels.Remote = true;
  channels.FailWhenDry = true;
  channels.Incoming = {'a', 'b'};
  EXPECT_EQ(Plain(), "ab");
  // Two bytes and one failure: the reader must not try again after an error, and it keeps what it
  // already has.
  EXPECT_EQ(channels.Reads, 3);
  channels.Incoming = {'c'};
  EXPECT_EQ(GetCRTLineWithLimit(*slot, channels, 10), "c");
}

TEST_F(LineInput, EditorKeepsTheLimitAndTheInsertionPoint) {
  struct Case {
    const char* name;
    int64_t max;
    std::vector<uint32_t> keys;
    std::string line;
    bool escaped;
  };
  // In the insert case two cursor-left codes put the point after a, so x gives "axbc", exactly the
  // limit of 4. In the limit case the d is refused at 3. In the delete-before-point case 0xE009
  // removes the b to the left of the point, giving "ac". The edges case moves left on an empty
  // line and right past its end, neither of which may shift the point.
  const Case cases[] = {
      {"limit", 3, {'a', 'b', 'c', 'd', 13}, "abc", false},
      {"insert", 4, {'a', 'b', 'c', 0xE000, 0xE000, 'x', 13}, "axbc", false},
      {"edges", 9, {0xE000, 'a', 0xE001, 0xE001, 'b', 13}, "ab", false},
      {"delete at start", 9, {'a', 0xE000, 127, 13}, "a", false},
      {"delete before point", 9, {'a', 'b', 'c', 0xE000, 0xE009, 13}, "ac", false},
      {"cursor up is ignored", 9, {'q', 0xE002, 'r', 13}, "qr", false},
      {"cursor down ends", 9, {'q', 0xE003}, "q", false},
      {"escape", 9, {'q', 27, 'r'}, "", true},
  };
  slot->Dialect->NoEscape = true;  // Escape arrives as a key
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings::KeyBuffer.Clear();
    for (const uint32_t key : c.keys) settings::KeyBuffer.Push(key);
    slot->Printed.clear();
    EXPECT_EQ(GetCRTLineWithLimit(*slot, channels, c.max), c.line);
    if (c.escaped) {
      EXPECT_EQ(settings::KeyBuffer.Codes(), (std::vector<uint32_t>{'r'}));
      EXPECT_EQ(slot->Printed, "");
    } else {
      // The editor closes the line through the interpreter's own PutStr, not through the channels,
      // so the line end shows up in Printed.
      EXPECT_EQ(slot->Printed, "\r\n");
    }
    EXPECT_FALSE(settings::DisableMetaMode[0].load());
    EXPECT_FALSE(settings::Paging.Suppress.load());
  }
  // Even the escape case sends no halt message; in that the editor differs from the plain reader.
  EXPECT_EQ(halts->Halts, 0);
}

TEST_F(LineInput, EditorDrawsTheLineInPlace) {
  Screen().GotoXY(5, 2);
  std::jthread typist([](std::stop_token) {
    for (const uint32_t key : std::initializer_list<uint32_t>{'a', 'b', 'c', 0xE000, 0xE000, 127}) {
      settings::KeyBuffer.Push(key);
      // The pause gives the reader time to redraw between keys, so the delete works on a line that
      // is already on the screen.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    settings::KeyBuffer.Push(13);
  });
  EXPECT_EQ(GetCRTLineWithLimit(*slot, channels, 10), "bc");
  typist.join();
  // The last redraw shows the line with the deleted cell blanked, starting at the start column.
  EXPECT_EQ(Row(2, 5), "bc");
  // "abc" filled columns 5 to 7. Deleting the a moves b and c to 5 and 6, and without the blank an
  // old c would stay at 7.
  EXPECT_EQ(CharAt(7, 2), static_cast<uint64_t>(' '));
}

TEST_F(LineInput, ReadersRaiseTheirFlagsOnlyWhileReading) {
  std::atomic<bool> suppressed{false}, meta{false};
  std::jthread typist([&] {
    // Typed once the reader waits with both flags up; a reader that never raises them gets the
    // key after the wait gives up, and the flags are then seen down.
    Eventually(
        [] { return settings::Paging.Suppress.load() && settings::DisableMetaMode[0].load(); });
    // The flags are sampled before Return is pushed, since the reader lowers them as soon as it
    // finishes.
    suppressed = settings::Paging.Suppress.load();
    meta = settings::DisableMetaMode[0].load();
    settings::KeyBuffer.Push(13);
  });
  // A count other than zero, so that the last check can tell a reset from a value nobody touched.
  settings::Paging.LineCount = 5;
  EXPECT_EQ(GetCRTLineWithLimit(*slot, channels, 10), "");
  typist.join();
  EXPECT_TRUE(suppressed.load());
  EXPECT_TRUE(meta.load());
  EXPECT_FALSE(settings::Paging.Suppress.load());
  EXPECT_FALSE(settings::DisableMetaMode[0].load());
  EXPECT_EQ(settings::Paging.LineCount.load(), 0);
}

}  // namespace
}  // namespace gq::apple2helpers
