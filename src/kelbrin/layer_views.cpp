/*
 * Keeps one text view and one graphics layer per layer slot in step with the layer descriptions in
 * mapped memory, and draws them each frame. CheckLayersForDirtyAllocs rebuilds slots whose
 * description is marked dirty and sets ramActiveState_, which the update and render passes test.
 * PrepareTextLayers then refreshes the text views and gathers what changed, ChangedWindowArea
 * turns that into window pixels, and the render methods draw. RenderTextLayers has to come before
 * RenderTextLayersOSD, which ends the prepared frame by clearing prepared_. The matrices kept
 * while drawing serve the area calculation of a later frame.
 */
#include "kelbrin/layer_views.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/settings/layers/layers.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/text_layer.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_buffer.h"

namespace gq::kelbrin {
namespace {

constexpr double kPi = 3.141592653589793;
// The two kinds ReconfigureHUD builds a view for. With another kind it builds nothing and keeps
// whatever view the slot already has.
constexpr int64_t kKindText = 0;
constexpr int64_t kKindWideText = 2;

// Reads only the list under key 0, the one InitLayerPointers fills. A missing list or an index
// outside it gives null, which callers must test; a negative index is refused before the cast
// would turn it into a huge one.
std::shared_ptr<types::LayerSpecMapped> SpecAt(const layers::LayerTable& table, int i) {
  auto it = table.find(0);
  if (it == table.end() || i < 0 || static_cast<size_t>(i) >= it->second.size()) return nullptr;
  return it->second[static_cast<size_t>(i)];
}

// Picks the remembered render mode by the layer's id and sets its element 0 back to a default
// VideoMode. HGR, DHR, SHR and SCR match as prefixes, so an id like HGR2 counts as HGR, while the
// three GR ids must match in full. Other ids change nothing.
void ResetRenderMode(const std::string& id) {
  auto reset = [](auto& mode) { mode[0] = settings::VideoMode{}; };
  if (id.starts_with("HGR")) {
    reset(settings::LastRenderModeHGR);
  } else if (id.starts_with("DHR")) {
    reset(settings::LastRenderModeDHGR);
  } else if (id == "LOGR" || id == "DLGR" || id == "LGR2") {
    reset(settings::LastRenderModeGR);
  } else if (id.starts_with("SHR")) {
    reset(settings::LastRenderModeSHR);
  } else if (id.starts_with("SCR")) {
    reset(settings::LastRenderModeSpectrum);
  }
}

}  // namespace

double VFOVFromHFOV(double hfov, double width, double height) {
  return 2 * std::atan(height * std::tan(hfov / 2 * kPi / 180) / width) * 180 / kPi;
}

// Fits the largest centred play area of the fixed aspect into a w by h window, leaving bars above
// and below or at the sides. A 1600 by 1200 window gets a field 1600 wide and 899 high, from Y
// 150.5 to 1049.5; the factor is just under 0.5625, so truncation lands on 899 and not 900.
Playfield CalcPlayfield(double w, double h, vantor::PerspCamera* camera,
                        const Playfield& previous) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes,
  // before the division below.
  if (!(w > 0) || !(h > 0)) return previous;
  Playfield p;
  p.Aspect = w / h;
  double pw = 0, ph = 0;
  if (p.Aspect < kPlayAspect) {
    pw = w;
    ph = std::trunc(w * 0.5624999999296875);
  } else {
    pw = std::trunc(kPlayAspect * h);
    ph = h;
  }
  p.Field.X0 = (w - pw) / 2;
  p.Field.Y0 = (h - ph) / 2;
  p.Field.X1 = p.Field.X0 + pw;
  p.Field.Y1 = p.Field.Y0 + ph;
  // Both branches keep 90 degrees across the width of the play area. In a wide window that width
  // is pw, and the side bars lie outside the angle; in a narrow one the field is as wide as the
  // window, so w serves.
  p.FOV = p.Aspect > kPlayAspect ? VFOVFromHFOV(90, pw, h) : VFOVFromHFOV(90, w, h);
  // The earlier world rectangle stays in place when there is no camera or when a corner cannot be
  // converted.
  p.Space = previous.Space;
  if (camera) {
    const std::array<double, 4> viewport{0, 0, w, h};
    auto a = camera->ScreenPosToWorldPos({p.Field.X0, p.Field.Y0, 0.09}, p.Aspect, p.FOV, viewport);
    auto b = camera->ScreenPosToWorldPos({p.Field.X1, p.Field.Y1, 0.09}, p.Aspect, p.FOV, viewport);
    // The order is both x values, then both y values, unlike Field with its separate corners. One
    // corner alone is not used.
    if (a && b) p.Space = {(*a)[0], (*b)[0], (*a)[1], (*b)[1]};
  }
  return p;
}

