/*
 * Takes pictures and STL models of the turtle world and writes the models to disk. A picture
 * request is checked for size, waits for captureMu, and then goes either to the window, by raising
 * ScreenShotNeeded and polling until it falls, or to the installed CaptureRenderer. STL export
 * uses the same lock and renderer and encodes each mesh; STLExportFolder, STLFileName and
 * WriteSTLModels then settle where the bytes go. Software captures and STL exports raise
 * process-wide flags, which scope guards put back along with a redraw of the world.
 */
#include "core/dialect/logo/prims/exports/scene_capture.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/settings/exports.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/world/vector_buffer.h"
#include "files/hostfs.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "utils/timed_mutex.h"

namespace gq::logo {
namespace scenecapture {

// Guards only the pointer. A capture works on its own shared_ptr copy, so a renderer replaced in
// the middle of a capture lives until that capture ends.
std::mutex rendererMu;
std::shared_ptr<CaptureRenderer> renderer;

// Held for the whole of a capture; a second capture waits for the first to end.
utils::TimedMutex captureMu;
constexpr auto kCaptureLockWait = std::chrono::seconds(10);
constexpr auto kWindowPictureWait = std::chrono::seconds(5);

std::shared_ptr<CaptureRenderer> Renderer() {
  std::lock_guard lock(rendererMu);
  // Makes a plain renderer when none is set, so callers test Available() and never a null pointer.
  if (!renderer) renderer = std::make_shared<CaptureRenderer>();
  return renderer;
}

// A hash of 0 means that no window thread is recorded. WindowPicture asks this because the
// window's own thread would wait for a picture that only it can take.
bool OnWindowThread() {
  const size_t window = settings::WindowThreadHash.load();
  return window != 0 && std::hash<std::thread::id>{}(std::this_thread::get_id()) == window;
}

// The bound grows with the values: 1000 and 1000.00000001 differ by 1e-8, under 1e-10 * 2000 =
// 2e-7, and count as equal. Against zero a relative bound fails, since 0 and 1e-30 would differ,
// so a fixed 1e-20 is used there.
bool ApproxEqual(double a, double b) {
  if (a == b) return true;
  const double diff = std::fabs(a - b);
  if (a == 0 || b == 0 || diff < std::numeric_limits<double>::min()) return diff < 1e-20;
  return diff < 1e-10 * (std::fabs(a) + std::fabs(b));
}

// The lock is let go on return, so LightAwayFromCamera holds one turtle's lock at a time and needs
// no lock order between camera and light.
types::Vec3 LastPosition(types::Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return types::motion::LastOrientation(t).Position;
}

// Whether the light turtle stands away from the camera turtle, so that only the window lights
// the scene as it is shown.
bool LightAwayFromCamera() {
  auto world = types::VBuffer();
  if (!world) return false;
  auto camera = world->GetCamera();
  auto light = world->GetLight();
  if (!camera || !light || camera == light) return false;
  const auto c = LastPosition(*camera), l = LastPosition(*light);
  for (int i = 0; i < 3; ++i) {
    if (!ApproxEqual(c[i], l[i])) return true;
  }
  return false;
}

// Every turtle drawn again in full, so that the window's scene is rebuilt after a capture.
void RedrawWorld() {
  auto world = types::VBuffer();
  if (!world) return;
  world->MarkAllRenders(false);
  settings::InvalidateSceneCache = true;
  // Only logged: this runs as a capture ends, when the capture's own result is already decided.
  if (auto st = world->Render(); !st) log::Println("capture: redraw: " + st.error().Message);
}

std::string SafeKey(std::string key) {
  for (char& c : key) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  // An empty key becomes "_" and ".." becomes "_..", so a template of just "%s" cannot yield the
  // name of a folder.
  if (key.empty() || key == "." || key == "..") key = "_" + key;
  return key;
}

Result<std::string> SoftwarePicture(LogoDriver& d, int64_t width, int64_t height, bool allowTrans) {
  auto r = Renderer();
  if (!r->Available()) return std::unexpected(ErrNoSoftwareCapture);
  // The old value is kept and put back instead of a plain false. The guard redraws first and
  // lowers the flag last, and both happen while the caller still holds captureMu.
  const bool wasCapturing = settings::FauxGLCaptureInProgress.exchange(true);
  utils::ScopeExit done([&] {
    RedrawWorld();
    settings::FauxGLCaptureInProgress = wasCapturing;
  });
  return r->Picture(d, width, height, allowTrans);
}

}  // namespace scenecapture

void SetCaptureRenderer(std::shared_ptr<CaptureRenderer> r) {
  // Null is allowed; the next Renderer() call then makes a plain one.
  std::lock_guard lock(scenecapture::rendererMu);
  scenecapture::renderer = std::move(r);
}

std::shared_ptr<CaptureRenderer> GetCaptureRenderer() { return scenecapture::Renderer(); }

Status CheckCaptureSize(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return std::unexpected(ErrCaptureSize);
  const int64_t cap = settings::MaxCapturePixels.load();
  // Dividing avoids a product that could overflow. With a cap of 1000000, a height of 100000
  // allows a width of 10, so 100000 x 100000 is refused. The check above keeps the divisor at 1 or
  // more.
  if (width > cap / height) return std::unexpected(ErrCaptureSize);
  return {};
}

namespace {

// The picture at the size asked for: one of another size is scaled to it, nearest pixel.
Result<std::string> AtSize(const std::string& png, int64_t width, int64_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return std::unexpected(ErrFailedCapture);
  if (image.width == width && image.height == height) {
    // Only the header has been read at this point, so the reader's memory has to be released by
    // hand.
    png_image_free(&image);
    return png;
  }
  // Must be set before PNG_IMAGE_SIZE, which works from the format; RGBA gives the four bytes per
  // pixel that the copy below steps by.
  image.format = PNG_FORMAT_RGBA;
  const int64_t w = image.width, h = image.height;
  std::vector<uint8_t> from(PNG_IMAGE_SIZE(image));
  if (w < 1 || h < 1 || !png_image_finish_read(&image, nullptr, from.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::unexpected(ErrFailedCapture);
  }
  // The product relies on CheckCaptureSize, which CapturePNGData has already passed.
  std::vector<uint8_t> to(static_cast<size_t>(width * height * 4));
  for (int64_t y = 0; y < height; ++y) {
    // Rounds down: 10 rows shrunk to 4 take rows 0, 2, 5 and 7. As y stays below height, sy stays
    // below h.
    const int64_t sy = y * h / height;
    for (int64_t x = 0; x < width; ++x) {
      const int64_t sx = x * w / width;
      std::copy_n(from.data() + (sy * w + sx) * 4, 4, to.data() + (y * width + x) * 4);
    }
  }
  auto bytes = EncodePNG(width, height, to);
  if (!bytes) return std::unexpected(ErrFailedCapture);
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

// Returns the picture at the window's own size; scaling is left to AtSize. Fails at once when no
// window draws or when called on the window's thread.
Result<std::string> WindowPicture(LogoDriver& d, std::chrono::milliseconds wait) {
  if (!settings::WindowDrawing.load()) return std::unexpected(ErrFailedCapture);
  if (scenecapture::OnWindowThread()) return std::unexpected(ErrFailedCapture);
  settings::ScreenShotNeeded = true;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (settings::ScreenShotNeeded.load()) {
    // The request stays raised, so the window still takes the picture on a later frame.
    if (HaltImmediateOf(d).load() || std::chrono::steady_clock::now() >= until ||
        !settings::WindowDrawing.load()) {
      return std::unexpected(ErrFailedCapture);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The setting's name says JPEG, but CapturePNGData hands these bytes to a PNG reader, so the
  // window has to store a PNG.
  const auto bytes = settings::ScreenShotJPEGData.Get();
  return std::string(bytes.begin(), bytes.end());
}

// Uses the window only when one is drawing and the renderer is missing, cannot show the scene, or
// would miss a light set apart from the camera. The window path takes no notice of allowTrans, and
// its failure is final: the renderer is not tried afterwards.
Result<std::string> CapturePNGData(LogoDriver& d, int64_t width, int64_t height, bool allowTrans) {
  if (auto st = CheckCaptureSize(width, height); !st) return std::unexpected(st.error());
  std::unique_lock lock(scenecapture::captureMu, scenecapture::kCaptureLockWait);
  // The lock is not held when the wait ran out, and the caller hears that a capture is busy
  // instead of hanging.
  if (!lock) return std::unexpected(ErrCaptureBusy);
  auto r = scenecapture::Renderer();
  const bool window = settings::WindowDrawing.load();
  // Without a window only the software picture can be had.
  if (window &&
      (!r->Available() || r->SceneNeedsWindow(d) || scenecapture::LightAwayFromCamera())) {
    auto png = WindowPicture(d, scenecapture::kWindowPictureWait);
    if (!png) return png;
    return AtSize(*png, width, height);
  }
  return scenecapture::SoftwarePicture(d, width, height, allowTrans);
}

// Checks and locks like CapturePNGData but never turns to the window, so without an available
// renderer it fails even while a window draws.
Result<std::string> CaptureCanvasData(LogoDriver& d, int64_t width, int64_t height,
                                      bool allowTrans) {
  if (auto st = CheckCaptureSize(width, height); !st) return std::unexpected(st.error());
  std::unique_lock lock(scenecapture::captureMu, scenecapture::kCaptureLockWait);
  if (!lock) return std::unexpected(ErrCaptureBusy);
  return scenecapture::SoftwarePicture(d, width, height, allowTrans);
}

Result<std::map<std::string, std::string>> CaptureSTLDataMulti(LogoDriver& d, bool mono) {
  std::unique_lock lock(scenecapture::captureMu, scenecapture::kCaptureLockWait);
  if (!lock) return std::unexpected(ErrCaptureBusy);
  auto r = scenecapture::Renderer();
  if (!r->Available()) return std::unexpected(ErrNoSoftwareCapture);
  auto world = types::VBuffer();
  if (world) world->SetSTLMode(true);
  const bool wasExporting = settings::STLInProgress.exchange(true);
  // Set up before the meshes are asked for, so a failed or empty export also leaves STL mode and
  // redraws the world.
  utils::ScopeExit done([&] {
    settings::STLInProgress = wasExporting;
    if (world) world->SetSTLMode(false);
    scenecapture::RedrawWorld();
  });
  auto meshes = r->Meshes(d, mono);
  // Lowered as soon as the meshes are in, so the encoding runs with the flag back at its old
  // value; the guard sets that same value again.
  settings::STLInProgress = wasExporting;
  if (!meshes) return std::unexpected(meshes.error());
  if (meshes->empty()) return std::unexpected(ErrSTLExportFailed);
  std::map<std::string, std::string> models;
  if (mono) {
    // Every group goes into the one model.
    encoding::STLMesh all;
    for (const auto& [key, mesh] : *meshes)
      all.Vertices.insert(all.Vertices.end(), mesh.Vertices.begin(), mesh.Vertices.end());
    auto bytes = encoding::EncodeSTL(all);
    if (!bytes) return std::unexpected(bytes.error());
    models["mono"] = std::move(*bytes);
    return models;
  }
  for (const auto& [key, mesh] : *meshes) {
    auto bytes = encoding::EncodeSTL(mesh);
    if (!bytes) return std::unexpected(bytes.error());
    models[key] = std::move(*bytes);
  }
  return models;
}

// Only works out the path; WriteSTLModels makes the folder. "ship" becomes "ship.mdl" and
// "ship.mdl" stays as it is. With an active user, both the base to check against and the folder
// move to that user's area.
Result<std::string> STLExportFolder(const std::string& modelName) {
  std::string name = files::sanitizeName(modelName);
  if (name.empty()) name = "model.mdl";
  if (!name.ends_with(".mdl")) name += ".mdl";
  std::string base = files::HomeDir() + "/gyroquill";
  std::string folder = base + "/" + name;
  auto users = files::USERS();
  if (auto user = users ? users->ActiveUser() : nullptr) {
    auto deck = user->ActiveSpaceFolder();
    if (!deck) return std::unexpected(deck.error());
    base = user->HostFolder();
    folder = *deck + "/" + name;
  }
  // The name is one element, but the folder is checked all the same.
  if (!files::UnderBase(base, folder, false)) return Fail("model folder outside the user area");
  return folder;
}

Result<std::string> STLFileName(const std::string& nameTemplate, const std::string& key) {
  // Exactly one "%s" and no other conversion; "%%" is a plain "%".
  std::string out;
  int fills = 0;
  for (size_t i = 0; i < nameTemplate.size(); ++i) {
    if (nameTemplate[i] != '%') {
      out += nameTemplate[i];
      continue;
    }
    // A "%" at the very end reads as '\0' here and is refused like any other unknown conversion.
    const char next = i + 1 < nameTemplate.size() ? nameTemplate[i + 1] : '\0';
    if (next == '%') {
      out += '%';
    } else if (next == 's') {
      out += scenecapture::SafeKey(key);
      ++fills;
    } else {
      return Fail("bad model file name template");
    }
    // Moves onto the character after the "%"; the loop's own step then passes it.
    ++i;
  }
  // SafeKey leaves no slash in the key, so one found here came from the template.
  if (fills != 1 || out.find('/') != std::string::npos) return Fail("bad model file name template");
  return out;
}

// Writes the models one after another and stops at the first failure; files written before it stay
// in the folder.
Status WriteSTLModels(const std::string& folder, const std::string& nameTemplate,
                      const std::map<std::string, std::string>& models) {
  if (auto st = files::MkdirAll(folder, 0755); !st) return st;
  for (const auto& [key, bytes] : models) {
    auto name = STLFileName(nameTemplate, key);
    if (!name) return std::unexpected(name.error());
    const std::string path = folder + "/" + *name;
    // A link left in the folder is written through only to a place inside it.
    if (!files::UnderBase(folder, path, false)) return Fail(std::string(files::FPAccess));
    log::Println("--> writing mesh " + path);
    if (auto st = files::WriteBytes(path, bytes, false); !st) return st;
    // Sets the mode outright, so it does not depend on the umask or on the mode of a file that was
    // already there.
    if (::chmod(path.c_str(), 0644) != 0) return Fail("cannot set the mode of " + path);
  }
  return {};
}

}  // namespace gq::logo
