/*
 * Tests for the Pascal and RDOS readers and for the BASIC listings. Builders lay out small disks
 * with chosen directory entries, OpenImage detects their format, and the catalog, read and bitmap
 * calls are checked against the same entries. Many entries are wrong on purpose, such as files
 * that run past the disk or end before they start, and fix what the readers answer then. The
 * listing tests need no disk and pass token bytes straight to the converters.
 */
#include <gtest/gtest.h>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/open.h"

namespace gq::disk {
namespace {

using testing::OpenImage;
using testing::PascalImage;
using testing::RDOSDisk;

// Keeps the catalog's order, so a comparison checks the sequence of the files as well as which
// ones matched.
std::vector<std::string> PascalNames(const std::vector<PascalFileEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.GetName());
  return out;
}

TEST(Pascal, RecognisesVolumeNames) {
  // Taken is the name that comes back, which can be shorter than the one written when that
  // contains a zero byte.
  struct Case {
    std::string Name;
    bool Found;
    std::string Taken;
  };
  // Eight characters are too many and a colon is not allowed. The last two names are built with an
  // explicit length, because a plain literal would stop at the zero byte.
  for (const Case& c : std::vector<Case>{{"BLANK", true, "BLANK"},
                                         {"ABCDEFGH", false, ""},
                                         {"AB:C", false, ""},
                                         {std::string("AB\0D", 4), true, "AB"},
                                         {std::string("\0BC", 3), true, ""}}) {
    auto dsk = OpenImage(PascalImage(c.Name, {}), "p.dsk");
    // IsPascal reads the header block through whatever Layout is set and does not choose one
    // itself, so the test fixes it.
    dsk->Layout = SectorOrderDOS33;
    auto [found, name] = dsk->IsPascal();
    EXPECT_EQ(found, c.Found) << c.Name;
    EXPECT_EQ(name, c.Taken) << c.Name;
    // This holds for the refused names too: the probe leaves the block format behind whatever its
    // answer.
    EXPECT_EQ(dsk->Format.ID, DF_PRODOS);
  }
}

TEST(Pascal, CatalogPatternsMatchAnywhere) {
  // Each entry gives name, type, first block, the block after the last, and the bytes used in the
  // last block. SYSTEM.APPLE takes blocks 10 and 11, so its size is 512 + 100 = 612.
  auto dsk = OpenImage(PascalImage("WORK", {{"SYSTEM.APPLE", 2, 10, 12, 100},
                                            {"HELLO.TEXT", 3, 12, 14, 512},
                                            {"FOO", 5, 14, 15, 10},
                                            {"FOOBAR", 5, 15, 16, 10},
                                            {"FAR", 5, 16, 400, 10}}),
                       "p.dsk");
  ASSERT_EQ(dsk->Format.ID, DF_PASCAL);
  struct Case {
    std::string Pattern;
    std::vector<std::string> Names;
  };
  // Patterns ignore case and may match in the middle of a name: "a" finds FOOBAR, and "FOO" finds
  // it as well.
  for (const Case& c :
       std::vector<Case>{{"a", {"SYSTEM.APPLE", "FOOBAR", "FAR"}},
                         {"*.text", {"HELLO.TEXT"}},
                         {"?", {"SYSTEM.APPLE", "HELLO.TEXT", "FOO", "FOOBAR", "FAR"}},
                         {"FOO", {"FOO", "FOOBAR"}}}) {
    auto cat = dsk->PascalGetCatalog(c.Pattern);
    ASSERT_TRUE(cat) << c.Pattern;
    EXPECT_EQ(PascalNames(*cat), c.Names) << c.Pattern;
  }
  // An unclosed bracket is an error here, whereas the RDOS catalog answers a bad pattern with an
  // empty list.
  EXPECT_FALSE(dsk->PascalGetCatalog("[a"));
  auto rows = dsk->GenericGetCatalog("", "*");
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].Size, 612);
  EXPECT_EQ((*rows)[1].Size, 1024);  // 512 bytes used in the last block
  EXPECT_EQ((*rows)[1].Type, "Pascal Text");
  auto sys = dsk->GenericReadData("", "SYSTEM.APPLE");
  ASSERT_TRUE(sys);
  ASSERT_EQ(sys->second.size(), 612u);
  // The bytes carry their block's number: byte 0 comes from block 10 and byte 611 from block 11,
  // which shows that both were read in order.
  EXPECT_EQ(sys->second[0], 10);
  EXPECT_EQ(sys->second[611], 11);
  // FAR is listed, but its end at 400 lies beyond the 280 blocks of the disk, so it reads as
  // empty.
  auto far = dsk->GenericReadData("", "FAR");
  ASSERT_TRUE(far);
  EXPECT_TRUE(far->second.empty());
  // "FOO" also matches FOOBAR in the catalog above, and a read by that name is expected to fail.
  auto two = dsk->GenericReadData("", "FOO");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().Message, "file not found");
  auto [used, err] = dsk->PascalUsedBitmap();
  ASSERT_TRUE(err);
  EXPECT_TRUE(used[10]);
  EXPECT_FALSE(used[2]);
  // 399 % 280 is 119, the block where FAR's last block would land if numbers wrapped around. It
  // has to stay clear.
  EXPECT_FALSE(used[399 % 280]);
}

