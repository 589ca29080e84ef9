/*
 * Exercises the capture mesh itself and then the process-wide buffer it copies into. The first
 * tests fill single meshes, comparing some of them with the window's vantor::Mesh, and check
 * setters, colour rules, translation and DrawSubMesh. The buffer tests share a fixture that
 * empties the buffer around each test and collects log lines, because a refused mesh shows only as
 * a log entry and an unchanged buffer. Mixing integer and float vertices is the case that throws,
 * and the tests then check that nothing was appended.
 */
#include "kelbrin/video/fauxglrender/mesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "log/log.h"
#include "vantor/mesh.h"

namespace gq::fauxglrender {
namespace {

// The corners count from 1 to 12, so any float in a list names its corner and component. They also
// lie on one line, so they suit only emitters that are handed their normal.
constexpr Vec3f A{1, 2, 3}, B{4, 5, 6}, C{7, 8, 9}, D{10, 11, 12}, N{0, 0, 1};
vantor::Vec3f L(Vec3f p) { return {p.X, p.Y, p.Z}; }

// Every emitter's lists and flags, side by side with the window's mesh.
struct EmitterCase {
  const char* name;
  std::function<void(Mesh&)> capture;
  std::function<void(vantor::Mesh&)> live;
  // Positions written out by hand, so a change made alike in both meshes is still caught.
  std::vector<float> vertices;
  // Expected values of hasNormals, hasColors and hasTexCoords.
  bool normals, colors, texcoords;
};

TEST(CaptureMesh, EmittersFillListsAndFlagsLikeTheWindowMesh) {
  const std::vector<EmitterCase> cases = {
      {"Line2v",
       [](Mesh& m) { m.Line2v(A, B); },
       [](vantor::Mesh& m) { m.Line2v(L(A), L(B)); },
       {1, 2, 3, 4, 5, 6},
       false,
       true,
       false},
      {"LinePair3v",
       [](Mesh& m) { m.LinePair3v(A, B, C); },
       [](vantor::Mesh& m) { m.LinePair3v(L(A), L(B), L(C)); },
       {1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9},
       false,
       true,
       false},
      {"Triangle3v",
       [](Mesh& m) { m.Triangle3v(A, B, C, N); },
       [](vantor::Mesh& m) { m.Triangle3v(L(A), L(B), L(C), L(N)); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       true,
       true,
       false},
      {"Quad4v",
       [](Mesh& m) { m.Quad4v(A, B, C, D, N, 0.5f, 0.25f); },
       [](vantor::Mesh& m) { m.Quad4v(L(A), L(B), L(C), L(D), L(N), 0.5f, 0.25f); },
       {1, 2, 3, 7, 8, 9, 10, 11, 12, 10, 11, 12, 4, 5, 6, 1, 2, 3},
       true,
       true,
       true},
      {"Quad4v4",
       [](Mesh& m) { m.Quad4v4(A, B, C, D, N, 0.5f, 0.25f, 0.125f, 0.75f); },
       [](vantor::Mesh& m) { m.Quad4v4(L(A), L(B), L(C), L(D), L(N), 0.5f, 0.25f, 0.125f, 0.75f); },
       {10, 11, 12, 7, 8, 9, 1, 2, 3, 1, 2, 3, 4, 5, 6, 10, 11, 12},
       true,
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The line emitters run on a TRIANGLES mesh too: the kind is stored but does not restrict what
    // may be appended.
    Mesh m(TRIANGLES);
    vantor::Mesh live(TRIANGLES);
    c.capture(m);
    c.live(live);
    EXPECT_EQ(m.vertices, c.vertices);
    EXPECT_EQ(m.vertices, live.Vertices());
    EXPECT_EQ(m.verticesT, live.VerticesT());
    EXPECT_EQ(m.normals, live.Normals());
    EXPECT_EQ(m.colors, live.Colors());
    EXPECT_EQ(m.texcoords, live.TexCoords());
    EXPECT_EQ(m.VertexCount(), live.VertexCount());
    EXPECT_EQ(m.hasNormals, c.normals);
    EXPECT_EQ(m.hasColors, c.colors);
    EXPECT_EQ(m.hasTexCoords, c.texcoords);
    EXPECT_EQ(m.hasNormals, live.HasNormals());
    EXPECT_EQ(m.hasColors, live.HasColors());
    EXPECT_EQ(m.hasTexCoords, live.HasTexCoords());
  }
}

TEST(CaptureMesh, QuadTextureCoordinatesFollowTheCorners) {
  Mesh q(TRIANGLES), q4(TRIANGLES);
  q.Quad4v(A, B, C, D, N, 0.5f, 0.25f);
  q4.Quad4v4(A, B, C, D, N, 0.5f, 0.25f, 0.125f, 0.75f);
  // Vertex order differs between the two. Quad4v goes a c d, d b a, with a (0, 0.25), b (0, 0), c
  // (0.5, 0.25) and d (0.5, 0). Quad4v4 starts at d and goes d c a, a b d, with d (0.125, 0.25)
  // and a (0.5, 0.75).
  EXPECT_EQ(q.texcoords,
            (std::vector<float>{0, 0.25f, 0.5f, 0.25f, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0.25f}));
  EXPECT_EQ(q4.texcoords, (std::vector<float>{0.125f, 0.25f, 0.5f, 0.25f, 0.5f, 0.75f, 0.5f, 0.75f,
                                              0.125f, 0.75f, 0.125f, 0.25f}));
}

TEST(CaptureMesh, NewMeshIsEmptyAndSolid) {
  auto m = NewMesh(TRIANGLES);
  EXPECT_EQ(m->Type(), 4u);
  EXPECT_EQ(m->Size(), 0);
  EXPECT_EQ(m->VertexCount(), 0);
  EXPECT_EQ(m->NormalCount(), 0);
  EXPECT_TRUE(m->Solid);
  EXPECT_FALSE(m->hasNormals || m->hasColors || m->hasTexCoords || m->hasIntVerts || m->HasTC());
  EXPECT_EQ(m->Texture, nullptr);
}

TEST(CaptureMesh, SettersIgnoreIndicesPastTheVertices) {
  Mesh m(TRIANGLES);
  m.Triangle3v(A, B, C, N);
  // One pair for three vertices, leaving the texture coordinate list shorter than the vertex count
  // for the check further down.
  m.TexCoord2f(0, 0);
  const Mesh before = m;
  // 3 is the first index past the end and -1 the first before the start. With 1 << 30, a 32-bit i
  // * 3 or i * 4 would overflow, so the index has to be tested before it is scaled.
  for (int i : {3, 4, -1, 1 << 30}) {
    m.SetVertex3f(i, 9, 9, 9);
    m.SetNormal3f(i, 9, 9, 9);
    m.SetTexCoord2f(i, 9, 9);
    // Alpha is 1 on purpose: a lower one clears Solid even when the index is ignored.
    m.SetColor4f(i, 9, 9, 9, 1);
  }
  EXPECT_EQ(m.vertices, before.vertices);
  EXPECT_EQ(m.normals, before.normals);
  EXPECT_EQ(m.texcoords, before.texcoords);
  EXPECT_EQ(m.colors, before.colors);
  EXPECT_TRUE(m.Solid);
  // A texture coordinate the list does not hold is not written either.
  m.SetTexCoord2f(2, 9, 9);
  // Vertex 2 exists, but its pair would be floats 4 and 5 and the list holds two; the setter must
  // not grow it.
  EXPECT_EQ(m.texcoords.size(), 2u);
  m.SetVertex3f(1, -1, -2, -3);
  EXPECT_EQ((std::vector<float>(m.vertices.begin() + 3, m.vertices.begin() + 6)),
            (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(m.verticesT, before.verticesT);  // the moved copy is not written
}

TEST(CaptureMesh, SolidFollowsTheColourRules) {
  Mesh m(TRIANGLES);
  m.Triangle3v(A, B, C, N);
  // Index 5 is past the three vertices, so no colour is written, yet the alpha of 0.5 still clears
  // Solid.
  m.SetColor4f(5, 0, 0, 0, 0.5f);
  EXPECT_FALSE(m.Solid);
  EXPECT_EQ(m.colors, std::vector<float>(12, 1.0f));

  m.SetColor(1, 0, 0, 0.5f);
  EXPECT_FALSE(m.Solid);
  EXPECT_EQ(m.colors, (std::vector<float>{1, 0, 0, 0.5f, 1, 0, 0, 0.5f, 1, 0, 0, 0.5f}));
  // SetColor with an opaque alpha sets Solid again, unlike the translucent call before it.
  m.SetColor(0, 1, 0, 1);
  EXPECT_TRUE(m.Solid);
  m.SetColor4f(0, 0, 0, 0, 1);  // opaque: Solid stays
  EXPECT_TRUE(m.Solid);

  // SetColor rewrites colours already in the list and adds none, so a mesh with a vertex but no
  // colour stays uncoloured.
  Mesh bare(TRIANGLES);
  bare.Vertex3f(1, 2, 3);
  bare.SetColor(1, 0, 0, 1);
  EXPECT_TRUE(bare.colors.empty());
  EXPECT_FALSE(bare.hasColors);
}

TEST(CaptureMesh, StippleCountsComponents) {
  Mesh m(LINES);
  m.Line2v(A, B);
  // The pattern counts floats, not vertices. Stipple 2 repeats every 4 floats, so each vertex
  // takes red and green from the first colour and blue and alpha from the second: 1, 2, 7, 8.
  m.SetColorStipple(1, 2, 3, 0.5f, 5, 6, 7, 8, 2);
  EXPECT_EQ(m.colors, (std::vector<float>{1, 2, 7, 8, 1, 2, 7, 8}));
  // Both stored alphas are 8, so Solid follows the 0.5 passed in, not the colours that end up in
  // the list.
  EXPECT_FALSE(m.Solid);
  // Stipple 4 repeats every 8 floats, which alternates whole vertices.
  m.SetColorStipple(1, 2, 3, 4, 5, 6, 7, 8, 4);
  EXPECT_EQ(m.colors, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(m.Solid);
}

TEST(CaptureMesh, TranslateDoesNotAccumulate) {
  Mesh m(LINES);
  m.Line2v(A, B);
  m.Translate3f(1, 0, 0);
  m.Translate3f(1, 0, 0);
  // Each call starts again from vertices, so two moves by 1 take x from 1 to 2, not 3.
  EXPECT_EQ(m.verticesT, (std::vector<float>{2, 2, 3, 5, 5, 6}));
  EXPECT_EQ(m.vertices, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  Mesh i(LINES);
  i.Vertex3i(1, 2, 3);
  i.Translate3i(0, 0, 5);
  i.Translate3i(0, 0, 5);
  EXPECT_EQ(i.iverticesT, (std::vector<int32_t>{1, 2, 8}));
}

TEST(CaptureMesh, NormalCountDropsTheRemainder) {
  Mesh m(TRIANGLES);
  // Pushed straight into the list because Normal3f appends three floats at a time and could not
  // leave a remainder; 7 / 3 gives 2.
  for (int k = 0; k < 7; ++k) m.normals.push_back(0);
  EXPECT_EQ(m.NormalCount(), 2);
}

TEST(CaptureMesh, DrawSubMeshAppendsMovedAndRefusesMixes) {
  Mesh ints(TRIANGLES);
  ints.Vertex3i(1, 2, 3);
  Mesh floats(TRIANGLES);
  floats.Vertex3f(0.5f, 0, 0);
  floats.Normal3f(0, 0, 1);
  floats.Color4f(1, 0, 0, 1);

  Mesh target(TRIANGLES);
  // Offsets are cut toward zero for integer vertices: 1.9 becomes 1 and -1.9 becomes -1, so (1, 2,
  // 3) moves to (2, 1, 3). Rounding down would have given y 0.
  target.DrawSubMesh(ints, 1.9f, -1.9f, 0);
  // An empty target takes on the integer kind of what is appended first.
  EXPECT_TRUE(target.hasIntVerts);
  EXPECT_EQ(target.ivertices, (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(target.VertexCount(), 1);
  target.DrawSubMesh(ints, 0, 0, 0);
  EXPECT_EQ(target.VertexCount(), 2);
  EXPECT_TRUE(target.verticesT.empty() && target.iverticesT.empty());

  {
    // A full copy, to show that the throw comes before any list is touched.
    const Mesh before = target;
    try {
      target.DrawSubMesh(floats, 0, 0, 0);
      ADD_FAILURE() << "no abort";
    } catch (const Abort& e) {
      EXPECT_STREQ(e.what(), "Meshbuffer cannot mix INT and FLOAT types for vertices");
    }
    EXPECT_EQ(target.vertices, before.vertices);
    EXPECT_EQ(target.normals, before.normals);
    EXPECT_EQ(target.VertexCount(), before.VertexCount());
  }
  Mesh f(TRIANGLES);
  f.Vertex3f(0, 0, 0);
  // The refusal works in the other direction as well, integers into a float mesh.
  EXPECT_THROW(f.DrawSubMesh(ints, 0, 0, 0), Abort);
  EXPECT_EQ(f.VertexCount(), 1);

  // Lists are appended; the target's flags other than the integer one stay.
  Mesh g(TRIANGLES);
  g.DrawSubMesh(floats, 1, 2, 3);
  EXPECT_EQ(g.vertices, (std::vector<float>{1.5f, 2, 3}));
  EXPECT_EQ(g.normals, floats.normals);
  EXPECT_EQ(g.colors, floats.colors);
  EXPECT_FALSE(g.hasNormals);
  EXPECT_FALSE(g.hasColors);
}

// The buffer outlives each test, so it is cleared on both sides: before, against leftovers from
// elsewhere, and after, so nothing leaks into later tests.
class CaptureMeshBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MeshBuffer_Begin(0);
    auto& b = CaptureMeshBuffer();
    // Set by hand so that a test's starting state does not depend on what MeshBuffer_Begin does to
    // this flag.
    b.IntegerVertices = false;
    // The text is copied into a string since a string_view does not own it. The sink captures
    // this, so TearDown has to replace it before the fixture is destroyed.
    log::SetLogSink([this](std::string_view s) { logged.emplace_back(s); });
  }
  void TearDown() override {
    log::SetLogSink(nullptr);
    MeshBuffer_Begin(0);
    CaptureMeshBuffer().IntegerVertices = false;
  }
  std::vector<std::string> logged;
};

TEST_F(CaptureMeshBufferTest, CopiesMovedListsAndCounts) {
  Mesh m(TRIANGLES);
  m.Triangle3v(A, B, C, N);
  m.TexCoord2f(0.5f, 0.25f);
  m.DrawWithMeshBuffer(1, 0, 0);
  m.DrawWithMeshBuffer(0, 0, 1);
  auto& b = CaptureMeshBuffer();
  EXPECT_EQ(b.MeshBufferObjectType, TRIANGLES);
  EXPECT_EQ(b.MeshBufferVertexCount, 6);
  EXPECT_EQ(b.MeshBufferNormalCount, 6);
  EXPECT_EQ(b.MeshBufferColorCount, 6);
  // Each list advances by its own count: one pair per copy gives 2 beside 6 vertices.
  EXPECT_EQ(b.MeshBufferTexCoordCount, 2);
  EXPECT_EQ(b.v_arr[0], 2.0f);
  // The second copy starts after three vertices, at float 9; its z is 3 moved by 1. The first
  // copy's x, above, is 1 moved by 1.
  EXPECT_EQ(b.v_arr[9 + 2], 4.0f);
  // The second pair directly follows the first, not at the slot of the second copy's first vertex.
  EXPECT_EQ(b.t_arr[2], 0.5f);
}

TEST_F(CaptureMeshBufferTest, ResetsOnAKindChangeAndWhenFull) {
  Mesh tri(TRIANGLES);
  tri.Triangle3v(A, B, C, N);
  tri.DrawWithMeshBuffer(0, 0, 0);
  Mesh line(LINES);
  // D comes first so that an x of 10 at the start of the array proves the buffer was begun again.
  line.Line2v(D, A);
  line.DrawWithMeshBuffer(0, 0, 0);
  auto& b = CaptureMeshBuffer();
  EXPECT_EQ(b.MeshBufferObjectType, LINES);
  EXPECT_EQ(b.MeshBufferVertexCount, 2);
  EXPECT_EQ(b.MeshBufferNormalCount, 0);
  EXPECT_EQ(b.MeshBufferColorCount, 2);
  EXPECT_EQ(b.v_arr[0], 10.0f);

  // A mesh that would bring the count to MAX_MESH_VERTICES starts the buffer again.
  Mesh big(LINES);
  // 131070 vertices: added to the 2 already held they make exactly 131072, which counts as full.
  for (int k = 0; k < MAX_MESH_VERTICES - 2; ++k) big.Vertex3f(7, 7, 7);
  big.DrawWithMeshBuffer(0, 0, 0);
  EXPECT_EQ(b.MeshBufferVertexCount, MAX_MESH_VERTICES - 2);
  EXPECT_EQ(b.MeshBufferColorCount, 0);
  EXPECT_EQ(b.v_arr[0], 7.0f);
  line.DrawWithMeshBuffer(0, 0, 0);  // 2 more would make MAX_MESH_VERTICES
  EXPECT_EQ(b.MeshBufferVertexCount, 2);
  EXPECT_EQ(b.v_arr[0], 10.0f);
  Mesh one(LINES);
  one.Vertex3f(3, 3, 3);
  big.DrawWithMeshBuffer(0, 0, 0);
  EXPECT_EQ(b.MeshBufferVertexCount, MAX_MESH_VERTICES - 2);  // reset, then copied
  one.DrawWithMeshBuffer(0, 0, 0);
  // 131070 + 1 stays below the limit, so this mesh is appended without a reset.
  EXPECT_EQ(b.MeshBufferVertexCount, MAX_MESH_VERTICES - 1);
  // Starting again is normal operation and logs nothing, unlike a refused mesh.
  EXPECT_TRUE(logged.empty());
}

TEST_F(CaptureMeshBufferTest, RefusesAMixOfIntegerAndFloatAppendingNothing) {
  Mesh f(TRIANGLES);
  f.Vertex3f(1, 1, 1);
  f.DrawWithMeshBuffer(0, 0, 0);
  // Same kind as f, so no change of kind empties the buffer before the mix is detected.
  Mesh i(TRIANGLES);
  i.Vertex3i(5, 5, 5);
  try {
    i.DrawWithMeshBuffer(0, 0, 0);
    ADD_FAILURE() << "no abort";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "Meshbuffer cannot mix INT and FLOAT types for vertices");
  }
  auto& b = CaptureMeshBuffer();
  EXPECT_EQ(b.MeshBufferVertexCount, 1);
  EXPECT_FALSE(b.IntegerVertices);
  // After a begin the buffer takes integers, moved by the truncated offset.
  MeshBuffer_Begin(TRIANGLES);
  // Cut toward zero, the offsets are 1 and -1, moving 5 to 6 and 4.
  i.DrawWithMeshBuffer(1.7f, -1.7f, 0);
  EXPECT_TRUE(b.IntegerVertices);
  EXPECT_EQ(b.iv_arr[0], 6);
  EXPECT_EQ(b.iv_arr[1], 4);
}

// The fixed arrays hold MAX_MESH_VERTICES entries of each list: a mesh with more of any list,
// or one that alone fills the buffer, is left out with a log line and the buffer kept as it was.
TEST_F(CaptureMeshBufferTest, LeavesOutMeshesThatWouldOverrunTheArrays) {
  Mesh keep(TRIANGLES);
  keep.Triangle3v(A, B, C, N);
  keep.DrawWithMeshBuffer(0, 0, 0);

  Mesh huge(TRIANGLES);
  // The public lists are filled directly to reach sizes and mismatches that the emitters would not
  // produce from so few calls.
  huge.vertices.assign(static_cast<size_t>(MAX_MESH_VERTICES) * 3, 1.0f);
  // Exactly the limit, which is already too many.
  huge.vertexCount = MAX_MESH_VERTICES;
  Mesh manyNormals(TRIANGLES);
  manyNormals.Vertex3f(0, 0, 0);
  manyNormals.hasNormals = true;
  // Ten normals more than the array holds, on a mesh of one vertex; the colour and texture
  // coordinate meshes below exceed theirs by ten entries too.
  manyNormals.normals.assign(static_cast<size_t>(MAX_MESH_VERTICES) * 3 + 30, 2.0f);
  Mesh manyColors(TRIANGLES);
  manyColors.Vertex3f(0, 0, 0);
  manyColors.hasColors = true;
  manyColors.colors.assign(static_cast<size_t>(MAX_MESH_VERTICES) * 4 + 40, 3.0f);
  Mesh manyTexcoords(TRIANGLES);
  manyTexcoords.Vertex3f(0, 0, 0);
  manyTexcoords.hasTexCoords = true;
  manyTexcoords.texcoords.assign(static_cast<size_t>(MAX_MESH_VERTICES) * 2 + 20, 4.0f);
  Mesh lines(LINES);  // of another kind: it would have reset the buffer
  lines.vertices.assign(static_cast<size_t>(MAX_MESH_VERTICES + 5) * 3, 1.0f);
  // The count claims 2 while the list holds 131077 positions, so looking at vertexCount alone
  // would let it through.
  lines.vertexCount = 2;

  auto& b = CaptureMeshBuffer();
  for (Mesh* m : {&huge, &manyNormals, &manyColors, &manyTexcoords, &lines}) {
    m->DrawWithMeshBuffer(0, 0, 0);
    // The kind must survive the LINES mesh as well, so the refusal has to come before any reset
    // for a change of kind.
    EXPECT_EQ(b.MeshBufferObjectType, TRIANGLES);
    EXPECT_EQ(b.MeshBufferVertexCount, 3);
    EXPECT_EQ(b.MeshBufferNormalCount, 3);
    EXPECT_EQ(b.MeshBufferColorCount, 3);
    EXPECT_EQ(b.MeshBufferTexCoordCount, 0);
    EXPECT_EQ(b.v_arr[0], 1.0f);
  }
  // One line per refused mesh, and logged[0] is read next.
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_NE(logged[0].find("left out"), std::string::npos) << logged[0];
}

TEST(CaptureMesh, StaticColourLikeTheWindowMesh) {
  struct Case {
    std::vector<float> rgba;
    const char* want;
  };
  // The digits agree with each channel times 255 cut to a whole number: 0.5 gives 127.5, so 7f and
  // not 80; 0.1 gives 25.5, so 19; 0.3 gives 76.5, so 4c. Alpha takes no part.
  const std::vector<Case> cases = {
      {{}, "ffffff"},
      {{1, 0.5f, 0, 1}, "ff7f00"},
      {{0.1f, 0.2f, 0.3f, 1}, "19334c"},
  };
  for (const auto& c : cases) {
    Mesh m(TRIANGLES);
    vantor::Mesh live(TRIANGLES);
    if (!c.rgba.empty()) {
      m.Color4f(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
      live.Color4f(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
    }
    EXPECT_EQ(m.GetMeshStaticColor(), c.want);
    EXPECT_EQ(m.GetMeshStaticColor(), live.GetMeshStaticColor());
  }
}

TEST(CaptureMesh, IsAVectorsCachedMeshAndDrawsNothing) {
  auto m = NewMesh(LINES);
  m->Line2v(A, B);
  // Compiles only while Mesh derives from types::Meshable; the calls below go through its virtual
  // functions.
  std::shared_ptr<types::Meshable> slot = m;
  // This test does not use the fixture, so it empties the shared buffer itself, here and at the
  // end.
  MeshBuffer_Begin(0);
  slot->Draw(1, 2, 3);
  EXPECT_EQ(CaptureMeshBuffer().MeshBufferVertexCount, 0);
  slot->DrawWithMeshBuffer(0, 0, 0);
  EXPECT_EQ(CaptureMeshBuffer().MeshBufferVertexCount, 2);
  MeshBuffer_Begin(0);
}

}  // namespace
}  // namespace gq::fauxglrender
