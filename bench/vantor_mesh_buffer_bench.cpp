// bench-deps: gq_vantor fmt::fmt
// The per-frame cost of copying many small meshes into the shared batch, as the scene does for
// every turtle line.
#include <benchmark/benchmark.h>

#include <vector>

#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::vantor {
namespace {

// Times the trip of prepared meshes through the shared batch: Begin opens it for one primitive
// type, each mesh is copied in at its own offset, and Flush hands the batch to GL. The meshes are
// built before the loop, and a recording GL takes the place of a real context. It is cleared on
// each pass so that recorded calls do not pile up.
void BM_LinesIntoBatch(benchmark::State& state) {
  RecordingGL gl;
  ScopedGL scoped(&gl);
  std::vector<Mesh> meshes;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    Mesh m(gl::LINES);
    m.Line2v({0, 0, 0}, {1, static_cast<float>(i), 0});
    meshes.push_back(std::move(m));
  }
  for (auto _ : state) {
    MeshBuffer_Begin(gl::LINES);
    for (int i = 0; i < count; ++i)
      meshes[static_cast<size_t>(i)].DrawWithMeshBuffer(static_cast<float>(i), 0, 0);
    MeshBuffer_Flush();
    gl.Clear();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LinesIntoBatch)->Arg(1000)->Arg(300000);

void BM_TrianglesIntoBatch(benchmark::State& state) {
  RecordingGL gl;
  ScopedGL scoped(&gl);
  Mesh cube(gl::TRIANGLES);
  // The same quad is added six times instead of six different faces; the copying cost depends on
  // the amount of mesh data, not on its shape.
  for (int f = 0; f < 6; ++f)
    cube.Quad4v4WallC({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, 1, 1, 0, 0, false,
                      false, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1});
  for (auto _ : state) {
    MeshBuffer_Begin(gl::TRIANGLES);
    for (int i = 0; i < 10000; ++i) cube.DrawWithMeshBuffer(static_cast<float>(i), 0, 0);
    MeshBuffer_Flush();
    gl.Clear();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TrianglesIntoBatch);

}  // namespace
}  // namespace gq::vantor
