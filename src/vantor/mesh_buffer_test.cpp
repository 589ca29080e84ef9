/*
 * Drives the shared mesh buffer, kept batches and the mesh building calls, and compares the
 * outcome with hand-worked call lists, vertices and byte counts. The fixture installs a recording
 * GL for the length of a test, so draws land in a list of strings instead of a driver. The shared
 * buffer outlives a single test, which is why the fixture empties it before and after. Tests
 * append meshes, flush or draw, then read the recorder or the buffer's own arrays. The two Mesh
 * tests at the end work on mesh data and run without the fixture.
 */
#include "vantor/mesh_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vantor/mesh.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::vantor {
namespace {

using ::testing::ElementsAre;

// A float mesh of `n` vertices of kind `thing`, vertex i at (i, 0, 0).
Mesh Make(uint32_t thing, int n, bool colors = false, bool integer = false) {
  // With x equal to the index, a vertex read back from a buffer tells which one it was; the split
  // test relies on this. Floats hold whole numbers exactly up to 2^24, well past the largest mesh
  // here (2 * 262144 + 2 = 524290 vertices).
  Mesh m(thing);
  for (int i = 0; i < n; ++i) {
    if (integer) {
      m.Vertex3i(i, 0, 0);
    } else {
      m.Vertex3f(static_cast<float>(i), 0, 0);
    }
    if (colors) m.Color4f(0.5f, 0.25f, 0, 1);
  }
  return m;
}

class MeshBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedMeshBuffer().Begin(0);
    // Begin is declared to set the kind and empty the counts, with no word of the number kind, so
    // a flag left by an integer test is cleared by hand.
    SharedMeshBuffer().IntegerVertices = false;
  }
  void TearDown() override { SharedMeshBuffer().Begin(0); }

  std::vector<std::string> Draws() const {
    std::vector<std::string> d;
    for (const auto& c : gl.calls)
      if (c.rfind("DrawArrays", 0) == 0) d.push_back(c);
    return d;
  }

  RecordingGL gl;
  // Declared after gl because it takes its address; members are destroyed in reverse order, so the
  // scope ends while the recorder is still alive.
  ScopedGL scoped{&gl};
};

// Comparing the draws of a whole run shows those made while appending ahead of the final flush.
// 262144 is not a multiple of 3, so the triangle split falls at 262143 and leaves 262174 - 262143
// = 31 vertices. It is even, so the line mesh splits at 262144 exactly, twice, with 2 left.
TEST_F(MeshBufferTest, FlushesOnKindChangeAndWhenFull) {
  struct Step {
    uint32_t thing;
    int vertices;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> draws;  // after a final flush
  };
  const int max = MAX_MESH_VERTICES;
  const Case cases[] = {
      {"two triangle meshes share a batch, a line mesh flushes them",
       {{4, 3}, {4, 6}, {1, 2}},
       {"DrawArrays(4,0,9)", "DrawArrays(1,0,2)"}},
      {"a mesh one short of the batch fits, one more vertex flushes first",
       {{0, max - 1}, {0, 1}},
       {fmt::format("DrawArrays(0,0,{})", max - 1), "DrawArrays(0,0,1)"}},
      {"a mesh of exactly the batch size fits an empty batch",
       {{0, max}},
       {fmt::format("DrawArrays(0,0,{})", max)}},
      {"a larger triangle mesh is split at triangle boundaries",
       {{4, max + 30}},
       {fmt::format("DrawArrays(4,0,{})", max / 3 * 3),
        fmt::format("DrawArrays(4,0,{})", max + 30 - max / 3 * 3)}},
      {"a larger line mesh is split at line boundaries",
       {{1, 2 * max + 2}},
       {fmt::format("DrawArrays(1,0,{})", max), fmt::format("DrawArrays(1,0,{})", max),
        "DrawArrays(1,0,2)"}},
  };
  for (const auto& k : cases) {
    // Cases share one fixture: SetUp puts kind 0 back, which a flush does not, and Clear drops the
    // draws of the case before, which would otherwise be compared again.
    SetUp();
    gl.Clear();
    for (const auto& s : k.steps) {
      auto m = Make(s.thing, s.vertices);
      ASSERT_TRUE(MeshBuffer_Append(m, 0, 0, 0)) << k.name;
    }
    MeshBuffer_Flush();
    EXPECT_EQ(Draws(), k.draws) << k.name;
  }
}

