/*
 * Loads a WOZ 1 image into a memory buffer and gives bit-level access to its tracks. NewWOZImage
 * fills the buffer, has IsValid check signature and CRC, and only then lets LoadChunks walk the
 * chunks from byte 12. Load525QTrack and Load35SideTrack look up a record number in TMAP, fetch
 * that record from TRKS and make it the current Track, on which the image's bit calls work.
 * AdvanceN moves BitPtr around that track as on a ring.
 */
#include "core/hardware/apple2/woz/woz.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace gq::woz {

namespace {
constexpr uint8_t kMagic[8] = {0x57, 0x4F, 0x5A, 0x31, 0xFF, 0x0A, 0x0D, 0x0A};
}

std::string WOZDiskTypeString(int t) {
  switch (t) {
    case 1:
      return "5.25 inch floppy";
    case 2:
      return "3.5 inch floppy";
    default:
      return "Unknown";
  }
}

uint32_t getLE16(const memory::MemBytes& b, int64_t p) {
  if (p < 0 || p + 2 > b.Len()) return 0;
  return static_cast<uint32_t>(b.Get(p)) | (static_cast<uint32_t>(b.Get(p + 1)) << 8);
}

void setLE16(memory::MemBytes& b, int64_t p, uint32_t v) {
  if (p < 0 || p + 2 > b.Len()) return;
  b.Set(p, static_cast<uint8_t>(v & 0xFF));
  b.Set(p + 1, static_cast<uint8_t>((v >> 8) & 0xFF));
}

