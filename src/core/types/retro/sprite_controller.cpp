/*
 * Keeps sprite state as packed 64-bit words and goes to word memory for it on each call, holding
 * no copy of a sprite. Accesses pass through Read and Write, which add Base and use Index as the
 * slot; attributes are converted by PackAttr and UnpackAttr, pictures by encodeSpriteData and
 * decodeSpriteData. Rotating or flipping rewrites the stored pixels and then the attribute, so the
 * attribute records what has already been done to the picture. TestMove depends on the dx and dy
 * that TestMode sets. The free routines at the end work on their arguments alone.
 */
#include "core/types/retro/sprite_controller.h"

#include <algorithm>
#include <cctype>

#include "random/simple_rng.h"

namespace gq::types {
namespace {

// Guards the neighbouring areas of the block: attribute word 128 would be at offset 2 + 128 = 130,
// which is the first pixel word of sprite 0.
constexpr bool ValidSprite(int i) { return i >= 0 && i < SpriteCount; }

// bits must stay below 64, since shifting a 64-bit value by 64 is undefined.
constexpr uint64_t Field(uint64_t word, int shift, int bits) {
  return (word >> shift) & ((uint64_t{1} << bits) - 1);
}

// Bit positions of the attribute word.
constexpr int kXBit = 0, kYBit = 16, kRotBit = 32, kFlipBit = 34, kScaleBit = 36, kBXBit = 38,
              kBYBit = 43, kBSBit = 48, kColorBit = 53;

// Coordinates keep their low 16 bits, so -1 is stored as 0xFFFF and 70000 comes back as 4464.
// Bounds are clamped rather than masked: an X of 40 becomes 23, where a 5-bit mask would give 8.
// The masks and clamps keep each field from spilling into the next one.
uint64_t PackAttr(int x, int y, SpriteRotation r, SpriteFlip f, SpriteScale s, SpriteBounds b,
                  uint8_t c) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(x)) << kXBit) |
         (static_cast<uint64_t>(static_cast<uint16_t>(y)) << kYBit) |
         (static_cast<uint64_t>(r & 3) << kRotBit) | (static_cast<uint64_t>(f & 3) << kFlipBit) |
         (static_cast<uint64_t>(s & 3) << kScaleBit) |
         (static_cast<uint64_t>(std::clamp(b.X, 0, SpriteSide - 1)) << kBXBit) |
         (static_cast<uint64_t>(std::clamp(b.Y, 0, SpriteSide - 1)) << kBYBit) |
         (static_cast<uint64_t>(std::clamp(b.Size, 0, SpriteSide)) << kBSBit) |
         (static_cast<uint64_t>(c & 0x0F) << kColorBit);
}

SpriteAttr UnpackAttr(uint64_t w) {
  SpriteAttr a;
  // The cast through int16_t restores the sign, so 0xFFFF reads as -1.
  a.X = static_cast<int16_t>(Field(w, kXBit, 16));
  a.Y = static_cast<int16_t>(Field(w, kYBit, 16));
  a.Rotation = static_cast<SpriteRotation>(Field(w, kRotBit, 2));
  a.Flip = static_cast<SpriteFlip>(Field(w, kFlipBit, 2));
  a.Scale = static_cast<SpriteScale>(Field(w, kScaleBit, 2));
  // Bounds from memory are kept inside the grid.
  a.Bounds.X = std::min<int>(static_cast<int>(Field(w, kBXBit, 5)), SpriteSide - 1);
  a.Bounds.Y = std::min<int>(static_cast<int>(Field(w, kBYBit, 5)), SpriteSide - 1);
  int size = static_cast<int>(Field(w, kBSBit, 5));
  if (size == 0) size = SpriteSide;
  // X and Y are at most 23 by now, so the size is at least 1. With X = 20, Y = 3 and a stored size
  // of 0, the size becomes 24 and is then cut to 24 - 20 = 4.
  a.Bounds.Size = std::min(size, SpriteSide - std::max(a.Bounds.X, a.Bounds.Y));
  a.Color = static_cast<uint8_t>(Field(w, kColorBit, 4));
  return a;
}

constexpr char kHex[] = "0123456789ABCDEF";

// Reads every attribute, changes one, writes them back.
template <class F>
void UpdateAttr(SpriteController& sc, int i, F change) {
  if (!ValidSprite(i)) return;
  SpriteAttr a = sc.GetSpriteAttr(i);
  change(a);
  // The bounds go back as UnpackAttr adjusted them, so changing only the colour of a blank word
  // also stores an explicit size of 24.
  sc.SetSpriteAttr(i, a.X, a.Y, a.Rotation, a.Flip, a.Scale, a.Bounds, a.Color);
}

