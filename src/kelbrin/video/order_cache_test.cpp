/*
 * Runs recorded scenes through a GL recorder and checks the calls and vertices that come out, so
 * no window or graphics driver takes part. The fixture installs a recorder for plain GL calls and
 * another for two-sided lighting, and both write to one list, which lets a test check the order of
 * calls across the two. Many tests are tables of cases: each case builds a fresh cache, clears the
 * list, replays and compares the draw calls, the state changes or the counters. Later tests replay
 * under several poses, or turn the cache into JavaScript text and triangle meshes. The expected
 * numbers follow from the merging rules in the cache, so a change to those rules shows up here as
 * different draw calls.
 */
#include "kelbrin/video/order_cache.h"

#include <functional>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/types/world/vector.h"
#include "kelbrin/video/scene_gl.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/raster_mesh.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace gq::types;
namespace gl = vantor::gl;

// Records the two-sided lighting calls into the same call list as the GL recorder.
class RecordingSceneGL final : public SceneGL {
 public:
  // Keeps a reference to the caller's list, so that list must outlive this object.
  explicit RecordingSceneGL(std::vector<std::string>& calls) : calls_(calls) {}
  // Writes the flag into the text, so a test can tell switching on from switching off by comparing
  // strings.
  void LightModelTwoSide(bool on) override {
    calls_.push_back(on ? "LightModelTwoSide(1)" : "LightModelTwoSide(0)");
  }

 private:
  std::vector<std::string>& calls_;
};

// A mesh of `n` vertices of kind `thing`, vertex i at (i, 0, 0), coloured.
std::shared_ptr<vantor::Mesh> MakeMesh(uint32_t thing, int n, float r = 1, float g = 1,
                                       float b = 1) {
  // Both ends of a two-vertex line get one normal and one opaque colour, which is what the cache
  // asks of a segment before it looks for retraced copies. The alpha of 1 also lets the mesh be
  // drawn for many poses in one call.
  auto m = vantor::NewMesh(thing);
  for (int i = 0; i < n; ++i) {
    m->Vertex3f(static_cast<float>(i), 0, 0);
    m->Normal3f(0, 0, 1);
    m->Color4f(r, g, b, 1);
  }
  return m;
}

class OrderCacheTest : public ::testing::Test {
 protected:
  // Runs after the members below are built, so the recorders are already installed. The list is
  // cleared last, so a test starts with no calls recorded.
  void SetUp() override {
    vantor::MeshBuffer_Begin(0);
    gl.Clear();
  }
  void TearDown() override { vantor::SharedMeshBuffer().Begin(0); }

  // Keeps the calls whose text starts with DrawArrays, in order. Their arguments are the primitive
  // kind, the first vertex and the vertex count.
  std::vector<std::string> Draws() const {
    std::vector<std::string> d;
    for (const auto& c : gl.calls)
      if (c.rfind("DrawArrays", 0) == 0) d.push_back(c);
    return d;
  }
  // Lighting calls mark every application of a mesh's state.
  int StateApplications() const { return gl.Count("Enable(0xb50)") + gl.Count("Disable(0xb50)"); }

  // The order of these four members matters: the recorder must exist before the scope that
  // installs it and before the scene recorder that borrows its list, and destruction runs the
  // other way round. In the tests, gl followed by a dot is this member, while gl followed by a
  // double colon is still the namespace alias, because lookup before a double colon skips
  // variables.
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  RecordingSceneGL scene{gl.calls};
  ScopedSceneGL scopedScene{&scene};
};

