/*
 * Tests that turn sector images into raw track nibbles and compare the result byte by byte at
 * computed offsets. The images come from plain byte buffers or from the disk builders, go through
 * OpenImage, and are then encoded as whole disks or single tracks. In the 16-sector whole-disk
 * form a sector slot takes 416 bytes: 15 sync, 14 address, 6 gap, 349 data and 32 sync, so 16
 * slots fill the 6656 bytes of a track. Changing any of these lengths moves every later offset in
 * the tests.
 */
#include <gtest/gtest.h>

#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/open.h"

namespace gq::disk {
namespace {

using testing::DOSDisk;
using testing::OpenImage;

// Copies n bytes starting at the given offset. It checks no bounds, so the size assertions in the
// tests have to come before the slices.
Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(Nibbles, SixAndTwoLayout) {
  auto dsk = OpenImage(Bytes(143360, 0), "z.dsk");
  // A volume ID of zero is still encoded as 254, as the address field below shows with FF FE.
  dsk->DOSVolumeID = 0;
  const Bytes n = dsk->Nibblize();
  ASSERT_EQ(n.size(), static_cast<std::size_t>(DISK_NIBBLE_LENGTH));
  // First, second and last track: a wrong track stride would already show at track 1 and grow to
  // 34 times the error at track 34.
  for (int t : {0, 1, 34}) {
    const std::size_t base = static_cast<std::size_t>(t) * 6656;
    EXPECT_EQ(Slice(n, base, 15), Bytes(15, 0xFF)) << t;
    EXPECT_EQ(Slice(n, base + 15, 3), (Bytes{0xD5, 0xAA, 0x96})) << t;
  }
  // Volume 254, track 0, sector 0.
  EXPECT_EQ(Slice(n, 15, 14), (Bytes{0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xAA, 0xAA, 0xAA, 0xFF,
                                     0xFE, 0xDE, 0xAA, 0xEB}));
  // A zero sector: the prologue, 343 bytes of 96 and the epilogue.
  Bytes field = {0xD5, 0xAA, 0xAD};
  // The data bytes are all zero, so each value XORed with the one before stays zero. That makes
  // 342 equal nibbles plus an equal checksum, and 3 + 343 + 3 gives the 349 compared below.
  field.insert(field.end(), 343, 0x96);
  field.insert(field.end(), {0xDE, 0xAA, 0xEB});
  EXPECT_EQ(Slice(n, 15 + 14 + 6, 349), field);
  EXPECT_EQ(Slice(n, 15 + 14 + 6 + 349, 32), Bytes(32, 0xFF));
}

TEST(Nibbles, PhysicalSlotsFollowTheOrderList) {
  Bytes image(143360, 0);
  // Byte 0 of image sector s holds s * 4, so its upper six bits are s and its lower two are zero.
  // Sector 7 holds 28, and 28 >> 2 is 7 again, which lets one nibble identify the sector.
  for (int s = 0; s < 16; ++s)
    image[static_cast<std::size_t>(s) * 256] = static_cast<uint8_t>(s * 4);
  auto dsk = OpenImage(image, "z.dsk");
  dsk->CurrentSectorOrder = DOS_33_SECTOR_ORDER;
  const Bytes n = dsk->Nibblize62();
  // Physical slot 1 carries image sector 7: its first data nibble encodes 7*4 >> 2 after the aux.
  for (int slot = 0; slot < 16; ++slot) {
    // Start of the data field in this slot: for slot 1 that is 416 + 35 = 451.
    const std::size_t data = static_cast<std::size_t>(slot) * 416 + 15 + 14 + 6;
    const Bytes field = Slice(n, data, 349);
    // Decode the first main nibble: aux values are zero, so main[0] follows the last aux nibble.
    const uint8_t first_main = field[3 + 86];
    const int want = (DOS_33_SECTOR_ORDER[static_cast<std::size_t>(slot)] * 4) >> 2;
    EXPECT_EQ(first_main, NIBBLE_62[static_cast<std::size_t>(want)]) << slot;
  }
  // A 13-entry list leaves the last three slots carrying their own sector.
  dsk->CurrentSectorOrder = std::vector<int>(DOS_32_SECTOR_ORDER);
  // Asks the vector to give up capacity beyond its 13 entries, so slots 13 to 15 have no spare
  // storage to be read from by accident.
  dsk->CurrentSectorOrder.shrink_to_fit();
  const Bytes m = dsk->Nibblize62();
  for (int slot : {13, 14, 15}) {
    // Slot 13 starts at 5408, its data field 35 bytes later, and 3 prologue bytes and 86 aux
    // nibbles come before the first main nibble, at 5532.
    EXPECT_EQ(m[static_cast<std::size_t>(slot) * 416 + 35 + 3 + 86],
              NIBBLE_62[static_cast<std::size_t>(slot)])
        << slot;
  }
}

TEST(Nibbles, FiveAndThreeLayout) {
  // The 13-sector form has another track shape: 48 sync bytes lead in, the address prologue ends
  // in B5, and 603 sync bytes close the track.
  DOSDisk d(13);
  auto dsk = OpenImage(d.DOSOrder(), "old.dsk");
  const Bytes n = dsk->Nibblize();
  ASSERT_EQ(n.size(), static_cast<std::size_t>(DISK_NIBBLE_LENGTH));
  EXPECT_EQ(Slice(n, 0, 48), Bytes(48, 0xFF));
  EXPECT_EQ(Slice(n, 48, 3), (Bytes{0xD5, 0xAA, 0xB5}));
  EXPECT_EQ(Slice(n, 6656 - 603, 603), Bytes(603, 0xFF));
  EXPECT_EQ(Slice(n, 48 + 14 + 6, 3), (Bytes{0xD5, 0xAA, 0xAD}));
  // The data field has 3 prologue bytes and 411 nibbles, so its epilogue starts 414 bytes after
  // the prologue, at 482.
  EXPECT_EQ(Slice(n, 48 + 14 + 6 + 414, 3), (Bytes{0xDE, 0xAA, 0xEB}));
}

TEST(Nibbles, OneTrackAndHelpers) {
  auto dsk = OpenImage(Bytes(143360, 0), "z.dsk");
  auto [n, sync] = dsk->NibblizeTrack(3);
  // A single track is packed more tightly than in the whole-disk form: 128 lead-in bytes and 16
  // sectors of 386 make 6304.
  ASSERT_EQ(n.size(), 6304u);
  ASSERT_EQ(sync.size(), 6304u);
  EXPECT_EQ(Slice(n, 0, 128), Bytes(128, 0xFF));
  EXPECT_EQ(Slice(sync, 0, 128), Bytes(128, 0xFF));
  // The second array runs parallel to the nibbles: FF marks a sync byte, 0 a byte that belongs to
  // a field.
  EXPECT_EQ(Slice(sync, 128, 14), Bytes(14, 0));
  EXPECT_EQ(Slice(n, 128, 3), (Bytes{0xD5, 0xAA, 0x96}));
  EXPECT_EQ(Slice(n, 128 + 386, 3), (Bytes{0xD5, 0xAA, 0x96}));
  // Tracks outside 0 to 34 give a zero-filled track of the usual length, not an error.
  auto [z, zs] = dsk->NibblizeTrack(35);
  EXPECT_EQ(z, Bytes(6304, 0));
  EXPECT_EQ(dsk->NibblizeTrack(-1).first, Bytes(6304, 0));
  // The value is split into odd and even bits, each half filled up with AA: (FE >> 1) | AA is FF,
  // and FE | AA is FE. Decoding needs both bytes, so a single one gives 0.
  EXPECT_EQ(Encode44(0xFE), (std::array<uint8_t, 2>{0xFF, 0xFE}));
  EXPECT_EQ(Decode44(Bytes{0xFF, 0xFE}), 0xFE);
  EXPECT_EQ(Decode44(Bytes{0xFF}), 0);
  // 4351 / 256 is 16, and with 16 sectors per track that is track 1, sector 0.
  EXPECT_EQ(NibbleOffsetToTS(4351), (std::pair{1, 0}));
  auto other = OpenImage(Bytes(819200, 0), "b.po");
  // An image of 819200 bytes has no such nibble form, and all three encoders answer with zeros of
  // the full length.
  EXPECT_EQ(other->Nibblize(), Bytes(DISK_NIBBLE_LENGTH, 0));
  EXPECT_EQ(other->Nibblize62(), Bytes(DISK_NIBBLE_LENGTH, 0));
  EXPECT_EQ(other->Nibblize53(), Bytes(DISK_NIBBLE_LENGTH, 0));
}

}  // namespace
}  // namespace gq::disk

