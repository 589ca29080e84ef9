// Nibble encoding of sector images: 6-and-2 (16 sectors), 5-and-3 (13 sectors), 4-and-4 address
// fields and self-sync gaps.

#include "disk/dsk.h"

namespace gq::disk {

// Indexed by a 6-bit value. 0xD5 and 0xAA do not occur, so encoded data cannot imitate a prologue.
const std::array<uint8_t, 64> NIBBLE_62 = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

const std::array<uint8_t, 32> NIBBLE_53 = {
    0xAB, 0xAD, 0xAE, 0xAF, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB, 0xBD, 0xBE, 0xBF, 0xD6, 0xD7, 0xDA, 0xDB,
    0xDD, 0xDE, 0xDF, 0xEA, 0xEB, 0xED, 0xEE, 0xEF, 0xF5, 0xF6, 0xF7, 0xFA, 0xFB, 0xFD, 0xFE, 0xFF};

// Splits a byte into its odd and even bits, filling the gaps with ones so that bit 7 is set in
// both. 0xFE becomes FF FE.
std::array<uint8_t, 2> Encode44(uint8_t v) {
  return {static_cast<uint8_t>((v >> 1) | 0xAA), static_cast<uint8_t>(v | 0xAA)};
}

// Reverses Encode44: FF FE gives 0xAA | 0x54 = 0xFE. A short span gives 0, which looks the same as
// a decoded zero.
uint8_t Decode44(std::span<const uint8_t> b) {
  if (b.size() < 2) return 0;
  return static_cast<uint8_t>(((b[0] << 1) & 0xAA) | (b[1] & 0x55));
}

// Counts in 256-byte sectors, 16 to a track: offset 5000 is track 1, sector 3.
std::pair<int, int> NibbleOffsetToTS(int offset) { return {offset / 4096, (offset / 256) % 16}; }

namespace {

constexpr uint8_t kPrologue62[3] = {0xD5, 0xAA, 0x96};
constexpr uint8_t kPrologue53[3] = {0xD5, 0xAA, 0xB5};
constexpr uint8_t kDataPrologue[3] = {0xD5, 0xAA, 0xAD};
constexpr uint8_t kEpilogue[3] = {0xDE, 0xAA, 0xEB};

// Writes nibbles and their sync map side by side.
class Writer {
 public:
  explicit Writer(std::size_t reserve) {
    nibbles_.reserve(reserve);
    sync_.reserve(reserve);
  }
  // Gap bytes are marked 0xFF in the sync map, while Put marks its bytes 0. Both vectors grow
  // together, so an index means the same in each.
  void Junk(int n) {
    nibbles_.insert(nibbles_.end(), static_cast<std::size_t>(n), 0xFF);
    sync_.insert(sync_.end(), static_cast<std::size_t>(n), 0xFF);
  }
  void Put(uint8_t b) {
    nibbles_.push_back(b);
    sync_.push_back(0);
  }
  void Put(const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i) Put(b[i]);
  }
  void Address(int track, int sector, int volume, const uint8_t* prologue) {
    Put(prologue, 3);
    // The XOR of the three fields lets a reader verify the header: volume 254, track 17, sector 0
    // give 0xEF.
    const int check = volume ^ track ^ sector;
    for (int v : {volume, track, sector, check}) {
      const auto e = Encode44(static_cast<uint8_t>(v));
      Put(e[0]);
      Put(e[1]);
    }
    Put(kEpilogue, 3);
  }
  // Emits 349 nibbles: prologue 3, low bits 86, high bits 256, checksum 1, epilogue 3.
  void Block62(const uint8_t* d) {
    const auto sw = [](uint8_t v) { return static_cast<uint8_t>(((v & 1) << 1) | ((v & 2) >> 1)); };
    uint8_t aux[86];
    for (int x = 0; x < 86; ++x) {
      // Each entry packs the two low bits, swapped, of three bytes that lie 86 apart. The third
      // group has just 84 bytes, so indexes 257 and 256 wrap to 1 and 0, which keeps the reads
      // inside the sector.
      aux[x] = static_cast<uint8_t>(sw(d[85 - x]) | (sw(d[171 - x]) << 2) |
                                    (sw(d[(256 + 1 - x) % 256]) << 4));
    }
    Put(kDataPrologue, 3);
    uint8_t prev = 0;
    for (int x = 85; x >= 0; --x) {
      // Each nibble encodes the XOR with the value before it. The chain runs on into the high bits
      // without a reset, and the last value goes out alone as the checksum.
      Put(NIBBLE_62[(prev ^ aux[x]) & 0x3F]);
      prev = aux[x];
    }
    for (int i = 0; i < 256; ++i) {
      const uint8_t m = d[i] >> 2;
      Put(NIBBLE_62[(prev ^ m) & 0x3F]);
      prev = m;
    }
    Put(NIBBLE_62[prev & 0x3F]);
    Put(kEpilogue, 3);
  }
  void Block53(const uint8_t* d) {
    uint8_t top[256];
    uint8_t threes[154];
    // Takes 51 groups of five bytes, 255 in total, and stores them in reverse. The high five bits
    // go to top. The 15 low bits fill three values: b0 to b2 bring three bits each, b3 and b4 lend
    // one bit to each value.
    for (int g = 0; g < 51; ++g) {
      const uint8_t b0 = d[5 * g], b1 = d[5 * g + 1], b2 = d[5 * g + 2], b3 = d[5 * g + 3],
                    b4 = d[5 * g + 4];
      const int c = 50 - g;
      top[c] = b0 >> 3;
      top[c + 51] = b1 >> 3;
      top[c + 102] = b2 >> 3;
      top[c + 153] = b3 >> 3;
      top[c + 204] = b4 >> 3;
      threes[c] = static_cast<uint8_t>(((b0 & 7) << 2) | ((b3 & 4) >> 1) | ((b4 & 4) >> 2));
      threes[c + 51] = static_cast<uint8_t>(((b1 & 7) << 2) | (b3 & 2) | ((b4 & 2) >> 1));
      threes[c + 102] = static_cast<uint8_t>(((b2 & 7) << 2) | ((b3 & 1) << 1) | (b4 & 1));
    }
    top[255] = d[255] >> 3;
    // Byte 255 belongs to no group, so its three low bits get an entry of their own, unshifted.
    threes[153] = d[255] & 7;
    Put(kDataPrologue, 3);
    uint8_t prev = 0;
    for (int j = 153; j >= 0; --j) {
      Put(NIBBLE_53[(prev ^ threes[j]) & 0x1F]);
      prev = threes[j];
    }
    for (int i = 0; i < 256; ++i) {
      Put(NIBBLE_53[(prev ^ top[i]) & 0x1F]);
      prev = top[i];
    }
    Put(NIBBLE_53[prev & 0x1F]);
    Put(kEpilogue, 3);
  }
  // Moves the buffer out, so take it once, after the last write.
  Bytes TakeNibbles() { return std::move(nibbles_); }
  Bytes TakeSync() { return std::move(sync_); }