LayerViews::LayerViews(std::shared_ptr<memory::MemoryMap> ram, GraphicsLayerFactory graphics)
    : ram_(std::move(ram)), graphics_(std::move(graphics)) {}

LayerViews::~LayerViews() {
  for (auto& layer : gfx_) {
    if (layer) layer->Release();
  }
}

// Gives each slot a fresh, empty description at its own memory base and drops what was built from
// the old ones. Nothing is drawn afterwards until a description is marked dirty and
// CheckLayersForDirtyAllocs rebuilds its slot.
void LayerViews::InitLayerPointers() {
  layers::LayerList hud, gfx;
  for (int i = 0; i < kLayerCount; ++i) {
    types::LayerSpec empty;
    hud.push_back(types::NewLayerSpecMapped(ram_, empty, 0, memory::HudLayerBase(i)));
    gfx.push_back(types::NewLayerSpecMapped(ram_, empty, 0, memory::GfxLayerBase(i)));
    // An empty description builds nothing; it is not marked for a rebuild.
    hud.back()->SetDirty(false);
    gfx.back()->SetDirty(false);
  }
  layers::HUDSpecs.Update([&](layers::LayerTable& t) { t[0] = hud; });
  layers::GFXSpecs.Update([&](layers::LayerTable& t) { t[0] = gfx; });
  for (auto& layer : gfx_) {
    if (layer) layer->Release();
    layer.reset();
  }
  hud_ = {};
  hudSpecs_ = {};
  // Makes the next PrepareTextLayers report a change, even though no view is left to report one
  // itself.
  layoutChanged_ = true;
  gfxSpecs_ = {};
}

void LayerViews::CheckLayersForDirtyAllocs() {
  // With both states zero the method returns without touching the dirty marks, so changes made
  // meanwhile are still built once a state becomes nonzero.
  if (settings::ActiveState.load() == 0 && settings::LayerForceState.load() == 0) {
    ramActiveState_ = 0;
    return;
  }
  ramActiveState_ = 1;
  // Held while the views are rebuilt, so a profile load never hands over a half-replaced list.
  layers::HUDSpecs.Read([&](const layers::LayerTable& t) {
    for (int i = 0; i < kLayerCount; ++i) {
      auto spec = SpecAt(t, i);
      if (spec && spec->GetDirty()) {
        ReconfigureHUD(i, spec);
        // Cleared even if the text layer could not be built, so a failing description is tried
        // once per mark and not on each call.
        spec->SetDirty(false);
      }
    }
    return 0;
  });
  layers::GFXSpecs.Read([&](const layers::LayerTable& t) {
    for (int i = 0; i < kLayerCount; ++i) {
      auto spec = SpecAt(t, i);
      if (spec && spec->GetDirty()) {
        ReconfigureGFX(i, spec);
        spec->SetDirty(false);
      }
    }
    return 0;
  });
}

