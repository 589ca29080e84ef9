/*
 * Checks the path space end to end against real folders in a throwaway home and an in-memory boot
 * store. Most tests share a fixture that resets the process-wide state before and after the body:
 * active user, kept provider table, boot store, bus clock and platform flag. A body usually sets
 * up the user area first, puts files straight on disk, then goes through the virtual path calls
 * and compares the result with what the disk holds. Because the kept table depends on that shared
 * state, a test that changes the user or platform flag may have to drop the table before looking
 * again.
 */
#include "files/pathspace.h"
#include "files/startup.h"
#include "files/users.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/hostfs.h"
#include "files/local_provider.h"
#include "files/mapped_provider.h"
#include "files/overlays.h"
#include "files/testing/testutil.h"
#include "files/userarea.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;
using testsupport::TempDir;

// Both boot roots hold a startup.lgo with different content, so the text a read returns tells
// which root was mounted.
std::shared_ptr<testsupport::FakeAssets> BootStore() {
  return std::make_shared<testsupport::FakeAssets>(std::map<std::string, std::string>{
      {"bootsystem/boot/startup.lgo", "to .startup\nend\n"},
      {"bootsystem/boot/examples/x.lgo", "x"},
      {"bootsystem/boot/turtorials/t.lgo", "t"},
      {"bootsystem/boot/environments/e.lgo", "e"},
      {"bootsystem_wasm/boot/startup.lgo", "web"},
  });
}

// HOME points at a fresh folder with the user area set up, and no user is active.
class PathSpaceTest : public ::testing::Test {
 protected:
  // The fixture's home member is constructed before this runs, so HOME already points at the fresh
  // folder when the old table is dropped.
  void SetUp() override {
    SetBootStore(BootStore());
    SetActiveUser(std::nullopt);
    ForgetUDProvider();
  }
  // These settings outlive the fixture object. Left in place, a later test would see this one's
  // user, clock or boot store.
  void TearDown() override {
    SetActiveUser(std::nullopt);
    ForgetUDProvider();
    SetBootStore(nullptr);
    SetBusClock(nullptr);
    settings::WASM = false;
  }
  std::string Area() const { return home.Path() + "/gyroquill"; }

  utils::testsupport::ScopedHome home;
};

TEST_F(PathSpaceTest, FirstStartCreatesTheUserArea) {
  ASSERT_TRUE(SetupUserArea().has_value());
  // The empty entry checks the area folder itself; the others are its subfolders.
  for (const std::string sub : {"", "/settings", "/MyScreenshots", "/guest"}) {
    struct stat st;
    ASSERT_EQ(::stat((Area() + sub).c_str(), &st), 0) << sub;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 077 covers the group and other bits: 0700 & 077 is 0 and passes, while 0750 & 077
    // is 050 and fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << sub;  // 0700
  }
  ASSERT_TRUE(SetupUserArea().has_value());  // a second start changes nothing
}

TEST_F(PathSpaceTest, StartUpCreatesTheUserManagerAndTheArea) {
  // The user's folder is put on disk before start-up, so the manager has to find the user from the
  // folder user_ann alone.
  home.Put("gyroquill/user_ann/ann.lgo", "to hi\nend\n");
  ASSERT_TRUE(StartPathSpace().has_value());
  ASSERT_NE(USERS(), nullptr);
  EXPECT_EQ(USERS()->Path, Area());
  EXPECT_TRUE(USERS()->Exists("ann"));
  EXPECT_TRUE(fs::is_directory(Area() + "/guest"));
  EXPECT_TRUE(fs::is_directory(Area() + "/settings"));
  // TearDown does not clear the user manager, and this one holds a path inside the home that goes
  // away with the test.
  SetUSERS(nullptr);
}

