/*
 * Exercises listing, deleting, renaming, locking and copying through virtual paths, and checks the
 * results on the real disk. Each test fills the user's folder with Put, calls the ViaProvider
 * functions with virtual paths, then looks at the host files through Guest and Slurp or at the
 * returned names through DefNames. Paths are often given in another letter case than on disk, so
 * the tests also hold the rule that case does not matter. The boot volume from the fixture stands
 * for everything that refuses a change.
 */
#include "files/listing.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/pathspace.h"
#include "files/testing/testutil.h"
#include "files/userarea.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;

// Joins name and extension again through NameExt and keeps the listing's order, so a comparison
// checks the sorting as well as the names.
std::vector<std::string> DefNames(const std::vector<FileDef>& defs) {
  std::vector<std::string> out;
  for (const auto& d : defs) out.push_back(d.NameExt());
  return out;
}

// A fresh user area whose boot volume holds a start-up file and one example.
class ListingTest : public testsupport::UserAreaTest {
 protected:
  // The tests reach these two as "/boot/startup.lgo" and "/examples/x.lgo": the examples folder is
  // found at the root, not below "/boot".
  ListingTest()
      : UserAreaTest({{"bootsystem/boot/startup.lgo", "to .startup\nend\n"},
                      {"bootsystem/boot/examples/x.lgo", "x"}}) {}
};

TEST_F(ListingTest, ListingIsSortedByteWiseAndKeepsNamesThatDifferInTheDot) {
  Put("mine/Zeta.lgo");
  Put("mine/alpha.lgo");
  // "ab.c" and "a.bc" are the same letters once the dot is gone, so a merge that compared name
  // plus extension without it would drop one as a duplicate. Each file holds its own name as
  // content.
  Put("mine/ab.c", "ab.c");
  Put("mine/a.bc", "a.bc");
  fs::create_directories(Guest("mine/Docs"));
  fs::create_directories(Guest("mine/docs"));

  Listing l = ReadDirViaProvider("/Mine/", "*.*");
  EXPECT_TRUE(l.Err.has_value());
  // Byte order puts "Z" (0x5A) before "a" (0x61), and "." (0x2E) before "b", hence Zeta, a.bc,
  // ab.c, alpha.
  EXPECT_EQ(DefNames(l.Files), (std::vector<std::string>{"Zeta.lgo", "a.bc", "ab.c", "alpha.lgo"}));
  // By bytes ".." would sort ahead of the letters; the listing moves it last. "Docs" and "docs"
  // stay two folders, which needs a host that tells letter case apart.
  EXPECT_EQ(DefNames(l.Folders), (std::vector<std::string>{"..", "Docs", "docs"}));

  // The listing was asked for as "/Mine/"; the record is found as "MINE" because the key drops
  // outer slashes and letter case.
  auto cached = CachedDir("MINE", "*.*");
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(DefNames(cached->files), DefNames(l.Files));
}

// Names only, through the mount table: the same names as the full listing, in the user's folders,
// on an embedded volume and at the root, and nothing for a folder no provider holds.
TEST_F(ListingTest, FileNamesAreTheListingsNames) {
  Put("mine/Zeta.lgo");
  Put("mine/alpha.lgo");
  Put("mine/ab.c", "ab.c");
  Put("mine/a.bc", "a.bc");
  Put("top.lgo");
  fs::create_directories(Guest("mine/Docs"));
  for (const std::string folder : {"/Mine/", "mine", "/examples", "/", "", "/nowhere"}) {
    for (const std::string pattern : {"*.*", "*.LGO", "*.c"}) {
      std::vector<std::string> names = ReadFileNamesViaProvider(folder, pattern);
      // The names come in no fixed order, so they are sorted by bytes here, the order the full
      // listing already has.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, DefNames(ReadDirViaProvider(folder, pattern).Files))
          << folder << " " << pattern;
    }
  }
  // A fixed expectation beside the comparisons above, which would also hold if both functions
  // returned nothing.
  EXPECT_EQ(ReadFileNamesViaProvider("/examples", "*.lgo"), std::vector<std::string>{"x.lgo"});
}

