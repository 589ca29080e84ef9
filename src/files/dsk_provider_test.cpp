/*
 * Tests the disk-image provider alone over images built in memory, then mounted through the path
 * space, then as made by the opener from nibble, WOZ and sector data. The images come from
 * builders, so the expected names and addresses follow from what GameDisk and the tests put in.
 * The mount test uses a file in a user area to see what a save writes back.
 */
#include "files/dsk_provider.h"

#include <gtest/gtest.h>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/woz_builder.h"
#include "files/overlays.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"

namespace gq::files {
namespace {

using disk::testing::DOSDisk;
using disk::testing::ProDOSVolume;

std::string AsText(const disk::Bytes& b) { return std::string(b.begin(), b.end()); }

// The order of the two AddFile calls is the order the listing test expects, with HELLO at index 0.
disk::Bytes GameDisk() {
  DOSDisk d;
  d.AddFile("HELLO", disk::FileTypeAPP,
            disk::testing::ProgramContent(disk::testing::ApplesoftHello()));
  d.AddFile("DATA", disk::FileTypeBIN, disk::testing::BinaryContent(0x2000, disk::Bytes(10, 7)));
  return d.DOSOrder();
}

// No write-back file is set, so tests that save change just the image in memory. EXPECT is used
// because ASSERT needs a function returning void.
std::shared_ptr<DSKFileProvider> Over(disk::Bytes image, const std::string& name = "x.dsk") {
  auto dsk = disk::NewDSKWrapperBin(nullptr, std::move(image), name);
  EXPECT_TRUE(dsk.has_value());
  auto p = NewDSKFileProvider("", 0);
  p->RegisterImage(*dsk);
  return p;
}

TEST(DSKFileProvider, WithoutAnImage) {
  auto p = NewDSKFileProvider("", 0);
  EXPECT_FALSE(p->Exists("", "hello.apl"));
  EXPECT_FALSE(p->Exists("", ""));
  Listing l = p->Dir("*");
  EXPECT_TRUE(l.Folders.empty());
  EXPECT_TRUE(l.Files.empty());
  // Err is a status: holding a value means success, so an absent image is not an error for a
  // listing.
  EXPECT_TRUE(l.Err.has_value());
  EXPECT_FALSE(p->GetFileContent("", "x"));
  EXPECT_TRUE(p->IsReadOnly());
}

TEST(DSKFileProvider, ListsAndReadsADOSDisk) {
  auto p = Over(GameDisk());
  Listing l = p->Dir("");
  ASSERT_TRUE(l.Err.has_value());
  ASSERT_EQ(l.Files.size(), 2u);
  EXPECT_EQ(l.Files[0].Name, "hello");
  EXPECT_EQ(l.Files[0].Extension, "APL");
  EXPECT_EQ(l.Files[0].Description, "Applesoft Basic Program");
  // The current folder is empty, so the path is the bare name without the slash the join puts in
  // front.
  EXPECT_EQ(l.Files[0].Path, "hello.APL");
  EXPECT_EQ(l.Files[0].Size, 512);
  EXPECT_EQ(l.Files[0].Kind, FILE);
  EXPECT_TRUE(p->Exists("", "hello.apl"));
  EXPECT_TRUE(p->Exists("", "*.bin"));
  // The catalog name carries the type, so the name without ".apl" finds nothing.
  EXPECT_FALSE(p->Exists("", "hello"));
  auto rec = p->GetFileContent("", "data.bin");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Address, 0x2000);
  EXPECT_EQ(rec->ContentSize, 10);
  // The record carries the name as the caller spelled it.
  EXPECT_EQ(rec->FileName, "data.bin");
  auto missing = p->GetFileContent("", "nothing.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "FILE NOT FOUND");
  // A file written is listed and read back under the same name.
  ASSERT_TRUE(p->SetFileContent("", "new.bin", "abc"));
  auto back = p->GetFileContent("", "new.bin");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Content, "abc");
  // 0x4000 is the address SetFileContent passes along with the data it saves.
  EXPECT_EQ(back->Address, 0x4000);
  ASSERT_TRUE(p->SetFileContent("", "story.txt", "once"));
  // Just the first four characters are compared, so bytes after the text do not matter.
  EXPECT_EQ(p->GetFileContent("", "story.txt")->Content.substr(0, 4), "once");
}

TEST(DSKFileProvider, ProDOSFoldersAndPaths) {
  ProDOSVolume v;
  // The first argument is the folder that takes the entry: 2 is the root here, and docs is the
  // folder just made.
  const int docs = v.AddDir(2, "DOCS");
  v.AddFile(docs, "README", 0x04, disk::Bytes(5, 'r'));
  v.AddFile(2, "TOP", 0x04, disk::Bytes(3, 't'));
  auto p = Over(v.DOSOrder());
  Listing l = p->Dir("*");
  ASSERT_EQ(l.Folders.size(), 1u);
  EXPECT_EQ(l.Folders[0].Name, "docs.DIR");
  EXPECT_EQ(l.Folders[0].Path, "");
  EXPECT_EQ(l.Folders[0].Kind, DIRECTORY);
  ASSERT_EQ(l.Files.size(), 1u);
  Listing inner = p->DirFromBase("docs.dir", "*");
  ASSERT_EQ(inner.Files.size(), 1u);
  // Path joins the folder as the caller wrote it with the catalog's own spelling of the file.
  EXPECT_EQ(inner.Files[0].Path, "docs.dir/readme.TXT");
  // Shows that DirFromBase put the former folder back.
  EXPECT_EQ(p->GetCurrentPath(), "");
  EXPECT_EQ(p->GetFileContent("docs.dir", "readme.txt")->Content, "rrrrr");
  // Saving is limited to 16-sector DOS images, so a ProDOS volume refuses it.
  auto write = p->SetFileContent("", "x.txt", "x");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().Message, "Access is denied");
  EXPECT_TRUE(p->DirFromBase("nowhere", "*").Files.empty());
}

