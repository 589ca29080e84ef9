/*
 * Exercises the WOZ 1 reader from raw bytes to a finished sector image. A DOS disk built in memory
 * is nibblized into 35 tracks, packed into a WOZ file by the test builder and opened through a
 * string stream; the tests then look at chunks, single bits, extracted nibbles and the converted
 * disk. WozOptions bends one or more parts of the built file, so a refusal can be tied to a known
 * deviation. Where a test writes to an image, later checks in it rely on those writes, so their
 * order matters.
 */
#include "core/hardware/apple2/woz/woz.h"

#include <gtest/gtest.h>

#include <sstream>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/woz_builder.h"

namespace gq::woz {
namespace {

using disk::testing::WozOptions;

Result<std::shared_ptr<WOZImage>> OpenWoz(const Bytes& file) {
  std::istringstream in(std::string(file.begin(), file.end()));
  return NewWOZImage(in, nullptr);
}

// The 35 tracks of a DOS 3.3 image in the one-track layout.
std::vector<Bytes> TracksOf(disk::DSKWrapper& dsk) {
  // NibblizeTrack returns a pair, and only its nibbles are kept. Element t of the result is track
  // t, which the tests reach through quarter track 4 * t.
  std::vector<Bytes> out;
  for (int t = 0; t < 35; ++t) out.push_back(dsk.NibblizeTrack(t).first);
  return out;
}

std::shared_ptr<disk::DSKWrapper> SampleDisk() {
  disk::testing::DOSDisk d;
  d.AddFile("HELLO", disk::FileTypeAPP,
            disk::testing::ProgramContent(disk::testing::ApplesoftHello()));
  auto dsk = disk::NewDSKWrapperBin(nullptr, d.DOSOrder(), "s.dsk");
  return *dsk;
}

// The result counts from the start of b even when from is set, and it equals b.size() when the
// pattern is absent. from must not exceed b.size(), since it is added to the iterator unchecked.
std::size_t Find(const Bytes& b, std::initializer_list<uint8_t> pattern, std::size_t from = 0) {
  auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), pattern.begin(),
                        pattern.end());
  return static_cast<std::size_t>(it - b.begin());
}

TEST(WOZImage, OpensAndValidates) {
  auto dsk = SampleDisk();
  const Bytes file = disk::testing::WOZ1Image(TracksOf(*dsk));
  auto img = OpenWoz(file);
  ASSERT_TRUE(img) << img.error().Message;
  EXPECT_EQ((*img)->GetSize(), static_cast<int64_t>(file.size()));
  ASSERT_TRUE((*img)->INFO && (*img)->TMAP && (*img)->TRKS);
  // The creator is a fixed field of 32 bytes filled up with spaces, so the trailing blanks belong
  // to the expected text.
  EXPECT_EQ((*img)->INFO->String(), "5.25 inch floppy created by gyroquill test                  ");
  EXPECT_TRUE((*img)->WriteProtected());
  EXPECT_EQ((*img)->GetOptimalBitTiming(), 32);

  struct Bad {
    std::string Label;
    Bytes File;
  };
  WozOptions zero;
  zero.ZeroCRC = true;
  Bytes flipped = file;
  // One changed bit behind the 12-byte header leaves the magic intact but no longer agrees with
  // the stored CRC.
  flipped[500] ^= 1;
  // Five different causes share one message. The short file has 11 bytes, one less than the header
  // with its magic and CRC, and the empty one checks that no header byte is read from nothing.
  const std::vector<Bad> bad = {
      {"crc 0", disk::testing::WOZ1Image(TracksOf(*dsk), zero)},
      {"woz 2", disk::testing::WOZ2Image(TracksOf(*dsk))},
      {"flipped", flipped},
      {"short", Bytes(file.begin(), file.begin() + 11)},
      {"empty", {}},
  };
  for (const auto& b : bad) {
    auto r = OpenWoz(b.File);
    ASSERT_FALSE(r) << b.Label;
    EXPECT_EQ(r.error().Message, "Not a valid WOZ image") << b.Label;
  }
  // A buffer that is large enough is used as it is.
  auto buffer = std::make_shared<memory::MemByteSlice>(Bytes(file.size() + 10, 0));
  std::istringstream in(std::string(file.begin(), file.end()));
  auto same = NewWOZImage(in, buffer);
  ASSERT_TRUE(same);
  // This compares pointers, not contents: the image must hold the very buffer that was passed in,
  // although it is 10 bytes longer than the file.
  EXPECT_EQ((*same)->GetData(), buffer);
}

