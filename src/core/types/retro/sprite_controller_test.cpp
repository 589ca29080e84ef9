/*
 * Checks the 24 × 24 sprite code from the pure picture functions up to the controller that keeps
 * its state in words of memory. The first tests encode, decode, turn and flip pictures with no
 * memory at all. The controller tests then build a Live pair, change a sprite through the
 * controller, and read it back both through its getters and as raw words, which pins the bit
 * layout as well as the behaviour. The test mode draws from the process-wide random generator, so
 * that test seeds it before each use. The last test runs the same controller on a real memory map,
 * where writes do not read back.
 */
#include "core/types/retro/sprite_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "random/simple_rng.h"

namespace gq::types {
namespace {

using memory::HALVORN_SPRITE_CONTROL_BASE;

// Colours stay in 0 to 15, the range a nibble can hold, so a round trip can be compared with the
// whole picture. The caller seeds the generator with a fixed number, so a failing picture comes up
// again on the next run.
SpritePicture Random(std::mt19937& gen) {
  SpritePicture p{};
  for (auto& row : p)
    for (auto& v : row) v = static_cast<uint8_t>(gen() % 16);
  return p;
}

// The pixels set in a picture, as (x, y, colour).
std::vector<std::array<int, 3>> SetPixels(const SpritePicture& p) {
  std::vector<std::array<int, 3>> out;
  // Rows are the outer loop, so expected lists must be written row by row: {23, 0, 7} comes before
  // {0, 1, 8}.
  for (int y = 0; y < SpriteSide; y++)
    for (int x = 0; x < SpriteSide; x++)
      if (p[y][x] != 0) out.push_back({x, y, p[y][x]});
  return out;
}

struct Live {
  // Must stay declared before sc: members are initialised in order of declaration, and sc is built
  // from mem. Tests use this pointer to see the words that the controller wrote.
  std::shared_ptr<memory::LiveWordMemory> mem = std::make_shared<memory::LiveWordMemory>();
  std::shared_ptr<SpriteController> sc = NewSpriteController(mem, 0, HALVORN_SPRITE_CONTROL_BASE);
};

TEST(SpriteRLE, DecodesDigitsRunsAndIgnoresTheRest) {
  // A hex digit draws one pixel and a letter from P to Z repeats the last colour, P once and Z
  // eleven times. So "3P" is two pixels of 3, and "1z" below is 1 + 11 = 12.
  auto p = decodeRLE("3P");
  EXPECT_EQ(SetPixels(p), (std::vector<std::array<int, 3>>{{0, 0, 3}, {1, 0, 3}}));
  // With no digit before it, a run repeats colour 0, which leaves nothing set.
  EXPECT_EQ(SetPixels(decodeRLE("z")), (std::vector<std::array<int, 3>>{}));
  EXPECT_EQ(SetPixels(decodeRLE("a gb")),
            (std::vector<std::array<int, 3>>{{0, 0, 10}, {1, 0, 11}}));
  EXPECT_EQ(SetPixels(decodeRLE("1z")).size(), 12u);
  // The letters p to z stand for runs of 1 to 11, and 1 + 2 + … + 11 = 66.
  EXPECT_EQ(SetPixels(decodeRLE("5pqrstuvwxyz")).size(), 1u + 66u);

  // Pixel 24 of the text lands at (0, 1); a long text stops at (23, 23).
  std::string text(23, '0');
  text += "7";
  EXPECT_EQ(SetPixels(decodeRLE(text + "8")),
            (std::vector<std::array<int, 3>>{{23, 0, 7}, {0, 1, 8}}));
  // 576 is 24 × 24, so the digits after it have no pixel left to go to and must not overwrite the
  // last one.
  std::string full(576, 'F');
  auto all = decodeRLE(full + "123456789");
  EXPECT_EQ(SetPixels(all).size(), 576u);
  EXPECT_EQ(all[23][23], 15);
}

TEST(SpriteRLE, EncodesRunsAndRoundTrips) {
  const SpritePicture blank{};
  // A run letter covers at most eleven pixels, so a long run needs a fresh digit after each Z. The
  // first 0 is one pixel, each of the 47 "Z0" pairs is twelve and the closing Z is eleven: 1 + 564
  // + 11 = 576.
  std::string want = "0";
  for (int i = 0; i < 47; i++) want += "Z0";
  want += "Z";
  EXPECT_EQ(encodeRLE(blank), want);
  EXPECT_EQ(want.size(), 96u);

  SpritePicture p{};
  p[0][0] = 1;
  for (int x = 1; x <= 12; x++) p[0][x] = 2;  // twelve equal after a change
  p[0][13] = 3;
  EXPECT_EQ(encodeRLE(p).substr(0, 5), "12Z30");
  SpritePicture q{};
  // The last run is ended by the end of the picture and not by a change of colour, so this fails
  // if the encoder does not write out a run still pending there.
  for (auto& row : q) row.fill(5);
  q[23][11] = 6;
  for (int x = 12; x < 24; x++) q[23][x] = 7;  // twelve at the end
  EXPECT_EQ(encodeRLE(q).substr(encodeRLE(q).size() - 3), "67Z");

  // Colours keep their low four bits.
  SpritePicture hi{};
  hi[0][0] = 0x1A;
  EXPECT_EQ(encodeRLE(hi).substr(0, 2), "A0");
  EXPECT_EQ(decodeRLE(encodeRLE(hi))[0][0], 0x0A);

  std::mt19937 gen(7);
  for (int i = 0; i < 50; i++) {
    const SpritePicture r = Random(gen);
    ASSERT_EQ(decodeRLE(encodeRLE(r)), r) << i;
    ASSERT_EQ(decodeSpriteData(encodeSpriteData(r)), r) << i;
  }
}

TEST(SpriteData, PacksNibblesLeftmostFirst) {
  SpritePicture p{};
  p[0][0] = 15;
  auto words = encodeSpriteData(p);
  // A word holds sixteen pixels of four bits with the leftmost on top, so a row of 24 takes two
  // words. Pixel (x, y) sits in word 2y + x / 16, shifted left by 60 - 4 × (x % 16).
  EXPECT_EQ(words[0], 0xFull << 60);
  for (size_t i = 1; i < words.size(); i++) EXPECT_EQ(words[i], 0u);
  SpritePicture q{};
  q[0][16] = 1;
  q[2][23] = 0x13;  // the high bits are dropped
  words = encodeSpriteData(q);
  EXPECT_EQ(words[1], 1ull << 60);
  // Pixel (23, 2) is in word 2 × 2 + 1 = 5 at shift 60 - 4 × 7 = 32, and 0x13 is cut to 3.
  EXPECT_EQ(words[5], 3ull << 32);  // pixel 23 is the last one in the upper half
  // Input shorter than a whole picture is accepted, and the words it lacks count as blank pixels.
  EXPECT_EQ(decodeSpriteData(std::vector<uint64_t>{0xF000000000000000ull})[0][0], 15);
  EXPECT_EQ(SetPixels(decodeSpriteData({})).size(), 0u);
}

TEST(SpriteTransform, MappingsAndClearingOutsideTheBounds) {
  const SpriteBounds full{0, 0, 24};
  EXPECT_EQ(trnsfRotR(full, 0, 0), (std::pair<int, int>{23, 0}));
  EXPECT_EQ(trnsfRotL(full, 0, 0), (std::pair<int, int>{0, 23}));
  EXPECT_EQ(trnsfFlipH(full, 0, 0), (std::pair<int, int>{23, 0}));
  EXPECT_EQ(trnsfFlipV(full, 0, 0), (std::pair<int, int>{0, 23}));
  const SpriteBounds b{4, 4, 8};
  // The arguments are offsets inside the bounds, while the result is a place on the grid. Turning
  // (1, 0) right in an 8-wide box at (4, 4) gives x = 4 + 7 - 0 = 11 and y = 4 + 1 = 5.
  EXPECT_EQ(trnsfRotR(b, 1, 0), (std::pair<int, int>{11, 5}));
  EXPECT_EQ(trnsfRotL(b, 1, 0), (std::pair<int, int>{4, 10}));

  SpritePicture p{};
  // With one colour everywhere, each mapping must fill the box completely, so a gap shows up as a
  // 0 inside it. Pixels outside the box must be cleared, not copied.
  for (auto& row : p) row.fill(9);
  for (auto f : {trnsfRotL, trnsfRotR, trnsfFlipH, trnsfFlipV}) {
    const auto out = transformSprite(p, b, f);
    for (int y = 0; y < SpriteSide; y++)
      for (int x = 0; x < SpriteSide; x++) {
        const bool in = x >= 4 && x < 12 && y >= 4 && y < 12;
        ASSERT_EQ(out[y][x], in ? 9 : 0) << x << "," << y;
      }
  }
  // Without a mapping the picture comes back whole, and the part outside the bounds is not
  // cleared.
  EXPECT_EQ(transformSprite(p, b, nullptr), p);
  // Bounds that reach past the grid copy only what lies inside it.
  EXPECT_EQ(SetPixels(transformSprite(p, {20, 20, 24}, trnsfFlipH)).size(), 0u);
  // A size of 99 mirrors x to 98 - x, which is at least 75 for the columns that exist, so no pixel
  // lands on the grid.
  EXPECT_EQ(SetPixels(transformSprite(p, {0, 0, 99}, trnsfFlipH)).size(), 0u);  // maps off the grid
  EXPECT_EQ(SetPixels(transformSprite(p, {0, 0, 99}, trnsfFlipV)).size(), 0u);

  // Four left turns and two flips give the picture back.
  std::mt19937 gen(3);
  const SpritePicture r = Random(gen);
  EXPECT_EQ(rotateLeft(rotateLeft(rotateLeft(rotateLeft(r, full), full), full), full), r);
  EXPECT_EQ(rotateLeft(rotateRight(r, full), full), r);
  EXPECT_EQ(flipVertical(flipVertical(r, full), full), r);
  EXPECT_EQ(flipHorizontal(flipHorizontal(r, full), full), r);
}

TEST(SpriteController, AttributesPackAndBoundsStayInTheGrid) {
  Live l;
  // The values are picked to reach the edges of their fields: a negative x, the highest rotation
  // and flip, and a colour with a fifth bit that has to be dropped.
  l.sc->SetSpriteAttr(5, -3, 200, SPRITE_ROTATE_270, SPRITE_FLIP_BOTH, SPRITE_SCALE_3X, {1, 2, 8},
                      0x1C);
  const SpriteAttr a = l.sc->GetSpriteAttr(5);
  EXPECT_EQ(
      a,
      (SpriteAttr{-3, 200, SPRITE_ROTATE_270, SPRITE_FLIP_BOTH, SPRITE_SCALE_3X, {1, 2, 8}, 0x0C}));
  // X and Y are 16-bit two's complement, so -3 is stored as 0xFFFD and must come back with its
  // sign. The bounds take five bits each from bit 38 on, and the colour follows at bit 53.
  EXPECT_EQ(l.mem->Read(0, HALVORN_SPRITE_CONTROL_BASE + SPRITE_INFO + 5),
            0xFFFDull | 200ull << 16 | 3ull << 32 | 3ull << 34 | 2ull << 36 | 1ull << 38 |
                2ull << 43 | 8ull << 48 | 0xCull << 53);
  l.sc->SetX(5, 77);
  l.sc->SetY(5, -1);
  l.sc->SetScale(5, SPRITE_SCALE_2X);
  l.sc->SetColor(5, 3);
  EXPECT_EQ(l.sc->GetX(5), 77);
  EXPECT_EQ(l.sc->GetY(5), -1);
  EXPECT_EQ(l.sc->GetScale(5), SPRITE_SCALE_2X);
  EXPECT_EQ(l.sc->GetColor(5), 3);
  // Rotation and flip were not touched by the four setters above, so they show that changing one
  // field keeps the others in the same word.
  EXPECT_EQ(l.sc->GetRotation(5), SPRITE_ROTATE_270);
  EXPECT_EQ(l.sc->GetFlip(5), SPRITE_FLIP_BOTH);

  // Bounds read from memory are kept inside the 24 × 24 grid.
  struct Case {
    uint64_t x, y, size;
    SpriteBounds want;
  };
  // A size of 0 means 24, and the size is then cut to what is left of the grid: {20, 2, 0} gives
  // 24 - 20 = 4, and {0, 10, 30} gives 24 - 10 = 14. A corner past the grid is pulled back to 23,
  // where one pixel remains.
  for (auto c : std::vector<Case>{{0, 0, 0, {0, 0, 24}},
                                  {4, 4, 8, {4, 4, 8}},
                                  {31, 31, 31, {23, 23, 1}},
                                  {20, 2, 0, {20, 2, 4}},
                                  {0, 10, 30, {0, 10, 14}}}) {
    l.mem->Write(0, HALVORN_SPRITE_CONTROL_BASE + SPRITE_INFO + 9,
                 c.x << 38 | c.y << 43 | c.size << 48);
    EXPECT_EQ(l.sc->GetSpriteAttr(9).Bounds, c.want) << c.x << "," << c.y << "," << c.size;
  }
  l.sc->SetBounds(9, {40, -5, 99});
  EXPECT_EQ(l.sc->GetSpriteAttr(9).Bounds, (SpriteBounds{23, 0, 1}));
}

TEST(SpriteController, NumbersOutsideTheBlockWriteNothing) {
  Live l;
  SpritePicture p{};
  p[0][0] = 1;
  // The block has sprites 0 to 127, so 128 is the first number past it.
  for (int i : {-1, 128, 200, 100000}) {
    l.sc->SetEnabled(i, true);
    l.sc->SetSpriteAttr(i, 1, 1, SPRITE_ROTATE_90, SPRITE_FLIP_NONE, SPRITE_SCALE_1X, {}, 1);
    l.sc->SetX(i, 5);
    l.sc->SetBounds(i, {1, 1, 1});
    l.sc->SetRotation(i, SPRITE_ROTATE_180);
    l.sc->SetFlip(i, SPRITE_FLIP_VERTICAL);
    l.sc->SetSpriteData(i, p);
    l.sc->SetSpriteBacking(i, p);
    l.sc->SetDefinition(i, "F");
    EXPECT_EQ(l.sc->GetSpriteAttr(i), SpriteAttr{});
    EXPECT_FALSE(l.sc->GetEnabled(i));
  }
  // Looks at the whole memory and not just the sprite area, so a write that strayed to some other
  // address would be noticed too.
  EXPECT_TRUE(l.mem->Words().empty());
}

TEST(SpriteController, EnableBitsPicturesAndDefinitions) {
  Live l;
  l.sc->SetEnabled(3, true);
  l.sc->SetEnabled(64, true);
  l.sc->SetEnabled(127, true);
  l.sc->SetEnabled(127, false);
  EXPECT_EQ(l.sc->GetEnabledIndexes(), (std::vector<int>{3, 64}));
  // Each enable word covers 64 sprites: sprite 3 is bit 3 of the first word, hence 8, and sprite
  // 64 is bit 0 of the second. Sprite 127 shares that second word, so switching it off must leave
  // bit 0 alone.
  EXPECT_EQ(l.mem->Read(0, memory::HALVORN_SPRITE_ENABLE_0), 8u);
  EXPECT_EQ(l.mem->Read(0, memory::HALVORN_SPRITE_ENABLE_1), 1u);
  EXPECT_EQ(l.sc->GetEnabledStates().size(), 128u);

  l.sc->SetDefinition(2, "0123");
  EXPECT_EQ(l.sc->GetDefinition(2).substr(0, 4), "0123");
  // A picture takes 24 rows × 2 words = 48 words, so sprite 2 starts at word 96.
  EXPECT_EQ(l.mem->Read(0, memory::HALVORN_SPRITE_DATA + 2 * 48), 0x0123ull << 48);
  SpritePicture back{};
  back[1][1] = 4;
  l.sc->SetSpriteBacking(2, back);
  EXPECT_EQ(l.sc->GetSpriteBacking(2), back);
  EXPECT_EQ(l.mem->Read(0, memory::HALVORN_SPRITE_BACKING + 2 * 48 + 2), 4ull << 56);

  l.sc->Reset();
  EXPECT_TRUE(l.sc->GetEnabledIndexes().empty());
  EXPECT_EQ(l.sc->GetSpriteData(2), SpritePicture{});
  // A cleared attribute word has size 0, which reads back as 24.
  EXPECT_EQ(l.sc->GetSpriteAttr(5).Bounds.Size, 24);
}

TEST(SpriteController, RotationAndFlipFollowTheirTables) {
  std::mt19937 gen(11);
  const SpritePicture start = Random(gen);
  // The box is off centre and smaller than the grid, so a transform that used the wrong corner or
  // the whole grid would give a different picture.
  const SpriteBounds b{2, 3, 16};
  auto R = [&](const SpritePicture& p) { return rotateRight(p, b); };
  auto L = [&](const SpritePicture& p) { return rotateLeft(p, b); };
  auto V = [&](const SpritePicture& p) { return flipVertical(p, b); };
  auto H = [&](const SpritePicture& p) { return flipHorizontal(p, b); };
  struct Case {
    int from, to;
    std::function<SpritePicture(const SpritePicture&)> rot, flip;
  };
  const auto same = [](const SpritePicture& p) { return p; };
  // Each row serves twice, with from and to read once as rotations and once as flips. A rotation
  // applies the quarter turns between the two settings. A flip applies the axes that differ: from
  // 1 to 3 adds only H, while from 1 to 2 undoes V and adds H.
  for (const auto& c : std::vector<Case>{
           {0, 1, R, V},
           {0, 2, [&](auto p) { return R(R(p)); }, H},
           {0, 3, L, [&](auto p) { return V(H(p)); }},
           {1, 0, L, V},
           {1, 2, R, [&](auto p) { return H(V(p)); }},
           {1, 3, [&](auto p) { return R(R(p)); }, H},
           {2, 0, [&](auto p) { return L(L(p)); }, H},
           {2, 1, L, [&](auto p) { return V(H(p)); }},
           {2, 3, R, V},
           {3, 0, R, [&](auto p) { return H(V(p)); }},
           {3, 1, [&](auto p) { return L(L(p)); }, H},
           {3, 2, L, V},
           {2, 2, same, same},
       }) {
    for (bool rotation : {true, false}) {
      Live l;
      l.sc->SetSpriteData(1, start);
      // This only records the starting setting and leaves the picture as it was. The setter under
      // test then has to transform the stored picture by the difference between the two settings.
      l.sc->SetSpriteAttr(1, 10, 20, static_cast<SpriteRotation>(rotation ? c.from : 0),
                          static_cast<SpriteFlip>(rotation ? 0 : c.from), SPRITE_SCALE_1X, b, 6);
      if (rotation)
        l.sc->SetRotation(1, static_cast<SpriteRotation>(c.to));
      else
        l.sc->SetFlip(1, static_cast<SpriteFlip>(c.to));
      EXPECT_EQ(l.sc->GetSpriteData(1), rotation ? c.rot(start) : c.flip(start))
          << (rotation ? "rotation " : "flip ") << c.from << "→" << c.to;
      const SpriteAttr a = l.sc->GetSpriteAttr(1);
      EXPECT_EQ(rotation ? static_cast<int>(a.Rotation) : static_cast<int>(a.Flip), c.to);
      EXPECT_EQ(a.X, 10);
      EXPECT_EQ(a.Color, 6);
    }
  }
  Live l;
  l.sc->SetSpriteData(1, start);
  // Values outside the four settings must change neither the picture nor the stored rotation.
  l.sc->SetRotation(1, static_cast<SpriteRotation>(7));
  l.sc->SetFlip(1, static_cast<SpriteFlip>(-1));
  EXPECT_EQ(l.sc->GetSpriteData(1), start);
  EXPECT_EQ(l.sc->GetSpriteAttr(1).Rotation, SPRITE_ROTATE_0);
}

TEST(SpriteController, CollisionsNeedAnOverlap) {
  Live l;
  auto place = [&](int i, int x, int y, SpriteBounds b, SpriteScale s) {
    l.sc->SetEnabled(i, true);
    l.sc->SetSpriteAttr(i, x, y, SPRITE_ROTATE_0, SPRITE_FLIP_NONE, s, b, 1);
  };
  place(1, 0, 0, {0, 0, 24}, SPRITE_SCALE_1X);     // 0..24
  place(2, 24, 0, {0, 0, 24}, SPRITE_SCALE_1X);    // touches 1 on the right
  // The scale multiplies the offset of the bounds as well as their size: the box starts at 100 + 4
  // × 2 = 108 and is 8 × 2 = 16 wide.
  place(3, 100, 100, {4, 4, 8}, SPRITE_SCALE_2X);  // 108..124
  place(4, 60, 0, {0, 0, 0}, SPRITE_SCALE_1X);     // size 0 counts as 24: 60..84
  // Sprite 5 has attributes but is not enabled, so it must not turn up in any list although it
  // lies over sprite 1.
  l.sc->SetSpriteAttr(5, 0, 0, SPRITE_ROTATE_0, SPRITE_FLIP_NONE, SPRITE_SCALE_1X, {}, 1);
  struct Case {
    int x, y;
    SpriteBounds b;
    SpriteScale s;
    int ignore;
    std::vector<int> want;
  };
  // Boxes are half open, so sharing an edge is no collision. A probe at x = 1 covers 1 to 25 and
  // meets both 1 and 2, whereas one at 84 starts where sprite 4 ends.
  for (const auto& c : std::vector<Case>{
           {0, 0, {0, 0, 24}, SPRITE_SCALE_1X, 1, {}},  // 2 only touches the probe
           {1, 0, {0, 0, 24}, SPRITE_SCALE_1X, -1, {1, 2}},
           {-24, 0, {0, 0, 24}, SPRITE_SCALE_1X, -1, {}},
           {84, 0, {0, 0, 24}, SPRITE_SCALE_1X, -1, {}},
           {83, 0, {0, 0, 0}, SPRITE_SCALE_1X, -1, {4}},
           {100, 100, {0, 0, 8}, SPRITE_SCALE_1X, -1, {}},   // ends at 108: touches 3
           {100, 100, {0, 0, 8}, SPRITE_SCALE_2X, -1, {3}},  // 100..116
           {123, 123, {0, 0, 1}, SPRITE_SCALE_1X, -1, {3}},
           {124, 124, {0, 0, 1}, SPRITE_SCALE_1X, -1, {}},
           {10, 10, {0, 0, 1}, SPRITE_SCALE_1X, 1, {}},
       }) {
    EXPECT_EQ(l.sc->FindCollidingSprites(c.x, c.y, c.b, c.s, c.ignore), c.want)
        << c.x << "," << c.y << " ignore " << c.ignore;
  }
}

TEST(SpriteController, TestModeMovesBouncesAndTurns) {
  Live l;
  random::ProcessRNG().Seed(12345);
  l.sc->TestMode();
  // Seeding again replays the numbers that TestMode drew. The loops below must run x outside and y
  // inside, as the draws were made in that order.
  random::ProcessRNG().Seed(12345);
  SpritePicture want{};
  for (int x = 0; x < 24; x++)
    for (int y = 0; y < 24; y++) want[y][x] = static_cast<uint8_t>(random::ProcessRNG().Intn(16));
  EXPECT_EQ(l.sc->GetSpriteData(127), want);
  EXPECT_EQ(l.sc->GetEnabledIndexes(), std::vector<int>{127});
  EXPECT_EQ(
      l.sc->GetSpriteAttr(127),
      (SpriteAttr{140, 80, SPRITE_ROTATE_0, SPRITE_FLIP_NONE, SPRITE_SCALE_1X, {0, 0, 24}, 0}));
  EXPECT_EQ(l.sc->dx, 1);
  EXPECT_EQ(l.sc->dy, -1);

  l.sc->TestMove();
  EXPECT_EQ(l.sc->GetX(127), 141);
  EXPECT_EQ(l.sc->GetY(127), 79);
  EXPECT_EQ(l.sc->GetSpriteData(127), want);  // no bounce, no turn

  // One more step right would reach 280, so dx turns to -1 first and x becomes 278. The bounce
  // also turns the picture left once, while y simply moves on from 5 to 4.
  l.sc->SetX(127, 279);
  l.sc->SetY(127, 5);
  l.sc->TestMove();  // x bounces
  EXPECT_EQ(l.sc->dx, -1);
  EXPECT_EQ(l.sc->GetX(127), 278);
  EXPECT_EQ(l.sc->GetY(127), 4);
  EXPECT_EQ(l.sc->GetSpriteData(127), rotateLeft(want, {0, 0, 24}));

  l.sc->SetY(127, 0);
  l.sc->TestMove();  // y bounces
  EXPECT_EQ(l.sc->dy, 1);
  EXPECT_EQ(l.sc->GetY(127), 1);
}

TEST(SpriteController, InTheSystemNothingIsEnabled) {
  auto map = memory::NewMemoryMap();
  auto sc = NewSpriteController(memory::NewMapWordMemory(map), 0, HALVORN_SPRITE_CONTROL_BASE);
  // Nothing of this may stick on the memory map: the enable bits, attributes and pictures below
  // all read as zero.
  sc->TestMode();
  sc->SetEnabled(5, true);
  EXPECT_TRUE(sc->GetEnabledIndexes().empty());
  EXPECT_EQ(sc->GetSpriteAttr(5),
            (SpriteAttr{0, 0, SPRITE_ROTATE_0, SPRITE_FLIP_NONE, SPRITE_SCALE_1X, {0, 0, 24}, 0}));
  // Sprite 5 reads a zero word, whose size 0 becomes 24. Number 200 is outside the block, so it
  // gets a default record with size 0 instead.
  EXPECT_EQ(sc->GetSpriteAttr(200).Bounds.Size, 0);
  EXPECT_EQ(sc->GetSpriteData(127), SpritePicture{});
  EXPECT_TRUE(sc->FindCollidingSprites(0, 0, {}, SPRITE_SCALE_1X, -1).empty());
}

}  // namespace
}  // namespace gq::types