 private:
  Bytes nibbles_;
  Bytes sync_;
};

}  // namespace

// Chooses the encoding by image size, not by Format. Other sizes give a zeroed disk of the usual
// length, so callers can rely on the length.
Bytes DSKWrapper::Nibblize() {
  if (Data.size() == STD_DISK_BYTES) return Nibblize62();
  if (Data.size() == STD_DISK_BYTES_OLD) return Nibblize53();
  return Bytes(DISK_NIBBLE_LENGTH, 0);
}

Bytes DSKWrapper::Nibblize62() {
  if (Data.size() != STD_DISK_BYTES) return Bytes(DISK_NIBBLE_LENGTH, 0);
  Writer w(DISK_NIBBLE_LENGTH);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    for (int s = 0; s < 16; ++s) {
      // An order list shorter than the track (the 13-entry DOS 3.2 list) leaves the rest in place.
      const int image = static_cast<std::size_t>(s) < CurrentSectorOrder.size()
                            ? CurrentSectorOrder[static_cast<std::size_t>(s)] & 15
                            : s;
      w.Junk(15);
      // The header carries s, while the data below comes from the image sector that the order list
      // assigns to it.
      w.Address(t, s, Volume(), kPrologue62);
      w.Junk(6);
      w.Block62(Data.data() + (t * 16 + image) * 256);
      // One sector takes 15 + 14 + 6 + 349 + 32 = 416 nibbles, so 16 of them fill
      // TRACK_NIBBLE_LENGTH, 6656. Changing one gap shifts the tracks that follow.
      w.Junk(32);
    }
  }
  return w.TakeNibbles();
}

// Sectors go out in image order; CurrentSectorOrder is not consulted. With 48 leading, 13 * 464
// and 576 trailing nibbles, a track again has 6656.
Bytes DSKWrapper::Nibblize53() {
  if (Data.size() != STD_DISK_BYTES_OLD) return Bytes(DISK_NIBBLE_LENGTH, 0);
  Writer w(DISK_NIBBLE_LENGTH);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    w.Junk(48);
    for (int s = 0; s < 13; ++s) {
      w.Address(t, s, Volume(), kPrologue53);
      w.Junk(6);
      w.Block53(Data.data() + (t * 13 + s) * 256);
      w.Junk(27);
    }
    w.Junk(576);
  }
  return w.TakeNibbles();
}

std::pair<Bytes, Bytes> DSKWrapper::NibblizeTrack(int track) {
  // Shorter gaps than in Nibblize62 give 14 + 7 + 349 + 16 = 386 nibbles per sector, after a
  // lead-in of 128.
  constexpr int kLength = 128 + 16 * 386;
  if (track < 0 || track >= TRACK_COUNT || Data.size() != STD_DISK_BYTES) {
    // Both halves keep the normal length, so a bad track or image size looks like a blank track.
    return {Bytes(kLength, 0), Bytes(kLength, 0)};
  }
  Writer w(kLength);
  w.Junk(128);
  for (int s = 0; s < 16; ++s) {
    const int image = static_cast<std::size_t>(s) < CurrentSectorOrder.size()
                          ? CurrentSectorOrder[static_cast<std::size_t>(s)] & 15
                          : s;
    w.Address(track, s, Volume(), kPrologue62);
    w.Junk(7);
    w.Block62(Data.data() + (track * 16 + image) * 256);
    w.Junk(16);
  }
  Bytes n = w.TakeNibbles();
  Bytes sync = w.TakeSync();
  return {std::move(n), std::move(sync)};
}

}  // namespace gq::disk
