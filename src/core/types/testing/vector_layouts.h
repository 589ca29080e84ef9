#pragma once
// The coordinate layouts of the parameter vectors: where a round solid, an arc or a ring keeps
// the turtle's frame and each of its parameters. The machine side fills these slots and the
// window side's mesh builders read them; both sides' tests check against this one table.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/types/world/vector.h"

namespace gq::types::layouts {

struct VectorLayout {
  VectorType Kind;
  std::string_view Variant;  // empty, or the producer when one kind has two layouts
  size_t Floats;             // length of the flat coordinate list
  // First slot of the position, the forward, the up and the right axis.
  size_t Position, Forward, Up, Right;
  size_t FirstParam;                     // slot of Params[0]
  std::vector<std::string_view> Params;  // one name per slot; "0" marks a slot that is always 0
};

inline const std::vector<VectorLayout>& ParameterLayouts() {
  static const std::vector<VectorLayout> table = {
      {VT_SPHERE, "", 15, 0, 6, 9, 12, 3, {"radius", "stretch", "iterations"}},
      {VT_CYLINDER,
       "",
       18,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sides", "length", "stretch1", "stretch2", "0"}},
      {VT_TUBE, "", 18, 0, 3, 6, 9, 12, {"radius", "sides", "length", "stretch1", "stretch2", "0"}},
      {VT_SLICE, "", 18, 0, 3, 6, 9, 12, {"radius", "sides", "length", "angle", "stretch", "0"}},
      {VT_PIPESLICE,
       "",
       18,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sides", "length", "angle", "stretch", "0"}},
      {VT_CONE,
       "",
       21,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sides", "length", "radius2", "actualSides", "stretch1", "stretch2", "0", "0"}},
      {VT_FUNNEL,
       "",
       21,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sides", "length", "radius2", "actualSides", "stretch1", "stretch2", "0", "0"}},
      {VT_TORUS,
       "",
       21,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sides", "rings", "radius2", "sidesCutoff", "rStart", "rEnd", "zStretch", "dir"}},
      {VT_TORUSPIPE,
       "",
       21,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sides", "rings", "radius2", "sidesCutoff", "rStart", "rEnd", "zStretch", "dir"}},
      {VT_STACKSPHERE,
       "",
       24,
       0,
       3,
       6,
       9,
       12,
       {"radius", "sectors", "stacks", "min", "max", "stretch", "stretchAxis", "actualSectors",
        "capped", "minSect", "maxSect", "multiColour"}},
      {VT_RING,
       "",
       21,
       0,
       3,
       6,
       9,
       12,
       {"radiusInner", "radiusOuter", "sectors", "endAngle", "0", "stretch", "startAngle", "0",
        "0"}},
      {VT_RING,
       "mark arc",
       18,
       0,
       3,
       6,
       9,
       12,
       {"radiusInner", "radiusOuter", "totalSectors", "sectorCount", "dir", "one"}},
      {VT_POLY, "", 15, 0, 3, 6, 9, 12, {"size", "sides", "skew"}},
      {VT_LINEPOLY, "", 15, 0, 3, 6, 9, 12, {"size", "sides", "skew"}},
      {VT_POLYHEDRON, "", 15, 0, 3, 6, 9, 12, {"size", "sides", "skew"}},
      {VT_CIRCLE, "", 15, 0, 3, 6, 9, 12, {"radius1", "radius2", "radius1again"}},
      {VT_LINECIRCLE, "", 15, 0, 3, 6, 9, 12, {"radius1", "radius2", "radius1again"}},
      {VT_ARC, "", 18, 0, 3, 6, 9, 12, {"radius", "angle", "dir", "fullAngle", "segments", "0"}},
      {VT_LINEARC,
       "",
       18,
       0,
       3,
       6,
       9,
       12,
       {"radius", "angle", "dir", "fullAngle", "segments", "0"}},
  };
  return table;
}

// The layout of a kind (and variant); none when the kind has no parameter layout.
inline const VectorLayout* LayoutOf(VectorType kind, std::string_view variant = "") {
  for (const auto& l : ParameterLayouts()) {
    if (l.Kind == kind && l.Variant == variant) return &l;
  }
  return nullptr;
}

// The slot of a named parameter; Floats when the layout has no such name.
inline size_t SlotOf(const VectorLayout& l, std::string_view name) {
  for (size_t i = 0; i < l.Params.size(); ++i) {
    if (l.Params[i] == name) return l.FirstParam + i;
  }
  return l.Floats;
}

// The flat coordinate list of a vector, x, y and z of each point.
inline std::vector<float> Flat(const Vector& v) {
  std::vector<float> out;
  for (size_t i = 0; i < v.X.size(); ++i) {
    out.push_back(v.X[i]);
    out.push_back(v.Y[i]);
    out.push_back(v.Z[i]);
  }
  return out;
}

}  // namespace gq::types::layouts