// Rebuilds one text slot from its description. The view and the description stored beside it are
// used together: the drawing loops skip a slot that lacks either.
void LayerViews::ReconfigureHUD(int i, const std::shared_ptr<types::LayerSpecMapped>& spec) {
  layoutChanged_ = true;
  auto& view = hud_[static_cast<size_t>(i)];
  if (spec->GetWidth() == 0) {
    view.reset();
    hudSpecs_[static_cast<size_t>(i)].reset();
    return;
  }
  const uint64_t kind = spec->GetKind();
  if (kind == kKindText || kind == kKindWideText) {
    // Taken before view is replaced below, so the new view can be handed the old one's screen
    // texture.
    std::shared_ptr<vantor::Texture> keep = view ? view->GetScreenTex() : nullptr;
    auto block = memory::NewMemoryControlBlock(ram_, false);
    block->Add(settings::GetTextBufferMemory(spec->GetID()), 0);
    auto made = kind == kKindText
                    ? video::NewTextLayer(spec->GetWidth(), spec->GetHeight(), kWorldWidth,
                                          kWorldHeight, block, spec, keep, nullptr)
                    : video::NewWideTextLayer(spec->GetWidth(), spec->GetHeight(), kWorldWidth,
                                              kWorldHeight, block, spec, keep, nullptr);
    if (made) {
      view = *made;
      hudSpecs_[static_cast<size_t>(i)] = spec;
    } else {
      log::Println("text layer " + spec->GetID() + " not built: " + made.error().Message);
      view.reset();
    }
  }
  // Reached by a view just built and also by one kept because the kind is neither text kind. After
  // a failed build view is null and there is nothing to mark.
  if (view) {
    view->SetFormat(spec->GetFormat());
    view->SetPosChanged(true);
  }
}

// Tears the old layer down before anything else, so an empty description, an unset factory or a
// factory that returns null all leave the slot empty.
void LayerViews::ReconfigureGFX(int i, const std::shared_ptr<types::LayerSpecMapped>& spec) {
  layoutChanged_ = true;
  auto& layer = gfx_[static_cast<size_t>(i)];
  if (layer) layer->Release();
  layer.reset();
  gfxSpecs_[static_cast<size_t>(i)].reset();
  if (spec->GetWidth() == 0) return;
  if (graphics_) layer = graphics_(spec, ram_);
  // Stored only beside a real layer, so a description in gfxSpecs_ implies a layer in gfx_.
  if (layer) gfxSpecs_[static_cast<size_t>(i)] = spec;
  ResetRenderMode(spec->GetID());
}

// Decides which text views count as visible for this frame, and fetches their contents. While
// ramActiveState_ is not 1 no view is visible.
void LayerViews::UpdateTextLayers() {
  std::array<bool, kLayerCount> visible{};
  if (ramActiveState_ == 1) {
    // Read once ahead of the loop, so each visible view gets the same answer; the request is
    // cleared at the end.
    const bool force = settings::ForceTextVideoRefresh.load();
    for (int i = 0; i < kLayerCount; ++i) {
      auto& view = hud_[static_cast<size_t>(i)];
      auto& spec = hudSpecs_[static_cast<size_t>(i)];
      if (!view || !spec || !spec->GetActive()) continue;
      visible[static_cast<size_t>(i)] = true;
      if (force) view->SetNeedsRefresh(true);
      view->Fetch();
    }
  }
  visibleText_ = visible;
  settings::ForceTextVideoRefresh = false;
}

// Must run before RenderGraphicsLayers and GraphicsChanged, which both rely on the visible_ set
// stored here.
void LayerViews::UpdateGraphicsLayers() {
  std::array<bool, kLayerCount> visible{};
  if (ramActiveState_ == 1) {
    for (int i = 0; i < kLayerCount; ++i) {
      auto& layer = gfx_[static_cast<size_t>(i)];
      auto& spec = gfxSpecs_[static_cast<size_t>(i)];
      if (!layer || !spec || !spec->GetActive()) continue;
      visible[static_cast<size_t>(i)] = true;
      layer->Update();
    }
  }
  visible_ = visible;
}

