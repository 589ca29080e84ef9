/*
 * Checks the order cache by feeding it small meshes and comparing keys, triangle and line counts,
 * vertex values and log lines. The fixture collects the log, so tests can count how often
 * BuildFauxGLMesh looked up a texture code or met a line loop. Conversion is mostly tested by
 * calling DrawToFauxGLMesh directly on a mesh; Replay is judged by what it leaves in the arrays of
 * the shared capture mesh buffer.
 */
#include "kelbrin/video/fauxglrender/ordercache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/settings/scene.h"
#include "kelbrin/video/fauxglrender/texture.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

class OrderCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
    log::SetLogSink([this](std::string_view s) {
      std::string line(s);
      // Drop the time stamp and the line end.
      if (line.size() > 20) line = line.substr(20);
      while (!line.empty() && line.back() == '\n') line.pop_back();
      logged.push_back(line);
    });
  }
  void TearDown() override {
    log::SetLogSink(nullptr);
    // The setting outlives the test; zeros keep one test's normal from reaching the next.
    settings::LinesNormal.Set({0, 0, 0});
  }
  // Matches whole lines, so the expected text must be complete but without the time stamp.
  size_t Count(const std::string& line) const {
    return static_cast<size_t>(std::count(logged.begin(), logged.end(), line));
  }
  std::vector<std::string> logged;
};

