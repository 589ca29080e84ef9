#pragma once
// The per-type translation of vectors into meshes, shared by the line-like, the flat and the solid
// types. Internal to the scene pipeline.

#include <memory>
#include <optional>

#include "core/types/world/vector.h"
#include "vantor/mesh.h"

namespace gq::video {

class OrderCache;

// What every vector of one DrawVectorData call shares.
struct TranslationContext {
  OrderCache* Cache = nullptr;
  vantor::Vec3f Layer{};   // the layer position
  vantor::Vec3f Offset{};  // the turtle offset, (0, 0, 0) unless a turtle is drawn
  bool IsTurtle = false;
  bool TwoSided = false;
  bool LightLines = false;  // read when the type's handling starts
  vantor::Vec3f LinesNormal{};
  bool Invalidate = false;  // InvalidateSceneCache
  bool STLExport = false;   // STLExportRequested
};

// Slot k of v, when all three lists hold it.
std::optional<vantor::Vec3f> VectorSlot(const types::Vector& v, size_t k);
// A colour list of four entries or more as a colour.
std::optional<vantor::Color4> VectorColour(const types::FloatArray& c);

// The type's handling for one vector; false when the type is not one of the group. A vector
// that lacks a slot or colour its type reads is passed over.
bool TranslateLineVector(const TranslationContext& ctx, types::Vector& v);
bool TranslateFlatVector(const TranslationContext& ctx, types::Vector& v);
bool TranslateSolidVector(const TranslationContext& ctx, types::Vector& v);

// With line lighting on, gives every vertex of m the normal n.
void normalizeMesh(vantor::Mesh& m, vantor::Vec3f n, bool lightLines);

// Forgets the line meshes kept for sharing between equal segments (the scene is translated
// anew, or went away).
void ForgetSharedLineMeshes();

}  // namespace gq::video
