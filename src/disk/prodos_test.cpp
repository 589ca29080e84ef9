/*
 * Builds small ProDOS volumes, edits their raw blocks where a case needs it, and opens them as
 * images to check block mapping, catalogs, file reads, format probing, time stamps and record
 * fields. FolderVolume supplies the volume for the catalog test, and ProNames reduces a catalog to
 * its names so that order and content compare in one step. Raw edits through Block have to come
 * before DOSOrder or Linear, whose result is what OpenImage receives. The stamp test sets the time
 * zone of the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/open.h"

namespace gq::disk {
namespace {

using testing::OpenImage;
using testing::ProDOSVolume;
using testing::Text;

std::vector<std::string> ProNames(const ProDOSCatalog& cat) {
  std::vector<std::string> out;
  for (const auto& e : cat.Entries) out.push_back(e.Name());
  return out;
}

// A volume with a folder of programs, a deleted entry in the middle of the root and entries of
// types without a row.
ProDOSVolume FolderVolume() {
  ProDOSVolume v;
  v.AddFile(2, "HELLO", 0xFC, testing::ApplesoftHello(), 0x801);
  // The pair gives the block and byte offset of the new entry, so that its raw bytes can be edited
  // further down.
  auto [db, doff] = v.AddFile(2, "GONE", 0x04, Bytes(10, 'g'));
  v.AddFile(2, "AFTER", 0x04, Bytes(10, 'a'));
  // ODD and NONE are active entries, but types 0x0D and 0x00 keep them out of the listings
  // expected below.
  v.AddEntry(2, testing::ProDOSEntry(1, "ODD", 0x0D, 0, 1, 0));
  v.AddEntry(2, testing::ProDOSEntry(1, "NONE", 0x00, 0, 1, 0));
  const int docs = v.AddDir(2, "DOCS");
  v.AddFile(docs, "ONE", 0xFC, testing::ApplesoftHello());
  v.AddFile(docs, "TWO", 0xFC, testing::ApplesoftHello());
  v.AddFile(docs, "README", 0x04, Bytes(5, 'r'));
  // Delete GONE: storage type 0, name length kept, one file fewer.
  v.Block(db)[doff] &= 0x0F;
  // The header starts at byte 4 and the low byte of its file count is at offset 33, so this is
  // byte 37 of the key block.
  v.Block(2)[4 + 33] -= 1;
  return v;
}

TEST(ProDOS, BlockMappingOf140KImages) {
  auto dsk = OpenImage(ProDOSVolume().DOSOrder(), "x.dsk");
  ASSERT_EQ(dsk->Layout, SectorOrderDOS33);
  // Each tuple is the track and the sectors of the two block halves. Eight blocks fill a 16-sector
  // track, so block 7 is the last of track 0 and block 8 the first of track 1.
  EXPECT_EQ(dsk->PRODOSGetBlockSectors(2), (std::tuple{0, 11, 10}));
  EXPECT_EQ(dsk->PRODOSGetBlockSectors(7), (std::tuple{0, 1, 15}));
  EXPECT_EQ(dsk->PRODOSGetBlockSectors(8), (std::tuple{1, 0, 14}));
  dsk->Layout = SectorOrderProDOSLinear;
  // In linear order the halves are neighbours: block 2 starts at sector 2 * 2 = 4.
  EXPECT_EQ(dsk->PRODOSGetBlockSectors(2), (std::tuple{0, 4, 5}));
  // 400K in a non-linear order: halves 8 and 9 stay in their track.
  dsk->Layout = SectorOrderDOS33;
  dsk->Format = GetDiskFormat(DF_PRODOS_400KB);
  // With ten blocks to a track, block 18 is number 8 in track 1 and takes sectors 16 and 17.
  EXPECT_EQ(dsk->PRODOSGetBlockSectors(18), (std::tuple{1, 16, 17}));
  EXPECT_EQ(dsk->PRODOSGetBlockSectors(19), (std::tuple{1, 18, 19}));
  auto big = OpenImage(ProDOSVolume(1600).Linear(), "b.po");
  auto b1 = big->PRODOSGetBlock(2);
  auto b2 = big->PRODOS800GetBlock(2);
  ASSERT_TRUE(b1 && b2);
  EXPECT_EQ(*b1, *b2);
  EXPECT_EQ(Bytes(big->Data.begin() + 1024, big->Data.begin() + 1536), *b1);
  EXPECT_EQ(big->PRODOS800GetBlockSectors(3), (std::tuple{0, 6, 7}));
  EXPECT_FALSE(big->PRODOSGetBlock(-1));
}

TEST(ProDOS, CatalogWithPathsAndPatterns) {
  auto dsk = OpenImage(FolderVolume().DOSOrder(), "x.dsk");
  struct Case {
    std::string Path;
    std::string Pattern;
    std::vector<std::string> Names;
    std::string Error;
  };
  // Patterns are matched without regard to case against the name with its extension, so HELLO
  // alone finds nothing. A path segment needs the extension too: docs gives an empty list without
  // an error, while naming a plain file is an error.
  const std::vector<Case> cases = {
      {"", "*", {"hello.APL", "after.TXT", "docs.DIR"}, ""},
      {"", "", {"hello.APL", "after.TXT", "docs.DIR"}, ""},
      {"", "HELLO", {}, ""},
      {"", "hello.apl", {"hello.APL"}, ""},
      {"docs.dir", "*.apl", {"one.APL", "two.APL"}, ""},
      {"/docs.dir/", "*", {"one.APL", "two.APL", "readme.TXT"}, ""},
      {"DOCS.DIR", "readme.txt", {"readme.TXT"}, ""},
      {"docs", "*", {}, ""},
      {"hello.apl", "*", {}, "Not a directory"},
      {"*", "*", {"hello.APL", "after.TXT", "docs.DIR"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path + " " + c.Pattern);
    auto cat = dsk->PRODOSGetCatalogPathed(2, c.Path, c.Pattern);
    if (!c.Error.empty()) {
      ASSERT_FALSE(cat);
      EXPECT_EQ(cat.error().Message, c.Error);
      continue;
    }
    ASSERT_TRUE(cat) << cat.error().Message;
    EXPECT_EQ(ProNames(*cat), c.Names);
  }
  // An unbalanced parenthesis in the pattern has to come back as an error result.
  EXPECT_FALSE(dsk->PRODOSGetCatalog(2, "(x"));
  auto rows = dsk->GenericGetCatalog("", "*");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_TRUE((*rows)[2].Directory);
  EXPECT_EQ((*rows)[2].Ext, "");
  EXPECT_EQ((*rows)[2].Type, "ProDOS Directory");
  // Size is the exact byte length of the stored program, not a multiple of the block size.
  EXPECT_EQ((*rows)[0].Size, static_cast<int64_t>(testing::ApplesoftHello().size()));
}

TEST(ProDOS, ReadsSeedlingsSaplingsAndPrograms) {
  ProDOSVolume v;
  // 700 bytes do not fit one block of 512, which forces an index block and two data blocks.
  Bytes big(700);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  auto [sb, soff] = v.AddFile(2, "BIG", 0x06, big, 0x2000);
  v.AddFile(2, "HELLO", 0xFC, testing::ApplesoftHello(), 0x801);
  v.AddFile(2, "EMPTY", 0x06, Bytes{});
  auto [hb, hoff] = v.AddFile(2, "HOLE", 0x06, Bytes(1100, 0x44));
  auto [tb, toff] = v.AddFile(2, "TREE", 0x06, Bytes(10, 1));
  // The high nibble is the storage type and the low one the name length: type 3, and 4 for TREE.
  v.Block(tb)[toff] = static_cast<uint8_t>(0x30 | 4);
  // HOLE's second data block is a hole.
  const int index = v.Block(hb)[hoff + 17];
  // An index block keeps the low bytes of its pointers in the first half and the high bytes in the
  // second. Clearing byte 1 makes pointer 1 zero because its high byte, at 257, is zero for a
  // block below 256.
  v.Block(index)[1] = 0;
  auto dsk = OpenImage(v.Linear(), "x.po");
  ASSERT_EQ(dsk->Layout, SectorOrderProDOSLinear);

  auto r = dsk->GenericReadData("", "BIG.BIN");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 0x2000);
  EXPECT_EQ(r->second, big);
  (void)sb;
  (void)soff;

  auto hello = dsk->GenericReadData("/", "Hello.Apl");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->first, 0x801);
  EXPECT_EQ(Text(hello->second), " 10  PRINT \"HI\"\r\n");

  auto empty = dsk->GenericReadData("", "empty.BIN");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->second.empty());

  // The 1,100 bytes span three blocks: 0 to 511, 512 to 1023 and 1024 to 1099. Byte 600 is
  // therefore inside the hole and byte 1099 behind it.
  auto hole = dsk->GenericReadData("", "hole.BIN");
  ASSERT_TRUE(hole);
  ASSERT_EQ(hole->second.size(), 1100u);
  EXPECT_EQ(hole->second[0], 0x44);
  EXPECT_EQ(hole->second[600], 0);  // the hole reads as zeros, not as the boot block
  EXPECT_EQ(hole->second[1099], 0x44);

  auto tree = dsk->GenericReadData("", "tree.BIN");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().Message, "Unimplemented yet... soz :(");
  EXPECT_FALSE(dsk->GenericReadData("", "hello"));
}

TEST(ProDOS, HostileDirectoriesEnd) {
  ProDOSVolume v;
  v.AddFile(2, "A", 0x04, Bytes(3, 'a'));
  // The file count claims far more entries than exist, and the chain loops back to its start.
  v.Block(2)[4 + 33] = 0xFF;
  v.Block(2)[4 + 34] = 0xFF;
  // Bytes 2 and 3 of a directory block hold the number of the next one.
  v.Block(5)[2] = 2;
  auto loop = OpenImage(v.DOSOrder(), "x.dsk");
  auto cat = loop->PRODOSGetCatalog(2, "*");
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->Entries.size(), 1u);
  // Entries per block of 255 are clamped: no entry is read past a block.
  v.Block(5)[2] = 0;
  v.Block(2)[4 + 32] = 255;
  auto wide = OpenImage(v.DOSOrder(), "x.dsk");
  auto wcat = wide->PRODOSGetCatalog(2, "*");
  ASSERT_TRUE(wcat);
  EXPECT_EQ(wcat->Entries.size(), 1u);
}

TEST(ProDOS, ProbeOrdersAndCustomSizes) {
  auto dos = OpenImage(ProDOSVolume().DOSOrder(), "x.dsk");
  EXPECT_EQ(dos->IsProDOS().Order, SectorOrderDOS33);
  // The same .dsk name now carries linear data, so the order has to come from the content.
  auto lin = OpenImage(ProDOSVolume().Linear(), "x.dsk");
  auto p = lin->IsProDOS();
  EXPECT_TRUE(p.Found);
  EXPECT_EQ(p.Order, SectorOrderProDOSLinear);
  EXPECT_EQ(lin->Layout, SectorOrderProDOSLinear);
  // A raw volume of another size is probed as custom but stays unrecognised.
  ProDOSVolume custom(1000);
  auto c = OpenImage(custom.Linear(), "c.hdv");
  auto cp = c->IsProDOS();
  EXPECT_TRUE(cp.Found);
  EXPECT_EQ(cp.Format.ID, DF_PRODOS_CUSTOM);
  EXPECT_EQ(c->Format.ID, DF_NONE);
}

TEST(ProDOS, StampsReadAndWrite) {
  // The stamps hold local time; a fixed zone keeps the expected values equal on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  const auto civil = [](TimePoint t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return std::array<int, 5>{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
  };
  // Packs the date as seven bits of year, four of month and five of day, low byte first, then
  // minute and hour. Year 69, month 5, day 6 gives 35328 + 160 + 6 = 35494, stored as A6 8A.
  const auto stamp = [](int field, int month, int day, int minute, int hour) {
    const int date = field * 512 + month * 32 + day;
    return std::array<uint8_t, 4>{static_cast<uint8_t>(date & 0xFF),
                                  static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(minute),
                                  static_cast<uint8_t>(hour)};
  };
  struct Case {
    std::array<uint8_t, 4> Stamp;
    std::array<int, 5> Civil;
  };
  // Year fields below 70 mean 20xx and the others count from 1900, so 100 is 2000. Month 0 and day
  // 0 roll back to 30 November 1999, hour 25 rolls into the next day, and of minute 0x7B just the
  // low six bits count, giving 59.
  const std::vector<Case> cases = {
      {stamp(0, 0, 0, 0, 0), {1999, 11, 30, 0, 0}},
      {stamp(69, 5, 6, 7, 8), {2069, 5, 6, 8, 7}},
      {stamp(70, 5, 6, 7, 8), {1970, 5, 6, 8, 7}},
      {stamp(100, 1, 2, 0x7B, 3), {2000 + 0, 1, 2, 3, 59}},
      {stamp(90, 3, 4, 0, 25), {1990, 3, 5, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(civil(prodosStampBytesToTime(c.Stamp.data())), c.Civil);
  // 1969 is stored as 69, which reads back as 2069: the year does not survive the round trip.
  std::tm tm{};
  tm.tm_year = 69;
  tm.tm_mon = 6;
  tm.tm_mday = 20;
  tm.tm_hour = 20;
  tm.tm_min = 17;
  const auto t = std::chrono::system_clock::from_time_t(timegm(&tm));
  const auto b = timeToProdosStampBytes(t);
  EXPECT_EQ((b[0] | (b[1] << 8)) >> 9, 69);
  EXPECT_EQ(civil(prodosStampBytesToTime(b.data()))[0], 2069);
}

TEST(ProDOS, RecordsAndBitmap) {
  ProDOSFileDescriptor fd;
  fd.Data = testing::ProDOSEntry(1, "NOTES", 0x42, 7, 1, 100);
  EXPECT_EQ(fd.Name(), "notes.FTD");
  // A type without a row falls back to the extension BIN, though its type string is Unknown.
  fd.SetType(0x0D);
  EXPECT_EQ(fd.Name(), "notes.BIN");
  EXPECT_EQ(ProDOSTypeString(0x0D), "Unknown");
  EXPECT_FALSE(ProDOSTypeValid(0));
  EXPECT_EQ(ProDOSTypeString(0xBF), "Apple IIgs Document   ");
  EXPECT_EQ(ProDOSTypeExt(0xA0), "WP");
  fd.SetLocked(true);
  EXPECT_TRUE(fd.IsLocked());
  EXPECT_EQ(fd.AccessMode(), 0x01);
  fd.SetLocked(false);
  EXPECT_EQ(fd.AccessMode(), 0xC3);
  fd.SetTotalBlocks(9);
  EXPECT_EQ(fd.TotalSectors(), 4);
  fd.SetName("averyveryverylongname");
  EXPECT_EQ(fd.GetNameLength(), 15);
  // Bits run from the high end of each byte: 0x80 in byte 0 is block 0, and 0x40 in byte 1 is
  // block 8 + 1 = 9. The 512 bytes cover blocks 0 to 4095.
  ProDOSVolumeBitmap bm;
  bm.Data[0] = 0x80;
  bm.Data[1] = 0x40;
  EXPECT_TRUE(bm.IsBlockFree(0));
  EXPECT_TRUE(bm.IsBlockFree(9));
  EXPECT_FALSE(bm.IsBlockFree(4096));
  EXPECT_FALSE(bm.SetBlockFree(5000, true));
  EXPECT_FALSE(bm.SetBlockFree(-1, true));
  auto dsk = OpenImage(ProDOSVolume().DOSOrder(), "x.dsk");
  EXPECT_EQ(dsk->PRODOSChecksumBlock(1), Checksum(Bytes(512, 0)));
  EXPECT_EQ(dsk->PRODOSChecksumBlock(100000), Checksum({}));
  // The 100 nines leave 412 of the 512 bytes zero.
  ASSERT_TRUE(dsk->PRODOSWrite(20, Bytes(100, 9)));
  auto blk = dsk->PRODOSGetBlock(20);
  EXPECT_EQ(std::count(blk->begin(), blk->end(), 0), 412);
}

}  // namespace
}  // namespace gq::disk
