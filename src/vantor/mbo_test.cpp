/*
 * Checks the numbered objects through Count, and their batches through a recording GL that lists
 * calls as text. The flush test runs as one sequence on a single object, so each expected count
 * depends on the sends before it and on the last ResetCount.
 */
#include "vantor/mbo.h"

#include <gtest/gtest.h>

#include "vantor/mesh.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::vantor {
namespace {

Mesh Points(int n) {
  Mesh m(gl::POINTS);
  for (int i = 0; i < n; ++i) m.Vertex3f(0, 0, 0);
  return m;
}

TEST(MBOManager, GrowsOnDemand) {
  struct Case {
    int64_t w, h, per;
    int64_t count;
  };
  // 100 × 100 × 36 = 360000 vertices spill into a second object, 3600 fit in one, and a zero width
  // or an overflowing product makes none.
  for (const Case& k : {Case{100, 100, 36, 2}, Case{10, 10, 36, 1}, Case{0, 10, 36, 0},
                        Case{1LL << 40, 1LL << 40, 36, 0}}) {
    MBOManager m;
    m.EnsureCapacity(k.w, k.h, k.per);
    EXPECT_EQ(m.Count, k.count) << k.w;
  }
  MBOManager m;
  auto* third = m.MBO(3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(m.Count, 4);
  EXPECT_EQ(m.MBO(1), m.MBO(1));
  EXPECT_EQ(m.Count, 4);
  EXPECT_EQ(m.MBO(-1), nullptr);
  m.EnsureCapacity(10, 10, 36);  // never removes
  EXPECT_EQ(m.Count, 4);
  m.Free();
  EXPECT_EQ(m.Count, 0);
}

TEST(MeshBufferObject, SendKeepsTheBatchAndCounts) {
  RecordingGL gl;
  ScopedGL scoped(&gl);
  MeshBufferObject o;
  // Nothing has been appended, so Send makes no GL call and is not counted.
  o.Send(false);
  EXPECT_TRUE(gl.calls.empty());
  EXPECT_EQ(o.GetFlushCount(), 0);

  o.Begin(gl::POINTS);
  ASSERT_TRUE(o.Draw(0, 0, 0, Points(5)));
  o.Send(false);
  o.Send(true);
  EXPECT_EQ(gl.Count("DrawArrays(0,0,5)"), 2);
  EXPECT_EQ(gl.Count("Flush()"), 2);
  EXPECT_EQ(o.GetFlushCount(), 2);

  // An overflow inside Draw sends by itself, so the frame's count goes above 1.
  o.ResetCount();
  o.Begin(gl::POINTS);
  ASSERT_TRUE(o.Draw(0, 0, 0, Points(MAX_MESH_VERTICES - 1)));
  // Room for one vertex is left, and a mesh that would fill the batch exactly already sends it:
  // one flush here, one in the Send below.
  ASSERT_TRUE(o.Draw(0, 0, 0, Points(1)));
  o.Send(false);
  EXPECT_EQ(o.GetFlushCount(), 2);
  // A change of kind sends too.
  ASSERT_TRUE(o.Draw(0, 0, 0, Mesh(gl::LINES)));
  // The empty line mesh adds no vertices, yet its kind makes Overflow send the point left in the
  // batch.
  EXPECT_EQ(o.GetFlushCount(), 3);
  EXPECT_EQ(o.Batch().ObjectType, gl::LINES);

  Mesh ints(gl::LINES);
  ints.Vertex3i(1, 2, 3);
  ints.Vertex3i(1, 2, 3);
  // The batch is empty since the change of kind, so it can take integer vertices now.
  ASSERT_TRUE(o.Draw(0, 0, 0, ints));
  try {
    (void)o.Draw(0, 0, 0, Points(1));
    FAIL() << "mixing must abort";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "mbo. cannot mix INT and FLOAT types for vertices");
  }
}

TEST(MeshBufferObject, SubstituteTexCoordsNeverReadPastTheirList) {
  RecordingGL gl;
  ScopedGL scoped(&gl);
  MeshBufferObject o;
  o.Begin(gl::TRIANGLES);
  Mesh m(gl::TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    m.Vertex3f(0, 0, 0);
    m.TexCoord2f(9, 9);
  }
  const std::vector<float> tc = {0.5f, 0.25f};  // one pair for three vertices
  ASSERT_TRUE(o.DrawWithTexCoords(0, 0, 0, m, tc));
  EXPECT_EQ(o.Batch().TexCoordCount, 3u);
  // Two floats per vertex, so t()[2] below belongs to vertex 1.
  EXPECT_EQ(o.Batch().t()[0], 0.5f);
  EXPECT_EQ(o.Batch().t()[2], 0.0f);  // the missing pairs take the default
}

}  // namespace
}  // namespace gq::vantor
