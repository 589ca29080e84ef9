/*
 * Checks EncodeSTL by decoding its output at fixed offsets with U32At and FloatAt, which share no
 * code with the encoder. The cases are an empty mesh, three triangles read back in full, and a
 * vertex count that is not a multiple of three.
 */
#include "encoding/stl/stl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace gq::encoding {
namespace {

// Starts at the highest byte, at + 3. The cast to uint8_t keeps a negative char from spreading its
// sign into the upper bits.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

float FloatAt(const std::string& s, size_t at) {
  const uint32_t bits = U32At(s, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(EncodeSTL, EmptyMeshIsHeaderAndZeroCount) {
  auto bytes = EncodeSTL({});
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 84u);
  EXPECT_EQ(*bytes, std::string(84, '\0'));
}

TEST(EncodeSTL, TrianglesReadBackFieldByField) {
  STLMesh mesh;
  // Counter-clockwise in the xy plane (normal +z), then one in the xz plane scaled up (normal +y),
  // then a degenerate one.
  mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 5},
                   {5, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  auto bytes = EncodeSTL(mesh);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 84u + 3 * 50u);
  EXPECT_EQ(bytes->substr(0, 80), std::string(80, '\0'));
  EXPECT_EQ(U32At(*bytes, 80), 3u);
  // The second triangle has u = (0,0,5) and v = (5,0,0), whose cross product (0,25,0) over its
  // length 25 is +y.
  const float normals[3][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = 84 + 50 * i;
    for (size_t k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(FloatAt(*bytes, at + 4 * k), normals[i][k]) << i << k;
    for (size_t p = 0; p < 3; ++p) {
      for (size_t k = 0; k < 3; ++k) {
        // Positions are stored unchanged, so they must match exactly.
        EXPECT_EQ(FloatAt(*bytes, at + 12 + 12 * p + 4 * k), mesh.Vertices[3 * i + p][k])
            << i << p << k;
      }
    }
    EXPECT_EQ((*bytes)[at + 48], '\0');
    EXPECT_EQ((*bytes)[at + 49], '\0');
  }
}

TEST(EncodeSTL, RefusesLooseVertices) {
  STLMesh mesh;
  mesh.Vertices = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(EncodeSTL(mesh).has_value());
}

}  // namespace
}  // namespace gq::encoding
