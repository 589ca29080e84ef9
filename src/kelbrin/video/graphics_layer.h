#pragma once
// A graphics layer of the machine slot as the window shows it. One type serves every graphics
// format: a grid of colour values with one value per layer pixel, a fixed-size screen texture
// with its textured plane for the single-layer texture mode, the caches of the cube, voxel and
// point renderers and, for the vector format, the scene batch and the mesh caches of the turtle
// world.
//
// Everything runs on the window's main thread; no operation takes the layer's own lock, which is
// offered to owners. Colour values are palette indices (12-bit colours on super hi-res layers);
// an empty palette draws nothing.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accelimage/image.h"
#include "core/errors/error.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/mmu.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_palette.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/base_layer.h"

namespace gq::hires {
class HGRControllable;
}
namespace gq::types {
struct VideoPaletteZoneConfig;
class VectorBuffer;
struct VectorModel;
class SpriteController;
}  // namespace gq::types
namespace gq::vantor {
class Mesh;
class Texture;
}  // namespace gq::vantor

namespace gq::video {

class FrameBatch;
class OrderCache;
struct GroupedTracks;

using types::LayerSubFormat;

// Screen texture size, whatever the layer resolution.
inline constexpr int SW = 1600;
inline constexpr int SH = 960;
// Scan lines of the retro formats.
inline constexpr int kScanLines = 200;
// Cube meshes by zone, colour and run width; depth codes by zone and colour.
inline constexpr int kMeshCacheSize = 7680;
inline constexpr int kVoxelDepthSlots = 384;
// The largest layer the box and point passes draw: 640 × 200 is the largest retro screen.
inline constexpr int64_t kMaxRenderPixels = 128'000;

// The embedded glow picture of one layer pixel.
inline constexpr std::string_view kPixelGlowAsset = "images/pixel-glow-crop-sl2.png";

// Vector type → vectors, in ascending type order.
using VectorTable = std::map<types::VectorType, std::vector<types::VectorPtr>>;
// Space name → two-sided flag → vector type → vectors of the frame's batch.
using VectorMap = std::map<std::string, std::map<bool, VectorTable>>;

// Reads an embedded file by name; the program's asset store unless a caller gives another.
using AssetReader = std::function<Result<std::string>(std::string_view)>;

class GraphicsLayer : public BaseLayer, public memory::MemoryEventProcessor {
 public:
  std::mutex Mutex;
  void Lock() { Mutex.lock(); }
  void Unlock() { Mutex.unlock(); }

