/*
 * Draws flat pictures over the main scene: views seen from turtles' cameras, stickers and one
 * positioned picture. RenderViews keeps a frame buffer per overlay name, hands it to the overlay
 * through Object and renders the scene into it; Draw finds it there later, so views have to be
 * rendered first. In the same way CheckPositioned must load the picture before DrawPositioned can
 * show it. PutInputs turns what this drawing depends on into a list of words. The backdrop and
 * indicator functions stand apart and only prepare data.
 */
#include "kelbrin/overlay_drawing.h"

#include <algorithm>
#include <any>
#include <bit>
#include <cmath>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "core/memory/inert_accessors.h"
#include "core/settings/camera_state.h"
#include "core/settings/overlays.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "kelbrin/layer_views.h"
#include "vantor/camera3.h"
#include "vantor/framebuffer.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/orbit_camera.h"
#include "vantor/texture.h"

namespace gq::kelbrin {
namespace {

namespace gl = vantor::gl;

// The rectangle's centre and size, or nothing for one narrower than a unit.
bool Rect(const settings::OverlayPositionRef& p, float& cx, float& cy, float& w, float& h) {
  // Both edges count as inside: X1 = 10 and X2 = 19 give a width of 10 and a centre at 15. The
  // negated tests also turn NaN away. On false the outputs must not be used.
  if (!p) return false;
  w = p->X2 - p->X1 + 1;
  h = p->Y2 - p->Y1 + 1;
  if (!(w > 0) || !(h > 0)) return false;
  cx = p->X1 + w / 2;
  cy = p->Y1 + h / 2;
  return true;
}

// Frame buffers larger than this are not made, whatever size is asked for.
constexpr int64_t kMaxViewSide = 4096;

// Clamping comes before the cast, so a huge value cannot wrap, and the lower bound keeps the later
// aspect division off zero: 0 gives 1 and 5000 gives 4096.
int32_t ViewSide(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 1, kMaxViewSide));
}

// A turtle's lens as the scene can use it: a view with no depth range or angle would draw
// nothing.
double Positive(double v, double fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

// The middle part of a texture of the given aspect that has the rectangle's aspect: u from,
// v from, u to, v to.
std::array<float, 4> CropTo(float rect, float texture) {
  if (!(rect > 0) || !(texture > 0) || !std::isfinite(rect) || !std::isfinite(texture))
    return {0, 0, 1, 1};
  // A rectangle of aspect 1 on a texture of aspect 2 gives e = 0.25, so u runs from 0.25 to 0.75
  // and the sides are cut. With the aspects swapped, v is cut to the same range instead.
  if (rect < texture) {
    const float e = 0.5f * (1 - rect / texture);
    return {e, 0, 1 - e, 1};
  }
  if (rect > texture) {
    const float f = 0.5f * (1 - texture / rect);
    return {0, f, 1, 1 - f};
  }
  return {0, 0, 1, 1};
}

// The exact bits are stored, so even the smallest change in a coordinate shows.
void PutVec(std::vector<uint64_t>& in, const settings::Vec3& v) {
  for (double d : v) in.push_back(std::bit_cast<uint64_t>(d));
}

}  // namespace

