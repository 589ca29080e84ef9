// The vector format's per-frame work on a graphics layer: the grouping of the camera's space
// into the vector map, and the scene drawing from the mesh cache. A layer of another format owns
// no frame batch and is passed over.
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "accelimage/image.h"
#include "core/types/world/texture_info.h"

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/scene_world.h"
#include "kelbrin/video/stl_export.h"
#include "kelbrin/video/terrain_nodes.h"
#include "kelbrin/video/vector_translation.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_buffer.h"
#include "vantor/texture.h"

namespace gq::video {

// Every turtle's live track and space entry, and the frozen tracks, as a grouping read them.
struct TrackSnapshot {
  struct Track {
    bool HasSpace = false;
    std::string Space;
    types::VectorList Live;
  };
  std::map<std::string, Track> Tracks;
  std::map<std::string, std::map<std::string, FrameNugget>> Frozen;
};

namespace {

constexpr const char* kHomeSpace = "home";

// Uploads an image texture the first time its vector is grouped. An image whose size is not
// a texture's is left without one. The vector's record keeps the name for the process.
void EnsureTexture(types::Vector& v) {
  if (!v.Info() || v.Info()->TextureID != 0 || !v.Info()->TextureData) return;
  const auto& src = *v.Info()->TextureData;
  const auto b = src.Bounds();
  const int w = b.Dx(), h = b.Dy();
  const int max = vantor::GetMaxTextureSize();
  if (w <= 0 || h <= 0 || w > max || h > max || src.Stride < 4 * w) return;
  if (src.Pix.size() <
      static_cast<size_t>(src.Stride) * static_cast<size_t>(h - 1) + 4 * static_cast<size_t>(w)) {
    return;
  }
  vantor::RGBAImage img;
  img.Width = w;
  img.Height = h;
  img.Pix.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(img.Pix.data() + static_cast<size_t>(y) * w * 4,
                src.Pix.data() + static_cast<size_t>(y) * src.Stride, static_cast<size_t>(w) * 4);
  }
  if (auto tex = vantor::NewTextureFromRGBA(img)) v.Info()->TextureID = tex->HandOver();
}

void AddVector(VectorTable& table, const types::VectorPtr& v) {
  EnsureTexture(*v);
  table[v->Type].push_back(v);
}

TrackSnapshot TakeSnapshot(const FrameBatch& b) {
  TrackSnapshot s;
  for (const auto& [name, live] : b.Nuggets) {
    auto sp = b.Spaces.find(name);
    s.Tracks[name] = {sp != b.Spaces.end(), sp != b.Spaces.end() ? sp->second : "", live};
  }
  s.Frozen = b.FrozenNuggets;
  return s;
}

bool SameFrozen(const std::map<std::string, std::map<std::string, FrameNugget>>& a,
                const std::map<std::string, std::map<std::string, FrameNugget>>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.size() != j->second.size()) return false;
    for (auto x = i->second.begin(), y = j->second.begin(); x != i->second.end(); ++x, ++y) {
      if (x->first != y->first || x->second.Hidden != y->second.Hidden ||
          !x->second.Data.Shares(y->second.Data)) {
        return false;
      }
    }
  }
  return true;
}

bool HasShownFrozen(const FrameBatch& b, const std::string& name) {
  auto it = b.FrozenNuggets.find(name);
  if (it == b.FrozenNuggets.end()) return false;
  for (const auto& [tag, nugget] : it->second) {
    if (!nugget.Hidden && !nugget.Data.empty()) return true;
  }
  return false;
}

