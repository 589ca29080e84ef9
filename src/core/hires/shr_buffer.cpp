/*
 * Keeps a super hi-res picture as byte words in a memory block and turns colour numbers into words
 * and words back into colours. Plot, Fill and Shape write pixel bytes in the layout chosen by the
 * first control byte, while ColorAt and ColorsForScanLine decode by the control byte of the line
 * at hand. Palettes live both in the block and in a decoded cache, so code that changes palette
 * words or the tint must also refresh the cache. For display, GetScanData fetches a line and
 * ColorsForScanLine maps it through the cached palette.
 */
#include "core/hires/shr_buffer.h"

#include <algorithm>

#include "core/hires/tables.h"
#include "core/settings/screen.h"
#include "log/log.h"

namespace gq::hires {
namespace {

// The second remainder brings negative numbers into 0 to 15, as the result is used as an array
// index: -15 % 16 is -15, plus 16 is 1.
int64_t Mod16(int64_t v) { return ((v % 16) + 16) % 16; }

// A tinted component, kept within 0 to 15 whatever the factor (NaN gives 0).
int Component(float factor, float grey) {
  const float v = factor * grey;
  // Written as a negated comparison because every comparison with NaN is false. Both range checks
  // come before the cast, since converting an out-of-range float to int is undefined.
  if (!(v > 0)) return 0;
  return v >= 15 ? 15 : static_cast<int>(v);
}

}  // namespace

// At most 200 lines keeps pixel writes below the control bytes: the last one is 199 × 160 + 159 =
// 31,999.
SuperHiResBuffer::SuperHiResBuffer(memory::MemoryControlBlockRef d, int64_t w, int64_t h)
    : data(std::move(d)), width(w), height(std::clamp<int64_t>(h, 0, 200)) {
  if (!data) data = memory::NewMemoryControlBlock(nullptr, false);
}

// Gives all 16 palettes the same colours and every line the same control byte, then blanks the
// pixels. setVideoPalette also fills the cache, so no reload is needed afterwards.
void SuperHiResBuffer::InitAll(const SHRPalette& palette, uint64_t control) {
  for (int64_t p = 0; p < 16; ++p) setVideoPalette(p, palette);
  for (int64_t y = 0; y < 200; ++y) data->Write(kSHRControl + y, control);
  for (int64_t i = 0; i < kSHRControl; ++i) data->Write(i, 0);
}

void SuperHiResBuffer::Init320() {
  SHRPalette p;
  std::copy(settings::DefaultSHR320Palette.begin(), settings::DefaultSHR320Palette.end(),
            p.begin());
  InitAll(p, 0);
}

void SuperHiResBuffer::Init640() { InitAll(palette640, 0x80); }

void SuperHiResBuffer::Clear(uint64_t) {
  // The argument is ignored; the mode already in memory decides, so clearing never switches
  // between 320 and 640.
  if (Word(kSHRControl) & 0x80) {
    Init640();
  } else {
    Init320();
  }
}

SHRPalette SuperHiResBuffer::GetPalette() {
  if (Word(kSHRControl) & 0x80) return palette640dithered;
  return getVideoPalette(0);
}

void SuperHiResBuffer::SetTint(float rr, float gg, float bb, bool t) {
  r = rr;
  g = gg;
  b = bb;
  tint = t;
  // Cached colours already have the previous tint applied, so they must be decoded again from the
  // block.
  LoadPaletteCache();
}

void SuperHiResBuffer::ClearPaletteCache(int64_t p) {
  log::Printf("Clearing cache for palette %lld", static_cast<long long>(p));
  // Only drops the entry; the next getVideoPalette for it reads the block again.
  palettes[static_cast<size_t>(Mod16(p))].reset();
}

void SuperHiResBuffer::LoadPaletteCache() {
  // Entries must be emptied first, because getVideoPalette returns a cached palette without
  // looking at the block.
  for (auto& p : palettes) p.reset();
  for (int64_t p = 0; p < 16; ++p) getVideoPalette(p);
}

void SuperHiResBuffer::setVideoPalette(int64_t p, const SHRPalette& palette) {
  p = Mod16(p);
  for (int64_t i = 0; i < 16; ++i) {
    const uint16_t c = palette[static_cast<size_t>(i)];
    // 0xABC is stored as 0xBC (green and blue) and then 0x0A (red).
    data->Write(kSHRPalettes + 32 * p + 2 * i, c & 0xFF);
    data->Write(kSHRPalettes + 32 * p + 2 * i + 1, c >> 8);
  }
  palettes[static_cast<size_t>(p)] = palette;
}

SHRPalette SuperHiResBuffer::getVideoPalette(int64_t p) {
  p = Mod16(p);
  auto& cached = palettes[static_cast<size_t>(p)];
  if (cached) return *cached;
  SHRPalette out{};
  const std::vector<uint64_t> words =
      data->ReadSlice(kSHRPalettes + 32 * p, kSHRPalettes + 32 * p + 32);
  for (size_t i = 0; i < 16; ++i) {
    // Words absent from a short slice count as 0.
    const uint64_t low = 2 * i < words.size() ? words[2 * i] : 0;
    const uint64_t high = 2 * i + 1 < words.size() ? words[2 * i + 1] : 0;
    auto red = static_cast<int>(high & 15);
    auto green = static_cast<int>((low >> 4) & 15);
    auto blue = static_cast<int>(low & 15);
    if (tint) {
      // Tinting replaces the colour by its mean brightness times each factor. 0x0F0 has the mean
      // 5, so factors 1, 0, 0 give 0x500.
      const float grey = static_cast<float>(red + green + blue) / 3.0f;
      red = Component(r, grey);
      green = Component(g, grey);
      blue = Component(b, grey);
    }
    out[i] = static_cast<uint16_t>(red * 256 + green * 16 + blue);
  }
  cached = out;
  return out;
}

int64_t SuperHiResBuffer::GetWidth() const { return Word(kSHRControl) & 0x80 ? 640 : 320; }

void SuperHiResBuffer::Plot(int64_t x, int64_t y, int64_t c) {
  if (x < 0 || x >= GetWidth() || y < 0 || y >= height) return;
  c = Mod16(c);
  if (Word(kSHRControl) & 0x80) {
    const Tables& t = PackageTables();
    // The table holds each 2-bit value plus one, hence the subtraction. The value depends on x mod
    // 4, so one colour number gives different bit pairs in neighbouring pixels.
    const auto v = static_cast<uint64_t>(t.ditherTable[static_cast<size_t>(c * 4 + x % 4)] - 1);
    const int64_t at = y * kSHRLineBytes + x / 4;
    const uint8_t masks[4] = {t.mask640p0, t.mask640p1, t.mask640p2, t.mask640p3};
    // Pixel 0 of a byte sits in bits 6-7 and pixel 3 in bits 0-1.
    const int shift = 6 - 2 * static_cast<int>(x % 4);
    data->Write(at, (Word(at) & masks[x % 4]) | (v << shift));
    return;
  }
  const int64_t at = y * kSHRLineBytes + x / 2;
  const uint64_t old = Word(at);
  const uint64_t v = static_cast<uint64_t>(c);
  // The even pixel takes the high nibble and the odd one the low; the neighbour's nibble is kept.
  data->Write(at, x % 2 == 0 ? (old & 0x0F) | (v << 4) : (old & 0xF0) | v);
}

int64_t SuperHiResBuffer::ColorAt(int64_t x, int64_t y) {
  if (x < 0 || x >= GetWidth() || y < 0 || y >= height) return 0;
  const uint64_t s = Word(kSHRControl + y);
  if (s & 0x80) {
    const uint64_t byte = Word(y * kSHRLineBytes + x / 4);
    const int64_t value = static_cast<int64_t>((byte >> (6 - 2 * (x % 4))) & 3);
    // Each position in a byte uses its own four palette entries. The result is therefore a palette
    // index, not the number given to Plot: colour 6 plotted at x = 0 stores 2 and reads back as
    // 10.
    static constexpr int64_t kG[4] = {8, 12, 0, 4};
    return value + kG[x % 4];
  }
  const uint64_t byte = Word(y * kSHRLineBytes + x / 2);
  return static_cast<int64_t>(x % 2 == 0 ? byte >> 4 : byte & 15);
}

void SuperHiResBuffer::Fill(int64_t c) {
  const int64_t w = GetWidth();
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < w; ++x) Plot(x, y, c);
  }
}