TEST(DSKFileProvider, ChangingFolders) {
  auto p = Over(GameDisk());
  auto up = p->ChDir("..");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().Message, "Access is denied");
  ASSERT_TRUE(p->ChDir("relative"));
  EXPECT_EQ(p->GetCurrentPath(), "");
  ASSERT_TRUE(p->ChDir("/a/b/c"));
  EXPECT_EQ(p->GetCurrentPath(), "/a/b/c");
  ASSERT_TRUE(p->ChDir(".."));
  EXPECT_EQ(p->GetCurrentPath(), "/a");
  ASSERT_TRUE(p->SetCurrentPath("docs", true));
  EXPECT_EQ(p->GetCurrentPath(), "docs");
  // Moving between folders needs no image; "/" stands for the base folder.
  auto based = NewDSKFileProvider("base", 0);
  ASSERT_TRUE(based->ChDir("/"));
  EXPECT_EQ(based->GetCurrentPath(), "base");
  ASSERT_TRUE(based->SetCurrentPath("/", false));
  EXPECT_EQ(based->GetCurrentPath(), "base");
}

class DiskMountTest : public testsupport::UserAreaTest {
 protected:
  DiskMountTest() : UserAreaTest({{"bootsystem/boot/startup.lgo", "x"}}) {}
};

