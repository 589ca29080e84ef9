/*
 * Tests the Apple DOS file system on images built in memory. DOSDisk places files and gives direct
 * access to catalog slots and sectors, so a test can damage them before OpenImage turns the bytes
 * into a disk; later changes to the builder are not meant to reach it. The cases go from catalog
 * listing and file contents through looping chains to the free-sector bitmap, the probe and the
 * used-sector map.
 */
#include <gtest/gtest.h>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/open.h"

namespace gq::disk {
namespace {

using testing::DOSDisk;
using testing::OpenImage;
using testing::Text;

TEST(AppleDOS, CatalogPatternsMatchTheWholeName) {
  DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  // The same name with another type: only the extension tells the two entries apart.
  d.AddFile("HELLO", FileTypeBIN, testing::BinaryContent(0x2000, Bytes(10, 1)));
  d.AddFile("NOTES", FileTypeTXT, Bytes(20, 'a' | 0x80));
  auto dsk = OpenImage(d.DOSOrder());
  struct Case {
    std::string Pattern;
    std::vector<std::string> Names;
  };
  // The name to match includes the extension, so "hello" alone finds nothing. Case does not count,
  // as "*.bin" shows. In "n?otes.txt" the question mark makes the n optional; as a wildcard for
  // one character it would not fit "notes".
  const std::vector<Case> cases = {
      {"HELLO.*", {"hello.APL", "hello.BIN"}},
      {"hello", {}},
      {"*", {"hello.APL", "hello.BIN", "notes.TXT"}},
      {"", {"hello.APL", "hello.BIN", "notes.TXT"}},
      {"n?otes.txt", {"notes.TXT"}},
      {"*.bin", {"hello.BIN"}},
  };
  for (const auto& c : cases) {
    auto cat = dsk->AppleDOSGetCatalog(c.Pattern);
    ASSERT_TRUE(cat) << c.Pattern;
    std::vector<std::string> names;
    for (const auto& fd : cat->second) names.push_back(fd.Name());
    EXPECT_EQ(names, c.Names) << c.Pattern;
  }
  // An unclosed group and a reversed range do not compile, and both catalog calls must report that
  // rather than return an empty list.
  auto bad = dsk->AppleDOSGetCatalog("(unclosed");
  EXPECT_FALSE(bad);
  auto generic = dsk->GenericGetCatalog("", "[z-a]");
  EXPECT_FALSE(generic);
}

TEST(AppleDOS, CatalogRowsAndUnlistedEntries) {
  DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  const int gone = d.AddFile("GONE", FileTypeTXT, Bytes(10, 'x'));
  const int never = d.AddFile("NEVER", FileTypeTXT, Bytes(10, 'x'));
  // 0xFF marks a deleted file and 0 a slot never used. Both lie before LATER, so this also checks
  // that the listing continues past them.
  d.Slot(gone)[0] = 0xFF;
  d.Slot(never)[0] = 0;
  // The high bit of the type byte is the lock flag; Type must return the type without it.
  d.AddFile("LATER", FileTypeBIN | 0x80, testing::BinaryContent(0x300, Bytes(2, 9)));
  auto dsk = OpenImage(d.DOSOrder());
  auto rows = dsk->GenericGetCatalog("", "*");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].Name, "hello.APL");
  EXPECT_EQ((*rows)[0].Type, "Applesoft Basic Program");
  EXPECT_EQ((*rows)[0].Ext, "APL");
  // The size counts whole sectors: one for the T/S list and one for the short program.
  EXPECT_EQ((*rows)[0].Size, 2 * 256);
  EXPECT_EQ((*rows)[1].Name, "later.BIN");
  auto later = dsk->AppleDOSNamedCatalogEntry("later");
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->IsLocked());
  EXPECT_EQ(later->Type(), FileTypeBIN);
}

