/*
 * Gives each on-disk record a fixed-size byte array and small accessors that decode a field from
 * its offset on each call, so the bytes are the one state and no parsed copy can fall out of step.
 * Multi-byte numbers are stored low byte first. Numeric setters keep the bits that fit their field
 * and drop the rest without an error. A caller fills the array, reads or edits it through the
 * accessors and, for types with a Publish, sets the position fields before calling it.
 */
#pragma once
// The on-disk records of the file systems an Apple II image may carry: the Apple DOS VTOC and
// catalog entry, the ProDOS directory header, file entry and volume bitmap, the Pascal volume
// header and file entry, the RDOS catalog entry, and the generic catalog row. Each record holds a
// copy of its bytes and where they came from; a change reaches the image only through Publish.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::disk {

// The Publish methods name this type only by reference, so a declaration is enough here.
class DSKWrapper;

using Bytes = std::vector<uint8_t>;
using TimePoint = std::chrono::system_clock::time_point;

// Carries decoded values and no disk bytes, so no file system's layout shows in it. An unfilled
// date is the clock's epoch, not a distinct missing value.
struct DSKFileMetaData {
  std::string Name;
  std::string Path;
  int64_t Size = 0;
  std::string Type;
  std::string Ext;
  TimePoint CreatedDate;
  TimePoint ModifiedDate;
  bool Directory = false;
};

struct TSPair {
  int Track = 0;
  int Sector = 0;
  bool operator==(const TSPair&) const = default;
};

// ---- Apple DOS ----

enum FileType : int {
  FileTypeTXT = 0x00,
  FileTypeINT = 0x01,
  FileTypeAPP = 0x02,
  FileTypeBIN = 0x04,
  FileTypeS = 0x08,
  FileTypeREL = 0x10,
  FileTypeA = 0x20,
  FileTypeB = 0x40,
};

// Description ("Unknown" for a code without a row) and extension ("BIN" without a row).
std::string AppleDOSTypeString(int type);
std::string AppleDOSTypeExt(int type);
// Matches whole codes: 0x04 is known but the combination 0x06 is not, so FileDescriptor::IsUnused
// reports an entry of that type as unused.
bool AppleDOSTypeKnown(int type);
int AppleDOSFileTypeFromExt(const std::string& ext);

struct VTOC {
  std::array<uint8_t, 256> Data{};
  // Publish seeks to this position; track 17, sector 0 is where Apple DOS keeps its VTOC.
  int t = 17;
  int s = 0;

  TSPair GetCatalogStart() const { return {Data[1], Data[2]}; }
  int GetDOSVersion() const { return Data[3]; }
  int GetVolumeID() const { return Data[6]; }
  int GetMaxTSPairsPerSector() const { return Data[39]; }
  int GetTrackOrder() const { return Data[49]; }
  int GetTracks() const { return Data[52]; }
  int GetSectors() const { return Data[53]; }
  // Stored bytes 0x00 and 0x01 give 256.
  int BytesPerSector() const { return Data[54] | (Data[55] << 8); }
  // The bitmap holds tracks 0 to 49 and sectors 0 to 31; anything else reads as used and is
  // never written.
  bool IsTSFree(int track, int sector) const;
  void SetTSFree(int track, int sector, bool free);
  Status Publish(DSKWrapper& dsk) const;
  void Dump() const;
  void DumpMap() const;
};

struct FileDescriptor {
  std::array<uint8_t, 35> Data{};
  int trackid = 0;
  int sectorid = 0;
  // Byte offset of the entry within its sector; Publish rejects a value outside 0 to 221.
  int sectoroffset = 0;

