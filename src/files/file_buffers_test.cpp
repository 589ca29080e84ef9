/*
 * Runs the buffers through their whole life: a test puts a host file in the user area, opens it,
 * prints or dribbles into it, closes it and reads the host file back. The table of buffers is
 * process-wide, so tests that open buffers use a fixture that empties it afterwards. The tests of
 * keys and of writes into a record work on plain values and need no fixture. The last test takes
 * the same path through the console files.
 */
#include "files/file_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/hardware/apple2helpers/services.h"
#include "files/console_files.h"
#include "files/testing/testutil.h"

namespace gq::files {
namespace {

using testsupport::Slurp;

class FileBuffersTest : public testsupport::UserAreaTest {
 protected:
  // The table outlives the fixture, so a buffer left open here would make a later test's open of
  // the same path fail with FILE ALREADY OPEN. Closing comes before the base teardown, so that
  // pending write-backs run while the fixture is still set up.
  void TearDown() override {
    (void)DOSCLOSEALL();
    UserAreaTest::TearDown();
  }
};

// The dots are resolved over folder and name together: "/a/b" with "../c" gives "/a/c", so a name
// can climb out of its folder. A folder without a leading slash counts from the root.
TEST(BufferKey, NormalisesCaseSlashesAndDots) {
  struct Case {
    const char *folder, *name, *key;
  } cases[] = {
      {"/docs", "a.txt", "/docs/a.txt"},
      {"/Docs/", "A.TXT", "/docs/a.txt"},
      {"//docs//", "a.txt", "/docs/a.txt"},
      {"/x/../docs/.", "a.txt", "/docs/a.txt"},
      {"docs", "a.txt", "/docs/a.txt"},
      {"/../..", "a.txt", "/a.txt"},
      {"", "a.txt", "/a.txt"},
      {"/a/b", "../c", "/a/c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BufferKey(c.folder, c.name), c.key) << c.folder << " " << c.name;
}

TEST_F(FileBuffersTest, OneFileIsOneBufferHoweverItsFolderIsWritten) {
  Put("docs/a.txt", "x");
  ASSERT_TRUE(DOSOPEN("/docs", "a.txt", 0));
  for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
           {"/docs", "a.txt"}, {"/Docs/", "A.txt"}, {"//docs", "a.txt"}, {"/x/../docs", "a.txt"}}) {
    // A second spelling is refused instead of getting a buffer of its own; two buffers on one file
    // would overwrite each other at write-back.
    EXPECT_EQ(DOSOPEN(folder, name, 0).error().Message, "FILE ALREADY OPEN") << folder;
    EXPECT_EQ(DOSDRIBBLE(folder, name).error().Message, "FILE ALREADY OPEN") << folder;
  }
  // A refused DOSDRIBBLE must leave dribbling off, or console output would go into a buffer opened
  // by someone else.
  EXPECT_EQ(Dribble(), "");
  // A missing file opens as an empty buffer.
  ASSERT_TRUE(DOSOPEN("/docs", "missing.txt", 0));
  EXPECT_EQ(GetBuffer("/docs", "missing.txt")->Content, "");
  EXPECT_EQ(GetBuffer("/DOCS", "a.txt")->Content, "x");
  // The names come in no fixed order, so they are sorted before the comparison.
  auto names = DOSBUFFERS();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "missing.txt"}));
}

TEST_F(FileBuffersTest, ReadModeBuffersRefuseWritesAndAreNotWrittenBack) {
  const std::string host = Put("a.txt", "kept");
  ASSERT_TRUE(DOSOPEN("/", "a.txt", 0));
  // The two refusals differ: a.txt is open but its stored file is not locked, while other.txt has
  // no buffer.
  EXPECT_EQ(DOSPRINT("/", "a.txt", "new").error().Message, "FILE NOT IN WRITE MODE");
  EXPECT_EQ(DOSPRINT("/", "other.txt", "new").error().Message, "FILE NOT OPEN");
  ASSERT_TRUE(DOSCLOSE("/", "a.txt"));
  EXPECT_EQ(Slurp(host), "kept");
  EXPECT_TRUE(DOSBUFFERS().empty());
  // Closing a name not open is no error.
  EXPECT_TRUE(DOSCLOSE("/", "a.txt"));
  EXPECT_TRUE(DOSCLOSE("/nowhere", "b.txt"));
}

// Opening for dribble loads the old content with the write position at 0. With no data the same
// bytes are written back; the first write cuts everything from position 0 on.
TEST_F(FileBuffersTest, DribbleReplacesTheFileOrWritesItBackUnchanged) {
  const std::string host = Put("log.txt", "old content");
  EXPECT_FALSE(IsDribbling());
  ASSERT_TRUE(DOSDRIBBLE("/", "log.txt"));
  EXPECT_EQ(Dribble(), "/log.txt");
  EXPECT_TRUE(IsDribbling());
  ASSERT_TRUE(DOSNODRIBBLE());
  EXPECT_EQ(Slurp(host), "old content");
  EXPECT_EQ(Dribble(), "");
  EXPECT_FALSE(IsDribbling());

  // The same file again: the first byte replaces the old content.
  ASSERT_TRUE(DOSDRIBBLE("/", "log.txt"));
  ASSERT_TRUE(DOSDRIBBLEDATA("h"));
  // "h" left the position at 1, so "i" is appended after it and does not replace it.
  ASSERT_TRUE(DOSDRIBBLEDATA("i"));
  ASSERT_TRUE(DOSNODRIBBLE());
  EXPECT_EQ(Slurp(host), "hi");

  // Not dribbling: both succeed and change nothing.
  EXPECT_TRUE(DOSNODRIBBLE());
  EXPECT_TRUE(DOSDRIBBLEDATA("lost"));
  EXPECT_EQ(Slurp(host), "hi");
}