void LayerViews::RenderGraphicsLayers(const std::string& space, const LayerPass& pass,
                                      bool drawLayers) {
  auto& g = vantor::GL();
  g.Enable(vantor::gl::NORMALIZE);
  if (ramActiveState_ == 1 && pass.GraphicsCamera && pass.Play) {
    g.PushMatrix();
    // The angle comes from the camera's own memory block, whereas the text passes use the one
    // CalcPlayfield worked out.
    const double fov = vantor::ReadFloat(pass.GraphicsCamera->Orbit().MCB(), vantor::OCD_FOV);
    pass.GraphicsCamera->ApplyWindow(pass.Play->Field, pass.Offsets, pass.Play->Space,
                                     pass.Play->Aspect, fov, 1, pass.CameraLight);
    g.Enable(vantor::gl::RESCALE_NORMAL);
    // Fixed-function OpenGL transforms a light position by the model-view matrix in force when it
    // is set, so the lights follow the camera setup.
    for (const auto* light : pass.WorldLights) light->On();
    // With drawLayers false the camera and lights are still set up and the matrix restored; only
    // the layers are left out.
    for (int i = 0; i < kLayerCount && drawLayers; ++i) {
      if (visible_[static_cast<size_t>(i)] && gfx_[static_cast<size_t>(i)]) {
        gfx_[static_cast<size_t>(i)]->Render(space);
      }
    }
    g.Disable(vantor::gl::RESCALE_NORMAL);
    g.PopMatrix();
  }
  g.Disable(vantor::gl::NORMALIZE);
}

void LayerViews::PrepareView(video::HUDView& view, types::LayerSpecMapped& spec, bool tint,
                             bool force) {
  // The refresh mark asks for the tint to be applied again. It is cleared at the end of this
  // block, so one mark costs one update; views prepared with tint false keep both their tint and
  // the mark.
  if (tint && spec.GetRefresh()) {
    switch (settings::LastTintMode[0].load()) {
      case settings::VPT_NONE:
        view.SetTint(nullptr);
        break;
      case settings::VPT_GREY:
        view.SetTint(types::NewVideoColor(255, 255, 255, 255));
        break;
      case settings::VPT_GREEN:
        view.SetTint(types::NewVideoColor(103, 253, 146, 255));
        break;
      case settings::VPT_AMBER:
        view.SetTint(types::NewVideoColor(255, 115, 0, 255));
        break;
      // An unlisted mode leaves the view's tint as it was, though the view is still told that the
      // tint changed.
      default:
        break;
    }
    view.SetTintChanged(true);
    spec.SetRefresh(false);
  }
  // Bounds that differ from those the view last used force a full refresh before the Update below.
  if (spec.GetBounds() != view.GetLastBounds()) {
    log::VerbosePrintln("TEXT bounds changed");
    view.SetNeedsRefresh(true);
    view.ForceRefresh();
  }
  view.SetPosChanged(force);
  view.SetChanged(true);
  view.Update();
}

void LayerViews::PrepareViews(const LayerPass& pass, bool osd) {
  if (ramActiveState_ != 1) return;
  for (int i = 0; i < kLayerCount; ++i) {
    auto& view = hud_[static_cast<size_t>(i)];
    auto& spec = hudSpecs_[static_cast<size_t>(i)];
    if (!visibleText_[static_cast<size_t>(i)] || !view || !spec) continue;
    // Splits the views between two passes: osd true takes only the OOSD views, false takes the
    // rest. The tint argument below follows the same split, so OOSD views are never tinted here.
    if (spec->HasID("OOSD") != osd) continue;
    PrepareView(*view, *spec, !osd, pass.ForceUpdate);
  }
}

