#pragma once
// A WOZ 2 bit-level floppy image in a memory-bytes buffer: the WOZ 1 header and chunk walk, the
// extended INFO chunk, and tracks whose bits lie in 512-byte blocks of the file, found through
// eight-byte TRKS entries.
//
// Track entries, block ranges and bit counts are claims: a track sees only the part of its
// blocks that lies in the buffer, and positions are taken modulo the bit count reduced to 16
// bits; a track whose reduced count is 0 has no bit positions (reads give 0, writes do nothing).

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/memory/membytes_slice.h"

namespace gq::woz2 {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* ErrNotValid = "Not a valid WOZ2 image";
inline constexpr const char* ErrOutOfData = "Out of data";

std::string WOZ2DiskTypeString(int t);
std::string WOZ2BootSectorFormatString(int f);

class WOZ2Image;

struct WOZ2Chunk {
  std::string ID;
  uint32_t Size = 0;
  std::span<uint8_t> Data;
  WOZ2Image* w = nullptr;
};

// Fields past the end of a short chunk read as 0 and are not written.
class WOZ2INFOChunk {
 public:
  WOZ2Chunk Chunk;
  int Version() const { return Byte(0); }
  void SetVersion(int v) { SetByte(0, v); }
  int DiskType() const { return Byte(1); }
  void SetDiskType(int v) { SetByte(1, v); }
  bool WriteProtected() const { return Byte(2) == 1; }
  void SetWriteProtected(bool v) { SetByte(2, v ? 1 : 0); }
  bool Synchronized() const { return Byte(3) == 1; }
  void SetSynchronized(bool v) { SetByte(3, v ? 1 : 0); }
  bool Cleaned() const { return Byte(4) == 1; }
  void SetCleaned(bool v) { SetByte(4, v ? 1 : 0); }
  std::string Creator() const;
  void SetCreator(const std::string& text);
  int DiskSides() const { return Byte(37); }
  void SetDiskSides(int v) { SetByte(37, v & 0xFF); }
  int BootSectorFormat() const { return Byte(38); }
  void SetBootSectorFormat(int v) { SetByte(38, v & 0xFF); }
  int OptimalBitTiming() const { return Byte(39); }
  void SetOptimalBitTiming(int v) { SetByte(39, v & 0xFF); }
  int CompatibleHardware() const { return Byte(40) | (Byte(41) << 8); }
  void SetCompatibleHardware(int v) {
    SetByte(40, v & 0xFF);
    SetByte(41, (v >> 8) & 0xFF);
  }
  int RequiredRAM() const { return Byte(42) | (Byte(43) << 8); }
  void SetRequiredRAM(int v) {
    SetByte(42, v & 0xFF);
    SetByte(43, (v >> 8) & 0xFF);
  }
  int LargestTrack() const { return Byte(44) | (Byte(45) << 8); }
  void SetLargestTrack(int v) {
    SetByte(44, v & 0xFF);
    SetByte(45, (v >> 8) & 0xFF);
  }
  std::string String() const;
  bool Complete() const { return Chunk.Data.size() >= 46; }

 private:
  int Byte(std::size_t i) const { return i < Chunk.Data.size() ? Chunk.Data[i] : 0; }
  void SetByte(std::size_t i, int v) {
    if (i < Chunk.Data.size()) Chunk.Data[i] = static_cast<uint8_t>(v);
  }
};

class WOZ2TMAPChunk {
 public:
  WOZ2Chunk Chunk;
  int GetTrackPointer(int q) const;
  void SetTrackPointer(int q, int value);
};

class WOZ2Track {
 public:
  std::shared_ptr<void> Owner;
  std::span<uint8_t> Header;
  std::span<uint8_t> Data;
  bool Modified = false;
  int64_t mMin = 0;
  int64_t mMax = 0;
  int64_t realBitCount = 0;

  int BitCount() const { return static_cast<int>(realBitCount & 0xFFFF); }
  void SetBitCount(int64_t b);
  int BytesUsed() const { return static_cast<int>((realBitCount / 8 + 1) & 0xFFFF); }
  void SetBytesUsed(int64_t b) { SetBitCount(8 * b); }
  std::span<uint8_t> BitStream() const;
  int ReadBit(int64_t p) const;
  void WriteBit(int64_t p, int v);
  void WriteByte(int i, uint8_t v);
  void Copy(const WOZ2Track& source);
  void loadTrackData(memory::MemBytes& image);
};

std::shared_ptr<WOZ2Track> NewEmptyTrack();

class WOZ2TRKSChunk {
 public:
  WOZ2Chunk Chunk;
  std::shared_ptr<WOZ2Track> GetTrack(int n) const;
};

class WOZ2Image {
 public:
  std::shared_ptr<memory::MemBytes> Data;
  int64_t Ptr = 0;
  std::map<std::string, WOZ2Chunk> Chunks;
  std::optional<WOZ2INFOChunk> INFO;
  std::optional<WOZ2TMAPChunk> TMAP;
  std::optional<WOZ2TRKSChunk> TRKS;
  std::shared_ptr<WOZ2Track> Track;
  int64_t BitPtr = 0;
  bool Modified = false;
  int64_t Size = 0;

  bool IsValid() const;
  uint32_t GetEmbeddedCRC() const { return getLE32(8); }
  void UpdateCRC32();
  void ResetChunkPtr() { Ptr = 12; }
  Status movePtr(int64_t n);
  Result<WOZ2Chunk> ReadChunk();
  void LoadChunks();
  WOZ2Chunk NewChunk(int64_t position, uint32_t size, const std::string& id);
  std::pair<std::span<uint8_t>, int> Load525QTrack(int q);
  void Load35SideTrack(int side, int track);
  bool TrackOK() const { return Track != nullptr; }
  int BitCount() const { return Track ? Track->BitCount() : 0; }
  int ReadBit(int64_t p) const { return Track ? Track->ReadBit(p) : 0; }
  void WriteBit(int64_t p, int v) {
    if (Track) Track->WriteBit(p, v);
  }
  void WriteByte(int i, uint8_t v) {
    if (Track) Track->WriteByte(i, v);
  }
  void Advance() { AdvanceN(1); }
  void AdvanceN(int64_t n);
  bool WriteProtected() const { return INFO && INFO->WriteProtected(); }
  void SetWriteProtected(bool v) {
    if (INFO) INFO->SetWriteProtected(v);
  }
  void SetModified(bool v) { Modified = v; }
  bool IsModified() const { return Modified; }
  std::shared_ptr<memory::MemBytes> GetData() const { return Data; }
  int64_t GetSize() const { return Size; }
  int GetOptimalBitTiming() const { return INFO ? INFO->OptimalBitTiming() : 0; }
  void DumpGeometry() const;
  uint32_t getLE32(int64_t position) const;
  // What the producer reads after opening; none without a complete INFO chunk.
  std::optional<int> CompatibleHardware() const;
  std::optional<int> BootSectorFormat() const;
  // The INFO text, or "no information".
  std::string Describe() const;
};

Result<std::shared_ptr<WOZ2Image>> NewWOZ2Image(std::istream& source,
                                                std::shared_ptr<memory::MemBytes> buffer);

uint32_t getLE32(std::span<const uint8_t> buffer, std::size_t position);

}  // namespace gq::woz2
