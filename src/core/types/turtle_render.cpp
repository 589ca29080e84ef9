// The render pass as far as this record goes: it takes the track as replayed without moving the
// turtle, and copies the working state into the snapshots. The command-track replay replaces it.

#include "core/types/turtle.h"

namespace gq::types {

Status Turtle::render() {
  std::lock_guard lock(tm);
  const bool replayed = NextTrackIndex < static_cast<int64_t>(Track.size());
  bool onlyState = true;
  for (size_t i = FullRender ? 0 : static_cast<size_t>(std::max<int64_t>(NextTrackIndex, 0));
       i < Track.size(); ++i) {
    if (Track[i] && Track[i]->Type != TURTLE_SET_STATE) onlyState = false;
  }
  const TurtleBackupState before = GetState();
  if (FullRender && Track.size() == 1 && Track[0] && Track[0]->AValue) {
    SetStateNoModel(*Track[0]->AValue);
  }
  NextTrackIndex = static_cast<int64_t>(Track.size());
  FullRender = false;
  ForceSync = false;
  ForceCamera = false;
  NoVectorSendWASM = false;
  Rendered = true;
  ++RenderCount;
  LastTurtleRender = Clock::now();
  LastOrientation = static_cast<const TurtleOrientationState&>(*this);
  LastPenState = static_cast<const TurtlePenState&>(*this);
  LastBoundsState = static_cast<const TurtleBoundsState&>(*this);
  LastTurtleSpeckleSettings = static_cast<const TurtleSpeckleSettings&>(*this);
  LastTerrainSettings = static_cast<const TurtleTerrainSettings&>(*this);
  LastHomeOrientation = HomeOrientation;
  LastZoom = Zoom;
  LastFOV = FOV;
  LastNear = Near;
  LastFar = Far;
  LastHide = Hide;
  LastModelScale = ModelScale;
  LastLastPoints = LastPoints;
  LastPinPoints = PinPoints;
  Reference = GetState();
  if (Name == "snappy" && replayed && !onlyState) {
    CameraTrack.push_back(std::make_shared<TurtleBackupState>(before));
    if (CameraTrack.size() > kMaxCameraTrack) CameraTrack.erase(CameraTrack.begin());
  }
  return {};
}

}  // namespace gq::types