// The file carries a repeated INFO, a chunk of size 0 and one that claims more bytes than are
// left. The later INFO wins, the empty chunk is passed over without ending the walk, and the
// oversized one is not recorded, while TRKS is still found.
TEST(WOZImage, ChunkWalkKeepsWhatFits) {
  auto dsk = SampleDisk();
  const auto tracks = TracksOf(*dsk);
  WozOptions o;
  o.TwoInfo = true;
  o.ZeroSizeChunk = true;
  o.OversizeChunk = true;
  auto img = OpenWoz(disk::testing::WOZ1Image(tracks, o));
  ASSERT_TRUE(img);
  EXPECT_EQ((*img)->INFO->Creator().substr(0, 6), "second");
  EXPECT_FALSE((*img)->Chunks.contains("NONE"));
  ASSERT_TRUE((*img)->Chunks.contains("META"));
  EXPECT_EQ((*img)->Chunks["META"].Size, 4u);
  EXPECT_FALSE((*img)->Chunks.contains("WRIT"));
  EXPECT_TRUE((*img)->TRKS.has_value());
  // The walk may end exactly at the end of the buffer.
  (*img)->Ptr = (*img)->Data->Len() - 1;
  EXPECT_TRUE((*img)->movePtr(1));
  EXPECT_FALSE((*img)->movePtr(1));
  EXPECT_EQ((*img)->movePtr(1).error().Message, "Out of data");
  // Ptr must still stand at Len() here, so this step aims at -1 and is refused. Had the two
  // refused moves shifted Ptr to Len() + 2, the target would be 1 and the move would succeed.
  EXPECT_FALSE((*img)->movePtr(-(*img)->Data->Len() - 1));
}

// INFO is cut to 20 bytes, but the creator needs bytes 5 to 36, so it reads as empty and setting
// it must write nothing. Conversion treats such an INFO as if there were none.
TEST(WOZImage, ShortChunksAreNotReadPast) {
  auto dsk = SampleDisk();
  WozOptions o;
  o.InfoLength = 20;
  o.TmapLength = 100;
  auto img = OpenWoz(disk::testing::WOZ1Image(TracksOf(*dsk), o));
  ASSERT_TRUE(img);
  EXPECT_EQ((*img)->INFO->Creator(), "");
  (*img)->INFO->SetCreator("x");
  // Two kinds of miss give different answers: 120 is a legal quarter track behind the 100 bytes
  // present and reads as unmapped, 0xFF, while 160 lies outside the map's range of 0 to 159 and
  // reads as 0.
  EXPECT_EQ((*img)->TMAP->GetTrackPointer(120), 0xFF);
  EXPECT_EQ((*img)->TMAP->GetTrackPointer(160), 0);
  (*img)->TMAP->SetTrackPointer(150, 3);
  auto conv = (*img)->ConvertToDSK();
  ASSERT_FALSE(conv);
  EXPECT_EQ(conv.error().Message, "WOZ image has no INFO chunk");
}

