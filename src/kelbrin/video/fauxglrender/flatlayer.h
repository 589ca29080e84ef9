#pragma once
// The capture graphics layer: the spine of the software capture renderer. It groups the world's
// vectors by space, side and kind (MakeUpdatesVECTOR), replays one space into capture meshes
// recorded in its order cache (Render, with DrawVectorData and the terrain meshes) and hands the
// cache's rasteriser meshes out (GetMeshes). One layer serves the whole process; it is driven by
// one capture at a time, on the capturing thread, and has no lock of its own.
//
// The layer never clears the world's change flag or the window's scene-cache flag, which the
// window consumes too: each capture asks for a full rebuild with Invalidate, and the layer
// clears only that request of its own. It reads the world without creating anything in it.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accelimage/image.h"
#include "core/types/screen/video_palette.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/fauxglrender/ordercache.h"
#include "kelbrin/video/fauxglrender/texture.h"

namespace gq::types {
class LayerSpecMapped;
struct TextureInfo;
}  // namespace gq::types

namespace gq::fauxglrender {

// Kind to records, ascending by kind; a side of a space; a space's two sides.
using VectorSet = std::map<types::VectorType, std::vector<types::VectorPtr>>;
using SideMap = std::map<bool, VectorSet>;
using VectorMap = std::map<std::string, SideMap>;

inline constexpr int64_t SW = 1024, SH = 576;
inline constexpr int kScanRows = 200;
inline constexpr uint8_t kLFLowresWoz = 3, kLFVector = 7, kLFSuperHires = 16;
inline constexpr uint8_t kLSFSingleLayer = 11, kLSFVoxels = 15;

struct PixelRect {
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool operator==(const PixelRect&) const = default;
};

class GraphicsLayer {
 public:
  GraphicsLayer(int64_t width, int64_t height, float glWidth, float glHeight, uint8_t format,
                std::shared_ptr<types::LayerSpecMapped> spec);

  // ---- the capture path ----
  // Regroups the world's vectors into LastVectorMap when the world changed, a picture capture
  // runs or a rebuild was asked for; keeps the old map (UseCache) otherwise.
  void MakeUpdatesVECTOR();
  // subformat from the spec, MakeUpdatesVECTOR, Force off.
  void Update();
  void Render(const std::string& space);
  // Rebuilds the order cache from the map and the space's terrain when needed.
  void RenderVectors(const std::string& space);
  // Replays one side of a space into the order cache.
  void DrawVectorData(bool twosided, const VectorSet& data, bool isTurtle,
                      const types::Vector* turtleAttr);
  FauxGLMeshes GetMeshes(bool combined) const { return meshCache->BuildFauxGLMesh(combined); }
  // The next regrouping and replay rebuild everything.
  void Invalidate() { rebuild = true; }
  bool RebuildPending() const { return rebuild; }
  void Free() { Pixel.reset(); }
  void Done() {}

  // The capture texture of a texture record, made from its image at the first regrouping that
  // meets it; none when the record has no image. The table holds the records weakly.
  std::shared_ptr<Texture> TextureOf(const types::TextureInfo& info) const;
  size_t TextureCount() const { return textures.size(); }

  // ---- retro pixel set-up and operations ----
  void SetSubFormat(uint8_t lsf, bool force);
  void SetVoxelDepth(int v);
  PixelRect GetPixelBox(int64_t x, int64_t y) const;
  PixelRect GetScanLineBox(int64_t x, int64_t y) const;
  void Clear();
  int64_t GetHashKey(int64_t x, int64_t y, int64_t z) const;
  std::array<int64_t, 3> GetPointFromHashKey(int64_t hashKey) const;
  void PlotScanLine(int64_t y, int64_t c);
  void Fetch() {}

  // ---- base accessors ----
  bool IsTransparent(int64_t c, const types::VideoPalette& p) const;
  std::array<float, 3> GetPosition() const;
  void SetPosition(float x, float y, float z);
  float GetUnitWidth() const { return UnitWidth; }
  float GetUnitHeight() const { return UnitHeight; }
  float GetUnitDepth() const { return UnitDepth; }
  int64_t GetWidth() const { return Width; }
  int64_t GetHeight() const { return Height; }

  int64_t Width = 0, Height = 0;
  float UnitWidth = 0, UnitHeight = 0, UnitDepth = 0;
  float BoxWidth = 0, BoxHeight = 0, BoxDepth = 0;
  uint8_t Format = 0;
  bool PosChanged = false;
  std::shared_ptr<types::LayerSpecMapped> Spec;

  std::vector<int64_t> PixelData;
  std::shared_ptr<Mesh> PxMesh;
  bool Changed = false, DepthChanged = false;
  VectorMap LastVectorMap;
  int64_t NumTextures = 0;
  std::vector<std::shared_ptr<accelimage::RGBAImage>> BitmapLayers;
  std::vector<bool> BitmapDirty;
  std::vector<std::shared_ptr<Texture>> ScreenTextures;
  int64_t ScreenTexW = SW, ScreenTexH = SH;
  std::shared_ptr<accelimage::RGBAImage> Pixel;
  types::VideoPalette Palette;
  float BitmapPosX = 0, BitmapPosY = 0, BitmapPosZ = 0;
  float glWidth = 0, glHeight = 0;
  std::array<bool, kScanRows> scanchanged{}, fscanchanged{}, sscanchanged{};
  // The pixel meshes of the retro formats; only emptied here.
  std::vector<std::shared_ptr<Mesh>> meshcache;
  uint8_t stdVoxelDepth = 0;
  bool Force = false;
  uint8_t subformat = 0;
  std::chrono::steady_clock::time_point LastRender{};
  std::chrono::nanoseconds LastDt{0};
  std::shared_ptr<OrderCache> meshCache;
  bool UseCache = false;

 private:
  void LoadTexture(const types::Vector& v);

  struct TextureEntry {
    std::weak_ptr<const types::TextureInfo> Info;
    std::shared_ptr<Texture> Tex;
  };
  std::map<const types::TextureInfo*, TextureEntry> textures;
  bool rebuild = true;
};

std::shared_ptr<GraphicsLayer> NewGraphicsLayer(int64_t width, int64_t height, float glWidth,
                                                float glHeight, uint8_t format,
                                                std::shared_ptr<types::LayerSpecMapped> spec);

// A capture texture over texId: source "virtual", size 1 by 1.
std::shared_ptr<Texture> TextureFromID(std::shared_ptr<vantor::RasterImageTexture> texId);

}  // namespace gq::fauxglrender
