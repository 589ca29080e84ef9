// The capture layer: its set-up, the grouping of the world's vectors, the rebuild of the order
// cache, and the retro pixel operations it shares with the window's layer.
#include "kelbrin/video/fauxglrender/flatlayer.h"

#include <mutex>
#include <shared_mutex>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/missiles.h"
#include "core/types/world/texture_info.h"
#include "core/types/world/vector_buffer.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/terrain.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::fauxglrender {
namespace {

constexpr size_t kMeshCacheSize = 7680;

// Both sides are created even when no vector follows, so a known space has an entry for one-sided
// and two-sided vectors alike.
SideMap& SpaceEntry(VectorMap& map, const std::string& space) {
  auto& sides = map[space];
  sides.try_emplace(false);
  sides.try_emplace(true);
  return sides;
}

void Append(VectorMap& map, const std::string& space, const types::VectorPtr& v) {
  SpaceEntry(map, space)[v->TwoSided][v->Type].push_back(v);
}

// The name is copied while t.tm is held, so the caller can use it after the lock is released.
std::string SpaceOf(types::Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.Space;
}

}  // namespace

std::shared_ptr<Texture> TextureFromID(std::shared_ptr<vantor::RasterImageTexture> texId) {
  return std::make_shared<Texture>("virtual", std::move(texId), 1, 1);
}

GraphicsLayer::GraphicsLayer(int64_t width, int64_t height, float glW, float glH, uint8_t format,
                             std::shared_ptr<types::LayerSpecMapped> spec)
    : Width(width),
      Height(height),
      BoxDepth(2 * UnitHeight),
      Format(format),
      Spec(std::move(spec)),
      BitmapPosX(0.5f * glW),
      BitmapPosY(0.5f * glH),
      glWidth(glW),
      glHeight(glH),
      meshcache(kMeshCacheSize),
      meshCache(NewOrderCache()) {
  // PixelData is left to Clear: a capture never plots pixels, and a first picture of many
  // megapixels would otherwise hold eight bytes for each of them for the life of the process.
  if (Spec) Palette = Spec->GetPalette();
}

std::shared_ptr<GraphicsLayer> NewGraphicsLayer(int64_t width, int64_t height, float glWidth,
                                                float glHeight, uint8_t format,
                                                std::shared_ptr<types::LayerSpecMapped> spec) {
  return std::make_shared<GraphicsLayer>(width, height, glWidth, glHeight, format, std::move(spec));
}

// The map is keyed by the address of the record, and an address can be used again after its record
// is gone. The weak reference tells the two apart: once it has expired the entry counts as missing
// and the answer is null.
std::shared_ptr<Texture> GraphicsLayer::TextureOf(const types::TextureInfo& info) const {
  auto it = textures.find(&info);
  if (it == textures.end() || it->second.Info.expired()) return nullptr;
  return it->second.Tex;
}

void GraphicsLayer::LoadTexture(const types::Vector& v) {
  const auto& info = v.Info();
  if (!info || !info->TextureData) return;
  auto it = textures.find(info.get());
  // A record at the address of one that is gone is a new record.
  if (it != textures.end() && !it->second.Info.expired()) return;
  log::Println("capture layer: loading texture");
  textures[info.get()] = {info, NewTextureFromRGBA(info->TextureData)};
}