  std::vector<int64_t> PixelData;  // Width × Height, index x + y × Width; 0 is empty
  int MaskIndex = 0;
  std::shared_ptr<vantor::Mesh> PxMesh;
  bool Points = false;
  bool Changed = false;
  bool DepthChanged = false;
  std::vector<uint64_t> PreviousBuffer;
  std::shared_ptr<hires::HGRControllable> HControl;  // set by the owner, else none
  std::shared_ptr<types::VectorBuffer> VControl;
  std::shared_ptr<types::CubeScreen> CubeControl;
  int64_t LastVectorSize = 0;
  VectorMap LastVectorMap;
  std::string LastVectorSpace;  // the camera space LastVectorMap was grouped for
  // The tracks LastVectorMap was grouped from, so that tracks that only grew extend it.
  std::shared_ptr<GroupedTracks> groupedTracks;
  Status LastSTLExport;  // the outcome of the latest STL export
  bool DoubleRes = false;
  bool UsePaletteOffsets = false;
  std::chrono::system_clock::time_point lastFullFrame{};
  bool usePointSprites = true;
  std::vector<std::shared_ptr<Decal>> d;
  int NumTextures = 0;
  std::vector<std::shared_ptr<accelimage::RGBAImage>> BitmapLayers;
  std::vector<bool> BitmapDirty;
  std::vector<std::shared_ptr<vantor::Texture>> ScreenTextures;
  int ScreenTexW = SW;
  int ScreenTexH = SH;
  std::shared_ptr<accelimage::RGBAImage> Pixel;
  types::VideoPalette Palette;
  float BitmapPosX = 0, BitmapPosY = 0, BitmapPosZ = 0;
  std::array<std::vector<int64_t>, kScanLines> scandata;
  std::vector<uint64_t> framedata;
  std::array<bool, kScanLines> scanchanged{};
  std::array<bool, kScanLines> fscanchanged{};
  std::array<bool, kScanLines> sscanchanged{};
  types::LayerRect lastBounds;
  std::vector<std::shared_ptr<vantor::Mesh>> meshcache;
  std::array<uint8_t, kVoxelDepthSlots> lastVoxelDepths{};
  std::array<float, kVoxelDepthSlots> lastVoxelDepthf{};
  uint8_t stdVoxelDepth = 10;
  bool Force = false;
  bool mixed = false;
  std::vector<types::CubePointColor> cubepoints;
  bool DisableZones = false;
  std::shared_ptr<types::SpriteController> sc;
  LayerSubFormat subformat = types::LSF_FREEFORM;
  std::chrono::steady_clock::time_point LastRender{};
  std::chrono::steady_clock::duration LastDt{};
  std::shared_ptr<OrderCache> meshCache;
  bool UseCache = false;
  // What the next drawing of the scene owes meshCache: a translation of the whole map, or of
  // only the vectors that tracks gained since (by space and side, in the map's order).
  bool RebuildPending = true;
  VectorMap AppendPending;
  // Whether a frame drew since lastBatch was retired.
  bool batchRendered = true;
  std::shared_ptr<FrameBatch> Batch;
  std::vector<servicebus::ServiceBusRequest> events;
  std::map<std::string, std::shared_ptr<OrderCache>> turtleModelData;
  // The turtle pass's poses of one run of turtles, kept for their room.
  std::vector<std::array<float, 16>> turtlePoses_;
  std::shared_ptr<FrameBatch> lastBatch;

  // Deletes the screen textures from GL.
  void Done();
  // Done, then drops the glow picture.
  void Free();

  // Unit and box sizes from the GL extent and the pixel size; new decal planes; caches dropped.
  void CalcDims();
  // Gives every decal a new plane of the layer's GL size; nothing without a layer description.
  void RedoMeshes();
  // Switches the sub-format and rebuilds the screen texture; the current sub-format again does
  // nothing unless forced. Only the single-layer mode keeps a screen texture.
  void SetSubFormat(LayerSubFormat lsf, bool force);
  // The screen-texture texels of layer pixel (x, y), far edges excluded.
  accelimage::Rect GetPixelBox(int64_t x, int64_t y) const;
  // Scan line y across the whole texture width.
  accelimage::Rect GetScanLineBox(int64_t x, int64_t y) const;

  void Plot(int64_t x, int64_t y, int64_t c);
  void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t c);
  // Every value becomes c, or all are cleared when c is transparent in p.
  void Fill(int64_t c, const types::VideoPalette& p);
  void Clear();
  // Paints layer pixel (x, y) into the screen bitmap in the single-layer mode.
  void PlotPixel(int64_t x, int64_t y, int64_t c);
  // Clears the band of scan line y in the screen bitmap.
  void PlotScanLine(int64_t y, int64_t c);
  int64_t GetHashKey(int64_t x, int64_t y, int64_t z) const;
  std::array<int64_t, 3> GetPointFromHashKey(int64_t key) const;

  // A word of the layer memory was written: hi-res layers mark its scan line. Both flags are
  // always true.
  std::pair<bool, bool> ProcessEvent(const std::string& label, int64_t addr, uint64_t& value,
                                     memory::MemoryAction action) override;
  void VideoRAMUpdateSHR(int64_t addr, uint64_t& value);

