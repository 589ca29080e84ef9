/*
 * Checks how overlay names claim paths, and how archives mount when the path space first reads
 * through them. The plain tests fill the table directly with AddMapping, while the BrowseTest ones
 * put files into a fresh user area and go through the path functions. The table lasts as long as
 * the process and has no removal, so the tests use different names (browse1 to browse5, disk0 to
 * disk2, threads) to keep out of each other's way.
 */
#include "files/overlays.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/settings/switches.h"
#include "files/listing.h"
#include "files/local_provider.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"
#include "files/testing/zip_testutil.h"
#include "files/userarea.h"
#include "files/zip_provider.h"
#include "log/log.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using testsupport::MakeZip;
using testsupport::TempDir;

TEST(Overlays, NamesClaimWholeLeadingElements) {
  TempDir dir;
  auto disk0 = NewLocalFileProvider(dir.Path(), false, 0);
  auto pack = NewLocalFileProvider(dir.Path(), false, 0);
  auto deeper = NewLocalFileProvider(dir.Path(), false, 0);
  AddMapping("disk0", "", disk0);
  AddMapping("Games/Pack.zip", "", pack);
  // The outer slashes are trimmed, and the lower case differs from the entry above, yet both
  // entries claim paths below inner.zip. There the 24 characters of this name beat the 14 of
  // "Games/Pack.zip".
  AddMapping("/games/pack.zip/inner.zip/", "", deeper);

  struct Case {
    std::string path;
    ProviderPtr provider;  // none: not claimed
    std::string rest;
  };
  for (const Case& c : std::vector<Case>{
           {"disk0/hello", disk0, "hello"},
           {"disk0", disk0, ""},
           {"/disk0/", disk0, ""},
           {"DISK0/Sub/File", disk0, "Sub/File"},
           {"disk01/x", nullptr, ""},
           {"disk", nullptr, ""},
           {"games/pack.zip/readme.txt", pack, "readme.txt"},
           {"/games/pack.zipper/x", nullptr, ""},
           {"games/pack.zip/inner.zip/a.txt", deeper, "a.txt"},
       }) {
    auto match = hasOverlay(c.path);
    if (!c.provider) {
      EXPECT_FALSE(match.has_value()) << c.path;
      continue;
    }
    // ASSERT stops the test here, so the lines below never look into an empty match.
    ASSERT_TRUE(match.has_value()) << c.path;
    EXPECT_EQ(match->Provider, c.provider) << c.path;
    EXPECT_EQ(match->Rest, c.rest) << c.path;
  }

  auto disk1 = NewLocalFileProvider(dir.Path(), false, 0);
  AddMapping("/disk1/", "", disk1);
  auto match = hasOverlay("disk1");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->Provider, disk1);
  auto again = NewLocalFileProvider(dir.Path(), false, 0);
  // "/disk1/" and "disk1" trim to the same key, so this replaces the first provider instead of
  // adding a second entry.
  AddMapping("disk1", "", again);
  EXPECT_EQ(hasOverlay("/disk1/x")->Provider, again);
}

// A fresh user area whose boot volume holds only a start-up file.
class BrowseTest : public testsupport::UserAreaTest {
 protected:
  BrowseTest() : UserAreaTest({{"bootsystem/boot/startup.lgo", "x"}}) {}
};

TEST_F(BrowseTest, ArchivesMountOnFirstUse) {
  const std::string archive =
      Put("browse1/pack.zip", MakeZip({{"readme.txt", "hello"}, {"sub/b.txt", "b"}}));
  // Folder and file are lowercased before the lookup, so this mixed spelling reaches
  // browse1/pack.zip and its readme.txt.
  auto first = ReadBytesViaProvider("/Browse1/Pack.zip", "README.txt");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Content, "hello");
  auto over = hasOverlay("browse1/pack.zip");
  ASSERT_TRUE(over.has_value());

  // The archive is not read again: the mounted overlay answers.
  std::filesystem::remove(archive);
  EXPECT_EQ(ReadBytesViaProvider("browse1/pack.zip", "readme.txt")->Content, "hello");
  // A second mount would have put a new provider under this name, so an equal pointer shows that
  // the first mount was kept.
  EXPECT_EQ(hasOverlay("browse1/pack.zip")->Provider, over->Provider);
  EXPECT_TRUE(ExistsViaProvider("/browse1/pack.zip/sub", "b.txt"));

  Listing listing = ReadDirViaProvider("/browse1/pack.zip", "*.*");
  // The archive's other entry lies in the folder sub and is not counted among the files here.
  ASSERT_EQ(listing.Files.size(), 1u);
  EXPECT_EQ(listing.Files[0].NameExt(), "readme.txt");

  // A write into the mounted archive is packed and written back over the archive file.
  ASSERT_TRUE(WriteBytesViaProvider("/browse1/pack.zip", "new.txt", "fresh").has_value());
  // The bytes on disk are opened by a separate provider, so these checks see what was written back
  // and not the state of the mounted one.
  auto record = std::make_shared<filerecord::FileRecord>();
  record->Content = testsupport::Slurp(archive);
  auto reopened = NewZipProvider(record, "browse1/pack.zip");
  EXPECT_EQ(reopened->GetFileContent("", "new.txt")->Content, "fresh");
  EXPECT_EQ(reopened->GetFileContent("", "readme.txt")->Content, "hello");
}