// Adds what the tracks gained since the snapshot to map, when that is all that changed: every
// turtle kept its space, no frozen track changed, and every live track is the old one, the old
// one with entries appended, or the track of a turtle that is new (grown from nothing). A turtle
// whose shown frozen vectors follow its live ones in the lists cannot grow at their ends. False,
// with map and snap untouched, when a full grouping is needed; true with snap brought up to b.
bool Extend(VectorMap& map, VectorMap& appended, const FrameBatch& b, const std::string& space,
            TrackSnapshot& snap) {
  if (b.Nuggets.size() < snap.Tracks.size() || !SameFrozen(b.FrozenNuggets, snap.Frozen)) {
    return false;
  }
  static const types::VectorList kNone;
  // The tables are ordered by name: they are walked side by side rather than searched.
  auto seek = [](auto& it, const auto& table, const std::string& name) {
    while (it != table.end() && it->first < name) ++it;
    return it != table.end() && it->first == name ? it : table.end();
  };
  auto oldAt = snap.Tracks.begin();
  auto spaceAt = b.Spaces.begin();
  size_t kept = 0;  // turtles of the snapshot still here
  struct Change {
    const std::string* Name;
    const types::VectorList* Live;
    size_t From;               // entries the snapshot has
    bool Grouped;              // in the space drawn: its new entries join the map
    const std::string* Space;  // for a new turtle
  };
  std::vector<Change> changes;
  for (const auto& [name, live] : b.Nuggets) {
    auto old = seek(oldAt, snap.Tracks, name);
    auto sp = seek(spaceAt, b.Spaces, name);
    const bool hasSpace = sp != b.Spaces.end();
    if (old != snap.Tracks.end()) {
      ++kept;
      if (hasSpace != old->second.HasSpace || (hasSpace && sp->second != old->second.Space)) {
        return false;
      }
    }
    const types::VectorList& before = old != snap.Tracks.end() ? old->second.Live : kNone;
    if (old != snap.Tracks.end() && live.Shares(before)) continue;
    if (before.size() > live.size()) return false;
    if (!before.empty() && (!live.SameEntry(0, before, 0) ||
                            !live.SameEntry(before.size() - 1, before, before.size() - 1))) {
      return false;
    }
    const bool grouped = hasSpace && sp->second == space && !live.Shares(before);
    if (grouped && HasShownFrozen(b, name)) return false;
    changes.push_back({&name, &live, before.size(), grouped, hasSpace ? &sp->second : nullptr});
  }
  if (kept != snap.Tracks.size()) return false;
  for (const Change& c : changes) {
    auto& track = snap.Tracks[*c.Name];
    track.Live = *c.Live;
    if (c.Space) {
      track.HasSpace = true;
      track.Space = *c.Space;
    }
    if (!c.Grouped) continue;
    auto& sides = map[space];
    sides.try_emplace(true);
    sides.try_emplace(false);
    auto& added = appended[space];
    auto it = c.Live->begin();
    std::advance(it, static_cast<std::ptrdiff_t>(c.From));
    for (; it != c.Live->end(); ++it) {
      if (!*it) continue;
      AddVector(sides[(*it)->TwoSided], *it);
      added[(*it)->TwoSided][(*it)->Type].push_back(*it);
    }
  }
  return true;
}

}  // namespace

struct GroupedTracks {
  TrackSnapshot Read;
};

