/*
 * Exercises the write side of the Apple DOS and ProDOS support on disk images built in memory. A
 * test builds an image, opens it through OpenImage, calls the write methods and checks the result
 * through the read side or the raw sectors and blocks. FreeInVTOC and FreeBlocks are compared
 * before and after a change, so lost space shows up as a wrong count. Several refusals are also
 * checked by comparing the image with a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <functional>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/open.h"

namespace gq::disk {
namespace {

using testing::DOSDisk;
using testing::OpenImage;
using testing::ProDOSVolume;

// Adds up the free flags of 35 * 16 = 560 sectors. Callers compare two counts, so the starting
// number doesn't matter.
int FreeInVTOC(DSKWrapper& dsk) {
  auto vtoc = dsk.AppleDOSGetVTOC();
  int n = 0;
  for (int t = 0; t < 35; ++t) {
    for (int s = 0; s < 16; ++s) n += vtoc->IsTSFree(t, s);
  }
  return n;
}

TEST(AppleDOSWrite, AllocationCounts) {
  auto dsk = OpenImage(DOSDisk().DOSOrder(), "w.dsk");
  struct Case {
    int Size;
    std::size_t Lists;
    std::size_t Data;
  };
  // A file gets Size / 256 + 1 data sectors, so an exact multiple of 256 takes one more than its
  // bytes need: 255 gives 1, 256 gives 2. A list holds 122 pairs, so the 123 data sectors of the
  // last case need a second list.
  for (const Case& c :
       std::vector<Case>{{0, 1, 1}, {255, 1, 1}, {256, 1, 2}, {302, 1, 2}, {122 * 256, 2, 123}}) {
    auto r = dsk->AppleDOSGetFreeSectors(c.Size);
    ASSERT_TRUE(r) << c.Size;
    EXPECT_EQ(r->first.size(), c.Lists) << c.Size;
    EXPECT_EQ(r->second.size(), c.Data) << c.Size;
    EXPECT_EQ(r->first.front(), (TSPair{34, 15}));
  }
}

TEST(AppleDOSWrite, WritesAndReadsBack) {
  auto dsk = OpenImage(DOSDisk().DOSOrder(), "w.dsk");
  const int before = FreeInVTOC(*dsk);
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("code", FileTypeBIN, data, 0x4000));
  auto fd = dsk->AppleDOSNamedCatalogEntry("CODE");
  ASSERT_TRUE(fd);
  // The 300 bytes and their 4-byte header make 304, which take two data sectors. TotalSectors
  // leaves out the list sector, while the free count drops by 3 because it includes it.
  EXPECT_EQ(fd->TotalSectors(), 2);
  EXPECT_EQ(fd->GetTrackSectorListStart(), (TSPair{34, 15}));
  EXPECT_EQ(FreeInVTOC(*dsk), before - 3);
  auto sectors = dsk->AppleDOSReadFileSectors(*fd, -1);
  ASSERT_EQ(sectors.first.size(), 512u);
  // Load address and length, then the data: the file reads back as written.
  EXPECT_EQ(sectors.first[0], 0x00);
  EXPECT_EQ(sectors.first[1], 0x40);
  EXPECT_EQ(sectors.first[2], 300 & 0xFF);
  EXPECT_EQ(sectors.first[3], 300 >> 8);
  auto back = dsk->GenericReadData("", "code.BIN");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, 0x4000);
  EXPECT_EQ(back->second, data);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("prog", FileTypeAPP, testing::ApplesoftHello(), 0x4000));
  auto prog = dsk->AppleDOSReadFileRaw(*dsk->AppleDOSNamedCatalogEntry("prog"));
  ASSERT_TRUE(prog);
  EXPECT_EQ(prog->Data, testing::ApplesoftHello());
  // Text of 122 sectors: two T/S lists.
  Bytes text(122 * 256, 'x' | 0x80);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("long", FileTypeTXT, text, 0));
  auto lfd = dsk->AppleDOSNamedCatalogEntry("long");
  EXPECT_EQ(lfd->TotalSectors(), 123);
  auto lists = dsk->AppleDOSGetTSListSectors(*lfd, -1);
  EXPECT_EQ(lists.first.size(), 2u);
  auto first = dsk->ReadSector(lists.first[0].Track, lists.first[0].Sector);
  // Bytes 1 and 2 of a list sector link to the next list, through which a reader reaches the 123rd
  // data sector.
  EXPECT_EQ((*first)[1], lists.first[1].Track);
  EXPECT_EQ((*first)[2], lists.first[1].Sector);
  auto read = dsk->GenericReadData("", "long.TXT");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->second.size(), 123u * 256);
}

TEST(AppleDOSWrite, ReplacementFreesTheOldSectors) {
  auto dsk = OpenImage(DOSDisk().DOSOrder(), "w.dsk");
  const int before = FreeInVTOC(*dsk);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("notes", FileTypeTXT, Bytes(2000, 'a'), 0));
  // The first write took 2000 / 256 + 1 = 8 data sectors, this one takes 600 / 256 + 1 = 3.
  ASSERT_TRUE(dsk->AppleDOSWriteFile("notes", FileTypeTXT, Bytes(600, 'b'), 0));
  // Three data sectors and one list remain used; the first file's nine are free again.
  EXPECT_EQ(FreeInVTOC(*dsk), before - 4);
  auto cat = dsk->AppleDOSGetCatalog("*");
  ASSERT_EQ(cat->second.size(), 1u);
  auto read = dsk->GenericReadData("", "notes.TXT");
  EXPECT_EQ(read->second[0], 'b');
  // A replacement must keep the file's type, and the refusal must come before the old sectors are
  // freed.
  auto mismatch = dsk->AppleDOSWriteFile("notes", FileTypeBIN, Bytes(5, 1), 0x800);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().Message, "File type mismatch");
  EXPECT_EQ(FreeInVTOC(*dsk), before - 4);
}

TEST(AppleDOSWrite, FailedChecksChangeNothing) {
  DOSDisk d;
  d.AddFile("OLD", FileTypeTXT, Bytes(100, 'o' | 0x80));
  d.FillDisk();
  auto dsk = OpenImage(d.DOSOrder(), "w.dsk");
  const Bytes image(dsk->Data.begin(), dsk->Data.end());
  // The old file's own sectors don't count as room for its replacement, so even 10 bytes over a
  // 100-byte file are refused on a full disk.
  auto full = dsk->AppleDOSWriteFile("old", FileTypeTXT, Bytes(10, 'n'), 0);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().Message, "Insufficent space");
  EXPECT_EQ(Bytes(dsk->Data.begin(), dsk->Data.end()), image);
  auto old = dsk->GenericReadData("", "old.TXT");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->second[0], 'o' | 0x80);

  // A VTOC that holds no pairs per list sector is refused before anything changes.
  DOSDisk z;
  // Byte 39 of the VTOC gives the pairs per list, 122 on a normal disk. With 0, no number of lists
  // could hold the file's pairs.
  z.At(17, 0)[39] = 0;
  auto zero = OpenImage(z.DOSOrder(), "z.dsk");
  const Bytes zimage(zero->Data.begin(), zero->Data.end());
  auto r = zero->AppleDOSWriteFile("x", FileTypeTXT, Bytes(10, 1), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(Bytes(zero->Data.begin(), zero->Data.end()), zimage);

  // A full catalog.
  DOSDisk c;
  // A DOS 3.3 catalog has 15 sectors of 7 entries, so 105 distinct names fill it.
  for (int i = 0; i < 105; ++i) c.AddFile("F" + std::to_string(i), FileTypeTXT, Bytes(1, 'x'));
  auto cat = OpenImage(c.DOSOrder(), "c.dsk");
  auto none = cat->AppleDOSWriteFile("NEW", FileTypeTXT, Bytes(1, 'y'), 0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message, "No free entry");
}

TEST(AppleDOSWrite, LongNamesAreLookedUpAsStored) {
  auto dsk = OpenImage(DOSDisk().DOSOrder(), "w.dsk");
  // The catalog's name field holds 30 characters. The second write must cut its name the same way
  // before the lookup, or it would add a second entry.
  const std::string name(40, 'Q');
  ASSERT_TRUE(dsk->AppleDOSWriteFile(name, FileTypeTXT, Bytes(10, 'a'), 0));
  ASSERT_TRUE(dsk->AppleDOSWriteFile(name, FileTypeTXT, Bytes(10, 'b'), 0));
  auto cat = dsk->AppleDOSGetCatalog("*");
  EXPECT_EQ(cat->second.size(), 1u);
}

TEST(AppleDOSWrite, DeleteLockRename) {
  auto dsk = OpenImage(DOSDisk().DOSOrder(), "w.dsk");
  const int before = FreeInVTOC(*dsk);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("a", FileTypeTXT, Bytes(600, 'a'), 0));
  ASSERT_TRUE(dsk->AppleDOSWriteFile("b", FileTypeTXT, Bytes(10, 'b'), 0));
  ASSERT_TRUE(dsk->AppleDOSSetLocked("a", true));
  EXPECT_TRUE(dsk->AppleDOSNamedCatalogEntry("a")->IsLocked());
  ASSERT_TRUE(dsk->AppleDOSSetLocked("a", false));
  EXPECT_FALSE(dsk->AppleDOSNamedCatalogEntry("a")->IsLocked());
  auto clash = dsk->AppleDOSRenameFile("a", "B");
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().Message, "New name already exists");
  ASSERT_TRUE(dsk->AppleDOSRenameFile("a", "c"));
  EXPECT_TRUE(dsk->AppleDOSNamedCatalogEntry("C"));
  ASSERT_TRUE(dsk->AppleDOSDeleteFile("c"));
  ASSERT_TRUE(dsk->AppleDOSDeleteFile("b"));
  // The larger file gives back 3 data sectors and a list, the smaller one sector and a list;
  // renaming and locking took none.
  EXPECT_EQ(FreeInVTOC(*dsk), before);
  EXPECT_EQ(dsk->AppleDOSDeleteFile("b").error().Message, "Not found");
  EXPECT_EQ(dsk->AppleDOSSetLocked("zz", true).error().Message, "Not found");
  FileDescriptor unused;
  EXPECT_EQ(dsk->AppleDOSRemoveFile(unused).error().Message, "File does not exist");
}

// ---- ProDOS ----

int FreeBlocks(DSKWrapper& dsk) {
  auto bm = dsk.PRODOSGetVolumeBitmap();
  int n = 0;
  for (int b = 0; b < 280; ++b) n += bm->IsBlockFree(b);
  return n;
}

TEST(ProDOSWrite, SeedlingOnAnEmptyVolume) {
  auto dsk = OpenImage(ProDOSVolume().DOSOrder(), "p.dsk");
  const int count = dsk->PRODOSGetVDH(2)->GetFileCount();
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "notes", 0x04, Bytes(100, 'n'), 0));
  auto fd = dsk->PRODOSGetNamedEntry("", "NOTES");
  ASSERT_TRUE(fd);
  // Blocks 0 and 1 are the boot blocks, 2 to 5 the volume directory and 6 the bitmap, so 7 is the
  // first free one. A seedling has no index block: its key block is the data block itself.
  EXPECT_EQ(fd->IndexBlock(), 7);
  EXPECT_EQ(fd->GetStorageType(), StorageType_Seedling);
  EXPECT_EQ(fd->AccessMode(), 0xC3);
  EXPECT_EQ(fd->Size(), 100);
  EXPECT_EQ(fd->TotalBlocks(), 1);
  EXPECT_EQ(dsk->PRODOSGetVDH(2)->GetFileCount(), count + 1);
  EXPECT_FALSE(dsk->PRODOSGetVolumeBitmap()->IsBlockFree(7));
  auto block = dsk->PRODOSGetBlock(7);
  EXPECT_EQ((*block)[99], 'n');
  EXPECT_EQ((*block)[100], 0);
  auto read = dsk->GenericReadData("", "notes.TXT");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->second, Bytes(100, 'n'));
}

TEST(ProDOSWrite, SaplingsAndLimits) {
  auto dsk = OpenImage(ProDOSVolume().Linear(), "p.po");
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "exact", 0x06, Bytes(512, 'e'), 0x2000));
  auto fd = dsk->PRODOSGetNamedEntry("", "exact");
  EXPECT_EQ(fd->GetStorageType(), StorageType_Sapling);
  // 512 / 512 + 1 = 2 data blocks, so a file that exactly fills one block already needs an index
  // block as well.
  EXPECT_EQ(fd->TotalBlocks(), 3);
  EXPECT_EQ(fd->Size(), 512);
  auto index = dsk->PRODOSGetBlock(fd->IndexBlock());
  EXPECT_EQ((*index)[0], 8);
  EXPECT_EQ((*index)[1], 9);
  // An index block keeps the low bytes of its block numbers in the first half and the high bytes
  // in the second, so entry 0 is bytes 0 and 256.
  EXPECT_EQ((*index)[256], 0);
  // The extra block after an exact multiple holds no file data and must be zeros.
  EXPECT_EQ(*dsk->PRODOSGetBlock(9), Bytes(512, 0));
  Bytes big(1000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "big", 0x06, big, 0x2000));
  auto r = dsk->GenericReadData("", "big.BIN");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, big);
  EXPECT_EQ(r->first, 0x2000);
  const int free_before = FreeBlocks(*dsk);
  // 131072 / 512 + 1 = 257 data blocks, one more than the 256 entries of an index block. One byte
  // less takes 256 blocks plus the index, 257 in all, and is accepted.
  auto too = dsk->PRODOSWriteFile("", "huge", 0x06, Bytes(131072, 1), 0);
  ASSERT_FALSE(too);
  EXPECT_EQ(too.error().Message, "Too many data blocks");
  EXPECT_EQ(FreeBlocks(*dsk), free_before);
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "max", 0x06, Bytes(131071, 2), 0));
  EXPECT_EQ(dsk->PRODOSGetNamedEntry("", "max")->TotalBlocks(), 257);
  // Deleting a sapling frees its index and data blocks.
  const int before_delete = FreeBlocks(*dsk);
  ASSERT_TRUE(dsk->PRODOSDeleteFile("", "big"));
  EXPECT_EQ(FreeBlocks(*dsk), before_delete + 3);
  auto bad = dsk->PRODOSWriteFile("", "a/b", 0x04, Bytes(1, 1), 0);
  EXPECT_FALSE(bad);
  EXPECT_FALSE(dsk->PRODOSRenameFile("", "max", "x/y"));
  // A name longer than its field is looked up as stored: the second write replaces the first.
  const int count = dsk->PRODOSGetVDH(2)->GetFileCount();
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "averyveryverylongname", 0x04, Bytes(5, 1), 0));
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "averyveryverylongname", 0x04, Bytes(6, 2), 0));
  EXPECT_EQ(dsk->PRODOSGetVDH(2)->GetFileCount(), count + 1);
  EXPECT_EQ(dsk->PRODOSGetNamedEntry("", "averyveryverylo")->Size(), 6);
}

TEST(ProDOSWrite, RewritingKeepsTheEntry) {
  ProDOSVolume v;
  auto [b, off] = v.AddFile(2, "KEEP", 0x04, Bytes(10, 'k'));
  v.Block(b)[off + 24] = 0x21;  // a creation stamp of its own
  v.Block(b)[off + 25] = 0x9C;
  v.Block(b)[off + 30] = 0xE3;
  auto dsk = OpenImage(v.DOSOrder(), "p.dsk");
  const int count = dsk->PRODOSGetVDH(2)->GetFileCount();
  // Growing from 10 to 700 bytes turns the seedling into a sapling, yet the entry's place,
  // creation stamp and access must stay.
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "keep", 0x04, Bytes(700, 'K'), 0));
  auto fd = dsk->PRODOSGetNamedEntry("", "keep");
  EXPECT_EQ(fd->blockid, b);
  EXPECT_EQ(fd->blockoffset, off);
  EXPECT_EQ(fd->Data[24], 0x21);
  EXPECT_EQ(fd->Data[25], 0x9C);
  EXPECT_EQ(fd->AccessMode(), 0xE3);
  EXPECT_NE(fd->Data[33] | (fd->Data[34] << 8), 0);
  EXPECT_EQ(dsk->PRODOSGetVDH(2)->GetFileCount(), count);
}

TEST(ProDOSWrite, AccessRefusalsChangeNothing) {
  struct Case {
    int Access;
    std::string Error;
  };
  // Replacing a file needs both the write bit 0x02 and the destroy bit 0x80. 0x81 lacks write and
  // 0x43 lacks destroy, and the two refusals have different messages.
  for (const Case& c : std::vector<Case>{{0x81, "Read-only file"}, {0x43, "Permission denied"}}) {
    ProDOSVolume v;
    auto [b, off] = v.AddFile(2, "LOCKED", 0x04, Bytes(10, 'l'));
    v.Block(b)[off + 30] = static_cast<uint8_t>(c.Access);
    auto dsk = OpenImage(v.DOSOrder(), "p.dsk");
    const Bytes image(dsk->Data.begin(), dsk->Data.end());
    auto r = dsk->PRODOSWriteFile("", "locked", 0x04, Bytes(5, 'x'), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, c.Error);
    EXPECT_EQ(Bytes(dsk->Data.begin(), dsk->Data.end()), image);
  }
}

TEST(ProDOSWrite, FailedReplacementKeepsTheOldFile) {
  ProDOSVolume v;
  v.AddFile(2, "OLD", 0x04, Bytes(100, 'o'));
  while (true) {
    try {
      v.Allocate();
    } catch (...) {
      break;
    }
  }
  auto dsk = OpenImage(v.DOSOrder(), "p.dsk");
  // 5000 bytes need 5000 / 512 + 1 = 10 data blocks and an index, 11 in all, while the old file
  // can give back just 1. This has to be settled before the old file is released, or a refusal
  // would lose it.
  auto r = dsk->PRODOSWriteFile("", "old", 0x04, Bytes(5000, 'n'), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "Not enough blocks");
  auto old = dsk->GenericReadData("", "old.TXT");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->second, Bytes(100, 'o'));
  // The old file's own block is enough for a small replacement.
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "old", 0x04, Bytes(50, 'm'), 0));
  EXPECT_EQ(dsk->GenericReadData("", "old.TXT")->second, Bytes(50, 'm'));
}

TEST(ProDOSWrite, DirectoriesCreateGrowAndDelete) {
  auto dsk = OpenImage(ProDOSVolume().DOSOrder(), "p.dsk");
  ASSERT_TRUE(dsk->PRODOSCreateDirectory("", "docs"));
  auto e = dsk->PRODOSGetNamedEntry("", "docs");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetStorageType(), StorageType_SubDir_File);
  EXPECT_EQ(e->AccessMode(), 0xE3);
  EXPECT_EQ(e->Type(), 0x0F);
  EXPECT_EQ(e->TotalBlocks(), 1);
  EXPECT_EQ(e->Size(), 512);
  auto key = dsk->PRODOSGetBlock(e->IndexBlock());
  // The first 4 bytes of a directory block link to the previous and next blocks; the header entry
  // follows them.
  const uint8_t* h = key->data() + 4;
  EXPECT_EQ(h[16], 0x75);
  EXPECT_EQ(h[0] >> 4, StorageType_SubDir_Header);
  EXPECT_EQ(h[28], 0x23);
  EXPECT_EQ(h[35] | (h[36] << 8), 2);
  EXPECT_EQ(h[37], e->entryNum);
  EXPECT_EQ(h[38], 39);
  EXPECT_EQ(dsk->PRODOSCreateDirectory("", "DOCS").error().Message, "Item exists");

  // A block has room for 13 entries of 39 bytes after its links, and the header takes one slot of
  // the first block. Twelve files fit there; the thirteenth makes the directory grow and lands in
  // the new block's first slot, at offset 4.
  for (int i = 1; i <= 13; ++i) {
    ASSERT_TRUE(dsk->PRODOSWriteFile("docs", "f" + std::to_string(i), 0x04, Bytes(10, 'x'), 0))
        << i;
  }
  auto thirteenth = dsk->PRODOSGetNamedEntry("docs", "f13");
  ASSERT_TRUE(thirteenth);
  EXPECT_EQ(thirteenth->entryNum, 13);
  EXPECT_NE(thirteenth->blockid, e->IndexBlock());
  EXPECT_EQ(thirteenth->blockoffset, 4);
  // The grown block is marked used and lists through the read side.
  EXPECT_FALSE(dsk->PRODOSGetVolumeBitmap()->IsBlockFree(thirteenth->blockid));
  auto rows = dsk->GenericGetCatalog("docs.dir", "*");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 13u);

  ASSERT_TRUE(dsk->PRODOSCreateDirectory("docs", "inner"));
  ASSERT_TRUE(dsk->PRODOSWriteFile("docs/inner", "deep", 0x04, Bytes(900, 'd'), 0));
  const int free_before = FreeBlocks(*dsk);
  (void)free_before;
  ASSERT_TRUE(dsk->PRODOSDeleteFile("", "docs"));
  EXPECT_FALSE(dsk->PRODOSGetNamedEntry("", "docs"));
  // Everything but the boot blocks, directory and bitmap is free again.
  EXPECT_EQ(FreeBlocks(*dsk), 280 - 7);
  auto renamed = dsk->PRODOSWriteFile("", "one", 0x04, Bytes(1, 1), 0);
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(dsk->PRODOSWriteFile("", "two", 0x04, Bytes(1, 1), 0));
  EXPECT_EQ(dsk->PRODOSRenameFile("", "one", "TWO").error().Message, "New name already exists");
  // A change of case alone is refused too, because the lookup of the new name finds the file
  // itself.
  EXPECT_EQ(dsk->PRODOSRenameFile("", "one", "One").error().Message, "New name already exists");
  ASSERT_TRUE(dsk->PRODOSRenameFile("", "one", "three"));
  ASSERT_TRUE(dsk->PRODOSSetLocked("", "three", true));
  EXPECT_EQ(dsk->PRODOSDeleteFile("", "three").error().Message, "Permission denied");
  ASSERT_TRUE(dsk->PRODOSSetLocked("", "three", false));
  ASSERT_TRUE(dsk->PRODOSDeleteFile("", "three"));
  EXPECT_EQ(dsk->PRODOSDeleteFile("", "three").error().Message, "Not found");
  EXPECT_EQ(dsk->PRODOSWriteFile("nowhere", "x", 4, Bytes(1, 1), 0).error().Message,
            "Path not found");
}

TEST(ProDOSWrite, HostileDirectoriesAreRefused) {
  // An entry of a type without a row keeps its directory from being deleted over it.
  ProDOSVolume v;
  const int docs = v.AddDir(2, "DOCS");
  const int odd_block = v.Allocate();
  v.AddEntry(docs, testing::ProDOSEntry(1, "ODD", 0x0D, odd_block, 1, 10));
  auto dsk = OpenImage(v.DOSOrder(), "p.dsk");
  // Dropping the directory while one entry remains would leave that entry's block marked used with
  // nothing pointing at it.
  auto r = dsk->PRODOSDeleteDirectory("", "docs");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "Could not delete all subfiles");

  // A subdirectory whose key block leads back to its parent.
  ProDOSVolume l;
  const int a = l.AddDir(2, "A");
  l.AddEntry(a, testing::ProDOSEntry(13, "B", 0x0F, a, 1, 512, 0, 0xE3));
  auto loop = OpenImage(l.DOSOrder(), "l.dsk");
  // Going from A into B leads back to A, so a deletion that simply recursed would not end. B's
  // access of 0xE3 permits destroying, so that is not what stops it.
  auto lr = loop->PRODOSDeleteFile("", "a");
  EXPECT_FALSE(lr);

  // A subdirectory whose key block is 0 has no chain to scan, grow or count in.
  ProDOSVolume z;
  // Block 0 is a boot block, and a link of 0 marks the end of a chain. Using it as a directory
  // would overwrite boot code.
  z.AddEntry(2, testing::ProDOSEntry(13, "NOWHERE", 0x0F, 0, 1, 512, 0, 0xE3));
  auto zero = OpenImage(z.DOSOrder(), "z.dsk");
  const Bytes before(zero->Data.begin(), zero->Data.end());
  EXPECT_EQ(zero->PRODOSGetDirBlocks(0).error().Message, "Path not found");
  struct Op {
    const char* Label;
    std::function<Status()> Run;
  };
  // The operations share one image, so the comparison after the loop covers them together. The
  // sapling case needs an index block too, and blocks taken before the directory check would show
  // there.
  for (const Op& op : std::vector<Op>{
           {"write", [&] { return zero->PRODOSWriteFile("nowhere", "x", 4, Bytes(3, 3), 0); }},
           {"write sapling",
            [&] { return zero->PRODOSWriteFile("nowhere", "x", 4, Bytes(2000, 3), 0); }},
           {"mkdir", [&] { return zero->PRODOSCreateDirectory("nowhere", "d"); }},
           {"delete", [&] { return zero->PRODOSDeleteFile("nowhere", "x"); }},
           {"lock", [&] { return zero->PRODOSSetLocked("nowhere", "x", true); }},
           {"rename", [&] { return zero->PRODOSRenameFile("nowhere", "x", "y"); }},
       }) {
    auto r = op.Run();
    ASSERT_FALSE(r) << op.Label;
    EXPECT_EQ(r.error().Message, "Path not found") << op.Label;
  }
  EXPECT_EQ(Bytes(zero->Data.begin(), zero->Data.end()), before);
  EXPECT_EQ(zero->PRODOSDeleteDirectory("", "nowhere").error().Message, "Path not found");

  // A chain that loops and a wide entries-per-block claim.
  ProDOSVolume w;
  // Bytes 2 and 3 link to the next block. Block 5 ends the volume directory, so pointing it at 2
  // closes a ring; the scan must list the four blocks once and stop.
  w.Block(5)[2] = 2;
  // 200 entries of 39 bytes would reach 7,800 bytes, far past the end of a 512-byte block.
  w.Block(2)[4 + 32] = 200;
  auto wide = OpenImage(w.DOSOrder(), "w.dsk");
  auto dir = wide->PRODOSGetDirBlocks(2);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->Blocks.size(), 4u);
  EXPECT_TRUE(wide->PRODOSWriteFile("", "x", 4, Bytes(3, 3), 0));
}

TEST(ProDOSWrite, CreatingOnAFullVolume) {
  ProDOSVolume v;
  while (true) {
    try {
      v.Allocate();
    } catch (...) {
      break;
    }
  }
  auto dsk = OpenImage(v.DOSOrder(), "p.dsk");
  EXPECT_EQ(dsk->PRODOSCreateDirectory("", "x").error().Message, "Not enough blocks");
  // Fill the directory's 51 slots, then there is nowhere to grow.
  ProDOSVolume f;
  // 4 blocks of 13 slots, less the header's, make 51. The failure now comes from the search for a
  // slot, not for a key block, hence the other message.
  for (int i = 0; i < 51; ++i)
    f.AddEntry(2, testing::ProDOSEntry(1, "F" + std::to_string(i), 4, 0, 1, 0));
  while (true) {
    try {
      f.Allocate();
    } catch (...) {
      break;
    }
  }
  auto full = OpenImage(f.DOSOrder(), "f.dsk");
  EXPECT_EQ(full->PRODOSCreateDirectory("", "x").error().Message, "Could not extend directory");
}

}  // namespace
}  // namespace gq::disk
