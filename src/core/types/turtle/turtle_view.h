#pragma once
// The view face of a turtle: the camera's eye, planes and screen, the light switches and the
// arrow, and pictures placed in the scene.
//
// Each function is the turtle's member of the same name (turtle.h says what it does and which
// lock it takes); a field accessor gives the field itself, read and written under the lock
// turtle.h names for it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/types/copyable_atomic.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::accelimage {
class RGBAImage;
}
namespace gq::settings {
struct LogoLightConfig;
}

namespace gq::types {

class LogoVarTable;
struct Missile;
class TokenList;
class TurtleAnimationState;
class TurtleBatch;
class TurtleSyncManager;
struct TurtleModel;
struct TurtleGrid;
class VectorTrack;

// The light a light turtle starts from.
const settings::LogoLightConfig& DefaultLightConfig();

namespace view {

// Tells the turtle's world that a turtle became or stopped being a light or the camera.
void RolesChanged(Turtle& t);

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

// The fields, for callers that hold the locks turtle.h names for them.
std::shared_ptr<settings::LogoLightConfig>& Lighting(Turtle& t);
const std::shared_ptr<settings::LogoLightConfig>& Lighting(const Turtle& t);
bool& IsLight(Turtle& t);
bool& IsCamera(Turtle& t);
const bool& IsCamera(const Turtle& t);
const bool& IsLight(const Turtle& t);
bool& Attenuate(Turtle& t);
const bool& Attenuate(const Turtle& t);
double& ArrowDistance(Turtle& t);
const double& ArrowDistance(const Turtle& t);
double& ArrowSize(Turtle& t);
const double& ArrowSize(const Turtle& t);
uint32_t& ArrowColor(Turtle& t);
const uint32_t& ArrowColor(const Turtle& t);
bool& ArrowEnabled(Turtle& t);
const bool& ArrowEnabled(const Turtle& t);
bool& ShowAnchor(Turtle& t);
const bool& ShowAnchor(const Turtle& t);
CopyableAtomic<bool>& ArrowStateChanged(Turtle& t);
const CopyableAtomic<bool>& ArrowStateChanged(const Turtle& t);
double& FOV(Turtle& t);
const double& FOV(const Turtle& t);
double& Near(Turtle& t);
const double& Near(const Turtle& t);
double& Far(Turtle& t);
const double& Far(const Turtle& t);
double& LastFOV(Turtle& t);
const double& LastFOV(const Turtle& t);
double& LastNear(Turtle& t);
const double& LastNear(const Turtle& t);
double& LastFar(Turtle& t);
const double& LastFar(const Turtle& t);
double& LastZoom(Turtle& t);
const double& LastZoom(const Turtle& t);
std::shared_ptr<TurtleViewVectors>& ViewVectors(Turtle& t);
const std::shared_ptr<TurtleViewVectors>& ViewVectors(const Turtle& t);
Vec3& BackProjectAdjust(Turtle& t);
const Vec3& BackProjectAdjust(const Turtle& t);
float& Volume(Turtle& t);
const float& Volume(const Turtle& t);
bool& NoBlockAudio(Turtle& t);
const bool& NoBlockAudio(const Turtle& t);
std::string& Texture(Turtle& t);
const std::string& Texture(const Turtle& t);

}  // namespace view
}  // namespace gq::types