TEST_F(OrderCacheTest, ReplayMergesCompatibleRunsOnly) {
  auto tex = std::make_shared<vantor::Texture>(vantor::Texture::View("virtual", 7, 1, 1));
  struct Item {
    int64_t prim;
    uint32_t kind;
    int vertices;
    bool lighting = false;
    bool twosided = false;
    bool textured = false;
    bool noMesh = false;
  };
  // The number of states is checked apart from the draws, since a new draw call need not bring a
  // new state: two arcs make two draws under one state.
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<std::string> draws;
    int states;
  };
  // In the expected draws the first argument is the GL kind: 1 lines, 2 line loop, 4 triangles, 6
  // triangle fan. Merged runs add up their vertices, so spheres of 6 and 9 give one call of 15. In
  // the last case the flag change and then the texture each force a state, while the fourth mesh
  // matches the third and joins it, giving 3, 3 and 6 vertices with 3 states.
  const Case cases[] = {
      {"empty cache draws nothing", {}, {}, 0},
      {"two spheres of one state share a draw call",
       {{VT_SPHERE, gl::TRIANGLES, 6}, {VT_SPHERE, gl::TRIANGLES, 9}},
       {"DrawArrays(4,0,15)"},
       1},
      {"cubes always draw and set state apart",
       {{VT_CUBE, gl::TRIANGLES, 36}, {VT_CUBE, gl::TRIANGLES, 36}},
       {"DrawArrays(4,0,36)", "DrawArrays(4,0,36)"},
       2},
      {"quads and billboards too",
       {{VT_QUAD, gl::TRIANGLES, 6}, {VT_QUAD, gl::TRIANGLES, 6}, {VT_BILLBOARD, gl::TRIANGLES, 6}},
       {"DrawArrays(4,0,6)", "DrawArrays(4,0,6)", "DrawArrays(4,0,6)"},
       3},
      {"arcs draw apart but keep an unchanged state",
       {{VT_ARC, gl::TRIANGLES, 3}, {VT_ARC, gl::TRIANGLES, 3}, {VT_LINEARC, gl::LINES, 2}},
       {"DrawArrays(4,0,3)", "DrawArrays(4,0,3)", "DrawArrays(1,0,2)"},
       1},
      {"line loops are drawn one by one",
       {{VT_LINELOOP, gl::LINE_LOOP, 4}, {VT_LINELOOP, gl::LINE_LOOP, 4}},
       {"DrawArrays(2,0,4)", "DrawArrays(2,0,4)"},
       1},
      {"triangle fans are drawn one by one",
       {{VT_CIRCLE, gl::TRIANGLE_FAN, 5}, {VT_CIRCLE, gl::TRIANGLE_FAN, 5}},
       {"DrawArrays(6,0,5)", "DrawArrays(6,0,5)"},
       1},
      {"an entry without a mesh does not split a run",
       {{VT_SPHERE, gl::TRIANGLES, 3},
        {VT_CUBE, gl::TRIANGLES, 0, false, false, false, true},
        {VT_SPHERE, gl::TRIANGLES, 3}},
       {"DrawArrays(4,0,6)"},
       1},
      {"another vector type splits a run",
       {{VT_SPHERE, gl::TRIANGLES, 3}, {VT_CONE, gl::TRIANGLES, 3}},
       {"DrawArrays(4,0,3)", "DrawArrays(4,0,3)"},
       1},
      {"a lighting change splits a run and applies the new state",
       {{VT_SPHERE, gl::TRIANGLES, 3}, {VT_SPHERE, gl::TRIANGLES, 3, true}},
       {"DrawArrays(4,0,3)", "DrawArrays(4,0,3)"},
       2},
      {"two-sidedness and texture count as state",
       {{VT_SPHERE, gl::TRIANGLES, 3},
        {VT_SPHERE, gl::TRIANGLES, 3, false, true},
        {VT_SPHERE, gl::TRIANGLES, 3, false, true, true},
        {VT_SPHERE, gl::TRIANGLES, 3, false, true, true}},
       {"DrawArrays(4,0,3)", "DrawArrays(4,0,3)", "DrawArrays(4,0,6)"},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gl.Clear();
    OrderCache cache;
    for (const auto& it : c.items) {
      // Stays null for an item without a mesh. Gathering skips such an entry before it touches the
      // remembered vector type, so the spheres on either side still join into one call of 3 + 3
      // vertices.
      std::shared_ptr<vantor::Mesh> m;
      if (!it.noMesh) {
        m = MakeMesh(it.kind, it.vertices);
        if (it.textured) m->Texture = tex;
      }
      cache.Add(it.prim, m, 0, 0, 0, it.twosided, it.lighting);
    }
    cache.Replay();
    EXPECT_THAT(Draws(), ElementsAreArray(c.draws));
    EXPECT_EQ(StateApplications(), c.states);
    EXPECT_EQ(vantor::SharedMeshBuffer().VertexCount, 0) << "the replay ends with a flush";
  }
}