// Two renames are covered: the old area folder becomes the new one, and Screenshots inside it
// becomes MyScreenshots. The checks that the old names are gone show that content is moved, not
// copied.
TEST_F(PathSpaceTest, OldFolderIsRenamedWithItsContent) {
  home.Put("fernwick/Screenshots/shot.png", "png");
  home.Put("fernwick/mine.lgo", "mine");
  ASSERT_TRUE(SetupUserArea().has_value());
  EXPECT_FALSE(fs::exists(home / "fernwick"));
  EXPECT_EQ(Slurp(Area() + "/mine.lgo"), "mine");
  EXPECT_EQ(Slurp(Area() + "/MyScreenshots/shot.png"), "png");
  EXPECT_FALSE(fs::exists(Area() + "/Screenshots"));
}

TEST_F(PathSpaceTest, HomeFallsBackToThePasswordDatabase) {
  ::unsetenv("HOME");
  // The entry is looked up by user id, so the expected folder does not depend on HOME. An unset
  // HOME and an empty one must both lead to it.
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(HomeDir(), pw->pw_dir);
  ::setenv("HOME", "", 1);
  EXPECT_EQ(HomeDir(), pw->pw_dir);
  // Puts HOME back on the test's folder, so the last check shows that HOME wins again once it has
  // a value.
  home.Restore();
  EXPECT_EQ(GetUserDirectory("gyroquill"), Area());
}

TEST_F(PathSpaceTest, RootListingShowsTheMounts) {
  ASSERT_TRUE(SetupUserArea().has_value());
  home.Put("gyroquill/guest/mine.lgo");
  auto table = UDProvider();
  ASSERT_EQ(table.size(), 1u);
  auto listing = table[0]->DirFromBase("", "*.*");
  std::vector<std::string> folders;
  for (const auto& d : listing.Folders) folders.push_back(d.Name);
  // Sorted so that the comparison does not depend on the order in which the mounts are listed. The
  // exact match also shows that the root has no ".." entry.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"boot", "environments", "examples", "fs", "settings",
                                               "turtorials"}));
  ASSERT_EQ(listing.Files.size(), 1u);
  EXPECT_EQ(listing.Files[0].NameExt(), "mine.lgo");
  for (const auto& d : listing.Folders) {
    if (d.Name == "boot") {
      EXPECT_EQ(d.Description, "<dir>");
      // The owner is the mount table itself, not the provider behind boot.
      EXPECT_EQ(d.Owner, table[0]);
    }
  }

  auto examples = table[0]->DirFromBase("boot/examples", "*.*");
  ASSERT_FALSE(examples.Folders.empty());
  // Below the root the parent entry comes last, and its path keeps the ".." as text:
  // "boot/examples/..", not "boot".
  EXPECT_EQ(examples.Folders.back().Name, "..");
  EXPECT_EQ(examples.Folders.back().Path, "boot/examples/..");
  ASSERT_EQ(examples.Files.size(), 1u);
  EXPECT_EQ(examples.Files[0].NameExt(), "x.lgo");
  // Listing a subfolder leaves the provider's current path at the root.
  EXPECT_EQ(table[0]->GetCurrentPath(), "");
}

// The first element picks the mount and is then cut off: "boot/examples" goes to boot with
// "examples" left. With an empty folder the file name is that element, so "boot" alone gives the
// mount with an empty path and file. "projects" matches no mount and goes whole to the root mount.
// Case, outer slashes and the trailing space in "/FS/etc/ " do not count.
TEST_F(PathSpaceTest, MountTableResolvesByFirstElement) {
  auto table = BuildUserTable(Area() + "/guest");
  struct Case {
    std::string p, f;
    std::string mount, path, file;
  };
  Mappings m;
  for (const Case& c : std::vector<Case>{
           {"boot/examples", "x.lgo", "boot", "examples", "x.lgo"},
           {"", "boot", "boot", "", ""},
           {"projects", "a.lgo", "", "projects", "a.lgo"},
           {"", "a.lgo", "", "", "a.lgo"},
           {"/FS/etc/ ", "hosts", "fs", "etc", "hosts"},
           {"BOOT/x", "", "boot", "x", ""},
       }) {
    const Resolved r = table->ResolveProviderPathFile(c.p, c.f);
    // The expected provider is found through its mount name, where an empty name means the root
    // mount, so the table is compared with itself and no provider has to be built here.
    EXPECT_EQ(r.Provider, table->Resolve(c.mount).first) << c.p << "|" << c.f;
    EXPECT_EQ(r.Path, c.path) << c.p << "|" << c.f;
    EXPECT_EQ(r.File, c.file) << c.p << "|" << c.f;
  }
  EXPECT_TRUE(table->IsPathReadOnly("fs/etc", "hosts"));
  EXPECT_FALSE(table->IsPathReadOnly("", "new.lgo"));
}

