/*
 * Checks line splitting on texts in memory and line reading on real files in a temporary directory
 * made anew for each file test. The file tests cover line ends, lines longer than one read block,
 * the length limit and the two ways a file can fail. Err converts to true on success, so each test
 * checks it before it looks at the lines.
 */
#include "utils/lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gq::utils {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, SplitsAtEveryLineEndAndDropsEmptyPieces) {
  struct Case {
    std::string input;
    Lines expected;
  };
  // The CR LF pair yields an empty piece between its two characters, which is dropped, and bytes
  // above 0x7F pass through unchanged.
  const Case cases[] = {
      {"a\r\n\r\nb", {"a", "b"}},
      {"one\ntwo\rthree", {"one", "two", "three"}},
      {"\n\n", {}},
      {"", {}},
      {"last", {"last"}},
      {"x\n", {"x"}},
      {"caf\xC3\xA9\n", {"caf\xC3\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.input), c.expected) << c.input;
}

class ReadTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gq_lines_testXXXXXX";
    // mkdtemp writes the unique name over the X's in place, so the template must be a writable
    // array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before the path is handed to the reader.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string dir;
};

TEST_F(ReadTextFileTest, StripsLineFeedsAndOneCarriageReturn) {
  // The blank second line survives, unlike in SplitLines, and "two\r\r" loses one CR of its two.
  auto read = ReadTextFile(Write("a.txt", "one\r\n\ntwo\r\r\nthree"));
  ASSERT_TRUE(read.Err);
  EXPECT_EQ(read.Lines, (Lines{"one", "", "two\r", "three"}));

  auto trailing = ReadTextFile(Write("b.txt", "x\n"));
  ASSERT_TRUE(trailing.Err);
  EXPECT_EQ(trailing.Lines, (Lines{"x"}));

  auto empty = ReadTextFile(Write("c.txt", ""));
  ASSERT_TRUE(empty.Err);
  EXPECT_TRUE(empty.Lines.empty());
}

TEST_F(ReadTextFileTest, LinesAcrossReadBuffersStayWhole) {
  // 40000 bytes are more than two blocks of 16384, so each line has to be joined from several
  // reads. The second one also ends without an LF.
  std::string longLine(40000, 'q');
  auto read = ReadTextFile(Write("big.txt", longLine + "\n" + longLine));
  ASSERT_TRUE(read.Err);
  EXPECT_EQ(read.Lines, (Lines{longLine, longLine}));
}

TEST_F(ReadTextFileTest, MissingFileGivesTheOpenError) {
  auto read = ReadTextFile(dir + "/missing.txt");
  ASSERT_FALSE(read.Err);
  EXPECT_EQ(read.Err.error().Message, "open " + dir + "/missing.txt: No such file or directory");
  EXPECT_TRUE(read.Lines.empty());
}

// Opening a directory for reading succeeds on Linux and the first read fails, so this reaches the
// error path after the open.
TEST_F(ReadTextFileTest, DirectoryGivesAReadError) {
  auto read = ReadTextFile(dir);
  ASSERT_FALSE(read.Err);
  EXPECT_TRUE(read.Lines.empty());
}

TEST_F(ReadTextFileTest, OverlongLineEndsReadingWithTheLinesBefore) {
  // The limit is inclusive: 65536 bytes pass, and the one more byte below fails. "after" is
  // missing from the result because reading stops at the long line.
  std::string atLimit(kMaxTextFileLine, 'a');
  auto ok = ReadTextFile(Write("limit.txt", atLimit + "\nend"));
  ASSERT_TRUE(ok.Err);
  EXPECT_EQ(ok.Lines, (Lines{atLimit, "end"}));

  auto read = ReadTextFile(Write("long.txt", "first\nsecond\n" + atLimit + "b\nafter\n"));
  ASSERT_FALSE(read.Err);
  EXPECT_EQ(read.Lines, (Lines{"first", "second"}));
}

}  // namespace
}  // namespace gq::utils