TEST_F(DiskMountTest, MountedImagesReadAndWriteThroughThePathSpace) {
  const auto bytes = GameDisk();
  const std::string host = Put("games/game.dsk", AsText(bytes));
  auto path = MountDSKImage("/games", "game.dsk", 0);
  ASSERT_TRUE(path) << path.error().Message;
  EXPECT_EQ(*path, "/disk0/");
  ASSERT_TRUE(DriveProvider(0)->Image());
  auto over = hasOverlay("games/game.dsk");
  ASSERT_TRUE(over);
  auto hello = ReadBytesViaProvider("/games/game.dsk", "hello.apl");
  ASSERT_TRUE(hello) << hello.error().Message;
  EXPECT_EQ(hello->Content, " 10  PRINT \"HI\"\r\n");
  EXPECT_EQ(hello->Address, 2049);
  EXPECT_TRUE(ExistsViaProvider("/games/game.dsk", "data.bin"));

  // A save lands in the catalog and in the image file.
  ASSERT_TRUE(WriteBytesViaProvider("/games/game.dsk", "saved.bin", "payload"));
  // The host file is read directly and opened as a new image, so this proves the save reached the
  // file and not just the image in memory.
  const std::string after = testsupport::Slurp(host);
  ASSERT_EQ(after.size(), bytes.size());
  auto reread =
      disk::NewDSKWrapperBin(nullptr, disk::Bytes(after.begin(), after.end()), "game.dsk");
  ASSERT_TRUE(reread);
  auto saved = (*reread)->GenericReadData("", "saved.BIN");
  ASSERT_TRUE(saved);
  EXPECT_EQ(AsText(saved->second), "payload");
  // Drive 0 was given the same image object, so it sees the file saved through the overlay.
  EXPECT_TRUE(DriveProvider(0)->Exists("", "saved.bin"));

  // Mounting again replaces the overlay; drive 2 changes no drive.
  auto before1 = DriveProvider(1)->Image();
  auto again = MountDSKImage("/games", "game.dsk", 2);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "/games/game.dsk");
  // A mount makes a new provider, so a different pointer shows that the overlay was replaced.
  EXPECT_NE(hasOverlay("games/game.dsk")->Provider, over->Provider);
  EXPECT_EQ(DriveProvider(1)->Image(), before1);
  EXPECT_FALSE(DriveProvider(2));

  // 1000 bytes is not a size the wrapper accepts, and the mount passes on the wrapper's own error.
  Put("games/bad.dsk", std::string(1000, 'x'));
  auto bad = MountDSKImage("/games", "bad.dsk", 1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message, "Incorrect disk bytes");
  EXPECT_FALSE(MountDSKImage("/games", "none.dsk", 1));
}

TEST(DiskImageOpener, NibbleAndWOZFilesOpenWriteProtected) {
  auto opener = NewDiskImageOpener();
  auto dsk = disk::NewDSKWrapperBin(nullptr, GameDisk(), "g.dsk");
  ASSERT_TRUE(dsk);
  // The disk goes out to nibbles and back, so finding hello.apl checks both directions.
  const auto nib = (*dsk)->Nibblize();
  auto n = opener->FromNibbles(AsText(nib), "g.nib");
  ASSERT_TRUE(n) << n.error().Message;
  EXPECT_TRUE((*n)->Exists("", "hello.apl"));
  auto refused = (*n)->SetFileContent("", "x.bin", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "Access is denied");
  EXPECT_FALSE(opener->FromNibbles("short", "g.nib"));

  std::vector<disk::Bytes> tracks;
  for (int t = 0; t < 35; ++t) tracks.push_back((*dsk)->NibblizeTrack(t).first);
  auto w = opener->FromWOZ(AsText(disk::testing::WOZ1Image(tracks)));
  ASSERT_TRUE(w) << w.error().Message;
  auto rec = (*w)->GetFileContent("", "data.bin");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Address, 0x2000);
  EXPECT_FALSE(opener->FromWOZ(AsText(disk::testing::WOZ2Image(tracks))));

  // Nothing is saved through this provider, so its write-back path need not exist.
  auto plain = opener->FromDiskImage(AsText(GameDisk()), "/some/g.dsk");
  ASSERT_TRUE(plain);
  EXPECT_TRUE((*plain)->Exists("", "data.bin"));
  EXPECT_FALSE(opener->FromDiskImage("tiny", "/some/g.dsk"));
}

}  // namespace
}  // namespace gq::files