// With no root mount an unmatched path has nothing to fall back on. The empty root still exists
// and lists as empty, reads and deletes report that the file is not found, and the path counts as
// read-only.
TEST(MountTable, WithoutARootMount) {
  auto table = NewMappedFileProvider();
  EXPECT_TRUE(table->Exists("", ""));
  EXPECT_FALSE(table->Exists("x", ""));
  // The message carries the trimmed path: " /x/y/ " is reported as "x/y".
  EXPECT_EQ(table->SetFileContent(" /x/y/ ", "f", "b").error().Message,
            "No handler for path [x/y]");
  EXPECT_EQ(table->GetFileContent("x", "f").error().Message, "File Not Found");
  EXPECT_EQ(table->Delete("x", "f").error().Message, "File Not Found");
  EXPECT_TRUE(table->IsPathReadOnly("x", "f"));
  auto listing = table->DirFromBase("", "*.*");
  EXPECT_TRUE(listing.Folders.empty());
}

TEST_F(PathSpaceTest, ReadsTheBootVolumeInAnyCase) {
  ASSERT_TRUE(SetupUserArea().has_value());
  std::vector<bool> light;
  SetBlinkenCallback(0, 0, [&](bool on) { light.push_back(on); });
  auto startup = ReadBytesViaProvider("/BOOT/", "Startup.LGO");
  ASSERT_TRUE(startup.has_value());
  EXPECT_EQ(startup->Content, "to .startup\nend\n");
  auto missing = ReadBytesViaProvider("/boot", "none.lgo");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message, "File Not Found");
  // The callback holds a reference to the local vector, so it is taken out before that vector goes
  // away.
  SetBlinkenCallback(0, 0, nullptr);
  ASSERT_FALSE(light.empty());
  // The last call was made for a read that failed, so the light must go off on the error path too.
  EXPECT_FALSE(light.back());
  EXPECT_TRUE(ExistsViaProvider("/Boot", "STARTUP.lgo"));
  EXPECT_FALSE(ExistsViaProvider("/boot", "none.lgo"));

  settings::WASM = true;
  // Drops the table built with the other boot folder, so the next read mounts the one BootDir now
  // names.
  ForgetUDProvider();
  EXPECT_EQ(BootDir(), "bootsystem_wasm/boot");
  EXPECT_EQ(ReadBytesViaProvider("/boot", "startup.lgo")->Content, "web");
}