void setLE32(memory::MemBytes& b, int64_t p, uint32_t v) {
  if (p < 0 || p + 4 > b.Len()) return;
  for (int i = 0; i < 4; ++i) b.Set(p + i, static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Starts at 12 because bytes 8 to 11 hold the CRC itself. With nothing after the header the result
// is zlib's initial value, 0.
uint32_t ImageCRC(const memory::MemBytes& b, int64_t size) {
  auto& m = const_cast<memory::MemBytes&>(b);
  const int64_t end = std::min<int64_t>(size, m.Len());
  uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  if (end <= 12) return crc;
  auto span = m.ByteSlice(12, end);
  // zlib takes lengths as unsigned int: feed large spans in pieces.
  std::size_t at = 0;
  while (at < span.size()) {
    const std::size_t n = std::min<std::size_t>(span.size() - at, 1u << 30);
    crc = static_cast<uint32_t>(crc32(crc, span.data() + at, static_cast<uInt>(n)));
    at += n;
  }
  return crc;
}

// ---- INFO and TMAP ----

std::string WOZINFOChunk::Creator() const {
  if (Chunk.Data.size() < 37) return "";
  return std::string(Chunk.Data.begin() + 5, Chunk.Data.begin() + 37);
}

void WOZINFOChunk::SetCreator(const std::string& text) {
  if (Chunk.Data.size() < 37) return;
  // The field is always 32 bytes: a two-letter name is followed by 30 spaces, which Creator
  // returns too, and longer text is cut.
  std::fill(Chunk.Data.begin() + 5, Chunk.Data.begin() + 37, 0x20);
  for (std::size_t i = 0; i < text.size() && i < 32; ++i)
    Chunk.Data[5 + i] = static_cast<uint8_t>(text[i]);
}

std::string WOZINFOChunk::String() const {
  return WOZDiskTypeString(DiskType()) + " created by " + Creator();
}

int WOZTMAPChunk::GetTrackPointer(int q) const {
  if (q < 0 || q > 159) return 0;
  if (static_cast<std::size_t>(q) >= Chunk.Data.size()) return 0xFF;
  return Chunk.Data[static_cast<std::size_t>(q)];
}

void WOZTMAPChunk::SetTrackPointer(int q, int value) {
  if (q < 0 || q > 159 || static_cast<std::size_t>(q) >= Chunk.Data.size()) return;
  Chunk.Data[static_cast<std::size_t>(q)] = static_cast<uint8_t>(value);
}

// ---- Tracks ----

std::span<uint8_t> WOZTrack::BitStream() const {
  // BytesUsed is a 16-bit field that can claim up to 65,535, so it is capped at the stream's 6,646
  // bytes. Data must be a full record for this and for the count fields behind the stream.
  return Data.first(static_cast<std::size_t>(std::min(BytesUsed(), kBitStreamSize)));
}

int WOZTrack::UsableBits() const { return std::min(BitCount(), kMaxBitCount); }

int WOZTrack::ReadBit(int64_t p) const {
  const int n = UsableBits();
  if (n <= 0) return 0;
  int64_t q = p % n;
  // The remainder of a negative number is negative in C++. With 51,200 bits, position -1 becomes
  // 51,199, the lowest bit of byte 6,399.
  if (q < 0) q += n;
  return (Data[static_cast<std::size_t>(q / 8)] >> (7 - q % 8)) & 1;
}

void WOZTrack::WriteBit(int64_t p, int v) {
  const int n = UsableBits();
  if (n <= 0) return;
  int64_t q = p % n;
  if (q < 0) q += n;
  // Bits run from the top of each byte down: position 10 is mask 0x20 in byte 1.
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (q % 8));
  auto& byte = Data[static_cast<std::size_t>(q / 8)];
  if (v != 0) {
    byte |= bit;
  } else {
    byte &= static_cast<uint8_t>(~bit);
  }
  Modified = true;
  if (mMax == 0) {
    mMin = p;
    mMax = p;
  } else {
    mMin = std::min(mMin, p);
    mMax = std::max(mMax, p);
  }
}

void WOZTrack::WriteByte(int i, uint8_t v) {
  if (i >= 0 && static_cast<std::size_t>(i) < Data.size()) Data[static_cast<std::size_t>(i)] = v;
}

void WOZTrack::Copy(const WOZTrack& source) {
  // Copies the whole record, so the bit count, bytes used and splice fields come along with the
  // stream.
  std::copy_n(source.Data.begin(), std::min(source.Data.size(), Data.size()), Data.begin());
}

std::shared_ptr<WOZTrack> NewEmptyTrack() {
  auto store = std::make_shared<Bytes>(kTrackRecordSize, 0);
  // The track owns its store, as the span points into it. These bytes lie outside any image
  // buffer, so writes to an empty track do not reach the image.
  auto t = std::make_shared<WOZTrack>(store, std::span<uint8_t>(*store));
  t->SetBitCount(51200);
  t->SetBytesUsed(6400);
  return t;
}

std::shared_ptr<WOZTrack> WOZTRKSChunk::GetTrack(int n) const {
  if (n < 0) return nullptr;
  // 64-bit arithmetic keeps a large n from wrapping. A partial last record is refused: a chunk of
  // 13,312 bytes has records 0 and 1 only. Each call makes a new WOZTrack, so Modified and the
  // written range start afresh while the bytes are shared.
  const uint64_t at = static_cast<uint64_t>(n) * kTrackRecordSize;
  if (at + kTrackRecordSize > Chunk.Data.size()) return nullptr;
  return std::make_shared<WOZTrack>(
      Owner, Chunk.Data.subspan(static_cast<std::size_t>(at), kTrackRecordSize));
}

// ---- Image ----

Result<std::shared_ptr<WOZImage>> NewWOZImage(std::istream& source,
                                              std::shared_ptr<memory::MemBytes> buffer) {
  Bytes bytes;
  char chunk[65536];
  // The last, short read sets the stream's fail state, so gcount decides whether there are still
  // bytes to keep.
  while (source.read(chunk, sizeof chunk) || source.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + source.gcount());
  }
  if (source.bad()) return Fail("read error");
  // A missing or too small buffer is replaced by a new one, and the caller's stays untouched. A
  // larger one is used as it is, which is why Size is kept apart from the buffer length.
  if (!buffer || buffer->Len() < static_cast<int64_t>(bytes.size())) {
    buffer = std::make_shared<memory::MemByteSlice>(Bytes(bytes.size(), 0));
  }
  // Filled before the validity check, so after a failure the caller's buffer already holds the
  // rejected bytes.
  buffer->Write(0, bytes);
  auto img = std::make_shared<WOZImage>();
  img->Data = std::move(buffer);
  img->Size = static_cast<int64_t>(bytes.size());
  if (!img->IsValid()) return Fail(ErrNotValid);
  img->LoadChunks();
  return img;
}

bool WOZImage::IsValid() const {
  if (!Data || Size < 12 || Data->Len() < Size) return false;
  for (int i = 0; i < 8; ++i) {
    if (Data->Get(i) != kMagic[i]) return false;
  }
  return GetEmbeddedCRC() == ImageCRC(*Data, Size);
}

uint32_t WOZImage::getLE32(int64_t p) const {
  if (!Data || p < 0 || p + 4 > Data->Len()) return 0;
  uint32_t v = 0;
  // Starts with the highest byte: 78 56 34 12 in the buffer gives 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | Data->Get(p + i);
  return v;
}

uint32_t WOZImage::GetEmbeddedCRC() const { return getLE32(8); }

void WOZImage::UpdateCRC32() { setLE32(*Data, 8, ImageCRC(*Data, Size)); }