// Brings the text views up to date ahead of drawing and tells whether the picture differs from the
// last prepared one. Details are left in changedAnywhere_ and changedAreas_ for ChangedWindowArea.
// A group without its camera or play area is not prepared, and the render methods skip it by the
// same test.
bool LayerViews::PrepareTextLayers(const LayerPass& pass) {
  UpdateTextLayers();
  const bool drawable = pass.TextCamera && pass.Play;
  const bool drawableOSD = pass.OSDCamera && pass.PlayOSD;
  if (drawable) PrepareViews(pass, false);
  if (drawableOSD) PrepareViews(pass, true);
  prepared_ = true;
  // The exchange stands first so that it runs on each call; behind an || it could be skipped and
  // the mark would linger into the next frame.
  bool changed =
      std::exchange(layoutChanged_, false) || visibleText_ != preparedVisible_ || pass.ForceUpdate;
  changedAnywhere_ = changed;
  changedAreas_.clear();
  preparedVisible_ = visibleText_;
  for (int i = 0; i < kLayerCount; ++i) {
    auto& view = hud_[static_cast<size_t>(i)];
    // Every view is asked, so that each mark is cleared in the same frame.
    if (!visibleText_[static_cast<size_t>(i)] || !view) continue;
    const video::PictureChange c = view->TakePictureChange();
    if (!c.Changed) continue;
    changed = true;
    auto& spec = hudSpecs_[static_cast<size_t>(i)];
    // A change without a known area, or without a description to tell which camera shows it,
    // cannot be confined to part of the window.
    if (!c.HasArea || !spec) {
      changedAnywhere_ = true;
      continue;
    }
    changedAreas_.push_back(ChangedArea{spec->GetID() == "OOSD", c.Area, c.Z});
  }
  return changed;
}

namespace {

// Where the point lands in the window, or none behind the eye.
std::optional<std::array<float, 2>> ProjectPoint(const std::array<float, 16>& mv,
                                                 const std::array<float, 16>& p,
                                                 const std::array<float, 4>& vp, float x, float y,
                                                 float z) {
  std::array<float, 4> eye{};
  // OpenGL matrices are stored by columns, so row r of column c is at index 4 * c + r. The last
  // column is added unscaled because the point's w is 1.
  for (int r = 0; r < 4; ++r) {
    eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
  }
  std::array<float, 4> clip{};
  for (int r = 0; r < 4; ++r) {
    clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
  }
  // Refuses points at or behind the eye and also NaN, and keeps the division below away from zero.
  if (!(clip[3] > 1e-6f)) return std::nullopt;
  const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  // Maps the range -1 to 1 onto the viewport: with a left edge of 0 and a width of 800, nx = 0.5
  // gives 600. The origin is at the bottom left, as glScissor expects.
  return std::array<float, 2>{vp[0] + (nx + 1) * 0.5f * vp[2], vp[1] + (ny + 1) * 0.5f * vp[3]};
}

}  // namespace

// The window rectangle (x0, y0, x1, y1) the corners of `area`, a rectangle of a plane at depth
// z, land in; none when one cannot be projected.
std::optional<std::array<float, 4>> LayerViews::ProjectArea(const Projection& pr,
                                                            const std::array<float, 4>& area,
                                                            float z) {
  // Known stays false until KeepProjection has run for this pass, so there is no answer before the
  // first drawing.
  if (!pr.Known) return std::nullopt;
  std::array<float, 4> r{};
  bool any = false;
  // All four corners are needed, since a turned or tilted camera can put the extremes of the
  // rectangle on any of them.
  for (const auto& [wx, wy] : {std::pair{area[0], area[1]}, std::pair{area[2], area[1]},
                               std::pair{area[0], area[3]}, std::pair{area[2], area[3]}}) {
    auto at = ProjectPoint(pr.ModelView, pr.Proj, pr.Viewport, wx, wy, z);
    if (!at || !std::isfinite((*at)[0]) || !std::isfinite((*at)[1])) return std::nullopt;
    r = any ? std::array<float, 4>{std::min(r[0], (*at)[0]), std::min(r[1], (*at)[1]),
                                   std::max(r[2], (*at)[0]), std::max(r[3], (*at)[1])}
            : std::array<float, 4>{(*at)[0], (*at)[1], (*at)[0], (*at)[1]};
    any = true;
  }
  return r;
}

