/*
 * Checks the WOZ 2 reader on files made by the test builder: opening and INFO fields, the way from
 * map to file blocks, and the chunk walk. The tracks are plain runs of one byte, since no test
 * here decodes sectors. Several tests change counts or headers through a track and then read them
 * back, so the statements depend on their order.
 */
#include "core/hardware/apple2/woz2/woz2.h"

#include <gtest/gtest.h>

#include <sstream>

#include "disk/testing/woz_builder.h"

namespace gq::woz2 {
namespace {

using disk::testing::WozOptions;

Result<std::shared_ptr<WOZ2Image>> OpenWoz2(const Bytes& file) {
  std::istringstream in(std::string(file.begin(), file.end()));
  return NewWOZ2Image(in, nullptr);
}

std::vector<Bytes> PlainTracks(int n, std::size_t nibbles = 6304) {
  std::vector<Bytes> out;
  // The fill value changes from track to track and repeats after eight. Its top bit is set, so bit
  // 0 of such a track reads as 1.
  for (int t = 0; t < n; ++t) out.push_back(Bytes(nibbles, static_cast<uint8_t>(0x96 + (t % 8))));
  return out;
}

TEST(WOZ2Image, OpensAndReadsInfo) {
  WozOptions o;
  o.BootSectorFormat = 3;
  // A value above 0xFF shows that both bytes of the field are read, low byte first.
  o.CompatibleHardware = 0x01FF;
  auto img = OpenWoz2(disk::testing::WOZ2Image(PlainTracks(35), o));
  ASSERT_TRUE(img) << img.error().Message;
  auto& w = **img;
  ASSERT_TRUE(w.INFO);
  EXPECT_EQ(w.CompatibleHardware(), 0x01FF);
  EXPECT_EQ(w.BootSectorFormat(), 3);
  EXPECT_EQ(WOZ2BootSectorFormatString(*w.BootSectorFormat()), "13 and 16 Sector");
  EXPECT_EQ(WOZ2BootSectorFormatString(9), "Unknown");
  EXPECT_EQ(w.GetOptimalBitTiming(), 32);
  EXPECT_EQ(w.INFO->String().substr(0, 28), "5.25 inch floppy created by ");
  w.INFO->SetDiskSides(258);
  // The setter keeps only the low byte: 258 - 256 = 2.
  EXPECT_EQ(w.INFO->DiskSides(), 2);
  for (const auto& bad : {disk::testing::WOZ1Image(PlainTracks(1)), Bytes(5, 0)}) {
    auto r = OpenWoz2(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "Not a valid WOZ2 image");
  }
  WozOptions zero;
  zero.ZeroCRC = true;
  EXPECT_FALSE(OpenWoz2(disk::testing::WOZ2Image(PlainTracks(1), zero)));
}

TEST(WOZ2Image, MissingOrShortInfoHasNoInformation) {
  WozOptions none;
  none.NoInfo = true;
  auto a = OpenWoz2(disk::testing::WOZ2Image(PlainTracks(1), none));
  ASSERT_TRUE(a);
  EXPECT_FALSE((*a)->CompatibleHardware());
  EXPECT_FALSE((*a)->BootSectorFormat());
  EXPECT_EQ((*a)->Describe(), "no information");
  EXPECT_FALSE((*a)->WriteProtected());
  WozOptions shortinfo;
  // INFO counts as complete from 46 bytes on. With 40, the largest-track field at bytes 44 and 45
  // is missing, so it reads as 0 and the setter below writes nothing.
  shortinfo.InfoLength = 40;
  auto b = OpenWoz2(disk::testing::WOZ2Image(PlainTracks(1), shortinfo));
  ASSERT_TRUE(b);
  EXPECT_FALSE((*b)->CompatibleHardware());
  EXPECT_EQ((*b)->INFO->LargestTrack(), 0);
  (*b)->INFO->SetLargestTrack(5);
}

TEST(WOZ2Image, TracksFromBlocks) {
  auto tracks = PlainTracks(3);
  auto img = OpenWoz2(disk::testing::WOZ2Image(tracks));
  ASSERT_TRUE(img);
  auto& w = **img;
  auto t = w.TRKS->GetTrack(0);
  ASSERT_TRUE(t);
  const int start = t->Header[0] | (t->Header[1] << 8);
  EXPECT_EQ(start, 3);
  // 6304 bytes do not fit in 12 blocks of 512, which hold 6144, so the track takes 13. Its first
  // block, 3, begins at byte 1536.
  EXPECT_EQ(t->Data.size(), 13u * 512);
  EXPECT_EQ(t->Data.data(), w.Data->Bytes().data() + 1536);
  EXPECT_EQ(t->BitCount(), 6304 * 8);
  // BytesUsed adds one byte even when the bits fill whole bytes.
  EXPECT_EQ(t->BytesUsed(), 6304 + 1);
  EXPECT_EQ(t->ReadBit(0), 1);
  EXPECT_FALSE(w.TRKS->GetTrack(1 << 20));
  // Unmapped quarter track: the empty track.
  auto [bits, count] = w.Load525QTrack(1);
  EXPECT_EQ(bits.size(), 6401u);
  EXPECT_EQ(count, 51200);
  // A bit count held whole, reduced to 16 bits for use.
  t->SetBitCount(70000);
  EXPECT_EQ(t->realBitCount, 70000);
  EXPECT_EQ(t->BitCount(), 4464);
  EXPECT_EQ(t->ReadBit(4464 + 3), t->ReadBit(3));
  t->SetBytesUsed(100);
  EXPECT_EQ(t->BitCount(), 800);
  EXPECT_EQ(t->BytesUsed(), 101);
  // The low 16 bits of 65536 are 0, so the track has no positions: reads give 0, writes do not
  // mark it modified, and AdvanceN leaves the position alone.
  t->SetBitCount(65536);
  EXPECT_EQ(t->ReadBit(5), 0);
  t->WriteBit(5, 1);
  EXPECT_FALSE(t->Modified);
  w.Track = t;
  w.AdvanceN(7);
  EXPECT_EQ(w.BitPtr, 0);
  auto e = NewEmptyTrack();
  EXPECT_EQ(getLE32(e->Header, 4), 51200u);
  EXPECT_EQ(e->BitStream().size(), 6401u);
}

TEST(WOZ2Image, TrackClaimsPastTheFileAreCut) {
  WozOptions o;
  o.BlockCountOverride = 5000;
  o.BitCountOverride = 0x7FFFFFFF;
  auto img = OpenWoz2(disk::testing::WOZ2Image(PlainTracks(1), o));
  ASSERT_TRUE(img);
  auto t = (*img)->TRKS->GetTrack(0);
  ASSERT_TRUE(t);
  EXPECT_LE(t->Data.data() + t->Data.size(), (*img)->Data->Bytes().data() + (*img)->Data->Len());
  // The claimed 0x7FFFFFFF bits reduce to 65535, more than the few blocks in the file hold, so
  // many of these reads fall past the data and the last ones also wrap.
  for (int p = 0; p < 70000; p += 997) (void)t->ReadBit(p);
  EXPECT_LE(t->BitStream().size(), t->Data.size());
  // Blocks that start past the file give a track without bytes.
  t->Header[0] = 0xFF;
  t->Header[1] = 0xFF;
  // The view was cut when the track was made, so a changed header takes effect only after loading
  // again.
  t->loadTrackData(*(*img)->Data);
  EXPECT_TRUE(t->Data.empty());
  EXPECT_EQ(t->ReadBit(3), 0);
  t->WriteBit(3, 1);
  EXPECT_TRUE(t->BitStream().empty());
}

TEST(WOZ2Image, ChunkWalk) {
  WozOptions o;
  o.TwoInfo = true;
  o.ZeroSizeChunk = true;
  o.OversizeChunk = true;
  o.TmapLength = 10;
  auto img = OpenWoz2(disk::testing::WOZ2Image(PlainTracks(4), o));
  ASSERT_TRUE(img);
  EXPECT_EQ((*img)->INFO->Creator().substr(0, 6), "second");
  EXPECT_TRUE((*img)->Chunks.contains("META"));
  EXPECT_FALSE((*img)->Chunks.contains("NONE"));
  // Quarter track 12 lies behind the 10 map bytes present and counts as unmapped, while 4 is still
  // inside and leads to a real track.
  EXPECT_EQ((*img)->TMAP->GetTrackPointer(12), 0xFF);
  EXPECT_EQ((*img)->Load525QTrack(12).second, 51200);
  EXPECT_EQ((*img)->Load525QTrack(4).second, 6304 * 8);
  // This overwrites the start of the first chunk in the buffer, so it has to come last.
  auto c = (*img)->NewChunk(12, 4, "TEST");
  EXPECT_EQ(c.w, img->get());
}

}  // namespace
}  // namespace gq::woz2
