#pragma once
// The software capture renderer behind savepng, savestl and savestlmono: the capture layer
// gathers the camera's space, and the picture is drawn off-screen (no display needed) or the
// triangles handed out for STL. The program and the headless console install it at start-up.

#include <memory>

#include "core/dialect/logo/prims/exports/scene_capture.h"

namespace gq::kelbrin {

std::shared_ptr<logo::CaptureRenderer> NewSoftwareCaptureRenderer();
// Makes it the renderer of every capture.
void InstallCaptureRenderer();

}  // namespace gq::kelbrin
