#include "core/types/turtle/turtle_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace gq::types {
namespace {

TurtleBytes B(std::string_view s) { return TurtleBytes(s.begin(), s.end()); }

// A driver's selection and channels.
class FakeDriver : public TurtleFileSettings {
 public:
  Result<TurtleBytes> APIRead() override { return api_in; }
  Status APIWrite(const TurtleBytes& bytes) override {
    if (!api) return Fail("API not connected");
    api_out.insert(api_out.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::string GetReader() const override { return reader; }
  std::string GetWriter() const override { return writer; }
  bool HasAPI() const override { return api; }
  bool HasIDE() const override { return false; }
  Result<TurtleBytes> IDERead() override { return B(" "); }
  Status IDEWrite(const TurtleBytes&) override { return Fail("no text window"); }
  void PutStr(const std::string&) override {}
  void SetReader(const std::string& name) override { reader = name; }
  void SetWriter(const std::string& name) override { writer = name; }

  std::string reader, writer;
  bool api = false;
  TurtleBytes api_in = B("A"), api_out;
};

// Storage behind the three callbacks: files by path, every write counted.
struct FakeDisk {
  std::map<std::string, std::string> files;
  std::map<std::string, int> writes;
  std::string failing;  // a path whose write fails

  TurtleFileExistsFunc Exists() {
    return [this](const std::string& p) { return files.count(p) > 0; };
  }
  TurtleFileReadFunc Read() {
    return [this](const std::string& p) -> Result<std::string> {
      if (p == "/unreadable.txt") return Fail("I/O Error");
      return files.at(p);
    };
  }
  TurtleFileFlushFunc Flush() {
    return [this](const std::string& p, std::string_view bytes) -> Status {
      if (p == failing) return Fail("Access is denied");
      files[p] = std::string(bytes);
      ++writes[p];
      return {};
    };
  }
};

class TurtleFileTest : public ::testing::Test {
 protected:
  Status Open(const std::string& p) { return store.Open(p, disk.Exists(), disk.Read()); }
  std::string Text(const TurtleFileReadResult& r) {
    return std::string(r.Data.begin(), r.Data.end());
  }

  TurtleFileStore store;
  FakeDisk disk;
  FakeDriver drv;
};

TEST_F(TurtleFileTest, OpenReadsExistingFilesAndStartsMissingOnesEmpty) {
  disk.files["/w/Data.txt"] = "0123456789";
  ASSERT_TRUE(Open("/w/Data.txt"));
  EXPECT_EQ(store.Length("/W/DATA.TXT").value(), 10);
  ASSERT_TRUE(Open("/w/new.txt"));
  EXPECT_EQ(store.Length("/w/new.txt").value(), 0);

  EXPECT_EQ(Open("/W/data.TXT").error().Message, "file already open");
  EXPECT_EQ(store.AllOpen(), (std::vector<std::string>{"/w/Data.txt", "/w/new.txt"}));

  // A failed read opens nothing.
  disk.files["/unreadable.txt"] = "";
  EXPECT_EQ(Open("/unreadable.txt").error().Message, "I/O Error");
  EXPECT_EQ(store.Length("/unreadable.txt").error().Message, "file not open");

  // Closing the missing one creates it, empty.
  ASSERT_TRUE(store.Close("/w/new.txt", disk.Flush()));
  EXPECT_EQ(disk.files.at("/w/new.txt"), "");
  EXPECT_EQ(store.Close("/w/new.txt", disk.Flush()).error().Message, "file not found");
}

TEST_F(TurtleFileTest, CloseWritesBackOnlyWhatChanged) {
  disk.files["/read.txt"] = "old";
  disk.files["/written.txt"] = "old";
  ASSERT_TRUE(Open("/read.txt"));
  ASSERT_TRUE(Open("/written.txt"));
  // Another program changes the file that is only read here.
  disk.files["/read.txt"] = "theirs";
  ASSERT_TRUE(store.SetReader(drv, "/read.txt", disk.Flush()));
  (void)store.ReadData(drv, 2);
  ASSERT_TRUE(store.Close("/read.txt", disk.Flush()));
  EXPECT_EQ(disk.files.at("/read.txt"), "theirs");
  EXPECT_EQ(disk.writes.count("/read.txt"), 0u);

  ASSERT_TRUE(store.SetWriter(drv, "/written.txt", disk.Flush()));
  ASSERT_TRUE(store.SetWritePos(drv, 0));
  ASSERT_TRUE(store.WriteData(drv, B("new")));
  ASSERT_TRUE(store.Close("/written.txt", disk.Flush()));
  EXPECT_EQ(disk.files.at("/written.txt"), "new");
}

TEST_F(TurtleFileTest, PositionsWrapIntoTheFile) {
  disk.files["/ten.txt"] = "0123456789";
  disk.files["/empty.txt"] = "";
  ASSERT_TRUE(Open("/ten.txt"));
  ASSERT_TRUE(Open("/empty.txt"));
  ASSERT_TRUE(store.SetReader(drv, "/TEN.txt", disk.Flush()));
  EXPECT_EQ(drv.reader, "/ten.txt");
  struct Case {
    int64_t set, got;
  } cases[] = {{15, 5}, {12, 2},  {10, 0},  {0, 0},        {9, 9},
               {-1, 9}, {-10, 0}, {-23, 7}, {INT64_MIN, 2}};
  for (const auto& c : cases) {
    ASSERT_TRUE(store.SetReadPos(drv, c.set));
    EXPECT_EQ(store.ReadPos(drv).value(), c.got) << c.set;
  }
  // The writer on the same file shares the one position.
  ASSERT_TRUE(store.SetWriter(drv, "/ten.txt", disk.Flush()));
  ASSERT_TRUE(store.SetWritePos(drv, 4));
  EXPECT_EQ(store.ReadPos(drv).value(), 4);

  ASSERT_TRUE(store.SetReader(drv, "/empty.txt", disk.Flush()));
  for (int64_t p : {0, 5, -5}) {
    ASSERT_TRUE(store.SetReadPos(drv, p));
    EXPECT_EQ(store.ReadPos(drv).value(), 0);
  }
  EXPECT_TRUE(store.ReadEOF(drv).value());
}

TEST_F(TurtleFileTest, ReadsStopAtTheEndAndKeepTheReader) {
  disk.files["/three.txt"] = "abc";
  ASSERT_TRUE(Open("/three.txt"));
  ASSERT_TRUE(store.SetReader(drv, "/three.txt", disk.Flush()));
  EXPECT_FALSE(store.ReadEOF(drv).value());
  const auto r = store.ReadData(drv, 5);
  EXPECT_EQ(Text(r), "abc");
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(r.Err->Message, "end of file");
  EXPECT_TRUE(store.ReadEOF(drv).value());
  EXPECT_TRUE(store.IsReading(drv));
  EXPECT_EQ(drv.reader, "/three.txt");

  ASSERT_TRUE(store.SetReadPos(drv, 1));
  const auto two = store.ReadData(drv, 2);
  EXPECT_EQ(Text(two), "bc");
  EXPECT_FALSE(two.Err);
  const auto none = store.ReadData(drv, 0);
  EXPECT_TRUE(none.Data.empty());
  EXPECT_FALSE(none.Err);
  EXPECT_EQ(store.ReadData(drv, INT64_MAX).Err->Message, "end of file");
}

TEST_F(TurtleFileTest, WritesOverwriteBeforeTheEndAndExtendAtIt) {
  disk.files["/f.txt"] = "abcdef";
  ASSERT_TRUE(Open("/f.txt"));
  ASSERT_TRUE(store.SetWriter(drv, "/f.txt", disk.Flush()));
  ASSERT_TRUE(store.SetWritePos(drv, 4));
  ASSERT_TRUE(store.WriteData(drv, B("XYZ")));
  EXPECT_EQ(store.WritePos(drv).value(), 7);
  ASSERT_TRUE(store.SetWritePos(drv, 1));
  ASSERT_TRUE(store.WriteData(drv, B("1")));
  EXPECT_EQ(store.WritePos(drv).value(), 2);
  ASSERT_TRUE(store.SetWriter(drv, "", disk.Flush()));
  EXPECT_EQ(disk.files.at("/f.txt"), "a1cdXYZ");
  EXPECT_EQ(drv.writer, "");
  EXPECT_TRUE(store.AllOpen().empty());
}

// Where a write lands: inside the file it replaces exactly its own bytes; at or past the end,
// and after choosing the writer, it adds to the file.
TEST_F(TurtleFileTest, WritesReplaceInsideAndAddAtTheEnd) {
  const std::string log = "entry1\r\nentry2\r\n";
  constexpr int64_t kUnset = INT64_MIN;
  struct Case {
    const char* name;
    std::string before;
    int64_t pos;     // kUnset: no setwritepos
    bool readFirst;  // the file is the reader, three bytes read, before setwrite
    std::string after;
    int64_t endPos;  // the position after the write
  } cases[] = {
      {"empty file", "", 0, false, "entry3\r\n", 8},
      {"empty file past its end", "", 5, false, "entry3\r\n", 8},
      {"position 0", log, 0, false, "entry3\r\nentry2\r\n", 8},
      {"middle", log, 3, false, "ententry3\r\nry2\r\n", 11},
      {"end", log, 16, false, log + "entry3\r\n", 24},
      {"past the end", log, 100, false, log + "entry3\r\n", 24},
      {"setwrite only", log, kUnset, false, log + "entry3\r\n", 24},
      {"setwrite of the reader", log, kUnset, true, log + "entry3\r\n", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    disk.files["/log.txt"] = c.before;
    ASSERT_TRUE(Open("/log.txt"));
    if (c.readFirst) {
      ASSERT_TRUE(store.SetReader(drv, "/log.txt", disk.Flush()));
      EXPECT_EQ(Text(store.ReadData(drv, 3)), "ent");
    }
    ASSERT_TRUE(store.SetWriter(drv, "/log.txt", disk.Flush()));
    if (c.pos != kUnset) {
      ASSERT_TRUE(store.SetWritePos(drv, c.pos));
    }
    ASSERT_TRUE(store.WriteData(drv, B("entry3\r\n")));
    // Choosing the writer again keeps the position where the last write left it.
    ASSERT_TRUE(store.SetWriter(drv, "/log.txt", disk.Flush()));
    EXPECT_EQ(store.WritePos(drv).value(), c.endPos);
    ASSERT_TRUE(store.SetWriter(drv, "", disk.Flush()));
    drv.reader.clear();
    EXPECT_EQ(disk.files.at("/log.txt"), c.after);
  }
}

TEST_F(TurtleFileTest, BuffersGrowOnlyUpToTheCap) {
  store.SetMaxSize(8);
  disk.files["/big.txt"] = "123456789";
  EXPECT_EQ(Open("/big.txt").error().Message, "file too large");
  ASSERT_TRUE(Open("/f.txt"));
  ASSERT_TRUE(store.SetWriter(drv, "/f.txt", disk.Flush()));
  ASSERT_TRUE(store.WriteData(drv, B("123456")));
  EXPECT_EQ(store.WriteData(drv, B("789")).error().Message, "file too large");
  EXPECT_EQ(store.Length("/f.txt").value(), 6);  // nothing of the failed write
  EXPECT_EQ(store.WritePos(drv).value(), 6);
  ASSERT_TRUE(store.WriteData(drv, B("78")));
  ASSERT_TRUE(store.SetWritePos(drv, 0));
  EXPECT_TRUE(store.WriteData(drv, B("abcdefgh")));  // in place, no growth
  ASSERT_TRUE(store.Dribble("/d.txt"));
  EXPECT_EQ(store.DribbleData("123456789").error().Message, "file too large");
}

TEST_F(TurtleFileTest, SelectionErrorsAndEndingAChannel) {
  struct Case {
    const char* name;
    Status (TurtleFileStore::*set)(TurtleFileSettings&, const std::string&,
                                   const TurtleFileFlushFunc&);
  } setters[] = {{"reader", &TurtleFileStore::SetReader}, {"writer", &TurtleFileStore::SetWriter}};
  for (const auto& c : setters) {
    FakeDriver d;
    EXPECT_EQ((store.*c.set)(d, "/nowhere.txt", disk.Flush()).error().Message, "file not open")
        << c.name;
    EXPECT_EQ(d.reader + d.writer, "") << c.name;
    ASSERT_TRUE((store.*c.set)(d, "API", disk.Flush())) << c.name;
    EXPECT_EQ(d.reader + d.writer, "api") << c.name;
    ASSERT_TRUE((store.*c.set)(d, "", disk.Flush())) << c.name;
    EXPECT_EQ(d.reader + d.writer, "") << c.name;
    ASSERT_TRUE((store.*c.set)(d, "", disk.Flush())) << c.name;  // nothing selected: nothing to end
  }
  // No selection: every question answers with its own error.
  EXPECT_EQ(store.ReadPos(drv).error().Message, "no reader selected");
  EXPECT_EQ(store.WritePos(drv).error().Message, "no writer selected");
  EXPECT_EQ(store.SetReadPos(drv, 1).error().Message, "no reader selected");
  EXPECT_EQ(store.SetWritePos(drv, 1).error().Message, "no writer selected");
  EXPECT_EQ(store.ReadEOF(drv).error().Message, "no reader selected");
  EXPECT_EQ(store.ReadData(drv, 1).Err->Message, "no reader selected");
  EXPECT_EQ(store.WriteData(drv, B("x")).error().Message, "no writer selected");

  // A selected file closed elsewhere behaves as no selection; ending it says so and still clears.
  ASSERT_TRUE(Open("/g.txt"));
  ASSERT_TRUE(store.SetWriter(drv, "/g.txt", disk.Flush()));
  EXPECT_TRUE(store.IsWriting(drv));
  ASSERT_TRUE(store.Close("/g.txt", disk.Flush()));
  EXPECT_FALSE(store.IsWriting(drv));
  EXPECT_EQ(store.WriteData(drv, B("x")).error().Message, "no writer selected");
  EXPECT_EQ(store.SetWriter(drv, "", disk.Flush()).error().Message, "file not found");
  EXPECT_EQ(drv.writer, "");
}

TEST_F(TurtleFileTest, ChannelsGoToTheDriver) {
  drv.reader = "api";
  drv.writer = "api";
  EXPECT_FALSE(store.IsWriting(drv));  // no connection: output goes to the screen
  EXPECT_FALSE(store.IsReading(drv));
  drv.api = true;
  EXPECT_TRUE(store.IsWriting(drv));
  EXPECT_TRUE(store.IsReading(drv));
  ASSERT_TRUE(store.WriteData(drv, B("hi")));
  EXPECT_EQ(drv.api_out, B("hi"));
  EXPECT_EQ(Text(store.ReadData(drv, 1)), "A");
  EXPECT_EQ(store.ReadPos(drv).value(), 0);
  EXPECT_TRUE(store.SetReadPos(drv, 7));
  EXPECT_TRUE(store.ReadEOF(drv).value());

  drv.reader = "webtext";
  drv.writer = "webtext";
  EXPECT_FALSE(store.IsReading(drv));
  EXPECT_EQ(Text(store.ReadData(drv, 1)), " ");
  EXPECT_EQ(store.WriteData(drv, B("x")).error().Message, "no text window");
  ASSERT_TRUE(store.SetWriter(drv, "", disk.Flush()));
  EXPECT_EQ(drv.writer, "");
}

TEST_F(TurtleFileTest, DribbleReplacesTheFileAndEndsWithItsClose) {
  disk.files["/log.txt"] = "old transcript";
  ASSERT_TRUE(store.Dribble("/Log.txt"));
  EXPECT_TRUE(store.IsDribbling());
  EXPECT_EQ(store.Dribble("/LOG.TXT").error().Message, "file already open");
  ASSERT_TRUE(store.DribbleData("one "));
  ASSERT_TRUE(store.DribbleData("two"));
  ASSERT_TRUE(store.EndDribble(disk.Flush()));
  EXPECT_EQ(disk.files.at("/Log.txt"), "one two");
  EXPECT_FALSE(store.IsDribbling());
  EXPECT_EQ(store.EndDribble(disk.Flush()).error().Message, "not dribbling");
  EXPECT_EQ(store.DribbleData("x").error().Message, "no writer selected");

  // Closing the dribble file as a file stops dribbling too; an untouched one is still written.
  ASSERT_TRUE(store.Dribble("/quiet.txt"));
  ASSERT_TRUE(store.Close("/quiet.txt", disk.Flush()));
  EXPECT_EQ(disk.files.at("/quiet.txt"), "");
  EXPECT_FALSE(store.IsDribbling());
  EXPECT_EQ(store.EndDribble(disk.Flush()).error().Message, "not dribbling");
}

TEST_F(TurtleFileTest, CloseAllClosesEveryFileAndReportsOnlyFailures) {
  for (const char* p : {"/c.txt", "/a.txt", "/b.txt"}) ASSERT_TRUE(Open(p));
  ASSERT_TRUE(store.Dribble("/d.txt"));
  disk.failing = "/b.txt";
  const auto failed = store.CloseAll(disk.Flush());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed.at("/b.txt").Message, "Access is denied");
  EXPECT_TRUE(store.AllOpen().empty());
  EXPECT_FALSE(store.IsDribbling());
  for (const char* p : {"/a.txt", "/c.txt", "/d.txt"}) EXPECT_EQ(disk.writes[p], 1) << p;
}

TEST_F(TurtleFileTest, CloseAllEndsWhenStoppedAndKeepsTheRestOpen) {
  for (const char* p : {"/a.txt", "/b.txt", "/c.txt"}) ASSERT_TRUE(Open(p));
  int asked = 0;
  EXPECT_TRUE(store.CloseAll(disk.Flush(), [&asked] { return ++asked > 1; }).empty());
  EXPECT_EQ(disk.writes.count("/a.txt"), 1u);
  EXPECT_EQ(store.AllOpen(), (std::vector<std::string>{"/b.txt", "/c.txt"}));
  EXPECT_TRUE(store.CloseAll(disk.Flush()).empty());
  EXPECT_TRUE(store.AllOpen().empty());
}

TEST(TurtleFileStore, IsProcessWide) {
  ASSERT_TRUE(TurtleFileOpen("/shared.txt", nullptr, nullptr));
  EXPECT_EQ(TurtleFiles().Length("/SHARED.txt").value(), 0);
  EXPECT_EQ(TurtleFileAllOpen(), std::vector<std::string>{"/shared.txt"});
  EXPECT_TRUE(TurtleFileCloseAll(nullptr).empty());
  EXPECT_TRUE(TurtleFileAllOpen().empty());
}

}  // namespace
}  // namespace gq::types
