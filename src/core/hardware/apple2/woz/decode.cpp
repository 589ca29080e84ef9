// From bits to nibbles to sectors: the controller's shift register over a WOZ 1 track, the
// address and data field search, and the 6-and-2 decoding of a 35-track nibble image.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/hardware/apple2/woz/woz.h"
#include "disk/dsk.h"

namespace gq::woz {

namespace {

constexpr int kTrackNibbles = 6656;
constexpr int kTracks = 35;
constexpr uint8_t kAddrPrologue[3] = {0xD5, 0xAA, 0x96};
constexpr uint8_t kAddrEpilogue[3] = {0xDE, 0xAA, 0xEB};
constexpr uint8_t kAddrEpilogueFallback[2] = {0xDE, 0xAA};
constexpr uint8_t kDataPrologue[3] = {0xD5, 0xAA, 0xAD};
constexpr uint8_t kDataEpilogue[3] = {0xDE, 0xAA, 0xEB};

constexpr std::array<uint8_t, 64> kNib62 = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// Inverse of kNib62, built on the first call: 0x96 gives 0 and 0xFF gives 63. Bytes that are not
// in kNib62 also give 0, so a lookup cannot tell them from 0x96.
const std::array<uint8_t, 256>& UnNib62() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (std::size_t i = 0; i < kNib62.size(); ++i) t[kNib62[i]] = static_cast<uint8_t>(i);
    return t;
  }();
  return table;
}

// Indexed by the sector number from the address field; the entry is the 256-byte slot in the
// output track, so sector 1 goes to slot 7.
const std::vector<int> kDskSectorOrder = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};

}  // namespace

Result<Bytes> WOZTrack::ExtractTrackNibbles() const {
  Bytes out;
  out.reserve(kTrackNibbles);
  const int bits = UsableBits();
  uint8_t reg = 0;
  // Positions 0 to bits - 1 lie in the stream (UsableBits bounds them), so no modulo is needed.
  for (int p = 0; p < bits; ++p) {
    const int bit = (Data[static_cast<std::size_t>(p >> 3)] >> (7 - (p & 7))) & 1;
    reg = static_cast<uint8_t>((reg << 1) | bit);
    // A nibble is complete once its top bit is set. Zero bits between nibbles leave the empty
    // register at 0 and so vanish: 00 11010101 yields just 0xD5.
    if (reg & 0x80) {
      out.push_back(reg);
      reg = 0;
    }
  }
  if (out.size() > kTrackNibbles) return Fail("nibbles exceeds standard length bytes");
  if (out.size() == kTrackNibbles) return out;
  const int at = CollectUntilPattern(out, 0, kAddrPrologue, false).second;
  if (at < 0) return Fail("could not sync to standard length bytes");
  // The filler goes right before the first address prologue, so it does not split that sector's
  // fields. Each nibble takes at least 8 bits, so 53,168 bits give at most 6,646 nibbles and at
  // least 10 filler bytes are needed.
  out.insert(out.begin() + at, kTrackNibbles - out.size(), 0xFF);
  return out;
}

// Returns the given start and the match position, or -1 for both. In 00 D5 AA 96 the address
// prologue is found at 1, or at 4 with include, which is one past its end. A start beyond the data
// finds nothing.
std::pair<int, int> CollectUntilPattern(std::span<const uint8_t> bytes, int start,
                                        std::span<const uint8_t> pattern, bool include) {
  if (start < 0 || pattern.empty()) return {-1, -1};
  const auto from =
      bytes.begin() + std::min<std::ptrdiff_t>(start, static_cast<std::ptrdiff_t>(bytes.size()));
  const auto it = std::search(from, bytes.end(), pattern.begin(), pattern.end());
  if (it == bytes.end()) return {-1, -1};
  const int at = static_cast<int>(it - bytes.begin());
  return {start, include ? at + static_cast<int>(pattern.size()) : at};
}

// Each search begins where the previous one ended: address prologue, address epilogue, data
// prologue, data epilogue. If one is missing, End stays -1. Otherwise End is one past the data
// epilogue, which is where the next call should start.
SectorFields ExtractNextAddressAndDataNibbles(std::span<const uint8_t> track, int start,
                                              std::span<const uint8_t> prologue) {
  SectorFields none;
  auto [s1, pe] = CollectUntilPattern(track, start, prologue, false);
  (void)s1;
  if (pe < 0) return none;
  const int p = pe;
  auto [s2, e] = CollectUntilPattern(track, p, kAddrEpilogue, true);
  (void)s2;
  if (e < 0) return none;
  int end = e;
  // An intact address field is 14 bytes, so an epilogue more than 32 bytes away belongs to a later
  // field. The two-byte form then finds the near one, and the extra byte stands for its damaged
  // third byte: 13 + 1 is again 14.
  if (e - p > 32) {
    auto [s3, f] = CollectUntilPattern(track, p, kAddrEpilogueFallback, true);
    (void)s3;
    if (f >= 0 && f - p < 32) end = std::min(f + 1, static_cast<int>(track.size()));
  }
  auto [s4, dp] = CollectUntilPattern(track, end, kDataPrologue, false);
  (void)s4;
  if (dp < 0) return none;
  auto [s5, de] = CollectUntilPattern(track, dp, kDataEpilogue, true);
  (void)s5;
  if (de < 0) return none;
  SectorFields out;
  out.Address.assign(track.begin() + p, track.begin() + end);
  out.DataField.assign(track.begin() + dp, track.begin() + de);
  out.End = de;
  return out;
}