TEST_F(OrderCacheTest, StateIsAppliedBeforeItsMeshIsDrawn) {
  auto tex = std::make_shared<vantor::Texture>(vantor::Texture::View("virtual", 7, 1, 1));
  OrderCache cache;
  // A state the cache believes current is still applied to the first entry.
  cache.lastLightMode = true;
  cache.lastTwoSided = true;
  cache.lastTextureId = 7;
  auto lit = MakeMesh(gl::TRIANGLES, 3);
  lit->Texture = tex;
  cache.Add(VT_SPHERE, lit, 0, 0, 0, true, true);
  cache.Add(VT_SPHERE, MakeMesh(gl::TRIANGLES, 3), 0, 0, 0, false, false);
  cache.Replay();
  std::vector<std::string> seq;
  // Keeps state and draw calls alone, so the exact sequence below does not depend on how a batch
  // sets up its vertex arrays.
  for (const auto& call : gl.calls) {
    if (call.rfind("Enable(0xb50)", 0) == 0 || call.rfind("Disable(0xb50)", 0) == 0 ||
        call.rfind("LightModel", 0) == 0 || call.rfind("BindTexture", 0) == 0 ||
        call.rfind("TexParameteri", 0) == 0 || call.rfind("DrawArrays", 0) == 0) {
      seq.push_back(call);
    }
  }
  // The second mesh differs in lighting, side and texture, so its whole state is applied between
  // the two draws. Without a texture it binds 0 and sets no filters, which is why the two
  // TexParameteri calls appear once.
  EXPECT_THAT(
      seq, ElementsAre("Enable(0xb50)", "LightModelTwoSide(1)", "BindTexture(0xde1,7)",
                       "TexParameteri(0xde1,0x2801,0x2600)", "TexParameteri(0xde1,0x2800,0x2600)",
                       "DrawArrays(4,0,3)", "Disable(0xb50)", "LightModelTwoSide(0)",
                       "BindTexture(0xde1,0)", "DrawArrays(4,0,3)"));
  // The three fields now describe the second mesh, the last one whose state was applied.
  EXPECT_FALSE(cache.lastLightMode);
  EXPECT_FALSE(cache.lastTwoSided);
  EXPECT_EQ(cache.lastTextureId, 0u);
}

TEST_F(OrderCacheTest, AddSetsTheMeshFlagsAndOffsetsMoveTheVertices) {
  OrderCache cache;
  auto m = MakeMesh(gl::TRIANGLES, 3);
  cache.Add(VT_SPHERE, m, 0, 0, 0, true, true);
  cache.Add(VT_SPHERE, m, 10, 20, 30, false, true);  // the last Add's flags win
  // The flags live on the mesh and not on the entry, so both entries see what the second Add
  // wrote.
  EXPECT_FALSE(m->GLTwoSided);
  EXPECT_TRUE(m->GLLightingEnabled);
  ASSERT_EQ(cache.Data.size(), 2u);
  EXPECT_EQ(cache.Data[0].M, m);
  EXPECT_EQ(cache.Data[1].M, m);
  EXPECT_EQ(cache.Data[1].Prim, VT_SPHERE);

  cache.Replay();
  // Both entries have one vector type and, sharing a mesh, one state, so they merge into 3 + 3
  // vertices.
  EXPECT_THAT(Draws(), ElementsAre("DrawArrays(4,0,6)"));
  // The offset is added as vertices are copied into the batch, and the mesh itself stays as built.
  // That is how one mesh can appear twice: its vertex (1, 0, 0) is drawn once in place and once at
  // (11, 20, 30).
  EXPECT_THAT(gl.drawn_vertices,
              ElementsAre(0, 0, 0, 1, 0, 0, 2, 0, 0, 10, 20, 30, 11, 20, 30, 12, 20, 30));

  cache.Empty();
  EXPECT_THAT(cache.Data, IsEmpty());
  EXPECT_TRUE(cache.lastLightMode) << "Empty keeps the last applied state";
}

