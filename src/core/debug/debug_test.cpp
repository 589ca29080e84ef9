/*
 * Drives the debug log against real files in the home folder its fixture supplies, and reads sizes
 * and contents back to tell buffered lines from written ones. The log's state and DEBUG_ON outlive
 * a single test, so the fixture resets them around each one. Some tests go through SetDebug, while
 * others set DEBUG_ON or call StartLogging directly to reach states where only one of the two is
 * on.
 */
#include "core/debug/debug.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "utils/testing/scoped_home.h"

namespace gq::debug {
namespace {

namespace fs = std::filesystem;

class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override { DEBUG_ON = false; }
  void TearDown() override {
    // Closes a file left open by a test that stopped at a failed ASSERT, so its descriptor and
    // buffered lines do not reach the next test.
    Flush();
    DEBUG_ON = false;
  }

  // The one log file in the user area, or empty.
  fs::path LogFile() const {
    const fs::path folder = fs::path(dir_) / "gyroquill";
    if (!fs::exists(folder)) return {};
    for (const auto& entry : fs::directory_iterator(folder)) return entry.path();
    return {};
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static size_t Lines(const fs::path& p) {
    const std::string text = Read(p);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Must be declared before dir_, which is initialised from it: members are initialised in
  // declaration order.
  utils::testsupport::ScopedHome home_;
  const std::string dir_ = home_.Path();
};

TEST_F(DebugLog, LineFormat) {
  // "abc" is padded to five characters, which with the separating space gives three spaces;
  // "toolong" exceeds the width and is printed whole.
  EXPECT_EQ(FormatLine(1234, 10, 0, "abc", "x"), "[00001234.000010.00]   abc x\r\n");
  EXPECT_EQ(FormatLine(5, 123456, 12, "toolong", ""), "[00000005.123456.12] toolong \r\n");
}

TEST_F(DebugLog, FileNameIsInTheUserArea) {
  auto name = GetLogFilename();
  ASSERT_TRUE(name.has_value());
  const std::string prefix = dir_ + "/gyroquill/tamberlyn_debug_";
  ASSERT_EQ(name->rfind(prefix, 0), 0u) << *name;
  const std::string stamp = name->substr(prefix.size());
  ASSERT_EQ(stamp.size(), std::string("20240131_235959.log").size()) << stamp;
  // The stamp is eight date digits, an underscore at index 8 and six time digits, 15 characters
  // before ".log".
  for (size_t i = 0; i < 15; ++i) {
    if (i == 8) {
      EXPECT_EQ(stamp[i], '_');
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
    }
  }
  EXPECT_EQ(stamp.substr(15), ".log");
}

TEST_F(DebugLog, RefusesWithoutHome) {
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    if (home) {
      ::setenv("HOME", home, 1);
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_FALSE(GetLogFilename().has_value());
    auto status = SetDebug(true);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().Message, "debug log: HOME is not set");
    // Debugging is on, but with no file the lines are dropped.
    EXPECT_TRUE(DEBUG_ON);
    Log(1, 1, 0, "x", "dropped");
    // Succeeds with no file open, and clears DEBUG_ON before the second pass of the loop.
    EXPECT_TRUE(SetDebug(false).has_value());
  }
  EXPECT_TRUE(LogFile().empty());
}

TEST_F(DebugLog, CreationFailureIsReportedAndLoggingGoesOn) {
  // HOME names a plain file, so the user-area folder cannot be made under it.
  const std::string file = dir_ + "/plain";
  std::ofstream(file) << "x";
  ::setenv("HOME", file.c_str(), 1);
  auto status = StartLogging();
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().Message.find("cannot create"), std::string::npos);
  DEBUG_ON = true;
  Log(1, 1, 0, "x", "dropped");
  Flush();
}

TEST_F(DebugLog, BuffersUpToOneHundredLinesThenWritesThemAll) {
  ASSERT_TRUE(SetDebug(true).has_value());
  const fs::path file = LogFile();
  ASSERT_FALSE(file.empty());
  // One hundred lines only reach the limit, and writing starts above it, so the file is still
  // empty.
  for (int i = 0; i < 100; ++i) Log(i, 10, 0, "run", "line");
  EXPECT_EQ(fs::file_size(file), 0u);
  // The 101st line passes the limit and sends the whole buffer out, itself included.
  Log(100, 10, 0, "run", "line");
  EXPECT_EQ(Lines(file), 101u);
  Log(101, 20, 1, "end", "last");
  EXPECT_EQ(Lines(file), 101u);
  FlushOpen();
  EXPECT_EQ(Lines(file), 102u);
  Log(102, 20, 1, "end", "after");
  // Switching off flushes the line still in the buffer, which brings the file from 102 lines to
  // 103.
  ASSERT_TRUE(SetDebug(false).has_value());
  EXPECT_FALSE(DEBUG_ON);
  const std::string text = Read(file);
  EXPECT_EQ(Lines(file), 103u);
  EXPECT_EQ(text.substr(0, FormatLine(0, 10, 0, "run", "line").size()),
            FormatLine(0, 10, 0, "run", "line"));
  EXPECT_TRUE(text.ends_with(FormatLine(102, 20, 1, "end", "after")));
  // Closed: later lines go nowhere.
  DEBUG_ON = true;
  Log(103, 0, 0, "x", "lost");
  Flush();
  EXPECT_EQ(Lines(file), 103u);
}

TEST_F(DebugLog, NothingIsLoggedWhileDebugIsOff) {
  ASSERT_TRUE(StartLogging().has_value());
  // The file is open but SetUp left DEBUG_ON false, so Log returns before buffering and the flush
  // has nothing to write.
  Log(1, 1, 1, "x", "y");
  Flush();
  EXPECT_EQ(fs::file_size(LogFile()), 0u);
}

TEST_F(DebugLog, FileIsPrivateAndStartsEmpty) {
  // With no umask in force, the 0600 seen below comes from the log's own mode and not from the
  // process mask.
  const mode_t old = ::umask(0);
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  };

  ASSERT_TRUE(StartLogging().has_value());
  const fs::path fresh = LogFile();
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(mode(fresh), 0600u);
  Flush();

  // A file already there under the name is emptied and made private as well. The name changes
  // every second, so try again in the rare case the clock turned between the two names.
  bool reused = false;
  for (int attempt = 0; attempt < 3 && !reused; ++attempt) {
    auto name = GetLogFilename();
    ASSERT_TRUE(name.has_value());
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // StartLogging empties the file.
    std::ofstream(*name) << "stale";
    fs::permissions(*name, fs::perms::all);
    ASSERT_TRUE(StartLogging().has_value());
    // The same name before and after StartLogging means the second did not change between, so the
    // log used this file.
    reused = *GetLogFilename() == *name && fs::file_size(*name) == 0;
    if (reused) {
      EXPECT_EQ(mode(*name), 0600u);
    }
    Flush();
  }
  ::umask(old);
  EXPECT_TRUE(reused);
}

TEST_F(DebugLog, SwitchingOffWithoutAFileOnlyClearsTheFlag) {
  DEBUG_ON = true;
  EXPECT_TRUE(SetDebug(false).has_value());
  EXPECT_FALSE(DEBUG_ON);
  EXPECT_TRUE(LogFile().empty());
}

}  // namespace
}  // namespace gq::debug