namespace {

// Whole pixels of the window covering `r`, two more each way (filtering and rounding may reach
// a pixel or two past its edges); all zeros when none of it lies in the window.
std::array<int, 4> WindowPixels(const std::array<float, 4>& r, int width, int height) {
  // Clamps before converting, because casting a float beyond the range of int is undefined.
  const auto clampTo = [](float v, int hi) {
    return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi)));
  };
  // An extent from 10.3 to 20.1 becomes 8 to 23: rounded outward to 10 and 21, then two pixels
  // more on each side.
  std::array<int, 4> p{clampTo(std::floor(r[0]) - 2, width), clampTo(std::floor(r[1]) - 2, height),
                       clampTo(std::ceil(r[2]) + 2, width), clampTo(std::ceil(r[3]) + 2, height)};
  // Something wholly beyond an edge is clamped to the same value at both ends, for example 800 and
  // 800 in a window 800 wide, and so counts as empty.
  if (p[0] >= p[2] || p[1] >= p[3]) return {0, 0, 0, 0};
  return p;
}

}  // namespace

// Gives the pixels touched by the text changes PrepareTextLayers found. No value means the change
// cannot be confined and the whole window is concerned; all zeros mean that no text view changed.
// Graphics layers are not considered here and report through GraphicsChanged. The projections are
// those of the latest render passes, which stay valid here because a forced update already counts
// as a change anywhere.
std::optional<std::array<int, 4>> LayerViews::ChangedWindowArea(int width, int height) const {
  if (changedAnywhere_ || width <= 0 || height <= 0) return std::nullopt;
  std::optional<std::array<float, 4>> all;
  for (const auto& c : changedAreas_) {
    auto r = ProjectArea(c.OSD ? osdProjection_ : textProjection_, c.Area, c.Z);
    if (!r) return std::nullopt;
    all = all ? std::array<float, 4>{std::min((*all)[0], (*r)[0]), std::min((*all)[1], (*r)[1]),
                                     std::max((*all)[2], (*r)[2]), std::max((*all)[3], (*r)[3])}
              : *r;
  }
  if (!all) return std::array<int, 4>{0, 0, 0, 0};
  return WindowPixels(*all, width, height);
}

void LayerViews::RenderClipped(video::HUDView& view, const Projection& pr,
                               const std::optional<std::array<int, 4>>& clip) {
  // A view that holds visible pixels in part of its plane is drawn through a scissor around
  // them: the fragments left out are those the alpha test would discard, and the renderer
  // need not shade them.
  const auto painted = view.Painted();
  // Stays unset when the view does not know its painted area or the area cannot be projected; the
  // view is then drawn without a scissor of its own.
  std::optional<std::array<int, 4>> box;
  if (painted && painted->Empty) {
    box = std::array<int, 4>{0, 0, 0, 0};
  } else if (painted) {
    const int width = static_cast<int>(pr.Viewport[0] + pr.Viewport[2]);
    const int height = static_cast<int>(pr.Viewport[1] + pr.Viewport[3]);
    if (auto r = ProjectArea(pr, painted->Area, painted->Z); r && width > 0 && height > 0) {
      box = WindowPixels(*r, width, height);
    }
  }
  if (!box) {
    view.Render();
    return;
  }
  // OpenGL has a single scissor box, so the view's box must be cut down to the pass's clip or
  // drawing would spill outside it. A box from 100 to 300 with a clip from 200 to 400 leaves 200
  // to 300.
  if (clip) {
    box = std::array<int, 4>{std::max((*box)[0], (*clip)[0]), std::max((*box)[1], (*clip)[1]),
                             std::min((*box)[2], (*clip)[2]), std::min((*box)[3], (*clip)[3])};
  }
  // An empty scissor still lets the view do what drawing does besides drawing.
  if ((*box)[0] >= (*box)[2] || (*box)[1] >= (*box)[3]) box = std::array<int, 4>{0, 0, 0, 0};
  const auto& b = *box;
  auto& g = vantor::GL();
  // What the frame queued before is drawn without this view's scissor.
  vantor::MeshBuffer_Flush();
  g.Enable(vantor::gl::SCISSOR_TEST);
  // Scissor takes a corner and a size, not two corners. The sizes cannot be negative, as an
  // inverted box was replaced by zeros above; OpenGL would reject a negative size and keep the
  // previous box.
  g.Scissor(b[0], b[1], b[2] - b[0], b[3] - b[1]);
  view.Render();
  // Puts the pass's own clip back for the next view, or switches the test off when the pass has
  // none.
  if (clip) {
    const auto& c = *clip;
    g.Scissor(c[0], c[1], c[2] - c[0], c[3] - c[1]);
  } else {
    g.Disable(vantor::gl::SCISSOR_TEST);
  }
}