namespace gq::disk {
namespace {

// The nibbles of a disk are the same whichever order its file keeps the sectors in.
TEST(Nibbles, BlockOrderedImagesGiveTheSameTracks) {
  testing::DOSDisk d;
  d.AddFile("HELLO", FileTypeAPP, testing::ProgramContent(testing::ApplesoftHello()));
  d.AddFile("DATA", FileTypeBIN, testing::BinaryContent(0x2000, Bytes(3000, 0x5A)));
  auto dos = testing::OpenImage(d.DOSOrder(), "a.dsk");
  auto block = testing::OpenImage(d.BlockOrder(), "a.po");
  // Fixes which order was detected before the tracks are compared, so a failure shows whether
  // detection or encoding went wrong.
  ASSERT_EQ(block->Layout, SectorOrderDiversiDOS);
  EXPECT_EQ(block->Nibblize(), dos->Nibblize());
  testing::ProDOSVolume v;
  v.AddFile(2, "NOTES", 0x04, Bytes(2000, 'n'));
  auto pdos = testing::OpenImage(v.DOSOrder(), "p.dsk");
  auto plin = testing::OpenImage(v.Linear(), "p.po");
  ASSERT_EQ(plin->Layout, SectorOrderProDOSLinear);
  EXPECT_EQ(plin->Nibblize(), pdos->Nibblize());
}

}  // namespace
}  // namespace gq::disk