// "P" for one more pixel up to "Z" for eleven.
char RunLetter(int run) { return static_cast<char>('P' + run - 1); }

}  // namespace

// ---- memory ----

uint64_t SpriteController::Read(int64_t offset) { return M ? M->Read(Index, Base + offset) : 0; }

// Without a memory the word is dropped, matching Read, which gives 0; a controller with a null M
// therefore behaves as blank.
void SpriteController::Write(int64_t offset, uint64_t word) {
  if (M) M->Write(Index, Base + offset, word);
}

SpritePicture SpriteController::ReadPicture(int64_t offset) {
  SpriteWordsData words{};
  for (int w = 0; w < SpriteWords; w++) words[static_cast<size_t>(w)] = Read(offset + w);
  return decodeSpriteData(words);
}

void SpriteController::WritePicture(int64_t offset, const SpritePicture& data) {
  const SpriteWordsData words = encodeSpriteData(data);
  for (int w = 0; w < SpriteWords; w++) Write(offset + w, words[static_cast<size_t>(w)]);
}

// A zero attribute word reads back with a bounds size of 24, not 0. Backing pixels are not
// touched.
void SpriteController::Reset() {
  const SpritePicture blank{};
  for (int i = 0; i < SpriteCount; i++) {
    SetEnabled(i, false);
    Write(SPRITE_INFO + i, 0);
    SetSpriteData(i, blank);
  }
}

std::vector<bool> SpriteController::GetEnabledStates() {
  // Reads each enable word once for the whole list, where calling GetEnabled per sprite would take
  // 128 reads. Sprites 0 to 63 are in the first word, 64 to 127 in the second.
  const uint64_t w0 = Read(SPRITE_ENABLED), w1 = Read(SPRITE_ENABLED + 1);
  std::vector<bool> out(SpriteCount);
  for (int i = 0; i < SpriteCount; i++)
    out[static_cast<size_t>(i)] = ((i < 64 ? w0 : w1) >> (i % 64)) & 1;
  return out;
}

std::vector<int> SpriteController::GetEnabledIndexes() {
  std::vector<int> out;
  const auto states = GetEnabledStates();
  for (int i = 0; i < SpriteCount; i++)
    if (states[static_cast<size_t>(i)]) out.push_back(i);
  return out;
}

bool SpriteController::GetEnabled(int i) {
  if (!ValidSprite(i)) return false;
  // Sprite 70, for example, is bit 6 of the second word.
  return (Read(SPRITE_ENABLED + i / 64) >> (i % 64)) & 1;
}

void SpriteController::SetEnabled(int i, bool on) {
  if (!ValidSprite(i)) return;
  // The word is shared by 64 sprites, so it is read, changed in one bit and written back.
  uint64_t w = Read(SPRITE_ENABLED + i / 64);
  const uint64_t bit = uint64_t{1} << (i % 64);
  w = on ? (w | bit) : (w & ~bit);
  Write(SPRITE_ENABLED + i / 64, w);
}

SpriteAttr SpriteController::GetSpriteAttr(int i) {
  if (!ValidSprite(i)) return {};
  return UnpackAttr(Read(SPRITE_INFO + i));
}

// Replaces the whole attribute word and leaves the pixels alone. Use SetRotation or SetFlip when
// the picture has to follow the attribute.
void SpriteController::SetSpriteAttr(int i, int x, int y, SpriteRotation rotation, SpriteFlip flip,
                                     SpriteScale scale, SpriteBounds bounds, uint8_t colour) {
  if (!ValidSprite(i)) return;
  Write(SPRITE_INFO + i, PackAttr(x, y, rotation, flip, scale, bounds, colour));
}

void SpriteController::SetX(int i, int x) {
  UpdateAttr(*this, i, [&](SpriteAttr& a) { a.X = x; });
}
void SpriteController::SetY(int i, int y) {
  UpdateAttr(*this, i, [&](SpriteAttr& a) { a.Y = y; });
}
// Later turns and flips use these bounds; the pixels are not moved or cleared here.
void SpriteController::SetBounds(int i, SpriteBounds bounds) {
  UpdateAttr(*this, i, [&](SpriteAttr& a) { a.Bounds = bounds; });
}
void SpriteController::SetScale(int i, SpriteScale scale) {
  UpdateAttr(*this, i, [&](SpriteAttr& a) { a.Scale = scale; });
}
void SpriteController::SetColor(int i, uint8_t colour) {
  UpdateAttr(*this, i, [&](SpriteAttr& a) { a.Color = colour; });
}