std::vector<uint64_t> SuperHiResBuffer::GetScanData(int64_t y) {
  if (y == 0) LoadPaletteCache();
  std::vector<uint64_t> out(1 + kSHRLineBytes, 0);
  if (y < 0 || y >= 200) return out;
  out[0] = data->Read(kSHRControl + y);
  const std::vector<uint64_t> row =
      data->ReadSlice(y * kSHRLineBytes, y * kSHRLineBytes + kSHRLineBytes);
  std::copy(row.begin(), row.end(), out.begin() + 1);
  return out;
}

std::vector<int64_t> SuperHiResBuffer::ColorsForScanLine(std::span<const uint64_t> bytes, bool) {
  std::vector<int64_t> out(640, 0);
  if (bytes.size() != 1 + kSHRLineBytes) return out;
  const uint64_t s = bytes[0];
  // Bits 0-3 pick the palette from the cache; the palette words themselves may be newer.
  const SHRPalette P = getVideoPalette(static_cast<int64_t>(s & 15));
  if (s & 0x80) {
    static constexpr int kG[4] = {8, 12, 0, 4};
    for (size_t x = 0; x < 640; ++x) {
      // Word 0 is the control byte, so pixel bytes start at 1. Pixel 5 is in bytes[2], shifted
      // down by 4.
      const uint64_t byte = bytes[x / 4 + 1] & 0xFF;
      const auto value = static_cast<int>((byte >> (6 - 2 * (x % 4))) & 3);
      out[x] = P[static_cast<size_t>(value + kG[x % 4])];
    }
    return out;
  }
  const bool fill = (s & 0x20) != 0;
  uint64_t c = 0;
  for (size_t x = 0; x < 320; ++x) {
    const uint64_t byte = bytes[x / 2 + 1] & 0xFF;
    const uint64_t d = x % 2 == 0 ? byte >> 4 : byte & 15;
    // In fill mode a 0 nibble keeps the last non-zero colour. c starts at 0 for each line, so
    // zeros at the left edge still show entry 0.
    if (d != 0 || !fill) c = d;
    // Each 320-mode pixel covers two of the 640 output dots.
    out[2 * x] = out[2 * x + 1] = P[static_cast<size_t>(c)];
  }
  return out;
}

