#include "core/types/world/vector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/types/world/texture_info.h"

namespace gq::types {
namespace {

VectorPtr Line(int n) {
  return NewVector({"t", ""}, VT_LINE, false, {1, 0, 0, 1}, {float(n), 0, 0, float(n), 1, 0});
}

TEST(Vector, NewVectorSplitsCoordinatesOrRefuses) {
  auto v = NewVector({"bob", "tag"}, VT_QUAD, true, {0.5f, 0.25f, 0, 1}, {1, 2, 3, 4, 5, 6});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->VectorCount, 2);
  EXPECT_EQ(v->X, (std::vector<float>{1, 4}));
  EXPECT_EQ(v->Y, (std::vector<float>{2, 5}));
  EXPECT_EQ(v->Z, (std::vector<float>{3, 6}));
  EXPECT_EQ(v->RGBA2(), v->RGBA);
  EXPECT_EQ(v->Source[0], "bob");
  EXPECT_EQ(v->Source[1], "tag");
  EXPECT_TRUE(v->TwoSided);
  EXPECT_EQ(v->N, 0);
  EXPECT_EQ(v->Points().size(), 2u);
  EXPECT_EQ(v->Points()[1], (std::array<float, 3>{4, 5, 6}));

  auto empty = NewVector({"", ""}, VT_LINE, false, {}, {});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->VectorCount, 0);
  EXPECT_EQ(NewVector({"", ""}, VT_LINE, false, {}, {1, 2, 3, 4}), nullptr);
}