TEST(Pascal, HostileDirectories) {
  // The header claims 500 files in a directory of four blocks: only the records that fit are read.
  auto dsk = OpenImage(PascalImage("WORK", {{"A", 2, 10, 11, 1}}, 6, 500), "p.dsk");
  auto cat = dsk->PascalGetCatalog("*");
  ASSERT_TRUE(cat);
  // Blocks 2 to 5 hold 2048 bytes, or 78 whole records of 26. One is the volume header, which
  // leaves 77, and "*" matches each of them although only one file was added.
  EXPECT_EQ(cat->size(), 77u);
  // Both sides of the size check: 1 - 2 is negative, and 35 - 2 = 33 is over the limit.
  for (int next : {1, 35}) {
    auto bad = OpenImage(PascalImage("WORK", {}, next), "p.dsk");
    // The block reader works out the blocks per track from Format, so the test sets it and does
    // not depend on what detection made of the damaged header.
    bad->Format = GetDiskFormat(DF_PASCAL);
    auto r = bad->PascalGetCatalog("*");
    ASSERT_FALSE(r) << next;
    EXPECT_EQ(r.error().Message, "Directory appears corrupt");
  }
  // An entry that ends before it starts reads as empty.
  auto back = OpenImage(PascalImage("WORK", {{"BACK", 2, 20, 10, 100}}), "p.dsk");
  auto r = back->GenericReadData("", "BACK");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->second.empty());
  EXPECT_EQ(PascalTypeString(0), "ASCII Text");
  EXPECT_EQ(PascalTypeExt(0x8002), "UNK");
  EXPECT_EQ(PascalTypeString(0x8002), "Unknown");
}