std::vector<uint64_t> SuperHiResBuffer::GetData() const { return data->ReadSlice(0, data->Size); }

int64_t SuperHiResBuffer::OffsetToScanline(int64_t chunkaddr) {
  if (chunkaddr >= kSHRControl || chunkaddr < 0) return 0;
  int64_t a = chunkaddr;
  if (InterleavedMemory) a = ((chunkaddr + 1) % 2) * 16384 + chunkaddr / 2;
  return a / kSHRLineBytes;
}

std::array<uint8_t, 4> SuperHiResBuffer::UnpackPixels(uint32_t chunk) {
  return {static_cast<uint8_t>(chunk >> 24), static_cast<uint8_t>(chunk >> 16),
          static_cast<uint8_t>(chunk >> 8), static_cast<uint8_t>(chunk)};
}

void SuperHiResBuffer::Shape(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg,
                             int64_t c, bool usecol) {
  if (!shape_.Walk(shape, x, y, scl, deg, c, usecol)) return;
  // The map holds a point once however often the pen crossed it. Without that, a second complement
  // would undo the first and collisions would be counted twice.
  for (const auto& [k, a] : shape_.Spritedata) {
    // Undoes the key of Record: 1,410 is x = 10, y = 5.
    const int64_t xx = k % kShapeWidth, yy = k / kShapeWidth;
    // The old colour has to be read before Plot replaces it, as both the complement and the count
    // depend on it.
    const int64_t oc = ColorAt(xx, yy);
    int64_t colour = a;
    if (usecol) {
      if (oc != 0 && a != 0) ++shape_.CollisionCount;
    } else {
      // The hi-res complement: 0↔3, 1↔2, 4↔7, 5↔6.
      colour = oc <= 3 ? 3 - oc : 7 - (oc % 4);
      if (oc == 0 || oc == 4) ++shape_.CollisionCount;
    }
    Plot(xx, yy, colour);
  }
  // The count wraps like a byte, so 256 collisions read as 0.
  shape_.CollisionCount %= 256;
}

}  // namespace gq::hires