TEST_F(MeshBufferTest, SplitKeepsEveryVertexInOrder) {
  // Of 262147 vertices the first 262143 are drawn while appending and 4 stay gathered. The first x
  // left must then be 262143; a gap or a repeat at the seam would shift it.
  auto m = Make(gl::TRIANGLES, MAX_MESH_VERTICES + 3);
  ASSERT_TRUE(MeshBuffer_Append(m, 0, 0, 0));
  // The second batch holds the rest, starting at the first vertex not drawn before.
  const int first_batch = MAX_MESH_VERTICES / 3 * 3;
  EXPECT_EQ(SharedMeshBuffer().VertexCount, MAX_MESH_VERTICES + 3 - first_batch);
  EXPECT_EQ(SharedMeshBuffer().v()[0], static_cast<float>(first_batch));
}

TEST_F(MeshBufferTest, RefusesUnsplittableMeshLargerThanTheBatch) {
  // Neighbouring triangles of a strip share vertices, so cutting it like a triangle list would
  // lose the triangles across the cut. The small mesh goes in first to show that the refusal comes
  // before any draw or change of kind.
  auto m = Make(gl::TRIANGLE_STRIP, MAX_MESH_VERTICES + 1);
  auto small = Make(gl::TRIANGLES, 3);
  ASSERT_TRUE(MeshBuffer_Append(small, 0, 0, 0));
  auto s = MeshBuffer_Append(m, 0, 0, 0);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().Message, ::testing::HasSubstr("does not fit the mesh buffer"));
  // Nothing changed: the earlier batch is still there.
  EXPECT_EQ(SharedMeshBuffer().VertexCount, 3);
  EXPECT_EQ(SharedMeshBuffer().ObjectType, gl::TRIANGLES);
}

TEST_F(MeshBufferTest, AttributeListsLongerThanTheVerticesAreCut) {
  Mesh m(gl::TRIANGLES);
  for (int i = 0; i < 3; ++i) m.Vertex3f(1, 2, 3);
  for (int i = 0; i < 10; ++i) {
    m.Color4f(1, 0, 0, 1);
    m.Normal3f(0, 1, 0);
    m.TexCoord2f(1, 1);
  }
  ASSERT_TRUE(MeshBuffer_Append(m, 0, 0, 0));
  const auto& b = SharedMeshBuffer();
  EXPECT_EQ(b.VertexCount, 3);
  EXPECT_EQ(b.ColorCount, 3u);
  EXPECT_EQ(b.NormalCount, 3u);
  EXPECT_EQ(b.TexCoordCount, 3u);
}

// Four meshes of three vertices land in one batch, starting at vertices 0, 3, 6 and 9. The plain
// mesh comes first to check that white is filled in backwards once red arrives, and again between
// two coloured ones to check the filling going forward.
TEST_F(MeshBufferTest, ColoursStayOnTheirOwnVertices) {
  auto red = Make(gl::TRIANGLES, 3, true);
  red.SetColor(1, 0, 0, 1);
  auto plain = Make(gl::TRIANGLES, 3);
  auto blue = Make(gl::TRIANGLES, 3, true);
  blue.SetColor(0, 0, 1, 1);
  for (const Mesh* m : {&plain, &red, &plain, &blue}) ASSERT_TRUE(MeshBuffer_Append(*m, 0, 0, 0));
  MeshBuffer_Flush();
  ASSERT_EQ(gl.drawn_colors.size(), 12u * 4);
  auto colour_of = [&](int v) {
    return std::vector<float>(gl.drawn_colors.begin() + 4 * v, gl.drawn_colors.begin() + 4 * v + 4);
  };
  EXPECT_THAT(colour_of(0), ElementsAre(1, 1, 1, 1));  // plain before any colour: white
  EXPECT_THAT(colour_of(3), ElementsAre(1, 0, 0, 1));  // red
  EXPECT_THAT(colour_of(6), ElementsAre(1, 1, 1, 1));  // plain between: white
  EXPECT_THAT(colour_of(9), ElementsAre(0, 0, 1, 1));  // blue on its own vertices
  EXPECT_THAT(colour_of(11), ElementsAre(0, 0, 1, 1));
}