TEST(RDOS, CatalogAndReads) {
  // The loop values are the RDOSFormat values themselves, as the assertion after opening shows.
  // Only version 3 has 16 sectors per track; the others have 13.
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    RDOSDisk d(version);
    const int spt = version == 3 ? 16 : 13;
    // Starts in the last sector of track 4, number 64 or 79, so its three sectors cross into track
    // 5.
    d.Add({"ABC", 0xC2, 3, 0x800, 600, spt * 5 - 1});
    d.Add({"TEXTFILE", 0xD4, 1, 0x1234, 3, 100});
    d.Add({"PROG", 0xC1, 1, 0x801, 12, 101});
    // A deleted entry in the middle of the catalog: it must not be listed, and it must not hide
    // the entries after it.
    std::array<uint8_t, 32> dead{};
    dead[0] = 0x80;
    dead[24] = 0xC2;
    d.AddRaw(dead);
    // Starts five sectors before the end of the disk but claims ten. It is listed, yet can be
    // neither read nor marked as used.
    d.Add({"FARAWAY", 0xC2, 10, 0, 100, spt * 35 - 5});
    // An entry of zeros ends the catalog, so HIDDEN behind it must not appear.
    std::array<uint8_t, 32> end{};
    d.AddRaw(end);
    d.Add({"HIDDEN", 0xC2, 1, 0, 10, 102});
    // Text is stored with the top bit set; reading clears it, so 8D comes back as 0D.
    uint8_t* t = d.SectorN(100);
    t[0] = 'H' | 0x80;
    t[1] = 'I' | 0x80;
    t[2] = 0x8D;
    auto prog = testing::ApplesoftHello();
    std::copy(prog.begin(), prog.end(), d.SectorN(101));
    auto dsk = OpenImage(d.Image(), "r.dsk");
    ASSERT_EQ(dsk->RDOSFormat, version);

    auto cat = dsk->RDOSGetCatalog("*");
    ASSERT_TRUE(cat);
    std::vector<std::string> names;
    for (const auto& e : *cat) names.push_back(e.Name());
    // The builder's own system file comes first, so the added files start at index 1: ABC is 1,
    // PROG is 3 and FARAWAY is 4.
    EXPECT_EQ(names, (std::vector<std::string>{
                         version == 3 ? "RDOS 3.3 SYSTEM.BIN" : "RDOS 2.1 SYSTEM.BIN", "ABC.BIN",
                         "TEXTFILE.TXT", "PROG.APL", "FARAWAY.BIN"}));
    EXPECT_EQ((*cat)[1].NameUnadorned(), "ABC");
    EXPECT_EQ(dsk->RDOSGetCatalog("a?c*")->size(), 1u);
    EXPECT_EQ(dsk->RDOSGetCatalog("(")->size(), 0u);

    auto abc = dsk->RDOSReadFile((*cat)[1]);
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->first, 0x800);
    ASSERT_EQ(abc->second.size(), 600u);
    // Three consecutive sector numbers across a track boundary.
    EXPECT_EQ(abc->second[0], static_cast<uint8_t>(spt * 5 - 1));
    EXPECT_EQ(abc->second[256], static_cast<uint8_t>(spt * 5));
    // Byte 599 is byte 87 of the third sector, the last one the length of 600 allows.
    EXPECT_EQ(abc->second[599], static_cast<uint8_t>(spt * 5 + 1));

    auto text = dsk->GenericReadData("", "textfile");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->second, (Bytes{'H', 'I', 0x0D}));
    auto p = dsk->RDOSReadFile((*cat)[3]);
    ASSERT_TRUE(p);
    EXPECT_EQ(testing::Text(p->second), " 10  PRINT \"HI\"\r\n");
    auto far = dsk->RDOSReadFile((*cat)[4]);
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->second.empty());
    auto [used, err] = dsk->RDOSUsedBitmap();
    EXPECT_TRUE(used[static_cast<std::size_t>(spt * 5)]);
    // The last sector lies inside FARAWAY's claimed range. It would be set if such entries were
    // clipped to the disk.
    EXPECT_FALSE(used[static_cast<std::size_t>(spt * 35 - 1)]);
  }
}

TEST(RDOS, SignaturesAndUnknownVersions) {
  RDOSDisk d(3);
  auto image = d.Image();
  auto dsk = OpenImage(image, "r.dsk");
  EXPECT_EQ(dsk->IsRDOS(), (std::pair{true, int{RDOS_33}}));
  // The same bytes in a 13-sector image are not RDOS.
  Bytes small(116480, 0);
  // Moves the signature from 16 * 256 to 13 * 256, where a 13-sector image is searched. It is
  // found there but belongs to the 16-sector version, so the answer is no.
  std::copy_n(image.begin() + 4096, 6, small.begin() + 3328);
  auto s = OpenImage(small, "s.dsk");
  EXPECT_FALSE(s->IsRDOS().first);
  // Without a version the used map and raw read answer empty.
  s->RDOSFormat = RDOS_Unknown;
  EXPECT_TRUE(s->RDOSUsedBitmap().first.empty());
  auto raw = s->RDOSReadFileRaw(RDOSFileDescriptor{});
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->empty());
  EXPECT_EQ(RDOSFormatString(RDOS_32), "RDOS32");
  EXPECT_EQ(RDOSFormatString(9), "Unknown");
  EXPECT_EQ(RDOSTypeExt(7), "UNK");
}