void SpriteController::SetRotation(int i, SpriteRotation rotation) {
  if (!ValidSprite(i) || rotation < 0 || rotation > 3) return;
  SpriteAttr a = GetSpriteAttr(i);
  // The same rotation needs no turn, and returning here also avoids rewriting the picture, which
  // would clear the pixels outside the bounds.
  if (a.Rotation == rotation) return;
  // Turns from → to: R right, L left.
  static constexpr const char* kTurns[4][4] = {
      {"", "R", "RR", "L"}, {"L", "", "R", "RR"}, {"LL", "L", "", "R"}, {"R", "LL", "L", ""}};
  SpritePicture p = GetSpriteData(i);
  // The stored picture already has the old rotation, so only the difference is applied. From 90 to
  // 270 degrees the entry is "RR", two right turns; from 270 to 0 it is "R".
  for (const char* t = kTurns[a.Rotation][rotation]; *t; t++)
    p = *t == 'R' ? rotateRight(p, a.Bounds) : rotateLeft(p, a.Bounds);
  SetSpriteData(i, p);
  SetSpriteAttr(i, a.X, a.Y, rotation, a.Flip, a.Scale, a.Bounds, a.Color);
}

void SpriteController::SetFlip(int i, SpriteFlip flip) {
  if (!ValidSprite(i) || flip < 0 || flip > 3) return;
  SpriteAttr a = GetSpriteAttr(i);
  if (a.Flip == flip) return;
  // Flips from → to: V vertical, H horizontal.
  static constexpr const char* kFlips[4][4] = {
      {"", "V", "H", "HV"}, {"V", "", "VH", "H"}, {"H", "HV", "", "V"}, {"VH", "H", "V", ""}};
  SpritePicture p = GetSpriteData(i);
  // Each flip undoes itself, so only the axes on which the two values differ are flipped: from
  // vertical to horizontal, "VH" undoes the first and applies the second.
  for (const char* t = kFlips[a.Flip][flip]; *t; t++)
    p = *t == 'V' ? flipVertical(p, a.Bounds) : flipHorizontal(p, a.Bounds);
  SetSpriteData(i, p);
  SetSpriteAttr(i, a.X, a.Y, a.Rotation, flip, a.Scale, a.Bounds, a.Color);
}

SpritePicture SpriteController::GetSpriteData(int i) {
  if (!ValidSprite(i)) return {};
  // Pictures lie 48 words apart, so sprite 2 starts at offset 130 + 96 = 226.
  return ReadPicture(SPRITE_DATA + int64_t{SpriteWords} * i);
}

void SpriteController::SetSpriteData(int i, const SpritePicture& data) {
  if (!ValidSprite(i)) return;
  WritePicture(SPRITE_DATA + int64_t{SpriteWords} * i, data);
}

SpritePicture SpriteController::GetSpriteBacking(int i) {
  if (!ValidSprite(i)) return {};
  // Backing pictures use the same packing and spacing, starting right after the 128 pictures: 130
  // + 48 * 128 = 6274.
  return ReadPicture(SPRITE_BACK + int64_t{SpriteWords} * i);
}

void SpriteController::SetSpriteBacking(int i, const SpritePicture& data) {
  if (!ValidSprite(i)) return;
  WritePicture(SPRITE_BACK + int64_t{SpriteWords} * i, data);
}

std::string SpriteController::GetDefinition(int i) { return encodeRLE(GetSpriteData(i)); }

void SpriteController::SetDefinition(int i, std::string_view text) {
  // Replaces the whole picture: pixels the text does not reach become colour 0.
  SetSpriteData(i, decodeRLE(text));
}