TEST(WOZImage, TracksAndBits) {
  auto dsk = SampleDisk();
  WozOptions o;
  o.Unmapped = {8};
  // Quarter track 100 is sent to record 40, although the image is built from 35 tracks, so the map
  // entry is valid but the record is not there.
  o.ExtraMap = {{100, 40}};
  auto tracks = TracksOf(*dsk);
  auto img = OpenWoz(disk::testing::WOZ1Image(tracks, o));
  ASSERT_TRUE(img);
  WOZImage& w = **img;
  auto [empty, count] = w.Load525QTrack(8);
  EXPECT_EQ(empty.size(), 6400u);
  // 6400 bytes of 8 bits make the 51200 positions of an empty track.
  EXPECT_EQ(count, 51200);
  EXPECT_EQ(std::count(empty.begin(), empty.end(), 0), 6400);
  // A record beyond TRKS gives an empty track as well.
  EXPECT_EQ(w.Load525QTrack(100).second, 51200);
  // Quarter tracks outside the map get pointer 0, so they land on record 0. Comparing the data
  // addresses shows that both tracks view the same bytes and are not copies.
  for (int q : {160, -1}) {
    w.Load525QTrack(q);
    EXPECT_EQ(w.Track->Data.data(), w.TRKS->GetTrack(0)->Data.data());
  }
  const int bits = w.BitCount();
  EXPECT_GT(bits, 0);
  // Positions wrap at the bit count, as the track is a ring: bits is position 0 again and bits + 9
  // is position 9.
  EXPECT_EQ(w.ReadBit(bits), w.ReadBit(0));
  EXPECT_EQ(w.ReadBit(bits + 9), w.ReadBit(9));
  w.Track->WriteBit(0, 0);
  w.Track->WriteBit(5, 1);
  EXPECT_EQ(w.Track->mMin, 5);
  EXPECT_EQ(w.Track->mMax, 5);
  EXPECT_TRUE(w.Track->Modified);
  EXPECT_EQ(w.ReadBit(5), 1);
  // Writes through the track reach the image; the CRC follows only on request.
  EXPECT_FALSE(w.IsValid());
  w.UpdateCRC32();
  EXPECT_TRUE(w.IsValid());
  w.AdvanceN(bits + 3);
  EXPECT_EQ(w.BitPtr, 3);
  // A claimed bit count past the stream, and one of 0.
  w.Track->SetBitCount(65535);
  // The claimed 65535 bits are limited to kMaxBitCount in use, and the claimed byte count below is
  // cut to the stream size, so neither can lead a read out of the record.
  EXPECT_EQ(w.Track->UsableBits(), kMaxBitCount);
  (void)w.ReadBit(60000);
  w.Track->SetBytesUsed(65535);
  EXPECT_EQ(w.Track->BitStream().size(), static_cast<std::size_t>(kBitStreamSize));
  w.Track->SetBitCount(0);
  EXPECT_EQ(w.ReadBit(7), 0);
  w.Advance();
  w.WriteBit(3, 1);
  // w.Track is record 0 since the loop above, so its bit count of 0 now stands in the image itself
  // and this new load meets it.
  EXPECT_EQ(w.Load525QTrack(0).second, 51200);  // a record without bits reads as empty

  w.INFO->SetCreator(std::string(40, 'c'));
  EXPECT_EQ(w.INFO->Creator(), std::string(32, 'c'));
  w.INFO->SetCreator("abc");
  EXPECT_EQ(w.INFO->Creator(), "abc" + std::string(29, ' '));
  // Only the value 1 means write protected, so a 2 in that byte reads as false.
  w.INFO->Chunk.Data[2] = 2;
  EXPECT_FALSE(w.WriteProtected());
  w.SetWriteProtected(true);
  EXPECT_TRUE(w.WriteProtected());
  auto e = NewEmptyTrack();
  EXPECT_EQ(e->BitCount(), 51200);
  EXPECT_EQ(e->BytesUsed(), 6400);
  EXPECT_EQ(e->SplicePoint(), 0);
  EXPECT_EQ(WOZDiskTypeString(2), "3.5 inch floppy");
  EXPECT_EQ(WOZDiskTypeString(7), "Unknown");
  // The new chunk is written over bytes of the loaded image, so it comes after the checks that
  // need them.
  auto chunk = w.NewChunk(20, 4, "ABCD");
  EXPECT_EQ(chunk.Data.size(), 4u);
  EXPECT_EQ(w.Data->Get(20), 'A');
}