void GraphicsLayer::MakeUpdatesVECTOR() {
  if (!Batch) return;
  if (settings::LogoSuspendRender[0].load()) return;
  // The finishing steps run in reverse order of their arranging, on every way out.
  const bool suspendAfter = settings::NoRenderNextFrame.load();
  utils::ScopeExit finishSuspend([suspendAfter] {
    if (!suspendAfter) return;
    settings::LogoSuspendRender[0] = true;
    settings::NoRenderNextFrame = false;
  });
  SceneWorld& world = GetSceneWorld();
  const bool hasBuffer = world.HasBuffer();
  if (hasBuffer) world.AccumulateDt();
  utils::ScopeExit finishPending([&world, hasBuffer] {
    if (hasBuffer) world.ServiceBusProcessPending();
  });
  // The world's lock is held only for the swap: a render pass publishes under its exclusive side,
  // so the retired batch holds whole passes, and once retired it changes no more. Everything
  // after the swap reads the retired batch alone.
  std::shared_ptr<FrameBatch> retired;
  {
    world.LockRead();
    utils::ScopeExit finishRead([&world] { world.UnlockRead(); });
    if (!hasBuffer) {
      UseCache = false;
      LastVectorMap = {};
      groupedTracks = nullptr;
      RebuildPending = true;
      AppendPending.clear();
      return;
    }
    retired = Batch;
    // The batch drawn last is dropped after this swap: when nothing else holds it, its tables'
    // nodes are reused for the copy.
    const bool spare = lastBatch && lastBatch != retired && lastBatch.use_count() == 1;
    Batch = NewFrameBatch(retired, spare ? lastBatch : nullptr);
    std::lock_guard retiredLock(retired->Mutex);
    if (retired->Updated) world.ClearUpdated();
  }
  auto unrendered = std::exchange(lastBatch, retired);
  // A batch no frame drew (the window put the scene off) hands its one-time marks on, so no
  // terrain rebuild or model purge is lost; a partial terrain update becomes a full one.
  if (unrendered && !batchRendered && unrendered != retired) {
    retired->FullTerrainUpdated.insert(unrendered->FullTerrainUpdated.begin(),
                                       unrendered->FullTerrainUpdated.end());
    retired->FullTerrainUpdated.insert(unrendered->PartTerrainUpdated.begin(),
                                       unrendered->PartTerrainUpdated.end());
    retired->PurgeModels.insert(unrendered->PurgeModels.begin(), unrendered->PurgeModels.end());
    retired->TrackPurge = retired->TrackPurge || unrendered->TrackPurge;
  }
  batchRendered = false;
  settings::GraphicsNewFrame = false;
  if (!retired->Updated) {
    UseCache = true;
    // A terrain or model message alone changes the picture, not the tracks.
    if (retired->PictureChanged) settings::GraphicsNewFrame = true;
    return;
  }
  settings::GraphicsNewFrame = true;
  VectorMap scratch;  // what an extension adds when a whole translation is owed anyway
  std::string space = kHomeSpace;
  if (retired->CameraState) {
    auto view = std::make_shared<const settings::CameraDefaults>(*retired->CameraState);
    settings::MainCameraView.Set(view);
    space = view->Space;
  }
  // A new camera space is regrouped even when no track changed, or it would show the old
  // space's map until some track changes.
  if (!retired->NuggetsUpdated && space == LastVectorSpace) {
    UseCache = true;
  } else if (groupedTracks && space == LastVectorSpace &&
             Extend(LastVectorMap, RebuildPending ? scratch : AppendPending, *retired, space,
                    groupedTracks->Read)) {
    UseCache = false;
  } else {
    UseCache = false;
    RebuildPending = true;
    AppendPending.clear();
    VectorMap fresh;
    for (const auto& [name, live] : retired->Nuggets) {
      auto sp = retired->Spaces.find(name);
      if (sp == retired->Spaces.end() || sp->second != space) continue;
      auto& sides = fresh[space];
      sides.try_emplace(true);
      sides.try_emplace(false);
      for (const auto& v : live) {
        if (v) AddVector(sides[v->TwoSided], v);
      }
      auto frozen = retired->FrozenNuggets.find(name);
      if (frozen == retired->FrozenNuggets.end()) continue;
      for (const auto& [tag, nugget] : frozen->second) {
        if (nugget.Hidden) continue;
        for (const auto& v : nugget.Data) {
          if (v) AddVector(sides[v->TwoSided], v);
        }
      }
    }
    LastVectorMap = std::move(fresh);
    LastVectorSpace = space;
    if (!groupedTracks) groupedTracks = std::make_shared<GroupedTracks>();
    groupedTracks->Read = TakeSnapshot(*retired);
  }
}

void GraphicsLayer::Update() {
  MakeUpdatesVECTOR();
  Force = false;
}

void GraphicsLayer::ApplyAspect(double aspect) {
  // An aspect that is not a positive number would leave the layer without a width.
  if (aspect == lastAspect || !std::isfinite(aspect) || aspect <= 0) return;
  lastAspect = aspect;
  glWidth = static_cast<float>(aspect * static_cast<double>(glHeight));
  CalcDims();
}

void GraphicsLayer::Render(const std::string& space) {
  if (!Batch) return;
  batchRendered = true;
  const auto now = std::chrono::steady_clock::now();
  LastDt = now - LastRender;
  LastRender = std::chrono::steady_clock::now();
  DisableZones = (Spec && Spec->GetMono()) || Tint != nullptr;
  auto& gl = vantor::GL();
  gl.Enable(vantor::gl::TEXTURE_2D);
  // The layer's camera data has no words of its own: its aspect word reads 0.
  ApplyAspect(0);
  RenderVectors(space);
  PosChanged = false;
  gl.Disable(vantor::gl::TEXTURE_2D);
}