TEST(BufferWrite, RecordBuffersOverwriteInPlaceAndNeverGrow) {
  filerecord::FileRecord r;
  r.Content = "0123456789";
  r.RecordSize = 10;
  r.Locked = true;
  r.PositionWrite = 8;
  // Two bytes at position 8 end exactly at 10, the size of the content, so the write still fits.
  ASSERT_TRUE(BufferWrite(r, "ab"));
  EXPECT_EQ(r.Content, "01234567ab");
  EXPECT_EQ(r.PositionWrite, 10);

  r.PositionWrite = 8;
  // X and Y land at 8 and 9 and Z has no room. The bytes already stored stay, but the position
  // does not move on a failure.
  EXPECT_EQ(BufferWrite(r, "XYZ").error().Message, "RECORD TOO LONG");
  EXPECT_EQ(r.Content, "01234567XY");
  EXPECT_EQ(r.PositionWrite, 8);

  r.Locked = false;
  EXPECT_EQ(BufferWrite(r, "q").error().Message, "FILE NOT IN WRITE MODE");
  EXPECT_EQ(r.Content, "01234567XY");
}

TEST(BufferWrite, StreamBuffersCutAtThePositionAndAppend) {
  filerecord::FileRecord r;
  r.Content = "old content";
  r.Locked = true;
  ASSERT_TRUE(BufferWrite(r, "n"));
  EXPECT_EQ(r.Content, "n");
  ASSERT_TRUE(BufferWrite(r, "ew"));
  EXPECT_EQ(r.Content, "new");
  // Cutting "new" at 1 leaves "n", and appending "ow" gives "now" with the position at the new
  // end, 3.
  r.PositionWrite = 1;
  ASSERT_TRUE(BufferWrite(r, "ow"));
  EXPECT_EQ(r.Content, "now");
  EXPECT_EQ(r.PositionWrite, 3);
}

// Holds one buffer of each mode: a.txt is in read mode and keeps its stored bytes, while d.txt,
// which did not exist, is created by the write-back.
TEST_F(FileBuffersTest, CloseAllWritesBackAndEndsDribbling) {
  const std::string a = Put("a.txt", "a");
  ASSERT_TRUE(DOSOPEN("/", "a.txt", 0));
  ASSERT_TRUE(DOSDRIBBLE("/", "d.txt"));
  ASSERT_TRUE(DOSDRIBBLEDATA("typed"));
  ASSERT_TRUE(DOSCLOSEALL());
  EXPECT_TRUE(DOSBUFFERS().empty());
  EXPECT_EQ(Slurp(Guest("d.txt")), "typed");
  EXPECT_EQ(Slurp(a), "a");
  EXPECT_EQ(Dribble(), "");
  EXPECT_FALSE(IsDribbling());
  // Later console output finds no stale dribble key.
  EXPECT_TRUE(DOSDRIBBLEDATA("more"));

  // Closing the dribble buffer by name ends dribbling too.
  ASSERT_TRUE(DOSDRIBBLE("/", "e.txt"));
  EXPECT_TRUE(IsDribbling());
  ASSERT_TRUE(DOSCLOSE("/", "E.TXT"));
  EXPECT_EQ(Dribble(), "");
  EXPECT_FALSE(IsDribbling());
  // Nothing was printed into e.txt, yet closing it creates the file, since a buffer in write mode
  // is written back even when empty.
  EXPECT_TRUE(std::filesystem::exists(Guest("e.txt")));
}

TEST_F(FileBuffersTest, ThePrinterReachesTheBuffersThroughTheConsoleFiles) {
  const auto console = NewBufferConsoleFiles();
  EXPECT_EQ(console->Dribble(), "");
  EXPECT_FALSE(console->Dribbling());
  ASSERT_TRUE(DOSDRIBBLE("/", "Session.txt"));
  EXPECT_EQ(console->Dribble(), "/session.txt");
  EXPECT_TRUE(console->Dribbling());
  ASSERT_TRUE(console->DOSDRIBBLEDATA({'o', 'k'}));
  // Dribbling to one file does not open others: a print needs a buffer under its own path.
  EXPECT_EQ(console
                ->DOSPRINT(console->GetPath("/logs/other.txt"),
                           console->GetFilename("/logs/other.txt"), {'x'})
                .error()
                .Message,
            "FILE NOT OPEN");
  ASSERT_TRUE(DOSNODRIBBLE());
  EXPECT_EQ(Slurp(Guest("session.txt")), "ok");
}

}  // namespace
}  // namespace gq::files