// A segment equal to one drawn already in the same style, with nothing of another style
// between, changes no pixel and is left out of the batches (it stays among the entries); any
// difference that could show draws it.
TEST_F(OrderCacheTest, RetracedSegmentsAreDrawnOnce) {
  struct Seg {
    vantor::Vec3f a, b;
    vantor::Color4 c1{1, 0, 0, 1}, c2{1, 0, 0, 1};
    float offsetX = 0;
    bool lighting = false;
  };
  // Both ends carry the same normal, so in these cases only the ends, the colours, the offset and
  // the lighting decide whether a segment counts as a copy.
  auto line = [](const Seg& s) {
    auto m = vantor::NewMesh(gl::LINES);
    m->Vertex3f(s.a.X, s.a.Y, s.a.Z);
    m->Color4f(s.c1.R, s.c1.G, s.c1.B, s.c1.A);
    m->Normal3f(0, 0, 1);
    m->Vertex3f(s.b.X, s.b.Y, s.b.Z);
    m->Color4f(s.c2.R, s.c2.G, s.c2.B, s.c2.A);
    m->Normal3f(0, 0, 1);
    return m;
  };
  const vantor::Vec3f o{0, 0, 0}, x{1, 0, 0}, xy{1, 1, 0}, y{0, 1, 0};
  const Seg a{o, x}, b{x, xy}, c{xy, y}, d{y, o};
  const vantor::Color4 blue{0, 0, 1, 1}, faint{1, 0, 0, 0.5f};
  struct Case {
    const char* name;
    std::vector<Seg> segs;
    int64_t skipped;
  };
  // In the first case the four sides enter the drawn set on the first walk, and the other eight
  // segments are found there. A change of style clears the set, so a copy after a blue or lit
  // segment is drawn again. Translucent and two-coloured segments have no style and are not
  // compared at all. The key holds the ends in drawing order with the offset added, so a reversed
  // segment, or one moved by 1, is a different key.
  const Case cases[] = {
      {"a square walked three times", {a, b, c, d, a, b, c, d, a, b, c, d}, 8},
      {"another colour between the copies", {a, {b.a, b.b, blue, blue}, a}, 0},
      {"a copy right after another colour's segment", {a, b, {c.a, c.b, blue, blue}, b}, 0},
      {"translucent copies blend again", {{o, x, faint, faint}, {o, x, faint, faint}}, 0},
      {"two-coloured copies", {{o, x, {1, 0, 0, 1}, blue}, {o, x, {1, 0, 0, 1}, blue}}, 0},
      {"the same ends the other way round", {a, {x, o}}, 0},
      {"moved by another offset", {a, {o, x, a.c1, a.c2, 1}}, 0},
      {"copies either side of a lighting change", {a, {o, x, a.c1, a.c2, 0, true}, a}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderCache cache;
    // Each entry gets a mesh of its own, because Add writes the lighting flag into the mesh and a
    // shared one would carry the last flag for all its entries.
    for (const auto& s : c.segs) cache.Add(VT_LINE, line(s), s.offsetX, 0, 0, false, s.lighting);
    gl.Clear();
    cache.Replay();
    EXPECT_EQ(cache.LastSkippedSegments(), c.skipped);
    EXPECT_EQ(cache.LastDrawnVertices(), 2 * (static_cast<int64_t>(c.segs.size()) - c.skipped));
    EXPECT_EQ(cache.Data.size(), c.segs.size()) << "every entry stays";
  }

  // Copies added after a replay are found too, and a state change since forgets the copies.
  OrderCache cache;
  cache.Add(VT_LINE, line(a), 0, 0, 0, false, false);
  cache.Add(VT_LINE, line(b), 0, 0, 0, false, false);
  cache.Replay();
  cache.Add(VT_LINE, line(a), 0, 0, 0, false, false);
  cache.Add(VT_LINE, line(b), 0, 0, 0, false, false);
  cache.Replay();
  // The counters restart with each replay. This one gathers just the two new entries, finds both
  // in the set kept from the first replay and copies nothing, yet still draws the 4 vertices of
  // the kept batch.
  EXPECT_EQ(cache.LastSkippedSegments(), 2);
  EXPECT_EQ(cache.LastGatheredVertices(), 0);
  EXPECT_EQ(cache.LastDrawnVertices(), 4);
  gl.Clear();
  cache.Replay();
  EXPECT_EQ(cache.LastDrawnVertices(), 4) << "a kept replay draws the same";
  EXPECT_EQ(gl.all_drawn_vertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0}));
}

// A column-major pose: x, y and z axes, then the position.
std::array<float, 16> Pose(std::array<float, 3> x, std::array<float, 3> y, std::array<float, 3> z,
                           std::array<float, 3> at) {
  // Each group of four floats is one column, so the position sits at indexes 12 to 14, where the
  // posed drawing reads it.
  return {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, at[0], at[1], at[2], 1};
}

