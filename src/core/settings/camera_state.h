#pragma once
// Saved camera states by name, and where the running program lives.

#include <string>
#include <utility>

#include "core/settings/scene.h"

namespace gq::settings {

// The state saved under the name, and whether there was one.
std::pair<CameraRef, bool> GetCameraState(const std::string& name);
void SetCameraState(const std::string& name, CameraRef state);

// The first process argument (Args) made absolute, or as given when that fails; empty without
// arguments.
std::string GetBinaryFile();
// The directory of GetBinaryFile ("." for a bare name).
std::string GetBinaryPath();

}  // namespace gq::settings