  TSPair GetTrackSectorListStart() const { return {Data[0], Data[1]}; }
  void SetTrackSectorListStart(TSPair ts) {
    Data[0] = static_cast<uint8_t>(ts.Track);
    Data[1] = static_cast<uint8_t>(ts.Sector);
  }
  int Type() const { return Data[2] & 0x7F; }
  // Replaces the whole byte, lock bit included. A locked binary file (0x84) given type 0x04
  // becomes unlocked, so SetLocked has to come after SetType.
  void SetType(int type) { Data[2] = static_cast<uint8_t>(type); }
  bool IsLocked() const { return (Data[2] & 0x80) != 0; }
  void SetLocked(bool lock) {
    Data[2] = static_cast<uint8_t>((Data[2] & 0x7F) | (lock ? 0x80 : 0));
  }
  int TotalSectors() const { return Data[33] | (Data[34] << 8); }
  void SetTotalSectors(int n) {
    Data[33] = static_cast<uint8_t>(n & 0xFF);
    Data[34] = static_cast<uint8_t>((n >> 8) & 0xFF);
  }
  // The bytes as stored, with padding and high bits in place; NameUnadorned is the readable form.
  Bytes NameBytes() const { return Bytes(Data.begin() + 3, Data.begin() + 33); }
  bool NameOK() const;
  std::string Name() const;
  std::string NameUnadorned() const;
  void SetName(const std::string& name);
  bool IsUnused() const;
  Status Publish(DSKWrapper& dsk) const;
};

// ---- ProDOS ----

enum ProDOSStorageType : int {
  StorageType_Inactive = 0,
  StorageType_Seedling = 1,
  StorageType_Sapling = 2,
  StorageType_Tree = 3,
  StorageType_SubDir_File = 13,
  StorageType_SubDir_Header = 14,
  StorageType_Volume_Header = 15,
};

enum ProDOSAccessMode : int {
  AccessType_Destroy = 0x80,
  AccessType_Rename = 0x40,
  AccessType_Changed = 0x20,
  AccessType_Writable = 0x02,
  AccessType_Readable = 0x01,
  // Destroy, rename, write and read together (0x80 + 0x40 + 0x02 + 0x01), which IsLocked reports
  // as unlocked.
  AccessType_Default = 0xC3,
};

std::string ProDOSTypeString(int type);
std::string ProDOSTypeExt(int type);
bool ProDOSTypeValid(int type);

TimePoint prodosStampBytesToTime(const uint8_t* stamp);
std::array<uint8_t, 4> timeToProdosStampBytes(TimePoint time);

struct VDH {
  std::array<uint8_t, 39> Data{};
  int blockid = 0;
  // A ProDOS directory block opens with two 2-byte block links, so the header begins at byte 4.
  int blockoffset = 4;

  int GetStorageType() const { return Data[0] >> 4; }
  // Type and name length share one byte, so the low nibble is kept. Type 15 with a 5-character
  // name gives 0xF5.
  void SetStorageType(int t) {
    Data[0] = static_cast<uint8_t>((Data[0] & 0x0F) | ((t & 0x0F) << 4));
  }
  int GetNameLength() const { return Data[0] & 0x0F; }
  std::string GetVolumeName() const;
  std::string GetDirName() const { return GetVolumeName(); }
  void SetName(const std::string& name);
  TimePoint CreateTime() const { return prodosStampBytesToTime(&Data[24]); }
  void SetCreateTime(TimePoint t);
  int GetVersion() const { return Data[28]; }
  void SetVersion(int v) { Data[28] = static_cast<uint8_t>(v); }
  int GetMinVersion() const { return Data[29]; }
  void SetMinVersion(int v) { Data[29] = static_cast<uint8_t>(v); }
  int GetAccess() const { return Data[30]; }
  void SetAccess(int v) { Data[30] = static_cast<uint8_t>(v); }
  int GetEntryLength() const { return Data[31]; }
  void SetEntryLength(int v) { Data[31] = static_cast<uint8_t>(v); }
  int GetEntriesPerBlock() const { return Data[32]; }
  void SetEntriesPerBlock(int v) { Data[32] = static_cast<uint8_t>(v); }
  int GetFileCount() const { return Data[33] | (Data[34] << 8); }
  void SetFileCount(int v);
  int GetBitmapPointer() const { return Data[35] | (Data[36] << 8); }
  // Bytes 35 and 36 have two meanings: the bitmap's block in a volume header, the parent
  // directory's block in a subdirectory header. SetDirParentPointer therefore changes both
  // readings.
  int GetDirParentPointer() const { return GetBitmapPointer(); }
  void SetDirParentPointer(int v);
  int GetTotalBlocks() const { return Data[37] | (Data[38] << 8); }
  void SetTotalBlocks(int v);
  // This byte and the next also form GetTotalBlocks. Check the storage type before choosing a
  // reading, and don't use both sets of setters on one header, because the later call overwrites
  // the earlier.
  int GetDirParentEntry() const { return Data[37]; }
  void SetDirParentEntry(int v) { Data[37] = static_cast<uint8_t>(v); }
  int GetDirParentEntryLength() const { return Data[38]; }
  void SetDirParentEntryLength(int v) { Data[38] = static_cast<uint8_t>(v); }
  Status Publish(DSKWrapper& dsk) const;
};

