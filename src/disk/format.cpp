/*
 * Answers questions about disk geometry and sector placement from constant tables. A format ID
 * picks a row of kRows, except DF_PRODOS_CUSTOM, whose numbers travel inside the DiskFormat value.
 * SectorPosition turns a logical sector into its place within a track, while the exported order
 * lists serve nibble encoding and are separate from those maps.
 */
#include "disk/format.h"

#include <algorithm>

namespace gq::disk {

namespace {

struct Row {
  const char* Name;
  int BPD, SPT, USPT, TPD;
};

// The index is the DiskFormatID, so rows must stay in the order of that enum.
constexpr std::array<Row, 10> kRows = {{
    {"Unrecognized", 16, 16, 16, 35},
    {"Apple DOS 13 Sector", 222, 13, 13, 35},
    {"Apple DOS 16 Sector", 280, 16, 16, 35},
    {"ProDOS", 280, 16, 16, 35},
    {"ProDOS 800Kb", 1600, 40, 40, 80},
    {"Pascal", 280, 16, 16, 35},
    {"SSI RDOS 3 (16/13/Physical)", 222, 16, 13, 35},
    {"SSI RDOS 32 (13/13/Physical)", 222, 13, 13, 35},
    {"SSI RDOS 33 (16/16/PD)", 280, 16, 16, 35},
    {"ProDOS 400Kb", 800, 20, 20, 80},
}};

// IDs outside the table, negative ones included, fall back to the "Unrecognized" row.
// DF_PRODOS_CUSTOM is 10, one past the end, which is why the accessors test for it first.
const Row& RowOf(int id) {
  if (id < 0 || id >= static_cast<int>(kRows.size())) return kRows[0];
  return kRows[static_cast<std::size_t>(id)];
}

constexpr std::array<int, 16> kAlt = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
constexpr std::array<int, 16> kProDOS = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
constexpr std::array<int, 16> kDiverse = {0, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15};

}  // namespace

int DiskFormat::BPD() const { return ID == DF_PRODOS_CUSTOM ? bpd : RowOf(ID).BPD; }
int DiskFormat::SPT() const { return ID == DF_PRODOS_CUSTOM ? spt : RowOf(ID).SPT; }
int DiskFormat::USPT() const { return ID == DF_PRODOS_CUSTOM ? uspt : RowOf(ID).USPT; }
int DiskFormat::TPD() const { return ID == DF_PRODOS_CUSTOM ? tpd : RowOf(ID).TPD; }

std::string DiskFormat::String() const {
  return ID == DF_PRODOS_CUSTOM ? "ProDOS Custom" : RowOf(ID).Name;
}

bool DiskFormat::IsOneOf(std::initializer_list<int> ids) const {
  return std::find(ids.begin(), ids.end(), ID) != ids.end();
}

// The geometry fields stay 0, so a custom format made this way reports zero sizes until they are
// filled in.
DiskFormat GetDiskFormat(int id) { return DiskFormat{id, 0, 0, 0, 0}; }

std::string SectorOrderString(int order) {
  switch (order) {
    case SectorOrderDOS33:
    case SectorOrderDOS32:
      return "DOS";
    case SectorOrderDOS33Alt:
      return "DOS Alternate";
    case SectorOrderProDOS:
      return "ProDOS";
    case SectorOrderDiversiDOS:
      return "DiversiDOS";
    default:
      return "Linear";
  }
}

int SectorPosition(int layout, int s) {
  const std::array<int, 16>* map = nullptr;
  switch (layout) {
    case SectorOrderDOS33Alt:
      map = &kAlt;
      break;
    case SectorOrderProDOS:
      map = &kProDOS;
      break;
    case SectorOrderDiversiDOS:
      map = &kDiverse;
      break;
    default:
      // Passed through unchecked, so 40-sector formats work: sector 20 stays 20.
      return s;
  }
  if (s < 0 || s > 15) return -1;
  return (*map)[static_cast<std::size_t>(s)];
}

const std::vector<int> DOS_33_SECTOR_ORDER = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
const std::vector<int> DOS_32_SECTOR_ORDER = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<int> LINEAR_SECTOR_ORDER = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The inverse of kProDOS: that map sends 1 to 2, and entry 2 here is 1.
const std::vector<int> PRODOS_SECTOR_ORDER = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
const std::vector<int> DIVERSE_SECTOR_ORDER = {0, 14, 13, 12, 11, 10, 9, 8,
                                               7, 6,  5,  4,  3,  2,  1, 15};

}  // namespace gq::disk
