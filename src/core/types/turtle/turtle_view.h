#pragma once
// The view face of a turtle: the camera's eye, planes and screen, the light switches and the
// arrow, and pictures placed in the scene.

#include <cstdint>
#include <memory>

#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::accelimage {
class RGBAImage;
}

namespace gq::types {

struct Missile;
class TokenList;
struct TurtleModel;
struct TurtleGrid;
class VectorTrack;

namespace view {

void SetFOV(Turtle& t, double f);
void SetNear(Turtle& t, double f);
void SetFar(Turtle& t, double f);
void SetBackProjectAdjust(Turtle& t, double x, double y, double z);
Vec3 GetBackprojectedPos(const Turtle& t);
bool CameraCanSeePoint(const Turtle& t, const Vec3& point);
Vec3 GetScreenPosition(const Turtle& t, const Vec3& point);
void SetAttenuate(Turtle& t, bool on);
void SetStealth(Turtle& t, bool on);
bool IsStealth(const Turtle& t);
void UpdateArrow(Turtle& t, double distance, double size, uint32_t color, bool enabled);
void Billboard(Turtle& t, uint32_t textId, std::shared_ptr<accelimage::RGBAImage> image, double x,
               double y);

}  // namespace view
}  // namespace gq::types