// Tracks shorter than the standard 6656 nibbles are filled up with FF just before the first D5 AA
// 96. That prologue is therefore required: a track without one, or with only the 13-sector form D5
// AA B5, gives an error.
TEST(WOZDecode, ExtractTrackNibbles) {
  auto dsk = SampleDisk();
  // A WOZ 1 record holds at most 6,646 bytes of bits: every track is short and is padded.
  Bytes shortish(6400, 0xFE);
  shortish[100] = 0xD5, shortish[101] = 0xAA, shortish[102] = 0x96;
  Bytes nosync(6400, 0xFE);
  Bytes sync13 = nosync;
  sync13[10] = 0xD5, sync13[11] = 0xAA, sync13[12] = 0xB5;
  Bytes longest(6646, 0x97);
  longest[0] = 0xD5, longest[1] = 0xAA, longest[2] = 0x96;
  auto img = OpenWoz(disk::testing::WOZ1Image({shortish, nosync, sync13, longest}));
  ASSERT_TRUE(img);
  auto t0 = (*img)->TRKS->GetTrack(0)->ExtractTrackNibbles();
  ASSERT_TRUE(t0);
  ASSERT_EQ(t0->size(), 6656u);
  // The nibbles before the prologue, 256 bytes of FF, then the prologue and the rest.
  EXPECT_EQ(Find(*t0, {0xD5, 0xAA, 0x96}), 100u + 256);
  EXPECT_EQ(Bytes(t0->begin() + 100, t0->begin() + 356), Bytes(256, 0xFF));
  for (int n : {1, 2}) {
    auto r = (*img)->TRKS->GetTrack(n)->ExtractTrackNibbles();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "could not sync to standard length bytes");
  }
  auto t3 = (*img)->TRKS->GetTrack(3);
  auto longest_nibbles = t3->ExtractTrackNibbles();
  ASSERT_TRUE(longest_nibbles);
  // The track has 6656 - 6646 = 10 nibbles too few and its prologue is at 0, so the padding opens
  // the result.
  EXPECT_EQ(Bytes(longest_nibbles->begin(), longest_nibbles->begin() + 10), Bytes(10, 0xFF));
  // A claimed bit count past the record reads only the stream.
  t3->SetBitCount(65535);
  EXPECT_TRUE(t3->ExtractTrackNibbles());
}

// Damage to one sector has three outcomes: it is read all the same, it is left as zeros, or the
// whole image is refused. Each case starts from a fresh copy of the good nibbles.
TEST(WOZDecode, DamagedNibbleImages) {
  auto dsk = SampleDisk();
  const Bytes good = dsk->Nibblize();
  const Bytes sectors(dsk->Data.begin(), dsk->Data.end());
  auto ok = DeNibblizeImage(good, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, sectors);
  EXPECT_EQ(DeNibblizeImage(Bytes(good.size() + 1, 0), nullptr).error().Message,
            "Invalid nibbles length");

  // Sector slot 1 of track 17 (image sector 7): its address and data fields start here.
  const std::size_t slot = 17 * 6656 + 416 + 15;
  // The address field takes 14 bytes: a 3-byte prologue, four values of two bytes each, and a
  // 3-byte epilogue at offsets 11 to 13. Six gap bytes later comes the data field, with 3 prologue
  // bytes and 342 nibbles before the checksum at offset 345.
  const std::size_t data = slot + 14 + 6;
  struct Case {
    std::string Label;
    std::function<void(Bytes&)> Damage;
    std::string Error;
    bool SectorZero;
  };
  // Address values are 4-and-4 coded as ((a << 1) | 1) & b. AA AB gives 0x55 & 0xAB = 1 for the
  // track, and AA BA gives 0x55 & 0xBA = 16 for the sector.
  const std::vector<Case> cases = {
      {"spoiled epilogue", [&](Bytes& n) { n[slot + 13] = 0x00; }, "", false},
      {"no epilogue", [&](Bytes& n) { n[slot + 11] = 0x00, n[slot + 12] = 0x00; },
       "Failed to decode address field on track 17, pos 384", false},
      {"bad checksum", [&](Bytes& n) { n[data + 345] ^= 0x01; }, "", false},
      {"short data field",
       [&](Bytes& n) { n[data + 100] = 0xDE, n[data + 101] = 0xAA, n[data + 102] = 0xEB; }, "",
       true},
      {"missing sector", [&](Bytes& n) { n[slot] = 0x00, n[data] = 0x00; }, "", true},
      {"other track", [&](Bytes& n) { n[slot + 5] = 0xAA, n[slot + 6] = 0xAB; },
       "Got track 1, expected 17", false},
      {"sector 16", [&](Bytes& n) { n[slot + 7] = 0xAA, n[slot + 8] = 0xBA; },
       "Sector id 16 is greater than maximum 15", false},
  };
  for (const auto& c : cases) {
    Bytes n = good;
    c.Damage(n);
    auto r = DeNibblizeImage(n, nullptr);
    if (!c.Error.empty()) {
      ASSERT_FALSE(r) << c.Label;
      EXPECT_EQ(r.error().Message, c.Error) << c.Label;
      continue;
    }
    ASSERT_TRUE(r) << c.Label << ": " << r.error().Message;
    // Sector 7 of track 17 is image sector 17 * 16 + 7 = 279, so its 256 bytes start at 71424.
    const auto at = r->begin() + (17 * 16 + 7) * 256;
    if (c.SectorZero) {
      EXPECT_EQ(Bytes(at, at + 256), Bytes(256, 0)) << c.Label;
    } else {
      EXPECT_EQ(Bytes(at, at + 256),
                Bytes(sectors.begin() + (17 * 16 + 7) * 256, sectors.begin() + (17 * 16 + 8) * 256))
          << c.Label;
    }
  }
  EXPECT_EQ(DeNibblizeAddress(Bytes(13, 0)).Track, -1);
  EXPECT_FALSE(DeNibblizeData(Bytes(100, 0x96)));
}

