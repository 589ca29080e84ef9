// Regular and stretched polyhedra built from triangle lists.
#include "kelbrin/video/fauxglrender/capture_sink.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/shapes/polyhedra.h"

namespace gq::fauxglrender {

PolyPoints polygon(PolyPoints& polyPoints, float size, bool reverse) {
  return shapes::Polygon(polyPoints, size, reverse);
}

// This and the two functions below match the VertexGenerator signature, so they can be passed by
// name to GetPolyhedronAsMesh.
PolyPoints tetrahedronVertices(float size, float skew) {
  return shapes::Tetrahedron<Vec3f>(size, skew);
}

PolyPoints octahedronVertices(float size, float skew) {
  return shapes::Octahedron<Vec3f>(size, skew);
}

PolyPoints dodecahedronVertices(float size, float skew) {
  return shapes::Dodecahedron<Vec3f>(size, skew);
}

std::shared_ptr<Mesh> GetPolyhedronAsMesh(bool twosided, float length, float skew,
                                          VertexGenerator vf, Vec3f v, Vec3f u, Vec3f r,
                                          types::VectorType, bool invert) {
  // A null generator yields an empty mesh, never a null pointer.
  if (!vf) return NewMesh(TRIANGLES);
  // Size and skew act only inside the generator, before the points are placed in the frame, so
  // skew follows the solid's own axes.
  return shapes::Polyhedron<CaptureSink>(twosided, vf(length, skew), v, u, r, invert);
}

}  // namespace gq::fauxglrender
