#include "kelbrin/window_frame.h"

#include <bit>
#include <sstream>
#include <thread>
#include <utility>

#include "core/interpreter/clipboard.h"
#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/callbacks.h"
#include "core/settings/requests.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "kelbrin/assets/assets.h"
#include "kelbrin/bus/control.h"
#include "kelbrin/clientperipherals/pointer_input.h"
#include "kelbrin/drop_handler.h"
#include "kelbrin/frame_stats.h"
#include "kelbrin/key_handler.h"
#include "kelbrin/machine_guard.h"
#include "kelbrin/peripherals.h"
#include "kelbrin/scene_layers.h"
#include "kelbrin/video/hud_view.h"
#include "kelbrin/video/layer_graphics.h"
#include "kelbrin/video/layer_graphics_gl.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/scene_startup.h"
#include "kelbrin/video/scene_world.h"
#include "kelbrin/window_keys.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "vantor/clipboard.h"
#include "vantor/framebuffer.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/orbit_camera.h"
#include "vantor/texture.h"
#include "vantor/window.h"

namespace gq::kelbrin {
namespace {

namespace gl = vantor::gl;

constexpr float kCentreX = 853.3333f;
constexpr float kCentreY = 480;

// A plane of w by h centred on the origin, texture flipped vertically.
std::shared_ptr<vantor::Mesh> FramePlane(float w, float h) {
  auto m = vantor::NewMesh(gl::TRIANGLES);
  const float x0 = -w / 2, x1 = w / 2, y0 = -h / 2, y1 = h / 2;
  const float corners[6][4] = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0},
                               {x0, y0, 0, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
  for (const auto& c : corners) {
    m->Vertex3f(c[0], c[1], 0);
    m->TexCoord2f(c[2], c[3]);
    m->Normal3f(0, 0, 1);
    m->Color4f(1, 1, 1, 1);
  }
  return m;
}

// Window coordinates and sizes the windowing library can take; others are refused.
bool FitsScreen(int64_t v) { return v >= -100'000 && v <= 100'000; }
bool FitsSize(int64_t v) { return v >= 1 && v <= 100'000; }

vantor::RGBAImage ToToolkitImage(const settings::RGBAImage& in) {
  vantor::RGBAImage out;
  out.Width = static_cast<int>(in.Width);
  out.Height = static_cast<int>(in.Height);
  out.Pix = in.Pix;
  return out;
}

}  // namespace

syncmanager::BoundedQueue<SyncWindowRequest>& SyncWindowQueue() {
  static syncmanager::BoundedQueue<SyncWindowRequest> queue(kSyncWindowCapacity);
  return queue;
}

WindowFrame::WindowFrame(std::shared_ptr<memory::MemoryMap> ram,
                         std::shared_ptr<NetworkClient> network, const settings::Clock& clock)
    : ram_(ram),
      frameStats_(FrameStats::FromEnvironment()),
      network_(std::move(network)),
      clock_(clock),
      layers_(ram, SceneLayerFactory()) {
  startTime_ = clock_.Now();
}

WindowFrame::~WindowFrame() {
  ClearKeyHandler(keys_.get());
  if (clipboardWrite_) interpreter::SetClipboardWriter(nullptr);
  if (clipboardReads_ && !clipboardReads_->Closed()) {
    interpreter::SetClipboardReader(nullptr);
    clipboardReads_->Close();
  }
  workers_.Join();
}

void WindowFrame::Install(vantor::Window& window) {
  window.OnCreate = [this](vantor::Window& w) { OnCreateWindow(w); };
  window.OnDestroy = [this](vantor::Window& w) { OnDestroyWindow(w); };
  window.OnRender = [this](vantor::Window& w) { OnRenderWindow(w); };
  window.OnResize = [this](vantor::Window& w, int width, int height) {
    OnResizeEvent(w, width, height);
  };
  window.OnEvent = [](vantor::Window&) {};
  window.OnDrop = [](vantor::Window&, const std::vector<std::string>& paths, bool launched) {
    OnDropFiles(paths, launched);
  };
  // Characters come through the key callback.
  window.OnChar = [](vantor::Window&, uint32_t) {};
  window.OnKey = [](vantor::Window& w, int key, vantor::ModifierKey mods, vantor::Action action) {
    GetKeyHandler()->OnKey(w, key, mods, action);
  };
  window.OnRawKey = [](vantor::Window& w, vantor::Key key, int scancode, vantor::ModifierKey mods,
                       vantor::Action action) {
    GetKeyHandler()->OnRawKey(w, key, scancode, mods, action);
  };
  ClearKeyHandler(keys_.get());
  keys_ = NewWindowKeyHandler(*this, window, ram_, [this] {
    return ProducerExists ? ProducerExists() : ProducerMain() != nullptr;
  });
  SetKeyHandler(keys_);
  InstallPointer(window);
}

namespace {

// A text layer view as the pointer selects in it.
class HUDPointerLayer final : public clientperipherals::PointerTextLayer {
 public:
  explicit HUDPointerLayer(std::shared_ptr<video::HUDView> view) : view_(std::move(view)) {}
  std::string Name() override {
    auto spec = view_->GetSpec();
    return spec ? spec->GetID() : std::string();
  }
  std::array<uint16_t, 4> Bounds() override { return view_->GetLastBounds(); }
  bool SelectionActive() override { return view_->GetSelActive(); }
  void StartSelect(int x, int y) override { view_->StartSelect(x, y); }
  void DragSelect(int x, int y) override { view_->DragSelect(x, y); }
  void DoneSelect() override { view_->DoneSelect(); }