// All these files open without error; it is the conversion that refuses them. The options are
// reset before each case so that one deviation alone decides the message.
TEST(WOZDecode, ConvertRefusesWhatItCannotRead) {
  auto dsk = SampleDisk();
  const auto tracks = TracksOf(*dsk);
  struct Case {
    std::string Label;
    WozOptions Options;
    std::string Error;
  };
  std::vector<Case> cases;
  WozOptions o;
  o.DiskType = 2;
  cases.push_back({"3.5", o, "Wrong disk image type"});
  o = {};
  // A whole track is four quarter tracks, so 144 is track 36, past the last standard track 34 at
  // 136. In the same way 12 below is track 3 and 20 is track 5.
  o.ExtraMap = {{144, 0}};
  cases.push_back({"40 tracks", o, "Disk has non-standard number of tracks"});
  o = {};
  o.NoInfo = true;
  cases.push_back({"no info", o, "WOZ image has no INFO chunk"});
  o = {};
  o.NoTmap = true;
  cases.push_back({"no tmap", o, "WOZ image has no TMAP chunk"});
  o = {};
  o.ExtraMap = {{12, 90}};
  cases.push_back({"past trks", o, "WOZ track 3 has no record"});
  o = {};
  o.Unmapped = {20};
  cases.push_back({"missing track", o, "could not sync to standard length bytes"});
  for (const auto& c : cases) {
    auto img = OpenWoz(disk::testing::WOZ1Image(tracks, c.Options));
    ASSERT_TRUE(img) << c.Label;
    auto r = (*img)->ConvertToDSK();
    ASSERT_FALSE(r) << c.Label;
    EXPECT_EQ(r.error().Message, c.Error) << c.Label;
  }
  auto no_trks = OpenWoz(disk::testing::WOZ1Image({}, {}));
  ASSERT_TRUE(no_trks);
  (*no_trks)->TRKS.reset();
  EXPECT_EQ((*no_trks)->ConvertToDSK().error().Message, "WOZ image has no TRKS chunk");
}

TEST(WOZDecode, RoundTripThroughNibblesAndWOZ) {
  disk::testing::DOSDisk d;
  auto made = disk::NewDSKWrapperBin(nullptr, d.DOSOrder(), "round.dsk");
  ASSERT_TRUE(made);
  auto dsk = *made;
  Bytes code(1000);
  // The product is cut to 8 bits, and as 13 is odd, each run of 256 bytes holds every byte value
  // once.
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("CODE", disk::FileTypeBIN, code, 0x6000));
  Bytes text(700, 'T' | 0x80);
  ASSERT_TRUE(dsk->AppleDOSWriteFile("STORY", disk::FileTypeTXT, text, 0));
  const Bytes sectors(dsk->Data.begin(), dsk->Data.end());

  auto back = DeNibblizeImage(dsk->Nibblize(), nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sectors);

  auto img = OpenWoz(disk::testing::WOZ1Image(TracksOf(*dsk)));
  ASSERT_TRUE(img);
  auto conv = (*img)->ConvertToDSK();
  ASSERT_TRUE(conv) << conv.error().Message;
  EXPECT_EQ((*conv)->Filename, "wozdisk.dsk");
  EXPECT_EQ((*conv)->Format.ID, disk::DF_DOS_SECTORS_16);
  EXPECT_EQ(Bytes((*conv)->Data.begin(), (*conv)->Data.end()), sectors);
  auto c = (*conv)->GenericReadData("", "code.BIN");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, 0x6000);
  EXPECT_EQ(c->second, code);
  auto s = (*conv)->GenericReadData("", "story.TXT");
  ASSERT_TRUE(s);
  // A DOS 3.3 text file stores no byte length, unlike a binary one, so only the 700 bytes written
  // are compared.
  EXPECT_EQ(Bytes(s->second.begin(), s->second.begin() + 700), text);
}

}  // namespace
}  // namespace gq::woz
