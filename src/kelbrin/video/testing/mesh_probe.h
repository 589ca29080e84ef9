/*
 * Turns the flat float lists of a mesh into vectors and colours, and compares those within a
 * tolerance for gtest. A test picks an element by index with one of the readers and passes it to
 * Near, whose failure text shows both values.
 */
#pragma once
// Reading meshes back in tests: a vertex, normal or colour by index, and near-equality.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vantor/mesh.h"

namespace gq::video::probe {

// Unit vectors along +y, +z and +x; kV × kU = kR.
inline constexpr vantor::Vec3f kV{0, 1, 0}, kU{0, 0, 1}, kR{1, 0, 0};
inline constexpr vantor::Color4 kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Three floats per vertex, so index 2 reads elements 6, 7 and 8. The caller keeps i below a third
// of the list's length.
inline vantor::Vec3f VertexAt(const vantor::Mesh& m, int i) {
  const auto& v = m.Vertices();
  return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}
inline vantor::Vec3f NormalAt(const vantor::Mesh& m, int i) {
  const auto& v = m.Normals();
  return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}
inline vantor::Color4 ColorAt(const vantor::Mesh& m, int i) {
  const auto& v = m.Colors();
  return {v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]};
}

// The tolerance applies to each component alone. A NaN fails every comparison, so it is never near
// anything, itself included.
inline ::testing::AssertionResult Near(vantor::Vec3f got, vantor::Vec3f want, float eps = 1e-3f) {
  if (std::fabs(got.X - want.X) <= eps && std::fabs(got.Y - want.Y) <= eps &&
      std::fabs(got.Z - want.Z) <= eps) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << got.X << ", " << got.Y << ", " << got.Z << ") is not near (" << want.X << ", "
         << want.Y << ", " << want.Z << ")";
}
inline ::testing::AssertionResult Near(vantor::Color4 got, vantor::Color4 want, float eps = 1e-3f) {
  if (std::fabs(got.R - want.R) <= eps && std::fabs(got.G - want.G) <= eps &&
      std::fabs(got.B - want.B) <= eps && std::fabs(got.A - want.A) <= eps) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << got.R << ", " << got.G << ", " << got.B << ", " << got.A << ") is not near ("
         << want.R << ", " << want.G << ", " << want.B << ", " << want.A << ")";
}

// Every component of every list is a finite number.
inline bool AllFinite(const vantor::Mesh& m) {
  // An empty list passes.
  for (const auto* l : {&m.Vertices(), &m.Normals(), &m.Colors()}) {
    for (float f : *l) {
      if (!std::isfinite(f)) return false;
    }
  }
  return true;
}

}  // namespace gq::video::probe