// Regroups the world's vectors by space, side and type into LastVectorMap, which RenderVectors
// later draws from. UseCache tells that method whether the last meshes still hold. Turtles come
// first, in TurtleOrder, then missiles, then the terrain of the camera's space.
void GraphicsLayer::MakeUpdatesVECTOR() {
  // A suspended pass leaves UseCache and LastVectorMap as they were.
  if (settings::LogoSuspendRender[0].load()) return;
  auto world = types::VBuffer();
  if (!world) {
    // With no world the map is emptied and the cache refused, so the next RenderVectors clears the
    // vector meshes left from before.
    UseCache = false;
    LastVectorMap = {};
    return;
  }
  (void)world->AccumulateDt();
  // Pending bus work runs after the render lock below is released.
  utils::ScopeExit pending([&] { world->ServiceBusProcessPending(); });
  // Tracks are replayed by the world's own pass, which takes the render lock for writing: a
  // replay under the read lock held below would wait for itself.
  if (!world->TurtlesWithUpdates().empty()) {
    if (auto st = world->Render(); !st)
      log::Println("capture layer: render: " + st.error().Message);
  }
  // Declared after pending, so it is destroyed first; moving it above would run the bus work while
  // the lock is still held.
  std::shared_lock lock(types::VBLock());
  // A running capture or a requested rebuild forces a regroup even when the world reports no
  // change.
  if (!world->HasUpdates() && !settings::FauxGLCaptureInProgress.load() && !rebuild) {
    UseCache = true;
    return;
  }
  UseCache = false;
  // erase already returns the next entry, so the iterator must not be advanced again after it.
  for (auto it = textures.begin(); it != textures.end();) {
    it = it->second.Info.expired() ? textures.erase(it) : std::next(it);
  }
  VectorMap map;
  for (const std::string& name : settings::TurtleOrder.Get()) {
    // A stale name finds nothing: the capture makes no turtle.
    auto [t, found] = world->Get(name);
    if (!found || !t) continue;
    const std::string space = SpaceOf(*t);
    SpaceEntry(map, space);
    for (const auto& list : t->GetAllVectors()) {
      for (const auto& v : list) {
        if (!v) continue;
        LoadTexture(*v);
        Append(map, space, v);
      }
    }
  }
  for (const auto& m : world->GetMissiles()) {
    if (!m || !m->Turtle) continue;
    const std::string space = SpaceOf(*m->Turtle);
    SpaceEntry(map, space);
    auto tracks = m->Turtle->GetAllVectors();
    if (tracks.empty()) continue;
    // Of a missile's lists only the first is taken, unlike a turtle's, where all are; the empty
    // check above guards the index.
    for (const auto& v : tracks[0]) {
      if (!v) continue;
      LoadTexture(*v);
      Append(map, space, v);
    }
  }
  if (auto camera = world->GetCamera()) {
    const std::string space = SpaceOf(*camera);
    auto terrain = types::GetTerrainNoCreate(space);
    if (terrain && terrain->HasSegments() && !terrain->Hidden()) {
      terrain->BuildTerrain();
      SpaceEntry(map, space);
      for (const auto& v : terrain->TerrainVectors()) {
        if (v) Append(map, space, v);
      }
    }
  }
  LastVectorMap = std::move(map);
}

void GraphicsLayer::Update() {
  if (Spec) subformat = static_cast<uint8_t>(Spec->GetSubFormat());
  MakeUpdatesVECTOR();
  Force = false;
}

void GraphicsLayer::Render(const std::string& space) {
  const auto now = std::chrono::steady_clock::now();
  // LastRender still at its default marks the first picture, which gets a step of zero instead of
  // the time since the clock's epoch.
  LastDt = LastRender == std::chrono::steady_clock::time_point{} ? std::chrono::nanoseconds{0}
                                                                 : now - LastRender;
  LastRender = now;
  RenderVectors(space);
  PosChanged = false;
}

// Turns the grouped vectors of one space into meshes in the order cache. With UseCache set and no
// rebuild asked for, the meshes of the last pass stay as they are.
void GraphicsLayer::RenderVectors(const std::string& space) {
  if (Spec) Palette = Spec->GetPalette();
  if (UseCache && !rebuild) return;
  // Must come before the drawing, or the new meshes would join the old ones.
  meshCache->Empty();
  if (auto it = LastVectorMap.find(space); it != LastVectorMap.end()) {
    for (const bool side : {false, true}) {
      auto s = it->second.find(side);
      if (s != it->second.end() && !s->second.empty()) {
        DrawVectorData(side, s->second, false, nullptr);
      }
    }
  }
  // The terrain of the rendered space, filed under that space; a space without one gets none.
  auto terrain = types::GetTerrainNoCreate(space);
  if (terrain && terrain->HasSegments() && !terrain->Hidden()) {
    if (auto pt = terrain->PalettizedCopy()) {
      // A copy of its own, so that setting S does not alter the terrain that pt points to.
      types::PalettizedTerrain own = *pt;
      own.S = space;
      BuildTerrains(own);
      auto& table = TerrainNodes();
      std::shared_lock lock(table.Mutex);
      if (auto nodes = table.Nodes.find(space); nodes != table.Nodes.end()) {
        for (const auto& [key, m] : nodes->second) {
          if (m) meshCache->Add(static_cast<int64_t>(m->Type()), m, 0, 0, 0, false, false);
        }
      }
    }
  }
  rebuild = false;
}

// Switches the sub-format and drops what was built for the old one: scan rows are marked changed,
// the pixel meshes go and the pixels are zeroed. Asking for the current sub-format does nothing
// unless force is set.
void GraphicsLayer::SetSubFormat(uint8_t lsf, bool force) {
  const uint8_t current = Spec ? static_cast<uint8_t>(Spec->GetSubFormat()) : subformat;
  if (lsf == current && !force) return;
  Force = true;
  if (lsf == kLSFSingleLayer) {
    NumTextures = 1;
    const int w = static_cast<int>(ScreenTexW + 2), h = static_cast<int>(ScreenTexH);
    ScreenTextures = {NewTextureBlank(w, h, accelimage::Color{0, 0, 0, 0})};
    BitmapLayers = {accelimage::NewRGBA(accelimage::MakeRect(0, 0, w, h))};
    BitmapDirty = {false};
  } else if (Spec) {
    Palette = Spec->GetPalette();
  }
  for (int64_t y = 0; y < Height && y < kScanRows; ++y) scanchanged[static_cast<size_t>(y)] = true;
  if (Spec) Spec->SetSubFormat(static_cast<types::LayerSubFormat>(lsf));
  subformat = lsf;
  PxMesh.reset();
  meshcache.assign(kMeshCacheSize, nullptr);
  Changed = true;
  PixelData.assign(PixelData.size(), 0);
  Force = true;
}

