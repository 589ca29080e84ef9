/*
 * Turns the turtle world into a PNG picture or a set of STL meshes without using a window. Both
 * paths have the world render its turtles, invalidate one shared graphics layer, then run Update
 * and Render on it to gather the camera's space, in that order. Picture goes on to build a
 * projection from a copied camera pose and the stored camera settings, and has vantor::DrawRaster
 * draw the gathered meshes. Meshes converts the layer's mesh cache instead. The layer is made on
 * first use and kept, so its size comes from whichever capture ran first.
 */
#include "kelbrin/capture_renderer.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/settings/camera_state.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/missiles.h"
#include "core/types/world/spaces.h"
#include "core/types/world/vector_buffer.h"
#include "kelbrin/screenshot.h"
#include "kelbrin/video/fauxglrender/flatlayer.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/stl_groups.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "vantor/camera3.h"
#include "vantor/raster_draw.h"

// The software driver keeps allocations of its own (compiled shader variants) to the end of
// the process; they are its business, not this program's.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using DriverAllocations = __lsan::ScopedDisabler;
#else
// Without the leak checker the guard is empty, so the scopes that declare one compile unchanged
// and cost nothing.
struct DriverAllocations {};
#endif

namespace gq::kelbrin {
// Named rather than anonymous: the package is built in unity batches.
namespace capturerender {

using types::Vec3;

// Measured from the turtle's position, not from the eye. LookAt normalises the direction, so this
// number changes the picture only when the eye lies off the line of view.
constexpr double kLookDistance = 170.8;
// These count only when an STL export is the first capture; after that the existing layer is
// reused.
constexpr int64_t kSTLLayerWidth = 1024, kSTLLayerHeight = 576;

// A copy of what a capture needs from the camera turtle, so the turtle's lock need not be held
// while drawing.
struct CameraPose {
  std::string Name, Space;
  Vec3 Eye{}, Position{}, View{}, Up{};
};

std::optional<CameraPose> PoseOf(const std::shared_ptr<types::Turtle>& t) {
  if (!t) return std::nullopt;
  CameraPose p;
  std::lock_guard lock(t->tm);
  p.Name = t->Name;
  p.Space = t->Space;
  p.Eye = t->GetBackprojectedPos();
  p.Position = t->LastOrientation.Position;
  p.View = t->LastOrientation.ViewDir;
  p.Up = t->LastOrientation.UpDir;
  // Explicit view vectors win over the last orientation, but only for the directions; Eye and
  // Position stay as read above.
  if (t->ViewVectors) {
    p.View = t->ViewVectors->ViewDir;
    p.Up = t->ViewVectors->UpDir;
  }
  return p;
}

Vec3 Sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 CrossD(Vec3 a, Vec3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double DotD(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector comes back unchanged, which avoids dividing by zero.
Vec3 Unit(Vec3 a) {
  const double l = std::sqrt(DotD(a, a));
  return l > 0 ? Vec3{a[0] / l, a[1] / l, a[2] / l} : a;
}

// Column-major look-at of eye toward centre with the up direction.
std::array<double, 16> LookAt(Vec3 eye, Vec3 centre, Vec3 up) {
  // With the eye at {0,0,10}, the centre at the origin and up {0,1,0}, f is {0,0,-1}, s is {1,0,0}
  // and u is {0,1,0}; the origin then lands at z = -10, in front of the viewer. The up direction
  // must not be parallel to f, or s and u become zero.
  const Vec3 f = Unit(Sub(centre, eye));
  const Vec3 s = Unit(CrossD(f, up));
  const Vec3 u = CrossD(s, f);
  return {s[0], u[0], -f[0], 0, s[1],          u[1],          -f[1],        0,
          s[2], u[2], -f[2], 0, -DotD(s, eye), -DotD(u, eye), DotD(f, eye), 1};
}

// Column-major product a * b, with row r of column c at index c * 4 + r, so b acts on a point
// first. Sums stay in double and are narrowed once at the end.
std::array<float, 16> Times(const std::array<double, 16>& a, const std::array<double, 16>& b) {
  std::array<float, 16> out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = static_cast<float>(sum);
    }
  }
  return out;
}

// Zero, negative, infinite and NaN values all give the default.
double Positive(double v, double dflt) { return v > 0 && std::isfinite(v) ? v : dflt; }

// The background of the space with its shade; transparent only for black when asked, opaque
// black for a space that does not exist.
std::array<uint8_t, 4> Background(const std::string& space, bool allowTrans) {
  if (!types::GetSpaceBackground(space).Found) return {0, 0, 0, 255};
  const auto c = types::SpaceBackgroundRGBA(space);
  std::array<uint8_t, 4> out{0, 0, 0, 255};
  for (int i = 0; i < 3; ++i) {
    const float v = c[static_cast<size_t>(i)] * 255.0f;
    // Limits the value before the cast, since converting an out-of-range float or NaN to an
    // integer is undefined. The fraction is cut off: 0.5 gives 127.
    out[static_cast<size_t>(i)] =
        static_cast<uint8_t>(v >= 255 ? 255 : (v > 0 && std::isfinite(v) ? v : 0));
  }
  // Tested after the cut to whole bytes, so a shade below 1/255 in every channel also counts as
  // black.
  if (out[0] == 0 && out[1] == 0 && out[2] == 0 && allowTrans) out[3] = 0;
  return out;
}

// Every turtle and every live missile's turtle drawn again in full by the next pass.
void MarkEveryTurtle(types::VectorBuffer& world) {
  world.MarkAllRenders(false);
  for (const auto& m : world.GetMissiles()) {
    if (!m || !m->Turtle) continue;
    m->Turtle->Rendered = false;
    m->Turtle->FullRender = true;
    m->Turtle->ForceSync = true;
  }
}

class SoftwareCaptureRenderer final : public logo::CaptureRenderer {
 public:
  Result<std::string> Picture(logo::LogoDriver& d, int64_t width, int64_t height,
                              bool allowTrans) override {
    auto world = types::VBuffer();
    if (!world) return Fail("software capture not available: no turtle world");
    auto camera = PoseOf(world->GetCamera());
    if (!camera) return Fail("software capture not available: no camera turtle");
    // The layer may have another size than this picture; the requested width and height take
    // effect through dr and the aspect ratio below.
    auto layer = Layer(d, width, height);
    MarkEveryTurtle(*world);
    // A failed render is only logged, and the capture goes on with what the world holds.
    if (auto st = world->Render(); !st) log::Println("capture: render: " + st.error().Message);
    settings::InvalidateSceneCache = true;
    layer->Invalidate();
    {
      // Lines are lit from the viewer for this pass only.
      const Vec3 savedNormal = settings::LinesNormal.Get();
      const bool savedLight = settings::LightLines.exchange(true);
      // These settings are global, so both are put back even if Update or Render throws.
      utils::ScopeExit restore([&] {
        settings::LinesNormal.Set(savedNormal);
        settings::LightLines = savedLight;
      });
      // The reversed view direction points from the scene to the viewer: looking along {0,0,-1}
      // gives the normal {0,0,1}.
      settings::LinesNormal.Set({-camera->View[0], -camera->View[1], -camera->View[2]});
      layer->Update();
      layer->Render(camera->Space);
    }
    const auto built = layer->GetMeshes(false);

    auto [state, found] = settings::GetCameraState(camera->Name);
    const settings::CameraDefaults& fallback = settings::GFXCameraDefaults[1];
    // Each stored value is checked by itself, so one bad field falls back without losing the
    // others.
    const double fov = Positive(found && state ? state->FOV : fallback.FOV, fallback.FOV);
    const double nearZ = Positive(found && state ? state->Near : fallback.Near, fallback.Near);
    double farZ = found && state ? state->Far : fallback.Far;
    // Written as a negated comparison so that NaN fails too. A stored Near of 10 with a Far of 5
    // takes the fallback Far.
    if (!(farZ > nearZ) || !std::isfinite(farZ)) farZ = fallback.Far;
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    const Vec3 centre{camera->Position[0] + kLookDistance * camera->View[0],
                      camera->Position[1] + kLookDistance * camera->View[1],
                      camera->Position[2] + kLookDistance * camera->View[2]};

    vantor::RasterDrawing dr;
    dr.Width = static_cast<int>(width);
    dr.Height = static_cast<int>(height);
    // The view matrix acts first, then the projection.
    dr.Matrix = Times(vantor::Perspective(fov, aspect, nearZ, farZ),
                      LookAt(camera->Eye, centre, camera->Up));
    dr.Light = {static_cast<float>(-camera->View[0]), static_cast<float>(-camera->View[1]),
                static_cast<float>(-camera->View[2])};
    dr.Ambient = {0x50 / 255.0f, 0x50 / 255.0f, 0x50 / 255.0f};
    dr.Diffuse = {0xc0 / 255.0f, 0xc0 / 255.0f, 0xc0 / 255.0f};
    float lw = settings::LineWidth[0].load();
    // Zero, negative, NaN and infinite widths of slot 0 give way to the default width.
    if (!(lw > 0) || !std::isfinite(lw)) lw = settings::DefaultLineWidth.load();
    dr.LineWidth = lw;
    dr.Background = Background(camera->Space, allowTrans);
    dr.Meshes = built.Meshes;
    dr.Textures = built.Textures;
    Result<std::vector<uint8_t>> pix;
    {
      // The guard's scope covers the driver call alone, so leak checking stays on for the rest of
      // the capture; pix is declared outside to outlive it.
      DriverAllocations driver;
      pix = vantor::DrawRaster(dr);
    }
    if (!pix) return std::unexpected(pix.error());
    // Qualified because inside this class the plain name Picture means the method.
    kelbrin::Picture picture{dr.Width, dr.Height, std::move(*pix)};
    return EncodePNG(picture);
  }