// Reports whether the set of visible layers or the picture of one of them changed since the last
// call. The loop does not stop at the first change, so each visible layer is asked; hidden ones
// are not.
bool LayerViews::GraphicsChanged() {
  bool changed = visible_ != preparedGraphics_;
  preparedGraphics_ = visible_;
  for (int i = 0; i < kLayerCount; ++i) {
    auto& layer = gfx_[static_cast<size_t>(i)];
    if (visible_[static_cast<size_t>(i)] && layer && layer->TakePictureChanged()) changed = true;
  }
  return changed;
}

// Has to be called after ApplyWindow and before the matrix is popped, since it copies whatever
// matrices and viewport are in force.
void LayerViews::KeepProjection(Projection& p) {
  auto& g = vantor::GL();
  g.GetFloatv(vantor::gl::MODELVIEW_MATRIX, p.ModelView.data());
  g.GetFloatv(vantor::gl::PROJECTION_MATRIX, p.Proj.data());
  g.GetFloatv(vantor::gl::VIEWPORT, p.Viewport.data());
  p.Known = true;
}

void LayerViews::RenderTextLayers(const LayerPass& pass) {
  // Covers a frame drawn without PrepareTextLayers. The OOSD views are left to
  // RenderTextLayersOSD, which then relies on the visible set computed here.
  if (!prepared_) {
    UpdateTextLayers();
    PrepareViews(pass, false);
  }
  auto& g = vantor::GL();
  g.Enable(vantor::gl::ALPHA_TEST);
  if (ramActiveState_ == 1 && pass.TextCamera && pass.Play) {
    g.PushMatrix();
    pass.TextCamera->ApplyWindow(pass.Play->Field, pass.Offsets, pass.Play->Space,
                                 pass.Play->Aspect, pass.Play->FOV, 1, nullptr);
    KeepProjection(textProjection_);
    for (int i = 0; i < kLayerCount; ++i) {
      auto& view = hud_[static_cast<size_t>(i)];
      auto& spec = hudSpecs_[static_cast<size_t>(i)];
      if (!visibleText_[static_cast<size_t>(i)] || !view || !spec || spec->HasID("OOSD")) continue;
      RenderClipped(*view, textProjection_, pass.Clip);
    }
    g.PopMatrix();
  }
  g.Disable(vantor::gl::ALPHA_TEST);
}

void LayerViews::RenderTextLayersOSD(const LayerPass& pass) {
  if (!prepared_) PrepareViews(pass, true);
  // Ends the prepared frame even if nothing is drawn below, so the next frame has to be prepared
  // anew.
  prepared_ = false;
  auto& g = vantor::GL();
  g.Enable(vantor::gl::ALPHA_TEST);
  if (ramActiveState_ == 1 && pass.OSDCamera && pass.PlayOSD) {
    g.PushMatrix();
    pass.OSDCamera->Orbit().SetAspect(1.788889);
    // The offsets are left empty, so this pass does not shift with pass.Offsets as the other text
    // views do.
    pass.OSDCamera->ApplyWindow(pass.PlayOSD->Field, {}, pass.PlayOSD->Space, pass.PlayOSD->Aspect,
                                pass.PlayOSD->FOV, 1, nullptr);
    KeepProjection(osdProjection_);
    for (int i = 0; i < kLayerCount; ++i) {
      auto& view = hud_[static_cast<size_t>(i)];
      auto& spec = hudSpecs_[static_cast<size_t>(i)];
      if (!visibleText_[static_cast<size_t>(i)] || !view || !spec || spec->GetID() != "OOSD")
        continue;
      RenderClipped(*view, osdProjection_, pass.Clip);
    }
    g.PopMatrix();
  }
  g.Disable(vantor::gl::ALPHA_TEST);
}

}  // namespace gq::kelbrin
