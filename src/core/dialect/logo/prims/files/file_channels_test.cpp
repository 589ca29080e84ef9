// The driver's input operations and the web text window over a slot of real text screens.

#include "core/dialect/logo/prims/files/file_channels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

// A peer that has sent the given bytes.
struct FakePeer : APIConnection {
  // The bytes still to be received, taken from the front, so they arrive in the order listed.
  std::deque<uint8_t> bytes;
  bool Connected() const override { return true; }
  Status SendMessage(const std::vector<uint8_t>&) override { return {}; }
  Result<uint8_t> RecvByte() override {
    // An exhausted peer answers a successful 0 and not an error, so the caller sees the same thing
    // as for a received zero byte.
    if (bytes.empty()) return uint8_t{0};
    const uint8_t b = bytes.front();
    bytes.pop_front();
    return b;
  }
};

class DriverChannels : public apple2helpers::testsupport::ConsoleTest {
 protected:
  testsupport::TestDriver t;
  // The slot is read only after the base set-up has run. WebText is process-wide state, so it
  // starts false here and TearDown clears it again after a test that switched it on.
  void SetUp() override {
    ConsoleTest::SetUp();
    t->ent = slot.get();
    settings::WebText = false;
  }
  void TearDown() override {
    settings::WebText = false;
    ConsoleTest::TearDown();
  }
  LogoDriver& d() { return *t.d; }
};

TEST_F(DriverChannels, ReadCharFromTheKeyQueue) {
  EXPECT_EQ(ReadChar(d(), true), 0) << "peek on an empty queue answers at once";
  settings::KeyBuffer.Push('q');
  EXPECT_EQ(ReadChar(d(), true), 'q');
  EXPECT_EQ(settings::KeyBuffer.Size(), 1u) << "peek leaves the key";
  EXPECT_EQ(ReadChar(d(), false), 'q');
  // Keys from 0xE000 up come back as small codes, for example 0xE001 as 21, while 'A' stays 65.
  // Each key is read with peek off, so the queue is empty before the next one.
  struct Case {
    uint32_t key;
    int32_t code;
  } cases[] = {{0xE000, 8}, {0xE001, 21}, {0xE002, 11}, {0xE003, 10}, {0xE009, 127}, {'A', 'A'}};
  for (const auto& c : cases) {
    settings::KeyBuffer.Push(c.key);
    EXPECT_EQ(ReadChar(d(), false), c.code) << c.key;
  }
}

TEST_F(DriverChannels, ReadCharWaitEndsOnHaltOrReboot) {
  std::atomic<bool> done{false};
  // No key is queued, so the thread stays inside ReadChar until the halt flag is set and then gets
  // 0 instead of a key.
  std::jthread reader([&] {
    EXPECT_EQ(ReadChar(d(), false), 0);
    done = true;
  });
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); })) << "waits for a key";
  d().HaltImmediate = true;
  reader.join();
  EXPECT_TRUE(done.load());
  d().HaltImmediate = false;
}

TEST_F(DriverChannels, ReadCharFromTheApiReaderLeavesTheKeys) {
  auto peer = std::make_shared<FakePeer>();
  // The peer's one byte, 0x41, arrives as 65, and 'k' stays in the queue for the fallback further
  // down.
  peer->bytes = {0x41};
  d().APIClient = peer;
  d().SetReader("api");
  settings::KeyBuffer.Push('k');
  EXPECT_EQ(ReadChar(d(), false), 65);
  EXPECT_EQ(settings::KeyBuffer.Size(), 1u);
  // A reader that fails falls back to a key already waiting, without waiting for one.
  d().SetReader("/no/such/file.txt");
  EXPECT_EQ(ReadChar(d(), false), 'k');
  d().SetReader("");
  d().APIClient.reset();
}

TEST_F(DriverChannels, PromptWithALimitStopsAtIt) {
  // The queue holds 30 letters and the return. With a limit of 25 the line is a to y, and Printed
  // shows just the prompt and the line end, not the typed letters.
  for (int i = 0; i < 30; ++i) settings::KeyBuffer.Push('a' + i % 26);
  settings::KeyBuffer.Push(13);
  const std::string line = PromptForInput(d(), "Q? ", 25);
  EXPECT_EQ(line.size(), 25u);
  EXPECT_EQ(line.substr(0, 3), "abc");
  EXPECT_EQ(slot->Printed, "Q? \r\n");
}

TEST_F(DriverChannels, WebTextWindow) {
  EXPECT_FALSE(HasIDE());
  // With no IDE each read answers a single blank, and the second read shows that it is not used
  // up.
  EXPECT_EQ(IDERead(), types::TurtleBytes{0x20});
  EXPECT_EQ(IDERead(), types::TurtleBytes{0x20});
  // The z is left in row 30 so that the clearing by the first write can be seen; the new text
  // starts at row 24.
  Screen("TXT2").PutValueXY(3, 30, 'z');
  ASSERT_TRUE(IDEWrite(d(), {'h', 'i'}));
  EXPECT_TRUE(settings::WebText.load());
  EXPECT_EQ(Row(30, 0, "TXT2"), "") << "the first write cleared the window";
  EXPECT_EQ(Row(24, 0, "TXT2"), "hi");
  ASSERT_TRUE(IDEWrite(d(), {'!'}));
  EXPECT_EQ(Row(24, 0, "TXT2"), "hi!") << "a second write only appends";

  // With the screen gone and WebText off, the next write has to find TXT2 again and reports its
  // absence as an error.
  slot->HUD.erase("TXT2");
  settings::WebText = false;
  auto missing = IDEWrite(d(), {'x'});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "TXT2 should be defined");
}

// Each path is checked for reading and for writing. /boot and /settings pass for reading only; "."
// and ".." elements fail even with blanks around the dots, and so does a backslash, while doubled
// slashes pass.
TEST(LogoPaths, CheckLogoPath) {
  struct Case {
    std::string path;
    bool read, write;
  } cases[] = {
      {"/local/a.txt", true, true}, {"/boot/help.txt", true, false},
      {"/settings/x", true, false}, {"/fs/etc/passwd", false, false},
      {"/a/../b", false, false},    {"/a/ .. /b", false, false},
      {"/a\\b", false, false},      {"//local//a", true, true},
      {"/./a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckLogoPath(c.path, false).has_value(), c.read) << c.path;
    EXPECT_EQ(CheckLogoPath(c.path, true).has_value(), c.write) << c.path;
  }
}

}  // namespace
}  // namespace gq::logo