// Each call makes a mesh of exactly one triangle, so triangle counts in the tests equal the number
// of meshes that went into a key.
std::shared_ptr<Mesh> Tri(std::shared_ptr<Texture> t = nullptr) {
  auto m = NewMesh(TRIANGLES);
  m->Triangle3v({0.5f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  m->Texture = std::move(t);
  return m;
}

TEST_F(OrderCacheTest, AddWritesTheFlagsAndTheLastRecordingWins) {
  OrderCache c;
  auto m = Tri();
  c.Add(7, m, 1, 2, 3, true, false);
  EXPECT_TRUE(m->GLTwoSided);
  EXPECT_FALSE(m->GLLightingEnabled);
  c.Add(8, m, 4, 5, 6, false, true);
  EXPECT_FALSE(m->GLTwoSided);
  EXPECT_TRUE(m->GLLightingEnabled);
  ASSERT_EQ(c.Data.size(), 2u);
  EXPECT_EQ(c.Data[0]->Prim, 7);
  EXPECT_EQ(c.Data[1]->X, 4.0f);
  c.Empty();
  EXPECT_TRUE(c.Data.empty());
  // The mesh keeps its vertices after Empty because the test still shares it.
  EXPECT_EQ(m->VertexCount(), 3);
}

TEST_F(OrderCacheTest, KeysByTextureWithTheFirstMeshsTexture) {
  // Two blank textures of equal size still have handles of their own, and so two keys.
  auto t1 = NewTextureBlank(2, 2, {});
  auto t2 = NewTextureBlank(2, 2, {});
  auto t1b = std::make_shared<Texture>("virtual", t1->Handle(), 1, 1);  // same handle
  OrderCache c;
  c.Add(1, Tri(t1), 0, 0, 0, false, true);
  c.Add(1, Tri(), 0, 0, 0, false, true);
  c.Add(1, Tri(t1b), 0, 0, 0, false, true);
  c.Add(1, Tri(t2), 0, 0, 0, false, true);
  c.Add(1, nullptr, 0, 0, 0, false, true);  // skipped, not counted

  const std::string k1 = "FFFFFF:" + t1->Handle()->Code();
  const std::string k2 = "FFFFFF:" + t2->Handle()->Code();
  const auto split = c.BuildFauxGLMesh(false);
  ASSERT_EQ(split.Meshes.size(), 3u);
  // The first and third entries meet here although an untextured mesh lies between them.
  EXPECT_EQ(split.Meshes.at(k1)->Triangles.size(), 2u);
  EXPECT_EQ(split.Meshes.at("FFFFFF:nil")->Triangles.size(), 1u);
  EXPECT_EQ(split.Meshes.at(k2)->Triangles.size(), 1u);
  ASSERT_EQ(split.Textures.size(), 2u);
  EXPECT_EQ(split.Textures.at(k1), t1->Handle());
  EXPECT_EQ(split.Textures.at(k2), t2->Handle());
  EXPECT_EQ(split.Textures.count("FFFFFF:nil"), 0u);
  // The untextured mesh between the two of t1 makes the third print its code again.
  EXPECT_EQ(Count("BuildFauxGLMesh: mesh has a texture, whoo!"), 3u);
  EXPECT_EQ(Count("BuildFauxGLMesh: texcode = [" + t1->Handle()->Code() + "]"), 2u);
  EXPECT_EQ(Count("BuildFauxGLMesh: texcode = [" + t2->Handle()->Code() + "]"), 1u);
  EXPECT_EQ(Count("*** STL build with 4 meshes"), 1u);
  // A printed pointer would usually show as 0x, so this guards the rule that codes are serial and
  // never addresses.
  for (const auto& line : logged) EXPECT_EQ(line.find("0x"), std::string::npos) << line;

  // Starts the log afresh, so that the count below covers the combined build alone.
  logged.clear();
  const auto all = c.BuildFauxGLMesh(true);
  ASSERT_EQ(all.Meshes.size(), 1u);
  // All four meshes share one key, and the textured ones neither log nor leave an entry in
  // Textures.
  EXPECT_EQ(all.Meshes.at("FFFFFF")->Triangles.size(), 4u);
  EXPECT_TRUE(all.Textures.empty());
  EXPECT_EQ(Count("BuildFauxGLMesh: mesh has a texture, whoo!"), 0u);
}

TEST_F(OrderCacheTest, AnEmptyCacheGivesEmptyMaps) {
  OrderCache c;
  const auto r = c.BuildFauxGLMesh(false);
  EXPECT_TRUE(r.Meshes.empty() && r.Textures.empty());
  EXPECT_EQ(Count("*** STL build with 0 meshes"), 1u);
}

std::vector<double> Pos(const vantor::RasterVertex& v) {
  return {v.Position[0], v.Position[1], v.Position[2]};
}

// One mesh of n vertices, vertex k at (k, 10 k, 0) with colour (k / 10, 0, 0, 1) and, when
// asked, normal (0, 0, k + 1).
std::shared_ptr<Mesh> Numbered(uint32_t kind, int n, bool normals) {
  auto m = NewMesh(kind);
  for (int k = 0; k < n; ++k) {
    m->Vertex3f(static_cast<float>(k), static_cast<float>(10 * k), 0);
    m->Color4f(static_cast<float>(k) / 10, 0, 0, 1);
    if (normals) m->Normal3f(0, 0, static_cast<float>(k + 1));
  }
  return m;
}

// Every vertex has its own position, colour and normal, so check can tell from the values which
// vertex was used. The cases include leftovers: five LINES vertices give two lines and drop vertex
// 4, and seven TRIANGLES vertices give two triangles and drop vertex 6.
TEST_F(OrderCacheTest, ConversionOfEveryKind) {
  struct Case {
    uint32_t kind;
    int n;
    std::vector<std::vector<int>> triangles;  // vertex numbers
    std::vector<std::vector<int>> lines;
  };
  const std::vector<Case> cases = {
      {LINES, 5, {}, {{0, 1}, {2, 3}}},
      {LINE_LOOP, 3, {}, {{0, 1}, {1, 2}, {2, 0}}},
      {LINE_LOOP, 1, {}, {}},
      {LINE_STRIP, 4, {}, {}},
      {TRIANGLES, 7, {{0, 1, 2}, {3, 4, 5}}, {}},
      {TRIANGLE_STRIP, 5, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}, {}},
      {TRIANGLE_FAN, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, {}},
      {POINT, 3, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.n << " vertices");
    auto m = Numbered(c.kind, c.n, true);
    vantor::RasterMesh f;
    f.Lines.resize(1);  // appended after what is there
    m->DrawToFauxGLMesh(f, 0, 0, 0);
    ASSERT_EQ(f.Triangles.size(), c.triangles.size());
    ASSERT_EQ(f.Lines.size(), c.lines.size() + 1);
    auto check = [&](const vantor::RasterVertex& v, int k) {
      EXPECT_EQ(Pos(v), (std::vector<double>{static_cast<double>(k), 10.0 * k, 0}));
      // The expected value goes through float first, as the mesh stores it; k / 10.0 in double
      // would differ in the low digits.
      EXPECT_EQ(v.Color[0], static_cast<double>(static_cast<float>(k) / 10));
      EXPECT_EQ(v.Normal[2], k + 1.0);
      EXPECT_EQ(v.Texture, (std::array<double, 3>{}));
    };
    for (size_t i = 0; i < c.triangles.size(); ++i) {
      check(f.Triangles[i].V1, c.triangles[i][0]);
      check(f.Triangles[i].V2, c.triangles[i][1]);
      check(f.Triangles[i].V3, c.triangles[i][2]);
    }
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Index 0 is the line put there before the conversion, hence the shift by one.
      check(f.Lines[i + 1].V1, c.lines[i][0]);
      check(f.Lines[i + 1].V2, c.lines[i][1]);
    }
  }
  // Two loop cases, two messages: the one-vertex loop logs before it is found too short to draw.
  EXPECT_EQ(Count("got a line loop"), 2u);
}