Address DeNibblizeAddress(std::span<const uint8_t> f) {
  // Three prologue bytes, four two-byte values and three epilogue bytes make 14. Any other length
  // gives the default Address with track and sector -1.
  if (f.size() != 14) return {};
  return {disk::Decode44(f.subspan(3, 2)), disk::Decode44(f.subspan(5, 2)),
          disk::Decode44(f.subspan(7, 2)), disk::Decode44(f.subspan(9, 2))};
}

// The minimum of 349 is 3 prologue bytes, 342 data nibbles, 1 checksum nibble and 3 epilogue
// bytes.
std::optional<std::pair<Bytes, uint8_t>> DeNibblizeData(std::span<const uint8_t> field) {
  // The 342 nibbles, the checksum and the epilogue must all lie in the field.
  if (field.size() < 349) return std::nullopt;
  const auto& un = UnNib62();
  std::array<uint8_t, 342> v{};
  uint8_t prev = 0;
  for (int i = 0; i < 342; ++i) {
    // Each nibble stores its value XORed with the one before, so the values must be undone in
    // order: decoded nibbles 5 and 3 give 5 and 6.
    prev = static_cast<uint8_t>(un[field[3 + static_cast<std::size_t>(i)]] ^ prev);
    v[static_cast<std::size_t>(i)] = prev;
  }
  Bytes out(256);
  for (int k = 0; k < 256; ++k) {
    // The first 86 values each hold the low bit pairs of up to three bytes, the other 256 the high
    // six bits. Byte 200 takes its pair from value 28 (200 % 86) shifted right by 4, and its high
    // bits from value 286. The two bits of a pair are stored swapped, so a pair of 1 adds 2.
    const int a = v[static_cast<std::size_t>(k % 86)] >> (2 * (k / 86));
    out[static_cast<std::size_t>(k)] = static_cast<uint8_t>(
        (v[86 + static_cast<std::size_t>(k)] * 4 + (a & 1) * 2 + (a & 2) / 2) & 0xFF);
  }
  return std::pair{std::move(out), field[field.size() - 4]};
}

Result<Bytes> DeNibblizeImage(std::span<const uint8_t> nibbles, const std::vector<int>* order) {
  if (nibbles.size() != static_cast<std::size_t>(kTrackNibbles) * kTracks)
    return Fail("Invalid nibbles length");
  const std::vector<int>& map = order && order->size() >= 16 ? *order : kDskSectorOrder;
  // Zero-filled, so a sector that is never found reads as zeros.
  Bytes out(static_cast<std::size_t>(kTracks) * 4096, 0);
  for (int t = 0; t < kTracks; ++t) {
    const auto track = nibbles.subspan(static_cast<std::size_t>(t) * kTrackNibbles, kTrackNibbles);
    int pos = 0;
    while (pos < kTrackNibbles) {
      auto f = ExtractNextAddressAndDataNibbles(track, pos, kAddrPrologue);
      if (f.End < 0) break;
      const Address a = DeNibblizeAddress(f.Address);
      if (f.Address.size() != 14) {
        return Fail(fmt::format("Failed to decode address field on track {}, pos {}", t, pos));
      }
      if (a.Track != t) return Fail(fmt::format("Got track {}, expected {}", a.Track, t));
      if (a.Sector >= 16)
        return Fail(fmt::format("Sector id {} is greater than maximum {}", a.Sector, 15));
      // A data field cut short is skipped; the sector stays as it is.
      if (auto d = DeNibblizeData(f.DataField)) {
        // The mask keeps a caller's table inside the track. Sector 1 of track 2 in the default
        // order lands at 2 * 4096 + 7 * 256 = 9984; a sector found twice keeps the later copy.
        const int logical = map[static_cast<std::size_t>(a.Sector)] & 15;
        std::copy(d->first.begin(), d->first.end(), out.begin() + t * 4096 + logical * 256);
      }
      pos = f.End;
    }
  }
  return out;
}

Result<std::shared_ptr<disk::DSKWrapper>> WOZImage::ConvertToDSK() {
  if (!INFO || !INFO->Complete()) return Fail("WOZ image has no INFO chunk");
  if (!TMAP) return Fail("WOZ image has no TMAP chunk");
  if (!TRKS) return Fail("WOZ image has no TRKS chunk");
  if (INFO->DiskType() != DiskType525) return Fail("Wrong disk image type");
  // The map has four entries per track, so entry 144 is track 36, beyond the 35 tracks converted
  // here.
  if (TMAP->GetTrackPointer(144) != 0xFF) return Fail("Disk has non-standard number of tracks");
  Bytes nibbles;
  nibbles.reserve(static_cast<std::size_t>(kTrackNibbles) * kTracks);
  for (int t = 0; t < kTracks; ++t) {
    // Checked before loading, because Load525QTrack silently puts an empty track in place of a
    // missing record.
    const int index = TMAP->GetTrackPointer(4 * t);
    if (index != 0xFF && !TRKS->GetTrack(index))
      return Fail(fmt::format("WOZ track {} has no record", t));
    (void)Load525QTrack(4 * t);
    // An unmapped track is all zero bits and yields no nibbles, so the conversion ends here with
    // the sync error. On success the image's current Track is left at track 34.
    auto n = Track->ExtractTrackNibbles();
    if (!n) return std::unexpected(n.error());
    nibbles.insert(nibbles.end(), n->begin(), n->end());
  }
  auto sectors = DeNibblizeImage(nibbles, nullptr);
  if (!sectors) return std::unexpected(sectors.error());
  return disk::NewDSKWrapperBin(nullptr, std::move(*sectors), "wozdisk.dsk");
}

}  // namespace gq::woz