TEST(Vector, ColoursAndTexture) {
  auto v = NewVector({"", ""}, VT_LINE, false, {1, 0, 0, 1}, {});
  v->SetColorAlt({0, 1, 0, 1});
  EXPECT_EQ(v->RGBA, (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(v->RGBA2(), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_FALSE(v->HasTexture());
  v->SetInfo(std::make_shared<TextureInfo>());
  EXPECT_FALSE(v->HasTexture());
  v->Info()->TextureID = 3;
  EXPECT_TRUE(v->HasTexture());
  v->Info()->TextureID = 0;
  v->Info()->FauxTexture = std::make_shared<int>(1);
  EXPECT_TRUE(v->HasTexture());
}

// A made vector's second colour is its first until it gets one of its own; changing the first
// colour afterwards leaves the second as it read. A vector put together field by field has none.
TEST(Vector, TheSecondColourIsTheFirstUntilSetApart) {
  auto v = NewVector({"", ""}, VT_LINE, false, {1, 0, 0, 1}, {});
  EXPECT_EQ(v->RGBA2(), (std::vector<float>{1, 0, 0, 1}));
  v->SetColor({0, 0, 1, 1});
  EXPECT_EQ(v->RGBA, (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(v->RGBA2(), (std::vector<float>{1, 0, 0, 1}));
  v->SetColorAlt({});
  EXPECT_TRUE(v->RGBA2().empty());

  Vector plain;
  plain.RGBA = {1, 1, 1, 1};
  EXPECT_TRUE(plain.RGBA2().empty());
  const Vector copy = *NewVector({"", ""}, VT_LINE, false, {0, 1, 0, 1}, {});
  EXPECT_EQ(copy.RGBA2(), copy.RGBA);
}

// The rare payloads and the meshes live in holders made on the first set: a copy must carry its
// own, and a line that never got one reads them as empty.
TEST(Vector, HeldPayloadsReadEmptyUntilSetAndCopyWithTheVector) {
  auto v = Line(1);
  EXPECT_EQ(v->Info(), nullptr);
  EXPECT_EQ(v->Speckle(), nullptr);
  EXPECT_TRUE(v->TexString().empty());
  EXPECT_EQ(v->M(), nullptr);
  EXPECT_EQ(v->FM(), nullptr);
  v->SetInfo(nullptr);  // clearing what was never set makes nothing
  v->SetTexString("");

  struct Mesh : Meshable {
    void Draw(float, float, float) override {}
    void DrawWithMeshBuffer(float, float, float) override {}
  };
  const auto info = std::make_shared<TextureInfo>();
  const auto speckle = std::make_shared<SpeckleSettings>();
  const auto mesh = std::make_shared<Mesh>(), capture = std::make_shared<Mesh>();
  v->SetInfo(info);
  v->SetSpeckle(speckle);
  v->SetTexString("tex:a");
  v->SetM(mesh);
  v->SetFM(capture);

  Vector copy = *v;
  v->SetTexString("tex:b");
  v->SetM(nullptr);
  EXPECT_EQ(copy.Info(), info);
  EXPECT_EQ(copy.Speckle(), speckle);
  EXPECT_EQ(copy.TexString(), "tex:a");
  EXPECT_EQ(copy.M(), mesh);
  EXPECT_EQ(copy.FM(), capture);
  EXPECT_EQ(v->M(), nullptr);
  EXPECT_EQ(v->FM(), capture);

  Vector plain = *Line(2);
  copy = plain;
  EXPECT_EQ(copy.Info(), nullptr);
  EXPECT_EQ(copy.M(), nullptr);
  EXPECT_TRUE(copy.TexString().empty());
}

// The window and the capture renderer set their meshes from their own threads: whichever comes
// first makes the holder, and neither mesh is lost.
TEST(Vector, MeshesSetFromTwoThreadsAtOnceAreBothKept) {
  struct Mesh : Meshable {
    void Draw(float, float, float) override {}
    void DrawWithMeshBuffer(float, float, float) override {}
  };
  for (int round = 0; round < 300; ++round) {
    auto v = Line(round);
    const auto a = std::make_shared<Mesh>(), b = std::make_shared<Mesh>();
    // Both threads wait at one start line, so that their first sets meet.
    std::atomic<int> ready{0};
    auto setter = [&](auto set) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      set();
    };
    std::thread window(setter, [&] { v->SetM(a); });
    std::thread capture(setter, [&] { v->SetFM(b); });
    window.join();
    capture.join();
    ASSERT_EQ(v->M(), a) << "round " << round;
    ASSERT_EQ(v->FM(), b) << "round " << round;
  }
}

TEST(Vector, TextNamesOnlyTheFirstEightKinds) {
  EXPECT_EQ(String(VT_TURTLE), "TURTLE");
  EXPECT_EQ(String(VT_TRIANGLE_LINE), "TRIANGLE LINE");
  EXPECT_EQ(String(VT_QUAD), "QUAD");
  EXPECT_EQ(String(VT_LINECUBE), "?");
  EXPECT_EQ(String(VT_CUSTOM_QUAD), "?");
  EXPECT_EQ(String(static_cast<VectorType>(1000)), "?");
  EXPECT_EQ(Line(1)->String().rfind("VECTOR TYPE LINE: {Type:LINE VectorCount:2 ", 0), 0u);
}

TEST(VectorList, MemoryWordForm) {
  VectorList none;
  EXPECT_EQ(none.MarshalBinary(100, false).Data, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(none.MarshalBinary(100, true).Data, (std::vector<uint64_t>{0, 0}));

  VectorList three{Line(0), Line(1), Line(2)};
  auto all = three.MarshalBinary(26, false);
  EXPECT_TRUE(all.Err.has_value());
  ASSERT_EQ(all.Data.size(), 26u);
  EXPECT_EQ(all.Data[0], 3u);
  EXPECT_EQ(all.Data[1], 1u);
  for (size_t i = 2; i < 26; ++i) EXPECT_EQ(all.Data[i], 0u);

  auto cut = three.MarshalBinary(20, false);
  ASSERT_FALSE(cut.Err.has_value());
  EXPECT_EQ(cut.Err.error().Message, "Out of vector memory");
  EXPECT_EQ(cut.Data.size(), 18u);
  EXPECT_EQ(cut.Data[0], 2u);

  VectorList read{Line(9)};
  EXPECT_TRUE(read.UnmarshalBinary({1, 1, 0, 0, 0, 0, 0, 0, 0, 0}).has_value());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->Type, VT_TURTLE);

  for (const auto& bad :
       std::vector<std::vector<uint64_t>>{{},
                                          {2, 1, 0, 0, 0},
                                          {1},
                                          {~0ull, 1, 0, 0},
                                          {(1ull << 61) + 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}}) {
    auto status = read.UnmarshalBinary(bad);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().Message, "not enough data");
    EXPECT_EQ(read.size(), 1u);  // left as it was
  }
}

TEST(VectorList, CopiesKeepWhatTheySawWhileTheOwnerGoesOn) {
  VectorList owner;
  std::vector<VectorPtr> made;
  for (int i = 0; i < 300; ++i) {
    made.push_back(Line(i));
    owner.push_back(made.back());
  }
  VectorList published = owner;
  EXPECT_TRUE(published.Shares(owner));

  // The owner cuts back into the published part and grows again, as a render pass does.
  owner.Truncate(250);
  for (int i = 0; i < 100; ++i) owner.push_back(Line(1000 + i));
  ASSERT_EQ(published.size(), 300u);
  for (size_t i = 0; i < 300; ++i) EXPECT_EQ(published[i], made[i]) << i;
  ASSERT_EQ(owner.size(), 350u);
  for (size_t i = 0; i < 250; ++i) EXPECT_EQ(owner[i], made[i]) << i;
  EXPECT_EQ(owner[250]->X[0], 1000);

  // A copy that appends never writes over the owner's entries.
  VectorList side = published;
  side.Truncate(10);
  side.push_back(Line(-1));
  EXPECT_EQ(published[10], made[10]);
  EXPECT_EQ(owner[10], made[10]);
  EXPECT_EQ(side.size(), 11u);

  size_t i = 0;
  for (const auto& v : published) EXPECT_EQ(v, made[i++]);
  EXPECT_EQ(i, 300u);
  EXPECT_EQ(owner.ToVector().size(), 350u);

  owner.clear();
  EXPECT_TRUE(owner.empty());
  EXPECT_EQ(owner.begin(), owner.end());
}

TEST(VectorList, AppendingAndPublishingAreLinear) {
  // Append and publish once per entry, cutting back the last entry each time as a render pass
  // cuts back its turtle's own vectors: copies and forks stay bounded by the block size.
  VectorList owner;
  std::vector<VectorList> published;
  auto segment = Line(1);
  auto marker = Line(-1);
  for (int i = 0; i < 200000; ++i) {
    if (!owner.empty()) owner.Truncate(owner.size() - 1);
    owner.push_back(segment);
    owner.push_back(marker);
    published.push_back(owner);
  }
  EXPECT_EQ(owner.size(), 200001u);
  EXPECT_EQ(owner[199999], segment);
  EXPECT_EQ(published[3000].size(), 3002u);
  EXPECT_EQ(published[3000][3000], segment);
  EXPECT_EQ(published[3000][3001], marker);
}

TEST(VectorList, ReadersOnAnotherThreadSeeAStableCopy) {
  VectorList owner;
  for (int i = 0; i < 100; ++i) owner.push_back(Line(i));
  VectorList copy = owner;
  std::thread reader([copy] {
    for (int round = 0; round < 50; ++round) {
      int i = 0;
      for (const auto& v : copy) ASSERT_EQ(v->X[0], float(i++));
    }
  });
  for (int i = 0; i < 5000; ++i) {
    owner.Truncate(90);
    owner.push_back(Line(i));
  }
  reader.join();
}

LineStyle Pen(float red) { return LineStyle{{"t", "tag"}, {red, 0.5f, 0, 1}}; }

void PushEnds(VectorList& list, const LineStyle& style, float x) {
  const float ends[6] = {x, 1, 2, x + 1, 3, 4};
  list.PushLine(style, ends);
}

// A plain line reads as the record NewVector makes for it, at its index, once for every reader.
TEST(VectorList, PlainLinesReadAsTheRecordsTheyStandFor) {
  VectorList list;
  // More distinct pens than a block keeps, records between the lines, and several blocks.
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 7) {
      list.push_back(Line(i));
    } else {
      PushEnds(list, Pen(float(i % 6)), float(i));
    }
  }
  ASSERT_EQ(list.size(), 200u);
  const VectorList copy = list;
  size_t i = 0;
  for (const auto& v : list) {
    SCOPED_TRACE(i);
    ASSERT_NE(v, nullptr);
    if (i % 50 == 7) {
      EXPECT_EQ(v->X[0], float(i));
    } else {
      const auto want = NewVector({"t", "tag"}, VT_LINE, false, {float(i % 6), 0.5f, 0, 1},
                                  {float(i), 1, 2, float(i) + 1, 3, 4});
      EXPECT_EQ(v->Type, VT_LINE);
      EXPECT_EQ(v->VectorCount, 2);
      EXPECT_EQ(v->X, want->X);
      EXPECT_EQ(v->Y, want->Y);
      EXPECT_EQ(v->Z, want->Z);
      EXPECT_EQ(v->RGBA, want->RGBA);
      EXPECT_EQ(v->RGBA2(), want->RGBA);
      EXPECT_EQ(v->Source[0], "t");
      EXPECT_EQ(v->Source[1], "tag");
      EXPECT_FALSE(v->TwoSided);
      EXPECT_EQ(v->N, int32_t(i));
    }
    // The same record by index, through a copy and on a second read.
    EXPECT_EQ(list[i], v);
    EXPECT_EQ(copy[i], v);
    ++i;
  }
  EXPECT_EQ(i, 200u);
  EXPECT_EQ(list.MarshalBinary(10000, false).Data.size(), 2u + 200u * 8u);
}

// A record read before the owner cuts back and grows again stays the record of its entry, in
// the owner and in the copy published before, so a window's mesh stays with its line.
TEST(VectorList, ReadLinesKeepTheirRecordsWhenTheBlockIsCopied) {
  VectorList owner;
  for (int i = 0; i < 70; ++i) PushEnds(owner, Pen(1), float(i));
  const VectorPtr early = owner[3], late = owner[66];
  const VectorList published = owner;
  owner.Truncate(68);
  PushEnds(owner, Pen(0), -1);
  owner.Truncate(2);
  PushEnds(owner, Pen(0), -2);
  for (int i = 3; i < 70; ++i) PushEnds(owner, Pen(1), float(i));
  EXPECT_EQ(published[3], early);
  EXPECT_EQ(published[66], late);
  EXPECT_NE(owner[3], early);  // a new entry at the index after the cut
  EXPECT_EQ(owner[2]->X[0], -2);
  EXPECT_EQ(published[2]->X[0], 2);

  VectorList kept = published;
  kept.Truncate(68);
  PushEnds(kept, Pen(0), -3);
  EXPECT_EQ(kept[66], late);
  EXPECT_EQ(kept[68]->X[0], -3);
  EXPECT_EQ(published[68]->X[0], 68);
}

// A window compares the list it drew with the one published since: a line read only after the
// owner's block was copied is still the same entry, though its records differ.
TEST(VectorList, SameEntryHoldsAcrossACopiedBlock) {
  VectorList owner;
  for (int i = 0; i < 10; ++i) PushEnds(owner, Pen(1), float(i));
  owner.push_back(Line(-1));  // the turtle's own vector, cut by the next pass
  const VectorList drawn = owner;
  owner.Truncate(10);
  PushEnds(owner, Pen(1), 10);
  PushEnds(owner, Pen(2), 9);  // the same ends as entry 9, another pen
  const VectorList shifted = [] {
    VectorList l;
    for (int i = 1; i < 11; ++i) PushEnds(l, Pen(1), float(i));
    return l;
  }();

  struct Case {
    const VectorList* a;
    size_t i;
    const VectorList* b;
    size_t j;
    bool same;
  };
  const Case cases[] = {
      {&owner, 9, &drawn, 9, true},     // copied before either read
      {&owner, 0, &drawn, 0, true},     //
      {&drawn, 10, &drawn, 10, true},   // one record
      {&owner, 10, &drawn, 10, false},  // the cut record and the line after the cut
      {&owner, 11, &owner, 9, false},   // same ends, another pen
      {&shifted, 0, &drawn, 1, true},   // equal lines made apart
      {&shifted, 0, &drawn, 0, false},  //
      {&owner, 10, &shifted, 9, true},  //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->SameEntry(c.i, *c.b, c.j), c.same) << c.i << " " << c.j;
    EXPECT_EQ(c.b->SameEntry(c.j, *c.a, c.i), c.same) << c.j << " " << c.i;
  }
}

TEST(VectorList, ThreadsReadingOneLineGetOneRecord) {
  VectorList list;
  for (int i = 0; i < 256; ++i) PushEnds(list, Pen(float(i % 3)), float(i));
  std::vector<const Vector*> a(256), b(256);
  std::atomic<bool> go{false};
  auto read = [&list, &go](std::vector<const Vector*>& out) {
    while (!go.load()) std::this_thread::yield();
    for (size_t i = 0; i < out.size(); ++i) out[i] = list[i].get();
  };
  std::thread one([&] { read(a); }), two([&] { read(b); });
  go = true;
  one.join();
  two.join();
  EXPECT_EQ(a, b);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], list[i].get()) << i;
}

TEST(VectorList, LongChainsAreReleasedWithoutDeepRecursion) {
  auto v = Line(0);
  VectorList big;
  for (int i = 0; i < 3000000; ++i) big.push_back(v);
  big.clear();
  EXPECT_TRUE(big.empty());
}

}  // namespace
}  // namespace gq::types