void GraphicsLayer::RenderVectors(const std::string& space) {
  if (Spec) Palette = Spec->GetPalette();
  if (!meshCache) return;
  const TranslatedFrame translated = TranslateVectors(space);
  DrawScene(space);
  AfterFrame(translated);
}

GraphicsLayer::TranslatedFrame GraphicsLayer::TranslateVectors(const std::string& space) {
  TranslatedFrame out;
  out.ExportSTL = settings::STLExportRequested.load();
  const bool rebuild = RebuildPending || settings::InvalidateSceneCache.load() || out.ExportSTL ||
                       (lastBatch && lastBatch->TrackPurge);
  SceneGL& sg = GetSceneGL();
  auto state = [&sg](bool two) {
    sg.LightModelTwoSide(two);
    sg.ColorMaterialBoth();
    sg.PolygonFillBoth();
  };
  // Translates the space's tables of a map into meshCache, one-sided first.
  auto translate = [&](const VectorMap& map) {
    const VectorTable* sides[2] = {nullptr, nullptr};  // one-sided, two-sided
    if (auto it = map.find(space); it != map.end()) {
      for (bool two : {false, true}) {
        if (auto s = it->second.find(two); s != it->second.end()) sides[two] = &s->second;
      }
    }
    for (bool two : {false, true}) {
      if (!sides[two] || sides[two]->empty()) continue;
      state(two);
      DrawVectorData(two, *sides[two], false, nullptr);
      state(false);
    }
  };
  if (rebuild) {
    meshCache->Empty();
    ForgetSharedLineMeshes();
    translate(LastVectorMap);
    settings::InvalidateSceneCache = false;
  } else if (!AppendPending.empty()) {
    // Only what the tracks gained is translated; the rest of the cache stays as it was kept.
    OrderCache added;
    auto kept = std::exchange(meshCache, std::shared_ptr<OrderCache>(&added, [](OrderCache*) {}));
    translate(AppendPending);
    meshCache = std::move(kept);
    meshCache->Merge(std::move(added));
  }
  RebuildPending = false;
  AppendPending.clear();
  return out;
}

void GraphicsLayer::DrawScene(const std::string& space) {
  vantor::SharedMeshBuffer().ClearCounts();
  meshCache->Replay();
  // Models dropped by a reset are built anew from the store before the turtles are drawn.
  if (settings::PurgeModelCache.load()) {
    settings::PurgeModelCache = false;
    turtleModelData.clear();
  }
  if (!lastBatch) return;
  DrawTurtles(space);
  auto terrain = [&]() -> const types::PalettizedTerrain* {
    auto it = lastBatch->Terrain.find(space);
    return it == lastBatch->Terrain.end() ? nullptr : it->second.get();
  };
  if (lastBatch->FullTerrainUpdated.contains(space)) BuildTerrains(terrain());
  if (lastBatch->PartTerrainUpdated.contains(space)) {
    auto it = lastBatch->TerrainDelta.find(space);
    UpdateTerrainDeltas(terrain(),
                        it == lastBatch->TerrainDelta.end() ? nullptr : it->second.get());
  }
  DrawTerrainNodes(space);
}

void GraphicsLayer::AfterFrame(const TranslatedFrame& translated) {
  // The export reads the cache the translation has just rebuilt whole.
  if (!translated.ExportSTL) return;
  auto written = ExportSceneSTL(*meshCache, settings::STLExportMono.load(), CurrentSTLTarget());
  if (written) {
    LastSTLExport = {};
  } else {
    log::Printf("STL export failed: %s", written.error().Message.c_str());
    servicebus::SendServiceBusMessage(
        0, servicebus::GeneralError,
        servicebus::PayloadValue("@STL export failed: " + written.error().Message));
    LastSTLExport = std::unexpected(written.error());
  }
  settings::STLExportRequested = false;
}

}  // namespace gq::video
