#pragma once
// The points of an arc with a colour per point, as the graded arc builders make them.

#include <vector>

namespace gq::shapes {

template <class V, class C>
struct ArcPoints {
  std::vector<V> Points;
  std::vector<C> Colors;
};

}  // namespace gq::shapes