 private:
  std::shared_ptr<video::HUDView> view_;
};

}  // namespace

void WindowFrame::InstallPointer(vantor::Window& window) {
  pointer_.reset();  // an earlier one clears the mouse-mode callback as it goes
  auto p = std::make_unique<clientperipherals::PointerInput>();
  p->ProducerExists = [this] {
    return ProducerExists ? ProducerExists() : ProducerMain() != nullptr;
  };
  p->OSDField = [this] {
    const auto& f = playOSD_.Field;
    return clientperipherals::PointerRect{f.X0, f.Y0, f.X1, f.Y1};
  };
  p->SlotArea = [this]() -> std::optional<clientperipherals::PointerRect> {
    if (!pcam_) return std::nullopt;
    const auto& r = pcam_->PixelViewPort;
    return clientperipherals::PointerRect{r.X0, r.Y0, r.X1, r.Y1};
  };
  p->MouseCamera = [this] {
    auto* d = dynamic_cast<DispatchKeyHandler*>(keys_.get());
    if (!d) return std::pair<bool, bool>{false, false};
    return std::pair<bool, bool>{d->Dispatcher().MouseMoveCamera(),
                                 d->Dispatcher().MouseMoveCameraAlt()};
  };
  p->GraphicsCamera = [this]() -> types::OrbitCameraData* {
    const auto& cam = fxcam_[static_cast<size_t>(selectedCamera_)];
    return cam ? &cam->Orbit() : nullptr;
  };
  p->ActiveTextLayer = [this]() -> std::shared_ptr<clientperipherals::PointerTextLayer> {
    if (settings::BlueScreen.load()) return nullptr;
    for (int i = 0; i < kLayerCount; ++i) {
      const auto& view = layers_.HUD(i);
      if (!view) continue;
      auto spec = view->GetSpec();
      if (spec && spec->GetActive()) return std::make_shared<HUDPointerLayer>(view);
    }
    return nullptr;
  };
  p->SetCursorDisabled = [&window](bool on) { window.SetCursorDisabled(on); };
  p->PadVector = [&window] { return window.PadVector(); };
  p->Controllers = [&window] { return window.Controllers; };
  p->InstallModeCallback();
  pointer_ = std::move(p);

  auto* in = pointer_.get();
  window.OnMouseMove = [in](vantor::Window&, double x, double y) {
    NoteDropMousePosition(x, y);
    in->OnMouseMoveEvent(x, y);
  };
  window.OnMouseButton = [in](vantor::Window&, vantor::MouseButton b, vantor::Action a,
                              vantor::ModifierKey m) { in->OnMouseButtonEvent(b, a, m); };
  window.OnScroll = [in](vantor::Window&, double dx, double dy) { in->OnMouseScroll(dx, dy); };
  if (!InputChecks) {
    InputChecks = [in](vantor::Window&) {
      in->CheckMouse();
      in->SampleMouse();
      in->processControllerEvents();
      in->CheckDPAD();
    };
  }
}

Result<std::shared_ptr<vantor::Texture>> WindowFrame::LoadPicture(const std::string& path) {
  std::string bytes;
  if (auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path))) {
    bytes = std::move(record->Content);
  } else if (auto embedded = assets::Asset(path)) {
    bytes = std::move(*embedded);
  } else {
    return std::unexpected(record.error());
  }
  std::istringstream in(bytes);
  auto texture = vantor::NewTextureFromBytesCache(in, path);
  if (!texture) return std::shared_ptr<vantor::Texture>();
  return *texture;
}

Status WindowFrame::LoadSplash(const std::string& asset) {
  auto bytes = assets::Asset(asset);
  if (!bytes) return Fail("burn it to the ground");
  std::istringstream in(*bytes);
  auto texture = vantor::NewTextureFromBytesCache(in, asset);
  if (!texture || !*texture) return Fail("failed to parse image from bytes :(");
  splashTexture_ = *texture;
  return {};
}

void WindowFrame::Step(const char* name) {
  if (Trace) Trace->emplace_back(name);
}

void WindowFrame::Recalc(vantor::Window& window) {
  const auto size = window.System().WindowSize();
  play_ = CalcPlayfield(size[0], size[1], pcam_.get(), play_);
  playOSD_ = CalcPlayfield(size[0], size[1], osd_.get(), playOSD_);
}