struct ProDOSFileDescriptor {
  std::array<uint8_t, 39> Data{};
  int blockid = 0;
  int blockoffset = 0;
  int entryNum = 0;

  int GetStorageType() const { return Data[0] >> 4; }
  void SetStorageType(int t) {
    Data[0] = static_cast<uint8_t>((Data[0] & 0x0F) | ((t & 0x0F) << 4));
  }
  int GetNameLength() const { return Data[0] & 0x0F; }
  std::string Name() const;
  std::string NameUnadorned() const;
  void SetName(const std::string& name);
  int Type() const { return Data[16]; }
  void SetType(int t) { Data[16] = static_cast<uint8_t>(t); }
  int IndexBlock() const { return Data[17] | (Data[18] << 8); }
  void SetIndexBlock(int b);
  int TotalBlocks() const { return Data[19] | (Data[20] << 8); }
  void SetTotalBlocks(int b);
  int TotalSectors() const { return TotalBlocks() >> 1; }
  // Three bytes allow sizes up to 16,777,215. Bytes 34 12 01 read as 0x011234, or 70,196.
  int Size() const { return Data[21] | (Data[22] << 8) | (Data[23] << 16); }
  void SetSize(int n);
  TimePoint CreateTime() const { return prodosStampBytesToTime(&Data[24]); }
  void SetCreateTime(TimePoint t);
  int GetVersion() const { return Data[28]; }
  void SetVersion(int v) { Data[28] = static_cast<uint8_t>(v); }
  int GetMinVersion() const { return Data[29]; }
  void SetMinVersion(int v) { Data[29] = static_cast<uint8_t>(v); }
  int AccessMode() const { return Data[30]; }
  void SetAccessMode(int v) { Data[30] = static_cast<uint8_t>(v); }
  // Locked means that destroy, rename and write are all off. A single one of them makes the file
  // unlocked, so 0x03 (read and write) is not locked.
  bool IsLocked() const { return (Data[30] & 0xC2) == 0; }
  void SetLocked(bool lock);
  int AuxType() const { return Data[31] | (Data[32] << 8); }
  void SetAuxType(int v);
  TimePoint ModTime() const { return prodosStampBytesToTime(&Data[33]); }
  void SetModTime(TimePoint t);
  int HeaderPointer() const { return Data[37] | (Data[38] << 8); }
  void SetHeaderPointer(int b);
  Status Publish(DSKWrapper& dsk) const;
};

// Covers 512 * 8 = 4,096 blocks. The struct has no Publish, so a changed bit stays in Data until a
// caller stores the block.
struct ProDOSVolumeBitmap {
  std::array<uint8_t, 512> Data{};
  int blockid = 0;
  int blockoffset = 0;

  // Blocks 0 to 4,095 have a bit; any other block reads as used.
  bool IsBlockFree(int b) const;
  // False (and nothing changed) for a block without a bit.
  bool SetBlockFree(int b, bool free);
};

// ---- Pascal ----