  // More lenient than Picture: no world gives an empty map rather than an error, and no camera
  // turtle means the space "home".
  Result<std::map<std::string, encoding::STLMesh>> Meshes(logo::LogoDriver& d, bool mono) override {
    auto world = types::VBuffer();
    if (!world) return std::map<std::string, encoding::STLMesh>{};
    auto layer = Layer(d, kSTLLayerWidth, kSTLLayerHeight);
    world->MarkAllRenders(false);
    if (auto st = world->Render(); !st) log::Println("capture: render: " + st.error().Message);
    settings::InvalidateSceneCache = true;
    layer->Invalidate();
    auto camera = PoseOf(world->GetCamera());
    layer->Update();
    layer->Render(camera ? camera->Space : std::string("home"));
    return fauxglrender::BuildSTLMeshes(*layer->meshCache, mono);
  }

  // The capture draws terrain as well as vectors, so only a drawing that cannot start needs the
  // window's picture.
  bool SceneNeedsWindow(logo::LogoDriver&) override { return !DrawingStarts(); }

  // True without probing; a drawing that cannot be made shows up as an error from Picture.
  bool Available() const override { return true; }

 private:
  // The process's one layer, made with the first capture's size and kept.
  std::shared_ptr<fauxglrender::GraphicsLayer> Layer(logo::LogoDriver& d, int64_t w, int64_t h) {
    std::lock_guard lock(mu_);
    if (!layer_) {
      std::shared_ptr<types::LayerSpecMapped> spec;
      // Without an entity behind the driver, spec stays null and the layer is made without one.
      if (auto* ent = logo::EntOf(d)) spec = apple2helpers::GETGFX(*ent, "VCTR");
      fauxglrender::InitFauxGLRender();
      layer_ = fauxglrender::NewGraphicsLayer(w, h, static_cast<float>(w), static_cast<float>(h),
                                              fauxglrender::kLFVector, std::move(spec));
    }
    return layer_;
  }

  // Whether the off-screen drawing can be set up; asked once.
  bool DrawingStarts() {
    // The result is kept for the renderer's lifetime. Callers that arrive during the probe wait
    // for it, so drawing_ can be read afterwards without a lock.
    std::call_once(probed_, [this] {
      DriverAllocations driver;
      auto info = vantor::RasterDriverInfo();
      drawing_ = info.has_value();
      if (!info) log::Println("capture: " + info.error().Message);
    });
    return drawing_;
  }

  // Held while layer_ is looked up or made, not while it is drawn.
  std::mutex mu_;
  std::shared_ptr<fauxglrender::GraphicsLayer> layer_;
  std::once_flag probed_;
  bool drawing_ = false;
};

}  // namespace capturerender

// Each call gives a separate renderer with its own layer and its own probe result.
std::shared_ptr<logo::CaptureRenderer> NewSoftwareCaptureRenderer() {
  return std::make_shared<capturerender::SoftwareCaptureRenderer>();
}

void InstallCaptureRenderer() { logo::SetCaptureRenderer(NewSoftwareCaptureRenderer()); }

}  // namespace gq::kelbrin
