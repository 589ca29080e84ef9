/*
 * Makes a box through the shared shape template and flat rectangles from small constant tables.
 * The three rectangle variants differ just in the six texture pairs they hand to one common
 * builder, which scales the unit corners and writes a new mesh.
 */
#include "kelbrin/video/mesh_planes.h"

#include <array>

#include "kelbrin/video/mesh_sink.h"
#include "kelbrin/video/shapes/corners.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"

namespace gq::video {
namespace {

using Triple = std::array<float, 3>;
using Pair = std::array<float, 2>;

// Two counter-clockwise triangles seen from +z, sharing the diagonal from (1, 1) to (-1, -1). The
// texture tables are indexed in step with this one.
constexpr std::array<Triple, 6> planeVertices = {{
    {1, 1, 1},
    {-1, 1, 1},
    {-1, -1, 1},
    {-1, -1, 1},
    {1, -1, 1},
    {1, 1, 1},
}};
constexpr Triple planeNormal = {0, 0, 1};
constexpr std::array<Pair, 6> planeTexcoords = {{
    {1, 1},
    {0, 1},
    {0, 0},
    {0, 0},
    {1, 0},
    {1, 1},
}};
constexpr std::array<Pair, 6> planeTexcoordsInv = {{
    {1, 0},
    {0, 0},
    {0, 1},
    {0, 1},
    {1, 1},
    {1, 0},
}};

// Writes one entry to each attribute list per vertex, which keeps the lists the same length.
void AppendVertex(vantor::Mesh& m, float x, float y, float z, const Triple& n, float s, float t) {
  m.Vertex3f(x, y, z);
  m.Normal3f(n[0], n[1], n[2]);
  m.TexCoord2f(s, t);
  m.Color4f(1, 1, 1, 1);
}

std::shared_ptr<vantor::Mesh> Plane(float w, float h, const std::array<Pair, 6>& tc) {
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  // The table runs from -1 to 1, so half the size is the factor: a width of 4 gives x = -2 and 2.
  const float hw = 0.5f * w;
  const float hh = 0.5f * h;
  for (size_t i = 0; i < planeVertices.size(); ++i) {
    const Triple& p = planeVertices[i];
    // The factor of zero flattens the table's z of 1 into the plane z = 0.
    AppendVertex(*m, p[0] * hw, p[1] * hh, p[2] * 0.0f, planeNormal, tc[i][0], tc[i][1]);
  }
  return m;
}

}  // namespace

std::shared_ptr<vantor::Mesh> GetCubeAsTriangles(float w, float h, float d) {
  return shapes::Box<WindowSink>(w, h, d);
}

std::shared_ptr<vantor::Mesh> GetPlaneAsTriangles(float w, float h) {
  return Plane(w, h, planeTexcoords);
}

std::shared_ptr<vantor::Mesh> GetPlaneAsTrianglesInv(float w, float h) {
  return Plane(w, h, planeTexcoordsInv);
}

std::shared_ptr<vantor::Mesh> GetPlaneAsTrianglesCustomTC(float w, float h,
                                                          std::span<const float> tc) {
  if (tc.size() < 4) return GetPlaneAsTriangles(w, h);
  const float s0 = tc[0], t0 = tc[1], s1 = tc[2], t1 = tc[3];
  std::array<Pair, 6> custom{};
  for (size_t i = 0; i < planeTexcoords.size(); ++i) {
    // The standard coordinates serve as selectors: 0 picks the low bound and 1 the high one, so
    // (1, 0) becomes (s1, t0). The exact comparison works because the table holds exact zeros and
    // ones.
    custom[i] = {planeTexcoords[i][0] == 0 ? s0 : s1, planeTexcoords[i][1] == 0 ? t0 : t1};
  }
  return Plane(w, h, custom);
}

}  // namespace gq::video