void WindowFrame::OnCreateWindow(vantor::Window& window) {
  Recalc(window);
  settings::WindowThreadHash = std::hash<std::thread::id>{}(std::this_thread::get_id());
  settings::WindowDrawing = true;
  // The layers draw through GL from now on; copying writes to this window's clipboard.
  video::SetLayerGraphics(video::NewGLLayerGraphics(
      [&window](const std::string& text) { vantor::SetClipboardString(window, text); }));
  // The scene's own GL state calls (two-sided lighting among them) and its shared tables.
  video::SetSceneGL(&video::RealSceneGL());
  // The scene groups slot 0's world under its render lock.
  video::SetSceneWorld(&SlotSceneWorld());
  video::StartScenePackage();
  auto& g = vantor::GL();
  g.Enable(gl::DEPTH_TEST);
  g.Enable(gl::LIGHTING);
  g.ClearColor(0, 0, 0, 0);
  g.ClearDepth(1);
  g.DepthFunc(gl::LESS);
  g.Enable(gl::BLEND);
  g.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);

  const std::array<float, 4> position{kCentreX, kCentreY, 1281, 0};
  for (int i = 0; i < 7; ++i) {
    light_[static_cast<size_t>(i)] =
        vantor::NewLightSource(vantor::Light0 + static_cast<vantor::LightID>(i), {0, 0, 0, 1},
                               {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, position);
    light_[static_cast<size_t>(i)].On();
  }
  light_[7] =
      vantor::NewLightSource(vantor::Light1, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, position);
  light_[7].On();

  if (ram_) {
    auto mm = ram_;
    IndicatorInputs lights;
    lights.Drive0 = [mm] { return mm->IntGetLED0(0); };
    lights.Drive1 = [mm] { return mm->IntGetLED1(0); };
    indicators_ = IndicatorLights(lights);
  }
  log::VerbosePrintln("before init cameras");
  InitCameras();
  Recalc(window);
  log::VerbosePrintln("after init cameras");
  log::VerbosePrintln("before init layers");
  layers_.InitLayerPointers();
  log::VerbosePrintln("after init layers");

  // The console's paste key reads the clipboard through the window thread.
  clipboardReads_ = std::make_shared<syncmanager::BoundedQueue<std::shared_ptr<ClipboardReply>>>(4);
  interpreter::SetClipboardReader(
      [reads = clipboardReads_, wait = ClipboardWait]() -> Result<std::string> {
        auto reply = std::make_shared<ClipboardReply>(1);
        if (!reads->PushFor(reply, wait)) return Fail("clipboard: the window is not answering");
        auto text = reply->PopFor(wait);
        // An answer that comes later finds the reply closed and is dropped.
        reply->Close();
        if (!text) return Fail("clipboard: the window is not answering");
        return *text;
      });

  clipboardWrite_ = std::make_shared<ClipboardWrite>();
  interpreter::SetClipboardWriter([pending = clipboardWrite_](const std::string& text) -> Status {
    if (static_cast<int64_t>(text.size()) > settings::ClipboardLimit.load()) {
      return Fail("clipboard: the text is too large");
    }
    std::lock_guard lock(pending->Mu);
    pending->Text = text;
    return {};
  });

  // Other threads change the subtitle through the settings; the window takes it on its thread.
  settings::fSetTitle.Set([this](const std::string& subtitle) {
    std::lock_guard lock(title_mu_);
    pendingSubtitle_ = subtitle;
  });
  if (!settings::IsRemInt.load()) {
    if (auto clock = bus::Current()) clock->SetCallback([&window] { window.Synced(); });
  }
  fbo_ = std::make_unique<vantor::FrameBuffer>(vantor::NewFrameBuffer(1024, 600));
  if (auto st = fbo_->GenerateFBO(); !st) {
    log::Println("gyroquill: cannot make the frame buffer object: " + st.error().Message);
    window.RequestClose();
  } else {
    created_ = true;
  }
  settings::FrameCount = 0;
}

void WindowFrame::InitCameras() {
  auto make = [this](int64_t base, const settings::CameraDefaults& d) {
    return vantor::NewPerspCameraWithConfig(ram_, 0, base, d);
  };
  auto osd = make(memory::KELBRIN_OSD_CAM, settings::CameraOSDDefaults);
  auto pcam = make(memory::KELBRIN_MAPPED_CAM_BASE, settings::CameraTextDefaults);
  std::array<std::shared_ptr<vantor::PerspCamera>, 8> fx;
  for (int m = 0; m < 8; ++m) {
    fx[static_cast<size_t>(m)] =
        make(memory::GfxCameraBase(m), settings::GFXCameraDefaults[static_cast<size_t>(m)]);
  }
  {
    std::lock_guard lock(cameras_mu_);
    osd_ = osd;
    pcam_ = pcam;
    fxcam_ = fx;
  }
}

std::shared_ptr<types::OrbitCameraData> WindowFrame::MappedCamera(int n) const {
  std::lock_guard lock(cameras_mu_);
  std::shared_ptr<vantor::PerspCamera> cam;
  if (n == 0) {
    cam = pcam_;
  } else if (n >= 1 && n <= 8) {
    cam = fxcam_[static_cast<size_t>(n - 1)];
  }
  if (!cam) return nullptr;
  // The view shares the camera's ownership of its word block.
  return std::shared_ptr<types::OrbitCameraData>(cam, &cam->Orbit());
}

void WindowFrame::OnResizeEvent(vantor::Window& window, int, int) {
  settings::FrameSkip = settings::DefaultFrameSkip.load();
  Recalc(window);
  UpdatePixelSize(window);
}

void WindowFrame::UpdatePixelSize(vantor::Window& window) {
  // Text layers draw hi-res pixels at this size.
  const auto fb = window.System().FramebufferSize();
  if (fb[1] > 0) video::HGRPixelSize = static_cast<float>(fb[1]) / 192.0f;
}

void WindowFrame::SetSlotAspect(double aspect) {
  std::lock_guard lock(cameras_mu_);
  if (pcam_) pcam_->Orbit().SetAspect(aspect);
  if (osd_) osd_->Orbit().SetAspect(1.77778);
  for (auto& cam : fxcam_) {
    if (cam) cam->Orbit().SetAspect(aspect);
  }
}