TEST_F(ListingTest, ParentEntryBelowTheRootOnly) {
  // All three spellings mean the root once the slashes at the ends are dropped.
  for (const std::string root : {"", "/", "//"}) {
    Listing l = ReadDirViaProvider(root, "*.*");
    for (const auto& d : l.Folders) EXPECT_NE(d.Name, "..") << root;
  }
  Listing examples = ReadDirViaProvider("/examples", "*.*");
  EXPECT_EQ(DefNames(examples.Folders), (std::vector<std::string>{".."}));
  EXPECT_EQ(DefNames(examples.Files), (std::vector<std::string>{"x.lgo"}));

  // No provider holds the folder: only the parent entry the listing adds itself.
  Listing none = ReadDirViaProvider("/nowhere", "*.*");
  EXPECT_TRUE(none.Err.has_value());
  EXPECT_TRUE(none.Files.empty());
  ASSERT_EQ(DefNames(none.Folders), (std::vector<std::string>{".."}));
  const FileDef& up = none.Folders.back();
  EXPECT_EQ(up.Description, "<dir>");
  EXPECT_EQ(up.Kind, DIRECTORY);
  // No provider made this entry, so it has no owner, and its path is empty because the parent of a
  // top-level folder is the root.
  EXPECT_EQ(up.Owner, nullptr);
  EXPECT_EQ(up.Path, "");
}

TEST_F(ListingTest, RecursiveListingSkipsHiddenAndExtendedFolders) {
  Put("proj/a.lgo");
  Put("proj/sub/b.lgo");
  Put("proj/sub/deep/c.lgo");
  Put("proj/.hidden/h.lgo");
  Listing l = RecursiveDirViaProvider("/Proj", "*.*");
  EXPECT_TRUE(l.Folders.empty());
  EXPECT_EQ(DefNames(l.Files), (std::vector<std::string>{"a.lgo", "b.lgo", "c.lgo"}));
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(l.Files.size(), 3u);
  // Path is the virtual folder in the caller's spelling, "/Proj", although the folder on disk is
  // "proj".
  EXPECT_EQ(l.Files[0].Path, "/Proj");
  EXPECT_EQ(l.Files[1].Path, "/Proj/sub");
  EXPECT_EQ(l.Files[2].Path, "/Proj/sub/deep");
}

TEST_F(ListingTest, DeleteRenameAndLock) {
  Put("mine/Old.LGO", "old");
  Put("gone.lgo");
  ASSERT_TRUE(DeleteViaProvider("/GONE.lgo").has_value());
  EXPECT_FALSE(fs::exists(Guest("gone.lgo")));
  EXPECT_EQ(DeleteViaProvider("/boot/startup.lgo").error().Message, "Access is denied");
  // The path climbs out of the user's area to a folder that does exist, so the refusal must come
  // from the ".." and not from a missing file.
  EXPECT_EQ(DeleteViaProvider("/../gyroquill").error().Message, "Access is denied");
  EXPECT_TRUE(fs::exists(home / "gyroquill"));

  ASSERT_TRUE(RenameViaProvider("/Mine", "Old.LGO", "New.lgo").has_value());
  EXPECT_EQ(Slurp(Guest("mine/New.lgo")), "old");
  // A new name has to be a single path element; with a slash in it a rename could move the file to
  // another folder.
  EXPECT_EQ(RenameViaProvider("/mine", "New.lgo", "../out.lgo").error().Message,
            "Access is denied");

  EXPECT_TRUE(LockViaProvider("/mine", "new.lgo").has_value());
  EXPECT_TRUE(UnlockViaProvider("/mine", "new.lgo").has_value());
  // Where no lock can be set the answer is "Failed", not the "Access is denied" that a delete gets
  // on the same volume.
  EXPECT_EQ(UnlockViaProvider("/boot", "startup.lgo").error().Message, "Failed");
  EXPECT_EQ(LockViaProvider("/boot", "startup.lgo").error().Message, "Failed");
}

