// bench-deps: gq_kelbrin_video_fauxglrender gq_vantor gq_log gq_encoding_stl gq_core_types
// gq_core_settings The capture renderer's conversion of an order cache into rasteriser meshes, and
// the off-screen drawing of the result at 1024 x 576: many short lines, and many small solids. The
// context is made once per process; its set-up is measured on its own, first. Also the shape
// builders: 1,000 cubes, 1,000 level-2 spheres and 1,000 capped 16-sided cylinders, each set timed
// apart, with the vertices built per second as a counter. Last, whole captures of the capture
// layer: vector records replayed into meshes, converted and drawn (or encoded as STL), as savepng
// and savestl have them done after the world's render pass.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "encoding/stl/stl.h"
#include "kelbrin/video/fauxglrender/cube.h"
#include "kelbrin/video/fauxglrender/flatlayer.h"
#include "kelbrin/video/fauxglrender/ordercache.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/fauxglrender/sphere.h"
#include "kelbrin/video/fauxglrender/stl_groups.h"
#include "log/log.h"
#include "vantor/raster_draw.h"

namespace gq::fauxglrender {
namespace {

// Drives the capture path at several depths with geometry computed from Coord, so that runs stay
// comparable. Lines and Solids fill an order cache directly; BuildFauxGLMesh converts it, Picture
// wraps the result and DrawRaster draws it, with building and drawing timed apart. WalkRecords and
// SolidRecords start one stage earlier, as vector records that Capture and ExportSTL replay
// through a graphics layer inside the timed loop. Quiet runs ahead of the drawing code, because
// the environment has to be set before a context is made.
constexpr int kLines = 200000;
constexpr int kSolids = 1000;
// With kSolids at 1,000 this comes to 320,000 triangles in the picture.
constexpr int kTrianglesEach = 320;

void Quiet() {
  // The last argument 0 keeps a value the caller has already set. Mesa reads this variable when
  // the driver loads, so setting it after the context exists would have no effect.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // Swallows log lines so that they neither mix with the report nor add output time.
  log::SetLogSink([](std::string_view) {});
}

// Deterministic points in [-1, 1].
float Coord(int i, int salt) {
  // The salt shifts the phase, so one index yields a separate value for each use; callers give
  // every axis its own salt. The factor 0.999 keeps results strictly inside the range.
  return static_cast<float>(std::sin(i * 12.9898 + salt * 78.233) * 0.999);
}

// A turtle's walk: short segments (a few pixels each) turning as they go, kept on the picture.
std::shared_ptr<OrderCache> Lines() {
  auto c = NewOrderCache();
  Vec3f p{0, 0, 0};
  for (int i = 0; i < kLines; ++i) {
    const float heading = static_cast<float>(i) * 0.0137f + Coord(i, 1);
    // Under Picture's identity matrix the width of 2 units covers 1,024 pixels, so a step of 0.01
    // is about 5 pixels across or 3 down.
    Vec3f q{p.X + 0.01f * std::cos(heading), p.Y + 0.01f * std::sin(heading), Coord(i, 3) * 0.5f};
    // An end at 0.96 becomes -0.864. The flip comes before the line is added, so that one segment
    // crosses the picture and the walk goes on from the other side.
    if (std::fabs(q.X) > 0.95f) q.X = -q.X * 0.9f;
    if (std::fabs(q.Y) > 0.95f) q.Y = -q.Y * 0.9f;
    // One mesh per segment gives the cache 200,000 separate entries, which is the load that
    // BM_BuildLines measures.
    auto m = NewMesh(LINES);
    m->Line2v(p, q);
    c->Add(1, m, 0, 0, 0, false, false);
    p = q;
  }
  return c;
}

// Each solid a fan of small triangles around its own centre, facing the viewer.
std::shared_ptr<OrderCache> Solids() {
  auto c = NewOrderCache();
  for (int s = 0; s < kSolids; ++s) {
    auto m = NewMesh(TRIANGLES);
    for (int t = 0; t < kTrianglesEach; ++t) {
      const float a0 = 6.2831853f * static_cast<float>(t) / kTrianglesEach;
      // The end angle of one triangle is the start angle of the next, and for t = 319 it is the
      // full circle, so the fan closes.
      const float a1 = 6.2831853f * static_cast<float>(t + 1) / kTrianglesEach;
      const float r = 0.05f;
      m->Triangle3v({0, 0, 0}, {r * std::cos(a0), r * std::sin(a0), 0},
                    {r * std::cos(a1), r * std::sin(a1), 0}, {0, 0, 1});
    }
    m->SetColor(0.2f, 0.6f, 1, 1);
    // The mesh is built around the origin; its place in the picture is passed here, beside the
    // mesh. The factors 0.95 and 0.9 hold the centres inside the clip range.
    c->Add(4, m, Coord(s, 7) * 0.95f, Coord(s, 8) * 0.95f, Coord(s, 9) * 0.9f, false, true);
  }
  return c;
}

vantor::RasterDrawing Picture(const FauxGLMeshes& m) {
  vantor::RasterDrawing d;
  d.Width = 1024;
  d.Height = 576;
  // The identity matrix takes coordinates as clip space, which is why Lines and Solids stay within
  // -1 to 1. Scene replaces both the size and this matrix.
  d.Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  d.Light = {0, 0, 1};
  d.Ambient = {0x50 / 255.0f, 0x50 / 255.0f, 0x50 / 255.0f};
  d.Diffuse = {0xc0 / 255.0f, 0xc0 / 255.0f, 0xc0 / 255.0f};
  d.Background = {0, 0, 0, 255};
  d.Meshes = m.Meshes;
  d.Textures = m.Textures;
  return d;
}

void BM_ContextSetUp(benchmark::State& state) {
  Quiet();
  for (auto _ : state) {
    auto info = vantor::RasterDriverInfo();
    if (!info) {
      state.SkipWithError(info.error().Message.c_str());
    } else {
      state.SetLabel(*info);
    }
  }
}
// Registered first and run once: the context is kept for the process, so a second iteration would
// time a ready one.
BENCHMARK(BM_ContextSetUp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuildLines(benchmark::State& state) {
  Quiet();
  // The cache is filled once, outside the loop; the iterations convert the same entries again and
  // again.
  auto c = Lines();
  for (auto _ : state) benchmark::DoNotOptimize(c->BuildFauxGLMesh(true));
}
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMillisecond);

void BM_DrawLines(benchmark::State& state) {
  Quiet();
  // Conversion is finished before timing starts, so the loop holds the drawing alone.
  const auto d = Picture(Lines()->BuildFauxGLMesh(true));
  for (auto _ : state) {
    auto r = vantor::DrawRaster(d);
    if (!r) state.SkipWithError(r.error().Message.c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DrawLines)->Unit(benchmark::kMillisecond);

void BM_BuildSolids(benchmark::State& state) {
  Quiet();
  auto c = Solids();
  for (auto _ : state) benchmark::DoNotOptimize(c->BuildFauxGLMesh(true));
}
BENCHMARK(BM_BuildSolids)->Unit(benchmark::kMillisecond);

void BM_DrawSolids(benchmark::State& state) {
  Quiet();
  const auto d = Picture(Solids()->BuildFauxGLMesh(true));
  for (auto _ : state) {
    auto r = vantor::DrawRaster(d);
    if (!r) state.SkipWithError(r.error().Message.c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DrawSolids)->Unit(benchmark::kMillisecond);

constexpr int kShapes = 1000;
// Three unit vectors at right angles, with V cross U equal to R. V and U are tilted in the YZ
// plane, so the shapes are not aligned with the axes.
constexpr Vec3f kV{0, 0.6f, 0.8f}, kU{0, -0.8f, 0.6f}, kR{1, 0, 0};

// perRun is the total of one iteration, not of the whole loop: 24,000 vertices over 100 iterations
// in one second would report 2.4 million.
void CountVertices(benchmark::State& state, int64_t perRun) {
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(perRun) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_BuildCubes(benchmark::State& state) {
  std::array<Vec3f, 8> box = {
      {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  std::array<Color4, 8> colours;
  int64_t built = 0;
  for (auto _ : state) {
    // Reset per iteration, so after the loop it holds the vertices of one set of kShapes, as
    // CountVertices expects.
    built = 0;
    for (int i = 0; i < kShapes; ++i) {
      // Moving one corner gives each cube in the set different input.
      box[0].X = Coord(i, 1);
      auto m = GetCubeAsQuadsVC(false, box, {1, 1}, {1, 1}, {1, 1}, false, colours);
      built += m->vertexCount;
      benchmark::DoNotOptimize(m);
    }
  }
  CountVertices(state, built);
}
BENCHMARK(BM_BuildCubes)->Unit(benchmark::kMillisecond);

void BM_BuildSpheres(benchmark::State& state) {
  // Comes before the sphere builder is fetched; Capture and ExportSTL likewise call it before they
  // make their layer.
  InitFauxGLRender();
  const SphereBuilder& level2 = sphereBuilder(2);
  int64_t built = 0;
  for (auto _ : state) {
    built = 0;
    for (int i = 0; i < kShapes; ++i) {
      // Coord stays inside -1 to 1, so the varied argument lies between 0.001 and 1.999 and never
      // reaches zero.
      auto m = level2.MeshTriangles(1 + Coord(i, 2), 1, kV, kU, kR, false);
      built += m->vertexCount;
      benchmark::DoNotOptimize(m);
    }
  }
  CountVertices(state, built);
}
BENCHMARK(BM_BuildSpheres)->Unit(benchmark::kMillisecond);

void BM_BuildCylinders(benchmark::State& state) {
  int64_t built = 0;
  for (auto _ : state) {
    built = 0;
    for (int i = 0; i < kShapes; ++i) {
      auto m = GetConeAsMesh(nullptr, false, 1, 1, 16, 16, 2 + Coord(i, 3), 1, 1, true, kV, kU, kR,
                             types::VectorType{}, false, {1, 0, 0, 1}, {0, 0, 1, 1}, {});
      built += m->vertexCount;
      benchmark::DoNotOptimize(m);
    }
  }
  CountVertices(state, built);
}
BENCHMARK(BM_BuildCylinders)->Unit(benchmark::kMillisecond);

// ---- whole captures through the capture layer ----

types::VectorPtr Record(types::VectorType t, std::initializer_list<std::array<float, 3>> pts) {
  // Coordinates are kept as three parallel arrays: point k is X[k], Y[k], Z[k], in the order the
  // caller lists them.
  auto v = std::make_shared<types::Vector>();
  v->Type = t;
  v->RGBA = {0.2f, 0.6f, 1, 1};
  v->RGBA2 = {1, 0.6f, 0.2f, 1};
  for (const auto& p : pts) {
    v->X.push_back(p[0]);
    v->Y.push_back(p[1]);
    v->Z.push_back(p[2]);
  }
  return v;
}

// A walk of n short segments in world units, as turtle lines are recorded.
VectorSet WalkRecords(int n) {
  // The same walk as in Lines with the same salts, but with steps of 3 units and turning points at
  // 400 and 250: an x of 401 becomes -360.9.
  VectorSet set;
  auto& list = set[types::VT_LINE];
  std::array<float, 3> p{0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const float heading = static_cast<float>(i) * 0.0137f + Coord(i, 1);
    std::array<float, 3> q{p[0] + 3 * std::cos(heading), p[1] + 3 * std::sin(heading),
                           Coord(i, 3) * 50};
    if (std::fabs(q[0]) > 400) q[0] = -q[0] * 0.9f;
    if (std::fabs(q[1]) > 250) q[1] = -q[1] * 0.9f;
    list.push_back(Record(types::VT_LINE, {p, q}));
    p = q;
  }
  return set;
}

// n solids spread over the view: cubes, spheres and capped cylinders in turn (or only spheres).
VectorSet SolidRecords(int n, bool spheresOnly) {
  VectorSet set;
  for (int s = 0; s < n; ++s) {
    const float x = Coord(s, 7) * 400, y = Coord(s, 8) * 230, z = Coord(s, 9) * 100;
    // For n = 1,000 the turns give 334 cubes, 333 spheres and 333 cylinders.
    const int kind = spheresOnly ? 1 : s % 3;
    if (kind == 0) {
      const float h = 5;
      set[types::VT_CUBE].push_back(Record(types::VT_CUBE, {{x - h, y - h, z - h},
                                                            {x + h, y - h, z - h},
                                                            {x - h, y + h, z - h},
                                                            {x + h, y + h, z - h},
                                                            {x - h, y - h, z + h},
                                                            {x + h, y - h, z + h},
                                                            {x - h, y + h, z + h},
                                                            {x + h, y + h, z + h}}));
    } else if (kind == 1) {
      // The two records order their triples differently: here the numbers 6, 1, 2 come straight
      // after the centre and the three axes last, while the cylinder has its axes second and its
      // numbers at the end.
      set[types::VT_SPHERE].push_back(
          Record(types::VT_SPHERE, {{x, y, z}, {6, 1, 2}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}));
    } else {
      set[types::VT_CYLINDER].push_back(
          Record(types::VT_CYLINDER,
                 {{x, y, z}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {4, 16, 10}, {1, 1, 0}}));
    }
  }
  return set;
}

// Looks down from 800 units above the origin, as the home camera does.
vantor::RasterDrawing Scene(const FauxGLMeshes& m, int w, int h) {
  vantor::RasterDrawing d = Picture(m);
  d.Width = w;
  d.Height = h;
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  // A half angle of 30 degrees gives f = 1.732. From 800 units away the view reaches about 462
  // units up and down and 821 to each side at 16:9, so the walk's limits of 400 and 250 fit
  // inside.
  const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
  // Near and far planes; solids with z between -100 and 100 lie 700 to 900 units from the eye,
  // well between them.
  const float n = 12, fa = 30000;
  // Perspective times a view that moves the scene 800 units away along -z.
  d.Matrix = {f / aspect,
              0,
              0,
              0,
              0,
              f,
              0,
              0,
              0,
              0,
              (fa + n) / (n - fa),
              -1,
              0,
              0,
              (2 * fa * n) / (n - fa) - 800 * (fa + n) / (n - fa),
              800};
  return d;
}

void Capture(benchmark::State& state, const VectorSet& set, int w, int h) {
  Quiet();
  InitFauxGLRender();
  // The layer is made once and reused, so its construction is not part of the measured time.
  auto layer =
      NewGraphicsLayer(w, h, static_cast<float>(w), static_cast<float>(h), kLFVector, nullptr);
  for (auto _ : state) {
    // Both the layer and its mesh cache are reset before the replay, so an iteration does not
    // start with meshes left by the last one.
    layer->Invalidate();
    layer->meshCache->Empty();
    layer->DrawVectorData(false, set, false, nullptr);
    const auto d = Scene(layer->GetMeshes(false), w, h);
    auto r = vantor::DrawRaster(d);
    if (!r) state.SkipWithError(r.error().Message.c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_CaptureSegments200k(benchmark::State& state) {
  // The records are built as an argument, before Capture is entered, so making them is not timed.
  Capture(state, WalkRecords(200000), 1024, 576);
}
BENCHMARK(BM_CaptureSegments200k)->Unit(benchmark::kMillisecond);

void BM_CaptureSolids1k(benchmark::State& state) {
  Capture(state, SolidRecords(1000, false), 1024, 576);
}
BENCHMARK(BM_CaptureSolids1k)->Unit(benchmark::kMillisecond);

void BM_CaptureSegments10kFullHD(benchmark::State& state) {
  // This size has about 3.5 times the pixels of 1024 x 576, with a twentieth of the segments of
  // the larger walk.
  Capture(state, WalkRecords(10000), 1920, 1080);
}
BENCHMARK(BM_CaptureSegments10kFullHD)->Unit(benchmark::kMillisecond);

void BM_CaptureSpheres1kFullHD(benchmark::State& state) {
  Capture(state, SolidRecords(1000, true), 1920, 1080);
}
BENCHMARK(BM_CaptureSpheres1kFullHD)->Unit(benchmark::kMillisecond);

// The STL side: replay, one group for all, converted entry by entry, as binary STL.
void ExportSTL(benchmark::State& state, const VectorSet& set) {
  Quiet();
  InitFauxGLRender();
  auto layer = NewGraphicsLayer(1024, 576, 1024, 576, kLFVector, nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    layer->Invalidate();
    layer->meshCache->Empty();
    layer->DrawVectorData(false, set, false, nullptr);
    for (const auto& [key, stl] : BuildSTLMeshes(*layer->meshCache, true)) {
      auto out = encoding::EncodeSTL(stl);
      // A failed encoding counts as 0 bytes. The value is overwritten on each pass, so the counter
      // shows the last encoding, not a sum.
      bytes = out ? out->size() : 0;
      benchmark::DoNotOptimize(out);
    }
  }
  // Binary STL takes 84 bytes plus 50 per triangle, so 1,000 triangles would show as 50,084.
  state.counters["stl_bytes"] = static_cast<double>(bytes);
}

void BM_ExportSolids(benchmark::State& state) {
  // range(0) is the number given to Arg below, so this body runs once with 1,000 solids and once
  // with 10,000.
  ExportSTL(state, SolidRecords(static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_ExportSolids)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ExportSpheres40k(benchmark::State& state) { ExportSTL(state, SolidRecords(40000, true)); }
// A single iteration, so the reported time is one sample and not an average.
BENCHMARK(BM_ExportSpheres40k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace gq::fauxglrender