  void Fetch() {}
  void FetchUpdatesVECTOR() {}
  // Retro bitmap formats (graphics_layer_retro.cpp), one fetch and update pair per format; the
  // caller runs the fetch, then the update, once per frame. The hi-res updates need a screen
  // model in HControl (a DHGRScreen for double hi-res): without one they change nothing and say
  // so once.
  void FetchUpdatesLORES();
  void MakeUpdatesLORES();
  void MakeUpdatesWozLORES();
  void FetchUpdatesWozHGR();
  void MakeUpdatesWozHGR();
  void FetchUpdatesWozDHGR();
  void MakeUpdatesWozDHGR();
  void FetchUpdatesXHGR();
  void MakeUpdatesXHGR();
  void FetchUpdatesSHR();
  void MakeUpdatesSHR();
  // Draws the enabled sprites over the layer and marks their rows for the next update.
  void UpdateSpriteData();
  // Voxels (graphics_layer_voxels.cpp): the box depth from a depth setting (clamped to the ten
  // settings), and the cached run boxes by zone, colour and width.
  void SetVoxelDepth(int v);
  void CheckVoxelWidths(const types::VideoPalette& pal);
  // The box of colour c, run width w (1 to 20) and zone z; none outside the cache.
  std::shared_ptr<vantor::Mesh> getMeshForWidth(int64_t c, int64_t w, int64_t z);
  void MakeUpdatesCUBES();
  void RenderCubeScreen();
  // Renderers (graphics_layer_voxels.cpp), on the GL thread: one box per pixel, runs of equal
  // pixels as stretched boxes, or one point per pixel, all through GFXMBO. A layer above
  // kMaxRenderPixels pixels, or one with an empty palette, draws nothing.
  void RenderCubes2();
  void RenderCubesNoCache() { RenderCubes2(); }
  void RenderCubes();
  void RenderPoints(bool usePointSprites);
  // ZX screen layout (graphics_layer_zx.cpp): a copy of the layer memory, then every scan line
  // decoded into PixelData and the screen bitmap. The caller runs both once per frame.
  void FetchUpdatesZXVideo();
  void MakeUpdatesZXVideo();
  // (ink, paper, flash) of the cell of byte column x on scan line y; 0 beyond the copy.
  std::array<int64_t, 3> ZXGetAttrAtXY(const std::vector<uint64_t>& buffer, int64_t x,
                                       int64_t y) const;
  // Width colour values of scan line y; all 0 for a line outside the bitmap.
  std::vector<int64_t> ZXColorsForScanline(const std::vector<uint64_t>& buffer, int64_t y) const;
  // The flash phase's clock, Unix nanoseconds; the system clock when unset.
  std::function<int64_t()> ZXNanos;
  // Texture layers (graphics_layer_textures.cpp): uploads the dirty bitmaps and draws every
  // bitmap layer's decal; on the GL thread.
  void RenderTextureLayers();
  // Writes bitmap layer i to "<id>-layer-<i>.png" in the working directory, each through a
  // new file renamed over the old one; an error names the files not written.
  Status Capture();
  // The vector format's per-frame update; nothing for a layer without a frame batch.
  void MakeUpdatesVECTOR();
  // MakeUpdatesVECTOR, then Force cleared.
  void Update();
  // Draws the layer's scene of the space; nothing for a layer without a frame batch.
  void Render(const std::string& space);
  // The scene part of Render, in three stages: TranslateVectors, DrawScene, AfterFrame.
  void RenderVectors(const std::string& space);
  // What the translation of a frame did, for the stages after it.
  struct TranslatedFrame {
    bool ExportSTL = false;  // an export was asked for, so the cache was rebuilt whole
  };
  // Brings the mesh cache up to the grouped vectors: emptied and translated whole when a rebuild
  // is owed (or the scene was invalidated, or an export asked), else only the appended vectors
  // translated and merged. The owed work is cleared.
  TranslatedFrame TranslateVectors(const std::string& space);
  // Replays the mesh cache, then draws the turtles' models and the space's terrain, rebuilding
  // the terrain nodes a full or partial terrain update asked for.
  void DrawScene(const std::string& space);
  // The frame's one-time work once it is drawn: the STL export of the rebuilt cache.
  void AfterFrame(const TranslatedFrame& translated);
  // The model's meshes, built from the model store on first use and kept under the lower-cased
  // name; none when the store has no such model.
  std::shared_ptr<OrderCache> GetModel(const std::string& model);
  // Translates the model's vectors (one-sided) into a new order cache.
  std::shared_ptr<OrderCache> BuildModel(const types::VectorModel& model);
  // T · R · S in column order: the translation by pos, the columns r, v, u, and the scale sc.
  static std::array<float, 16> GetWorldToLocalTransform(float sc, std::array<float, 3> pos,
                                                        std::array<float, 3> v,
                                                        std::array<float, 3> u,
                                                        std::array<float, 3> r);
  // Every shown turtle of the space but "snappy", in name order, with its model at its pose.
  void DrawTurtles(const std::string& space);
  // Takes a new camera aspect: the GL width follows it and the units are recomputed; the same
  // aspect again, or one that is not a positive number, changes nothing.
  void ApplyAspect(double aspect);
  // Turns the vectors of one table into meshes (kept on the vectors and reused) and records them
  // in meshCache in ascending type order. turtleAttr gives the offset when isTurtle.
  void DrawVectorData(bool twosided, const VectorTable& data, bool isTurtle,
                      const types::Vector* turtleAttr);
  using BaseLayer::Render;

