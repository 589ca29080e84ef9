#pragma once
// Test helpers: compare a capture mesh with a window mesh bit for bit, and run code inside an
// STL export.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "vantor/mesh.h"

namespace gq::fauxglrender::testing_util {

inline vantor::Vec3f L(Vec3f p) { return {p.X, p.Y, p.Z}; }
inline vantor::Color4 L(Color4 c) { return {c.R, c.G, c.B, c.A}; }

// Equal bit for bit, or both not-a-number; without zeroSigns +0 and -0 count as equal.
inline bool SameFloat(float a, float b, bool zeroSigns = true) {
  if (std::isnan(a) && std::isnan(b)) return true;
  if (!zeroSigns && a == 0 && b == 0) return true;
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

inline ::testing::AssertionResult SameList(const char* what, const std::vector<float>& got,
                                           const std::vector<float>& want, bool zeroSigns = true) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure()
           << what << ": " << got.size() << " entries, want " << want.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (!SameFloat(got[i], want[i], zeroSigns))
      return ::testing::AssertionFailure()
             << what << "[" << i << "] = " << got[i] << ", want " << want[i];
  return ::testing::AssertionSuccess();
}

// Positions, normals, colours and (unless told not to) texture coordinates, and the vertex count.
// Without normalZeroSigns the normals may differ in the sign of a zero.
inline ::testing::AssertionResult SameMesh(const Mesh& got, const vantor::Mesh& want,
                                           bool texcoords = true, bool normalZeroSigns = true) {
  if (got.Type() != want.Type())
    return ::testing::AssertionFailure() << "kind " << got.Type() << ", want " << want.Type();
  if (got.vertexCount != want.VertexCount())
    return ::testing::AssertionFailure()
           << got.vertexCount << " vertices, want " << want.VertexCount();
  if (auto r = SameList("positions", got.vertices, want.Vertices()); !r) return r;
  if (auto r = SameList("normals", got.normals, want.Normals(), normalZeroSigns); !r) return r;
  if (auto r = SameList("colours", got.colors, want.Colors()); !r) return r;
  if (!texcoords) return ::testing::AssertionSuccess();
  return SameList("texcoords", got.texcoords, want.TexCoords());
}

// Sets STLInProgress and STLBacking for its lifetime.
class StlExport {
 public:
  StlExport(bool inProgress, bool backing)
      : oldIn_(settings::STLInProgress.load()), oldBack_(settings::STLBacking.load()) {
    settings::STLInProgress = inProgress;
    settings::STLBacking = backing;
  }
  ~StlExport() {
    settings::STLInProgress = oldIn_;
    settings::STLBacking = oldBack_;
  }
  StlExport(const StlExport&) = delete;
  StlExport& operator=(const StlExport&) = delete;

 private:
  bool oldIn_, oldBack_;
};

}  // namespace gq::fauxglrender::testing_util
