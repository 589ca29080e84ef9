#pragma once
// Captures of the turtle scene: a PNG picture of a chosen size and binary STL models of the
// camera's space, and the writing of STL models to the user's folder on the host.
//
// One capture runs at a time: every capture holds the capture lock for its whole length, and the
// process-wide flags it raises are lowered on every way out. A picture is drawn in software by
// the installed capture renderer; only while a window draws, and the scene needs it (or no
// renderer is installed), is the window's own picture taken instead.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/errors/error.h"
#include "encoding/stl/stl.h"

namespace gq::logo {

class LogoDriver;

inline const Error ErrNoSoftwareCapture{"software capture not available"};
inline const Error ErrFailedCapture{"failed capture"};
inline const Error ErrSTLExportFailed{"STL Export failed"};
inline const Error ErrCaptureSize{"picture size out of range"};
inline const Error ErrCaptureBusy{"another capture is in progress"};

// The software capture renderer. The default draws nothing and answers ErrNoSoftwareCapture.
class CaptureRenderer {
 public:
  virtual ~CaptureRenderer() = default;
  // The camera's space as the camera sees it, width by height pixels, as PNG bytes.
  virtual Result<std::string> Picture(LogoDriver&, int64_t /*width*/, int64_t /*height*/,
                                      bool /*allowTrans*/) {
    return std::unexpected(ErrNoSoftwareCapture);
  }
  // The triangles of the camera's space by group key: one group "FFFFFF" with mono, else one
  // per texture ("FFFFFF:nil" for untextured geometry).
  virtual Result<std::map<std::string, encoding::STLMesh>> Meshes(LogoDriver&, bool /*mono*/) {
    return std::unexpected(ErrNoSoftwareCapture);
  }
  // Whether the scene holds what only the window draws (terrain).
  virtual bool SceneNeedsWindow(LogoDriver&) { return false; }
  // Whether a software renderer is there at all.
  virtual bool Available() const { return false; }
};

// The renderer every capture uses; none puts the default back.
void SetCaptureRenderer(std::shared_ptr<CaptureRenderer> renderer);
std::shared_ptr<CaptureRenderer> GetCaptureRenderer();

// A size from outside: each side at least 1 and the pixel count within MaxCapturePixels.
Status CheckCaptureSize(int64_t width, int64_t height);

// The scene as a PNG: in software at exactly the size, or the window's picture at its own size.
Result<std::string> CapturePNGData(LogoDriver& d, int64_t width, int64_t height, bool allowTrans);
// The software picture alone.
Result<std::string> CaptureCanvasData(LogoDriver& d, int64_t width, int64_t height,
                                      bool allowTrans);
// Binary STL models: "mono" alone with mono, else one per group key.
Result<std::map<std::string, std::string>> CaptureSTLDataMulti(LogoDriver& d, bool mono);

// The window's picture: raises the screenshot request and waits up to `wait` (in 1 ms steps) for
// the window to lower it. Ends early on a halt; without a window it fails at once.
Result<std::string> WindowPicture(LogoDriver& d, std::chrono::milliseconds wait);

// The export folder of a model: the active user's gyrodeck folder (the user area's root without
// one) and the model name, made folder-safe, with ".mdl" ("model.mdl" for an empty name).
Result<std::string> STLExportFolder(const std::string& modelName);
// The file name of one model: the name template with its one "%s" filled with the key.
Result<std::string> STLFileName(const std::string& nameTemplate, const std::string& key);
// Writes every model into the folder (made as needed) as files of mode 0644; the first failure.
Status WriteSTLModels(const std::string& folder, const std::string& nameTemplate,
                      const std::map<std::string, std::string>& models);

}  // namespace gq::logo