void GraphicsLayer::SetVoxelDepth(int v) {
  const uint8_t sub = Spec ? static_cast<uint8_t>(Spec->GetSubFormat()) : subformat;
  const uint8_t fmt = Spec ? static_cast<uint8_t>(Spec->GetFormat()) : Format;
  // For v = 3 the depth is 4 * BoxHeight, or 8 * BoxHeight for voxels in a format other than
  // kLFLowresWoz.
  BoxDepth = BoxHeight * static_cast<float>(1 + v);
  if (sub == kLSFVoxels && fmt != kLFLowresWoz)
    BoxDepth = 2 * BoxHeight * static_cast<float>(1 + v);
  PxMesh.reset();
  meshcache.assign(kMeshCacheSize, nullptr);
  if (Format != kLFLowresWoz) PixelData.assign(PixelData.size(), 0);
  fscanchanged.fill(true);
  scanchanged.fill(true);
  Changed = true;
  DepthChanged = true;
  stdVoxelDepth = static_cast<uint8_t>((v + 1) * 10);
}

// The right edge of column x is the same product as the left edge of column x + 1, so neighbouring
// boxes meet without a gap. With ScreenTexW 560 and Width 280, column 3 spans 6 to 8. Width and
// Height must not be zero.
PixelRect GraphicsLayer::GetPixelBox(int64_t x, int64_t y) const {
  const float pw = static_cast<float>(ScreenTexW) / static_cast<float>(Width);
  const float ph = static_cast<float>(ScreenTexH) / static_cast<float>(Height);
  return {static_cast<float>(x) * pw, static_cast<float>(y) * ph, static_cast<float>(x + 1) * pw,
          static_cast<float>(y + 1) * ph};
}

PixelRect GraphicsLayer::GetScanLineBox(int64_t, int64_t y) const {
  const float ph = static_cast<float>(ScreenTexH) / static_cast<float>(Height);
  return {0, static_cast<float>(y) * ph, static_cast<float>(ScreenTexW),
          static_cast<float>(y + 1) * ph};
}

// Sizes the pixel store to the grid as well as zeroing it; SetSubFormat and SetVoxelDepth keep
// whatever size they find.
void GraphicsLayer::Clear() {
  PixelData.assign(static_cast<size_t>(Width * Height), 0);
  Changed = false;
}

// Counts row by row, then plane by plane: with Width 280 and Height 192, (5,2,0) gives 565 and
// (5,2,1) gives 54,325. x and y must lie within the grid, or two points can share a key.
int64_t GraphicsLayer::GetHashKey(int64_t x, int64_t y, int64_t z) const {
  return x + Width * (y + z * Height);
}

// Gives back column and row and reports the plane as 0, so on that same grid both 565 and 54,325
// return (5,2,0).
std::array<int64_t, 3> GraphicsLayer::GetPointFromHashKey(int64_t hashKey) const {
  return {hashKey % Width, (hashKey / Width) % Height, 0};
}

// Fills the row's strip of the first bitmap with transparent black; the second argument is unused.
// The box edges are cut to whole pixels.
void GraphicsLayer::PlotScanLine(int64_t y, int64_t) {
  if (BitmapLayers.empty() || !BitmapLayers[0]) return;
  const PixelRect r = GetScanLineBox(0, y);
  accelimage::FillRGBA(*BitmapLayers[0],
                       accelimage::MakeRect(static_cast<int>(r.X0), static_cast<int>(r.Y0),
                                            static_cast<int>(r.X1), static_cast<int>(r.Y1)),
                       accelimage::Color{0, 0, 0, 0});
}

// Outside kLFSuperHires the index wraps over the palette, so 17 in a palette of 16 looks at entry
// 1. A negative index, an empty palette or a missing colour counts as opaque.
bool GraphicsLayer::IsTransparent(int64_t c, const types::VideoPalette& p) const {
  if (Format == kLFSuperHires) return c == 0;
  const int n = p.Size();
  if (c < 0 || n <= 0) return false;
  const auto col = p.Get(static_cast<int>(c % n));
  return col && col->Alpha == 0;
}

std::array<float, 3> GraphicsLayer::GetPosition() const {
  if (!Spec) return {0, 0, 0};
  const auto p = Spec->GetPos();
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

void GraphicsLayer::SetPosition(float x, float y, float z) {
  if (Spec) Spec->SetPos(x, y, z);
  PosChanged = true;
}

}  // namespace gq::fauxglrender
