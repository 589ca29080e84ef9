#pragma once
// The orbit camera the perspective camera holds. It lives with the turtle world, which the
// machine side reaches without the toolkit; the toolkit uses it under its own names.

#include "core/types/world/orbit_camera.h"

namespace gq::vantor {

using types::memPackMatrix4;
using types::memPackQuat;
using types::memPackVector3;
using types::memUnpackMatrix4;
using types::memUnpackQuat;
using types::memUnpackVector3;
using types::NewOrbitCamera;
using types::OrbitCameraData;
using types::ReadFloat;
using types::Vec3d;
using types::WriteFloat;

using types::kOrbitCameraWords;
using types::OCD_ANGLE;
using types::OCD_ASPECT;
using types::OCD_CAM_CMD;
using types::OCD_CAM_CMD_DELTA;
using types::OCD_CAM_CMD_VALUE;
using types::OCD_CAM_HOME;
using types::OCD_DEFAULT_ANGLE;
using types::OCD_DEFAULT_DISTANCE;
using types::OCD_DEFAULT_POS;
using types::OCD_DEFAULT_TARGET;
using types::OCD_DIRTY;
using types::OCD_DISTANCE;
using types::OCD_DOLLYRATE;
using types::OCD_DPOS;
using types::OCD_DVIEW;
using types::OCD_FAR;
using types::OCD_FOV;
using types::OCD_FWD_VECTOR;
using types::OCD_LEFT_VECTOR;
using types::OCD_LOCKVIEW;
using types::OCD_MATRIX;
using types::OCD_NEAR;
using types::OCD_PAN_X;
using types::OCD_PAN_Y;
using types::OCD_POSITION;
using types::OCD_QUAT;
using types::OCD_SHAKEFRAMES;
using types::OCD_SHAKEMAX;
using types::OCD_SIZE;
using types::OCD_TARGET;
using types::OCD_UP_VECTOR;
using types::OCD_ZOOM;

}  // namespace gq::vantor