std::vector<int> SpriteController::FindCollidingSprites(int x, int y, SpriteBounds bounds,
                                                        SpriteScale scale, int ignore) {
  struct Square {
    int64_t x, y, side;
  };
  // Gives the square on screen that the bounds cover after scaling. At x = 10 with bounds X = 4,
  // Size = 8 and scale 2X, it starts at 10 + 2 * 4 = 18 and is 16 wide. A probe size of 0 counts
  // as 24, as in stored attributes, and 64-bit sums keep large coordinates from overflowing.
  auto square = [](int64_t px, int64_t py, const SpriteBounds& b, int s) {
    const int64_t m = s + 1;
    return Square{px + m * b.X, py + m * b.Y, m * (b.Size == 0 ? SpriteSide : b.Size)};
  };
  const Square probe = square(x, y, bounds, scale);
  std::vector<int> out;
  for (int i : GetEnabledIndexes()) {
    if (i == ignore) continue;
    const SpriteAttr a = GetSpriteAttr(i);
    const Square s = square(a.X, a.Y, a.Bounds, a.Scale);
    // Strict comparisons leave out squares that only touch: one covering 0 to 23 has its end at
    // 24, so a probe starting at 24 does not collide with it.
    if (probe.x < s.x + s.side && s.x < probe.x + probe.side && probe.y < s.y + s.side &&
        s.y < probe.y + probe.side)
      out.push_back(i);
  }
  return out;
}

void SpriteController::TestMode() {
  SpritePicture p{};
  auto& rng = random::ProcessRNG();
  for (int x = 0; x < SpriteSide; x++)
    for (int y = 0; y < SpriteSide; y++)
      p[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>(rng.Intn(16));
  // Overwrites whatever sprite 127 held: its enable bit, picture and attributes.
  SetEnabled(127, true);
  SetSpriteData(127, p);
  SetSpriteAttr(127, 140, 80, SPRITE_ROTATE_0, SPRITE_FLIP_NONE, SPRITE_SCALE_1X,
                {0, 0, SpriteSide}, 0);
  // Starts the diagonal movement, right and up; until then dx and dy are 0 and TestMove leaves the
  // sprite in place.
  dx = 1;
  dy = -1;
}

void SpriteController::TestMove() {
  const SpriteAttr a = GetSpriteAttr(127);
  bool bounced = false;
  // The direction is reversed before the step is taken, so the sprite never leaves the range: at X
  // = 279 with dx = 1, the next position is 278.
  if (a.X + dx < 0 || a.X + dx > 279) dx = -dx, bounced = true;
  if (a.Y + dy < 0 || a.Y + dy > 159) dy = -dy, bounced = true;
  SetSpriteAttr(127, a.X + dx, a.Y + dy, a.Rotation, a.Flip, a.Scale, a.Bounds, a.Color);
  // A bounce turns the picture once, even when both directions reverse. The turn goes through
  // SetSpriteData, not SetRotation, so the Rotation attribute keeps its value.
  if (bounced) SetSpriteData(127, rotateLeft(GetSpriteData(127), a.Bounds));
}

std::shared_ptr<SpriteController> NewSpriteController(memory::WordMemoryRef mem, int slot,
                                                      int64_t base) {
  auto sc = std::make_shared<SpriteController>();
  // mem may be null; the controller then reads zeros and ignores writes. Nothing in memory is
  // cleared here, so existing sprites stay as they are until Reset is called.
  sc->M = std::move(mem);
  sc->Index = slot;
  sc->Base = base;
  return sc;
}

// ---- pure routines ----

SpritePicture decodeRLE(std::string_view str) {
  SpritePicture p{};
  int at = 0;  // pixels written
  uint8_t colour = 0;
  // Writes n pixels of the current colour, row by row, and stops at the 576th, so an overlong run
  // cannot write past the picture.
  auto put = [&](int n) {
    for (; n > 0 && at < SpriteSide * SpriteSide; n--, at++)
      p[static_cast<size_t>(at / SpriteSide)][static_cast<size_t>(at % SpriteSide)] = colour;
  };
  // A hex digit sets the colour and writes one pixel; P to Z repeat it 1 to 11 more times. "3Q" is
  // thus three pixels of colour 3. Other characters are skipped, and a run letter before any digit
  // repeats colour 0.
  for (char ch : str) {
    if (at >= SpriteSide * SpriteSide) break;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c >= '0' && c <= '9') {
      colour = static_cast<uint8_t>(c - '0');
      put(1);
    } else if (c >= 'a' && c <= 'f') {
      colour = static_cast<uint8_t>(c - 'a' + 10);
      put(1);
    } else if (c >= 'p' && c <= 'z') {
      put(c - 'p' + 1);
    }
  }
  return p;
}

