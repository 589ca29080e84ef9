#pragma once
// A WOZ 1 bit-level floppy image in a memory-bytes buffer: header and CRC check, the chunk walk,
// typed INFO, TMAP and TRKS chunks, tracks read and written bit by bit, and the decoding of 6-and-2
// nibbles back into a 143,360-byte sector image.
//
// Chunk sizes, track indexes, bit counts and bytes-used fields are claims: nothing is read
// outside the chunk, record or buffer they lie in. Chunks and tracks are views of the image's
// buffer; writes through them change the image at once (the CRC field only on UpdateCRC32).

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

namespace gq::disk {
class DSKWrapper;
}

namespace gq::woz {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* ErrNotValid = "Not a valid WOZ image";
inline constexpr const char* ErrOutOfData = "Out of data";
inline constexpr int kTrackRecordSize = 6656;
inline constexpr int kBitStreamSize = 6646;
inline constexpr int kMaxBitCount = kBitStreamSize * 8;  // 53,168

enum WOZDiskType : uint8_t { DiskType525 = 1, DiskType35 = 2 };
std::string WOZDiskTypeString(int t);

struct WOZChunk {
  std::string ID;
  uint32_t Size = 0;
  std::span<uint8_t> Data;
};

// Fields past the end of a short chunk read as 0 (texts as empty) and are not written.
class WOZINFOChunk {
 public:
  WOZChunk Chunk;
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
  std::string String() const;
  bool Complete() const { return Chunk.Data.size() >= 37; }

 private:
  int Byte(std::size_t i) const { return i < Chunk.Data.size() ? Chunk.Data[i] : 0; }
  void SetByte(std::size_t i, int v) {
    if (i < Chunk.Data.size()) Chunk.Data[i] = static_cast<uint8_t>(v);
  }
};

class WOZTMAPChunk {
 public:
  WOZChunk Chunk;
  // Entry q, or 0 outside 0 to 159; an entry past a short chunk is no track (0xFF).
  int GetTrackPointer(int q) const;
  void SetTrackPointer(int q, int value);
};

class WOZTrack {
 public:
  // A view of one record; `owner` keeps the bytes alive.
  WOZTrack(std::shared_ptr<void> owner, std::span<uint8_t> data)
      : owner_(std::move(owner)), Data(data) {}

  std::span<uint8_t> BitStream() const;
  int BytesUsed() const { return Get16(6646); }
  void SetBytesUsed(int v) { Set16(6646, v); }
  int BitCount() const { return Get16(6648); }
  void SetBitCount(int v) { Set16(6648, v); }
  int SplicePoint() const { return Get16(6650); }
  void SetSplicePoint(int v) { Set16(6650, v); }
  int SpliceNibble() const { return Data[6652]; }
  void SetSpliceNibble(int v) { Data[6652] = static_cast<uint8_t>(v); }
  int SpliceBitCount() const { return Data[6653]; }
  void SetSpliceBitCount(int v) { Data[6653] = static_cast<uint8_t>(v); }
  // Positions are taken modulo the usable bit count (at most the 53,168 bits of the stream); a
  // track without bits reads 0 and takes no writes.
  int ReadBit(int64_t p) const;
  void WriteBit(int64_t p, int v);
  void WriteByte(int i, uint8_t v);
  void Copy(const WOZTrack& source);
  int UsableBits() const;
  // The disk bytes a controller would read, made 6,656 long.
  Result<Bytes> ExtractTrackNibbles() const;

 private:
  std::shared_ptr<void> owner_;

 public:
  std::span<uint8_t> Data;
  bool Modified = false;
  int64_t mMin = 0;
  int64_t mMax = 0;

 private:
  int Get16(std::size_t at) const { return Data[at] | (Data[at + 1] << 8); }
  void Set16(std::size_t at, int v) {
    Data[at] = static_cast<uint8_t>(v & 0xFF);
    Data[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
};

std::shared_ptr<WOZTrack> NewEmptyTrack();

class WOZImage;

class WOZTRKSChunk {
 public:
  WOZChunk Chunk;
  std::shared_ptr<memory::MemBytes> Owner;
  std::shared_ptr<WOZTrack> GetTrack(int n) const;
};

class WOZImage {
 public:
  std::shared_ptr<memory::MemBytes> Data;
  int64_t Ptr = 0;
  std::map<std::string, WOZChunk> Chunks;
  std::optional<WOZINFOChunk> INFO;
  std::optional<WOZTMAPChunk> TMAP;
  std::optional<WOZTRKSChunk> TRKS;
  std::shared_ptr<WOZTrack> Track;
  int64_t BitPtr = 0;
  bool Modified = false;
  int64_t Size = 0;

  bool IsValid() const;
  uint32_t GetEmbeddedCRC() const;
  void UpdateCRC32();
  void ResetChunkPtr() { Ptr = 12; }
  Status movePtr(int64_t n);
  Result<WOZChunk> ReadChunk();
  void LoadChunks();
  WOZChunk NewChunk(int64_t position, uint32_t size, const std::string& id);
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
  int GetOptimalBitTiming() const { return 32; }
  void DumpGeometry() const;
  uint32_t getLE32(int64_t position) const;
  // The 16-sector sector image of a 5.25-inch disk, as a disk image named "wozdisk.dsk".
  Result<std::shared_ptr<disk::DSKWrapper>> ConvertToDSK();
};

Result<std::shared_ptr<WOZImage>> NewWOZImage(std::istream& source,
                                              std::shared_ptr<memory::MemBytes> buffer);

uint32_t getLE16(const memory::MemBytes& b, int64_t position);
void setLE16(memory::MemBytes& b, int64_t position, uint32_t v);
void setLE32(memory::MemBytes& b, int64_t position, uint32_t v);
// CRC-32 of bytes 12 to size - 1 of a buffer.
uint32_t ImageCRC(const memory::MemBytes& b, int64_t size);

// ---- Nibble decoding ----

struct SectorFields {
  Bytes Address;
  Bytes DataField;
  int End = -1;
};
SectorFields ExtractNextAddressAndDataNibbles(std::span<const uint8_t> track, int start,
                                              std::span<const uint8_t> prologue);
std::pair<int, int> CollectUntilPattern(std::span<const uint8_t> bytes, int start,
                                        std::span<const uint8_t> pattern, bool include);
struct Address {
  int Volume = -1;
  int Track = -1;
  int Sector = -1;
  int Checksum = 0;
};
Address DeNibblizeAddress(std::span<const uint8_t> field);
// The 256 bytes and the checksum nibble; none for a field too short to hold its 342 nibbles.
std::optional<std::pair<Bytes, uint8_t>> DeNibblizeData(std::span<const uint8_t> field);
Result<Bytes> DeNibblizeImage(std::span<const uint8_t> nibbles, const std::vector<int>* order);

}  // namespace gq::woz
