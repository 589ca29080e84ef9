// The command history and its file in the gyrodeck folder.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_testutil.h"
#include "files/testing/testutil.h"
#include "log/log.h"

namespace gq::interpreter {
namespace {

using core::testsupport::WaitFor;

RuneString R(const std::string& s) {
  RuneString r;
  r.Assign(s);
  return r;
}

// Gives each test its own interpreter with a fake dialect, on top of the user area of the base
// class.
class HistoryTest : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    NewInterpreterArgs args;
    args.Dialect = std::make_shared<testing::FakeLogo>();
    args.Memory = memory::NewMemoryMap();
    e = NewInterpreter(args);
    // Short enough for tests to wait for a delayed save. It also means that the saver can write by
    // itself soon after any AddToHistory once a path is set.
    e->HistorySaveDelayMs = 10;
    // Gyrodeck folders exist before their history is written.
    for (const char* deck : {"deck", "fork"}) std::filesystem::create_directories(Guest(deck));
  }
  void TearDown() override {
    // The saver is stopped before the interpreter is dropped and before the base class takes down
    // the user area it writes to.
    e->StopThreads();
    e.reset();
    UserAreaTest::TearDown();
  }
  // Newest first, so the expected lists in the tests read backwards compared with the file.
  std::vector<std::string> Entries() { return e->HistoryLastN(1000); }

  std::shared_ptr<Interpreter> e;
  const std::string path = "/deck/interactive_history.txt";
};

TEST_F(HistoryTest, EntriesAndQueries) {
  // The second B repeats the newest entry and is dropped, while the last A is kept because B
  // stands between the two.
  for (const char* line : {"A", "B", "B", "A"}) e->AddToHistory(R(line));
  EXPECT_EQ(e->HistoryCount(), 3);
  EXPECT_EQ(e->HistoryIndex(), 3);
  struct Case {
    int64_t n;
    std::string item;
  };
  for (const Case& c :
       {Case{0, ""}, Case{1, "A"}, Case{2, "B"}, Case{3, "A"}, Case{4, ""}, Case{-1, ""}}) {
    EXPECT_EQ(e->HistoryLatestItem(c.n), c.item) << c.n;
  }
  EXPECT_TRUE(e->HistoryLastN(0).empty());
  EXPECT_EQ(e->HistoryLastN(2), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(e->HistoryLastN(9), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(e->LastHistory().String(), "A");
  EXPECT_FALSE(e->HistorySaved());
  // HistIndex is past the end here, so "new" counts as a line being typed and not as an edited
  // entry.
  EXPECT_EQ(e->BackHistory(R("new")).String(), "A");
  EXPECT_EQ(e->HistoryCount(), 3) << "an unentered line is not kept";
}

// Checks the file format in both directions: "\r\n" between entries and none at the end when
// saving, and looser line ends when loading.
TEST_F(HistoryTest, SaveWritesEntriesWithLineEndsBetweenAndLoadReadsThemBack) {
  e->AddToHistory(R("a"));
  e->AddToHistory(R(""));
  // The doubled slash is collapsed before the path is stored, which the HistoryPath check below
  // relies on.
  auto saved = e->SaveHistory("/deck//interactive_history.txt");
  ASSERT_TRUE(saved.has_value()) << saved.error().Message;
  // The entries "a" and "" join to "a\r\n\r\n", and all line ends at the end are cut off, so the
  // empty last entry does not reach the file.
  EXPECT_EQ(files::testsupport::Slurp(Guest("deck/interactive_history.txt")), "a");
  EXPECT_FALSE(std::filesystem::exists(Guest("deck/interactive_history.txt.part")));
  EXPECT_EQ(e->HistoryPath(), path);
  EXPECT_TRUE(e->HistorySaved());

  // The empty entry now stands between two others, so its line end is kept.
  e->AddToHistory(R("b"));
  ASSERT_TRUE(e->SaveHistory(path).has_value());
  EXPECT_EQ(files::testsupport::Slurp(Guest("deck/interactive_history.txt")), "a\r\n\r\nb")
      << "the old file is replaced";

  // Mixes a bare "\n", a doubled "\r" and an empty line; they split into x, y, an empty entry and
  // z.
  Put("other/interactive_history.txt", "x\ny\r\r\n\nz");
  ASSERT_TRUE(e->LoadHistory("/other/interactive_history.txt").has_value());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"z", "", "y", "x"}));
  EXPECT_EQ(e->HistoryIndex(), 4);
  EXPECT_TRUE(e->HistorySaved());
}

