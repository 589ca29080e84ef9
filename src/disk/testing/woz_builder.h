#pragma once
// WOZ 1 and WOZ 2 test files: INFO, TMAP and TRKS chunks around bit streams packed from nibble
// tracks (most significant bit first), the CRC-32 over bytes 12 to the end, and damaged variants.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gq::disk::testing {

using WozBytes = std::vector<uint8_t>;

struct PackedTrack {
  WozBytes Bits;
  uint32_t BitCount = 0;
};
// Eight bits per nibble, most significant first, and two zero bits after every FF.
PackedTrack PackBits(const WozBytes& nibbles);

struct WozOptions {
  int DiskType = 1;
  std::string Creator = "gyroquill test";
  int BootSectorFormat = 1;         // WOZ 2 only
  int CompatibleHardware = 0x0004;  // WOZ 2 only
  int InfoLength = 60;
  int TmapLength = 160;
  // Quarter tracks mapped besides 4t -> t (quarter, index).
  std::vector<std::pair<int, int>> ExtraMap;
  // Quarter tracks left unmapped.
  std::vector<int> Unmapped;
  bool ZeroCRC = false;
  bool TwoInfo = false;        // a second INFO whose creator is "second"
  bool ZeroSizeChunk = false;  // a "NONE" chunk of size 0 and a "META" chunk of 4 bytes
  bool OversizeChunk = false;  // a last chunk whose size runs past the file
  bool NoInfo = false;
  bool NoTmap = false;
  // WOZ 2: a bit count to put in track entry 0 instead of the real one.
  int64_t BitCountOverride = -1;
  // WOZ 2: a block count to put in track entry 0 instead of the real one.
  int BlockCountOverride = -1;
};

// One track record per nibble track; TMAP entry 4t names record t.
WozBytes WOZ1Image(const std::vector<WozBytes>& tracks, const WozOptions& options = {});
WozBytes WOZ2Image(const std::vector<WozBytes>& tracks, const WozOptions& options = {});
// Recomputes the CRC field.
void FixWozCRC(WozBytes& file);

}  // namespace gq::disk::testing