void WindowFrame::OnDestroyWindow(vantor::Window&) {
  if (frameStats_) (void)frameStats_->Flush();
  settings::WindowDrawing = false;
  settings::WindowThreadHash = 0;
  settings::fSetTitle.Set(nullptr);
  interpreter::SetClipboardReader(nullptr);
  interpreter::SetClipboardWriter(nullptr);
  // A read still waiting is answered with nothing rather than left to time out.
  if (clipboardReads_) {
    while (auto reply = clipboardReads_->TryPop()) (void)(*reply)->TryPush(std::string());
    clipboardReads_->Close();
  }
  ClearKeyHandler(keys_.get());      // its window port refers to the window
  video::SetLayerGraphics(nullptr);  // its clipboard writer refers to the window
  overlays_.Release();               // while the context is still there
  video::SetSceneGL(nullptr);
  video::SetSceneWorld(nullptr);
  // A save in progress holds the close back, but not forever: a save that never ends must not
  // keep the process from ending.
  const auto deadline = std::chrono::steady_clock::now() + SaveWait;
  while (settings::SaveInProgress.load()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      log::Println("closing although a save is still in progress");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Shutdown never dials: only an open session is ended.
  if (network_ && network_->Connected()) network_->Done();
  workers_.Join();
}

void WindowFrame::ServeTextureRequest() {
  auto request = settings::TextureRequests.TryPop();
  if (!request) return;
  Step("texture");
  settings::TextureResponse answer;
  const auto* image = request->SourceImage.get();
  if (image &&
      (image->Width < 1 || image->Height < 1 || image->Width > 16384 || image->Height > 16384 ||
       image->Pix.size() != static_cast<size_t>(image->Width * image->Height * 4))) {
    // The pixels must be what the size claims, or the upload would read past them.
    answer.Err = Error{"image size does not match its pixels"};
  } else if (image) {
    auto [cached, found] = vantor::TexCache().GetTexture(request->Source);
    if (!request->Source.empty() && found && cached) {
      answer.TextureID = cached->Handle();
    } else {
      // The asker keeps the number alone: the name stays made for the process.
      auto texture = vantor::NewTextureFromRGBA(ToToolkitImage(*request->SourceImage));
      answer.TextureID = texture ? texture->HandOver() : 0;
    }
  } else {
    auto record = files::ReadBytesViaProvider(files::GetPath(request->Source),
                                              files::GetFilename(request->Source));
    if (!record) {
      answer.Err = record.error();
    } else {
      if (request->Purge) vantor::TexCache().Free(request->Source);
      std::istringstream in(record->Content);
      auto texture = vantor::NewTextureFromBytesCache(in, request->Source);
      if (texture) {
        answer.TextureID = (*texture)->Handle();
      } else {
        answer.Err = texture.error();
      }
    }
  }
  // The sender may have given up and closed its reply queue; the answer is then dropped.
  if (request->Resp) (void)request->Resp->TryPush(std::move(answer));
}

void WindowFrame::ServeWindowRequests(vantor::Window& window) {
  while (auto request = settings::WindowRequests.TryPop()) {
    Step("window");
    bool done = true;
    if (request->Pos) {
      done = FitsScreen(request->Pos->X) && FitsScreen(request->Pos->Y);
      if (done)
        window.System().SetWindowPos(static_cast<int>(request->Pos->X),
                                     static_cast<int>(request->Pos->Y));
    } else if (request->Size) {
      done = FitsSize(request->Size->W) && FitsSize(request->Size->H);
      if (done)
        window.System().SetWindowSize(static_cast<int>(request->Size->W),
                                      static_cast<int>(request->Size->H));
    }
    if (request->Resp) (void)request->Resp->TryPush(done);
  }
}

void WindowFrame::ServeSyncRequests(vantor::Window& window) {
  auto& queue = SyncWindowQueue();
  while (auto request = queue.TryPop()) {
    if (request->Pos && FitsScreen(request->Pos->X) && FitsScreen(request->Pos->Y) &&
        FitsSize(request->Pos->W) && FitsSize(request->Pos->H)) {
      window.System().SetWindowPos(static_cast<int>(request->Pos->X),
                                   static_cast<int>(request->Pos->Y));
      window.System().SetWindowSize(static_cast<int>(request->Pos->W),
                                    static_cast<int>(request->Pos->H));
    }
    if (request->KeyEvent && window.OnKey) {
      window.OnKey(window, static_cast<int>(request->KeyEvent->Key),
                   static_cast<int>(request->KeyEvent->Modifiers),
                   static_cast<int>(request->KeyEvent->Action));
    }
    if (request->MouseButtonEvent && window.OnMouseButton) {
      window.OnMouseButton(window, request->MouseButtonEvent->Button,
                           request->MouseButtonEvent->Action, 0);
    }
    if (request->SnapShot) {
      const auto fb = window.System().FramebufferSize();
      SnapLayers(fb[0], fb[1]);
    }
    if (request->WindowState) {
      window.System().SetVisible(*request->WindowState);
      hidden_ = !*request->WindowState;
    }
  }
}

void WindowFrame::ServeClipboardReads(vantor::Window& window) {
  if (clipboardWrite_) {
    std::optional<std::string> text;
    {
      std::lock_guard lock(clipboardWrite_->Mu);
      text.swap(clipboardWrite_->Text);
    }
    if (text) {
      if (SetClipboardText) {
        SetClipboardText(window, *text);
      } else {
        vantor::SetClipboardString(window, *text);
      }
    }
  }
  if (!clipboardReads_) return;
  while (auto reply = clipboardReads_->TryPop()) {
    Step("clipboard");
    (void)(*reply)->TryPush(ClipboardText ? ClipboardText(window)
                                          : vantor::GetClipboardString(window));
  }
}

void WindowFrame::ServeQueues(vantor::Window& window) {
  ServeTextureRequest();
  ServeWindowRequests(window);
}

void WindowFrame::DrawSplash(vantor::Window& window) {
  Step("splash");
  const auto fb = window.System().FramebufferSize();
  const float aspect = fb[1] > 0 ? static_cast<float>(fb[0]) / static_cast<float>(fb[1]) : 1.0f;
  if (!splashPlane_) splashPlane_ = FramePlane(aspect * 960, 960);
  auto& g = vantor::GL();
  g.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
  g.ClearDepth(1);
  g.ClearColor(0, 0, 0, 1);
  g.Enable(gl::BLEND);
  g.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
  g.Enable(gl::DEPTH_TEST);
  g.DepthFunc(gl::LEQUAL);
  g.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
  g.AlphaFunc(gl::GREATER, 0.05f);
  g.PushMatrix();
  g.Viewport(0, 0, fb[0], fb[1]);
  if (pcam_) pcam_->ApplyWindow(play_.Field, {}, play_.Space, play_.Aspect, play_.FOV, 1, nullptr);
  g.Enable(gl::TEXTURE_2D);
  if (splashTexture_) {
    splashPlane_->Texture = splashTexture_;
    vantor::MeshBuffer_Flush();
    vantor::MeshBuffer_Begin(gl::TRIANGLES);
    splashTexture_->Bind();
    splashPlane_->DrawWithMeshBuffer(kCentreX, kCentreY, 0);
    vantor::MeshBuffer_Flush();
    vantor::Texture::Unbind();
  }
  g.Disable(gl::TEXTURE_2D);
  g.PopMatrix();
}

void WindowFrame::SetUpLights() {
  Step("lights");
  const auto list = settings::LogoLightPos[0].Get();
  if (!list.empty()) {
    lightCount_ = static_cast<int>(std::min<size_t>(list.size(), light_.size()));
    lightIndex_ = -1;
    for (int i = 0; i < lightCount_; ++i) {
      const auto& entry = list[static_cast<size_t>(i)];
      if (!entry) continue;
      auto& l = light_[static_cast<size_t>(i)];
      l.Position = {static_cast<float>(entry->Position[0]), static_cast<float>(entry->Position[1]),
                    static_cast<float>(entry->Position[2]), entry->IsSpot ? 0.0f : 1.0f};
      for (size_t c = 0; c < 4; ++c) {
        l.Ambient[c] = static_cast<float>(entry->Ambient[c]);
        l.Diffuse[c] = static_cast<float>(entry->Diffuse[c]);
        l.Specular[c] = static_cast<float>(entry->Specular[c]);
      }
      if (entry->IsSpot) {
        l.SpotDirection = {static_cast<float>(entry->SpotDirection[0]),
                           static_cast<float>(entry->SpotDirection[1]),
                           static_cast<float>(entry->SpotDirection[2])};
        l.SpotCutoff = static_cast<float>(entry->SpotCutoff);
        l.SpotExponent = static_cast<float>(entry->SpotExponent);
      } else {
        l.SpotDirection = {0, 0, -1};
        l.SpotCutoff = 180;
        l.SpotExponent = 0;
      }
      l.Off();
      if (entry->CameraAttached) lightIndex_ = i;
    }
    return;
  }
  // No world lights yet: one light at the drawing camera's eye, a positional light (w = 1).
  const auto& cam = fxcam_[static_cast<size_t>(selectedCamera_)];
  vantor::Vec3d eye{0, 0, 0};
  if (cam) eye = vantor::memUnpackVector3(cam->Orbit().MCB(), vantor::OCD_POSITION);
  light_[0].Position = {static_cast<float>(eye[0]), static_cast<float>(eye[1]),
                        static_cast<float>(eye[2]), 1.0f};
  light_[0].Update();
  light_[0].Off();
}

void WindowFrame::ApplyMainCameraView() {
  const auto view = settings::MainCameraView.Get();
  const auto& cam = fxcam_[static_cast<size_t>(selectedCamera_)];
  if (!view || !cam) return;
  // The turtle's right axis is the camera's left word: both are the first row of the view.
  cam->Orbit().Reconfigure(view->Eye, view->Target, view->Up, view->Right, view->Fwd,
                           view->PivotLock, view->Zoom, view->FOV, view->Near, view->Far);
}

bool WindowFrame::CaptureWanted() const {
  if (settings::TakeScreenshot.load() || settings::ScreenShotNeeded.load() ||
      settings::GraphicsNewFrame.load()) {
    return true;
  }
  return EditorSession && EditorSession();
}

namespace {

// The state a frame's scene pass starts from.
void SetFrameState(vantor::GLApi& g, int width, int height) {
  g.ClearDepth(1);
  g.ShadeModel(gl::SMOOTH);
  g.Hint(gl::PERSPECTIVE_CORRECTION_HINT, gl::NICEST);
  g.Enable(gl::BLEND);
  g.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
  g.Enable(gl::DEPTH_TEST);
  g.DepthFunc(gl::LEQUAL);
  g.AlphaFunc(gl::GREATER, 0.05f);
  g.Enable(gl::CULL_FACE);
  g.CullFace(gl::BACK);
  g.Color4f(1, 1, 1, 1);
  g.Viewport(0, 0, width, height);
}

void PutDouble(std::vector<uint64_t>& out, double v) { out.push_back(std::bit_cast<uint64_t>(v)); }

void PutFloats(std::vector<uint64_t>& out, const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(std::bit_cast<uint32_t>(v[i]));
}

void PutPlay(std::vector<uint64_t>& out, const Playfield& p) {
  for (double v : {p.Aspect, p.Field.X0, p.Field.Y0, p.Field.X1, p.Field.Y1, p.FOV, p.Space.L,
                   p.Space.R, p.Space.T, p.Space.B}) {
    PutDouble(out, v);
  }
}

void PutCamera(std::vector<uint64_t>& out, vantor::PerspCamera* cam) {
  out.push_back(cam ? 1 : 0);
  if (!cam) return;
  const auto& block = cam->Orbit().MCB();
  for (int i = 0; i < vantor::kOrbitCameraWords; ++i) out.push_back(block.Read(i));
}

void PutLight(std::vector<uint64_t>& out, const vantor::LightSource& l) {
  PutFloats(out, l.Ambient.data(), 4);
  PutFloats(out, l.Diffuse.data(), 4);
  PutFloats(out, l.Specular.data(), 4);
  PutFloats(out, l.Position.data(), 4);
  PutFloats(out, l.SpotDirection.data(), l.SpotDirection.size());
  const float rest[] = {l.SpotCutoff, l.SpotExponent, l.DiffuseKnob, l.AmbientKnob, l.SpecularKnob};
  PutFloats(out, rest, std::size(rest));
}

}  // namespace

std::vector<uint64_t> WindowFrame::FrameInputs(const std::array<int, 2>& fb,
                                               const std::array<float, 4>& bg,
                                               const std::string& space,
                                               const LayerPass& pass) const {
  std::vector<uint64_t> in;
  in.reserve(1024);
  in.push_back(static_cast<uint32_t>(fb[0]));
  in.push_back(static_cast<uint32_t>(fb[1]));
  PutPlay(in, play_);
  PutPlay(in, playOSD_);
  PutFloats(in, bg.data(), bg.size());
  in.push_back(std::hash<std::string>{}(space));
  in.push_back(static_cast<uint64_t>(selectedCamera_));
  PutDouble(in, pass.Offsets.XPercent);
  PutDouble(in, pass.Offsets.YPercent);
  in.push_back(std::bit_cast<uint32_t>(video::HGRPixelSize.load()));
  in.push_back(static_cast<uint64_t>(lightIndex_ + 1));
  in.push_back(static_cast<uint64_t>(lightCount_));
  for (const auto& l : light_) PutLight(in, l);
  PutCamera(in, pcam_.get());
  PutCamera(in, osd_.get());
  for (const auto& cam : fxcam_) PutCamera(in, cam.get());
  overlays_.PutInputs(in);
  return in;
}

void WindowFrame::FrameCapture(int fbw, int fbh) {
  const bool session = EditorSession && EditorSession();
  const bool needed = settings::ScreenShotNeeded.load();
  if (!session && !needed) {
    // Nobody takes the picture: reading it back would only wait for the drawing to finish.
    captureOwed_ = false;
    return;
  }
  const auto now = clock_.Now();
  if (now - settings::ScreenShotTime.load() < settings::ScreenShotInterval.load()) return;
  auto raw = ScreenShotRAW(0, 0, fbw, fbh);
  settings::ScreenShotTime = now;
  captureOwed_ = false;
  Step("capture");
  if (!raw) {
    // Nothing to read: the requester is answered with the capture it already has.
    if (needed) settings::ScreenShotNeeded = false;
    return;
  }
  auto shared = std::make_shared<const Picture>(*raw);
  workers_.StartEditor(shared, session);
  workers_.StartCapture(std::move(*raw), needed);
}

void WindowFrame::OnRenderWindow(vantor::Window& window) {
  utils::ScopeExit counted([] { settings::FrameCount.fetch_add(1); });
  const int64_t statStart = frameStats_ ? FrameStats::NowNs() : 0;
  frameFlags_ = 0;
  utils::ScopeExit timed([&] {
    if (!frameStats_) return;
    const uint8_t drawn = window.FrameKept() ? 0 : FrameStats::kDrawn;
    frameStats_->Record(statStart, FrameStats::NowNs(), static_cast<uint8_t>(frameFlags_ | drawn));
  });
  auto& sys = window.System();
  // A frame that is swapped leaves the back buffer undefined; one kept without drawing leaves
  // it as it was.
  const bool backHeld = std::exchange(backHeld_, false);

  if (window.GetFullscreen()) {
    const auto monitors = sys.Monitors();
    const auto pos = sys.WindowPos();
    if (auto i = vantor::ChooseMonitor(monitors, pos[0], pos[1])) {
      settings::DisplayWidth = monitors[*i]->Width;
      settings::DisplayHeight = monitors[*i]->Height;
    }
  } else if (const auto d = sys.DesktopSize(); d[0] > 0 && d[1] > 0) {
    settings::DisplayWidth = d[0];
    settings::DisplayHeight = d[1];
  }
  const auto fb = sys.FramebufferSize();
  // The window system may hand the new size to the drawing surface a frame or two after it
  // reports it: whole frames are drawn until the size has held for a few of them, so a resized
  // window does not keep a picture drawn for the old surface.
  if (fb != lastFramebuffer_) {
    if (lastFramebuffer_ != std::array<int, 2>{}) resizeFrames_ = kResizeFrames;
    lastFramebuffer_ = fb;
  }
  const auto pos = sys.WindowPos();
  settings::WindowWidth = fb[0];
  settings::WindowHeight = fb[1];
  settings::WindowPosX = pos[0];
  settings::WindowPosY = pos[1];
  settings::WindowFOV = play_.FOV;
  settings::WindowAspect = play_.Aspect;

  ServeSyncRequests(window);
  ServeClipboardReads(window);
  {
    std::optional<std::string> subtitle;
    {
      std::lock_guard lock(title_mu_);
      subtitle.swap(pendingSubtitle_);
    }
    if (subtitle) window.SetSubtitle(*subtitle);
  }

  // The request queues are served on splash frames too, so a sender is never held up by them.
  if (settings::BlueScreen.load() || clock_.Now() - startTime_ < kSplashTime) {
    ServeQueues(window);
    // The layers the booted machine asks for are built behind the splash, so the first frame
    // after it only draws them.
    if (!settings::BlueScreen.load() &&
        (ProducerExists ? ProducerExists() : ProducerMain() != nullptr)) {
      layers_.CheckLayersForDirtyAllocs();
    }
    DrawSplash(window);
    drawnInputs_.clear();
    return;
  }
  const bool producer = ProducerExists ? ProducerExists() : ProducerMain() != nullptr;
  if (!producer) {
    ServeQueues(window);
    drawnInputs_.clear();
    return;
  }
  selectedCamera_ = SelectCamera ? std::clamp(SelectCamera(), 0, 7) : 0;
  if (REBOOT_NEEDED.exchange(false)) {
    Step("cameras");
    InitCameras();
    Recalc(window);
    drawnInputs_.clear();
    return;
  }

  ServeQueues(window);
  if (InputChecks) InputChecks(window);
  if (ram_) {
    // No picture loader is installed for the backdrop: a set backdrop is retried each frame.
    const auto& cam = fxcam_[static_cast<size_t>(selectedCamera_)];
    const double aspect = cam ? vantor::ReadFloat(cam->Orbit().MCB(), vantor::OCD_ASPECT) : 0;
    CheckBackdrop(backdrop_, ram_->IntGetBackdrop(0), aspect, nullptr,
                  [this] { ram_->IntSetBackdrop(0, "", 7, 1, 16, 0, false); });
  }
  overlays_.CheckPositioned(LoadPicture);
  if (window.GetFullscreen() == settings::Windowed.load())
    window.SetFullscreen(!settings::Windowed.load());
  GetKeyHandler()->OnFrame(window);
  Step("layers");
  layers_.CheckLayersForDirtyAllocs();
  layers_.UpdateTextLayers();
  layers_.UpdateGraphicsLayers();

  SetUpLights();
  ApplyMainCameraView();
  light_[7].Off();

  const std::string space = settings::VisibleSpace.Get();
  std::array<float, 4> bg{0, 0, 0, 1};
  if (Background) bg = Background(space);
  if (settings::DisableMetaMode[0].load()) bg = {0, 0, 0, 1};

  // A machine that went away meanwhile leaves the last picture up.
  const bool stillThere = ProducerExists ? ProducerExists() : ProducerMain() != nullptr;
  if (!stillThere) {
    window.KeepFrame();
    backHeld_ = backHeld;
    drawnInputs_.clear();
    return;
  }
  for (int i = 0; i < 7; ++i) light_[static_cast<size_t>(i)].Off();

  LayerPass pass;
  pass.Play = &play_;
  pass.PlayOSD = &playOSD_;
  pass.TextCamera = pcam_.get();
  pass.OSDCamera = osd_.get();
  pass.GraphicsCamera = fxcam_[static_cast<size_t>(selectedCamera_)].get();
  if (lightIndex_ >= 0 && lightIndex_ < static_cast<int>(light_.size())) {
    pass.CameraLight = &light_[static_cast<size_t>(lightIndex_)];
  }
  for (int i = 0; i < lightCount_; ++i) {
    if (i != lightIndex_) pass.WorldLights.push_back(&light_[static_cast<size_t>(i)]);
  }
  if (auto p = ProducerMain()) {
    const auto [x, y] = p->GetMasterLayerPos(0);
    pass.Offsets = {x, y};
  }

  // A frame whose layers, cameras, lights and window are as they were when the last one was
  // drawn would draw the same picture: the window keeps showing that one instead.
  const bool textChanged = layers_.PrepareTextLayers(pass);
  const bool graphicsChanged = layers_.GraphicsChanged();
  frameFlags_ = static_cast<uint8_t>((graphicsChanged ? FrameStats::kGraphics : 0) |
                                     (textChanged ? FrameStats::kText : 0));
  auto inputs = FrameInputs(fb, bg, space, pass);
  bool redraw = window.TakeRedrawRequest();
  if (resizeFrames_ > 0) {
    --resizeFrames_;
    redraw = true;
  }
  if (!textChanged && !graphicsChanged && !redraw && !sceneOwed_ && !CaptureWanted() &&
      inputs == drawnInputs_) {
    Step("kept");
    window.KeepFrame();
    backHeld_ = backHeld;
    return;
  }
  // Only the text changed: the scene is the one the last frame drew, so its picture is put back
  // and the text drawn over it.
  const bool sceneSame = !graphicsChanged && !redraw && inputs == drawnInputs_ && !sceneOwed_;
  if (sceneSame && textChanged && !captureOwed_ && !CaptureWanted() &&
      DrawTextArea(window, fb, pass, backHeld)) {
    drawnInputs_ = FrameInputs(fb, bg, space, pass);
    return;
  }
  bool sceneKept = sceneSame && scenePicture_.Has(fb[0], fb[1]);
  // Typed text does not wait for a scene that takes more than half a frame to draw: this frame
  // shows the text over the last picture and the next one draws the scene (never two in a row,
  // and never when a screenshot waits for this frame).
  const int fps = std::max(window.GetProperties().FPS, 1);
  bool deferred = false;
  if (!sceneSame && textChanged && !sceneOwed_ && scenePicture_.Has(fb[0], fb[1]) &&
      sceneNs_ > 500'000'000 / fps && !settings::TakeScreenshot.load() &&
      !settings::ScreenShotNeeded.load()) {
    sceneKept = true;
    sceneOwed_ = true;
    deferred = true;
  }
  drawnInputs_ = std::move(inputs);

  auto& g = vantor::GL();
  g.ClearColor(bg[0] * bg[3], bg[1] * bg[3], bg[2] * bg[3], 1);
  SetFrameState(g, fb[0], fb[1]);

  if (sceneKept) {
    Step("scene kept");
    // The camera and lights are set as the scene pass sets them, then its picture and state.
    layers_.RenderGraphicsLayers(settings::VisibleSpace.Get(), pass, false);
    sceneKept = scenePicture_.Restore(fb[0], fb[1]);
  }
  // A scene drawn again as it stood (no picture of it was kept) does not count as moving.
  const bool sceneDrawnBefore = sceneDrawn_;
  sceneDrawn_ = !sceneKept && !sceneSame;
  if (!sceneKept) {
    const auto sceneStart = clock_.Now();
    g.Clear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    Step("graphics");
    layers_.RenderGraphicsLayers(settings::VisibleSpace.Get(), pass);
    sceneNs_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.Now() - sceneStart).count();
    // A scene drawn anew frame after frame would overwrite each copy of its picture before a
    // frame could put it back (and the copy waits for the drawing): its picture is kept when it
    // starts to change and once it stands again, and always when it is slow enough that typed
    // text goes first.
    if (!sceneDrawn_ || !sceneDrawnBefore || sceneNs_ > 500'000'000 / fps) {
      scenePicture_.Keep(fb[0], fb[1]);
    } else {
      scenePicture_.Drop();
    }
    sceneOwed_ = false;
  }
  deferred = deferred && sceneOwed_;  // a picture that could not be put back was drawn anew
  if (deferred) {
    // The picture is the last frame's: the capture of the new scene waits for the next one.
    if (settings::GraphicsNewFrame.load()) captureOwed_ = true;
  } else {
    FrameCapture(fb[0], fb[1]);
  }
  Step("overlays");
  // The overlays' views of the scene; a scene kept from the last frame keeps their pictures too.
  DrawOverTheScene(fb, pass, space, !sceneKept);
  // Drawing may have moved the cameras (commands, shakes): what the next frame compares with.
  drawnInputs_ = FrameInputs(fb, bg, space, pass);
  // The whole picture is kept for frames that change only a few text cells, unless the scene is
  // drawn frame after frame (a moving scene keeps no still picture).
  if (!sceneDrawn_ || !sceneDrawnBefore) {
    framePicture_.Keep(fb[0], fb[1], true);
  } else {
    framePicture_.Drop();
  }
  if (settings::TakeScreenshot.exchange(false)) {
    Step("screenshot");
    SnapLayers(fb[0], fb[1]);
  }
}