 private:
  // Palette colours and the zone configuration, taken once for a pass of many pixels.
  struct PaintCache {
    std::vector<accelimage::Color> colours;
    std::shared_ptr<types::VideoPaletteZoneConfig> zones;
  };
  // Holds the paint cache for the length of a pass; passes may nest.
  class PaintScope {
   public:
    explicit PaintScope(GraphicsLayer& l);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

   private:
    GraphicsLayer& l_;
  };
  accelimage::Color PixelColour(int64_t x, int64_t y, int64_t c, const PaintCache* cache) const;
  std::shared_ptr<types::VideoPaletteZoneConfig> PaintZones() const;

  int64_t ScanLines() const;
  // PixelData at (x, y) becomes c, setting Changed on a difference; nothing outside the layer.
  void SetValue(int64_t x, int64_t y, int64_t c);
  bool ModelReady(bool needDHGR);
  std::string ModelMissingText(bool needDHGR) const;
  int64_t LoresCell(int64_t x, int64_t y) const;
  void LoresPass(bool bitmap);
  void DrawScanLine(int64_t r, const types::LayerRect& bounds);
  // Whether the box and point passes may draw this layer; says once when it may not.
  bool RenderableSize();

  PaintCache paint_;
  int paintDepth_ = 0;
  std::vector<int> boxCols_, boxRows_;
  std::pair<int, int> boxTex_{0, 0};
  std::vector<uint32_t> spriteStamp_;  // per pixel: the sprite pass that last touched it
  uint32_t spriteFrame_ = 0;
  std::vector<size_t> spriteTouched_;
  bool modelMissingLogged_ = false;
  bool oversizeLogged_ = false;
};

// A new layer of width × height pixels over a GL extent of glWidth × glHeight. Fails when the
// size is out of range or the glow picture cannot be loaded.
Result<std::shared_ptr<GraphicsLayer>> NewGraphicsLayer(
    int64_t width, int64_t height, float glWidth, float glHeight, types::LayerFormat format,
    std::shared_ptr<memory::MemoryControlBlock> data, std::shared_ptr<types::LayerSpecMapped> spec,
    const AssetReader& asset = nullptr);

// The word of byte column x (0-31) on scan line y (0-191) of a ZX bitmap.
constexpr int64_t ZXBitmapAddress(int64_t x, int64_t y) {
  return ((y & 0xC0) * 32) + ((y & 7) * 256) + ((y & 0x38) * 4) + x;
}
// The bitmap byte of byte column x on scan line y from a memory copy; 0 beyond it.
uint8_t ZXGetScanByteAtXY(const std::vector<uint64_t>& buffer, int64_t x, int64_t y);

// Resizes an RGBA picture with a three-lobe Lanczos filter; empty for a size of 0 or less.
std::shared_ptr<accelimage::RGBAImage> ResizeLanczos3(const accelimage::RGBAImage& src, int width,
                                                      int height);

}  // namespace gq::video
