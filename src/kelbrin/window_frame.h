#pragma once
// The window side of the program: the window's create, resize, render and destroy callbacks,
// the cameras and lights they draw with, the splash picture, and the serving of the request
// queues other threads reach the window through (textures, window moves and resizes, sync
// requests, captures).
//
// Everything runs on the window thread except MappedCamera, which the presentation stage calls
// from the machine side: the camera blocks are handed out under cameras_mu_ and their words are
// atomics, as the machine side writes camera words at any time.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/clock.h"
#include "core/syncmanager/bounded_queue.h"
#include "kelbrin/layer_views.h"
#include "kelbrin/overlay_drawing.h"
#include "kelbrin/scene_picture.h"
#include "kelbrin/screenshot.h"
#include "vantor/camera3.h"
#include "vantor/light.h"

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory
namespace gq::vantor {
class Window;
class FrameBuffer;
class Mesh;
class Texture;
}  // namespace gq::vantor
namespace gq::types {
class OrbitCameraData;
}  // namespace gq::types

namespace gq::kelbrin::clientperipherals {
class PointerInput;
}  // namespace gq::kelbrin::clientperipherals

namespace gq::kelbrin {

class NetworkClient;
class KeyHandler;
class FrameStats;

// A request from another thread to the window, each field optional.
struct SyncWindowRequest {
  struct SetWindow {
    int64_t X = 0, Y = 0, W = 0, H = 0;
  };
  struct Key {
    int64_t Key = 0, ScanCode = 0, Action = 0, Modifiers = 0;
  };
  struct MouseButton {
    int Button = 0, Action = 0;
  };
  std::optional<SetWindow> Pos;
  std::optional<Key> KeyEvent;
  std::optional<MouseButton> MouseButtonEvent;
  bool SnapShot = false;
  std::optional<bool> WindowState;  // visible
};
inline constexpr size_t kSyncWindowCapacity = 1024;
syncmanager::BoundedQueue<SyncWindowRequest>& SyncWindowQueue();

inline constexpr std::chrono::nanoseconds kSplashTime{3'000'000'000};
inline constexpr const char* kSplashAsset = "images/fernwick-splash.png";

class WindowFrame {
 public:
  // Frames drawn whole after the framebuffer's size changes, until the surface has caught up.
  static constexpr int kResizeFrames = 4;
  WindowFrame(std::shared_ptr<memory::MemoryMap> ram, std::shared_ptr<NetworkClient> network,
              const settings::Clock& clock = settings::SteadyClock());
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // Installs the create, destroy, event, key, character, mouse, scroll, resize and render
  // callbacks, the key dispatcher as the process's key handler (until the window is destroyed),
  // and the pointer and controller input with its per-frame checks (unless InputChecks is set).
  void Install(vantor::Window& window);
  // The splash picture from the embedded assets, through the texture cache. A missing asset
  // fails with "burn it to the ground", one that does not decode with "failed to parse image
  // from bytes :(" (the program does not start without its splash).
  Status LoadSplash(const std::string& asset = kSplashAsset);
  // A picture through the path space, else the embedded file of that name, through the texture
  // cache: an error when neither can be read, none when it does not decode.
  static Result<std::shared_ptr<vantor::Texture>> LoadPicture(const std::string& path);
  void SetStartTime(settings::TimePoint start) { startTime_ = start; }

  // Sets up GL state, lights, cameras and layer tables, the subtitle setter and the frame
  // buffer object; false (after logging why) when the frame buffer object cannot be made.
  void OnCreateWindow(vantor::Window& window);
  bool Created() const { return created_; }
  void OnRenderWindow(vantor::Window& window);
  void OnResizeEvent(vantor::Window& window, int w, int h);
  void OnDestroyWindow(vantor::Window& window);
  void InitCameras();
  // The display layers' hi-res pixel size from the framebuffer height.
  void UpdatePixelSize(vantor::Window& window);
  // The aspect of the text and graphics cameras; the on-screen display keeps 16:9.
  void SetSlotAspect(double aspect);

  // Mapped camera n of slot 0 (0 the text camera, 1 to 8 the graphics cameras); none before the
  // window made its cameras. Any thread.
  std::shared_ptr<types::OrbitCameraData> MappedCamera(int n) const;

  const Playfield& Play() const { return play_; }
  const Playfield& PlayOSD() const { return playOSD_; }
  LayerViews& Layers() { return layers_; }
  const std::array<vantor::LightSource, 8>& Lights() const { return light_; }
  int LightIndex() const { return lightIndex_; }
  int LightCount() const { return lightCount_; }

  // How long the destroy callback waits for a running save.
  std::chrono::milliseconds SaveWait{10'000};
  // Seams, inert until their parts are built: the camera that draws the scene (0 or 1), whether
  // a browser editor session is connected, the per-frame input checks (mouse, controllers,
  // overlays), and the background colour (red, green, blue, alpha in 0 to 1) of the space.
  std::function<int()> SelectCamera;
  std::function<bool()> EditorSession;
  std::function<void(vantor::Window&)> InputChecks;
  std::function<std::array<float, 4>(const std::string& space)> Background;
  // Shows the area (window pixels, rows from the bottom) of the drawn frame without swapping
  // the buffers, so the frame drawn stays in the back buffer; false when the window system
  // cannot, and the frame is swapped. Unset: every drawn frame is swapped.
  std::function<bool(vantor::Window&, int x, int y, int width, int height)> ShowArea;
  // Whether the machine side runs; ProducerMain() by default.
  std::function<bool()> ProducerExists;
  // The clipboard's text as the windowing library gives it; the window's by default.
  std::function<std::string(vantor::Window&)> ClipboardText;
  // How long the console's clipboard reader waits for a frame to answer it: a paste waits out a
  // slow frame (a big scene on a software renderer) and is lost only when the window hangs.
  std::chrono::milliseconds ClipboardWait{10000};
  // When set, the frame steps taken are appended by name.
  std::vector<std::string>* Trace = nullptr;

 private:
  void Step(const char* name);
  void ServeQueues(vantor::Window& window);
  void ServeTextureRequest();
  void ServeWindowRequests(vantor::Window& window);
  void ServeSyncRequests(vantor::Window& window);
  void ServeClipboardReads(vantor::Window& window);
  void DrawSplash(vantor::Window& window);
  void SetUpLights();
  void ApplyMainCameraView();
  void InstallPointer(vantor::Window& window);
  void FrameCapture(int fbw, int fbh);
  bool CaptureWanted() const;
  void Recalc(vantor::Window& window);
  // Draws a frame in which only text cells changed over a scene that stands: the last whole
  // picture again, with only the changed cells' rectangle drawn anew. False, with the frame
  // still to be drawn in full, when that cannot be done.
  bool DrawTextArea(vantor::Window& window, const std::array<int, 2>& fb, const LayerPass& pass,
                    bool backHeld);
  // What lies over the scene: the overlays' views (drawn anew, or their kept pictures), the
  // overlays, then the text layers.
  void DrawOverTheScene(const std::array<int, 2>& fb, const LayerPass& pass,
                        const std::string& space, bool viewsAnew);
  // What the frame would be drawn from besides the layers' own pictures: sizes, play fields,
  // cameras' words, lights, background, offsets.
  std::vector<uint64_t> FrameInputs(const std::array<int, 2>& fb, const std::array<float, 4>& bg,
                                    const std::string& space, const LayerPass& pass) const;

  std::shared_ptr<memory::MemoryMap> ram_;
  // Frame callback timings when GQ_FRAME_STATS asks for them.
  std::unique_ptr<FrameStats> frameStats_;
  uint8_t frameFlags_ = 0;
  std::shared_ptr<NetworkClient> network_;
  const settings::Clock& clock_;
  settings::TimePoint startTime_{};
  LayerViews layers_;
  Playfield play_, playOSD_;
  std::array<vantor::LightSource, 8> light_{};
  int lightCount_ = 0;
  int lightIndex_ = 0;
  int selectedCamera_ = 0;
  bool hidden_ = false;
  bool created_ = false;

  mutable std::mutex cameras_mu_;  // guards the camera pointers, not the cameras
  std::shared_ptr<vantor::PerspCamera> osd_, pcam_;
  std::array<std::shared_ptr<vantor::PerspCamera>, 8> fxcam_{};

  // A subtitle other threads asked for, set on the window by the next frame.
  std::mutex title_mu_;
  std::optional<std::string> pendingSubtitle_;
  std::unique_ptr<vantor::FrameBuffer> fbo_;

  // Reads of the clipboard that the console (on the slot's thread) waits for; the window thread
  // answers them each frame, as only it may use the windowing library. Shared with the installed
  // reader, which may still hold it after the window has gone.
  using ClipboardReply = syncmanager::BoundedQueue<std::string>;
  std::shared_ptr<syncmanager::BoundedQueue<std::shared_ptr<ClipboardReply>>> clipboardReads_;
  // The text the editor last copied, put on the clipboard by the next frame; the writer never
  // waits for it. The latest copy wins.
  struct ClipboardWrite {
    std::mutex Mu;
    std::optional<std::string> Text;
  };
  std::shared_ptr<ClipboardWrite> clipboardWrite_;
  // The clipboard's text is set through this; the window's by default.
  std::function<void(vantor::Window&, const std::string&)> SetClipboardText;

  std::shared_ptr<KeyHandler> keys_;
  std::unique_ptr<clientperipherals::PointerInput> pointer_;
  std::shared_ptr<vantor::Texture> splashTexture_;
  std::shared_ptr<vantor::Mesh> splashPlane_;
  CaptureWorkers workers_;
  OverlayDrawing overlays_;
  // Kept in step with the memory map each frame; nothing draws them.
  Backdrop backdrop_;
  std::vector<IndicatorLight> indicators_;
  // The inputs of the last frame drawn; none until one was drawn since the splash.
  std::vector<uint64_t> drawnInputs_;
  // The scene as the last frame that drew it left it, for frames in which only text changed.
  ScenePicture scenePicture_;
  // The whole picture the last frame showed, scene, overlays and text, kept in colour.
  ScenePicture framePicture_;
  // The last frame drew the scene anew because it changed.
  bool sceneDrawn_ = false;
  // Whether the back buffer holds the picture the window shows: no swap since it was drawn.
  bool backHeld_ = false;
  // How long the last drawing of the scene took, and whether a frame put it off for the text.
  int64_t sceneNs_ = 0;
  bool sceneOwed_ = false;
  // The framebuffer size of the last frame, and the whole frames still owed since it changed.
  std::array<int, 2> lastFramebuffer_{};
  int resizeFrames_ = 0;
  bool captureOwed_ = false;
};

}  // namespace gq::kelbrin