// Runs carry on across row ends because prev is not reset per row. A blank picture has 576 = 48 *
// 12 equal pixels and becomes "0Z" 48 times. Starting prev at -1 makes the first pixel always
// write its digit.
std::string encodeRLE(const SpritePicture& data) {
  std::string out;
  int prev = -1, run = 0;
  for (const auto& row : data) {
    for (uint8_t raw : row) {
      const int v = raw & 0x0F;
      if (v == prev) {
        // Z is the longest run letter, so the pixel after it has to start again with its own
        // digit: 13 equal pixels of colour 0 give "0Z0". That digit stands for the current pixel,
        // hence the run restarts at 0.
        if (run == 11) {
          out += RunLetter(11);
          out += kHex[v];
          run = 0;
        } else {
          run++;
        }
      } else {
        if (run > 0) out += RunLetter(run);
        run = 0;
        out += kHex[v];
      }
      prev = v;
    }
  }
  // A run is written only when it ends, so the last one is still pending here.
  if (run > 0) out += RunLetter(run);
  return out;
}

SpritePicture decodeSpriteData(std::span<const uint64_t> data) {
  SpritePicture p{};
  for (int y = 0; y < SpriteSide; y++) {
    for (int x = 0; x < SpriteSide; x++) {
      // Each row takes two words, with the leftmost pixel in the top 4 bits. Pixel x = 17, y = 3
      // is in word 7, shifted by 4 * 14 = 56. The second word of a row carries only 8 pixels, in
      // its upper half.
      const size_t w = static_cast<size_t>(2 * y + x / 16);
      if (w >= data.size()) continue;
      p[static_cast<size_t>(y)][static_cast<size_t>(x)] =
          static_cast<uint8_t>((data[w] >> (4 * (15 - x % 16))) & 0x0F);
    }
  }
  return p;
}

SpriteWordsData encodeSpriteData(const SpritePicture& data) {
  SpriteWordsData words{};
  for (int y = 0; y < SpriteSide; y++) {
    for (int x = 0; x < SpriteSide; x++) {
      // The mask keeps a value above 15 from spilling into the pixel to its left.
      const uint64_t v = data[static_cast<size_t>(y)][static_cast<size_t>(x)] & 0x0F;
      words[static_cast<size_t>(2 * y + x / 16)] |= v << (4 * (15 - x % 16));
    }
  }
  return words;
}

SpritePicture transformSprite(const SpritePicture& data, const SpriteBounds& bounds,
                              SpriteMapping f) {
  if (!f) return data;
  // Starts blank and copies only what the mapping places, so results go to a separate picture and
  // no source pixel is overwritten before it is read.
  SpritePicture out{};
  auto inside = [](int v) { return v >= 0 && v < SpriteSide; };
  const int size = std::clamp(bounds.Size, 0, SpriteSide);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      const int sx = bounds.X + x, sy = bounds.Y + y;
      if (!inside(sx) || !inside(sy)) continue;
      // The mapping takes x and y relative to the bounds corner but returns positions in the whole
      // grid, so the target is not offset again.
      auto [tx, ty] = f(bounds, x, y);
      if (!inside(tx) || !inside(ty)) continue;
      out[static_cast<size_t>(ty)][static_cast<size_t>(tx)] =
          data[static_cast<size_t>(sy)][static_cast<size_t>(sx)];
    }
  }
  return out;
}

std::pair<int, int> trnsfFlipV(const SpriteBounds& b, int x, int y) {
  return {b.X + x, b.Y + b.Size - 1 - y};
}
std::pair<int, int> trnsfFlipH(const SpriteBounds& b, int x, int y) {
  return {b.X + b.Size - 1 - x, b.Y + y};
}
// With size 24 at the origin, the top left pixel (0, 0) goes to (0, 23), the bottom left: a turn
// to the left.
std::pair<int, int> trnsfRotL(const SpriteBounds& b, int x, int y) {
  return {b.X + y, b.Y + b.Size - 1 - x};
}
// The reverse of trnsfRotL: with size 24 at the origin, (0, 0) goes to (23, 0), the top right.
std::pair<int, int> trnsfRotR(const SpriteBounds& b, int x, int y) {
  return {b.X + b.Size - 1 - y, b.Y + x};
}

SpritePicture rotateLeft(const SpritePicture& d, const SpriteBounds& b) {
  return transformSprite(d, b, trnsfRotL);
}
SpritePicture rotateRight(const SpritePicture& d, const SpriteBounds& b) {
  return transformSprite(d, b, trnsfRotR);
}
SpritePicture flipHorizontal(const SpritePicture& d, const SpriteBounds& b) {
  return transformSprite(d, b, trnsfFlipH);
}
SpritePicture flipVertical(const SpritePicture& d, const SpriteBounds& b) {
  return transformSprite(d, b, trnsfFlipV);
}

}  // namespace gq::types
