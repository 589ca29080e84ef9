/*
 * Builds WOZ files in memory by appending chunks to a 12-byte file header. Nibble tracks pass
 * through PackBits to become bit streams, which the two image functions store in the track layout
 * of their version. Both end in Finish, which adds the optional damaged or odd chunks and then
 * settles the checksum, so later edits to the bytes need FixWozCRC again.
 */
#include "disk/testing/woz_builder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace gq::disk::testing {

namespace {

void Put32(WozBytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void Append32(WozBytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The claimed size is written as given and may differ from the data's, which is how OversizeChunk
// makes its chunk.
void AppendChunk(WozBytes& file, const std::string& id, const WozBytes& data, uint32_t claimed) {
  file.insert(file.end(), id.begin(), id.end());
  Append32(file, claimed);
  file.insert(file.end(), data.begin(), data.end());
}

WozBytes Info(const WozOptions& o, int version, const std::string& creator) {
  WozBytes info(static_cast<std::size_t>(std::max(o.InfoLength, 0)), 0);
  // Writes past InfoLength are dropped, so a short INFO is simply cut off.
  const auto set = [&](std::size_t i, int v) {
    if (i < info.size()) info[i] = static_cast<uint8_t>(v);
  };
  set(0, version);
  set(1, o.DiskType);
  set(2, 1);
  set(3, 0);
  set(4, 0);
  for (std::size_t i = 0; i < 32; ++i) set(5 + i, i < creator.size() ? creator[i] : ' ');
  if (version == 2) {
    set(37, 1);
    set(38, o.BootSectorFormat);
    set(39, 32);
    set(40, o.CompatibleHardware & 0xFF);
    set(41, o.CompatibleHardware >> 8);
    set(42, 64);
    set(44, 13);
  }
  return info;
}

WozBytes Tmap(const WozOptions& o, std::size_t tracks) {
  WozBytes map(160, 0xFF);
  for (std::size_t t = 0; t < tracks && 4 * t < 160; ++t) map[4 * t] = static_cast<uint8_t>(t);
  // Extra entries come first, so a quarter track listed in both ends up unmapped. Both are checked
  // against 160 entries, before TmapLength cuts the map or extends it with zeros.
  for (auto [q, v] : o.ExtraMap) map.at(static_cast<std::size_t>(q)) = static_cast<uint8_t>(v);
  for (int q : o.Unmapped) map.at(static_cast<std::size_t>(q)) = 0xFF;
  map.resize(static_cast<std::size_t>(std::max(o.TmapLength, 0)));
  return map;
}

WozBytes Finish(WozBytes file, const WozOptions& o) {
  if (o.ZeroSizeChunk) {
    AppendChunk(file, "NONE", {}, 0);
    AppendChunk(file, "META", {'a', 'b', 'c', 'd'}, 4);
  }
  if (o.TwoInfo)
    AppendChunk(file, "INFO", Info(o, file[3] == '2' ? 2 : 1, "second"),
                static_cast<uint32_t>(o.InfoLength));
  // Has to come last, or the chunks after it would fall inside its claimed 100000 bytes.
  if (o.OversizeChunk) AppendChunk(file, "WRIT", {1, 2, 3}, 100000);
  if (o.ZeroCRC) {
    Put32(file, 8, 0);
  } else {
    FixWozCRC(file);
  }
  return file;
}

}  // namespace

// FF D5 packs to 10 + 8 = 18 bits, stored as FF 35 40; the last byte is filled up with zeros that
// BitCount leaves out.
PackedTrack PackBits(const WozBytes& nibbles) {
  PackedTrack out;
  const auto push = [&](int bit) {
    if (out.BitCount % 8 == 0) out.Bits.push_back(0);
    if (bit) out.Bits.back() |= static_cast<uint8_t>(0x80 >> (out.BitCount % 8));
    ++out.BitCount;
  };
  for (uint8_t n : nibbles) {
    for (int i = 7; i >= 0; --i) push((n >> i) & 1);
    // Self-sync: two zero bits after every FF, which the controller's register drops.
    if (n == 0xFF) {
      push(0);
      push(0);
    }
  }
  return out;
}

// Bytes 0-11 are the signature and the checksum itself, so the file must hold at least those 12.
void FixWozCRC(WozBytes& file) {
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), file.data() + 12, static_cast<uInt>(file.size() - 12));
  Put32(file, 8, static_cast<uint32_t>(crc));
}