void WindowFrame::DrawOverTheScene(const std::array<int, 2>& fb, const LayerPass& pass,
                                   const std::string& space, bool viewsAnew) {
  // An overlay that appeared while the scene's picture was kept gets its view next frame.
  const bool viewWaits = overlays_.RenderViews(
      ram_,
      [&](vantor::PerspCamera& cam, const Playfield& field) {
        LayerPass view = pass;
        view.Play = &field;
        view.GraphicsCamera = &cam;
        view.Offsets = {};
        layers_.RenderGraphicsLayers(space, view);
      },
      fb, viewsAnew);
  if (viewWaits) sceneOwed_ = true;
  if (pcam_) overlays_.Draw(*pcam_, play_);
  light_[7].On();
  Step("text");
  layers_.RenderTextLayers(pass);
  if (pcam_) overlays_.DrawPositioned(*pcam_, play_);
  layers_.RenderTextLayersOSD(pass);
  light_[7].Off();
}

bool WindowFrame::DrawTextArea(vantor::Window& window, const std::array<int, 2>& fb,
                               const LayerPass& pass, bool backHeld) {
  if (!framePicture_.Has(fb[0], fb[1]) || !scenePicture_.Has(fb[0], fb[1])) return false;
  const auto changed = layers_.ChangedWindowArea(fb[0], fb[1]);
  if (!changed) return false;
  const PictureArea area{(*changed)[0], (*changed)[1], (*changed)[2], (*changed)[3]};
  if (area.Empty()) {
    // What changed lies outside the window: the picture shown is still right.
    Step("kept");
    window.KeepFrame();
    backHeld_ = backHeld;
    return true;
  }
  auto& g = vantor::GL();
  // The whole last picture unless the back buffer still holds it, then the scene and what lies
  // over it again inside the area alone.
  if (!backHeld &&
      !framePicture_.RestoreArea(fb[0], fb[1], PictureArea{0, 0, fb[0], fb[1]}, true, false)) {
    return false;
  }
  Step("text area");
  SetFrameState(g, fb[0], fb[1]);
  g.Enable(gl::SCISSOR_TEST);
  g.Scissor(area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0);
  utils::ScopeExit unscissor([&g] { g.Disable(gl::SCISSOR_TEST); });
  const std::string space = settings::VisibleSpace.Get();
  layers_.RenderGraphicsLayers(space, pass, false);
  if (!scenePicture_.RestoreArea(fb[0], fb[1], area, false, true)) {
    // The window holds the whole last picture; the frame is drawn as any other.
    return false;
  }
  LayerPass clipped = pass;
  clipped.Clip = std::array<int, 4>{area.X0, area.Y0, area.X1, area.Y1};
  DrawOverTheScene(fb, clipped, space, false);
  vantor::MeshBuffer_Flush();
  g.Disable(gl::SCISSOR_TEST);
  framePicture_.KeepArea(fb[0], fb[1], area);
  sceneDrawn_ = false;
  frameFlags_ |= FrameStats::kArea;
  // The window already shows the rest: only the area goes to it, and the back buffer keeps the
  // whole frame for the next one.
  if (ShowArea && ShowArea(window, area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0)) {
    Step("area shown");
    window.KeepFrame();
    frameFlags_ |= FrameStats::kDrawn;
    backHeld_ = true;
  }
  return true;
}

}  // namespace gq::kelbrin
