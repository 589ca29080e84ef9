// The booted console sets the user area up itself: in a fresh home a store file lands in the
// guest folder, and a failed save names the Logo path, never the host's.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/testing/testutil.h"
#include "files/userarea.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

// A console without start-up lines, for the user area of the home in place (no user active).
auto BootFresh() {
  files::SetActiveUser(std::nullopt);
  files::ForgetUDProvider();
  HeadlessOptions options;
  options.NoStartup = true;
  options.LineTimeout = std::chrono::seconds(10);
  return HeadlessConsole::Boot(options);
}

TEST(ConsoleUserArea, SavesLandInTheGuestFolderOfAFreshHome) {
  utils::testsupport::ScopedHome home;
  auto booted = BootFresh();
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  auto& console = **booted;
  for (const char* line : {"newdict \"phone", "enter \"phone \"ann 12", "savedict \"phone \"Book",
                           "savedict \"phone \"book.dct/x", "print \"done"}) {
    ASSERT_EQ(console.TypeLine(line), Settled::Idle) << line;
  }
  const std::string out = console.Transcript();
  EXPECT_TRUE(std::filesystem::is_regular_file(home / "gyroquill/guest/book.dct")) << out;
  EXPECT_EQ(files::testsupport::Slurp(home / "gyroquill/guest/book.dct"), "{\"ann\":\"12\"}");
  // Messages are shown in lower case, so the host folder is looked for by its last parts.
  EXPECT_EQ(out.find("gyroquill/guest"), std::string::npos) << out;
  EXPECT_NE(out.find("/book.dct/x.dct: "), std::string::npos) << out;
  files::SetActiveUser(std::nullopt);
  files::ForgetUDProvider();
}

// Both ways of stopping the console end the slot's teardown before they return: a file the
// program left open is closed whole, and the console's destructor still finishes the stop.
TEST(ConsoleUserArea, AFileLeftOpenIsClosedWholeByEitherStop) {
  for (const bool forExit : {false, true}) {
    SCOPED_TRACE(forExit ? "StopForExit" : "Stop");
    utils::testsupport::ScopedHome home;
    auto booted = BootFresh();
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    auto& console = **booted;
    ASSERT_EQ(console.TypeLine("open \"notes setwrite \"notes print [left open]"), Settled::Idle);
    if (forExit) {
      console.StopForExit();
    } else {
      console.Stop();
    }
    EXPECT_EQ(files::testsupport::Slurp(home / "gyroquill/guest/notes.txt"), "left open\r\n")
        << console.Transcript();
    booted->reset();
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
  }
}

}  // namespace
}  // namespace gq::logo::headless
