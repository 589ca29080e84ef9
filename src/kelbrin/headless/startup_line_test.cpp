// The start-up line the options build, run by the console as it starts.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/dialect/logo/socketmode/socket_server.h"
#include "core/settings/text.h"
#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

class StartUpLine : public files::testsupport::UserAreaTest {
 protected:
  void TearDown() override {
    StopSocketClients();
    SetSocketModeSettings({});
    settings::StartupCommandOverride.Set("");
    files::testsupport::UserAreaTest::TearDown();
  }
};

// -enable-api puts "api " first on the start-up line: it starts socket mode and says where,
// with no error.
TEST_F(StartUpLine, ApiStartsSocketModeWithoutAnError) {
  SocketModeSettings socket;
  socket.Address = "127.0.0.1:0";
  SetSocketModeSettings(socket);
  HeadlessOptions options;
  options.Args = {"-enable-api", "-login", "guest"};
  options.NoStartup = true;
  options.LineTimeout = std::chrono::seconds(10);
  auto booted = HeadlessConsole::Boot(options);
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  const std::string seen = console.Transcript();
  EXPECT_NE(seen.find("Socket mode on 127.0.0.1:"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Socket mode on 127.0.0.1:0,"), std::string::npos) << "the port bound";
  EXPECT_EQ(seen.find("needs"), std::string::npos) << seen;
}

// A boot volume whose start-up file runs for a while before it prints, with paging on: nobody
// at this console can answer the split screen's "Press a key", so no page waits for it.
class SlowStartUpFile : public files::testsupport::UserAreaTest {
 protected:
  SlowStartUpFile()
      : UserAreaTest(
            {{"bootsystem/boot/startup.lgo",
              "to slowly :n\nif :n = 0 [stop]\nmake \"x :n\nslowly :n - 1\nend\n"
              "to .startup\nslowly 20000\nrepeat 12 [print repcount]\nprint \"loaded\nend\n"}}) {}
};

// The boot ends at the prompt after the start-up, however long that runs: its output is all in
// the transcript once the boot returns, and the next line runs after it.
TEST_F(SlowStartUpFile, TheBootEndsAfterTheStartUp) {
  HeadlessOptions options;
  options.LineTimeout = std::chrono::seconds(20);
  auto booted = HeadlessConsole::Boot(options);
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;
  const std::string seen = console.Transcript();
  EXPECT_NE(seen.find("loaded"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Press a key"), std::string::npos) << seen;
  ASSERT_EQ(console.TypeLine("print :x + 1"), Settled::Idle);
  const std::string after = console.Transcript();
  EXPECT_NE(after.find("\n2\n", seen.size()), std::string::npos) << after.substr(seen.size());
}

}  // namespace
}  // namespace gq::logo::headless
