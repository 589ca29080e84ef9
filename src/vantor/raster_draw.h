#pragma once
// Off-screen drawing of rasteriser meshes into an RGBA picture, with Mesa's software OpenGL
// through EGL's surfaceless platform: no display or window is needed.
//
// libEGL.so.1 is opened at the first drawing, so a run that draws nothing loads no GL library.
// The process has one GL context, owned by one object that destroys it at exit; it is current
// only while a drawing runs, under a lock, so any thread may draw (one at a time). Every GL call
// goes through entry points of its own, never through the window's installed GLApi.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "vantor/raster_mesh.h"

namespace gq::vantor {

struct RasterDrawing {
  int Width = 0;
  int Height = 0;
  std::array<float, 16> Matrix{};  // projection times view, column-major
  std::array<float, 3> Light{};    // toward the light
  std::array<float, 3> Ambient{};  // 0 to 1 per component
  std::array<float, 3> Diffuse{};
  float LineWidth = 1;
  std::array<uint8_t, 4> Background{};  // R, G, B, A, not premultiplied
  // Each mesh is drawn with the texture under its key, or with its vertex colours.
  std::map<std::string, std::shared_ptr<RasterMesh>> Meshes;
  std::map<std::string, std::shared_ptr<RasterImageTexture>> Textures;
};

// Every fragment is base colour x (ambient + diffuse x max(0, n . l)), each component held to
// 1, alpha kept; the base colour is the vertex colour or the nearest texel (coordinates
// wrapped, (u, -v) reading row v from the top). A normal that is not finite lights with the
// ambient part only. Depth test and writes, counter-clockwise front faces, back faces culled,
// alpha blended with the "over" rule.
//
// Returns Width x Height x 4 bytes, top row first, not premultiplied; "picture size out of
// range" for a size the driver or settings::MaxCapturePixels refuses, and "software capture
// not available: " and what failed when there is no EGL, no driver or no context.
Result<std::vector<uint8_t>> DrawRaster(const RasterDrawing& d);

// Appends v as the drawing sends it to the driver: position, normal, texture (u, v) and colour
// as twelve floats. A normal that is not finite becomes zero (so the face is lit by the ambient
// part only, whatever the driver makes of not-a-number), a colour component that is not finite
// zero.
void AppendDrawVertex(std::vector<float>& out, const RasterVertex& v);

// The driver's renderer and version strings (drawing set-up included), for diagnostics.
Result<std::string> RasterDriverInfo();

}  // namespace gq::vantor
