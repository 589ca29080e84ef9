/*
 * Checks crash reports from building to reading back, then the fatal report's text. Details
 * supplies one fixed failure, BuildCrashReport turns it into a report, and SaveCrashReport writes
 * that under a HOME which TempHome redirects for the test. The expected texts are spelled out to
 * the space, so a change of wording or layout in the report shows up here.
 */
#include "kelbrin/errorreport/errorreport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "utils/gzip.h"

namespace gq::errorreport {
namespace {

namespace fs = std::filesystem;

// A fresh folder that HOME points at for the test's length.
class TempHome {
 public:
  TempHome() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string rather than a literal.
    std::string templ = (fs::temp_directory_path() / "gq-errorreport-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
    // Left empty when HOME was not set, so the destructor can tell an unset variable from an empty
    // one and unset it again.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
    // With an error code, remove_all reports a failed removal there instead of throwing a
    // filesystem error out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

// Leaves Filepath and Filename empty, which selects the plain "System crashed" summary. The last
// state byte, 250, is above 127, so a round trip also covers bytes outside ASCII.
CrashDetails Details() {
  CrashDetails d;
  d.Slot = 0;
  d.Failure = "boom";
  d.StackTrace = "frame 1\nframe 2";
  d.FrozenState = {1, 2, 3, 250};
  d.Creator = "system";
  d.Now = filerecord::TimeStamp::FromUnixMillis(1700000000000);
  return d;
}

TEST(CrashReport, SummaryBodyCommentAndCompressedState) {
  CrashDetails d = Details();
  filerecord::BugReport r = BuildCrashReport(d);
  EXPECT_EQ(r.Summary, "System crashed");
  // The double space after "crash" and the four spaces after the trace are part of the expected
  // text.
  EXPECT_EQ(r.Body,
            "\nSystem crash  occurred in Slot#0\nboom\n\nStack trace:\nframe 1\nframe 2\n    ");
  EXPECT_EQ(r.DefectID, 0);
  EXPECT_EQ(r.Creator, "system");
  ASSERT_TRUE(r.Comments.has_value());
  ASSERT_EQ(r.Comments->size(), 1u);
  EXPECT_EQ((*r.Comments)[0].User, "system");
  EXPECT_EQ((*r.Comments)[0].Content, "Logged automatically by runtime system.");
  ASSERT_TRUE(r.Attachments.has_value());
  ASSERT_EQ(r.Attachments->size(), 1u);
  EXPECT_EQ((*r.Attachments)[0].Name, "Compressed Runstate");
  auto state = utils::UnGZIPBytes((*r.Attachments)[0].Content);
  ASSERT_TRUE(state.has_value()) << state.error().Message;
  // 250 is 0xfa; the explicit length compares exactly four bytes.
  EXPECT_EQ(*state, std::string("\x01\x02\x03\xfa", 4));

  // A file name switches the summary: "/games", a slash and "maze.lgo" are joined into one path.
  d.Filepath = "/games";
  d.Filename = "maze.lgo";
  EXPECT_EQ(BuildCrashReport(d).Summary, "Program crash: /games/maze.lgo");
  EXPECT_EQ(BuildCrashReport(d).Filename, "maze.lgo");
}

TEST(CrashReport, LongTraceIsCutAt8192Bytes) {
  CrashDetails d = Details();
  // 8192 letters and then four more make 8196 bytes, so exactly TAIL must be cut.
  d.StackTrace = std::string(kMaxCrashTrace, 'a') + "TAIL";
  const std::string body = BuildCrashReport(d).Body;
  EXPECT_EQ(body.find("TAIL"), std::string::npos);
  // Finding the line end and four spaces right behind all 8192 letters shows that nothing within
  // the limit was lost.
  EXPECT_NE(body.find(std::string(kMaxCrashTrace, 'a') + "\n    "), std::string::npos);
}

TEST(CrashReport, SavedOwnerOnlyInTheUserAreaAndReadsBack) {
  TempHome home;
  const filerecord::BugReport r = BuildCrashReport(Details());
  auto saved = SaveCrashReport(r);
  ASSERT_TRUE(saved.has_value()) << saved.error().Message;
  // rfind from position 0 can only match at the very start, which makes this a prefix test.
  EXPECT_EQ(saved->rfind(home.Path() + "/gyroquill/CrashReports/crash-", 0), 0u) << *saved;
  struct stat st {};
  ASSERT_EQ(::stat(saved->c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((home.Path() + "/gyroquill/CrashReports").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::ifstream in(*saved, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  filerecord::BugReport back;
  back.UnBSON(bytes);
  EXPECT_EQ(back.Summary, r.Summary);
  EXPECT_EQ(back.Body, r.Body);
  ASSERT_TRUE(back.Attachments.has_value());
  EXPECT_EQ((*back.Attachments)[0].Content, (*r.Attachments)[0].Content);

  // A second report is a second file; no partial file is left behind.
  auto again = SaveCrashReport(r);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, *saved);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(home.Path() + "/gyroquill/CrashReports")) {
    // A leftover temporary file with another ending would fail here, and one ending in .bson would
    // raise the count above 2.
    EXPECT_EQ(entry.path().extension(), ".bson");
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST(CrashReport, SaveFailsWhenTheFolderIsNotAFolder) {
  TempHome home;
  fs::create_directories(home.Path() + "/gyroquill");
  // A regular file takes the folder's name, so no report can be created beneath it.
  std::ofstream(home.Path() + "/gyroquill/CrashReports") << "x";
  EXPECT_FALSE(SaveCrashReport(BuildCrashReport(Details())).has_value());
}

TEST(FatalReport, OSVersionFromTheReleaseFile) {
  TempHome home;
  struct Case {
    const char* content;  // nullptr: no file
    const char* want;
  };
  // The value stops at the second "=", so "a=b" gives "a". A longer key does not match, and an
  // empty value stays empty instead of becoming "Unknown".
  const Case cases[] = {
      {nullptr, "Unknown"},
      {"DISTRIB_ID=Debian\nDISTRIB_DESCRIPTION=\"Debian 12\"\n", "\"Debian 12\""},
      {"DISTRIB_DESCRIPTION\nDISTRIB_DESCRIPTION=a=b\n", "a"},
      {"DISTRIB_DESCRIPTIONX=no\n", "Unknown"},
      {"DISTRIB_DESCRIPTION=\n", ""},
  };
  const std::string path = home.Path() + "/lsb-release";
  for (const Case& c : cases) {
    // Removed first so that a case without content meets no file, whatever case ran before it.
    fs::remove(path);
    if (c.content) std::ofstream(path) << c.content;
    EXPECT_EQ(GetOSVersion(path), c.want) << (c.content ? c.content : "(none)");
  }
}

TEST(FatalReport, LinesAndValueColumn) {
  const std::string text = FatalReportText("audio failed", "no device", "main.cpp:12",
                                           "2026-01-01 10:00:00.000001 +0000 UTC", "Debian 12");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // The closing tabs have no line end after them, yet getline still returns them as the last of
  // the 26 lines.
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "ERROR");
  EXPECT_EQ(lines[3], "audio failed");
  EXPECT_EQ(lines[5], "The reported error is: ");
  EXPECT_EQ(lines[7], "\tno device");
  EXPECT_EQ(lines[13], "Version:      Debian 12");
  EXPECT_EQ(lines[15], "Version:      202203280217");
  EXPECT_EQ(lines[18], "Error time:   2026-01-01 10:00:00.000001 +0000 UTC");
  EXPECT_EQ(lines[20], "Source:       main.cpp:12");
  // Values start at column 14: "Version:" has 8 characters and 6 spaces follow. Searching from
  // column 13 also proves that a space stands before the value.
  for (int i : {11, 12, 13, 14, 15, 16, 17, 18, 20}) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i)].find_first_not_of(' ', 13), 14u) << lines[i];
  }
  EXPECT_TRUE(text.ends_with("\n\t\t\t"));
}

}  // namespace
}  // namespace gq::errorreport
