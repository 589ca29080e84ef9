#include "files/hostfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/limits.h"
#include "files/testing/host_faults.h"
#include "files/testing/testutil.h"

namespace gq::files {
namespace {

using testsupport::TempDir;

TEST(HostLookup, CheckPathCIFindsStoredCase) {
  TempDir t;
  t.Put("home/ann/docs/README.txt", "x");
  const std::string base = t.Path();
  struct Case {
    std::string path;
    bool found;
    std::string resolved;
  };
  const Case cases[] = {
      {base + "/home/ann/Docs/readme.TXT", true, base + "/home/ann/docs/README.txt"},
      {base + "//home///ann/", true, base + "/home/ann"},
      {base + "/home/ANN/nothing/deeper", false, base + "/home/ann/"},
      // Past the deepest folder written as stored, each step is matched in its listing.
      {base + "/home/ann/Docs/readme.txt", true, base + "/home/ann/docs/README.txt"},
      {base + "/home/ann/Docs/nothing/deeper", false, base + "/home/ann/docs/"},
      {"home/ann", false, ""},
      // Written exactly as stored, dotted steps still walk folder by folder: ".." names no entry.
      {base + "/home/ann/docs/README.txt", true, base + "/home/ann/docs/README.txt"},
      {base + "/home/ann/../ann/docs/README.txt", false, base + "/home/ann/"},
      {"///", true, "/"},
      // A folder written as stored leaves only the last element to look for.
      {base + "/home/ann/docs/readme.TXT", true, base + "/home/ann/docs/README.txt"},
      {base + "/home/ann/docs/missing.txt", false, base + "/home/ann/docs/"},
      {base + "/home/ann/docs/README.txt/x", false, base + "/home/ann/docs/README.txt/"},
  };
  for (const auto& c : cases) {
    const auto got = CheckPathCI(c.path);
    EXPECT_EQ(got.Found, c.found) << c.path;
    EXPECT_EQ(got.Path, c.resolved) << c.path;
  }
}

TEST(HostLookup, LoadAddressVariants) {
  TempDir t;
  const std::string stored = t.Put("data/game#0x0800.bin", "g");
  auto cp = ExistsCP(t.Path() + "/data/game.bin");
  EXPECT_TRUE(cp.Found);
  EXPECT_EQ(cp.Paths, std::vector<std::string>{stored});

  for (const std::string folder : {"/DATA", "/data"}) {
    auto ci = CheckPathCI(t.Path() + folder + "/game.bin");
    EXPECT_TRUE(ci.Found) << folder;
    EXPECT_EQ(ci.Path, stored) << folder;
    EXPECT_EQ(CheckPathCI(t.Path() + folder + "/GAME.BIN").Path, t.Path() + "/data/") << folder;
  }

  // A load-address name that is missing is not searched for further.
  EXPECT_FALSE(ExistsCP(t.Path() + "/data/game#0x0900.bin").Found);
  // Letter case counts in the variant search.
  EXPECT_FALSE(ExistsCP(t.Path() + "/data/GAME.bin").Found);
  // A name without an extension looks for name#*.
  t.Put("data/boot#0x2000", "b");
  EXPECT_TRUE(ExistsCP(t.Path() + "/data/boot").Found);
}

TEST(HostLookup, LoadAddressNames) {
  struct Case {
    std::string name;
    bool loadAddress;
    std::string without;
  };
  const Case cases[] = {
      {"game#0x0801.prg", true, "game#0x0801.prg"},
      {"GAME#$0801.PRG", true, "GAME#$0801.PRG"},
      {"a#b#0x1f.bin", true, "a#b#0x1f.bin"},
      {"#0x0801.prg", false, "#0x0801.prg"},
      {"game#0x.prg", false, "game#0x.prg"},
      {"game#0801.prg", false, "game#0801.prg"},
      {"game.prg", false, "game.prg"},
      {"prog#0x0801", false, "prog"},
      {"prog#$FF", false, "prog"},
      {"prog#0xzz", false, "prog#0xzz"},
      {"prog", false, "prog"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLoadAddressName(c.name), c.loadAddress) << c.name;
    EXPECT_EQ(WithoutLoadAddress(c.name), c.without) << c.name;
  }
}

TEST(HostLookup, NamesAreNotGlobPatterns) {
  TempDir t;
  t.Put("d/x#0x1.bin");
  t.Put("d/[ab]#0x2.bin");
  EXPECT_FALSE(ExistsCP(t.Path() + "/d/*.bin").Found);
  EXPECT_FALSE(ExistsCP(t.Path() + "/d/?.bin").Found);
  EXPECT_FALSE(ExistsCP(t.Path() + "/d/[xy].bin").Found);
  auto literal = ExistsCP(t.Path() + "/d/[ab].bin");
  EXPECT_TRUE(literal.Found);
  EXPECT_EQ(literal.Paths, std::vector<std::string>{t.Path() + "/d/[ab]#0x2.bin"});
}

TEST(HostFiles, ReadWriteAndAppend) {
  TempDir t;
  auto missing = ReadBytes(t / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message, "FILE NOT FOUND");

  EXPECT_FALSE(WriteBytes(t / "none", "x", true).has_value());
  EXPECT_FALSE(std::filesystem::exists(t / "none"));

  ASSERT_TRUE(WriteBytes(t / "f", "abc", false).has_value());
  ASSERT_TRUE(WriteBytes(t / "f", "de", true).has_value());
  EXPECT_EQ(ReadBytes(t / "f").value(), "abcde");
  ASSERT_TRUE(WriteBytes(t / "f", "z", false).has_value());
  EXPECT_EQ(ReadBytes(t / "f").value(), "z");

  ASSERT_TRUE(MkdirAll(t / "a/b/c", 0755).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(t / "a/b/c"));
  EXPECT_TRUE(MkdirAll(t / "a/b/c", 0755).has_value());
  EXPECT_FALSE(MkdirAll(t / "f/x", 0755).has_value());
}

TEST(HostFiles, MkdirAllMakesOnlyWhatIsMissing) {
  TempDir t;
  ASSERT_TRUE(WriteBytes(t / "f", "abc", false).has_value());
  struct Case {
    std::string path;
    bool made;
    std::string error;  // part of the message of a failure
  };
  const Case cases[] = {
      {"one", true, ""},
      {"two/three/four/five", true, ""},
      {"two/three/six/", true, ""},
      {"two//seven", true, ""},
      {"two/three", true, ""},
      // A file stands in the way, where the folder would be or on the way to it.
      {"f", false, "f"},
      {"f/x", false, "f/x"},
      {"f/x/y/z", false, "f/x/y/z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto made = MkdirAll(t / c.path, 0700);
    EXPECT_EQ(made.has_value(), c.made);
    if (c.made) {
      EXPECT_TRUE(std::filesystem::is_directory(t / c.path));
    } else if (!made) {
      EXPECT_NE(made.error().Message.find(c.error), std::string::npos) << made.error().Message;
    }
  }
  // Each folder made has the mode asked for, however deep the missing part began.
  struct stat st {};
  ASSERT_EQ(::stat((t / "two/three/four").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(HostFiles, CreatingNeverReplaces) {
  TempDir t;
  ASSERT_TRUE(WriteNewBytes(t / "n", "first").has_value());
  auto again = WriteNewBytes(t / "n", "second");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message, ErrFileExists);
  EXPECT_EQ(ReadBytes(t / "n").value(), "first");
  // Nothing but the file is left in the folder, not even the refused temporary one.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.Path())) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(WriteNewBytes(t / "missing/n", "x").has_value());
}

// A write that fails at any step leaves nothing half done: a created file is either there whole
// with the call's success or not there at all; a replaced file holds its old or its new bytes.
TEST(HostFiles, EveryFailedStepLeavesWholeFiles) {
  using testsupport::HostFaults;
  for (const HostStep step : {HostStep::kWrite, HostStep::kSync, HostStep::kRename}) {
    int steps = 0;
    {
      TempDir t;
      HostFaults count(step, 0);
      ASSERT_TRUE(WriteNewBytes(t / "n", "new").has_value());
      ASSERT_TRUE(WriteBytes(t / "n", "newer", false).has_value());
      steps = count.Seen();
    }
    ASSERT_GT(steps, 0) << testsupport::StepName(step);
    for (int nth = 1; nth <= steps; ++nth) {
      TempDir t;
      t.Put("r", "old");
      HostFaults fail(step, nth);
      const bool created = WriteNewBytes(t / "n", "new").has_value();
      const bool replaced = WriteBytes(t / "r", "newer", false).has_value();
      ASSERT_TRUE(fail.Fired()) << testsupport::StepName(step) << " " << nth;
      EXPECT_FALSE(created && replaced);
      EXPECT_EQ(std::filesystem::exists(t / "n"), created)
          << testsupport::StepName(step) << " " << nth;
      if (created) EXPECT_EQ(ReadBytes(t / "n").value(), "new");
      const std::string r = ReadBytes(t / "r").value();
      // Only a folder sync that fails after the rename leaves the new bytes behind a failure.
      if (replaced) {
        EXPECT_EQ(r, "newer");
      } else {
        EXPECT_TRUE(r == "old" || (r == "newer" && step == HostStep::kSync)) << r;
      }
      for (const auto& e : std::filesystem::directory_iterator(t.Path())) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
      }
    }
  }
}

// Only regular files are read, and only up to the cap; a FIFO is refused at once.
TEST(HostFiles, ReadsOnlyRegularFilesUpToTheCap) {
  SizeCapsKept caps;
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
  for (const std::string path : {std::string("/dev/zero"), t / "fifo", t.Path()}) {
    const auto read = ReadBytes(path);
    ASSERT_FALSE(read.has_value()) << path;
    EXPECT_NE(read.error().Message.find("not a regular file"), std::string::npos)
        << read.error().Message;
  }
  t.Put("ten", "0123456789");
  SetMaxReadSize(9);
  const auto over = ReadBytes(t / "ten");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Message, "file too large");
  SetMaxReadSize(10);
  EXPECT_EQ(ReadBytes(t / "ten").value(), "0123456789");
}

// A replaced file keeps its mode, a link stays a link, and no temporary file is left behind.
TEST(HostFiles, ReplacingKeepsModeAndLinks) {
  TempDir t;
  const std::string file = t.Put("f", "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  std::filesystem::create_symlink(file, t / "link");
  ASSERT_TRUE(WriteBytes(t / "link", "new", false).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(t / "link"));
  EXPECT_EQ(ReadBytes(file).value(), "new");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const auto names = getFilenames(t.Path());
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 2u);
  // In a folder that takes no new file, a writable file is still written, in place.
  ASSERT_EQ(::chmod(t.Path().c_str(), 0500), 0);
  EXPECT_TRUE(WriteBytes(file, "in place", false).has_value());
  ::chmod(t.Path().c_str(), 0700);
  EXPECT_EQ(ReadBytes(file).value(), "in place");
}

}  // namespace
}  // namespace gq::files