Status WOZImage::movePtr(int64_t n) {
  const int64_t to = Ptr + n;
  // Ptr may equal the length, which is where it stands after the last chunk. On failure it does
  // not move.
  if (to < 0 || to > Data->Len()) return Fail(ErrOutOfData);
  Ptr = to;
  return {};
}

Result<WOZChunk> WOZImage::ReadChunk() {
  if (Data->Len() - Ptr < 8) return Fail(ErrOutOfData);
  WOZChunk c;
  for (int i = 0; i < 4; ++i) c.ID.push_back(static_cast<char>(Data->Get(Ptr + i)));
  (void)movePtr(4);
  c.Size = getLE32(Ptr);
  (void)movePtr(4);
  // Compared in 64 bits with what is left after the 8-byte header, so a huge claimed size fails
  // here before a slice is taken.
  if (static_cast<uint64_t>(Data->Len() - Ptr) < c.Size) return Fail(ErrOutOfData);
  c.Data = Data->ByteSlice(Ptr, Ptr + c.Size);
  (void)movePtr(c.Size);
  return c;
}

void WOZImage::LoadChunks() {
  Chunks.clear();
  INFO.reset();
  TMAP.reset();
  TRKS.reset();
  ResetChunkPtr();
  // Ends at the first chunk that cannot be read. Each successful read moves Ptr by at least 8
  // bytes, even for an empty chunk, so the loop terminates. If an ID occurs twice, the later chunk
  // wins.
  while (true) {
    auto c = ReadChunk();
    if (!c) break;
    if (c->Size == 0) continue;
    if (c->ID == "INFO") {
      INFO = WOZINFOChunk{*c};
    } else if (c->ID == "TMAP") {
      TMAP = WOZTMAPChunk{*c};
    } else if (c->ID == "TRKS") {
      // The buffer goes along as owner, so tracks stay usable after the image is gone.
      TRKS = WOZTRKSChunk{*c, Data};
    } else {
      Chunks[c->ID] = *c;
    }
  }
}

WOZChunk WOZImage::NewChunk(int64_t position, uint32_t size, const std::string& id) {
  WOZChunk c;
  c.ID = id;
  c.Size = size;
  // A chunk that does not fit leaves the buffer unchanged and comes back with ID and Size set but
  // empty Data. At position 12 with size 60, the data is bytes 20 to 79 and the next chunk can
  // start at 80.
  if (position < 0 || position + 8 + int64_t{size} > Data->Len()) return c;
  for (int64_t i = 0; i < int64_t{size} + 8; ++i) Data->Set(position + i, 0);
  for (std::size_t i = 0; i < id.size() && i < 4; ++i)
    Data->Set(position + static_cast<int64_t>(i), static_cast<uint8_t>(id[i]));
  setLE32(*Data, position + 4, size);
  c.Data = Data->ByteSlice(position + 8, position + 8 + size);
  return c;
}

std::pair<std::span<uint8_t>, int> WOZImage::Load525QTrack(int q) {
  const int index = TMAP ? TMAP->GetTrackPointer(q) : 0xFF;
  std::shared_ptr<WOZTrack> t;
  if (index != 0xFF && TRKS) t = TRKS->GetTrack(index);
  // No record (none mapped, none in TRKS, or one without bits): an empty track.
  if (!t || t->BitCount() == 0) t = NewEmptyTrack();
  // BitPtr keeps its value across a track change; the next AdvanceN brings it into the new track's
  // range.
  Track = t;
  return {Track->BitStream(), Track->BitCount()};
}

void WOZImage::Load35SideTrack(int side, int track) {
  // Side 1, track 5 is entry 85; a value outside the map falls back to entry 0. Unlike
  // Load525QTrack, a missing record leaves the current Track in place.
  int q = side * 80 + track;
  if (q < 0 || q > 159) q = 0;
  const int index = TMAP ? TMAP->GetTrackPointer(q) : 0;
  if (!TRKS) return;
  if (auto t = TRKS->GetTrack(index)) Track = t;
}

void WOZImage::AdvanceN(int64_t n) {
  if (!Track) return;
  const int bits = Track->UsableBits();
  if (bits <= 0) return;
  // The second modulo handles steps backwards: from 0 by -1 on 51,200 bits gives 51,199.
  BitPtr = ((BitPtr + n) % bits + bits) % bits;
}

void WOZImage::DumpGeometry() const {
  if (!TMAP) return;
  for (int q = 0; q < 160; ++q) {
    const int v = TMAP->GetTrackPointer(q);
    if (v != 0xFF) std::printf("Stream %d -> %d\n", q, v);
  }
}

}  // namespace gq::woz
