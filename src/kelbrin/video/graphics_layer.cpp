#include "kelbrin/video/graphics_layer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/word_memory.h"
#include "core/types/retro/sprite_controller.h"
#include "kelbrin/assets/assets.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/mesh_planes.h"
#include "kelbrin/video/order_cache.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

// Layers above this many pixels are refused: the pixel grid is a claim from the profile.
constexpr int64_t kMaxLayerPixels = 1 << 22;
constexpr int64_t kCubeSlotWords = 0x100000;
constexpr int64_t kCubeScreenWords = 65536;

int GlTruncate(double v) {
  if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (!(v < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// The glow picture, resized to one pixel box.
Result<std::shared_ptr<accelimage::RGBAImage>> GlLoadGlow(const AssetReader& asset,
                                                          accelimage::Rect box) {
  auto bytes = asset ? asset(kPixelGlowAsset) : assets::Asset(kPixelGlowAsset);
  if (!bytes) return std::unexpected(bytes.error());
  auto decoded = vantor::DecodeImage(*bytes);
  if (!decoded) return std::unexpected(decoded.error());
  accelimage::RGBAImage src;
  src.Rectangle = accelimage::MakeRect(0, 0, decoded->Width, decoded->Height);
  src.Stride = decoded->Width * 4;
  src.Pix = std::move(decoded->Pix);
  return ResizeLanczos3(src, box.Dx(), box.Dy());
}

}  // namespace

Result<std::shared_ptr<GraphicsLayer>> NewGraphicsLayer(
    int64_t width, int64_t height, float glWidth, float glHeight, types::LayerFormat format,
    std::shared_ptr<memory::MemoryControlBlock> data, std::shared_ptr<types::LayerSpecMapped> spec,
    const AssetReader& asset) {
  if (width <= 0 || height <= 0 || width > kMaxLayerPixels || height > kMaxLayerPixels ||
      width * height > kMaxLayerPixels) {
    return Fail(fmt::format("graphics layer size {}x{} is out of range", width, height));
  }
  auto l = std::make_shared<GraphicsLayer>();
  l->Width = width;
  l->Height = height;
  l->glWidth = glWidth;
  l->glHeight = glHeight;
  l->ScreenTexW = SW;
  l->ScreenTexH = SH;
  // Everything that can fail comes before the layer joins the bus.
  auto glow = GlLoadGlow(asset, l->GetPixelBox(0, 0));
  if (!glow) return std::unexpected(glow.error());

  // The layer's camera view has no words: every read through it gives 0, so it stays unset.
  l->BitmapPosX = glWidth * 0.5f;
  l->BitmapPosY = glHeight * 0.5f;
  l->CalcDims();
  l->BoxDepth = 2 * l->UnitHeight;
  l->Spec = spec;
  l->usePointSprites = true;
  l->lastBounds = {};
  l->meshCache = NewOrderCache();
  l->turtleModelData.clear();
  l->PixelData.assign(static_cast<size_t>(width * height), 0);
  l->Changed = false;
  l->Buffer = data;
  l->sc = types::NewSpriteController(memory::NewMapWordMemory(data ? data->GetMM() : nullptr), 0,
                                     memory::HALVORN_SPRITE_CONTROL_BASE);
  l->PreviousBuffer.assign(data ? static_cast<size_t>(std::max<int64_t>(data->Size, 0)) : 0, 0);
  l->Format = format;
  switch (format) {
    case types::LF_LOWRES_WOZ:
      l->DoubleRes = width == 80;
      l->UsePaletteOffsets = true;
      break;
    case types::LF_VECTOR:
      l->Batch = NewFrameBatch(nullptr);
      break;
    case types::LF_CUBE_PACKED: {
      l->BoxDepth = l->UnitHeight;
      l->PxMesh = nullptr;
      // The cube screen is read over the block the memory map gives for the layer's slot and
      // id; without a map it reads an empty block.
      const int64_t a = data && !data->GStart.empty() ? data->GStart[0] : 0;
      const auto mm = data ? data->GetMM() : nullptr;
      auto block =
          mm && spec ? mm->GetHintedMemorySlice(static_cast<int>(a / kCubeSlotWords), spec->GetID())
                     : nullptr;
      l->CubeControl = types::NewCubeScreen(a % kCubeSlotWords, kCubeScreenWords, std::move(block));
      if (spec && spec->GetActive()) l->MakeUpdatesCUBES();
      break;
    }
    default:
      break;
  }
  l->Pixel = *glow;
  l->SetSubFormat(spec ? spec->GetSubFormat() : types::LSF_FREEFORM, true);
  if (spec) l->Palette = spec->GetPalette();
  return l;
}

void GraphicsLayer::Done() {
  // The textures free their names as the last holder drops them (the decals hold them too), so
  // a later call cannot delete a name GL has handed out again.
  NumTextures = 0;
  ScreenTextures.clear();
  d.clear();
  BitmapLayers.clear();
  BitmapDirty.clear();
}

void GraphicsLayer::Free() {
  Done();
  Pixel = nullptr;
}

void GraphicsLayer::CalcDims() {
  UnitWidth = glWidth / static_cast<float>(Width);
  UnitHeight = glHeight / static_cast<float>(Height);
  UnitDepth = UnitHeight;
  BoxWidth = UnitWidth;
  BoxHeight = UnitHeight;
  for (auto& decal : d) {
    if (decal) decal->Mesh = GetPlaneAsTrianglesInv(glWidth, glHeight);
  }
  PxMesh = nullptr;
  meshcache.assign(kMeshCacheSize, nullptr);
  Changed = true;
}

void GraphicsLayer::RedoMeshes() {
  if (!Spec) return;
  for (auto& decal : d) {
    if (decal) decal->Mesh = GetPlaneAsTrianglesInv(glWidth, glHeight);
  }
}

void GraphicsLayer::SetSubFormat(LayerSubFormat lsf, bool force) {
  const LayerSubFormat current = Spec ? Spec->GetSubFormat() : subformat;
  if (!force && lsf == current) return;
  Force = true;
  // Leaving or re-entering the single-layer mode drops the old texture with its decal and
  // bitmap, so no stale texture name is kept or deleted twice.
  Done();
  if (lsf == types::LSF_SINGLE_LAYER) {
    const int tw = ScreenTexW + 2;
    const uint8_t clear[4] = {0, 0, 0, 0};
    std::shared_ptr<vantor::Texture> texture = vantor::NewTextureBlank(tw, ScreenTexH, clear);
    auto decal = std::make_shared<Decal>();
    decal->Texture = texture;
    decal->Width = static_cast<float>(ScreenTexW);
    decal->Height = static_cast<float>(ScreenTexH);
    decal->Depth = 1;
    decal->Mesh = GetPlaneAsTrianglesInv(glWidth, glHeight);
    // The bitmap starts as transparent as the blank texture, so it needs no upload yet.
    NumTextures = 1;
    d = {decal};
    BitmapLayers = {accelimage::NewRGBA(accelimage::MakeRect(0, 0, tw, ScreenTexH))};
    ScreenTextures = {texture};
    BitmapDirty = {false};
  } else if (Spec) {
    Palette = Spec->GetPalette();
  }
  const int64_t lines = std::min<int64_t>(Height, kScanLines);
  for (int64_t y = 0; y < lines; ++y) scanchanged[static_cast<size_t>(y)] = true;
  if (Spec) Spec->SetSubFormat(lsf);
  subformat = lsf;
  PxMesh = nullptr;
  meshcache.assign(kMeshCacheSize, nullptr);
  Changed = true;
  PixelData.assign(PixelData.size(), 0);
  Force = true;
}

accelimage::Rect GraphicsLayer::GetPixelBox(int64_t x, int64_t y) const {
  const float pw = static_cast<float>(ScreenTexW) / static_cast<float>(Width);
  const float ph = static_cast<float>(ScreenTexH) / static_cast<float>(Height);
  const int x0 = GlTruncate(static_cast<double>(static_cast<float>(x) * pw));
  const int x1 = GlTruncate(static_cast<double>(static_cast<float>(x + 1) * pw));
  const int y0 = GlTruncate(static_cast<double>(static_cast<float>(y) * ph));
  const int y1 = GlTruncate(static_cast<double>(static_cast<float>(y + 1) * ph));
  return accelimage::MakeRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                              std::max(y0, y1));
}

accelimage::Rect GraphicsLayer::GetScanLineBox(int64_t, int64_t y) const {
  const auto box = GetPixelBox(0, y);
  return accelimage::MakeRect(0, box.Min.Y, ScreenTexW, box.Max.Y);
}

}  // namespace gq::video
