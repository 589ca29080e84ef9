#pragma once
// The play field (the centred 16:9 part of the window everything is drawn in) and the shell's
// drawable views of the slot's display layers: one text view per text layer description and
// one graphics layer per graphics description, rebuilt when a description is marked dirty,
// refreshed from machine memory every frame and drawn through the shell's cameras.
//
// Everything here runs on the window thread. The description registries are written by the
// machine thread when a profile loads; they are read, and dirty flags cleared, under the
// registry's lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantor/camera3.h"
#include "vantor/light.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory
namespace gq::types {
class LayerSpecMapped;
}  // namespace gq::types
namespace gq::video {
class HUDView;
}  // namespace gq::video

namespace gq::kelbrin {

inline constexpr int kLayerCount = 16;
inline constexpr float kWorldWidth = 1706.6666f;
inline constexpr float kWorldHeight = 960;
inline constexpr double kPlayAspect = 1.777777778;

// The vertical field of view, in degrees, for a horizontal one across width by height.
double VFOVFromHFOV(double hfov, double width, double height);

struct Playfield {
  double Aspect = 0;    // window width / height
  vantor::PRect Field;  // window coordinates, origin top left
  double FOV = 0;       // vertical, degrees
  vantor::CRect Space;  // the field's corners in world units (with a camera)
};

// The play field of a w by h window; camera, when given, turns its corners into world units.
// A window without area keeps `previous`.
Playfield CalcPlayfield(double w, double h, vantor::PerspCamera* camera,
                        const Playfield& previous = {});

// A graphics layer of the scene pipeline as the shell drives it.
class GraphicsLayerView {
 public:
  virtual ~GraphicsLayerView() = default;
  // Pulls the frame's scene.
  virtual void Update() = 0;
  virtual void Render(const std::string& space) = 0;
  // Lets go of its GL objects.
  virtual void Release() = 0;
  // Whether the frame's scene differs from the one Render drew last (the batch brought changes,
  // the grouping could not be reused); clears the mark. A layer that cannot tell says yes.
  virtual bool TakePictureChanged() { return true; }
};

// Builds the graphics layer of a layer description; none for a kind it does not draw.
using GraphicsLayerFactory = std::function<std::unique_ptr<GraphicsLayerView>(
    const std::shared_ptr<types::LayerSpecMapped>& spec,
    const std::shared_ptr<memory::MemoryMap>& ram)>;

// What the draw passes use of the window frame.
struct LayerPass {
  const Playfield* Play = nullptr;
  const Playfield* PlayOSD = nullptr;
  vantor::PerspCamera* TextCamera = nullptr;
  vantor::PerspCamera* OSDCamera = nullptr;
  vantor::PerspCamera* GraphicsCamera = nullptr;
  const vantor::LightSource* CameraLight = nullptr;
  // World lights switched on for the graphics pass.
  std::vector<const vantor::LightSource*> WorldLights;
  vantor::LayerPosMod Offsets;
  bool ForceUpdate = false;
  // The scissor rectangle (x0, y0, x1, y1, window pixels) the pass draws inside, or none.
  std::optional<std::array<int, 4>> Clip;
};

class LayerViews {
 public:
  // Without a factory no graphics layer is built (the scene pipeline supplies one).
  LayerViews(std::shared_ptr<memory::MemoryMap> ram, GraphicsLayerFactory graphics = nullptr);
  ~LayerViews();

  // Fresh registries of 16 empty descriptions a kind for slot 0, and empty views.
  void InitLayerPointers();
  // Rebuilds the views of dirty descriptions while the slot's display is active.
  void CheckLayersForDirtyAllocs();
  void ReconfigureHUD(int i, const std::shared_ptr<types::LayerSpecMapped>& spec);
  void ReconfigureGFX(int i, const std::shared_ptr<types::LayerSpecMapped>& spec);
  void UpdateTextLayers();
  void UpdateGraphicsLayers();
  // With drawLayers false, only the camera and the lights are set as for the layers.
  void RenderGraphicsLayers(const std::string& space, const LayerPass& pass,
                            bool drawLayers = true);
  // Brings every visible text view up to date with machine memory (the tint, the bounds, the
  // cells and cursor, uploads of what changed) ahead of drawing; true when any view, the set of
  // visible layers or a rebuilt layer would make the frame look different from the last one
  // drawn. The next RenderTextLayers and RenderTextLayersOSD then only draw.
  bool PrepareTextLayers(const LayerPass& pass);
  // The window pixels (rows from the bottom) that the text changes found by the last
  // PrepareTextLayers cover, projected as the last drawing of the text projected them; none
  // when a change may reach anywhere (a view moved, was built or shown, or a layer cannot say
  // what changed) or nothing was drawn yet. An empty area: nothing visible changed.
  std::optional<std::array<int, 4>> ChangedWindowArea(int width, int height) const;
  // Whether the graphics layers' scenes changed since they were drawn.
  bool GraphicsChanged();
  void RenderTextLayers(const LayerPass& pass);
  void RenderTextLayersOSD(const LayerPass& pass);

  bool Active() const { return ramActiveState_ == 1; }
  const std::shared_ptr<video::HUDView>& HUD(int i) const { return hud_[static_cast<size_t>(i)]; }
  bool TextVisible(int i) const { return visibleText_[static_cast<size_t>(i)]; }
  bool GraphicsVisible(int i) const { return visible_[static_cast<size_t>(i)]; }
  bool HasGraphics(int i) const { return gfx_[static_cast<size_t>(i)] != nullptr; }

 private:
  void PrepareView(video::HUDView& view, types::LayerSpecMapped& spec, bool tint, bool force);
  void PrepareViews(const LayerPass& pass, bool osd);

  std::shared_ptr<memory::MemoryMap> ram_;
  GraphicsLayerFactory graphics_;
  std::array<std::shared_ptr<video::HUDView>, kLayerCount> hud_{};
  std::array<std::unique_ptr<GraphicsLayerView>, kLayerCount> gfx_{};
  std::array<std::shared_ptr<types::LayerSpecMapped>, kLayerCount> hudSpecs_{};
  std::array<std::shared_ptr<types::LayerSpecMapped>, kLayerCount> gfxSpecs_{};
  std::array<bool, kLayerCount> visible_{};
  std::array<bool, kLayerCount> visibleText_{};
  int ramActiveState_ = 0;
  // Set when a view was built, dropped or shown differently since the last prepared frame.
  bool layoutChanged_ = true;
  std::array<bool, kLayerCount> preparedVisible_{};
  std::array<bool, kLayerCount> preparedGraphics_{};
  bool prepared_ = false;
  // What the last PrepareTextLayers found changed: world rectangles of the text views (the
  // on-screen display's apart), or anything.
  struct ChangedArea {
    bool OSD = false;
    std::array<float, 4> Area{};
    float Z = 0;
  };
  std::vector<ChangedArea> changedAreas_;
  bool changedAnywhere_ = true;
  // How the last drawing of the text and of the on-screen display projected: modelview,
  // projection and viewport, as the driver reported them.
  struct Projection {
    bool Known = false;
    std::array<float, 16> ModelView{}, Proj{};
    std::array<float, 4> Viewport{};
  };
  Projection textProjection_, osdProjection_;
  static void KeepProjection(Projection& p);
  static std::optional<std::array<float, 4>> ProjectArea(const Projection& pr,
                                                         const std::array<float, 4>& area, float z);
  // Renders the view, inside `clip` when one is given.
  static void RenderClipped(video::HUDView& view, const Projection& pr,
                            const std::optional<std::array<int, 4>>& clip);
};

}  // namespace gq::kelbrin
