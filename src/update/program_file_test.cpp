#include "update/program_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gq::update {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFile, IsTheRealExecutableNotTheCommandLine) {
  auto file = ProgramFile();
  ASSERT_TRUE(file.has_value()) << file.error().Message;
  EXPECT_EQ(*file, fs::canonical("/proc/self/exe").string());
  EXPECT_TRUE(file->starts_with("/"));
  EXPECT_FALSE(ProgramFile("/nonexistent/link").has_value());
}

TEST(ProgramFile, SplitPath) {
  struct Case {
    std::string path, folder, name;
  };
  const Case cases[] = {
      {"/usr/bin/gyroquill", "/usr/bin", "gyroquill"},
      {"gyroquill", "", "gyroquill"},
      {"/gyroquill", "", "gyroquill"},
      {"a/b", "a", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitPath(c.path), std::make_pair(c.folder, c.name)) << c.path;
  }
}

class CheckFilenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "gq-progfile-XXXXXX").string();
    dir = ::mkdtemp(templ.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Make(const std::string& name, const std::string& content) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << content;
    return path;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  ProcessStarter Recorder(Status result) {
    return [this, result](const std::string& path) {
      started.push_back(path);
      return result;
    };
  }
  std::string dir;
  std::vector<std::string> started;
};

TEST_F(CheckFilenameTest, ProductNameInAnyCaseIsKept) {
  for (const char* name : {"gyroquill", "GyroQuill-1.2", "GYROQUILL.bin"}) {
    const std::string path = Make(name, "x");
    EXPECT_EQ(CheckFilename(path, Recorder({}), std::chrono::milliseconds(0)), FilenameCheck::Kept);
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_TRUE(started.empty());
}

TEST_F(CheckFilenameTest, OtherNameIsRenamedExecutableAndStarted) {
  const std::string path = Make("download.bin", "program");
  EXPECT_EQ(CheckFilename(path, Recorder({}), std::chrono::milliseconds(0)),
            FilenameCheck::Restarted);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Read("gyroquill"), "program");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/gyroquill").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(started, std::vector<std::string>{dir + "/gyroquill"});
}

TEST_F(CheckFilenameTest, NeverReplacesAnExistingFileOfTheNewName) {
  const std::string path = Make("other", "new");
  Make("gyroquill", "kept");
  EXPECT_EQ(CheckFilename(path, Recorder({}), std::chrono::milliseconds(0)),
            FilenameCheck::NotRenamed);
  EXPECT_EQ(Read("gyroquill"), "kept");
  EXPECT_EQ(Read("other"), "new");
  EXPECT_TRUE(started.empty());
}

TEST_F(CheckFilenameTest, AFailedStartIsReported) {
  const std::string path = Make("prog", "x");
  EXPECT_EQ(CheckFilename(path, Recorder(Fail("cannot start")), std::chrono::milliseconds(0)),
            FilenameCheck::NotStarted);
}

}  // namespace
}  // namespace gq::update