void CheckBackdrop(Backdrop& bg, const memory::BackdropState& in, double cameraAspect,
                   const BackdropLoader& load, const std::function<void()>& reset) {
  bg.X = bg.Y = bg.Z = 0;
  if (!in.Set || in.Path.empty()) {
    bg.Texture.reset();
    bg.Path.clear();
    bg.Aspect = bg.Zoom = 0;
    bg.CameraTrack = false;
    return;
  }
  // The key joins path and opacity, such as back.png:0.500000, so a change in either is noticed.
  const std::string key = fmt::format("{}:{:f}", in.Path, in.Opacity);
  if (key != bg.Path) {
    // Same file at another opacity: the loaded texture is kept and load is not called.
    if (bg.Path.substr(0, bg.Path.find(':')) == in.Path) {
      bg.Opacity = in.Opacity;
      bg.CameraTrack = in.CameraTrack;
      return;
    }
    // An error clears the backdrop and calls reset. A null texture, which is also the result
    // without a loader, does neither and leaves Path as it was.
    auto texture = load ? load(in.Path) : Result<std::shared_ptr<vantor::Texture>>{nullptr};
    if (!texture) {
      bg.Texture.reset();
      bg.Path.clear();
      bg.Zoom = 0;
      bg.CameraTrack = false;
      if (reset) reset();
      return;
    }
    bg.Texture = *texture;
    if (!bg.Texture) return;  // did not decode: tried again at the next check
    bg.CameraIndex = 7;
    bg.Path = key;
    bg.Opacity = in.Opacity;
    bg.Aspect = cameraAspect;
  }
  // Reached after a load and also when the key is unchanged, because the key does not cover these
  // values.
  bg.Zoom = in.Zoom;
  bg.ZoomFactor = in.ZoomRatio;
  bg.CameraTrack = in.CameraTrack;
}

// The returned predicates hold copies of the input functions, so they stay usable after in is
// gone; an unset function gives false. For a drive, the word 1 lights ledalt.png, 2 lights
// ledgreen.png and any other word neither.
std::vector<IndicatorLight> IndicatorLights(const IndicatorInputs& in) {
  auto word = [](const std::function<uint64_t()>& f, uint64_t v) -> std::function<bool()> {
    return [f, v] { return f && f() == v; };
  };
  auto flag = [](const std::function<bool()>& f) -> std::function<bool()> {
    return [f] { return f && f(); };
  };
  return {
      {"images/ledalt.png", 0, 7, 0, 24, 24, word(in.Drive1, 1)},
      {"images/ledalt.png", 32, 7, 0, 24, 24, word(in.Drive0, 1)},
      {"images/ledgreen.png", 0, 7, 0, 24, 24, word(in.Drive1, 2)},
      {"images/ledgreen.png", 32, 7, 0, 24, 24, word(in.Drive0, 2)},
      {"images/rewindicon.png", 96, 7, 0, 48, 48, flag(in.PlaysBackwards)},
      {"images/playicon.png", 128, 7, 0, 48, 48, flag(in.PlaysForwards)},
      {"images/pauseicon.png", 160, 7, 0, 48, 48, flag(in.WaitsForWorld)},
      {"images/recordicon.png", 64, 7, 0, 48, 48, flag(in.Records)},
  };
}

OverlayDrawing::OverlayDrawing() = default;
OverlayDrawing::~OverlayDrawing() = default;

// Clearing Object gives up the overlay's share in the released buffer and lets RenderViews put a
// new one there, as it fills Object only when empty. For an overlay that is already gone the lock
// fails and this step is skipped.
void OverlayDrawing::Release() {
  for (auto& [name, view] : views_) {
    if (view.Buffer) view.Buffer->Release();
    if (auto c = view.Config.lock()) c->Object.reset();
  }
  views_.clear();
}

