// Voxels, boxes and points: the cache of run boxes by zone, colour and width, the voxel depth
// setting, the packed cube screen, and the three passes that draw PixelData in three dimensions
// through the shared mesh buffer objects. GL work runs on the main thread.

#include <algorithm>
#include <string>

#include "core/memory/mcb.h"
#include "core/settings/screen.h"
#include "core/settings/slots.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette_zone.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/mesh_planes.h"
#include "kelbrin/video/scene_startup.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mbo.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"

namespace gq::video {
namespace {

// Addresses are split into slots of this many words: 0x250000 / 0x100000 gives slot 2.
constexpr int64_t kSlotWords = 0x100000;
constexpr int kZones = 16;
constexpr int kColours = 24;
constexpr int kRunWidths = 20;
// A cached box lies at zone * 480 + colour * 20 + (width - 1), so 16 zones fill 7680 entries. The
// cache builder and getMeshForWidth must agree on this layout.
constexpr int kZoneStride = kColours * kRunWidths;  // 480

// A missing block, or one without a start address, counts as slot 0 and not as an error. The
// result is not range checked here, so callers compare it with NUMSLOTS before they index
// ColorZone.
int64_t SlotOf(const std::shared_ptr<memory::MemoryControlBlock>& b) {
  if (!b || b->GStart.empty()) return 0;
  return b->GStart[0] / kSlotWords;
}

// Both edges are inclusive: a layer 40 pixels wide that shows in full has X1 = 39.
bool Inside(const types::LayerRect& r, int64_t x, int64_t y) {
  return r.X0 <= x && x <= r.X1 && r.Y0 <= y && y <= r.Y1;
}

// Indexes past the end wrap, so value 17 in a 16-colour palette gives entry 1. An empty palette or
// a negative index gives null, and so may a stored entry, so callers test the result.
std::shared_ptr<types::VideoColor> Entry(const types::VideoPalette& p, int64_t i) {
  const int n = p.Size();
  if (n <= 0 || i < 0) return nullptr;
  return p.Get(static_cast<int>(i % n));
}

// The colour of one pixel as the passes draw it.
struct BoxColour {
  float r = 0, g = 0, b = 0, a = 0;
  std::shared_ptr<types::VideoColor> zone;  // the zone palette's entry, or none
  // Already in GL units, unlike depth below, which stays a raw code in tenths of a box height.
  float zoneOffset = 0;
  int depth = 0;
};

}  // namespace

// ---- voxel depth and the run-box cache ----

void GraphicsLayer::SetVoxelDepth(int v) {
  // The setting is held to 0..9 and stands for 1 to 10 box heights. A setting of 3 gives a
  // BoxDepth of 4 box heights, or 8 in the voxel sub-format outside LF_LOWRES_WOZ, and a
  // stdVoxelDepth of 40.
  v = std::clamp(v, 0, 9);
  const float mult = 1.0f + static_cast<float>(v);
  BoxDepth = BoxHeight * mult;
  if (Spec && Spec->GetSubFormat() == types::LSF_VOXELS &&
      Spec->GetFormat() != types::LF_LOWRES_WOZ) {
    BoxDepth = 2 * BoxHeight * mult;
  }
  PxMesh = nullptr;
  // The cache has to be emptied here. CheckVoxelWidths skips a colour whose depth code is
  // unchanged while its mesh exists, and a colour with code 0 keeps that code although its real
  // depth has just moved with stdVoxelDepth.
  meshcache.assign(kMeshCacheSize, nullptr);
  // The values are zeroed but the length is kept, so the passes can go on indexing with x + y *
  // Width.
  if (Format != types::LF_LOWRES_WOZ) PixelData.assign(PixelData.size(), 0);
  fscanchanged.fill(true);
  scanchanged.fill(true);
  Changed = true;
  DepthChanged = true;
  // Stored in the same tenths as a colour's depth code, so it can stand in for code 0. The range
  // 10..100 fits the byte.
  stdVoxelDepth = static_cast<uint8_t>((v + 1) * 10);
}

// Brings the run-box cache up to date for the given palette and the slot's colour zones. Both
// run-drawing and per-pixel passes call it before they build geometry, and most calls find nothing
// to do. If the slot, format or palette is unusable it returns early and leaves the cache as it
// was.
void GraphicsLayer::CheckVoxelWidths(const types::VideoPalette& pal) {
  const int64_t slot = SlotOf(Buffer);
  if (slot < 0 || slot >= settings::NUMSLOTS || Format >= settings::MaxColorZones) return;
  // Colours past the 24th get no cached boxes.
  const int n = std::min(pal.Size(), kColours);
  if (n <= 0) return;
  auto zc = settings::ColorZone[slot].Read(
      [this](const settings::ColorZoneSet& set) { return set[Format]; });
  // Zone 0 is the palette itself and the configured zones follow it. With 20 configured zones the
  // count would be 21 and is cut to 16. Without a zone configuration it is 1, which is why zc can
  // be used unchecked for zones above 0.
  const int64_t zones = std::min<int64_t>(1 + (zc ? zc->ZoneCount() : 0), kZones);
  const bool doubled = Spec && Spec->GetSubFormat() == types::LSF_VOXELS &&
                       Spec->GetFormat() != types::LF_LOWRES_WOZ;
  if (meshcache.size() != static_cast<size_t>(kMeshCacheSize)) {
    meshcache.assign(kMeshCacheSize, nullptr);
  }
  const auto entries = pal.Entries();
  for (int64_t zone = 0; zone < zones; ++zone) {
    for (int colour = 0; colour < n; ++colour) {
      // A zone without a colour for this index keeps code 20, which is 2 box heights. In zone 0 a
      // missing entry counts as code 0 instead.
      int code = 20;
      if (zone == 0) {
        const auto& c = entries[static_cast<size_t>(colour)];
        code = c ? c->Depth.Load() : 0;
      } else if (auto c = zc->GetZoneColor(zone, colour)) {
        code = c->Depth.Load();
      }
      const auto pos = static_cast<size_t>(colour + zone * kColours);
      const auto index = static_cast<size_t>(zone * kZoneStride + colour * kRunWidths);
      // Looking at the width 1 mesh is enough, because the 20 widths of a colour are built
      // together.
      if (code == lastVoxelDepths[pos] && meshcache[index]) continue;
      // Codes are tenths of a box height: 5 gives half a box. Code 0 means the current depth
      // setting, so with stdVoxelDepth at 10 it gives one box.
      float depth = BoxHeight * static_cast<float>(code == 0 ? stdVoxelDepth : code) / 10.0f;
      if (doubled) depth *= 2;
      // Kept beside the meshes because RenderCubes needs the depth as a number to place a run in
      // z.
      lastVoxelDepthf[pos] = depth;
      log::Verbosef("Zone index %d, Color index %d, depth=%f\n", static_cast<int>(zone), colour,
                    static_cast<double>(depth));
      for (int w = 1; w <= kRunWidths; ++w) {
        meshcache[index + static_cast<size_t>(w - 1)] =
            GetCubeAsTriangles(static_cast<float>(w) * BoxWidth, BoxHeight, depth);
      }
      // The raw code is stored, not the depth it led to, since the skip test above compares raw
      // codes.
      lastVoxelDepths[pos] = static_cast<uint8_t>(code);
    }
  }
}

// Returns the cached box for a run of w pixels in colour c and zone z, or null when an argument is
// out of range or the entry was never built. Colour 3, width 20, zone 0 is index 0 + 60 + 19 = 79.
// The mesh is shared, so a caller that sets its colour changes the cached one and must set the
// colour again before each use.
std::shared_ptr<vantor::Mesh> GraphicsLayer::getMeshForWidth(int64_t c, int64_t w, int64_t z) {
  if (w < 1 || w > kRunWidths || meshcache.size() != static_cast<size_t>(kMeshCacheSize)) {
    return nullptr;
  }
  // Super hi-res values carry their own colour and are no palette index, so every run uses the
  // boxes of colour 0 in zone 0. This comes before the colour range check, which such values would
  // fail.
  if (Format == types::LF_SUPER_HIRES) return meshcache[static_cast<size_t>(w - 1)];
  if (c < 0 || c >= kColours || z < 0 || z >= kZones) return nullptr;
  const auto index = static_cast<size_t>(w + z * kZoneStride + c * kRunWidths - 1);
  if (meshcache[index]) return meshcache[index];
  log::Verbosef("nil mesh for c=%d, w=%d\n", static_cast<int>(c), static_cast<int>(w));
  return nullptr;
}

// ---- the cube screen ----

void GraphicsLayer::MakeUpdatesCUBES() {
  if (!CubeControl) return;
  const auto size = static_cast<int64_t>(CubeControl->Size());
  // The size alone would miss a cube that is recoloured, as the count stays the same; Changed()
  // covers that case. Otherwise the list from the last fetch is kept.
  if (size != LastVectorSize || CubeControl->Changed()) cubepoints = CubeControl->GetMap();
  LastVectorSize = size;
}

void GraphicsLayer::RenderCubeScreen() {
  const float W = static_cast<float>(Width), H = static_cast<float>(Height);
  const std::array<double, 3> pos = Spec ? Spec->GetPos() : std::array<double, 3>{};
  const float offx = static_cast<float>(pos[0]) + W / 2;
  const float offy = static_cast<float>(pos[1]) + H / 2;
  const auto offz = static_cast<float>(pos[2]);
  auto& gl = vantor::GL();
  float lineWidth = 1;
  // The width is read before it is set to 4, so the end of the method can put back whatever was in
  // force.
  gl.GetFloatv(vantor::gl::LINE_WIDTH, &lineWidth);
  gl.Color4f(1, 1, 1, 1);
  gl.LineWidth(4);
  if (!PxMesh) PxMesh = GetCubeAsTriangles(BoxWidth, BoxHeight, BoxHeight);
  gl.BindTexture(vantor::gl::TEXTURE_2D, 0);
  vantor::MeshBuffer_Flush();
  vantor::MeshBuffer_Begin(vantor::gl::TRIANGLES);
  const int n = Palette.Size();
  for (const types::CubePointColor& p : cubepoints) {
    // Tested inside the loop, so that an empty palette still reaches the final flush and line
    // width reset. It also keeps the p.C % n below from dividing by zero.
    if (n <= 0) break;
    const float ox = (static_cast<float>(p.P.X) - offx) * UnitWidth + BitmapPosX + MPos.X;
    // Rows count down from the top and wrap at 256. The second modulo is needed because % keeps
    // the sign in C++: with a height of 40 and Y = 44, -4 % 256 is -4, and adding 256 makes it
    // 252.
    const int row = ((static_cast<int>(Height) - p.P.Y) % 256 + 256) % 256;
    const float oy = (static_cast<float>(row) - offy) * UnitHeight + UnitHeight * H / 2 + MPos.Y;
    // Z is negated, so a larger cube Z lies further along negative z.
    const float oz = (-static_cast<float>(p.P.Z) - offz) * UnitDepth + UnitDepth * H / 2 + MPos.Z;
    const auto c = Palette.Get(p.C % n);
    if (!c) continue;
    PxMesh->SetColor(c->Red.Load() / 255.0f, c->Green.Load() / 255.0f, c->Blue.Load() / 255.0f,
                     c->Alpha.Load() / 255.0f);
    (void)vantor::MeshBuffer_Append(*PxMesh, ox, oy, oz);
  }
  // The batch goes out while the wide line setting is still active; the old width follows after
  // it.
  vantor::MeshBuffer_Flush();
  gl.LineWidth(lineWidth);
}

// ---- boxes and points ----

bool GraphicsLayer::RenderableSize() {
  if (Width * Height <= kMaxRenderPixels) return true;
  // The flag belongs to the layer, so one that is too large is reported once and not in every
  // frame.
  if (!oversizeLogged_) {
    oversizeLogged_ = true;
    log::Println("graphics layer " + (Spec ? Spec->GetID() : std::string()) + ": " +
                 std::to_string(Width) + "x" + std::to_string(Height) +
                 " is too large to draw as boxes or points");
  }
  return false;
}

namespace {

// The pixel colour rule shared by the passes.
struct ColourRule {
  // The rule holds references to the layer and to the pass's local palette and zone configuration,
  // so it must not outlive the pass that made it.
  const GraphicsLayer& l;
  const types::VideoPalette& spec;
  const std::shared_ptr<types::VideoPaletteZoneConfig>& zc;