WozBytes WOZ1Image(const std::vector<WozBytes>& tracks, const WozOptions& o) {
  WozBytes file = {0x57, 0x4F, 0x5A, 0x31, 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
  if (!o.NoInfo)
    AppendChunk(file, "INFO", Info(o, 1, o.Creator), static_cast<uint32_t>(o.InfoLength));
  if (!o.NoTmap)
    AppendChunk(file, "TMAP", Tmap(o, tracks.size()), static_cast<uint32_t>(o.TmapLength));
  WozBytes trks;
  for (const auto& nibbles : tracks) {
    const PackedTrack packed = PackBits(nibbles);
    const WozBytes& bits = packed.Bits;
    // A record is 6656 bytes with the bits in the first 6646. That limit also keeps the bit count,
    // at most 53168, within its two bytes.
    if (bits.size() > 6646) throw std::runtime_error("track too long for a WOZ 1 record");
    WozBytes rec(6656, 0);
    std::copy(bits.begin(), bits.end(), rec.begin());
    const uint32_t bit_count = packed.BitCount;
    rec[6646] = static_cast<uint8_t>(bits.size() & 0xFF);
    rec[6647] = static_cast<uint8_t>(bits.size() >> 8);
    rec[6648] = static_cast<uint8_t>(bit_count & 0xFF);
    rec[6649] = static_cast<uint8_t>(bit_count >> 8);
    rec[6650] = 0xFF;
    rec[6651] = 0xFF;
    trks.insert(trks.end(), rec.begin(), rec.end());
  }
  AppendChunk(file, "TRKS", trks, static_cast<uint32_t>(trks.size()));
  return Finish(std::move(file), o);
}

WozBytes WOZ2Image(const std::vector<WozBytes>& tracks, const WozOptions& o) {
  WozBytes file = {0x57, 0x4F, 0x5A, 0x32, 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
  if (!o.NoInfo)
    AppendChunk(file, "INFO", Info(o, 2, o.Creator), static_cast<uint32_t>(o.InfoLength));
  if (!o.NoTmap)
    AppendChunk(file, "TMAP", Tmap(o, tracks.size()), static_cast<uint32_t>(o.TmapLength));
  // TRKS: 160 entries of 8 bytes, then the bit blocks from the next 512-byte boundary.
  const std::size_t trks_data = file.size() + 8;
  // Track entries hold block numbers counted from the start of the file, so the boundary depends
  // on the chunks before. With the default options, 256 + 1280 = 1536 gives block 3; an InfoLength
  // of 61 pushes it to block 4.
  std::size_t bits_at = trks_data + 160 * 8;
  bits_at = (bits_at + 511) / 512 * 512;
  WozBytes trks(bits_at - trks_data, 0);
  std::size_t block = bits_at / 512;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const PackedTrack packed = PackBits(tracks[t]);
    const WozBytes& bits = packed.Bits;
    const std::size_t blocks = (bits.size() + 511) / 512;
    // Fetched anew for each track because the insert below may move the buffer.
    uint8_t* e = trks.data() + 8 * t;
    e[0] = static_cast<uint8_t>(block & 0xFF);
    e[1] = static_cast<uint8_t>(block >> 8);
    // The override changes just the stored number; block still advances by the real size, so later
    // tracks stay in place.
    const int count =
        t == 0 && o.BlockCountOverride >= 0 ? o.BlockCountOverride : static_cast<int>(blocks);
    e[2] = static_cast<uint8_t>(count & 0xFF);
    e[3] = static_cast<uint8_t>(count >> 8);
    const uint32_t bit_count = t == 0 && o.BitCountOverride >= 0
                                   ? static_cast<uint32_t>(o.BitCountOverride)
                                   : packed.BitCount;
    Put32(trks, 8 * t + 4, bit_count);
    WozBytes padded = bits;
    padded.resize(blocks * 512, 0);
    trks.insert(trks.end(), padded.begin(), padded.end());
    block += blocks;
  }
  AppendChunk(file, "TRKS", trks, static_cast<uint32_t>(trks.size()));
  return Finish(std::move(file), o);
}

}  // namespace gq::disk::testing
