#pragma once
// Binary STL: an 80-byte header of zeros, the triangle count as a little-endian 32-bit number,
// then 50 bytes per triangle (normal, three vertices as little-endian 32-bit floats, and a zero
// attribute count).

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::encoding {

// Triangles as vertex positions, three to a triangle, in the order they are written.
struct STLMesh {
  std::vector<std::array<float, 3>> Vertices;
  size_t Triangles() const { return Vertices.size() / 3; }
};

inline constexpr size_t kSTLHeaderBytes = 84;
inline constexpr size_t kSTLTriangleBytes = 50;

// The mesh as binary STL. Each normal is the normalised cross product (b - a) x (c - a) taken in
// double precision; a degenerate triangle gets a zero normal. Fails when the vertex count is not
// a multiple of three or the triangles do not fit the 32-bit count.
Result<std::string> EncodeSTL(const STLMesh& mesh);

}  // namespace gq::encoding