TEST_F(OrderCacheTest, LinesWithoutNormalsTakeTheLinesNormal) {
  settings::LinesNormal.Set({0.25, -0.5, 0.75});
  auto m = Numbered(LINES, 4, false);
  vantor::RasterMesh f;
  m->DrawToFauxGLMesh(f, 0, 0, 0);
  ASSERT_EQ(f.Lines.size(), 2u);
  for (const auto& l : f.Lines) {
    EXPECT_EQ(l.V1.Normal, (std::array<double, 3>{0.25, -0.5, 0.75}));
    EXPECT_EQ(l.V2.Normal, (std::array<double, 3>{0.25, -0.5, 0.75}));
  }
  // A mesh with normals of its own ignores the setting, which is still in force here; vertex 1 was
  // given (0, 0, 2).
  auto withNormals = Numbered(LINES, 2, true);
  vantor::RasterMesh g;
  withNormals->DrawToFauxGLMesh(g, 0, 0, 0);
  EXPECT_EQ(g.Lines[0].V2.Normal, (std::array<double, 3>{0, 0, 2}));
}

TEST_F(OrderCacheTest, TextureCoordinatesOnlyOnTexturedTriangleLists) {
  auto tex = NewTextureBlank(2, 2, {});
  auto textured = [&](uint32_t kind, std::shared_ptr<Texture> t) {
    auto m = NewMesh(kind);
    for (int k = 0; k < 3; ++k) {
      m->Vertex3f(0, 0, 0);
      m->Normal3f(0, 0, 1);
      m->Color4f(1, 1, 1, 1);
      m->TexCoord2f(0.25f, 0.75f);
    }
    m->Texture = std::move(t);
    vantor::RasterMesh f;
    m->DrawToFauxGLMesh(f, 0, 0, 0);
    // Returned by value, since f ends with the lambda.
    return f.Triangles.at(0).V1.Texture;
  };
  // The second coordinate changes sign and the third is fixed at -1. The three cases after it stay
  // at zeros: no texture, a fan instead of a triangle list, and a texture without a handle.
  EXPECT_EQ(textured(TRIANGLES, tex), (std::array<double, 3>{0.25, -0.75, -1}));
  EXPECT_EQ(textured(TRIANGLES, nullptr), (std::array<double, 3>{}));
  EXPECT_EQ(textured(TRIANGLE_FAN, tex), (std::array<double, 3>{}));
  EXPECT_EQ(textured(TRIANGLES, std::make_shared<Texture>("virtual", nullptr, 1, 1)),
            (std::array<double, 3>{}));
}