TEST_F(ListingTest, LoadAddressAndReadOnly) {
  Put("game.bin", "code");
  ASSERT_TRUE(SetLoadAddressViaProvider("/", "GAME.bin", 0x300).has_value());
  // The address 0x300 is stored in the host name, padded to four digits, and the name keeps its
  // spelling on disk, not the "GAME" of the call.
  EXPECT_EQ(Slurp(Guest("game#0x0300.bin")), "code");
  EXPECT_FALSE(fs::exists(Guest("game.bin")));

  // A missing file counts as success, so the checks that follow make sure nothing was created for
  // it.
  ASSERT_TRUE(SetLoadAddressViaProvider("/", "missing.bin", 0x300).has_value());
  EXPECT_FALSE(fs::exists(Guest("missing#0x0300.bin")));
  EXPECT_TRUE(ReadOnlyPathViaProvider("/", "missing.bin"));

  // A name that exists but cannot be read is a failure, not a silent success.
  fs::create_directories(Guest("dir.bin"));
  auto unreadable = SetLoadAddressViaProvider("/", "dir.bin", 0x800);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().Message, "File Not Found");

  // The plain name still reaches the file, which is now stored as "game#0x0300.bin".
  EXPECT_FALSE(ReadOnlyPathViaProvider("/", "game.bin"));
  EXPECT_TRUE(ReadOnlyPathViaProvider("/BOOT", "startup.lgo"));
}

TEST_F(ListingTest, CopyFileCarriesContentOnly) {
  Put("game#0x0800.bin", "code");
  ASSERT_TRUE(CopyFileViaProviders("/Game.bin", "/copy.bin").has_value());
  // The source's 0x0800 does not follow: the copy is stored as plain "copy.bin".
  EXPECT_EQ(Slurp(Guest("copy.bin")), "code");
  ASSERT_TRUE(CopyFileViaProviders("/boot/startup.lgo", "/s.lgo").has_value());
  EXPECT_EQ(Slurp(Guest("s.lgo")), "to .startup\nend\n");

  EXPECT_EQ(CopyFileViaProviders("/none.lgo", "/dest.lgo").error().Message, "File Not Found");
  // A failed read must not leave an empty destination behind.
  EXPECT_FALSE(fs::exists(Guest("dest.lgo")));
  EXPECT_EQ(CopyFileViaProviders("/s.lgo", "/boot/s.lgo").error().Message, "Access is denied");
}

TEST_F(ListingTest, FolderContentsCopy) {
  Put("src/a.lgo", "a");
  Put("src/.DS_Store", "junk");
  Put("src/ab.c", "ab.c");
  Put("src/a.bc", "a.bc");
  Put("src/sub/b.lgo", "b");
  // A recursive listing would not enter ".git", but a copy has to take it along.
  Put("src/.git/config.txt", "cfg");
  ASSERT_TRUE(RCopyViaProvider("/src", "/copy").has_value());
  EXPECT_EQ(Slurp(Guest("copy/a.lgo")), "a");
  EXPECT_EQ(Slurp(Guest("copy/ab.c")), "ab.c");
  EXPECT_EQ(Slurp(Guest("copy/a.bc")), "a.bc");
  EXPECT_EQ(Slurp(Guest("copy/sub/b.lgo")), "b");
  EXPECT_EQ(Slurp(Guest("copy/.git/config.txt")), "cfg");
  EXPECT_FALSE(fs::exists(Guest("copy/.DS_Store")));

  EXPECT_EQ(RCopyViaProvider("/src", "/boot/x").error().Message, "Access is denied");
}

