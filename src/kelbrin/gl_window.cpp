#include "kelbrin/gl_window.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "kelbrin/bus/control.h"
#include "log/log.h"
#include "vantor/texture.h"
#include "vantor/window.h"

// The few GLX calls the window needs, declared as the GLX header declares them (whose macros
// would clash with the names of this program).
extern "C" {
struct _XDisplay;
_XDisplay* glXGetCurrentDisplay();
unsigned long glXGetCurrentDrawable();
const char* glXQueryExtensionsString(_XDisplay* display, int screen);
void (*glXGetProcAddress(const unsigned char* name))();
}

namespace gq::kelbrin {
namespace {

using CopySubBuffer = void (*)(_XDisplay*, unsigned long, int, int, int, int);

// The display's copy of part of the back buffer into the window, looked up with the context
// current; none where the display has no such copy (another window system, another driver).
CopySubBuffer LookUpCopySubBuffer() {
  _XDisplay* d = glXGetCurrentDisplay();
  if (!d) return nullptr;
  const char* list = glXQueryExtensionsString(d, 0);
  if (!list) return nullptr;
  std::istringstream names(list);
  bool found = false;
  for (std::string name; names >> name && !found;) found = name == "GLX_MESA_copy_sub_buffer";
  if (!found) return nullptr;
  return reinterpret_cast<CopySubBuffer>(
      glXGetProcAddress(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
}

}  // namespace

GLWindow::GLWindow(std::shared_ptr<memory::MemoryMap> ram, std::shared_ptr<NetworkClient> network)
    : frame_(std::make_unique<WindowFrame>(std::move(ram), std::move(network))) {}

GLWindow::~GLWindow() = default;

Status GLWindow::Create(const vantor::WindowProperties& properties) {
  auto made = vantor::NewWindow(std::make_shared<vantor::WindowProperties>(properties));
  if (!made) {
    bus::Shutdown();
    return std::unexpected(made.error());
  }
  vantor::Window& window = **made;
  if (auto st = frame_->LoadSplash(); !st) {
    bus::Shutdown();
    return st;
  }
  frame_->Install(window);
  // A frame that changed only a few text cells goes to the window as that area alone.
  frame_->ShowArea = [copy = std::optional<CopySubBuffer>()](vantor::Window&, int x, int y, int w,
                                                             int h) mutable {
    if (!copy) copy = LookUpCopySubBuffer();
    if (!*copy) return false;
    _XDisplay* d = glXGetCurrentDisplay();
    const unsigned long drawable = glXGetCurrentDrawable();
    if (!d || !drawable) return false;
    (*copy)(d, drawable, x, y, w, h);
    return true;
  };
  log::Verbosef("Max texture size = %d\n", static_cast<int>(vantor::GetMaxTextureSize()));
  {
    std::lock_guard lock(mu_);
    window_ = std::move(*made);
    if (closing_) window_->RequestClose();
  }
  created_ = true;
  return {};
}

int64_t GLWindow::FrameCount() const {
  std::lock_guard lock(mu_);
  return window_ ? window_->FrameCount.load() : 0;
}

void GLWindow::Run() {
  vantor::Window* window = nullptr;
  {
    std::lock_guard lock(mu_);
    window = window_.get();
  }
  if (!window) return;
  frame_->SetStartTime(settings::SteadyClock().Now());
  if (auto st = window->Run(); !st) log::Println("window loop: " + st.error().Message);
  bus::Shutdown();
}

void GLWindow::Close() {
  std::lock_guard lock(mu_);
  closing_ = true;
  if (window_) window_->RequestClose();
}

DisplayProbe ProbeDisplay(const std::function<bool()>& tryOpen, bool named, int tries,
                          std::chrono::milliseconds pause) {
  for (int i = 0; i < tries; ++i) {
    if (i > 0) std::this_thread::sleep_for(pause);
    if (tryOpen()) return DisplayProbe::Available;
  }
  return named ? DisplayProbe::Failed : DisplayProbe::NotNamed;
}

DisplayProbe ProbeProgramDisplay() {
  const auto named = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  const bool any = named("DISPLAY") || named("WAYLAND_DISPLAY");
  // GLFW reports a missing display as an initialisation failure; probe without a window. With
  // no display named there is nothing to wait for.
  return ProbeDisplay(
      [] {
        if (glfwInit() != GLFW_TRUE) return false;
        glfwTerminate();
        return true;
      },
      any, any ? 5 : 1, std::chrono::milliseconds(200));
}

}  // namespace gq::kelbrin