TEST(AppleDOS, FileContentsByType) {
  DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  d.AddFile("INTPROG", FileTypeINT, testing::ProgramContent(testing::IntegerHello()));
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  d.AddFile("CODE", FileTypeBIN, testing::BinaryContent(0x4000, data));
  d.AddFile("TEXT", FileTypeTXT, Bytes{'H' | 0x80, 'I' | 0x80, 0x8D});
  // The first two bytes are the length, 3, so the final 10 lies outside the contents.
  d.AddFile("REL", FileTypeREL, Bytes{3, 0, 7, 8, 9, 10});
  Bytes claim = testing::BinaryContent(0x800, Bytes(1000, 7));
  // Bytes 2 and 3 of a binary file hold its length, here replaced by 20000 although only 1000
  // bytes follow.
  claim[2] = 20000 & 0xFF;
  claim[3] = 20000 >> 8;
  d.AddFile("CLAIM", FileTypeBIN, claim);
  auto dsk = OpenImage(d.DOSOrder());

  auto hello = dsk->GenericReadData("", "hello.APL");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->first, 2049);
  EXPECT_EQ(Text(hello->second), " 10  PRINT \"HI\"\r\n");

  auto raw = dsk->AppleDOSReadFileRaw(*dsk->AppleDOSNamedCatalogEntry("hello"));
  ASSERT_TRUE(raw);
  // The raw read returns the tokenised program without its length word, where the read above gives
  // the listing.
  EXPECT_EQ(raw->Data, testing::ApplesoftHello());

  auto intprog = dsk->GenericReadData("", "intprog.INT");
  ASSERT_TRUE(intprog);
  EXPECT_EQ(Text(intprog->second), "10  PRINT \"HI\"\r\n");

  auto code = dsk->GenericReadData("", "code.BIN");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->first, 0x4000);
  EXPECT_EQ(code->second, data);

  auto text = dsk->GenericReadData("", "text.TXT");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->first, 0);
  // Text has no stored length, so three characters come back as a full sector.
  ASSERT_EQ(text->second.size(), 256u);
  EXPECT_EQ(text->second[0], 'H' | 0x80);

  auto rel = dsk->GenericReadData("", "rel.REL");
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->second, (Bytes{7, 8, 9}));

  // A length beyond the sectors read is cut to them: 4 sectors less the header.
  auto cut = dsk->GenericReadData("", "claim.BIN");
  ASSERT_TRUE(cut);
  // The header and 1000 bytes make 1004, which takes 4 sectors or 1024 bytes; 1020 are left after
  // the header.
  EXPECT_EQ(cut->second.size(), 4u * 256 - 4);

  // The pattern fits both code.BIN and claim.BIN, and a read needs exactly one match.
  auto two = dsk->GenericReadData("", "*.BIN");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().Message, "file not found");
}

TEST(AppleDOS, HostileChainsEnd) {
  DOSDisk d;
  const int k = d.AddFile("LOOP", FileTypeTXT, Bytes(256 * 3, 'z'));
  const int self = d.AddFile("SELF", FileTypeTXT, Bytes(256, 'y'));
  const int far = d.AddFile("FAR", FileTypeTXT, Bytes(256, 'w'));
  // LOOP: a chain of 256 T/S list sectors on tracks 1 to 16, each naming one data sector 122
  // times: 31,232 pairs from a 140 KB image.
  uint8_t* e = d.Slot(k);
  // Read before the slot is redirected, because e[0] and e[1] are what leads to the original T/S
  // list.
  const uint8_t data_t = d.At(e[0], e[1])[12], data_s = d.At(e[0], e[1])[13];
  e[0] = 1;
  e[1] = 0;
  for (int n = 0; n < 256; ++n) {
    uint8_t* ts = d.At(1 + n / 16, n % 16);
    for (int i = 0; i < 122; ++i) {
      ts[12 + 2 * i] = data_t;
      ts[13 + 2 * i] = data_s;
    }
    // The last list gets a 0,0 link, so this chain has no repeat and only the limit on pairs can
    // stop it early.
    ts[1] = static_cast<uint8_t>(n + 1 < 256 ? 1 + (n + 1) / 16 : 0);
    ts[2] = static_cast<uint8_t>(n + 1 < 256 ? (n + 1) % 16 : 0);
  }
  // SELF: a T/S list that points at itself after one pair.
  uint8_t* se = d.Slot(self);
  d.At(se[0], se[1])[1] = se[0];
  d.At(se[0], se[1])[2] = se[1];
  // FAR: a T/S list outside the image.
  d.Slot(far)[0] = 200;
  auto dsk = OpenImage(d.DOSOrder());
  auto loop = dsk->AppleDOSReadFile(*dsk->AppleDOSNamedCatalogEntry("loop"));
  ASSERT_TRUE(loop);
  // Bounded by the image's sectors, not by the chain's claims.
  EXPECT_EQ(loop->Data.size(), 560u * 256);
  auto selfr = dsk->AppleDOSReadFile(*dsk->AppleDOSNamedCatalogEntry("self"));
  ASSERT_TRUE(selfr);
  EXPECT_EQ(selfr->Data.size(), 512u);  // the one pair, then once more through the repeat
  auto farr = dsk->AppleDOSReadFile(*dsk->AppleDOSNamedCatalogEntry("far"));
  ASSERT_FALSE(farr);
  // The error from reading the first list sector comes through the whole read unchanged.
  EXPECT_EQ(farr.error().Message, "Invalid track");
}