TEST_F(OrderCacheTest, OffsetsAreAddedInDoublePrecision) {
  auto m = NewMesh(LINES);
  // 16777216 is 2^24, from where neighbouring floats lie two apart, so adding an offset of 1 shows
  // whether the sum was made in double.
  m->Line2v({0.5f, 0, 0}, {0.1f, 0, 16777216.0f});
  OrderCache c;
  // One mesh is recorded twice at different offsets. The offset is added to the converted copy, so
  // the second conversion starts from the same vertices as the first.
  c.Add(1, m, 1, 2, 3, false, false);
  c.Add(1, m, 0.1f, 0, 1, false, false);
  const auto r = c.BuildFauxGLMesh(true);
  const auto& lines = r.Meshes.at("FFFFFF")->Lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Pos(lines[0].V1), (std::vector<double>{1.5, 2, 3}));
  // In single precision 0.1f + 0.1f and 2^24 + 1 would round.
  EXPECT_EQ(lines[1].V2.Position[0], static_cast<double>(0.1f) + static_cast<double>(0.1f));
  EXPECT_EQ(lines[1].V2.Position[2], 16777217.0);
}

TEST_F(OrderCacheTest, ShortListsGiveZerosNotReadsPastTheEnd) {
  auto m = NewMesh(TRIANGLES);
  for (int k = 0; k < 3; ++k) m->Vertex3f(1, 1, 1);
  m->Normal3f(0, 0, 1);  // one normal and no colours for three vertices
  vantor::RasterMesh f;
  m->DrawToFauxGLMesh(f, 0, 0, 0);
  ASSERT_EQ(f.Triangles.size(), 1u);
  EXPECT_EQ(f.Triangles[0].V1.Normal[2], 1.0);
  // Vertex 2 needs normal entries 6 to 8, but the list holds only three, so its normal stays zero.
  EXPECT_EQ(f.Triangles[0].V3.Normal, (std::array<double, 3>{}));
  EXPECT_EQ(f.Triangles[0].V3.Color, (std::array<double, 4>{}));
}

// Replay leaves the buffer's arrays behind: a second mesh lands after the first when the
// buffer was not begun again, over it when it was.
TEST_F(OrderCacheTest, ReplayBeginsTheBufferWhereTheRulesSay) {
  // The field twice says that the second mesh begins the buffer again and overwrites the first.
  struct Case {
    const char* name;
    int64_t vt1, vt2;
    bool lighting2;
    bool twice;
  };
  const Case cases[] = {
      {"two lines", 1, 1, true, false},
      {"two quads", 7, 7, true, true},
      {"lighting changes", 1, 1, false, true},
      {"vector kind changes", 1, 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = NewMesh(LINES);
    a->Line2v({1, 1, 1}, {2, 2, 2});
    auto b = NewMesh(LINES);
    b->Line2v({5, 5, 5}, {6, 6, 6});
    OrderCache cache;
    cache.Add(c.vt1, a, 0, 0, 0, false, true);
    cache.Add(c.vt2, b, 0, 0, 0, false, c.lighting2);
    MeshBuffer_Begin(0);
    cache.Replay();
    auto& buf = CaptureMeshBuffer();
    EXPECT_EQ(buf.MeshBufferVertexCount, 0);  // emptied at the end
    EXPECT_EQ(buf.v_arr[0], c.twice ? 5.0f : 1.0f);
    // Each mesh fills six floats, two vertices of three, so a second mesh that runs on starts at
    // index 6. If it began anew, it lies at index 0 and index 6 was never written.
    EXPECT_EQ(buf.v_arr[6], c.twice ? 0.0f : 5.0f);
    // Without this the 5 that the first case leaves at index 6 would fail the second case, which
    // expects 0 there.
    buf.v_arr.fill(0);
  }
}

}  // namespace
}  // namespace gq::fauxglrender