TEST_F(ListingTest, TreeCopyCreatesTheFolderItself) {
  // The folder has an extension, so a recursive listing would skip it while the copy must not.
  Put("work/demo.gqp/demo.lgo", "demo");
  Put("work/demo.gqp/snapshots/snapshot.png", "png");
  fs::create_directories(Guest("work/demo.gqp/empty"));
  std::vector<double> progress;
  ASSERT_TRUE(RecursiveCopyViaProvider("/work/demo.gqp", "/Mine",
                                       [&](double d) { progress.push_back(d); }));
  EXPECT_EQ(Slurp(Guest("mine/demo.gqp/demo.lgo")), "demo");
  EXPECT_EQ(Slurp(Guest("mine/demo.gqp/snapshots/snapshot.png")), "png");
  // Folders come into being for the files in them, so an empty one is not carried over.
  EXPECT_FALSE(fs::exists(Guest("mine/demo.gqp/empty")));
  // Two files give 0/2 and 1/2. The call comes before each file, so 1.0 is never reported.
  EXPECT_EQ(progress, (std::vector<double>{0.0, 0.5}));

  ASSERT_TRUE(RecursiveCopyViaProvider("/examples", "/mine").has_value());
  EXPECT_EQ(Slurp(Guest("mine/examples/x.lgo")), "x");

  EXPECT_EQ(RecursiveCopyViaProvider("/work", "/boot").error().Message, "permission denied");
}

// Copying a folder into itself would find its own copies and never end: refused before anything
// is made.
TEST_F(ListingTest, CopyIntoItselfIsRefused) {
  Put("deck/a.lgo", "a");
  fs::create_directories(Guest("deck/inner"));
  struct Case {
    std::string src, dest;
  };
  // The cases are the folder itself, an existing folder inside it, and one that does not exist
  // yet, reached through another letter case.
  for (const Case& c : std::vector<Case>{
           {"/deck", "/deck"}, {"/deck", "/deck/inner"}, {"/Deck", "/deck/inner/x"}}) {
    SCOPED_TRACE(c.src + " -> " + c.dest);
    const Status contents = RCopyViaProvider(c.src, c.dest);
    ASSERT_FALSE(contents.has_value());
    EXPECT_EQ(contents.error().Message, ErrCopyIntoItself);
    const Status tree = RecursiveCopyViaProvider(c.src, c.dest);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().Message, ErrCopyIntoItself);
  }
  EXPECT_FALSE(fs::exists(Guest("deck/inner/a.lgo")));
  EXPECT_FALSE(fs::exists(Guest("deck/inner/deck")));
  EXPECT_FALSE(fs::exists(Guest("deck/inner/x")));
  // A sibling whose name merely begins the same is no folder inside.
  ASSERT_TRUE(RCopyViaProvider("/deck", "/deck2").has_value());
  EXPECT_EQ(Slurp(Guest("deck2/a.lgo")), "a");
}

// A link back up the tree, or out of it, is not followed by a recursive listing or a copy.
TEST_F(ListingTest, TreeWalksFollowNoFolderLinks) {
  Put("tree/a.lgo", "a");
  Put("tree/sub/b.lgo", "b");
  Put("outside/secret.lgo", "s");
  // Followed, this link would lead from tree/sub back to tree and round again.
  fs::create_directory_symlink(Guest("tree"), Guest("tree/sub/loop"));
  // The target lies outside the tree but inside the user's area, so only the rule against
  // following links keeps it out.
  fs::create_directory_symlink(Guest("outside"), Guest("tree/out"));
  const Listing all = RecursiveDirViaProvider("/tree", "*.*");
  ASSERT_TRUE(all.Err.has_value());
  EXPECT_EQ(DefNames(all.Files), (std::vector<std::string>{"a.lgo", "b.lgo"}));

  ASSERT_TRUE(RCopyViaProvider("/tree", "/copy").has_value());
  EXPECT_EQ(Slurp(Guest("copy/sub/b.lgo")), "b");
  EXPECT_FALSE(fs::exists(Guest("copy/out")));
  EXPECT_FALSE(fs::exists(Guest("copy/sub/loop")));
  ASSERT_TRUE(RecursiveCopyViaProvider("/tree", "/copy2").has_value());
  EXPECT_EQ(Slurp(Guest("copy2/tree/sub/b.lgo")), "b");
  EXPECT_FALSE(fs::exists(Guest("copy2/tree/out")));
}

}  // namespace
}  // namespace gq::files