TEST_F(HistoryTest, AMissingFileLoadsAsOneEmptyEntry) {
  ASSERT_TRUE(e->LoadHistory("/nowhere/interactive_history.txt").has_value());
  EXPECT_EQ(Entries(), (std::vector<std::string>{""}));
  // The single empty entry puts HistIndex at 1, so one step back is possible and returns that
  // entry.
  EXPECT_EQ(e->BackHistory(R("")).String(), "");
  ASSERT_TRUE(e->LoadHistoryString({'p', '\r', '\n', 'q'}).has_value());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"q", "p"}));
  EXPECT_EQ(e->HistoryPath(), "/dummy.txt");
}

TEST_F(HistoryTest, ANewEntryIsSavedAfterTheDelay) {
  // Gives the saver a path, as it skips the save while HistPath is empty. The file does not exist,
  // so the history starts with one empty entry, which is the leading "\r\n" expected below.
  ASSERT_TRUE(e->LoadHistory(path).has_value());
  e->AddToHistory(R("fd 10"));
  // The file is waited for first, because HistorySaved turns true before the write begins and
  // would not show that the file is there.
  ASSERT_TRUE(
      WaitFor([&] { return std::filesystem::exists(Guest("deck/interactive_history.txt")); }));
  ASSERT_TRUE(WaitFor([&] { return e->HistorySaved(); }));
  EXPECT_EQ(files::testsupport::Slurp(Guest("deck/interactive_history.txt")), "\r\nfd 10");
}

// The stop lets the saver go wherever it is: before its first turn, waiting for a deadline, or
// just after its save. Each interpreter is dropped at once, so a saver let go that still touched
// it would be caught by the sanitizers; a save it had begun is whole by the time the stop returns.
TEST_F(HistoryTest, AStoppedSaverIsLetGoWhereverItIs) {
  // Sets the path and the one empty entry that the last check of this test needs.
  ASSERT_TRUE(e->LoadHistory(path).has_value());
  // With 0 and 1 ms the stop can meet a save that is due or running; with 5000 ms the saver is
  // still waiting for its deadline.
  for (const int64_t delay : {0, 1, 5000}) {
    SCOPED_TRACE(delay);
    for (int round = 0; round < 50; ++round) {
      NewInterpreterArgs args;
      args.Dialect = std::make_shared<testing::FakeLogo>();
      args.Memory = memory::NewMemoryMap();
      auto other = NewInterpreter(args);
      other->HistorySaveDelayMs = delay;
      // Each round reads back what earlier rounds managed to save, so the number of entries is not
      // fixed and is not checked.
      ASSERT_TRUE(other->LoadHistory("/fork/interactive_history.txt").has_value());
      other->AddToHistory(R("fd " + std::to_string(round)));
      // Odd rounds offer the new thread a turn before the stop, which varies where the stop finds
      // it.
      if (round % 2) std::this_thread::yield();
      const auto start = std::chrono::steady_clock::now();
      other->StopThreads();
      // Far below the 5000 ms delay, so a stop that waited for the deadline would fail here.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
          << "a deadline far off is not waited for";
      EXPECT_FALSE(std::filesystem::exists(Guest("fork/interactive_history.txt.part")))
          << "no save goes on after the stop";
      other.reset();
    }
  }
  // The interpreter of the fixture still saves after the others' savers were let go.
  e->AddToHistory(R("rt 90"));
  EXPECT_TRUE(WaitFor([&] {
    return files::testsupport::Slurp(Guest("deck/interactive_history.txt")) == "\r\nrt 90";
  }));
}

