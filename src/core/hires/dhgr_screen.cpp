/*
 * Plots into and decodes a double hi-res picture whose dots alternate by groups of seven between
 * two banks of a memory block. Dot writes go through DotAddress, which turns a position into a
 * word and bit or rejects it, and a colour pixel is four such dots. For display, GetScanData
 * interleaves a line's two banks into 80 bytes, which the two decoders turn into 560 colours. The
 * slot's settings are read on each decode, so a change there shows on the next line decoded.
 */
#include "core/hires/dhgr_screen.h"

#include <algorithm>

#include "core/hires/tables.h"
#include "core/settings/settings.h"

namespace gq::hires {
namespace {

constexpr int64_t kSlotWords = 0x100000;
constexpr int64_t kBytesPerRow = 40;
constexpr int64_t kLineBytes = 80;

}  // namespace

int64_t SlotOfBlock(const memory::MemoryControlBlockRef& b) {
  if (!b || b->GStart.empty()) return 0;
  return b->GStart[0] / kSlotWords;
}

DHGRScreen::DHGRScreen(memory::MemoryControlBlockRef data) : Data(std::move(data)) {
  // Replacing null with an empty block lets the methods below use Data without a null check.
  if (!Data) Data = memory::NewMemoryControlBlock(nullptr, false);
}

bool DHGRScreen::MixedSetting() const {
  const int64_t slot = SlotOfBlock(Data);
  if (slot < 0 || slot >= settings::NUMSLOTS) return false;
  const auto mode = settings::DHGRHighBit[slot].load();
  return (mode == settings::DHB_MIXED_AUTO && settings::DHGRMode3Detected[slot].load()) ||
         mode == settings::DHB_MIXED_ON;
}

int64_t DHGRScreen::XYToOffset(int64_t x, int64_t y) {
  const int64_t start = DHGRRowStart(y);
  return (x / 7) % 2 == 0 ? start + kDHGRBank : start;
}

int64_t DHGRScreen::OffsetToScanline(int64_t offset) {
  int64_t o = offset % kDHGRBank;
  if (o < 0) o += kDHGRBank;
  return ((o % 128) / 40) * 64 + ((o % 1024) / 128) * 8 + o / 1024;
}

std::pair<int64_t, int> DHGRScreen::DotAddress(int64_t x, int64_t y) const {
  if (x < 0 || x >= kDHGRDots || y < 0 || y >= kDHGRLines) return {-1, 0};
  const int64_t start = DHGRRowStart(y) + ((x / 7) % 2 == 0 ? kDHGRBank : 0);
  // Fourteen dots share one word offset, seven in each bank: dot 17 is bit 3 of auxiliary word 1.
  return {start + x / 14, static_cast<int>(x % 7)};
}

bool DHGRScreen::PixelAt(int64_t x, int64_t y) const {
  const auto [at, bit] = DotAddress(x, y);
  return at >= 0 && ((Data->Read(at) >> bit) & 1) != 0;
}

void DHGRScreen::SetPixelAt(int64_t x, int64_t y) {
  const auto [at, bit] = DotAddress(x, y);
  if (at >= 0) Data->Write(at, Data->Read(at) | (uint64_t{1} << bit));
}

void DHGRScreen::ClearPixelAt(int64_t x, int64_t y) {
  const auto [at, bit] = DotAddress(x, y);
  // The bit is at most 6, so the mask keeps the flag in bit 7.
  if (at >= 0) Data->Write(at, Data->Read(at) & (255 - (uint64_t{1} << bit)));
}

void DHGRScreen::Plot140(int64_t px, int64_t py, int64_t c) {
  // The second step brings negative colours into range: -1 becomes 15.
  c = ((c % 16) + 16) % 16;
  // Dots 0 to 3 take colour bits 1, 2, 3 and 0, so colour 2 sets dot 0 and colour 1 sets dot 3.
  // All four are written, which wipes the pixel's former colour.
  for (int i = 0; i < 4; ++i) {
    if ((c >> ((i + 1) % 4)) & 1) {
      SetPixelAt(4 * px + i, py);
    } else {
      ClearPixelAt(4 * px + i, py);
    }
  }
}

void DHGRScreen::Plot560(int64_t x, int64_t y, int64_t c) {
  if (c % 2 == 0) {
    ClearPixelAt(x, y);
  } else {
    SetPixelAt(x, y);
  }
}

void DHGRScreen::Plot(int64_t x, int64_t y, int64_t c) {
  if (x < 0 || x >= kDHGRPixels || y < 0 || y >= kDHGRLines) return;
  Plot140(x, y, c);
}

void DHGRScreen::Fill(int64_t c) {
  for (int64_t y = 0; y < kDHGRLines; ++y) {
    for (int64_t x = 0; x < kDHGRPixels; ++x) Plot140(x, y, c);
  }
}

// Unlike Fill, this also overwrites the flag bits and the words outside the scan lines.
void DHGRScreen::Clear(uint64_t fv) {
  for (int64_t i = 0; i < Data->Size; ++i) Data->Write(i, fv);
}

std::vector<uint64_t> DHGRScreen::GetScanData(int64_t y) const {
  std::vector<uint64_t> out(kLineBytes, 0);
  if (y < 0 || y >= kDHGRLines) return out;
  const int64_t main = DHGRRowStart(y);
  const std::vector<uint64_t> aux = Data->ReadSlice(main + kDHGRBank, main + kDHGRBank + 40);
  const std::vector<uint64_t> mainRow = Data->ReadSlice(main, main + kBytesPerRow);
  for (size_t k = 0; k < static_cast<size_t>(kBytesPerRow); ++k) {
    if (k < aux.size()) out[2 * k] = aux[k];
    if (k < mainRow.size()) out[2 * k + 1] = mainRow[k];
  }
  return out;
}

bool DHGRScreen::MixedMono() {
  mixed = false;
  for (int64_t y = 0; y < kDHGRLines && !mixed; ++y) {
    for (const uint64_t v : GetScanData(y)) {
      if (v & 0x80) {
        mixed = true;
        break;
      }
    }
  }
  return mixed;
}

std::vector<int64_t> DHGRScreen::ColorsForScanLine(std::span<const uint64_t> b, bool mono) {
  const Tables& t = PackageTables();
  const bool mix = MixedSetting();
  std::array<uint8_t, kDHGRPixels> pattern{};
  std::array<bool, kDHGRPixels> monoAt{};
  unsigned w = 0;
  for (int64_t k = 0; k < kLineBytes; ++k) {
    const uint64_t byte = static_cast<size_t>(k) < b.size() ? b[static_cast<size_t>(k)] : 0;
    const bool m = mono || (mix && (byte & 0x80) == 0);
    for (int bit = 0; bit < 7; ++bit) {
      // The window shifts left, so a pixel's first dot ends in bit 3; dots 1, 0, 1, 0 give 10.
      w = ((w << 1) & 15) | static_cast<unsigned>((byte >> bit) & 1);
      const int64_t d = k * 7 + bit;
      if (d % 4 == 3) {
        pattern[static_cast<size_t>(d / 4)] = static_cast<uint8_t>(w);
        // Four dots can straddle two bytes; the byte with the last one decides. Pixel 1 covers
        // dots 4 to 7 and follows byte 1.
        monoAt[static_cast<size_t>(d / 4)] = m;
      }
    }
  }
  std::vector<int64_t> out(kDHGRDots, 0);
  for (int64_t i = 0; i < kDHGRPixels; ++i) {
    const unsigned p = pattern[static_cast<size_t>(i)];
    int64_t* dots = out.data() + 4 * i;
    if (monoAt[static_cast<size_t>(i)]) {
      for (int k = 0; k < 4; ++k) dots[3 - k] = (p >> k) & 1 ? DHR_WHITE : DHR_BLACK;
      continue;
    }
    const unsigned prev = i > 0 ? pattern[static_cast<size_t>(i - 1)] : 0;
    const unsigned next = i + 1 < kDHGRPixels ? pattern[static_cast<size_t>(i + 1)] : 0;
    // The 12-bit index joins the left, own and right patterns, with 0 beyond the screen's edges.
    // The entry holds four palette indexes of 4 bits, the leftmost dot's on top.
    const unsigned e = t.DHGRColorTable[prev * 256 + p * 16 + next];
    for (int k = 0; k < 4; ++k) dots[k] = t.DHGRPaletteToLores[(e >> (12 - 4 * k)) & 15];
  }
  return out;
}

std::vector<int64_t> DHGRScreen::ColorsForScanLineOld(std::span<const uint64_t> b, bool mono) {
  const Tables& t = PackageTables();
  const bool mix = MixedSetting();
  std::vector<int64_t> out(kDHGRDots, 0);
  unsigned w = 0;
  for (int64_t k = 0; k < kLineBytes; ++k) {
    const uint64_t byte = static_cast<size_t>(k) < b.size() ? b[static_cast<size_t>(k)] : 0;
    const bool m = mono || (mix && (byte & 0x80) == 0);
    for (int bit = 0; bit < 7; ++bit) {
      const unsigned dot = static_cast<unsigned>((byte >> bit) & 1);
      w = ((w << 1) & 15) | dot;
      const int64_t d = k * 7 + bit;
      if (m) {
        out[static_cast<size_t>(d)] = dot ? DHR_WHITE : DHR_BLACK;
      } else if (d % 4 == 3) {
        std::fill_n(out.begin() + (d - 3), 4, t.DHGRPaletteToLores[w]);
      }
    }
  }
  return out;
}

int64_t DHGRScreen::ColorAt(int64_t x, int64_t y) {
  if (x < 0 || x >= kDHGRPixels || y < 0 || y >= kDHGRLines) return 0;
  const std::vector<uint64_t> line = GetScanData(y);
  return ColorsForScanLineOld(line, false)[static_cast<size_t>(4 * x)];
}

void DHGRScreen::Shape(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg,
                       int64_t c, bool usecol) {
  if (!shape_.Walk(shape, x, y, scl, deg, c, usecol)) return;
  for (const auto& [k, col] : shape_.Spritedata) {
    const int64_t xx = k % kShapeWidth, yy = k / kShapeWidth;
    // With usecol a point is a colour pixel and gets overwritten; otherwise it is a single dot and
    // is flipped, and the dots turned on are counted.
    if (usecol) {
      if (xx <= 139 && yy <= 191) Plot140(xx, yy, col);
    } else if (PixelAt(xx, yy)) {
      ClearPixelAt(xx, yy);
    } else {
      ++shape_.CollisionCount;
      SetPixelAt(xx, yy);
    }
  }
  shape_.CollisionCount %= 256;
}

}  // namespace gq::hires
