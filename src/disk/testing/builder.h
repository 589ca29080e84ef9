#pragma once
// Test images laid out byte by byte: DOS 3.3 and 3.2 volumes, ProDOS volumes of any size, Pascal
// and RDOS disks, 2MG headers, and small BASIC programs. Interleave tables are typed in here as
// data, never taken from the code under test.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gq::disk::testing {

using Bytes = std::vector<uint8_t>;

// Position within a block-ordered track of DOS logical sector s.
inline constexpr std::array<int, 16> kDOSToBlockOrder = {0, 14, 13, 12, 11, 10, 9, 8,
                                                         7, 6,  5,  4,  3,  2,  1, 15};
// DOS logical sectors of the two halves of ProDOS block a (0..7) of a track.
inline constexpr std::array<std::array<int, 2>, 8> kBlockHalves = {
    {{0, 14}, {13, 12}, {11, 10}, {9, 8}, {7, 6}, {5, 4}, {3, 2}, {1, 15}}};
inline constexpr std::array<int, 16> kAltPositions = {0,  7, 14, 6, 13, 5, 12, 4,
                                                      11, 3, 10, 2, 9,  1, 8,  15};
inline constexpr std::array<int, 16> kProDOSPositions = {0, 2, 4, 6, 8, 10, 12, 14,
                                                         1, 3, 5, 7, 9, 11, 13, 15};

// An Apple DOS volume by logical track and sector.
class DOSDisk {
 public:
  // 16 or 13 sectors per track; the VTOC, a catalog chain on track 17 from the last sector
  // down to 1, and a bitmap with tracks 0 and 17 used.
  explicit DOSDisk(int sectors = 16, int volume = 254);

  uint8_t* At(int track, int sector);
  // Allocates the file from track 34 down (T/S list first), writes its T/S list and data, and
  // fills the next catalog slot. `content` is stored as given (headers included).
  // Returns the catalog slot (0-based).
  int AddFile(const std::string& name, int type, const Bytes& content);
  // The catalog sector and byte offset of slot k.
  std::pair<int, int> SlotPlace(int k) const;
  uint8_t* Slot(int k);
  // The number of free sectors in the VTOC bitmap.
  int FreeSectors() const;
  // Marks every sector outside the catalog track used.
  void FillDisk();

  Bytes DOSOrder() const;
  Bytes BlockOrder() const;

  int Sectors() const { return sectors_; }

 private:
  int sectors_;
  int next_slot_ = 0;
  std::vector<std::array<uint8_t, 256>> s_;
  std::pair<int, int> Take();
};

// Binary file content: load address and length, then the data.
Bytes BinaryContent(int address, const Bytes& data);
// Applesoft and Integer BASIC content: length, then the program.
Bytes ProgramContent(const Bytes& program);
// Applesoft 10 PRINT "HI" as stored (link, line number, token, text, 0, end link).
Bytes ApplesoftHello();
// Integer BASIC 10 PRINT "HI".
Bytes IntegerHello();

// A ProDOS volume by block.
class ProDOSVolume {
 public:
  // Boot blocks 0-1, volume directory at 2-5, bitmap at 6; blocks 0-6 used.
  explicit ProDOSVolume(int blocks = 280, const std::string& name = "TEST");

  uint8_t* Block(int b);
  // A file in the directory whose key block is `dir`: a seedling below 512 bytes, else a
  // sapling. Returns the entry's block and offset.
  std::pair<int, int> AddFile(int dir, const std::string& name, int type, const Bytes& content,
                              int aux = 0);
  // A subdirectory of one block; returns its key block.
  int AddDir(int dir, const std::string& name, int entriesPerBlock = 13);
  // Raw entry bytes in the next free slot; counted in the file count when active.
  std::pair<int, int> AddEntry(int dir, const std::array<uint8_t, 39>& entry);
  int Allocate();
  bool IsFree(int b) const;

  Bytes Linear() const;
  // 140K volumes in DOS sector order.
  Bytes DOSOrder() const;
  int Blocks() const { return static_cast<int>(b_.size()); }

 private:
  std::vector<std::array<uint8_t, 512>> b_;
  std::pair<int, int> FreeSlot(int dir);
  void SetUsed(int b);
};

std::array<uint8_t, 39> ProDOSEntry(int storage, const std::string& name, int type, int key,
                                    int blocks, int eof, int aux = 0, int access = 0xC3);

// A Pascal volume of 280 blocks in DOS order: directory at blocks 2..(next-1), entries given
// as (name, type, first block, next block, bytes in last block). Files are filled with bytes
// (block number & 0xFF).
struct PascalFile {
  std::string Name;
  int Type;
  int First;
  int Next;
  int LastBytes;
};
Bytes PascalImage(const std::string& volume, const std::vector<PascalFile>& files, int dirNext = 6,
                  int claimedFiles = -1);

// An RDOS disk: version 1 (RDOS 3, 16-sector image, 13 used), 2 (RDOS 3.2, 13 sectors), 3
// (RDOS 3.3). Entries are 32 raw bytes; sector n of the disk holds bytes (n & 0xFF) unless
// `content` gives it.
struct RDOSFile {
  std::string Name;
  uint8_t TypeByte;
  int Sectors;
  int Address;
  int Length;
  int Start;
};
class RDOSDisk {
 public:
  explicit RDOSDisk(int version);
  void Add(const RDOSFile& f);
  void AddRaw(const std::array<uint8_t, 32>& entry);
  // Logical sector n (0-based over the disk).
  uint8_t* SectorN(int n);
  Bytes Image() const;

 private:
  int version_;
  int spt_;  // used sectors per track
  int entries_ = 0;
  std::vector<std::array<uint8_t, 256>> s_;
};

// A 2MG file around `inner`.
Bytes Wrap2MG(const Bytes& inner, uint32_t format, uint32_t blocks, uint32_t dataLength,
              uint32_t dataStart = 64);

}  // namespace gq::disk::testing