inline constexpr int PASCAL_BLOCK_SIZE = 512;
inline constexpr int PASCAL_VOLUME_BLOCK = 2;
inline constexpr int PASCAL_MAX_VOLUME_NAME = 7;
inline constexpr int PASCAL_DIRECTORY_ENTRY_LENGTH = 26;
inline constexpr int PASCAL_OVERSIZE_DIR = 32;

std::string PascalTypeString(int type);
std::string PascalTypeExt(int type);

struct PascalVolumeHeader {
  std::array<uint8_t, 26> data{};
  void SetData(const uint8_t* bytes, std::size_t n);
  int GetStartBlock() const { return data[0] | (data[1] << 8); }
  int GetNextBlock() const { return data[2] | (data[3] << 8); }
  int GetType() const { return data[4] | (data[5] << 8); }
  // Three bits limit the length to 7, so GetName ends by byte 13, before the block count at 14.
  int GetNameLength() const { return data[6] & 0x07; }
  std::string GetName() const;
  int GetTotalBlocks() const { return data[14] | (data[15] << 8); }
  int GetNumFiles() const { return data[16] | (data[17] << 8); }
};

struct PascalFileEntry {
  std::array<uint8_t, 26> data{};
  void SetData(const uint8_t* bytes, std::size_t n);
  int GetStartBlock() const { return data[0] | (data[1] << 8); }
  // The first block after the file, as GetFileSize counts it: a file in blocks 6 to 9 has 10 here.
  int GetNextBlock() const { return data[2] | (data[3] << 8); }
  int GetType() const { return data[4] | (data[5] << 8); }
  int GetNameLength() const { return data[6] & 0x0F; }
  std::string GetName() const;
  // Bytes used in the file's last block, which GetFileSize adds to the full blocks before it.
  int GetBytesRemaining() const { return data[22] | (data[23] << 8); }
  int64_t GetFileSize() const;
  // A constant answer that reads no byte of the entry.
  bool IsLocked() const { return true; }
};

// ---- RDOS ----

enum RDOSFormat : int { RDOS_Unknown = 0, RDOS_3 = 1, RDOS_32 = 2, RDOS_33 = 3 };

struct RDOSFormatSpec {
  int SectorStride;
  int SectorMax;
  int CatalogTrack;
  int CatalogSector;
  int Ordering;
};

std::string RDOSFormatString(int f);
// None for an unknown version.
const RDOSFormatSpec* RDOSSpec(int f);

enum RDOSFileType : int {
  FileType_RDOS_Unknown = 0,
  FileType_RDOS_AppleSoft = 1,
  FileType_RDOS_Binary = 2,
  FileType_RDOS_Text = 3,
};

std::string RDOSTypeString(int type);
std::string RDOSTypeExt(int type);

inline constexpr int RDOS_CATALOG_TRACK = 1;
inline constexpr int RDOS_CATALOG_LENGTH = 11;
inline constexpr int RDOS_ENTRY_LENGTH = 32;
// The type byte sits at offset 24, straight after the name, so a longer name would run into it.
inline constexpr int RDOS_NAME_LENGTH = 24;

struct RDOSFileDescriptor {
  std::array<uint8_t, 32> data{};
  void SetData(const uint8_t* bytes, std::size_t n);
  std::string Name() const;
  std::string NameUnadorned() const;
  int Type() const;
  // Either mark is enough: 0xA0 in the type byte, or 0x80 as the first name byte. With the second,
  // NameUnadorned returns an empty name.
  bool IsDeleted() const { return data[24] == 0xA0 || data[0] == 0x80; }
  bool IsUnused() const { return data[24] == 0; }
  bool IsLocked() const { return true; }
  int NumSectors() const { return data[25]; }
  int LoadAddress() const { return data[26] | (data[27] << 8); }
  int Length() const { return data[28] | (data[29] << 8); }
  int StartSector() const { return data[30] | (data[31] << 8); }
};

}  // namespace gq::disk
