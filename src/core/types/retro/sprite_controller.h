#pragma once
// SpriteController: up to 128 sprites of 24 by 24 pixels in 16 colours, kept in a block of word
// memory from Base: two words of enable bits, one attribute word per sprite, then 48 words of
// packed pixels and 48 of backing pixels per sprite.
//
// Attribute word, from bit 0: x and y (16 bits each, two's complement), rotation, flip and scale
// (2 bits each), bounds X, Y and Size (5 bits each), colour (4 bits). A stored Size of 0 reads as
// 24, so a blank word reads as zeros with size 24; bounds read back are kept inside the grid.
// Sprite numbers outside 0 to 127 read as zeros and are never written.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/memory/word_memory.h"

namespace gq::types {

inline constexpr int SpriteSide = 24;
inline constexpr int SpriteCount = 128;
inline constexpr int SpriteWords = 48;

// Block offsets from Base.
inline constexpr int64_t SPRITE_ENABLED = 0;
inline constexpr int64_t SPRITE_INFO = 2;
inline constexpr int64_t SPRITE_DATA = 130;
inline constexpr int64_t SPRITE_BACK = 6274;

enum SpriteRotation : int {
  SPRITE_ROTATE_0 = 0,
  SPRITE_ROTATE_90 = 1,
  SPRITE_ROTATE_180 = 2,
  SPRITE_ROTATE_270 = 3,
};

enum SpriteFlip : int {
  SPRITE_FLIP_NONE = 0,
  SPRITE_FLIP_VERTICAL = 1,
  SPRITE_FLIP_HORIZONTAL = 2,
  SPRITE_FLIP_BOTH = 3,
};

// The size multiplier is the value plus 1.
enum SpriteScale : int {
  SPRITE_SCALE_1X = 0,
  SPRITE_SCALE_2X = 1,
  SPRITE_SCALE_3X = 2,
};

struct SpriteBounds {
  int X = 0, Y = 0, Size = 0;
  bool operator==(const SpriteBounds&) const = default;
};

// Pixel (x, y) is [y][x]: row y, column x.
using SpritePicture = std::array<std::array<uint8_t, SpriteSide>, SpriteSide>;
using SpriteWordsData = std::array<uint64_t, SpriteWords>;
// (bounds, x, y) → (x', y').
using SpriteMapping = std::pair<int, int> (*)(const SpriteBounds&, int, int);

struct SpriteAttr {
  int X = 0, Y = 0;
  SpriteRotation Rotation = SPRITE_ROTATE_0;
  SpriteFlip Flip = SPRITE_FLIP_NONE;
  SpriteScale Scale = SPRITE_SCALE_1X;
  SpriteBounds Bounds;
  uint8_t Color = 0;
  bool operator==(const SpriteAttr&) const = default;
};

class SpriteController {
 public:
  void Reset();
  std::vector<bool> GetEnabledStates();
  std::vector<int> GetEnabledIndexes();
  bool GetEnabled(int i);
  void SetEnabled(int i, bool on);

  SpriteAttr GetSpriteAttr(int i);
  void SetSpriteAttr(int i, int x, int y, SpriteRotation rotation, SpriteFlip flip,
                     SpriteScale scale, SpriteBounds bounds, uint8_t colour);
  int GetX(int i) { return GetSpriteAttr(i).X; }
  int GetY(int i) { return GetSpriteAttr(i).Y; }
  SpriteRotation GetRotation(int i) { return GetSpriteAttr(i).Rotation; }
  SpriteFlip GetFlip(int i) { return GetSpriteAttr(i).Flip; }
  SpriteScale GetScale(int i) { return GetSpriteAttr(i).Scale; }
  uint8_t GetColor(int i) { return GetSpriteAttr(i).Color; }
  void SetX(int i, int x);
  void SetY(int i, int y);
  void SetBounds(int i, SpriteBounds bounds);
  void SetScale(int i, SpriteScale scale);
  void SetColor(int i, uint8_t colour);
  // Changes the attribute and turns or flips the stored pixels within the bounds to match; a
  // value outside 0 to 3 changes nothing.
  void SetRotation(int i, SpriteRotation rotation);
  void SetFlip(int i, SpriteFlip flip);

  SpritePicture GetSpriteData(int i);
  void SetSpriteData(int i, const SpritePicture& data);
  SpritePicture GetSpriteBacking(int i);
  void SetSpriteBacking(int i, const SpritePicture& data);
  std::string GetDefinition(int i);
  void SetDefinition(int i, std::string_view text);

  // Enabled sprites, ascending, other than ignore, whose squares overlap the probe's with a
  // positive area.
  std::vector<int> FindCollidingSprites(int x, int y, SpriteBounds bounds, SpriteScale scale,
                                        int ignore);

  // A self-test with sprite 127: random pixels from the process-wide generator.
  void TestMode();
  void TestMove();

  int Index = 0;
  memory::WordMemoryRef M;
  int64_t Base = 0;
  int dx = 0, dy = 0;

 private:
  uint64_t Read(int64_t offset);
  void Write(int64_t offset, uint64_t word);
  SpritePicture ReadPicture(int64_t offset);
  void WritePicture(int64_t offset, const SpritePicture& data);
};

std::shared_ptr<SpriteController> NewSpriteController(memory::WordMemoryRef mem, int slot,
                                                      int64_t base);

// ---- pure routines ----
SpritePicture decodeRLE(std::string_view str);
// Upper case; colours keep their low 4 bits.
std::string encodeRLE(const SpritePicture& data);
// Missing words decode as 0.
SpritePicture decodeSpriteData(std::span<const uint64_t> data);
SpriteWordsData encodeSpriteData(const SpritePicture& data);
// Without a mapping the picture comes back as it is; otherwise pixels outside the bounds square
// are cleared.
SpritePicture transformSprite(const SpritePicture& data, const SpriteBounds& bounds,
                              SpriteMapping f);
std::pair<int, int> trnsfFlipV(const SpriteBounds& b, int x, int y);
std::pair<int, int> trnsfFlipH(const SpriteBounds& b, int x, int y);
std::pair<int, int> trnsfRotL(const SpriteBounds& b, int x, int y);
std::pair<int, int> trnsfRotR(const SpriteBounds& b, int x, int y);
SpritePicture rotateLeft(const SpritePicture& data, const SpriteBounds& b);
SpritePicture rotateRight(const SpritePicture& data, const SpriteBounds& b);
SpritePicture flipHorizontal(const SpritePicture& data, const SpriteBounds& b);
SpritePicture flipVertical(const SpritePicture& data, const SpriteBounds& b);

}  // namespace gq::types
