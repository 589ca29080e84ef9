/*
 * Serialises a triangle mesh into a string that is allocated at its full size and then filled by
 * absolute offset. EncodeSTL checks the vertex count first, since the loop reads three vertices
 * per triangle without further checks.
 */
#include "encoding/stl/stl.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace gq::encoding {
namespace {

// Shifting makes the bytes little-endian on any host: 0x01020304 is stored as 04 03 02 01. The
// string must already reach at + 4.
void PutU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutFloat(std::string& out, size_t at, float f) { PutU32(out, at, std::bit_cast<uint32_t>(f)); }

}  // namespace

Result<std::string> EncodeSTL(const STLMesh& mesh) {
  if (mesh.Vertices.size() % 3 != 0) return Fail("mesh is not made of triangles");
  const size_t count = mesh.Triangles();
  if (count > std::numeric_limits<uint32_t>::max()) return Fail("mesh has too many triangles");
  std::string out(kSTLHeaderBytes + kSTLTriangleBytes * count, '\0');
  PutU32(out, 80, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const auto& a = mesh.Vertices[3 * i];
    const auto& b = mesh.Vertices[3 * i + 1];
    const auto& c = mesh.Vertices[3 * i + 2];
    // The braces widen to double before the subtraction, not after it.
    const double u[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
    const double v[3] = {double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero length would divide by zero, and a NaN or infinite one has no direction.
    for (double& x : n) x = len > 0 && std::isfinite(len) ? x / len : 0;
    // Triangle 1 starts at 84 + 50 = 134, its corners at 146, 158 and 170.
    const size_t at = kSTLHeaderBytes + kSTLTriangleBytes * i;
    for (int k = 0; k < 3; ++k)
      PutFloat(out, at + 4 * static_cast<size_t>(k), static_cast<float>(n[k]));
    const std::array<float, 3>* corners[3] = {&a, &b, &c};
    for (int p = 0; p < 3; ++p) {
      for (int k = 0; k < 3; ++k) {
        PutFloat(out, at + 12 + 12 * static_cast<size_t>(p) + 4 * static_cast<size_t>(k),
                 (*corners[p])[k]);
      }
    }
    // The attribute count stays zero.
  }
  return out;
}

}  // namespace gq::encoding
