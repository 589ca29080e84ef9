#pragma once
// The software capture renderer behind savepng, savestl and savestlmono: the capture layer
// gathers the camera's space, and the picture is drawn off-screen (no display needed) or the
// triangles handed out for STL. The program and the headless console install it at start-up.

#include <memory>

#include "core/dialect/logo/prims/exports/scene_capture.h"
#include "kelbrin/video/fauxglrender/ordercache.h"

namespace gq::kelbrin {

// The STL groups of the capture's meshes: each group's triangles, lines left out; a group
// without triangles is dropped, so a scene of lines alone gives none.
std::map<std::string, encoding::STLMesh> STLGroups(const fauxglrender::FauxGLMeshes& built);

std::shared_ptr<logo::CaptureRenderer> NewSoftwareCaptureRenderer();
// Makes it the renderer of every capture.
void InstallCaptureRenderer();

}  // namespace gq::kelbrin