// With drawScenes false nothing is rendered, but buffers are still created, resized and dropped.
// The result is then true if an enabled overlay has no drawn view yet, which takes a call with
// drawScenes true to change.
bool OverlayDrawing::RenderViews(const std::shared_ptr<memory::MemoryMap>& ram,
                                 const SceneDraw& scene, std::array<int, 2> window,
                                 bool drawScenes) {
  const bool meta = scene && !settings::DisableMetaMode[0].load();
  const bool kept = !drawScenes;
  drawScenes = drawScenes && meta;
  std::set<std::string> seen;
  bool drew = false, waiting = false;
  settings::ForEachOverlay([&](const settings::OverlayRef& o) {
    if (!o) return;
    seen.insert(o->Name);
    View& view = views_[o->Name];
    if (view.Config.lock() != o) {
      // A new overlay, or one replaced under the same name: its picture starts afresh.
      if (view.Buffer) view.Buffer->Release();
      view.Config = o;
      view.Buffer = std::make_shared<vantor::FrameBuffer>();
      view.Drawn = false;
    }
    auto& fb = *view.Buffer;
    const int w = ViewSide(o->Width()), h = ViewSide(o->Height());
    // Compared before Resize, because afterwards the sizes would agree and the change would be
    // missed.
    if (w != fb.Width || h != fb.Height) view.Drawn = false;
    fb.Resize(w, h);
    if (o->NeedResize()) o->SetNeedResize(false);
    fb.Opaque = o->Opaque.load();
    if (!o->Object.has_value()) o->Object = view.Buffer;
    if (o->Disabled.load()) {
      // Shown again, it draws its view anew.
      view.Drawn = false;
      return;
    }
    if (kept && meta && !view.Drawn) waiting = true;
    if (!drawScenes) return;
    // Set before the camera lookup, so an overlay whose camera is not found is not reported as
    // waiting again and again.
    view.Drawn = true;
    auto [state, found] = settings::GetCameraState(o->TurtleCamera);
    if (!found || !state) return;
    const double aspect = static_cast<double>(fb.Width) / fb.Height;
    const double fov = Positive(state->FOV, 60);
    const double nearZ = Positive(state->Near, 12);
    // A far plane not beyond the near one is replaced: near 12 with far 10 gives 30000, and so
    // does NaN.
    const double farZ = state->Far > nearZ ? state->Far : 30000;
    // The camera is made once per buffer; after that, each pass only reconfigures it.
    if (!fb.Camera) {
      fb.Camera = std::make_shared<vantor::PerspCamera>(vantor::NewOrbitCamera(
          ram, 0, 0, fov, aspect, nearZ, farZ, state->Eye, state->Target, state->Angle));
    }
    auto& orbit = fb.Camera->Orbit();
    orbit.SetAspect(aspect);
    // The turtle's right axis is the camera's left word, as for the main view.
    orbit.Reconfigure(state->Eye, state->Target, state->Up, state->Right, state->Fwd,
                      state->PivotLock, Positive(state->Zoom, 1), fov, nearZ, farZ);
    Playfield field;
    field.Aspect = aspect;
    field.Field = {0, 0, static_cast<double>(fb.Width), static_cast<double>(fb.Height)};
    field.FOV = fov;
    field.Space = {0, settings::PlacementWidth, settings::PlacementHeight, 0};
    auto s = fb.RenderToTexture([&] {
      vantor::MeshBuffer_Flush();
      scene(*fb.Camera, field);
      // Whatever the scene left batched belongs to this target, not the window's.
      vantor::MeshBuffer_Flush();
    });
    drew = true;
    (void)s;  // an incomplete target stays without a picture (Ok false) and is not drawn
  });
  // Overlays no longer listed give up their buffers. Disabled ones were added to seen before they
  // were skipped, so theirs stay.
  for (auto it = views_.begin(); it != views_.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.Buffer) it->second.Buffer->Release();
    if (auto c = it->second.Config.lock()) c->Object.reset();
    it = views_.erase(it);
  }
  // The targets have sizes of their own, so the window's viewport is set again once a view was
  // drawn.
  if (drew) vantor::GL().Viewport(0, 0, window[0], window[1]);
  return waiting;
}

vantor::Mesh& OverlayDrawing::PlaneFor(const std::string& key, float w, float h, bool upright,
                                       const Crop& coords) {
  Plane& p = planes_[key];
  // upright is not compared, because the key's prefix settles it: true for o:, false for p: and
  // s:. One key used with both would keep a stale mesh. The quad is centred on the origin, so
  // moving a picture needs no rebuild.
  if (!p.Mesh || p.W != w || p.H != h || p.Coords != coords) {
    auto m = vantor::NewMesh(gl::TRIANGLES);
    const float x0 = -w / 2, x1 = w / 2, y0 = -h / 2, y1 = h / 2;
    const float u0 = coords[0], u1 = coords[2];
    // Pictures come top row first; a frame buffer's texture bottom row first.
    const float vb = upright ? coords[1] : coords[3], vt = upright ? coords[3] : coords[1];
    // With coords 0, 0, 1, 1 the bottom corners get v = 0 when upright and v = 1 otherwise.
    const float corners[6][4] = {{x0, y0, u0, vb}, {x1, y0, u1, vb}, {x1, y1, u1, vt},
                                 {x0, y0, u0, vb}, {x1, y1, u1, vt}, {x0, y1, u0, vt}};
    for (const auto& c : corners) {
      m->Vertex3f(c[0], c[1], 0);
      m->TexCoord2f(c[2], c[3]);
      m->Normal3f(0, 0, 1);
      m->Color4f(1, 1, 1, 1);
    }
    p = Plane{w, h, coords, std::move(m)};
  }
  return *p.Mesh;
}