// A catalog that links back to its start must neither hang nor list files twice.
TEST(AppleDOS, CatalogChainThatLoopsEnds) {
  DOSDisk d;
  d.AddFile("ONE", FileTypeTXT, Bytes(10, 'a'));
  // The last catalog sector leads back to the first.
  d.At(17, 1)[1] = 17;
  d.At(17, 1)[2] = 15;
  auto dsk = OpenImage(d.DOSOrder());
  auto cat = dsk->AppleDOSGetCatalog("*");
  ASSERT_TRUE(cat);
  // Sectors 15 to 1 hold 15 * 7 = 105 slots, just the limit, so the walk stops before it enters
  // the first sector again.
  EXPECT_EQ(cat->second.size(), 1u);
  auto free_entry = dsk->AppleDOSNextFreeCatalogEntry("NEW");
  EXPECT_TRUE(free_entry);
}

// The bitmap has four bytes for each track from byte 56 on, so 50 tracks fill the sector: 56 + 50
// * 4 = 256. Tracks from 50 up have no bits and must read as not free.
TEST(AppleDOS, BitmapIsBoundedForLargeGeometries) {
  VTOC v;
  v.Data.fill(0xFF);
  EXPECT_TRUE(v.IsTSFree(49, 31));
  EXPECT_FALSE(v.IsTSFree(50, 0));
  EXPECT_FALSE(v.IsTSFree(79, 39));
  v.SetTSFree(200, 5, false);  // no write past the copy
  v.SetTSFree(3, 9, false);
  EXPECT_FALSE(v.IsTSFree(3, 9));
  // Track 3 starts at 56 + 12. Its first byte covers sectors 8 to 15, so sector 9 is bit 1, or
  // 0x02; the next byte covers 0 to 7, where sector 2 is 0x04.
  EXPECT_EQ(v.Data[56 + 12] & 0x02, 0);
  v.SetTSFree(3, 2, false);
  EXPECT_EQ(v.Data[57 + 12] & 0x04, 0);
  // Sets the track and sector counts to 255, far beyond the bitmap. DumpMap has no result to
  // check; it has to return without reading past the data.
  v.Data[52] = 255;
  v.Data[53] = 255;
  v.DumpMap();
}

TEST(AppleDOS, ProbeScoresChainsAndKeepsTheEarlierOrder) {
  DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  auto dsk = OpenImage(d.DOSOrder());
  auto probe = dsk->IsAppleDOS();
  EXPECT_TRUE(probe.Found);
  EXPECT_EQ(probe.Order, SectorOrderDOS33);
  // The volume number stays set after the probe, although Format and Layout are restored.
  EXPECT_EQ(dsk->DOSVolumeID, 254);
  auto block = OpenImage(d.BlockOrder());
  // This order is tried last and ties go to earlier ones, so it must have scored strictly higher
  // than the rest.
  EXPECT_EQ(block->IsAppleDOS().Order, SectorOrderDiversiDOS);
  EXPECT_EQ(block->CatalogSectorOrder, DIVERSE_SECTOR_ORDER);
  EXPECT_EQ(AppleDOSFileTypeFromExt("apl"), FileTypeAPP);
  // An unknown extension falls back to binary.
  EXPECT_EQ(AppleDOSFileTypeFromExt("xyz"), FileTypeBIN);
}

TEST(AppleDOS, UsedBitmapMarksDataSectors) {
  DOSDisk d;
  d.AddFile("A", FileTypeTXT, Bytes(300, 'a'));
  auto dsk = OpenImage(d.DOSOrder());
  auto [used, err] = dsk->AppleDOSUsedBitmap();
  ASSERT_TRUE(err);
  int n = 0;
  for (bool u : used) n += u;
  // 300 bytes need two sectors of 256.
  EXPECT_EQ(n, 2);  // two data sectors; the T/S list is not marked
  // Index 558 is track 34, sector 14.
  EXPECT_TRUE(used[34 * 16 + 14]);
}

}  // namespace
}  // namespace gq::disk
