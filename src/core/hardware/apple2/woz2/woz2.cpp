/*
 * Loads a WOZ 2 floppy image into a memory buffer and gives bit-level access to its tracks.
 * Opening checks the magic and CRC first and only then walks the chunks; a track is later found by
 * going from quarter track through TMAP to a TRKS entry, and from there to 512-byte blocks of the
 * file. Chunks and tracks are views on the one shared buffer, so edits through them change the
 * image and leave its stored CRC behind until UpdateCRC32 runs.
 */
#include "core/hardware/apple2/woz2/woz2.h"

#include <algorithm>
#include <cstdio>

#include "core/hardware/apple2/woz/woz.h"

namespace gq::woz2 {

namespace {
constexpr uint8_t kMagic[8] = {0x57, 0x4F, 0x5A, 0x32, 0xFF, 0x0A, 0x0D, 0x0A};
constexpr int kEmptyBytes = 6656;
// 51200 bits fill 6400 bytes and BytesUsed adds one, so the stream of an empty track is 6401 bytes
// long and fits in kEmptyBytes.
constexpr int kEmptyBits = 51200;
}  // namespace

std::string WOZ2DiskTypeString(int t) { return woz::WOZDiskTypeString(t); }

std::string WOZ2BootSectorFormatString(int f) {
  switch (f) {
    case 1:
      return "16 Sector";
    case 2:
      return "13 Sector";
    case 3:
      return "13 and 16 Sector";
    default:
      return "Unknown";
  }
}

uint32_t getLE32(std::span<const uint8_t> b, std::size_t p) {
  // The second test catches p + 4 wrapping round for a huge p. The result 0 can mean a failed read
  // as well as a stored 0. Example: the bytes 00 C8 00 00 give 0xC800 = 51200.
  if (p + 4 > b.size() || p + 4 < p) return 0;
  return static_cast<uint32_t>(b[p]) | (static_cast<uint32_t>(b[p + 1]) << 8) |
         (static_cast<uint32_t>(b[p + 2]) << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
}

// ---- INFO and TMAP ----

std::string WOZ2INFOChunk::Creator() const {
  if (Chunk.Data.size() < 37) return "";
  return std::string(Chunk.Data.begin() + 5, Chunk.Data.begin() + 37);
}

void WOZ2INFOChunk::SetCreator(const std::string& text) {
  if (Chunk.Data.size() < 37) return;
  // The field is blanked first so that no tail of a longer old name survives: "abc" is stored with
  // 29 spaces after it. Text beyond 32 bytes is dropped.
  std::fill(Chunk.Data.begin() + 5, Chunk.Data.begin() + 37, 0x20);
  for (std::size_t i = 0; i < text.size() && i < 32; ++i)
    Chunk.Data[5 + i] = static_cast<uint8_t>(text[i]);
}

std::string WOZ2INFOChunk::String() const {
  return WOZ2DiskTypeString(DiskType()) + " created by " + Creator();
}

// An index outside 0 to 159 gives 0, which is a real track entry, whereas a legal index past the
// end of a short chunk gives 0xFF, the mark for unmapped.
int WOZ2TMAPChunk::GetTrackPointer(int q) const {
  if (q < 0 || q > 159) return 0;
  if (static_cast<std::size_t>(q) >= Chunk.Data.size()) return 0xFF;
  return Chunk.Data[static_cast<std::size_t>(q)];
}

void WOZ2TMAPChunk::SetTrackPointer(int q, int value) {
  if (q < 0 || q > 159 || static_cast<std::size_t>(q) >= Chunk.Data.size()) return;
  Chunk.Data[static_cast<std::size_t>(q)] = static_cast<uint8_t>(value);
}

// ---- Tracks ----

void WOZ2Track::SetBitCount(int64_t b) {
  realBitCount = b;
  if (Header.size() >= 8) {
    for (int i = 0; i < 4; ++i)
      Header[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>((b >> (8 * i)) & 0xFF);
  }
}

std::span<uint8_t> WOZ2Track::BitStream() const {
  return Data.first(std::min<std::size_t>(static_cast<std::size_t>(BytesUsed()), Data.size()));
}

int WOZ2Track::ReadBit(int64_t p) const {
  const int n = BitCount();
  if (n <= 0) return 0;
  // The remainder of a negative p is negative in C++, so n is added to bring it into 0 to n - 1.
  // Bits run from the top of each byte: position 10 is byte 1, shifted right by 5.
  int64_t q = p % n;
  if (q < 0) q += n;
  const auto byte = static_cast<std::size_t>(q / 8);
  if (byte >= Data.size()) return 0;
  return (Data[byte] >> (7 - q % 8)) & 1;
}

void WOZ2Track::WriteBit(int64_t p, int v) {
  const int n = BitCount();
  if (n <= 0) return;
  int64_t q = p % n;
  if (q < 0) q += n;
  const auto byte = static_cast<std::size_t>(q / 8);
  // The bit count is a claim from the file and can reach past the blocks that are present.
  if (byte >= Data.size()) return;
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (q % 8));
  if (v != 0) {
    Data[byte] |= bit;
  } else {
    Data[byte] &= static_cast<uint8_t>(~bit);
  }
  // Reached only when a bit was really stored; the writes dropped above leave the track
  // unmodified.
  Modified = true;
  if (mMax == 0) {
    mMin = p;
    mMax = p;
  } else {
    mMin = std::min(mMin, p);
    mMax = std::max(mMax, p);
  }
}

void WOZ2Track::WriteByte(int i, uint8_t v) {
  if (i >= 0 && static_cast<std::size_t>(i) < Data.size()) Data[static_cast<std::size_t>(i)] = v;
}

// Only data bytes are copied, as many as the shorter track holds. The bit count and header of the
// target stay as they are.
void WOZ2Track::Copy(const WOZ2Track& source) {
  std::copy_n(source.Data.begin(), std::min(source.Data.size(), Data.size()), Data.begin());
}

// Header must hold at least four bytes, which GetTrack ensures. Start block 3 and 13 blocks give
// bytes 1536 to 8191.
void WOZ2Track::loadTrackData(memory::MemBytes& image) {
  const uint64_t start = static_cast<uint64_t>(Header[0] | (Header[1] << 8)) * 512;
  const uint64_t count = static_cast<uint64_t>(Header[2] | (Header[3] << 8)) * 512;
  realBitCount = getLE32(Header, 4);
  const uint64_t len = static_cast<uint64_t>(image.Len());
  // Only the part of the blocks that lies in the file is seen.
  const uint64_t from = std::min(start, len);
  const uint64_t to = std::min(start + count, len);
  Data = image.ByteSlice(static_cast<int64_t>(from), static_cast<int64_t>(to));
}

std::shared_ptr<WOZ2Track> NewEmptyTrack() {
  struct Store {
    Bytes Data = Bytes(kEmptyBytes, 0);
    Bytes Header = Bytes(8, 0);
  };
  // The track has only spans, so Owner has to keep this store alive. The header must be attached
  // before SetBitCount, or the count would not be written to it.
  auto store = std::make_shared<Store>();
  auto t = std::make_shared<WOZ2Track>();
  t->Owner = store;
  t->Data = std::span<uint8_t>(store->Data);
  t->Header = std::span<uint8_t>(store->Header);
  t->SetBitCount(kEmptyBits);
  return t;
}

std::shared_ptr<WOZ2Track> WOZ2TRKSChunk::GetTrack(int n) const {
  if (n < 0 || !Chunk.w) return nullptr;
  const uint64_t at = static_cast<uint64_t>(n) * 8;
  if (at + 8 > Chunk.Data.size()) return nullptr;
  auto t = std::make_shared<WOZ2Track>();
  // Holding the buffer lets a track outlive its image. Each call makes a new object, so two tracks
  // for the same n share bytes but keep their own realBitCount and Modified.
  t->Owner = Chunk.w->Data;
  t->Header = Chunk.Data.subspan(static_cast<std::size_t>(at), 8);
  t->loadTrackData(*Chunk.w->Data);
  return t;
}

// ---- Image ----

Result<std::shared_ptr<WOZ2Image>> NewWOZ2Image(std::istream& source,
                                                std::shared_ptr<memory::MemBytes> buffer) {
  Bytes bytes;
  char chunk[65536];
  // The last read usually comes up short and fails, yet gcount still reports its bytes, so they
  // are kept. The end of file and a real error both end the loop; bad() tells them apart.
  while (source.read(chunk, sizeof chunk) || source.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + source.gcount());
  }
  if (source.bad()) return Fail("read error");
  if (!buffer || buffer->Len() < static_cast<int64_t>(bytes.size())) {
    buffer = std::make_shared<memory::MemByteSlice>(Bytes(bytes.size(), 0));
  }
  buffer->Write(0, bytes);
  auto img = std::make_shared<WOZ2Image>();
  img->Data = std::move(buffer);
  // Size is the length of the file and may be less than the buffer's; the CRC covers only Size
  // bytes.
  img->Size = static_cast<int64_t>(bytes.size());
  if (!img->IsValid()) return Fail(ErrNotValid);
  img->LoadChunks();
  return img;
}

bool WOZ2Image::IsValid() const {
  if (!Data || Size < 12 || Data->Len() < Size) return false;
  for (int i = 0; i < 8; ++i) {
    if (Data->Get(i) != kMagic[i]) return false;
  }
  return GetEmbeddedCRC() == woz::ImageCRC(*Data, Size);
}

uint32_t WOZ2Image::getLE32(int64_t p) const {
  if (!Data || p < 0) return 0;
  return woz2::getLE32(Data->Bytes(), static_cast<std::size_t>(p));
}

void WOZ2Image::UpdateCRC32() { woz::setLE32(*Data, 8, woz::ImageCRC(*Data, Size)); }

Status WOZ2Image::movePtr(int64_t n) {
  const int64_t to = Ptr + n;
  // A target equal to Len() is allowed, as a chunk may end exactly there. On failure Ptr stays
  // put.
  if (to < 0 || to > Data->Len()) return Fail(ErrOutOfData);
  Ptr = to;
  return {};
}

Result<WOZ2Chunk> WOZ2Image::ReadChunk() {
  if (Data->Len() - Ptr < 8) return Fail(ErrOutOfData);
  WOZ2Chunk c;
  // The chunk keeps a plain pointer to the image, so it must not be used through w after the image
  // is gone.
  c.w = this;
  for (int i = 0; i < 4; ++i) c.ID.push_back(static_cast<char>(Data->Get(Ptr + i)));
  (void)movePtr(4);
  c.Size = getLE32(Ptr);
  (void)movePtr(4);
  if (static_cast<uint64_t>(Data->Len() - Ptr) < c.Size) return Fail(ErrOutOfData);
  c.Data = Data->ByteSlice(Ptr, Ptr + c.Size);
  (void)movePtr(c.Size);
  return c;
}

void WOZ2Image::LoadChunks() {
  Chunks.clear();
  INFO.reset();
  TMAP.reset();
  TRKS.reset();
  ResetChunkPtr();
  while (true) {
    auto c = ReadChunk();
    // A successful read moves Ptr by at least the 8 header bytes, so the walk ends. A chunk that
    // claims too much stops it, and what was found before remains.
    if (!c) break;
    if (c->Size == 0) continue;
    if (c->ID == "INFO") {
      INFO = WOZ2INFOChunk{*c};
    } else if (c->ID == "TMAP") {
      TMAP = WOZ2TMAPChunk{*c};
    } else if (c->ID == "TRKS") {
      TRKS = WOZ2TRKSChunk{*c};
    } else {
      Chunks[c->ID] = *c;
    }
  }
}

WOZ2Chunk WOZ2Image::NewChunk(int64_t position, uint32_t size, const std::string& id) {
  WOZ2Chunk c;
  c.ID = id;
  c.Size = size;
  c.w = this;
  // A chunk that does not fit comes back with its ID and size but no data, and the buffer is
  // untouched. At position 12 with size 4 it covers bytes 12 to 23.
  if (position < 0 || position + 8 + int64_t{size} > Data->Len()) return c;
  for (int64_t i = 0; i < int64_t{size} + 8; ++i) Data->Set(position + i, 0);
  for (std::size_t i = 0; i < id.size() && i < 4; ++i)
    Data->Set(position + static_cast<int64_t>(i), static_cast<uint8_t>(id[i]));
  woz::setLE32(*Data, position + 4, size);
  c.Data = Data->ByteSlice(position + 8, position + 8 + size);
  return c;
}

std::pair<std::span<uint8_t>, int> WOZ2Image::Load525QTrack(int q) {
  const int index = TMAP ? TMAP->GetTrackPointer(q) : 0xFF;
  std::shared_ptr<WOZ2Track> t;
  if (index != 0xFF && TRKS) t = TRKS->GetTrack(index);
  // No entry behind the index: an empty track.
  if (!t) t = NewEmptyTrack();
  // Track keeps the returned span alive. For an empty track the bytes belong to it alone and go
  // away once another track is loaded.
  Track = t;
  return {Track->BitStream(), Track->BitCount()};
}

void WOZ2Image::Load35SideTrack(int side, int track) {
  int q = side * 80 + track;
  if (q < 0 || q > 159) q = 0;
  const int index = TMAP ? TMAP->GetTrackPointer(q) : 0;
  if (!TRKS) return;
  // Without an entry the previous track stays loaded, while Load525QTrack puts an empty one in its
  // place.
  if (auto t = TRKS->GetTrack(index)) Track = t;
}

void WOZ2Image::AdvanceN(int64_t n) {
  if (!Track) return;
  const int bits = Track->BitCount();
  if (bits <= 0) return;
  // Adding bits after the first remainder keeps the result from going negative: from 2, a step of
  // -5 on 100 bits gives -3, then 97.
  BitPtr = ((BitPtr + n) % bits + bits) % bits;
}

void WOZ2Image::DumpGeometry() const {
  if (!TMAP) return;
  for (int q = 0; q < 160; ++q) {
    const int v = TMAP->GetTrackPointer(q);
    if (v != 0xFF) std::printf("Stream %d -> %d\n", q, v);
  }
}

std::optional<int> WOZ2Image::CompatibleHardware() const {
  // A short chunk would read these fields as 0, so the result is left empty to keep "not stored"
  // apart from a stored 0.
  if (!INFO || !INFO->Complete()) return std::nullopt;
  return INFO->CompatibleHardware();
}

std::optional<int> WOZ2Image::BootSectorFormat() const {
  if (!INFO || !INFO->Complete()) return std::nullopt;
  return INFO->BootSectorFormat();
}

std::string WOZ2Image::Describe() const {
  if (!INFO || !INFO->Complete()) return "no information";
  return INFO->String();
}

}  // namespace gq::woz2
