/*
 * Tests the palette as an ordered list of shared colour records and as a nearest-colour matcher.
 * Small helpers build palettes from RGB triples and flatten records to six integers, so one
 * comparison covers a whole record. The first tests check entry edits, index rules, sharing and
 * the text and binary forms. Later ones ask for a match or a dither table, change the entries and
 * ask again, which shows up a cached answer that outlived its entries. The last test matches while
 * a second thread writes.
 */
#include "core/types/screen/video_palette.h"
#include "utils/testing/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace gq::types {
namespace {

using Six = std::array<int, 6>;

// Reading the fields into plain integers takes a snapshot, so later changes to the shared record
// do not alter the expected or actual value.
Six PaletteFields(const VideoColor& c) {
  return {c.Red, c.Green, c.Blue, c.Alpha, c.Offset, c.Depth};
}

std::vector<Six> AllFields(const VideoPalette& p) {
  std::vector<Six> out;
  for (const auto& c : p.Entries()) out.push_back(PaletteFields(*c));
  return out;
}

VideoPalette Of(std::initializer_list<std::array<uint8_t, 3>> rgbs) {
  VideoPalette p = NewVideoPalette();
  for (const auto& c : rgbs) p.Add(NewVideoColor(c[0], c[1], c[2], 255));
  return p;
}

// Matching takes 16-bit channels, so the 8-bit test colours are widened here, with full alpha.
ColorRGBA64 Wide(uint8_t r, uint8_t g, uint8_t b) { return ColorRGBA{r, g, b, 255}.RGBA64(); }

TEST(VideoPalette, TwelveBitColours) {
  struct Case {
    int c;
    Six fields;
  };
  // Each 4-bit digit n becomes n × 16 + 15: in 0x123 the digits 1, 2 and 3 give 31, 47 and 63.
  // Plain 0x000 is the special case, since it gets alpha 0 while the other two get 255.
  const std::vector<Case> cases = {
      {0x000, {15, 15, 15, 0, 0, 20}},
      {0xFFF, {255, 255, 255, 255, 0, 20}},
      {0x123, {31, 47, 63, 255, 0, 20}},
  };
  for (const auto& tc : cases) {
    VideoPalette p;
    p.AddRGB12(tc.c);
    EXPECT_EQ(PaletteFields(*p.Get(0)), tc.fields) << tc.c;
    // The round trip is exact because the low four bits that were filled with ones are dropped
    // again.
    EXPECT_EQ(p.GetRGB12(0), tc.c);
  }

  VideoPalette p;
  p.Add(NewVideoColor(255, 128, 0, 255));
  p.Add(NewVideoColor(16, 32, 47, 255));
  // 255, 128 and 0 keep their high digits F, 8 and 0. In the second entry 47 is 0x2F, so it loses
  // its low digit and the result is 0x122.
  EXPECT_EQ(p.GetRGB12(0), 0xF80);
  // Reading a 12-bit value does not wrap the index as Get does: -1 and 2 lie outside the two
  // entries and give 0.
  EXPECT_EQ(p.GetRGB12(-1), 0);
  EXPECT_EQ(p.GetRGB12(2), 0);
  EXPECT_EQ(p.ToRGB12(), (std::vector<int>{0xF80, 0x122}));

  const std::vector<int> list = {0x000, 0xA5F};
  p.FromRGB12(list);
  EXPECT_EQ(AllFields(p), (std::vector<Six>{{15, 15, 15, 0, 0, 20}, {175, 95, 255, 255, 0, 20}}));
  EXPECT_EQ(p.ToRGB12(), (std::vector<int>{0x000, 0xA5F}));
}

TEST(VideoPalette, SetSizeGrowsWithPlaceholdersAndCutsFromTheEnd) {
  VideoPalette p;
  p.SetSize(3);
  EXPECT_EQ(AllFields(p), (std::vector<Six>(3, Six{15, 15, 15, 0, 0, 20})));
  const auto first = p.Get(0);
  p.SetSize(1);
  ASSERT_EQ(p.Size(), 1);
  // The comparison is by pointer: shrinking must keep the surviving record itself, not an equal
  // one.
  EXPECT_EQ(p.Get(0), first);
  p.SetSize(0);
  EXPECT_EQ(p.Size(), 0);
}

TEST(VideoPalette, IndexedAccessWrapsWithTheSignOfTheIndex) {
  VideoPalette p = Of({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  const auto entries = p.Entries();
  struct Case {
    int index;
    int want;  // -1 for absent
  };
  // With four entries, 5 % 4 is 1 and -4 % 4 is 0, so both find an entry. -1 and -5 leave the
  // remainder -1, which counts as absent.
  const std::vector<Case> cases = {{0, 0}, {3, 3}, {5, 1}, {8, 0}, {-4, 0}, {-1, -1}, {-5, -1}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.index);
    if (tc.want < 0) {
      EXPECT_EQ(p.Get(tc.index), nullptr);
    } else {
      EXPECT_EQ(p.Get(tc.index), entries[tc.want]);
    }
    VideoPalette q = Of({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    auto marker = NewVideoColor(9, 9, 9, 9);
    q.Set(tc.index, marker);
    // Searching all four positions for the marker shows both that Set hit the wanted entry and
    // that an absent index stored it nowhere.
    int found = -1;
    for (int i = 0; i < 4; i++) {
      if (q.Get(i) == marker) found = i;
    }
    EXPECT_EQ(found, tc.want);
  }

  auto marker = NewVideoColor(9, 9, 9, 9);
  // SetColor does not wrap, so 5 is ignored here although Set would have turned it into 1.
  p.SetColor(5, marker);
  p.SetColor(-1, marker);
  EXPECT_EQ(p.Entries(), entries);
  p.SetColor(2, marker);
  EXPECT_EQ(p.Get(2), marker);

  VideoPalette empty;
  EXPECT_EQ(empty.Get(0), nullptr);
  empty.Set(0, marker);
  EXPECT_EQ(empty.Size(), 0);
}

TEST(VideoPalette, EntriesAreSharedRecords) {
  auto shared = NewVideoColor(10, 20, 30, 255);
  VideoPalette a, b;
  a.Add(shared);
  b.Add(shared);
  VideoPalette view = a;  // a palette value shares its records
  shared->Red = 99;
  EXPECT_EQ(a.Get(0)->Red, 99);
  EXPECT_EQ(b.Get(0)->Red, 99);
  EXPECT_EQ(view.Get(0), shared);

  VideoPalette copy = a.Copy();
  EXPECT_NE(copy.Get(0), shared);
  EXPECT_EQ(PaletteFields(*copy.Get(0)), PaletteFields(*shared));
  // Writing through the copy must leave the source at 20, which proves that Copy made a new
  // record.
  copy.Get(0)->Green = 1;
  EXPECT_EQ(shared->Green, 20);
}

TEST(VideoPalette, CopyKeepsAllFieldsWhileDesaturateAndTintClearTheExtras) {
  VideoPalette p;
  p.Add(std::make_shared<VideoColor>(200, 100, 50, 9, -2, 7));
  p.Add(std::make_shared<VideoColor>(10, 20, 31, 255, 1, 1));
  EXPECT_EQ(AllFields(p.Copy()), AllFields(p));
  // The expected greys equal the channel average rounded down: 350 / 3 gives 116 and 61 / 3 gives
  // 20. Alpha stays, while offset and depth become 0.
  EXPECT_EQ(AllFields(p.Desaturate()),
            (std::vector<Six>{{116, 116, 116, 9, 0, 0}, {20, 20, 20, 255, 0, 0}}));
  // The palette's tint greys each colour first, unlike the colour's own tint.
  EXPECT_EQ(AllFields(p.Tint(255, 128, 0)),
            (std::vector<Six>{{116, 58, 0, 9, 0, 0}, {20, 10, 0, 255, 0, 0}}));
  EXPECT_EQ(AllFields(p)[0], (Six{200, 100, 50, 9, -2, 7}));
}

TEST(VideoPalette, TextAndFloatForms) {
  VideoPalette p;
  EXPECT_EQ(p.String(), "");
  p.Add(std::make_shared<VideoColor>(255, 0, 51, 102, -1, 3));
  p.Add(NewVideoColor(1, 2, 3, 4));
  EXPECT_EQ(p.String(), "RGBAOD(255,0,51,102,-1,3);RGBAOD(1,2,3,4,0,0)");
  EXPECT_EQ(p.HTMLCodes(), (std::vector<std::string>{"#ff0033", "#010203"}));
  EXPECT_EQ(p.HTMLCodesAlpha(), (std::vector<std::string>{"#ff003366", "#01020304"}));
  const auto f = p.AsFloatList();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_DOUBLE_EQ(f[0][0], 1.0);
  EXPECT_DOUBLE_EQ(f[0][1], 0.0);
  EXPECT_DOUBLE_EQ(f[0][2], 0.2);
  EXPECT_DOUBLE_EQ(f[0][3], 0.4);
}

TEST(VideoPalette, BinaryForm) {
  VideoPalette empty;
  EXPECT_EQ(empty.MarshalBinary(), (std::vector<uint8_t>{0}));
  VideoPalette back = Of({{1, 1, 1}});
  ASSERT_TRUE(back.UnmarshalBinary(empty.MarshalBinary()));
  EXPECT_EQ(back.Size(), 0);

  VideoPalette p;
  p.Add(std::make_shared<VideoColor>(1, 2, 3, 4, -5, 6));
  p.Add(std::make_shared<VideoColor>(7, 8, 9, 10, 11, 12));
  const auto bytes = p.MarshalBinary();
  // The offset -5 is stored as its two's complement byte, 256 - 5 = 251. Two entries take 1 + 2 ×
  // 6 = 13 bytes.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 1, 2, 3, 4, 251, 6, 7, 8, 9, 10, 11, 12}));

  VideoPalette target = Of({{50, 50, 50}});
  // Twelve bytes are one short of what the count byte promises. The first entry is complete, yet
  // it must not reach the target.
  const auto st = target.UnmarshalBinary(std::span(bytes).first(12));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "Not enough data");
  EXPECT_EQ(AllFields(target), (std::vector<Six>{{50, 50, 50, 255, 0, 0}}));
  const std::vector<uint8_t> none;
  EXPECT_EQ(target.UnmarshalBinary(none).error().Message, "Not enough data");

  std::vector<uint8_t> longer = bytes;
  // Bytes after the promised entries are ignored, so the longer input still loads.
  longer.push_back(0xEE);
  ASSERT_TRUE(target.UnmarshalBinary(longer));
  EXPECT_EQ(AllFields(target), AllFields(p));
}

TEST(VideoPalette, GetMatchFindsTheNearestEntry) {
  VideoPalette empty;
  EXPECT_EQ(empty.GetMatch(Wide(0, 0, 0), false), -1);
  EXPECT_EQ(empty.GetMatch(Wide(0, 0, 0), true), -1);

  // Entries 2 and 3 are equal on purpose, so the reddish case has two nearest entries and must
  // report 2. The last case has 16-bit channels of 0x00FF, which is close to black on that scale.
  VideoPalette p = Of({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {255, 0, 0}});
  struct Case {
    ColorRGBA64 colour;
    int euclidean, perceptual;
  };
  const std::vector<Case> cases = {
      {Wide(10, 10, 10), 0, 0},
      {Wide(240, 250, 250), 1, 1},
      {Wide(200, 20, 20), 2, 2},  // ties keep the lower index
      {{0x00FF, 0x00FF, 0x00FF, 0}, 0, 0},
  };
  for (int pass = 0; pass < 2; pass++) {  // the second pass answers from the caches
    for (const auto& tc : cases) {
      EXPECT_EQ(p.GetMatch(tc.colour, false), tc.euclidean);
      EXPECT_EQ(p.GetMatch(tc.colour, true), tc.perceptual);
    }
  }
}

TEST(VideoPalette, MatchCachesFollowEntryChanges) {
  VideoPalette p;
  const auto grey = Wide(200, 200, 200);
  // This stores a miss for grey if empty results are cached at all; the next lookup after Add must
  // still find entry 0.
  EXPECT_EQ(p.GetMatch(grey, false), -1);
  p.Add(NewVideoColor(0, 0, 0, 255));
  EXPECT_EQ(p.GetMatch(grey, false), 0);
  p.Add(NewVideoColor(255, 255, 255, 255));
  EXPECT_EQ(p.GetMatch(grey, false), 1);
  EXPECT_EQ(p.GetMatch(grey, true), 1);

  // Both entries are now black, so the tie falls to index 0 where the white entry had won before.
  p.Set(1, NewVideoColor(0, 0, 0, 255));
  EXPECT_EQ(p.GetMatch(grey, false), 0);
  p.SetColor(0, NewVideoColor(0, 0, 255, 255));
  p.SetColor(1, NewVideoColor(190, 190, 190, 255));
  EXPECT_EQ(p.GetMatch(grey, true), 1);

  // 0xCCC expands to 207 per channel, close to the 200 asked for, while 0x000 becomes 15.
  const std::vector<int> twelve = {0xCCC, 0x000};
  p.FromRGB12(twelve);
  EXPECT_EQ(p.GetMatch(grey, false), 0);
  VideoPalette other = Of({{0, 0, 0}, {200, 200, 200}});
  ASSERT_TRUE(p.UnmarshalBinary(other.MarshalBinary()));
  EXPECT_EQ(p.GetMatch(grey, false), 1);
  p.SetSize(1);
  EXPECT_EQ(p.GetMatch(grey, false), 0);
  // Assign replaces every entry in order and drops null records.
  const auto light = NewVideoColor(201, 201, 201, 255);
  p.Assign({NewVideoColor(0, 0, 0, 255), nullptr, light});
  EXPECT_EQ(p.Size(), 2);
  EXPECT_EQ(p.Get(1), light);
  EXPECT_EQ(p.GetMatch(grey, false), 1);
}

TEST(VideoPalette, MatchCachesFollowChangesToSharedRecords) {
  auto dark = NewVideoColor(0, 0, 0, 255);
  auto mid = NewVideoColor(128, 128, 128, 255);
  VideoPalette p, layer;
  p.Add(dark);
  p.Add(mid);
  layer.Add(dark);
  const auto grey = Wide(40, 40, 40);
  EXPECT_EQ(p.GetMatch(grey, false), 0);
  EXPECT_EQ(p.GetMatch(grey, true), 0);
  // Byte 0x24 holds red 1, green 1 and blue 0 in the 3-3-2 layout, a very dark colour, so the
  // black entry serves it.
  EXPECT_EQ(p.GetDitherPalette(RGB332)->at(0x24), std::vector<int>{0});

  // Another holder of the record changes it in place.
  layer.Get(0)->FromUintRGBA(0xFF00FFFF);
  // The palette itself was never edited, so only the check on colour changes can drop its caches
  // here. The dark record is now bright, which leaves the mid grey nearest.
  EXPECT_EQ(p.GetMatch(grey, false), 1);
  EXPECT_EQ(p.GetMatch(grey, true), 1);
  EXPECT_EQ(p.GetDitherPalette(RGB332)->at(0x24), std::vector<int>{1});
}

TEST(VideoPalette, GetTwoMatchReturnsThePreviousBest) {
  VideoPalette empty;
  EXPECT_EQ(empty.GetTwoMatch(Wide(0, 0, 0)), std::make_pair(-1, -1));
  struct Case {
    VideoPalette palette;
    std::pair<int, int> want;
  };
  const auto target = Wide(250, 250, 250);
  std::vector<Case> cases;
  // The second value is the best entry before the winner was met, not the second nearest. Scanning
  // 0, 128, 255 improves at each step and gives (2, 1). With white first nothing came before it,
  // hence -1. In the order 0, 255, 128 the grey comes after the winner and is never recorded, so
  // the answer is (1, 0).
  cases.push_back({Of({{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}), {2, 1}});
  cases.push_back({Of({{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}), {0, -1}});
  cases.push_back({Of({{0, 0, 0}, {255, 255, 255}, {128, 128, 128}}), {1, 0}});
  for (const auto& tc : cases) EXPECT_EQ(tc.palette.GetTwoMatch(target), tc.want);
}

TEST(VideoPalette, DitherTablePerColourSpace) {
  VideoPalette p = Of({{0, 0, 0}, {255, 255, 255}});
  const auto t0 = p.GetDitherPalette(RGB332);
  ASSERT_EQ(t0->size(), 256u);
  EXPECT_EQ(t0->at(0), std::vector<int>{0});
  EXPECT_EQ(t0->at(255), std::vector<int>{1});
  // Pointer equality shows that a repeated request returns the stored table instead of building an
  // equal one.
  EXPECT_EQ(p.GetDitherPalette(RGB332), t0);

  const auto t1 = p.GetDitherPalette(RGB323);
  EXPECT_NE(t1, t0);
  EXPECT_EQ(t1->size(), 256u);
  EXPECT_EQ(t1->at(0xFF), std::vector<int>{1});

  // A space number without a packed layout gives a table with the single key 0, which maps to
  // entry 0.
  const auto other = p.GetDitherPalette(9);
  EXPECT_EQ(*other, (DitherTable{{0, {0}}}));

  VideoPalette empty;
  // An empty palette still yields index 0 in its table, so a caller must not take that index as
  // proof that the entry exists.
  EXPECT_EQ(empty.GetDitherPalette(RGB233)->at(200), std::vector<int>{0});

  p.Add(NewVideoColor(255, 0, 0, 255));
  const auto rebuilt = p.GetDitherPalette(RGB332);
  // 0xE0 has all three red bits set and nothing else, so the red entry added last must serve it.
  EXPECT_EQ(rebuilt->at(0xE0), std::vector<int>{2});
}

TEST(VideoPalette, GetClosestIndexGoesThroughTheDitherTable) {
  VideoPalette p = Of({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}});
  struct Case {
    uint8_t space;
    ColorRGBA64 colour;
    int want;
  };
  // The last case uses a space without a layout: near white then gives 0, although entry 1 is the
  // closest colour.
  const std::vector<Case> cases = {
      {RGB332, Wide(250, 250, 250), 1}, {RGB323, Wide(250, 250, 250), 1},
      {RGB233, Wide(250, 250, 250), 1}, {RGB332, Wide(230, 10, 10), 2},
      {RGB233, Wide(5, 5, 5), 0},       {7, Wide(250, 250, 250), 0},
  };
  for (const auto& tc : cases) {
    for (int x = 0; x < 2; x++)
      EXPECT_EQ(p.GetClosestIndex(tc.space, x, 0, tc.colour, 1.5f), tc.want);
  }
}

TEST(VideoPalette, MatchingWhileAnotherThreadChangesEntries) {
  VideoPalette p = Of({{0, 0, 0}, {255, 255, 255}});
  auto shared = p.Get(0);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::jthread writer([&] {
    for (int i = 0; !stop.load(); i++) {
      // This changes a record in place without going through the palette, while the calls below
      // take the palette's own lock.
      shared->Red = static_cast<uint8_t>(i);
      if (i % 16 == 0) p.Set(1, NewVideoColor(255, static_cast<uint8_t>(i), 255, 255));
      // The size moves between 2 and 4, so the palette is never empty and a match must lie in [0,
      // 4).
      if (i % 64 == 0) p.SetSize(2 + i % 3);
      written = i + 1;
    }
  });
  // Both sides take many turns, however slow the machine.
  const auto deadline = std::chrono::steady_clock::now() + utils::testing::kPatience;
  for (int reads = 0;
       (reads < 500 || written.load() < 2000) && std::chrono::steady_clock::now() < deadline;
       ++reads) {
    const int m = p.GetMatch(Wide(250, 250, 250), true);
    EXPECT_GE(m, 0);
    EXPECT_LT(m, 4);
    EXPECT_FALSE(p.GetDitherPalette(RGB332)->empty());
    (void)p.String();
  }
  // The thread joins when writer is destroyed, so the flag must be set first or the test would
  // hang. The loop uses EXPECT checks, which do not return early and so cannot skip this line.
  stop = true;
}

}  // namespace
}  // namespace gq::types