// The guest's table is kept between lookups, and made again for another home or boot store.
TEST_F(PathSpaceTest, GuestTableFollowsHomeAndBootStore) {
  ASSERT_TRUE(SetupUserArea().has_value());
  home.Put("gyroquill/guest/mine.lgo", "first");
  EXPECT_EQ(ReadBytesViaProvider("/", "mine.lgo")->Content, "first");
  // The same pointer twice shows that the table is kept between lookups, not rebuilt with equal
  // content.
  EXPECT_EQ(UDProvider().front(), UDProvider().front());
  {
    // HOME points here only inside this block. Both homes have a mine.lgo, so the content shows
    // whose guest folder was read, and after the block the first one must answer again.
    utils::testsupport::ScopedHome other;
    ASSERT_TRUE(SetupUserArea().has_value());
    other.Put("gyroquill/guest/mine.lgo", "second");
    EXPECT_EQ(ReadBytesViaProvider("/", "mine.lgo")->Content, "second");
  }
  EXPECT_EQ(ReadBytesViaProvider("/", "mine.lgo")->Content, "first");
  EXPECT_TRUE(ExistsViaProvider("/boot", "startup.lgo"));
  // No ForgetUDProvider here on purpose: swapping the store has to be enough for the next lookup
  // to leave the old table.
  SetBootStore(std::make_shared<testsupport::FakeAssets>(
      std::map<std::string, std::string>{{"bootsystem/boot/other.lgo", "o"}}));
  EXPECT_FALSE(ExistsViaProvider("/boot", "startup.lgo"));
  EXPECT_EQ(ReadBytesViaProvider("/boot", "other.lgo")->Content, "o");
}

TEST_F(PathSpaceTest, WritesGoToTheUsersFolderOnly) {
  ASSERT_TRUE(SetupUserArea().has_value());
  EXPECT_EQ(WriteBytesViaProvider("/boot", "x.lgo", "x").error().Message, "Access is denied");
  EXPECT_EQ(WriteBytesViaProvider("/fs/tmp", "gq-vfs-test.lgo", "x").error().Message,
            "Access is denied");
  // Looks at the host's own /tmp, since an error alone would not prove that nothing was written
  // through the fs mount.
  EXPECT_FALSE(fs::exists("/tmp/gq-vfs-test.lgo"));

  ASSERT_TRUE(WriteBytesViaProvider("/", "Mine.LGO", "guest").has_value());
  EXPECT_EQ(Slurp(Area() + "/guest/mine.lgo"), "guest");
  EXPECT_EQ(ReadBytesViaProvider("", "MINE.lgo")->Content, "guest");

  // The second field names the folder under the area, so the same virtual root now leads to
  // user_ann instead of guest.
  SetActiveUser(ActiveUser{"ann", "user_ann"});
  ASSERT_TRUE(WriteBytesViaProvider("", "a.lgo", "ann").has_value());
  EXPECT_EQ(Slurp(Area() + "/user_ann/a.lgo"), "ann");
  SetActiveUser(std::nullopt);
  ForgetUDProvider();
  EXPECT_FALSE(ExistsViaProvider("", "a.lgo"));
  SetActiveUser(ActiveUser{"ann", "user_ann"});
  EXPECT_TRUE(ExistsViaProvider("", "a.lgo"));

  // Neither level exists yet, so one call has to create both projects and new.
  ASSERT_TRUE(MkdirViaProvider("/Projects/New").has_value());
  EXPECT_TRUE(fs::is_directory(Area() + "/user_ann/projects/new"));
}

// A read that finds the file but fails says why; a link out of the user area is refused.
TEST_F(PathSpaceTest, ReadsReportWhyTheyFailed) {
  ASSERT_TRUE(SetupUserArea().has_value());
  const std::string big = home.Put("gyroquill/guest/big.txt");
  // One byte more than 256 MiB: 256 << 20 is 268,435,456, plus 1. Being sparse, the file takes
  // almost no disk space.
  fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse
  home.Put("outside/secret.txt", "host");
  // The link itself lies inside the guest folder and only its target is outside, so checking the
  // path's text cannot catch it; the place it leads to has to be checked.
  fs::create_directory_symlink(home / "outside", Area() + "/guest/outlink");
  struct Case {
    std::string p, f, error;
  } cases[] = {{"/", "big.txt", "file too large"},
               {"/outlink", "secret.txt", "Access is denied"},
               {"/", "missing.txt", "File Not Found"}};
  for (const auto& c : cases) {
    auto read = ReadBytesViaProvider(c.p, c.f);
    ASSERT_FALSE(read.has_value()) << c.f;
    EXPECT_EQ(read.error().Message, c.error) << c.f;
  }
  // An existence check answers no for the refused link, while the read above names the reason.
  EXPECT_FALSE(ExistsViaProvider("/outlink", "secret.txt"));
  EXPECT_EQ(WriteRefusedViaProvider("/outlink", "new.txt").error().Message, "Access is denied");
  // Refused for its ".." element, whatever the path would lead to once resolved.
  EXPECT_EQ(WriteRefusedViaProvider("/settings/../boot", "x").error().Message, "Access is denied");
  EXPECT_EQ(WriteRefusedViaProvider("/boot", "x.lgo").error().Message, "Access is denied");
  EXPECT_TRUE(WriteRefusedViaProvider("/", "new.txt").has_value());
  EXPECT_FALSE(fs::exists(Area() + "/guest/new.txt"));
}

