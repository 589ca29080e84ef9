#pragma once
// Fixed-shape meshes: an axis-aligned box and a flat rectangle in three texturing variants.
// Every mesh is new, centred on the local origin, white, lit by its face normals and textured
// over its whole face; the caller places, colours and textures it. No state is kept between
// calls.

#include <memory>
#include <span>

namespace gq::vantor {
class Mesh;
}

namespace gq::video {

// A box w wide (x), h high (y) and d deep (z): 36 triangle vertices, two triangles a face.
std::shared_ptr<vantor::Mesh> GetCubeAsTriangles(float w, float h, float d);
// A w by h rectangle in z = 0 facing +z; texture v is 1 at the top edge, 0 at the bottom.
std::shared_ptr<vantor::Mesh> GetPlaneAsTriangles(float w, float h);
// The same rectangle with the texture flipped: v is 0 at the top, so a picture stored top row
// first shows upright.
std::shared_ptr<vantor::Mesh> GetPlaneAsTrianglesInv(float w, float h);
// The same rectangle over a texture sub-rectangle tc = {s0, t0, s1, t1}: the coordinates of the
// bottom-left and top-right corners. A list of fewer than four values gives the whole texture.
std::shared_ptr<vantor::Mesh> GetPlaneAsTrianglesCustomTC(float w, float h,
                                                          std::span<const float> tc);

}  // namespace gq::video
