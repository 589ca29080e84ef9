#pragma once
// Geometry of Apple II disk images: the format identifiers, their fixed geometry, the sector
// orders and their position maps, and the constant order lists of the nibble encoder.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gq::disk {

inline constexpr int STD_BYTES_PER_SECTOR = 256;
inline constexpr int STD_TRACKS_PER_DISK = 35;
inline constexpr int STD_SECTORS_PER_TRACK = 16;
inline constexpr int STD_SECTORS_PER_TRACK_OLD = 13;
inline constexpr int STD_DISK_BYTES = 143360;
inline constexpr int DISK_PLAIN_LENGTH = STD_DISK_BYTES;
inline constexpr int STD_DISK_BYTES_OLD = 116480;
inline constexpr int PRODOS_800KB_BLOCKS = 1600;
inline constexpr int PRODOS_800KB_DISK_BYTES = 819200;
inline constexpr int PRODOS_400KB_BLOCKS = 800;
inline constexpr int PRODOS_400KB_DISK_BYTES = 409600;
inline constexpr int PRODOS_SECTORS_PER_BLOCK = 2;
inline constexpr int PRODOS_BLOCKS_PER_TRACK = 8;
inline constexpr int PRODOS_800KB_BLOCKS_PER_TRACK = 20;
inline constexpr int PRODOS_BLOCKS_PER_DISK = 280;
inline constexpr int PRODOS_ENTRY_SIZE = 39;
inline constexpr int TRACK_NIBBLE_LENGTH = 6656;
inline constexpr int TRACK_COUNT = 35;
inline constexpr int SECTOR_COUNT = 16;
inline constexpr int HALF_TRACK_COUNT = 70;
inline constexpr int DISK_NIBBLE_LENGTH = 232960;
inline constexpr int DISK_2MG_NON_NIB_LENGTH = 143424;
inline constexpr int DISK_2MG_NIB_LENGTH = 233024;

enum DiskFormatID : int {
  DF_NONE = 0,
  DF_DOS_SECTORS_13 = 1,
  DF_DOS_SECTORS_16 = 2,
  DF_PRODOS = 3,
  DF_PRODOS_800KB = 4,
  DF_PASCAL = 5,
  DF_RDOS_3 = 6,
  DF_RDOS_32 = 7,
  DF_RDOS_33 = 8,
  DF_PRODOS_400KB = 9,
  DF_PRODOS_CUSTOM = 10,
};

struct DiskFormat {
  int ID = DF_NONE;
  int bpd = 0;
  int spt = 0;
  int uspt = 0;
  int tpd = 0;

  int BPD() const;
  int SPT() const;
  int USPT() const;
  int TPD() const;
  std::string String() const;
  bool IsOneOf(std::initializer_list<int> ids) const;
  bool operator==(const DiskFormat&) const = default;
};

DiskFormat GetDiskFormat(int id);

enum SectorOrder : int {
  SectorOrderDOS33 = 0,
  SectorOrderDOS32 = 1,
  SectorOrderDOS33Alt = 2,
  SectorOrderProDOS = 3,
  SectorOrderProDOSLinear = 4,
  SectorOrderDiversiDOS = 5,
};

std::string SectorOrderString(int order);

// The position within a track of logical sector `s` under `layout`; -1 where the map has no
// entry (a sector of 16 or more under the mapped layouts).
int SectorPosition(int layout, int s);

extern const std::vector<int> DOS_33_SECTOR_ORDER;
extern const std::vector<int> DOS_32_SECTOR_ORDER;
extern const std::vector<int> LINEAR_SECTOR_ORDER;
extern const std::vector<int> PRODOS_SECTOR_ORDER;
extern const std::vector<int> DIVERSE_SECTOR_ORDER;

}  // namespace gq::disk