// A kept batch lives in buffer objects: each vertex is sent once, a batch drawn again unchanged
// sends nothing, an append sends only itself until the buffer must grow, and what is drawn is
// what was appended. Without buffer objects it draws from its own arrays.
TEST_F(MeshBufferTest, AKeptBatchSendsEachVertexOnce) {
  // Positions take 3 * 4 = 12 bytes and colours 4 * 4 = 16, so 28 per vertex; the counts below
  // multiply this by the vertices sent.
  constexpr int64_t kBytes = (3 + 4) * 4;  // a coloured float vertex
  std::vector<float> expected;
  auto append = [&](KeptBatch& b, int n, float x) {
    const Mesh m = Make(gl::LINES, n, true);
    ASSERT_TRUE(b.Append(m, x, 0, 0));
    for (int i = 0; i < n; ++i) expected.insert(expected.end(), {i + x, 0, 0});
  };
  {
    KeptBatch b(gl::LINES);
    append(b, 4, 0);
    b.Draw();
    EXPECT_EQ(gl.uploaded_bytes, 4 * kBytes);
    EXPECT_EQ(gl.drawn_vertices, expected);
    ASSERT_EQ(gl.drawn_colors.size(), 4u * 4);
    EXPECT_THAT(std::vector<float>(gl.drawn_colors.begin(), gl.drawn_colors.begin() + 4),
                ElementsAre(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(gl.bound_array_buffer, 0u) << "client-array draws after it need no buffer";

    gl.Clear();
    b.Draw();
    EXPECT_EQ(gl.uploaded_bytes, 0) << "drawn again unchanged";
    EXPECT_EQ(gl.drawn_vertices, expected);

    gl.Clear();
    // Two more vertices fit the room made by the first upload, so 2 * 28 = 56 bytes go out and
    // BufferData, which would allocate anew, is not called.
    append(b, 2, 10);
    b.Draw();
    EXPECT_EQ(gl.uploaded_bytes, 2 * kBytes) << "only the append";
    EXPECT_EQ(gl.Count("BufferData"), 0);
    EXPECT_EQ(gl.drawn_vertices, expected);

    gl.Clear();
    // A buffer allocated anew loses its contents, so the six vertices already sent go again with
    // the 400: 406 * 28 = 11368 bytes.
    append(b, 400, 20);  // beyond the room: sent whole once more
    b.Draw();
    EXPECT_EQ(gl.uploaded_bytes, 406 * kBytes);
    EXPECT_EQ(gl.drawn_vertices, expected);
    EXPECT_EQ(gl.buffers.size(), 2u) << "vertices and colours";

    // The buffer names must pass to the new batch and leave the old one without them: both are
    // destroyed at the end of the block, and a name may be freed just once.
    KeptBatch moved = std::move(b);
    gl.Clear();
    moved.Draw();
    EXPECT_EQ(gl.uploaded_bytes, 0) << "a moved batch keeps its buffers";
    EXPECT_EQ(gl.drawn_vertices, expected);
  }
  EXPECT_TRUE(gl.buffers.empty()) << "a dropped batch frees its buffers";

  // A colour that arrives after plain vertices is sent for all of them, white before it.
  KeptBatch late(gl::LINES);
  ASSERT_TRUE(late.Append(Make(gl::LINES, 2), 0, 0, 0));
  late.Draw();
  // For the next draw, 2 new positions of 12 bytes make 24, while the colour buffer has received
  // nothing yet and takes 4 colours of 16 bytes, 64: 88 in total.
  ASSERT_TRUE(late.Append(Make(gl::LINES, 2, true), 0, 0, 0));
  gl.Clear();
  late.Draw();
  EXPECT_EQ(gl.uploaded_bytes, 2 * 3 * 4 + 4 * 4 * 4);
  ASSERT_EQ(gl.drawn_colors.size(), 4u * 4);
  EXPECT_THAT(std::vector<float>(gl.drawn_colors.begin(), gl.drawn_colors.begin() + 4),
              ElementsAre(1, 1, 1, 1));
  EXPECT_THAT(std::vector<float>(gl.drawn_colors.begin() + 8, gl.drawn_colors.begin() + 12),
              ElementsAre(0.5f, 0.25f, 0, 1));

  // A driver without buffer objects: the batch draws from its arrays, every time.
  gl.buffers_available = false;
  KeptBatch client(gl::LINES);
  ASSERT_TRUE(client.Append(Make(gl::LINES, 2, true), 1, 0, 0));
  for (int i = 0; i < 2; ++i) {
    gl.Clear();
    client.Draw();
    EXPECT_EQ(gl.uploaded_bytes, 0);
    EXPECT_EQ(gl.Count("BindBuffer"), 0);
    EXPECT_EQ(gl.drawn_vertices, (std::vector<float>{1, 0, 0, 2, 0, 0}));
  }
}

TEST_F(MeshBufferTest, FlushSequenceAndEmptyFlush) {
  MeshBuffer_Flush();
  EXPECT_TRUE(gl.calls.empty());
  Mesh m(gl::TRIANGLES);
  // Triangle3v also stores normals and colours but no texture coordinates, so the sequence sets up
  // three arrays.
  m.Triangle3v({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  ASSERT_TRUE(MeshBuffer_Append(m, 0, 0, 0));
  MeshBuffer_Flush();
  EXPECT_THAT(gl.calls,
              ElementsAre("EnableClientState(0x8074)", "EnableClientState(0x8075)",
                          "EnableClientState(0x8076)", "VertexPointer(3,0x1406,0)",
                          "NormalPointer(0x1406,0)", "ColorPointer(4,0x1406,0)", "Enable(0xb57)",
                          "DrawArrays(4,0,3)", "DisableClientState(0x8074)",
                          "DisableClientState(0x8075)", "DisableClientState(0x8076)"));
  EXPECT_EQ(SharedMeshBuffer().VertexCount, 0);
  EXPECT_EQ(SharedMeshBuffer().ObjectType, gl::TRIANGLES);
}

TEST_F(MeshBufferTest, IntegerAndFloatVerticesDoNotMix) {
  auto f = Make(gl::TRIANGLES, 3);
  auto i = Make(gl::LINES, 2, false, true);
  ASSERT_TRUE(MeshBuffer_Append(f, 0, 0, 0));
  // The number kind is checked before the primitive kind; if the change to lines flushed first,
  // the batch would be empty and the append legal.
  EXPECT_THROW((void)MeshBuffer_Append(i, 0, 0, 0), Abort);  // even with another kind
  MeshBuffer_Flush();
  // Offsets lose their fraction toward zero: 1.9 gives 1, -1.9 gives -1 (rounding down would give
  // -2) and 0.5 gives 0.
  ASSERT_TRUE(MeshBuffer_Append(i, 1.9f, -1.9f, 0.5f));  // legal after a flush
  EXPECT_EQ(SharedMeshBuffer().iv()[3], 2);              // vertex (1, 0, 0) moved by (1, -1, 0)
  EXPECT_EQ(SharedMeshBuffer().iv()[4], -1);
  EXPECT_EQ(SharedMeshBuffer().iv()[5], 0);
  MeshBuffer_Flush();
  EXPECT_EQ(gl.Count("VertexPointer(3,0x1404"), 1);
}

TEST_F(MeshBufferTest, ImmediateDrawBindsItsTextureAndCopiesOnce) {
  Mesh m(gl::TRIANGLES);
  m.Triangle3v({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  m.Texture = std::make_shared<vantor::Texture>(vantor::Texture::View("virtual", 42, 0, 0));
  // The copy is skipped when this pointer equals the mesh being drawn, so it is cleared first: an
  // earlier mesh at the same address would pass for this one.
  LastMeshCopy() = nullptr;
  m.Draw(5, 5, 5);
  EXPECT_EQ(gl.calls.front(), "BindTexture(0xde1,42)");
  EXPECT_EQ(gl.calls.back(), "BindTexture(0xde1,0)");
  EXPECT_EQ(gl.Count("DrawArrays(4,0,3)"), 1);
  EXPECT_EQ(gl.Count("Enable(0xb57)"), 0);  // colour material is left as it is
  EXPECT_EQ(LastMeshCopy(), &m);
  EXPECT_EQ(SharedMeshBuffer().v()[3], 1);  // the offset is not applied
  SharedMeshBuffer().v()[3] = 99;           // a second draw of the same mesh copies nothing
  m.Draw(0, 0, 0);
  EXPECT_EQ(SharedMeshBuffer().v()[3], 99);
  // The pointer outlives m, so it is cleared before m is destroyed.
  LastMeshCopy() = nullptr;
}

TEST(Mesh, BuildingOperations) {
  Mesh m(gl::TRIANGLES);
  m.Vertex3f(1, 2, 3);
  m.Vertex3f(4, 5, 6);
  m.Color4f(0, 0, 0, 1);
  m.Color4f(0, 0, 0, 1);
  m.SetColor4f(5, 1, 1, 1, 0.5f);  // out of range: no colour changes, Solid clears
  EXPECT_FALSE(m.Solid);
  EXPECT_EQ(m.Colors()[0], 0);
  m.SetColorStipple(1, 1, 1, 1, 0, 0, 0, 0, 4);
  EXPECT_TRUE(m.Solid);
  EXPECT_THAT(m.Colors(), ElementsAre(1, 1, 1, 1, 0, 0, 0, 0));
  // The moved positions go to a separate list and the mesh keeps its original vertices: 1 + 10 =
  // 11 shows up in VerticesT alone.
  m.Translate3f(10, 0, 0);
  EXPECT_THAT(m.VerticesT(), ElementsAre(11, 2, 3, 14, 5, 6));
  EXPECT_THAT(m.Vertices(), ElementsAre(1, 2, 3, 4, 5, 6));
  m.SetVertex3f(2, 9, 9, 9);  // ignored
  m.SetVertex3f(1, 7, 8, 9);
  EXPECT_THAT(m.Vertices(), ElementsAre(1, 2, 3, 7, 8, 9));
  // Setters on attributes the mesh lacks write nothing.
  m.SetNormal3f(0, 1, 1, 1);
  m.SetTexCoord2f(0, 1, 1);
  EXPECT_TRUE(m.Normals().empty());
  EXPECT_TRUE(m.TexCoords().empty());
}

TEST(Mesh, DrawSubMeshMergesAttributes) {
  Mesh a(gl::TRIANGLES);
  a.Triangle3v({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  a.SetColor(1, 0, 0, 1);
  Mesh merged(gl::TRIANGLES);
  // The first copy is moved and the second is not, so vertex 0 shows the offset: (0, 0, 0) becomes
  // (1, 2, 3).
  merged.DrawSubMesh(a, 1, 2, 3);
  merged.DrawSubMesh(a, 0, 0, 0);
  EXPECT_EQ(merged.VertexCount(), 6);
  EXPECT_TRUE(merged.HasColors());
  EXPECT_TRUE(merged.HasNormals());
  EXPECT_EQ(merged.Vertices()[0], 1);
  EXPECT_EQ(merged.Vertices()[1], 2);
  EXPECT_EQ(merged.Colors().size(), 24u);
  Mesh ints(gl::TRIANGLES);
  ints.Vertex3i(1, 1, 1);
  EXPECT_THROW(merged.DrawSubMesh(ints, 0, 0, 0), Abort);
}

}  // namespace
}  // namespace gq::vantor