void OverlayDrawing::CheckPositioned(const BackdropLoader& load) {
  const auto want = settings::PositionOverlay.Get();
  if (!want) {
    posTexture_.reset();
    posPath_.clear();
    return;
  }
  // Place and size are compared along with the path, so moving the picture loads it again.
  if (want->Path == posPath_ && want->X == posX_ && want->Y == posY_ && want->Width == posW_ &&
      want->Height == posH_) {
    return;
  }
  auto texture = load ? load(want->Path) : Result<std::shared_ptr<vantor::Texture>>{nullptr};
  if (!texture) {
    posTexture_.reset();
    posPath_.clear();
    // Only the setting that failed is dropped; a newer one is kept for the next check.
    settings::PositionOverlay.Update([&](std::shared_ptr<const settings::PositionableOverlay>& v) {
      if (v == want) v.reset();
    });
    return;
  }
  // A null texture is stored along with its path, so unlike the backdrop it is not tried again
  // until the setting changes.
  posTexture_ = *texture;
  posPath_ = want->Path;
  posX_ = want->X;
  posY_ = want->Y;
  posW_ = want->Width;
  posH_ = want->Height;
}

// Anything new that the drawing reads must be added here as well, or a change in it would not show
// in the list. Strings go in as one hash each.
void OverlayDrawing::PutInputs(std::vector<uint64_t>& in) const {
  in.push_back(posTexture_ ? posTexture_->Handle() : 0);
  in.push_back(std::hash<std::string>{}(posPath_));
  for (double d : {posX_, posY_, posW_, posH_}) in.push_back(std::bit_cast<uint64_t>(d));
  in.push_back(settings::DisableMetaMode[0].load() ? 1 : 0);
  auto put = [&](const settings::OverlayPositionRef& p) {
    if (!p) {
      in.push_back(0);
      return;
    }
    for (float v : {p->X1, p->Y1, p->X2, p->Y2}) in.push_back(std::bit_cast<uint32_t>(v));
  };
  settings::ForEachSticker([&](const settings::StickerRef& s) {
    in.push_back(std::hash<std::string>{}(s->Name));
    in.push_back(s->Disabled ? 1 : 0);
    in.push_back(s->TextureID);
    put(s->Position.Get());
  });
  settings::ForEachOverlay([&](const settings::OverlayRef& o) {
    in.push_back(std::hash<std::string>{}(o->Name));
    in.push_back(o->Disabled ? 1 : 0);
    in.push_back(o->Object.has_value() ? 1 : 0);
    put(o->Position.Get());
    in.push_back(static_cast<uint64_t>(o->Height()));
    in.push_back(static_cast<uint64_t>(o->Width()));
    in.push_back(o->Opaque.load() ? 1 : 0);
    // The view from the overlay's turtle: a turtle that turns redraws the frame.
    auto [state, found] = settings::GetCameraState(o->TurtleCamera);
    in.push_back(found && state ? 1 : 0);
    if (!found || !state) return;
    for (const auto* v : {&state->Eye, &state->Target, &state->Up, &state->Right, &state->Fwd})
      PutVec(in, *v);
    for (double d : {state->Zoom, state->FOV, state->Near, state->Far})
      in.push_back(std::bit_cast<uint64_t>(d));
  });
}