// Follows one failed load through the delayed save, the forced save and a save to another path.
TEST_F(HistoryTest, AnUnreadableFileIsNeverWrittenOver) {
  // A folder where the file should be: it exists, but cannot be read as a file.
  std::filesystem::create_directories(Guest("deck/interactive_history.txt"));
  // The load fails but still sets the path and leaves one empty entry, so the saver has something
  // to try.
  EXPECT_FALSE(e->LoadHistory(path).has_value());
  // The delayed save tries, and says it did not write.
  std::atomic<bool> refused{false};
  log::SetLogSink([&](std::string_view line) {
    if (line.find("history not saved") != std::string_view::npos) refused = true;
  });
  e->AddToHistory(R("fd 10"));
  const bool tried = WaitFor([&] { return refused.load(); });
  // Removed before the assertion: a failing ASSERT_TRUE returns at once, and the sink would keep a
  // reference to a local variable that is gone.
  log::SetLogSink(nullptr);
  ASSERT_TRUE(tried);
  EXPECT_TRUE(std::filesystem::is_directory(Guest("deck/interactive_history.txt")));
  // Force skips the check for unsaved entries, but not the refusal for an unreadable file.
  auto st = e->SaveHistoryForce(path);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(Guest("deck/interactive_history.txt")));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"fd 10", ""})) << "nothing in memory is lost";

  // Another gyrodeck's file is written as usual.
  ASSERT_TRUE(e->SaveHistoryForce("/fork/interactive_history.txt").has_value());
  EXPECT_EQ(files::testsupport::Slurp(Guest("fork/interactive_history.txt")), "\r\nfd 10");
}

TEST_F(HistoryTest, ASaveThatCannotWriteItsNewFileLeavesTheOldOne) {
  Put("deck/interactive_history.txt", "old one\r\nold two");
  ASSERT_TRUE(e->LoadHistory(path).has_value());
  e->AddToHistory(R("new"));
  // The new content goes to a file of its own first; here that file cannot be made.
  std::filesystem::create_directories(Guest("deck/interactive_history.txt.part"));
  EXPECT_FALSE(e->SaveHistoryForce(path).has_value());
  EXPECT_EQ(files::testsupport::Slurp(Guest("deck/interactive_history.txt")), "old one\r\nold two");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"new", "old two", "old one"}));

  // With the folder gone the same call goes through: the old file is replaced, and the rename
  // leaves no .part file behind.
  std::filesystem::remove_all(Guest("deck/interactive_history.txt.part"));
  ASSERT_TRUE(e->SaveHistoryForce(path).has_value());
  EXPECT_EQ(files::testsupport::Slurp(Guest("deck/interactive_history.txt")),
            "old one\r\nold two\r\nnew");
  EXPECT_FALSE(std::filesystem::exists(Guest("deck/interactive_history.txt.part")));
}

TEST_F(HistoryTest, AnInterruptedSaveIsRecoveredFromTheNewFile) {
  // The state of a save that ended after deleting the old file and before the rename: the .part
  // file is there and the history file is not.
  Put("deck/interactive_history.txt.part", "kept");
  ASSERT_TRUE(e->LoadHistory(path).has_value());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"kept"}));
}

TEST_F(HistoryTest, ClearKeepsTheOldFileUnderATimeStampedName) {
  Put("deck/interactive_history.txt", "one\r\ntwo");
  ASSERT_TRUE(e->LoadHistory(path).has_value());
  // Taken before the clear, so the stamp in the new name cannot be earlier if the clock runs on
  // normally.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  e->ClearHistory();
  EXPECT_EQ(e->HistoryCount(), 0);
  EXPECT_EQ(e->HistoryIndex(), 0);
  EXPECT_FALSE(std::filesystem::exists(Guest("deck/interactive_history.txt")));
  bool found = false;
  // The clock may tick between the reading above and the rename, so the two following seconds are
  // accepted as well.
  for (int64_t s = before; s <= before + 2; ++s) {
    found = found || std::filesystem::exists(
                         Guest("deck/interactive_history_" + std::to_string(s) + ".txt"));
  }
  EXPECT_TRUE(found);
  // The path outlives the clear, so the delayed save creates the file anew. The list was really
  // empty, without the one empty entry of a load, so the file holds just "three".
  e->AddToHistory(R("three"));
  ASSERT_TRUE(
      WaitFor([&] { return std::filesystem::exists(Guest("deck/interactive_history.txt")); }));
  ASSERT_TRUE(WaitFor(
      [&] { return files::testsupport::Slurp(Guest("deck/interactive_history.txt")) == "three"; }));
}

}  // namespace
}  // namespace gq::interpreter
