#pragma once
// The presentation state's view of a mapped camera: the words of the window's camera block, read
// and written whole from the machine side.

#include <functional>
#include <memory>

#include "presentation/stage.h"
#include "presentation/timer_stage.h"

namespace gq::types {
class OrbitCameraData;
}  // namespace gq::types

namespace gq::kelbrin {

std::unique_ptr<presentation::CameraView> NewOrbitCameraView(
    std::shared_ptr<types::OrbitCameraData> camera);

// The mapped camera n (0 to 8) of slot 0, or none.
using MappedCameras = std::function<std::shared_ptr<types::OrbitCameraData>(int n)>;

// A presentation stage over the mapped cameras, with its own timer thread.
std::shared_ptr<presentation::TimerStage> NewProgramStage(MappedCameras cameras);

}  // namespace gq::kelbrin