TEST_F(OrderCacheTest, PosedReplayDrawsEachCallOnceForARunOfPoses) {
  OrderCache cache;
  cache.Add(VT_LINE, MakeMesh(gl::LINES, 2), 0, 0, 0, false, false);
  cache.Add(VT_SPHERE, MakeMesh(gl::TRIANGLES, 3), 0, 0, 0, false, true);
  // Moved by 10 along x; turned a quarter about z, doubled and moved to (0, 5, 0).
  const std::vector<std::array<float, 16>> poses = {
      Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}),
      Pose({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {0, 5, 0})};
  // No Replay is needed first: ReplayPosed gathers new entries itself before it decides whether
  // the steps can be drawn for many poses at once.
  cache.ReplayPosed(poses);
  // Two line vertices and three triangle vertices, each under 2 poses, give 4 and 6.
  EXPECT_THAT(Draws(), ElementsAre("DrawArrays(1,0,4)", "DrawArrays(4,0,6)"));
  // The second pose sends x to twice y and then adds 5 to y, so the vertex (1, 0, 0) lands at (0,
  // 7, 0) and (2, 0, 0) at (0, 9, 0).
  EXPECT_THAT(gl.all_drawn_vertices,
              ElementsAre(10, 0, 0, 11, 0, 0, 0, 5, 0, 0, 7, 0,  // the lines, pose by pose
                          10, 0, 0, 11, 0, 0, 12, 0, 0, 0, 5, 0, 0, 7, 0, 0, 9, 0));
  // Six vertices of four components, the colours of the triangle call alone.
  EXPECT_EQ(gl.drawn_colors.size(), 24u);
  EXPECT_EQ(gl.Count("MultMatrixf"), 0);
  EXPECT_EQ(gl.Count("BindBuffer(0)"), 2) << "client arrays are drawn with no buffer";
  EXPECT_EQ(StateApplications(), 2) << "each call's state once, not once a pose";
  EXPECT_EQ(cache.LastPosedCalls(), 2);
  EXPECT_EQ(cache.LastSinglePoses(), 0);
  EXPECT_EQ(cache.LastDrawnVertices(), 10);

  // A run longer than the scratch room is drawn in parts, still in pose order.
  OrderCache one;
  one.Add(VT_SPHERE, MakeMesh(gl::TRIANGLES, 3), 0, 0, 0, false, false);
  // Repeats the vertex limit of the cache's source, which is not visible from here, divided by the
  // 3 vertices of one pose: 131072 / 3 gives 43690. Change the two together.
  const size_t room = (size_t{1} << 17) / 3;
  std::vector<std::array<float, 16>> many;
  // Counts up to and including room, one pose too many for a single draw, so the last pose falls
  // into a second call of 3 vertices. Each pose has its own x, so none is left out as a repeat.
  for (size_t i = 0; i <= room; ++i) {
    many.push_back(Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {static_cast<float>(i), 0, 0}));
  }
  gl.Clear();
  one.ReplayPosed(many);
  EXPECT_THAT(Draws(),
              ElementsAre(fmt::format("DrawArrays(4,0,{})", room * 3), "DrawArrays(4,0,3)"));
  ASSERT_EQ(gl.all_drawn_vertices.size(), (room + 1) * 9);
  // Each pose takes nine floats, and the first is the x of a vertex that began at 0, so it equals
  // the pose's index. This shows that splitting the run kept the order.
  for (size_t i = 0; i <= room; ++i) {
    ASSERT_EQ(gl.all_drawn_vertices[i * 9], static_cast<float>(i)) << i;
  }
}

