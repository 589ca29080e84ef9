/*
 * Checks how the disk wrapper identifies, addresses, reads and encodes Apple II disk images.
 * Helper functions build small images in memory with known files, and the tests open them through
 * OpenImage or NewDSKWrapperBin under a chosen name, because the extension can steer
 * identification. Two tests then set Format and Layout by hand, so that sector addressing is
 * checked apart from what identification decided. The size cap set through SetMaxDiskBytes
 * outlives a wrapper, so the test that lowers it has to put it back.
 */
#include "disk/dsk.h"

#include <gtest/gtest.h>

#include "disk/testing/builder.h"
#include "disk/testing/open.h"

namespace gq::disk {
namespace {

using testing::DOSDisk;
using testing::OpenImage;
using testing::ProDOSVolume;
using testing::Text;

// Both files are named HELLO and differ in type, so this image holds a duplicate name. It serves
// tests that identify, hunt or encode; a read by name needs distinct names as in DOS33BlockOrder,
// because the DOS branch of GenericReadData wants exactly one match.
Bytes DOS33WithFiles() {
  DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  d.AddFile("HELLO", FileTypeBIN, testing::BinaryContent(0x2000, Bytes(300, 0x11)));
  return d.DOSOrder();
}

// Distinct names leave one match for data.BIN, which the listing test reads. The block order must
// make identification answer SectorOrderDiversiDOS where DOSOrder gives SectorOrderDOS33.
Bytes DOS33BlockOrder() {
  DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  d.AddFile("DATA", FileTypeBIN, testing::BinaryContent(0x2000, Bytes(300, 0x11)));
  return d.BlockOrder();
}

// Thirteen sectors give 35 * 13 * 256 = 116480 bytes, against 143360 for the 16-sector images.
Bytes DOS32() {
  DOSDisk d(13);
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  return d.DOSOrder();
}

// Holds the same files as ProDOS140Linear in another sector order, so both must list and read
// alike under different layouts. NOTES has 700 bytes, more than one 512-byte block, so reading it
// has to join blocks.
Bytes ProDOS140() {
  ProDOSVolume v;
  v.AddFile(2, "HELLO", 0xFC, testing::ApplesoftHello(), 0x801);
  v.AddFile(2, "NOTES", 0x04, Bytes(700, 'n'));
  return v.DOSOrder();
}

// Also the payload of the 2MG cases that claim 280 blocks: 280 * 512 = 143360 bytes.
Bytes ProDOS140Linear() {
  ProDOSVolume v;
  v.AddFile(2, "HELLO", 0xFC, testing::ApplesoftHello(), 0x801);
  v.AddFile(2, "NOTES", 0x04, Bytes(700, 'n'));
  return v.Linear();
}

// The image size follows from the count: 1600 * 512 = 819200 and 800 * 512 = 409600, the data
// lengths the 2MG cases pass along with it. The leading 2 in AddFile is the block of the volume
// directory, where GenericGetCatalog starts as well.
Bytes ProDOSBlocks(int blocks) {
  ProDOSVolume v(blocks);
  v.AddFile(2, "README", 0x04, Bytes(40, 'r'));
  return v.Linear();
}

// Versions 1, 2 and 3 must come out as DF_RDOS_3, DF_RDOS_32 and DF_RDOS_33, each with its own
// layout.
Bytes RDOS(int version) {
  testing::RDOSDisk d(version);
  d.Add({"GAME", 0xC2, 2, 0x800, 300, 40});
  return d.Image();
}

struct IdCase {
  std::string Label;
  // A function and not the bytes, so that an image is built when its case runs and freed
  // afterwards.
  std::function<Bytes()> Make;
  // The extension matters: the same 143360 zero bytes are DF_NONE as .dsk, DF_DOS_SECTORS_16 as
  // .do and DF_PRODOS as .po.
  std::string Name;
  int Format;
  int Layout;
};

TEST(DSKWrapper, IdentifiesEveryImageKind) {
  // Block-ordered DOS 3.3 must give the same answer as .dsk and as .po, so there the contents
  // outweigh the extension. A bare 800K volume reports SectorOrderDOS33 and a 2MG one
  // SectorOrderProDOSLinear; SectorPosition leaves the sector number unchanged for both, so they
  // address the same bytes. A 2MG header with 280 blocks leads to DF_PRODOS_CUSTOM, not DF_PRODOS.
  const std::vector<IdCase> cases = {
      {"dos33", DOS33WithFiles, "game.dsk", DF_DOS_SECTORS_16, SectorOrderDOS33},
      {"dos33 block order", DOS33BlockOrder, "game.dsk", DF_DOS_SECTORS_16, SectorOrderDiversiDOS},
      {"dos33 block order .po", DOS33BlockOrder, "game.po", DF_DOS_SECTORS_16,
       SectorOrderDiversiDOS},
      {"dos32", DOS32, "old.dsk", DF_DOS_SECTORS_13, SectorOrderDOS33},
      {"prodos dos order", ProDOS140, "x.dsk", DF_PRODOS, SectorOrderDOS33},
      {"prodos block order .po", ProDOS140Linear, "x.po", DF_PRODOS, SectorOrderProDOSLinear},
      {"prodos 800k", [] { return ProDOSBlocks(1600); }, "big.po", DF_PRODOS_800KB,
       SectorOrderDOS33},
      {"2mg 1600", [] { return testing::Wrap2MG(ProDOSBlocks(1600), 1, 1600, 819200); }, "a.2mg",
       DF_PRODOS_800KB, SectorOrderProDOSLinear},
      {"2mg 800", [] { return testing::Wrap2MG(ProDOSBlocks(800), 1, 800, 409600); }, "a.2mg",
       DF_PRODOS_400KB, SectorOrderProDOSLinear},
      {"2mg 280", [] { return testing::Wrap2MG(ProDOS140Linear(), 1, 280, 143360); }, "a.2mg",
       DF_PRODOS_CUSTOM, SectorOrderProDOSLinear},
      {"2mg dos", [] { return testing::Wrap2MG(DOS33WithFiles(), 0, 0, 0); }, "a.2mg",
       DF_DOS_SECTORS_16, SectorOrderDOS33},
      {"pascal",
       [] {
         return testing::PascalImage("BLANK", {{"HELLO.TEXT", 3, 10, 12, 100}});
       },
       "p.dsk", DF_PASCAL, SectorOrderDOS33},
      {"rdos 3", [] { return RDOS(1); }, "r.dsk", DF_RDOS_3, SectorOrderDOS33Alt},
      {"rdos 3.2", [] { return RDOS(2); }, "r.dsk", DF_RDOS_32, SectorOrderDOS32},
      {"rdos 3.3", [] { return RDOS(3); }, "r.dsk", DF_RDOS_33, SectorOrderProDOS},
      {"zeros", [] { return Bytes(143360, 0); }, "z.dsk", DF_NONE, SectorOrderDOS33},
      {"zeros .do", [] { return Bytes(143360, 0); }, "z.do", DF_DOS_SECTORS_16, SectorOrderDOS33},
      {"zeros .po", [] { return Bytes(143360, 0); }, "z.po", DF_PRODOS, SectorOrderProDOS},
      {"2 MB", [] { return Bytes(2 << 20, 0); }, "z.hdv", DF_NONE, SectorOrderDOS33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    auto dsk = OpenImage(c.Make(), c.Name);
    // ASSERT stops the test here, since the checks below dereference the result.
    ASSERT_TRUE(dsk);
    EXPECT_EQ(dsk->Format.ID, c.Format) << dsk->Format.String();
    EXPECT_EQ(dsk->Layout, c.Layout);
  }
}

TEST(DSKWrapper, IdentifiedImagesListAndRead) {
  // Each kind lists its files and reads one through the generic interface.
  struct Case {
    std::string Label;
    Bytes Image;
    std::string Name;
    std::string Path;
    // The name as the catalog shows it, extension included: a file added as NOTES with type 0x04
    // is read as notes.TXT.
    std::string File;
    // The RDOS images list two rows although the helper adds one file, so this is not the number
    // of added files.
    std::size_t Rows;
  };
  const std::vector<Case> cases = {
      {"dos33 block order", DOS33BlockOrder(), "game.dsk", "", "data.BIN", 2},
      {"prodos .po", ProDOS140Linear(), "x.po", "", "notes.TXT", 2},
      {"prodos dos order", ProDOS140(), "x.dsk", "", "notes.TXT", 2},
      {"2mg custom", testing::Wrap2MG(ProDOS140Linear(), 1, 280, 143360), "a.2mg", "", "notes.TXT",
       2},
      {"800k", ProDOSBlocks(1600), "b.po", "", "readme.TXT", 1},
      {"2mg 400k", testing::Wrap2MG(ProDOSBlocks(800), 1, 800, 409600), "c.2mg", "", "readme.TXT",
       1},
      {"rdos 3.2", RDOS(2), "r.dsk", "", "GAME", 2},
      {"rdos 3", RDOS(1), "r.dsk", "", "GAME", 2},
      {"rdos 3.3", RDOS(3), "r.dsk", "", "GAME", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    auto dsk = OpenImage(c.Image, c.Name);
    ASSERT_TRUE(dsk);
    auto cat = dsk->GenericGetCatalog(c.Path, "*");
    ASSERT_TRUE(cat) << cat.error().Message;
    EXPECT_EQ(cat->size(), c.Rows);
    auto read = dsk->GenericReadData(c.Path, c.File);
    ASSERT_TRUE(read) << read.error().Message;
    EXPECT_FALSE(read->second.empty());
  }
}

// The lengths sit one byte beside 116480 and 143360, the 13-sector and 16-sector sizes, plus an
// empty image. The exact size 116480 is then accepted, which shows that the limits are not off by
// one.
TEST(DSKWrapper, RejectsSizesItCannotHold) {
  for (std::size_t n :
       {std::size_t{116479}, std::size_t{116481}, std::size_t{143359}, std::size_t{0}}) {
    auto dsk = NewDSKWrapperBin(nullptr, Bytes(n, 0), "x.dsk");
    ASSERT_FALSE(dsk) << n;
    EXPECT_EQ(dsk.error().Message, "Incorrect disk bytes");
  }
  EXPECT_TRUE(NewDSKWrapperBin(nullptr, Bytes(116480, 0), "x.dsk"));
  // The cap is saved first and restored before the ASSERT, because a failing ASSERT returns at
  // once and would leave the lowered cap to the tests that follow.
  const int64_t cap = MaxDiskBytes();
  SetMaxDiskBytes(200000);
  auto big = NewDSKWrapperBin(nullptr, Bytes(200001, 0), "x.dsk");
  SetMaxDiskBytes(cap);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message, "Incorrect disk bytes");
}

// Expected pointers are (track * 16 + position) * 256. For layout 2, sector 1 sits at position 7,
// so track 3 gives (48 + 7) * 256 = 14080. Sectors 0 and 15 keep their place in every layout
// listed.
TEST(DSKWrapper, SeekPlacesSectorsByLayout) {
  auto dsk = OpenImage(Bytes(143360, 0), "z.dsk");
  ASSERT_TRUE(dsk);
  // A zeroed image opens as DF_NONE, so the 16-sector format is set by hand to fix the bounds that
  // Seek checks.
  dsk->Format = GetDiskFormat(DF_DOS_SECTORS_16);
  struct Case {
    int Layout;
    std::array<int, 16> Positions;
  };
  const std::vector<Case> cases = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {2, {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15}},
      {3, {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
      {5, {0, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15}},
  };
  for (const auto& c : cases) {
    dsk->Layout = c.Layout;
    for (int s = 0; s < 16; ++s) {
      ASSERT_TRUE(dsk->Seek(3, s));
      EXPECT_EQ(dsk->SectorPointer, (3 * 16 + c.Positions[static_cast<std::size_t>(s)]) * 256)
          << "layout " << c.Layout << " sector " << s;
    }
  }
}

// For each format the last valid number must pass and the count itself must fail, for sectors and
// for tracks. Format 6 expects 13 sectors although its SPT is 16, so the sector bound is the USPT
// column of the geometry table.
TEST(DSKWrapper, SectorAndTrackBoundsFollowTheFormat) {
  auto dsk = OpenImage(Bytes(PRODOS_800KB_DISK_BYTES, 0), "z.dsk");
  ASSERT_TRUE(dsk);
  struct Case {
    int ID;
    int Sectors;
    int Tracks;
  };
  for (const Case& c : std::vector<Case>{{1, 13, 35},
                                         {6, 13, 35},
                                         {7, 13, 35},
                                         {2, 16, 35},
                                         {3, 16, 35},
                                         {4, 40, 80},
                                         {9, 20, 80},
                                         {0, 16, 35}}) {
    dsk->Format = GetDiskFormat(c.ID);
    // This layout passes sector numbers through unchanged, so a refusal comes from the format and
    // not from a 16-entry map.
    dsk->Layout = SectorOrderDOS33;
    EXPECT_TRUE(dsk->SetSector(c.Sectors - 1)) << c.ID;
    auto bad = dsk->SetSector(c.Sectors);
    ASSERT_FALSE(bad) << c.ID;
    EXPECT_EQ(bad.error().Message, "Invalid sector");
    EXPECT_TRUE(dsk->SetTrack(c.Tracks - 1)) << c.ID;
    auto badt = dsk->SetTrack(c.Tracks);
    ASSERT_FALSE(badt) << c.ID;
    EXPECT_EQ(badt.error().Message, "Invalid track");
  }
  // The mapped layouts have no place for sector 16 and above, even on 40-sector formats.
  dsk->Format = GetDiskFormat(DF_PRODOS_800KB);
  for (int layout : {2, 3, 5}) {
    dsk->Layout = layout;
    auto r = dsk->Seek(0, 16);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "Invalid sector");
  }
}

TEST(DSKWrapper, SectorsPastTheImageAreRefused) {
  // A 13-sector image that a hint makes 16-sector: late tracks lie past the bytes.
  auto dsk = OpenImage(Bytes(116480, 0), "z.do");
  ASSERT_TRUE(dsk);
  ASSERT_EQ(dsk->Format.ID, DF_DOS_SECTORS_16);
  // Seek checks against the format and not the image length, so it succeeds: (34 * 16 + 15) * 256
  // = 143104, beyond the 116480 bytes present. Read and Write have to catch this themselves.
  ASSERT_TRUE(dsk->Seek(34, 15));
  EXPECT_FALSE(dsk->Read());
  EXPECT_FALSE(dsk->Write(Bytes(256, 1)));
  // A sector outside the image yields the checksum of no bytes, not an error.
  EXPECT_EQ(dsk->ChecksumSector(34, 15), Checksum({}));
  ASSERT_TRUE(dsk->Seek(0, 0));
  EXPECT_TRUE(dsk->Read());
}

// The VTOC of the DOS image is at track 17, sector 0. The pair -1, -1 means not found, and asking
// with 0 sectors or with 40 tracks must give it even though the image has a VTOC.
TEST(DSKWrapper, HuntVTOCAndChecksums) {
  auto dsk = OpenImage(DOS33WithFiles(), "g.dsk");
  ASSERT_TRUE(dsk);
  EXPECT_EQ(dsk->HuntVTOC(35, 16), (std::pair{17, 0}));
  EXPECT_EQ(dsk->HuntVTOC(35, 0), (std::pair{-1, -1}));
  EXPECT_EQ(dsk->HuntVTOC(40, 16), (std::pair{-1, -1}));
  auto zero = OpenImage(Bytes(143360, 0), "z.dsk");
  EXPECT_EQ(zero->ChecksumSector(0, 0),
            "5341e6b2646979a70e57653007a1f310169421ec9bdd9f1a5648f75ade005af1");
  EXPECT_EQ(Checksum({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DSKWrapper, PokeToAscii) {
  struct Case {
    int In;
    bool Alt;
    int Out;
  };
  // Codes with bit 7 set lose it: 0xC1 becomes 0x41. Bits above the low byte can survive, so 0x4C1
  // becomes 0x441, yet 0x5C1 stays as it is. Low codes move up by 0x40, as 0x01 to 0x41, and with
  // Alt set 0x41 moves up to 0x81 as well.
  for (const Case& c : std::vector<Case>{{0xC1, false, 'A'},
                                         {0xA0, false, ' '},
                                         {0xE1, false, 'a'},
                                         {0x41, false, 0x41},
                                         {0x41, true, 0x81},
                                         {0x4C1, false, 0x441},
                                         {0x5C1, false, 0x5C1},
                                         {0x01, false, 'A'},
                                         {0x61, true, 0x61}}) {
    EXPECT_EQ(PokeToAscii(c.In, c.Alt), c.Out) << c.In;
  }
}

TEST(DSKWrapper, TwoMGHeaderClaimsAreChecked) {
  // Data length 0 takes the rest of the file.
  auto a = OpenImage(testing::Wrap2MG(DOS33WithFiles(), 0, 0, 0), "a.2mg");
  EXPECT_EQ(a->Format.ID, DF_DOS_SECTORS_16);
  EXPECT_EQ(a->Data.size(), 143360u);
  // A data length beyond the file is no 2MG image.
  auto b = OpenImage(testing::Wrap2MG(DOS33WithFiles(), 0, 0, 819200), "a.2mg");
  EXPECT_NE(b->Data.size(), 143360u);
  // An offset near 4 GiB does not wrap.
  auto c = testing::Wrap2MG(DOS33WithFiles(), 0, 0, 143360);
  // Bytes 24 to 27 are the little-endian data offset. In 32-bit arithmetic 0xFFFFFFFF + 143360
  // would wrap to 143359 and seem to fit in the file.
  c[24] = 0xFF, c[25] = 0xFF, c[26] = 0xFF, c[27] = 0xFF;
  auto cw = OpenImage(c, "c.2mg");
  // A refused header is not stripped: Data is the whole file, 64 + 143360 = 143424 bytes.
  EXPECT_EQ(cw->Data.size(), c.size());
  // Nibble images (format 2) are not taken.
  auto d = OpenImage(testing::Wrap2MG(DOS33WithFiles(), 2, 0, 143360), "d.2mg");
  EXPECT_EQ(d->Data.size(), 143424u);
  // A custom volume that claims more blocks than the image holds is refused.
  auto e = OpenImage(testing::Wrap2MG(ProDOS140Linear(), 1, 300, 143360), "e.2mg");
  // 300 blocks would need 153600 bytes, and the image has 143360.
  EXPECT_NE(e->Format.ID, DF_PRODOS_CUSTOM);
  // The changes to the inner image land in the caller's bytes.
  auto f = OpenImage(testing::Wrap2MG(ProDOS140Linear(), 1, 280, 143360), "f.2mg");
  ASSERT_TRUE(f->PRODOSWrite(7, Bytes(512, 0x5A)));
  // Block 7 starts at 7 * 512 = 3584 in the volume and 64 bytes later in the file, because Data is
  // a view into Store behind the header.
  EXPECT_EQ((*f->Store)[64 + 7 * 512], 0x5A);
  Header2MG h;
  auto raw = testing::Wrap2MG(Bytes(143360, 0), 1, 65536, 0);
  h.SetData(raw);
  // 65536 does not fit in 16 bits, so this fails if the block count is read as a short field.
  EXPECT_EQ(h.GetProDOSBlocks(), 65536u);
  EXPECT_EQ(h.GetID(), "2IMG");
  EXPECT_EQ(h.GetCreatorID(), "TEST");
}

TEST(DSKWrapper, TwoMGHeadersAreUnwrappedOnce) {
  // A header whose data starts at 0 names its own bytes: the image is opened as one level.
  for (uint32_t kind : {0u, 1u}) {
    Bytes self = kind == 0 ? DOS33WithFiles() : ProDOS140Linear();
    // Wrapping no data yields a bare header, which is laid over the start of the image so that the
    // length stays 143360.
    const Bytes head = testing::Wrap2MG({}, kind, 280, 143360);
    std::copy(head.begin(), head.end(), self.begin());
    // Clears the data offset, so the header describes an image that begins with the header itself.
    std::fill(self.begin() + 24, self.begin() + 28, 0);
    auto dsk = OpenImage(self, "self.2mg");
    ASSERT_TRUE(dsk) << kind;
    EXPECT_EQ(dsk->Data.size(), 143360u) << kind;
    // Comparing addresses shows that Data begins at the first byte of Store and is not a copy.
    EXPECT_EQ(dsk->Data.data(), dsk->Store->data()) << kind;
  }
  // A 2MG file inside a 2MG file keeps its inner header as data.
  Bytes inner = DOS33WithFiles();
  const Bytes head = testing::Wrap2MG({}, 0, 0, 143360);
  std::copy(head.begin(), head.end(), inner.begin());
  std::fill(inner.begin() + 24, inner.begin() + 28, 0);
  auto nested = OpenImage(testing::Wrap2MG(inner, 0, 0, 143360), "nested.2mg");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->Format.ID, DF_DOS_SECTORS_16);
  // One level is removed: Data starts right behind the outer 64 bytes, and its first four bytes
  // are still the inner magic.
  EXPECT_EQ(nested->Data.data(), nested->Store->data() + 64);
  EXPECT_EQ(Text(Bytes(nested->Data.begin(), nested->Data.begin() + 4)), "2IMG");
}

TEST(DSKWrapper, ProbesLeaveFormatAndLayout) {
  for (auto image : {DOS33WithFiles(), ProDOS140Linear(), Bytes(143360, 0), Bytes(116480, 0)}) {
    auto dsk = OpenImage(image, "x.dsk");
    // Taken before the probes run. The defaulted comparison covers the ID and the four custom
    // geometry fields, so a probe that disturbs either is noticed.
    const DiskFormat f = dsk->Format;
    const int l = dsk->Layout;
    (void)dsk->IsAppleDOS();
    (void)dsk->IsProDOS();
    EXPECT_EQ(dsk->Format, f);
    EXPECT_EQ(dsk->Layout, l);
  }
}

// Keeps the nibbles in a plain array, and counts nothing despite its name. The 0x55 fill differs
// from zero, so a store that was zeroed can be told from one that was never written. Offsets are
// not checked and must lie within 0 to DISK_NIBBLE_LENGTH - 1.
class CountingNibbler : public Nibbler {
 public:
  Bytes Store = Bytes(DISK_NIBBLE_LENGTH, 0x55);
  uint8_t GetNibble(int offset) override { return Store[static_cast<std::size_t>(offset)]; }
  void SetNibble(int offset, uint8_t value) override {
    Store[static_cast<std::size_t>(offset)] = value;
  }
};

TEST(DSKWrapper, IdentificationFillsAnAttachedNibbleStore) {
  auto store = std::make_shared<CountingNibbler>();
  auto dsk = NewDSKWrapperBin(store, DOS33WithFiles(), "g.dsk");
  ASSERT_TRUE(dsk);
  // Nobody has called Nibblize yet, so the store must have been filled while the wrapper was being
  // made.
  EXPECT_EQ(store->Store, (*dsk)->Nibblize());
  EXPECT_EQ((*dsk)->GetNibbles(), store->Store);
  // An 800K volume gives zero nibbles.
  auto big = NewDSKWrapperBin(store, ProDOSBlocks(1600), "b.po");
  ASSERT_TRUE(big);
  EXPECT_EQ(store->Store, Bytes(DISK_NIBBLE_LENGTH, 0));
  // Without a store nothing is kept and GetNibbles answers zeros.
  auto none = OpenImage(DOS33WithFiles());
  EXPECT_EQ(none->GetNibbles(), Bytes(DISK_NIBBLE_LENGTH, 0));
}

}  // namespace
}  // namespace gq::disk
