/*
 * Runs AutoSave against a real directory in the test's user area and judges it by the files left
 * behind. The fixture points slot 0 at /proj/work.lgo, and each test compares file names and
 * contents after one or more saves. Together they cover numbering, the disabled state, a failing
 * backup and saves from several threads.
 */
#include "files/autosave_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "core/settings/text.h"
#include "files/limits.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;

class AutosaveBackup : public testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    settings::AutosaveFilename[0].Set("/proj/work.lgo");
    fs::create_directories(Guest("proj"));
  }
  // The setting is global to the process, so it is cleared here; otherwise later tests would
  // inherit the target.
  void TearDown() override {
    settings::AutosaveFilename[0].Set("");
    UserAreaTest::TearDown();
  }
  std::string Read(const std::string& name) { return testsupport::Slurp(Guest("proj/" + name)); }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code a missing directory gives an empty list instead of an exception. The
    // sort is needed because directory order is unspecified.
    for (const auto& e : fs::directory_iterator(Guest("proj"), ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(AutosaveBackup, NextNameIsTheFirstFreeNumberWithoutPadding) {
  struct Case {
    // How many backups, numbered from 1, exist beforehand. Nine leads to work_10, where a padded
    // or single-digit scheme would show.
    int present;
    std::string want;
  } cases[] = {{0, "/proj/work_1.lgo"}, {2, "/proj/work_3.lgo"}, {9, "/proj/work_10.lgo"}};
  for (const auto& c : cases) {
    fs::remove_all(Guest("proj"));
    Put("proj/work.lgo", "x");
    for (int n = 1; n <= c.present; ++n) Put("proj/work_" + std::to_string(n) + ".lgo", "old");
    EXPECT_EQ(GetNextAutosaveFilename("/proj/work.lgo"), c.want) << c.present;
  }
}

TEST_F(AutosaveBackup, SavesKeepEveryEarlierContent) {
  ASSERT_TRUE(AutoSave(0, "one").has_value());
  // No target yet: nothing to back up.
  EXPECT_EQ(Names(), (std::vector<std::string>{"work.lgo"}));
  ASSERT_TRUE(AutoSave(0, "two").has_value());
  ASSERT_TRUE(AutoSave(0, "three").has_value());
  // Higher numbers are newer here: the second save moved "one" to work_1, the third moved "two" to
  // work_2.
  EXPECT_EQ(Names(), (std::vector<std::string>{"work.lgo", "work_1.lgo", "work_2.lgo"}));
  EXPECT_EQ(Read("work.lgo"), "three");
  EXPECT_EQ(Read("work_1.lgo"), "one");
  EXPECT_EQ(Read("work_2.lgo"), "two");
}

TEST_F(AutosaveBackup, EmptyTargetTouchesNothing) {
  settings::AutosaveFilename[0].Set("");
  ASSERT_TRUE(AutoSave(0, "data").has_value());
  EXPECT_TRUE(Names().empty());
}

TEST_F(AutosaveBackup, FailedBackupLeavesTheTargetAlone) {
  Put("proj/work.lgo", "kept, and longer than the read cap");
  {
    SizeCapsKept caps;
    // The old file has 34 bytes and cannot be read under a cap of 8, while the new data has only
    // 3, so it is the reading for the backup that fails. AutoSave must then return before it
    // writes.
    SetMaxReadSize(8);
    EXPECT_FALSE(AutoSave(0, "new").has_value());
  }
  EXPECT_EQ(Read("work.lgo"), "kept, and longer than the read cap");
  EXPECT_EQ(Names(), (std::vector<std::string>{"work.lgo"}));
}

// Saves on several threads at once: no backup replaces another, so every content is kept.
TEST_F(AutosaveBackup, ConcurrentSavesLoseNoContent) {
  ASSERT_TRUE(AutoSave(0, "start").has_value());
  std::vector<std::thread> savers;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value, since the loop changes it while the threads run; every save thus has
    // its own text and a lost one can be noticed.
    savers.emplace_back([i] {
      for (int j = 0; j < 5; ++j)
        (void)AutoSave(0, "t" + std::to_string(i) + "_" + std::to_string(j));
    });
  }
  for (auto& t : savers) t.join();
  std::set<std::string> contents;
  for (const auto& name : Names()) contents.insert(Read(name));
  // One first save and 8 times 5 more make 41 contents: the last to finish is in work.lgo, the
  // other 40 in backups. The set has the same size only if no content was lost or stored twice.
  EXPECT_EQ(Names().size(), 41u);
  EXPECT_EQ(contents.size(), 41u);
  EXPECT_TRUE(contents.contains("start"));
}

}  // namespace
}  // namespace gq::files
