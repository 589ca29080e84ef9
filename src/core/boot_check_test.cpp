/*
 * Exercises the installed callback by counting its runs, and the rename by acting on real files in
 * temporary folders, then looking at the returned path, the files present and the mode.
 */
#include "core/boot_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/testing/testutil.h"

namespace gq::core {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFilename, CheckRunsOnlyTheInstalledOne) {
  CheckFilename();  // none installed: nothing happens
  int runs = 0;
  SetFilenameCheck([&runs] { runs++; });
  CheckFilename();
  CheckFilename();
  // nullptr makes an empty function, so the next call does nothing. The lambda refers to the local
  // runs, so it must not stay installed after this test.
  SetFilenameCheck(nullptr);
  CheckFilename();
  EXPECT_EQ(runs, 2);
}

TEST(ProgramFilename, NamesStartingWithTheProductStay) {
  files::testsupport::TempDir dir;
  for (const std::string name : {"gyroquill", "GyroQuill-1.4", "GYROQUILL.bin"}) {
    const std::string path = dir.Put(name, "x");
    auto result = RenameToProductName(path);
    ASSERT_TRUE(result) << name;
    EXPECT_EQ(*result, path);
    EXPECT_TRUE(fs::exists(path)) << name;
    fs::remove(path);
  }
}

TEST(ProgramFilename, OtherNamesAreRenamedWithinTheirFolderAndMadeExecutable) {
  files::testsupport::TempDir dir;
  const std::string path = dir.Put("bin/logo-studio", "program");
  ::chmod(path.c_str(), 0600);
  auto result = RenameToProductName(path);
  ASSERT_TRUE(result) << result.error().Message;
  EXPECT_EQ(*result, dir / "bin/gyroquill");
  EXPECT_FALSE(fs::exists(path));
  struct stat st {};
  ASSERT_EQ(::stat(result->c_str(), &st), 0);
  // The file started at 0600, so 0755 shows the mode was replaced; the mask 07777 takes in the
  // set-id and sticky bits too.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A program started by a bare name is renamed in the current folder, not at the root.
TEST(ProgramFilename, ABareNameStaysInTheCurrentFolder) {
  files::testsupport::TempDir dir;
  dir.Put("logo-app", "program");
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  auto result = RenameToProductName("logo-app");
  // Restored before the assertions, because a failing ASSERT returns at once and would leave later
  // tests in the temporary folder.
  fs::current_path(before);
  ASSERT_TRUE(result) << result.error().Message;
  EXPECT_EQ(*result, "gyroquill");
  EXPECT_TRUE(fs::exists(dir / "gyroquill"));
}

TEST(ProgramFilename, AMissingProgramIsAnError) {
  files::testsupport::TempDir dir;
  auto result = RenameToProductName(dir / "nothing-here");
  EXPECT_FALSE(result);
  EXPECT_FALSE(fs::exists(dir / "gyroquill"));
}

}  // namespace
}  // namespace gq::core