TEST(BasicListings, DetokenisesBothDialects) {
  // Fn is the converter to run, so both dialects share one table and one loop.
  struct Case {
    std::string Label;
    Bytes (*Fn)(std::span<const uint8_t>);
    Bytes In;
    std::string Out;
  };
  const std::vector<Case> cases = {
      {"applesoft hello", ApplesoftDetoks, testing::ApplesoftHello(), " 10  PRINT \"HI\"\r\n"},
      {"applesoft no final link",
       ApplesoftDetoks,
       {0x0C, 0x08, 0x0A, 0x00, 0xBA, '"', 'H', 'I', '"', 0x00},
       " 10  PRINT \"HI\"\r\n"},
      {"applesoft code 255",
       ApplesoftDetoks,
       {0x0C, 0x08, 0x14, 0x00, 0xFF, 'X', 0x00, 0x00, 0x00},
       " 20  ERROR X\r\n"},
      {"applesoft rem",
       ApplesoftDetoks,
       {0x0C, 0x08, 0x1E, 0x00, 0xB2, 'a', 13, 'b', 0x00, 0x00, 0x00},
       " 30  REM a*b\r\n"},
      {"applesoft short", ApplesoftDetoks, {0x01}, "\r\n"},
      {"integer hello", IntegerDetoks, testing::IntegerHello(), "10  PRINT \"HI\"\r\n"},
      {"integer x=1",
       IntegerDetoks,
       {0x08, 0x05, 0x00, 0xD8, 22, 0xB1, 0x01, 0x00, 0x01, 0x00},
       "5 X=1\r\n"},
      {"integer rem",
       IntegerDetoks,
       {0x0A, 0x07, 0x00, 93, 'a' | 0x80, ' ' | 0x80, 'B' | 0x80, 0x01, 0x00},
       "7 REM a B\r\n"},
      {"integer short", IntegerDetoks, {}, "\r\n"},
      {"integer cut number", IntegerDetoks, {0x08, 0x05, 0x00, 0xB1, 0x01}, "5 "},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::Text(c.Fn(c.In)), c.Out) << c.Label;
  EXPECT_EQ(StripText(Bytes{0xC8, 0xC9, 0x8D}), (Bytes{0x48, 0x49, 0x0D}));
  EXPECT_EQ(ApplesoftTokens().at(0xAF), "&");
  // Missing codes are tested with contains, since at would throw for them.
  EXPECT_FALSE(ApplesoftTokens().contains(0xEB));
  EXPECT_EQ(ApplesoftTokens().at(0xEA), "MID$");
  EXPECT_FALSE(IntegerTokens().contains(0x01));
  // Codes 7 and 8 both spell RUN, so the text alone does not give back the Integer code.
  EXPECT_EQ(IntegerTokens().at(0x07), "RUN");
  EXPECT_EQ(IntegerTokens().at(0x08), "RUN");
  EXPECT_EQ(IntegerTokens().at(97), "PRINT");
  EXPECT_EQ(IntegerTokens().at(127), "IN#");
  EXPECT_EQ(IntegerTokens().size(), 127u);
  EXPECT_EQ(ApplesoftReverse().at("PRINT"), 0xBA);
  EXPECT_EQ(Identity().at("99b900080a0a0a990008c8d0f4a62ba9098527adcc03854184408a4a4a4a4a09").ID,
            DF_DOS_SECTORS_13);
}

}  // namespace
}  // namespace gq::disk