TEST_F(PathSpaceTest, WritesAsNamedKeepTheCaseOfNewFilesOnly) {
  ASSERT_TRUE(SetupUserArea().has_value());
  home.Put("gyroquill/guest/old.txt", "o");
  ASSERT_TRUE(WriteBytesAsNamed("/", "New.TXT", "n").has_value());
  // OLD.txt matches old.txt on disk, so that file is overwritten under its existing name and no
  // second file appears.
  ASSERT_TRUE(WriteBytesAsNamed("/", "OLD.txt", "O").has_value());
  EXPECT_EQ(Slurp(Area() + "/guest/New.TXT"), "n");
  EXPECT_EQ(Slurp(Area() + "/guest/old.txt"), "O");
  EXPECT_FALSE(fs::exists(Area() + "/guest/OLD.txt"));
  EXPECT_EQ(ReadBytesViaProvider("/", "new.txt")->Content, "n");
}

TEST_F(PathSpaceTest, PathsCannotClimbOutOfTheUserArea) {
  ASSERT_TRUE(SetupUserArea().has_value());
  struct Case {
    std::string p, f;
  };
  // The NUL case passes its length, 3, because a string made from the bare literal would end at
  // "x" and be a valid name. "../x" shows that a file name may not bring in a folder of its own.
  for (const Case& c : std::vector<Case>{{"/..", ".bashrc"},
                                         {"/../..", "x"},
                                         {"a/../..", "x"},
                                         {"/", ".."},
                                         {"/a//b", "x"},
                                         {"/.", "x"},
                                         {"/", std::string("x\0y", 3)},
                                         {"/", "../x"}}) {
    auto st = WriteBytesViaProvider(c.p, c.f, "evil");
    ASSERT_FALSE(st.has_value()) << c.p << "|" << c.f;
    EXPECT_EQ(st.error().Message, "Access is denied");
  }
  EXPECT_EQ(MkdirViaProvider("/../escape").error().Message, "Access is denied");
  EXPECT_EQ(MkdirViaProvider("/a/./b").error().Message, "Access is denied");
  EXPECT_FALSE(fs::exists(home / ".bashrc"));
  // Where "/" with "../x" would land if it were followed from the guest folder; "/../escape" would
  // likewise end up beside guest.
  EXPECT_FALSE(fs::exists(home / "gyroquill/x"));
  EXPECT_FALSE(fs::exists(home / "escape"));
  EXPECT_FALSE(fs::exists(home / "gyroquill/escape"));
}

TEST_F(PathSpaceTest, LoadAddressNamesThroughThePathSpace) {
  ASSERT_TRUE(SetupUserArea().has_value());
  // The load address is part of the name on disk only: callers ask for game.bin and get 0x800 in
  // the record's address.
  home.Put("gyroquill/guest/game#0x0800.bin", "code");
  auto game = ReadBytesViaProvider("/", "game.bin");
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->FileName, "game.bin");
  EXPECT_EQ(game->Address, 0x800);
  EXPECT_TRUE(ExistsViaProvider("", "GAME.BIN") || ExistsViaProvider("", "game.bin"));
  ASSERT_TRUE(WriteBytesViaProvider("/", "game.bin", "new").has_value());
  // The write finds the file by its short name and keeps the address in the name on disk.
  EXPECT_EQ(Slurp(Area() + "/guest/game#0x0800.bin"), "new");
}