// Unlike the Draw below, this also draws when meta mode is disabled.
void OverlayDrawing::DrawPositioned(vantor::PerspCamera& textCamera, const Playfield& play) {
  if (!posTexture_ || !(posW_ > 0) || !(posH_ > 0)) return;
  Draw(textCamera, play, true);
}

void OverlayDrawing::Draw(vantor::PerspCamera& textCamera, const Playfield& play) {
  if (settings::DisableMetaMode[0].load()) return;
  Draw(textCamera, play, false);
}

void OverlayDrawing::Draw(vantor::PerspCamera& textCamera, const Playfield& play, bool positioned) {
  const bool meta = !positioned;
  auto& g = vantor::GL();
  // Triangles batched earlier must go out before the state below changes, or they would be drawn
  // with it.
  vantor::MeshBuffer_Flush();
  g.PushMatrix();
  textCamera.ApplyWindow(play.Field, {}, play.Space, play.Aspect, play.FOV, 1, nullptr);
  // Without the depth test later pictures cover earlier ones, so stickers lie over overlays.
  g.Disable(gl::DEPTH_TEST);
  g.Enable(gl::BLEND);
  g.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
  g.Enable(gl::ALPHA_TEST);
  g.AlphaFunc(gl::GREATER, 0.05f);
  g.Enable(gl::TEXTURE_2D);
  // Pictures show their own colours, whatever the scene's lights are.
  const bool lit = g.IsEnabled(gl::LIGHTING);
  g.Disable(gl::LIGHTING);
  g.Color4f(1, 1, 1, 1);
  // Each picture has its own texture, so its batch is flushed before the next bind.
  auto draw = [&](const std::string& key, uint32_t texture, float cx, float cy, float w, float h,
                  bool upright, const Crop& coords) {
    g.BindTexture(gl::TEXTURE_2D, texture);
    vantor::MeshBuffer_Begin(gl::TRIANGLES);
    PlaneFor(key, w, h, upright, coords).DrawWithMeshBuffer(cx, cy, 0);
    vantor::MeshBuffer_Flush();
  };
  if (positioned) {
    draw("p:", posTexture_->Handle(), static_cast<float>(posX_), static_cast<float>(posY_),
         static_cast<float>(posW_), static_cast<float>(posH_), false, kWhole);
  }
  if (meta && settings::CountOverlays() > 0) {
    settings::ForEachOverlay([&](const settings::OverlayRef& o) {
      if (!o || o->Disabled) return;
      float cx, cy, w, h;
      if (!Rect(o->Position.Get(), cx, cy, w, h)) return;
      // The pointer form of any_cast gives null for an empty Object or one of another type instead
      // of throwing.
      const auto* fb = std::any_cast<std::shared_ptr<vantor::FrameBuffer>>(&o->Object);
      if (!fb || !*fb || !(*fb)->Ok) return;
      // The view is cropped to the rectangle's shape, not stretched into it.
      const Crop coords = CropTo(w / h, static_cast<float>((*fb)->Width) / (*fb)->Height);
      // The prefix keeps an overlay and a sticker of the same name from sharing a plane.
      draw("o:" + o->Name, (*fb)->Handle(), cx, cy, w, h, true, coords);
    });
  }
  if (meta)
    settings::ForEachSticker([&](const settings::StickerRef& s) {
      if (!s || !s->ShouldRender() || s->TextureID == 0) return;
      float cx, cy, w, h;
      if (!Rect(s->Position.Get(), cx, cy, w, h)) return;
      draw("s:" + s->Name, s->TextureID, cx, cy, w, h, false, kWhole);
    });
  // Only lighting goes back to what it was. The other switches end at fixed values, depth test on
  // and the rest off, whatever the caller had set.
  g.BindTexture(gl::TEXTURE_2D, 0);
  g.Disable(gl::TEXTURE_2D);
  g.Disable(gl::ALPHA_TEST);
  g.Disable(gl::BLEND);
  g.Enable(gl::DEPTH_TEST);
  if (lit) g.Enable(gl::LIGHTING);
  g.PopMatrix();
}

}  // namespace gq::kelbrin