// Lookups on one thread while another mounts: a lookup always sees a whole table, and the
// overlay it asks for is the one mounted there.
TEST(Overlays, LookupsDuringMounts) {
  TempDir dir;
  const auto fixed = NewLocalFileProvider(dir.Path(), false, 0);
  AddMapping("threads/fixed", "", fixed);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  {
    std::jthread mounter([&] {
      for (int i = 0; !done; ++i) {
        // The index wraps at 50, so the mounter first adds new names and then goes on replacing
        // existing ones, which covers both kinds of change to the map.
        AddMapping("threads/m" + std::to_string(i % 50), "",
                   NewLocalFileProvider(dir.Path(), false, 0));
      }
    });
    for (int i = 0; i < 2000; ++i) {
      const auto match = hasOverlay("/threads/fixed/x.txt");
      // Failures are counted and checked once at the end, which avoids up to 2000 separate
      // reports.
      if (!match || match->Provider != fixed || match->Rest != "x.txt") ++wrong;
      (void)hasOverlay("threads/m" + std::to_string(i % 50));
    }
    // This has to come before the block ends: the jthread joins in its destructor, and its loop
    // watches only this flag.
    done = true;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Overlays, AddingIsTracedWithoutLineEnd) {
  std::string traced;
  // The sink refers to the local string, so it has to be taken out again before the test returns.
  log::SetVerboseSink([&](std::string_view s) { traced += s; });
  settings::Verbose = true;
  TempDir dir;
  AddMapping("/disk2/", "", NewLocalFileProvider(dir.Path(), false, 0));
  settings::Verbose = false;
  log::SetVerboseSink(nullptr);
  // The whole trace is compared, which proves that the slashes were trimmed from the name and that
  // no line break follows it.
  EXPECT_EQ(traced, "OVERLAY ADDED: disk2");
}

TEST_F(BrowseTest, ArchiveInsideArchiveMountsFromTheOutsideIn) {
  Put("browse2/outer.zip", MakeZip({{"inner.zip", MakeZip({{"deep.txt", "deep"}})}}));
  // Resolving inner.zip reads it from the folder outer.zip, and that read mounts outer.zip first.
  auto deep = ReadBytesViaProvider("/browse2/outer.zip/inner.zip", "deep.txt");
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->Content, "deep");
  // Both archives have an entry now. For the inner path the longer name wins, so the two lookups
  // give different providers.
  EXPECT_NE(hasOverlay("browse2/outer.zip")->Provider,
            hasOverlay("browse2/outer.zip/inner.zip")->Provider);
}

// Covers the ways a typed path can end without a mount: a folder whose type does not mount, a file
// that does not exist, and a file that is no archive.
TEST_F(BrowseTest, PlainFoldersAndMissingArchivesMountNothing) {
  Put("browse3/projects.gqp/a.lgo", "a");
  Put("browse3/data.dir/d.lgo", "d");
  Put("browse3/broken.zip", "not an archive");
  EXPECT_EQ(ReadBytesViaProvider("/browse3/projects.gqp", "a.lgo")->Content, "a");
  EXPECT_EQ(ReadBytesViaProvider("/browse3/data.dir", "d.lgo")->Content, "d");
  EXPECT_FALSE(hasOverlay("browse3/projects.gqp").has_value());
  EXPECT_FALSE(hasOverlay("browse3/data.dir").has_value());

  auto missing = ReadBytesViaProvider("/browse3/missing.zip", "a.txt");
  ASSERT_FALSE(missing.has_value());
  // The failed mount itself reports nothing. This message comes from the search through the
  // providers that follows it.
  EXPECT_EQ(missing.error().Message, "File Not Found");
  EXPECT_FALSE(hasOverlay("browse3/missing.zip").has_value());
  EXPECT_FALSE(ReadBytesViaProvider("/browse3/broken.zip", "a.txt").has_value());
}

// A ".zip" that is not an archive mounts nothing, so a write beside the path neither lands in an
// empty archive nor replaces the file.
TEST_F(BrowseTest, BrokenArchiveIsNotMountedNorReplaced) {
  const std::string broken = Put("browse5/broken.zip", "not an archive at all");
  EXPECT_FALSE(ReadBytesViaProvider("/browse5/broken.zip", "a.txt").has_value());
  EXPECT_FALSE(hasOverlay("browse5/broken.zip").has_value());
  EXPECT_FALSE(WriteBytesViaProvider("/browse5/broken.zip", "new.txt", "n").has_value());
  // The host file is compared in full, since a refused write could still have truncated or
  // replaced it.
  EXPECT_EQ(testsupport::Slurp(broken), "not an archive at all");
}

TEST_F(BrowseTest, OverlayAnswersBeforeTheMountTable) {
  TempDir other;
  other.Put("x/over.txt", "overlaid");
  AddMapping("browse4", "", NewLocalFileProvider(other.Path(), true, 0));
  Put("browse4/x/mine.txt", "mine");
  EXPECT_EQ(ReadBytesViaProvider("/browse4/x", "over.txt")->Content, "overlaid");
  EXPECT_FALSE(ReadBytesViaProvider("/browse4/x", "mine.txt").has_value());
  ASSERT_TRUE(WriteBytesViaProvider("/browse4/x", "new.txt", "n").has_value());
  // Looking in the overlay's own host folder shows where the write went, which a read back through
  // the path space would not.
  EXPECT_TRUE(fs::exists(other / "x/new.txt"));
  ASSERT_TRUE(DeleteViaProvider("/browse4/x/new.txt").has_value());
  EXPECT_FALSE(fs::exists(other / "x/new.txt"));
}

}  // namespace
}  // namespace gq::files