// Counts starts and never resets the count, so a test can tell how often a read started the clock
// even after it has been stopped again.
class FakeClock : public BusClock {
 public:
  bool running = false;
  int starts = 0;
  bool IsRunning() override { return running; }
  std::chrono::nanoseconds ClockTime() override { return std::chrono::milliseconds(16); }
  void StartClock(std::chrono::nanoseconds) override {
    running = true;
    ++starts;
  }
  void ClearRunning() override { running = false; }
};

// A read that finds the clock stopped starts it once and stops it afterwards. One that finds it
// running leaves it running, even when the read fails.
TEST_F(PathSpaceTest, ReadsKeepTheBusClockAsTheyFoundIt) {
  ASSERT_TRUE(SetupUserArea().has_value());
  auto clock = std::make_shared<FakeClock>();
  SetBusClock(clock);
  (void)ReadBytesViaProvider("/boot", "startup.lgo");
  EXPECT_EQ(clock->starts, 1);
  EXPECT_FALSE(clock->running);
  clock->running = true;
  (void)ReadBytesViaProvider("/boot", "none.lgo");
  EXPECT_TRUE(clock->running);
}

// One call gives what a look and then a read give: nothing where the look finds nothing, else
// the read's content or its error; through mounts, overlays and refused links alike.
TEST_F(PathSpaceTest, ReadIfThereAnswersAsALookThenARead) {
  ASSERT_TRUE(SetupUserArea().has_value());
  home.Put("gyroquill/guest/mine.lgo", "mine");
  const std::string big = home.Put("gyroquill/guest/big.txt");
  fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse
  home.Put("outside/secret.txt", "host");
  fs::create_directory_symlink(home / "outside", Area() + "/guest/outlink");
  TempDir overlaid;
  ASSERT_TRUE(fs::create_directories(overlaid.Path() + "/sub"));
  std::ofstream(overlaid.Path() + "/sub/o.txt") << "over";
  // The guest folder has nothing by this name, so the content "over" can only come through the
  // overlay.
  AddMapping("readifthere-overlay", "", NewLocalFileProvider(overlaid.Path(), true, 0));
  auto clock = std::make_shared<FakeClock>();
  SetBusClock(clock);
  std::vector<bool> light;
  SetBlinkenCallback(0, 0, [&](bool on) { light.push_back(on); });

  struct Case {
    std::string p, f;
    std::optional<std::string> content, error;  // neither: not there
  } cases[] = {
      {"/BOOT/", "Startup.LGO", "to .startup\nend\n", {}},
      {"/boot", "none.lgo", {}, {}},
      {"/", "mine.lgo", "mine", {}},
      {"", "MINE.lgo", "mine", {}},
      {"/", "big.txt", {}, "file too large"},
      {"/outlink", "secret.txt", {}, {}},
      {"/settings/default", "palette.cfg", {}, {}},
      {"/readifthere-overlay/sub/", "O.TXT", "over", {}},
      {"/readifthere-overlay/sub", "none.txt", {}, {}},
  };
  for (const auto& c : cases) {
    const bool there = ExistsViaProvider(c.p, c.f);
    const auto apart = there ? std::optional(ReadBytesViaProvider(c.p, c.f)) : std::nullopt;
    // Taken after the separate look and read, so that only the starts of the combined call are
    // counted below.
    const int starts = clock->starts;
    const auto read = ReadIfThereViaProvider(c.p, c.f);
    ASSERT_EQ(read.has_value(), apart.has_value()) << c.p << " " << c.f;
    // The outer optional says whether the file is there, the inner result whether it could be
    // read. big.txt is there with an error; the file behind the link counts as not there.
    EXPECT_EQ(read.has_value(), c.content || c.error) << c.p << " " << c.f;
    EXPECT_FALSE(clock->running);
    EXPECT_FALSE(light.back());
    if (!read) continue;
    // A file that is there costs one clock start, though the call both looks and reads.
    EXPECT_EQ(clock->starts, starts + 1) << c.p << " " << c.f;
    ASSERT_EQ(read->has_value(), apart->has_value()) << c.p << " " << c.f;
    if (*read) {
      EXPECT_EQ((*read)->Content, (*apart)->Content);
      EXPECT_EQ((*read)->Content, c.content);
    } else {
      EXPECT_EQ(read->error().Message, apart->error().Message);
      EXPECT_EQ(read->error().Message, c.error);
    }
  }
  // Every name asked in one folder, at once, gives what each asked alone gives.
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.f);
  for (const auto& c : cases) {
    // Asks all nine names in the folder of every case, so hits and misses mix in one batch and a
    // result put in the wrong slot shows up.
    const auto each = ReadEachIfThereViaProvider(c.p, names);
    ASSERT_EQ(each.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const auto alone = ReadIfThereViaProvider(c.p, names[i]);
      ASSERT_EQ(each[i].has_value(), alone.has_value()) << c.p << " " << names[i];
      if (!alone) continue;
      ASSERT_EQ(each[i]->has_value(), alone->has_value()) << c.p << " " << names[i];
      // Both results are known to be of the same kind by now, so one text is enough to compare:
      // the content or the error message.
      EXPECT_EQ(*each[i] ? (*each[i])->Content : each[i]->error().Message,
                *alone ? (*alone)->Content : alone->error().Message);
    }
    EXPECT_FALSE(light.back());
  }
  SetBlinkenCallback(0, 0, nullptr);
}

