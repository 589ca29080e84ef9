// The driver's statement history and its command-history calls, without an interpreter and on
// the console of a real one.

#include "core/dialect/logo/frontend/driver_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/memory/memory_map.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

// Adds 1,001 statements, "fd 0" to "fd 1000", one over the limit: "fd 0" drops out and "fd 1"
// becomes the front.
TEST(DriverHistory, AStatementHistoryKeepsTheNewestThousand) {
  testsupport::TestDriver t;
  for (int i = 0; i < 1001; ++i)
    AddToHistory(*t.d, **t.d->Parse("fd " + std::to_string(i) + " [a b]"));
  auto history = t.world->StatementHistory("verire");
  ASSERT_EQ(history.size(), 1000u);
  EXPECT_EQ(history.front(), "fd 1 [a b]");
  EXPECT_EQ(history.back(), "fd 1000 [a b]");
  // Appending to a full history must leave its size at the limit however many more statements
  // come.
  for (int i = 0; i < 2000; ++i) AddToHistory(*t.d, **t.d->Parse("rt 1"));
  EXPECT_EQ(t.world->StatementHistory("verire").size(), 1000u);
  // An unknown turtle changes nothing.
  t.d->SetTurtle("nobody");
  // The driver accepts the name, but the world has no such turtle, so AddToHistory returns at its
  // Exists check.
  AddToHistory(*t.d, **t.d->Parse("fd 1"));
  EXPECT_TRUE(t.world->StatementHistory("nobody").empty());
}

TEST(DriverHistory, WithoutAnInterpreterTheHistoryCallsAnswerEmpty) {
  testsupport::TestDriver t;
  AddToCmdHistory(*t.d, "fd 1");
  EXPECT_EQ(CmdHistoryCount(*t.d), 0);
  // Stepping back is the exception to answering empty: the caller's own line comes back.
  EXPECT_EQ(BackCmdHistory(*t.d, "x"), "x");
  EXPECT_TRUE(CmdHistoryLastN(*t.d, 3).empty());
}

// The driver on the console of an interpreter, in a fresh user area.
class DriverConsoleHistory : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    // The base class sets up the user area first, since the interpreter and the deck folder below
    // are made inside it.
    UserAreaTest::SetUp();
    interpreter::NewInterpreterArgs args;
    args.Dialect = std::make_shared<interpreter::testing::FakeLogo>();
    args.Memory = memory::NewMemoryMap();
    e = interpreter::NewInterpreter(args);
    // The delayed save is not under test here; due in an hour, it cannot overwrite a file between
    // a test's own save and load.
    e->HistorySaveDelayMs = 3'600'000;
    std::filesystem::create_directories(Guest("deck"));
    // A plain pointer: the fixture's e owns the interpreter, and the driver only borrows it.
    t.d->ent = e.get();
  }
  void TearDown() override {
    // The driver lets go of the console before e is released, because t is destroyed later than
    // the interpreter and must not keep a dangling pointer.
    t.d->ent = nullptr;
    e->StopThreads();
    e.reset();
    UserAreaTest::TearDown();
  }
  testsupport::TestDriver t;
  std::shared_ptr<interpreter::Interpreter> e;
};

TEST_F(DriverConsoleHistory, TheSameLineTwiceIsKeptOnceAndTheQueriesSeeIt) {
  LogoDriver& d = *t.d;
  // The repeat directly follows its twin, so three calls leave two entries.
  for (const char* line : {"fd 10", "fd 10", "rt 90"}) AddToCmdHistory(d, line);
  EXPECT_EQ(CmdHistoryCount(d), 2);
  EXPECT_EQ(LastCmdHistory(d), "rt 90");
  // Items count from 1 at the newest: 1 is "rt 90", 2 is "fd 10", and 3 lies past the oldest and
  // gives an empty string.
  EXPECT_EQ(CmdHistoryLatestItem(d, 2), "fd 10");
  EXPECT_EQ(CmdHistoryLatestItem(d, 3), "");
  // Asking for more than there is gives what there is, newest first.
  EXPECT_EQ(CmdHistoryLastN(d, 5), (std::vector<std::string>{"rt 90", "fd 10"}));
  // Stepping through recalled entries, as the editor hands back the line it shows.
  EXPECT_EQ(BackCmdHistory(d, ""), "rt 90");
  EXPECT_EQ(BackCmdHistory(d, "rt 90"), "fd 10");
  EXPECT_EQ(BackCmdHistory(d, "fd 10"), "fd 10") << "past the oldest the line stays";
  EXPECT_EQ(ForwardCmdHistory(d, "fd 10"), "rt 90");
  EXPECT_EQ(ForwardCmdHistory(d, "rt 90"), "") << "past the newest an empty line";
  // A line that is not among the entries comes back unchanged.
  EXPECT_EQ(ForwardCmdHistory(d, "typed"), "typed");
  // Stepping only reads: none of the lines handed in above became an entry.
  EXPECT_EQ(CmdHistoryCount(d), 2);
}

TEST_F(DriverConsoleHistory, ThreeEntriesSaveAndLoadBack) {
  LogoDriver& d = *t.d;
  for (const char* line : {"one", "two", "three"}) AddToCmdHistory(d, line);
  ASSERT_TRUE(SaveCmdHistory(d, "/deck/hist.txt").has_value());
  // The file runs oldest first, with line ends only between entries: three entries, two line ends.
  EXPECT_EQ(files::testsupport::Slurp(Guest("deck/hist.txt")), "one\r\ntwo\r\nthree");
  // Added after the save, so its absence below shows that loading replaces the entries in memory
  // instead of adding to them.
  AddToCmdHistory(d, "four");
  ASSERT_TRUE(LoadCmdHistory(d, "/deck/hist.txt").has_value());
  EXPECT_EQ(CmdHistoryLastN(d, 10), (std::vector<std::string>{"three", "two", "one"}));
}

TEST_F(DriverConsoleHistory, AFileEndingInALineEndGivesOneMoreEmptyEntry) {
  LogoDriver& d = *t.d;
  Put("deck/hist.txt", "a\r\nb\r\n");
  ASSERT_TRUE(LoadCmdHistory(d, "/deck/hist.txt").has_value());
  // Two line ends cut the text into three pieces: "a", "b" and the empty rest, which counts as the
  // newest entry.
  EXPECT_EQ(CmdHistoryCount(d), 3);
  EXPECT_EQ(CmdHistoryLastN(d, 10), (std::vector<std::string>{"", "b", "a"}));
}

TEST_F(DriverConsoleHistory, ClearingKeepsTheFileUnderTheTimeOfTheClear) {
  LogoDriver& d = *t.d;
  Put("deck/hist.txt", "a\r\nb");
  ASSERT_TRUE(LoadCmdHistory(d, "/deck/hist.txt").has_value());
  // Taken before the clear, in whole seconds, as the kept file's name carries the second of the
  // clear.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  ClearCmdHistory(d);
  EXPECT_EQ(CmdHistoryCount(d), 0);
  // ClearCmdHistory is given no path: the file it moves away is the one loaded above.
  EXPECT_FALSE(std::filesystem::exists(Guest("deck/hist.txt")));
  bool kept = false;
  // The clock may tick between reading it and the clear, so the next two seconds are tried as
  // well.
  for (int64_t s = before; s <= before + 2; ++s) {
    kept = kept ||
           files::testsupport::Slurp(Guest("deck/hist_" + std::to_string(s) + ".txt")) == "a\r\nb";
  }
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace gq::logo