TEST_F(OrderCacheTest, PosedReplayTakesOnePoseAtATimeWhereARunWouldShow) {
  auto tex = std::make_shared<vantor::Texture>(vantor::Texture::View("virtual", 7, 1, 1));
  const auto shifted = Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0});
  const auto flat = Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {20, 0, 0});  // cannot be inverted
  const auto further = Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {30, 0, 0});
  struct Case {
    const char* name;
    std::function<std::shared_ptr<vantor::Mesh>()> mesh;
    std::vector<std::array<float, 16>> poses;
    std::vector<std::string> draws;
    int singles;
  };
  // In the first three cases both poses are equal and still both drawn, since repeats are looked
  // for only after the batches pass the test for posed drawing. A line loop fails that test
  // because loops laid end to end would be joined to one another. In the last case the flat pose
  // ends the run before it, is replayed alone under its matrix, and a new run starts after it:
  // three draws, one single.
  const Case cases[] = {
      {"translucent colours blend in pose order",
       [] {
         auto m = vantor::NewMesh(gl::LINES);
         for (int i = 0; i < 2; ++i) {
           m->Vertex3f(static_cast<float>(i), 0, 0);
           m->Color4f(1, 1, 1, 0.5f);
         }
         return m;
       },
       {shifted, shifted},
       {"DrawArrays(1,0,2)", "DrawArrays(1,0,2)"},
       2},
      {"a texture",
       [&tex] {
         auto m = MakeMesh(gl::TRIANGLES, 3);
         m->Texture = tex;
         return m;
       },
       {shifted, shifted},
       {"DrawArrays(4,0,3)", "DrawArrays(4,0,3)"},
       2},
      {"a connected kind",
       [] { return MakeMesh(gl::LINE_LOOP, 3); },
       {shifted, shifted},
       {"DrawArrays(2,0,3)", "DrawArrays(2,0,3)"},
       2},
      {"a flat pose between two runs",
       [] { return MakeMesh(gl::LINES, 2); },
       {shifted, flat, further},
       {"DrawArrays(1,0,2)", "DrawArrays(1,0,2)", "DrawArrays(1,0,2)"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderCache cache;
    cache.Add(VT_SPHERE, c.mesh(), 0, 0, 0, false, false);
    gl.Clear();
    cache.ReplayPosed(c.poses);
    EXPECT_THAT(Draws(), ElementsAreArray(c.draws));
    // A pose replayed alone takes one push, one multiply and one pop, while poses drawn in runs
    // leave the matrix stack untouched.
    EXPECT_EQ(gl.Count("MultMatrixf"), c.singles);
    EXPECT_EQ(gl.Count("PushMatrix"), c.singles);
    EXPECT_EQ(gl.Count("PopMatrix"), c.singles);
    EXPECT_EQ(cache.LastSinglePoses(), c.singles);
  }
  // The last case's flat pose is drawn by its matrix between the runs around it, its vertices
  // unmoved.
  EXPECT_THAT(gl.all_drawn_vertices,
              ElementsAre(10, 0, 0, 11, 0, 0, 0, 0, 0, 1, 0, 0, 30, 0, 0, 31, 0, 0));
}

// Turtles standing on one another in one pose would draw the same opaque fragments again: a pose
// equal to an earlier one is left out of the run, wherever it comes, while a pose that differs in
// any bit is drawn. Where the poses blend, every one is drawn.
TEST_F(OrderCacheTest, PosedReplayLeavesOutPosesThatRepeatAnEarlierOne) {
  const auto at = [](float x) { return Pose({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, 0, 0}); };
  auto negativeZero = at(10);
  // Negative zero compares equal to zero as a number but has other bits, and poses are compared
  // byte by byte, so this one counts as new.
  negativeZero[2] = -0.0f;
  OrderCache cache;
  cache.Add(VT_LINE, MakeMesh(gl::LINES, 2), 0, 0, 0, false, false);
  // The first, second and fourth poses are kept and the other three are repeats, so one call draws
  // 3 times 2 vertices.
  cache.ReplayPosed(std::vector{at(10), at(20), at(10), negativeZero, at(20), at(10)});
  EXPECT_THAT(Draws(), ElementsAre("DrawArrays(1,0,6)"));
  EXPECT_THAT(gl.all_drawn_vertices,
              ElementsAre(10, 0, 0, 11, 0, 0, 20, 0, 0, 21, 0, 0, 10, 0, 0, 11, 0, 0));
  EXPECT_EQ(cache.LastRepeatedPoses(), 3);
  EXPECT_EQ(cache.LastDrawnVertices(), 6);

  gl.Clear();
  cache.ReplayPosed(std::vector{at(10)});
  EXPECT_THAT(Draws(), ElementsAre("DrawArrays(1,0,2)")) << "nothing is remembered between calls";
  EXPECT_EQ(cache.LastRepeatedPoses(), 0);

  auto faint = vantor::NewMesh(gl::LINES);
  for (int i = 0; i < 2; ++i) {
    faint->Vertex3f(static_cast<float>(i), 0, 0);
    faint->Color4f(1, 1, 1, 0.5f);
  }
  OrderCache blended;
  blended.Add(VT_LINE, faint, 0, 0, 0, false, false);
  gl.Clear();
  // Half-transparent colours rule out posed drawing, so each pose is replayed alone and the search
  // for repeats, with its counter, is not reached.
  blended.ReplayPosed(std::vector{at(10), at(10), at(10)});
  EXPECT_THAT(Draws(), ElementsAre("DrawArrays(1,0,2)", "DrawArrays(1,0,2)", "DrawArrays(1,0,2)"));
  EXPECT_EQ(blended.LastRepeatedPoses(), 0);
}

TEST_F(OrderCacheTest, BuildJSON) {
  // With no entries the three arrays are still declared, each opened and closed at once.
  OrderCache empty;
  EXPECT_EQ(empty.BuildJSON(),
            "// start of vertex and color data\n"
            "var TRIANGLE_POSITIONS = [\n];\n\n"
            "var VERTEX_COLORS = [\n];\n\n"
            "var VERTEX_NORMALS = [\n];\n");

  OrderCache cache;
  cache.Add(VT_TRIANGLE, MakeMesh(gl::TRIANGLES, 3, 1, 0, 0), 1, 2, 3, false, false);
  // An entry without a mesh adds no row to any of the three arrays, so positions, colours and
  // normals stay in step.
  cache.Add(VT_TRIANGLE, nullptr, 0, 0, 0, false, false);
  EXPECT_EQ(cache.BuildJSON(),
            "// start of vertex and color data\n"
            "var TRIANGLE_POSITIONS = [\n"
            "    [1.000000, 2.000000, 3.000000],\n"
            "    [2.000000, 2.000000, 3.000000],\n"
            "    [3.000000, 2.000000, 3.000000],\n"
            "];\n\n"
            "var VERTEX_COLORS = [\n"
            "    [1.000000, 0.000000, 0.000000, 1.000000],\n"
            "    [1.000000, 0.000000, 0.000000, 1.000000],\n"
            "    [1.000000, 0.000000, 0.000000, 1.000000],\n"
            "];\n\n"
            "var VERTEX_NORMALS = [\n"
            "    [0.000000, 0.000000, 1.000000],\n"
            "    [0.000000, 0.000000, 1.000000],\n"
            "    [0.000000, 0.000000, 1.000000],\n"
            "];\n");
}

TEST_F(OrderCacheTest, BuildFauxGLMeshKeysByColourOrMono) {
  OrderCache cache;
  cache.Add(VT_TRIANGLE, MakeMesh(gl::TRIANGLES, 3, 1, 0, 0), 0, 0, 0, false, false);
  cache.Add(VT_TRIANGLE, MakeMesh(gl::TRIANGLES, 6, 0, 0, 1), 5, 0, 0, false, false);
  cache.Add(VT_TRIANGLE, MakeMesh(gl::TRIANGLES, 3, 1, 0, 0), 0, 0, 0, false, false);
  cache.Add(VT_TRIANGLE, nullptr, 0, 0, 0, false, false);

  // Entries of one colour share a mesh even with another colour between them: the two red entries
  // give 1 + 1 triangles and the six blue vertices give 2.
  auto byColour = cache.BuildFauxGLMesh(false);
  ASSERT_EQ(byColour.size(), 2u);
  // The keys are asserted before they are looked up, because indexing a map with a missing key
  // would insert a null pointer that the next checks dereference.
  ASSERT_TRUE(byColour.contains("ff0000"));
  ASSERT_TRUE(byColour.contains("0000ff"));
  EXPECT_EQ(byColour["ff0000"]->Triangles.size(), 2u);
  ASSERT_EQ(byColour["0000ff"]->Triangles.size(), 2u);
  EXPECT_DOUBLE_EQ(byColour["0000ff"]->Triangles[0].V1.Position[0], 5) << "moved by the offset";

  auto mono = cache.BuildFauxGLMesh(true);
  ASSERT_EQ(mono.size(), 1u);
  ASSERT_TRUE(mono.contains("mono"));
  EXPECT_EQ(mono["mono"]->Triangles.size(), 4u);

  // The mono key is made by the first entry that has a mesh, so an empty cache gives an empty map
  // and not an empty mesh.
  EXPECT_THAT(OrderCache{}.BuildFauxGLMesh(true), IsEmpty());
}

}  // namespace
}  // namespace gq::video