TEST_F(PathSpaceTest, DiskSaveFolderAndCachePurge) {
  ASSERT_TRUE(SetupUserArea().has_value());
  settings::PureBootVolume[0].Set("/disks/My Disk (v1.2).dsk");
  // Only the last path element is used, and each space, dot or parenthesis becomes one underscore:
  // " (" gives "__", "1.2" gives "1_2" and ")." gives "__".
  EXPECT_EQ(GetDiskSaveDirectory(0), Area() + "/MySaves/My_Disk__v1_2__dsk");
  EXPECT_TRUE(fs::is_directory(Area() + "/MySaves/My_Disk__v1_2__dsk"));
  settings::PureBootVolume[0].Set("");
  EXPECT_EQ(GetDiskSaveDirectory(0), Area() + "/MySaves/nodisk");

  // A nested file makes sure that the purge removes the whole tree, including the cache folder
  // itself.
  home.Put("gyroquill/FILECACHE/a/b", "x");
  PurgeCache();
  EXPECT_FALSE(fs::exists(Area() + "/FILECACHE"));
}

TEST(SafePath, Elements) {
  EXPECT_TRUE(SafePath("", "a.lgo"));
  // An empty name is accepted, which lets a path that names only a folder pass.
  EXPECT_TRUE(SafePath("/", ""));
  EXPECT_TRUE(SafePath("/a/b/", "c"));
  // Dots matter only when they are the whole element, so "a..b" is an ordinary name.
  EXPECT_TRUE(SafePath("a..b", "c..d"));
  EXPECT_FALSE(SafePath("a//b", "c"));
  EXPECT_FALSE(SafePath("..", "c"));
  EXPECT_FALSE(SafePath("a", "."));
  // A slash in the name is refused even though "b" and "c" would each be usable.
  EXPECT_FALSE(SafePath("a", "b/c"));
}

}  // namespace
}  // namespace gq::files