  BoxColour At(int64_t x, int64_t y, int64_t c) const {
    BoxColour out;
    if (l.Format == types::LF_SUPER_HIRES) {
      // Each 4-bit component v becomes (16v + 15) / 255, so 15 gives exactly 1 and 0 gives 15 /
      // 255, not black.
      const auto comp = [](int64_t v) { return static_cast<float>(16 * v + 15) / 255.0f; };
      out.r = comp((c >> 8) & 15);
      out.g = comp((c >> 4) & 15);
      out.b = comp(c & 15);
      // Only the value with all 12 colour bits clear is transparent.
      out.a = (c & 0xFFF) == 0 ? 0.0f : 1.0f;
      return out;
    }
    // A zone entry settles everything at once: colour, offset and depth. The palettes below are
    // consulted only when the zone has none.
    if (zc) out.zone = zc->GetColorAt(x, y, c);
    if (out.zone) {
      out.r = out.zone->Red.Load() / 255.0f;
      out.g = out.zone->Green.Load() / 255.0f;
      out.b = out.zone->Blue.Load() / 255.0f;
      out.a = out.zone->Alpha.Load() / 255.0f;
      out.zoneOffset = static_cast<float>(out.zone->Offset.Load()) / 10.0f * l.BoxHeight;
      out.depth = out.zone->Depth.Load();
      return out;
    }
    // Colour comes from the layer's own palette, while the depth below comes from the spec
    // palette; the two may differ. With no entry the colour stays at zero, alpha included.
    if (auto own = Entry(l.Palette, c)) {
      out.r = own->Red.Load() / 255.0f;
      out.g = own->Green.Load() / 255.0f;
      out.b = own->Blue.Load() / 255.0f;
      out.a = own->Alpha.Load() / 255.0f;
    }
    if (auto s = Entry(spec, c)) out.depth = s->Depth.Load();
    return out;
  }
  // The spec colour's offset in GL units; 0 without one.
  float SpecOffset(int64_t c) const {
    // Offsets are tenths of a box height and may be negative: -10 moves the pixel back by one box
    // height.
    auto s = Entry(spec, c);
    return s ? static_cast<float>(s->Offset.Load()) / 10.0f * l.BoxHeight : 0.0f;
  }
  // Visibility is judged by the spec palette's alpha, whatever colour a zone or the layer's own
  // palette then gives. Super hi-res has no palette alpha, so any value but 0 is visible.
  bool Opaque(int64_t c) const {
    if (l.Format == types::LF_SUPER_HIRES) return c != 0;
    auto s = Entry(spec, c);
    return s && s->Alpha.Load() != 0;
  }
};

// Reads and clears every buffer's flush counter; true when one was sent more than once in the
// last pass, so that it holds only the tail of its geometry.
bool Overflowed(vantor::MBOManager& mbo) {
  bool over = false;
  for (int64_t i = 0; i < mbo.Count; ++i) {
    vantor::MeshBufferObject* b = mbo.MBO(i);
    if (b->GetFlushCount() > 1) {
      over = true;
      log::Verbosef(".");
    }
    // Reset for every buffer, even after an overflow was found, so that the next check covers just
    // the sends since this one.
    b->ResetCount();
  }
  return over;
}

void SendAll(vantor::MBOManager& mbo) {
  for (int64_t i = 0; i < mbo.Count; ++i) mbo.MBO(i)->Send(true);
}

}  // namespace

// Draws one box for every pixel, transparent ones included and without a bounds check; RenderCubes
// is the pass that joins runs and skips hidden pixels. Geometry stays in the shared buffers
// between frames and is rebuilt only when needed, but it is sent on each call that gets that far.
void GraphicsLayer::RenderCubes2() {
  if (!RenderableSize()) return;
  if (!PxMesh) {
    PxMesh = GetCubeAsTriangles(BoxWidth, BoxHeight, BoxDepth);
    log::Verbosef("BoxWidth=%f, BoxDepth=%f\n", static_cast<double>(BoxWidth),
                  static_cast<double>(BoxDepth));
  }
  auto& gl = vantor::GL();
  gl.BindTexture(vantor::gl::TEXTURE_2D, 0);
  const types::VideoPalette spec = Spec ? Spec->GetPalette() : types::VideoPalette{};
  // Without a Spec the palette is empty, so the pass also ends here in that case.
  if (spec.Size() <= 0 || (Format != types::LF_SUPER_HIRES && Palette.Size() <= 0)) return;
  CheckVoxelWidths(spec);
  auto mbo = GFXMBO();
  if (!mbo) return;
  // 36 is the vertex count of one box: 6 faces of 2 triangles with 3 vertices each.
  mbo->EnsureCapacity(Width, Height, 36);
  // Count divides the height further down, so zero has to stop the pass.
  if (mbo->Count <= 0) return;
  // An overflowed buffer no longer holds its whole geometry, and sending it again would show a
  // part of the layer. Setting Changed before the test below forces a rebuild.
  if (Overflowed(*mbo)) Changed = true;
  log::VerbosePrintln("Frame begin");
  const int64_t slot = SlotOf(Buffer);
  std::shared_ptr<types::VideoPaletteZoneConfig> zc;
  if (!DisableZones && slot >= 0 && slot < settings::NUMSLOTS && Format < settings::MaxColorZones) {
    zc = settings::ColorZone[slot].Read(
        [this](const settings::ColorZoneSet& set) { return set[Format]; });
  }
  const std::string id = Spec ? Spec->GetID() : "";
  // The buffers are shared between layers. When another layer used them last, the stored id
  // differs and this layer must rebuild even though nothing in it changed.
  if (Changed || DepthChanged || Force || id != GFXMBOLastLayerID()) {
    for (int64_t i = 0; i < mbo->Count; ++i) mbo->MBO(i)->Begin(vantor::gl::TRIANGLES);
    int64_t rowsPer = Height / mbo->Count;
    // With fewer rows than buffers the division gives 0; using the full height instead puts every
    // row in buffer 0 and avoids a division by zero below.
    if (rowsPer == 0) rowsPer = Height;
    const ColourRule rule{*this, spec, zc};
    const std::array<double, 3> pos = Spec ? Spec->GetPos() : std::array<double, 3>{};
    const float ox = BitmapPosX - static_cast<float>(Width / 2) * UnitWidth;
    int d = 0;
    float h = 0, o = 0;
    for (int64_t y = 0; y < Height; ++y) {
      // Rows left over by the division go to the last buffer: 100 rows over 8 buffers give 12
      // each, and row 99 / 12 = 8 is cut to 7.
      vantor::MeshBufferObject* buffer = mbo->MBO(std::min(y / rowsPer, mbo->Count - 1));
      // Row 0 is the top of the picture and GL y grows upwards, so the row is flipped: of 4 rows,
      // row 0 sits 3.5 units up.
      const float rowY = Y + MPos.Y + static_cast<float>(Height - y - 1) * UnitHeight +
                         UnitHeight / 2 + static_cast<float>(pos[1]);
      for (int64_t x = 0; x < Width; ++x) {
        const int64_t c = PixelData[static_cast<size_t>(x + y * Width)];
        const BoxColour pc = rule.At(x, y, c);
        // Super hi-res keeps the running depth, so its boxes never swap the mesh the pass started
        // with.
        int depth = d;
        if (Format != types::LF_SUPER_HIRES) {
          depth = pc.depth;
          if (pc.zone) {
            o = pc.zoneOffset;
          } else if (UsePaletteOffsets) {
            o = rule.SpecOffset(c);
          }
        }
        // A new mesh is made only when the depth code differs from the pixel before, which saves
        // work on large areas of one depth. Code 5 makes a box half a box height deep.
        if (depth != d) {
          d = depth;
          h = static_cast<float>(d) / 10.0f * BoxHeight;
          PxMesh = GetCubeAsTriangles(BoxWidth, BoxHeight, h);
        }
        PxMesh->SetColor(pc.r, pc.g, pc.b, pc.a);
        (void)buffer->Draw(X + MPos.X + ox + (static_cast<float>(x) - 0.5f) * UnitWidth +
                               static_cast<float>(pos[0]),
                           rowY, Z + MPos.Z + o + h / 2 + static_cast<float>(pos[2]), *PxMesh);
      }
    }
  }
  SendAll(*mbo);
  GFXMBOLastLayerID() = id;
  gl.Disable(vantor::gl::CULL_FACE);
  DepthChanged = false;
}

// Draws each row as runs of equal visible pixels, one cached box per run, which needs far fewer
// vertices than a box per pixel. The checks, shared buffers and rebuild rule match RenderCubes2.
// CheckVoxelWidths has to run before the rows are walked, because runs take both their mesh and
// their depth from what it stores.
void GraphicsLayer::RenderCubes() {
  if (!RenderableSize()) return;
  log::VerbosePrintln("Frame begin");
  const int64_t slot = SlotOf(Buffer);
  std::shared_ptr<types::VideoPaletteZoneConfig> zc;
  if (!DisableZones && slot >= 0 && slot < settings::NUMSLOTS && Format < settings::MaxColorZones) {
    zc = settings::ColorZone[slot].Read(
        [this](const settings::ColorZoneSet& set) { return set[Format]; });
  }
  if (!PxMesh) PxMesh = GetCubeAsTriangles(BoxWidth, BoxHeight, BoxDepth);
  auto& gl = vantor::GL();
  gl.BindTexture(vantor::gl::TEXTURE_2D, 0);
  const types::VideoPalette spec = Spec ? Spec->GetPalette() : types::VideoPalette{};
  const int n = spec.Size();
  if (n <= 0 || (Format != types::LF_SUPER_HIRES && Palette.Size() <= 0)) return;
  const types::LayerRect bounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  CheckVoxelWidths(spec);
  auto mbo = GFXMBO();
  if (!mbo) return;
  mbo->EnsureCapacity(Width, Height, 36);
  if (mbo->Count <= 0) return;
  if (Overflowed(*mbo)) Changed = true;
  const std::string id = Spec ? Spec->GetID() : "";
  if (Changed || DepthChanged || Force || id != GFXMBOLastLayerID()) {
    for (int64_t i = 0; i < mbo->Count; ++i) mbo->MBO(i)->Begin(vantor::gl::TRIANGLES);
    int64_t rowsPer = Height / mbo->Count;
    if (rowsPer == 0) rowsPer = Height;
    const ColourRule rule{*this, spec, zc};
    const std::array<double, 3> pos = Spec ? Spec->GetPos() : std::array<double, 3>{};
    const float ox = BitmapPosX - static_cast<float>(Width / 2) * UnitWidth;
    float o = 0;
    std::shared_ptr<types::VideoColor> prevZone;
    for (int64_t y = 0; y < Height; ++y) {
      vantor::MeshBufferObject* buffer = mbo->MBO(std::min(y / rowsPer, mbo->Count - 1));
      const float rowY = Y + MPos.Y + static_cast<float>(Height - y - 1) * UnitHeight +
                         UnitHeight / 2 + static_cast<float>(pos[1]);
      // lc is the value of the pixel before and w the length of the open run, 0 when none is open.
      // They start afresh on each row, so a run never crosses rows.
      int64_t lc = -1, w = 0, z = 0;
      BoxColour run;
      // Closes the open run, with xEnd one past its last pixel. For 20 pixels from x = 0, xEnd is
      // 20 and w is 20, so the middle is 20 - 10 = 10 units along. A run without a cached mesh is
      // dropped.
      const auto draw = [&](int64_t xEnd) {
        auto mesh = getMeshForWidth(((lc % n) + n) % n, w, z);
        if (!mesh) return;
        PxMesh = mesh;
        // The depth table has 24 colours per zone, so a value outside that range reads the entry
        // of colour 1.
        const int64_t index = lc >= 0 && lc < kColours ? lc : 1;
        float D = 0;
        std::shared_ptr<types::VideoColor> zcol = zc ? zc->GetColorAt(xEnd, y, lc) : nullptr;
        if (zcol) {
          D = static_cast<float>(zcol->Depth.Load()) / 10.0f * BoxHeight;
        } else {
          D = lastVoxelDepthf[static_cast<size_t>(
              index + kColours * std::clamp<int64_t>(z, 0, kZones - 1))];
        }
        mesh->SetColor(run.r, run.g, run.b, run.a);
        (void)buffer->Draw(X + MPos.X + ox +
                               (static_cast<float>(xEnd) - static_cast<float>(w) / 2) * UnitWidth +
                               static_cast<float>(pos[0]),
                           rowY, Z + MPos.Z + o + D / 2 + static_cast<float>(pos[2]), *mesh);
      };
      for (int64_t x = 0; x < Width; ++x) {
        z = zc ? zc->GetZoneAt(x, y) : 0;
        const int64_t c = PixelData[static_cast<size_t>(x + y * Width)];
        const bool visible = Inside(bounds, x, y) && rule.Opaque(c);
        if (visible) {
          const auto zoneColour = zc ? zc->GetColorAt(x, y, c) : nullptr;
          // A run grows while the value and the zone entry stay the same, the entries being
          // compared by pointer. It stops at 20 pixels because the cache has no wider box; 25
          // equal pixels become boxes of 20 and 5.
          if (w > 0 && c == lc && w < kRunWidths && zoneColour == prevZone) {
            ++w;
          } else {
            // The old run is drawn before run and o are overwritten, as the draw reads both.
            if (w > 0) draw(x);
            run = rule.At(x, y, c);
            if (run.zone) {
              o = run.zoneOffset;
            } else if (UsePaletteOffsets && Format != types::LF_SUPER_HIRES) {
              o = rule.SpecOffset(c);
            }
            prevZone = zoneColour;
            w = 1;
          }
        } else {
          if (w > 0) draw(x);
          w = 0;
        }
        // Updated last, so that a draw above still sees the value of the run it closes.
        lc = c;
      }
      // A run that reaches the right edge has no following pixel to close it.
      if (w > 0) draw(Width);
    }
  }
  SendAll(*mbo);
  GFXMBOLastLayerID() = id;
  gl.Disable(vantor::gl::CULL_FACE);
  DepthChanged = false;
}

// Draws visible pixels as GL points, all through buffer 0. The one-vertex mesh is a template: its
// colour is set per pixel and its position comes from the offsets given to Draw.
void GraphicsLayer::RenderPoints(bool) {
  if (!RenderableSize()) return;
  if (!PxMesh) {
    auto m = std::make_shared<vantor::Mesh>(vantor::gl::POINTS);
    m->Vertex3f(0, 0, 0);
    m->Color4f(1, 1, 1, 1);
    PxMesh = m;
  }
  auto& gl = vantor::GL();
  gl.BindTexture(vantor::gl::TEXTURE_2D, 0);
  gl.PointSize(HGRPixelSize.load());
  gl.Enable(vantor::gl::POINT_SMOOTH);
  gl.Enable(vantor::gl::BLEND);
  gl.BlendFunc(vantor::gl::SRC_ALPHA, vantor::gl::ONE_MINUS_SRC_ALPHA);
  // Every exit below this point must call it, or smoothing and blending would stay on for whatever
  // is drawn next.
  const auto restore = [&gl] {
    gl.Disable(vantor::gl::POINT_SMOOTH);
    gl.Disable(vantor::gl::BLEND);
  };
  const types::VideoPalette spec = Spec ? Spec->GetPalette() : types::VideoPalette{};
  if (spec.Size() <= 0 || (Format != types::LF_SUPER_HIRES && Palette.Size() <= 0)) {
    restore();
    return;
  }
  const types::LayerRect bounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  const int64_t slot = SlotOf(Buffer);
  std::shared_ptr<types::VideoPaletteZoneConfig> zc;
  if (!DisableZones && slot >= 0 && slot < settings::NUMSLOTS && Format < settings::MaxColorZones) {
    zc = settings::ColorZone[slot].Read(
        [this](const settings::ColorZoneSet& set) { return set[Format]; });
  }
  auto mbo = GFXMBO();
  if (!mbo) {
    restore();
    return;
  }
  mbo->EnsureCapacity(1, 1, 1);
  vantor::MeshBufferObject* buffer = mbo->MBO(0);
  const std::string id = Spec ? Spec->GetID() : "";
  if (Changed || id != GFXMBOLastLayerID()) {
    buffer->Begin(vantor::gl::POINTS);
    // Colour LF_DHGR_WOZ layers are sampled at every second column, x = 0, 2, 4; mono ones use
    // every column.
    const int64_t s = Format == types::LF_DHGR_WOZ && !(Spec && Spec->GetMono()) ? 2 : 1;
    const ColourRule rule{*this, spec, zc};
    const std::array<double, 3> pos = Spec ? Spec->GetPos() : std::array<double, 3>{};
    const float ox = BitmapPosX - static_cast<float>(Width / 2) * UnitWidth;
    int64_t last = -1;
    bool haveLast = false;
    float offset = 0;
    for (int64_t y = Height - 1; y >= 0; --y) {
      for (int64_t x = 0; x < Width; x += s) {
        const int64_t c = PixelData[static_cast<size_t>(x + y * Width)];
        // Value 0 draws no point even when its palette entry is opaque, unlike in the box passes.
        if (!Inside(bounds, x, y) || !rule.Opaque(c) || c == 0) continue;
        // Neighbours of one value share colour and offset, so the lookup is skipped for them. With
        // zones the result depends on the position as well, so it is looked up for each point.
        if (!haveLast || c != last || zc) {
          const BoxColour pc = rule.At(x, y, c);
          offset = pc.zone ? pc.zoneOffset : rule.SpecOffset(c);
          PxMesh->SetColor(pc.r, pc.g, pc.b, pc.a);
          last = c;
          haveLast = true;
        }
        // On LF_HGR_WOZ layers values from 4 up sit half a pixel to the right.
        const float hs = Format == types::LF_HGR_WOZ && c >= 4 ? UnitWidth / 2 : 0.0f;
        (void)buffer->Draw(X + MPos.X + ox + static_cast<float>(x) * UnitWidth + UnitWidth / 2 +
                               hs + static_cast<float>(pos[1]),
                           Y + MPos.Y + static_cast<float>(Height - y - 1) * UnitHeight +
                               UnitHeight / 2 + static_cast<float>(pos[2]),
                           Z + MPos.Z + offset + static_cast<float>(pos[0]), *PxMesh);
      }
    }
  }
  buffer->Send(true);
  GFXMBOLastLayerID() = id;
  restore();
}

}  // namespace gq::video
