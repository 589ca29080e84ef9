/*
 * Gives callers free functions that take the turtle by reference, so they can drive it and read
 * its pose without this header including turtle.h. The calls that set a mode, a pen or a limit
 * change state that Turtle::Move and Turtle::SetPos consult when the track is replayed, and the
 * effect of a setting shows there. The states and simulation results come back as copies. The
 * field accessors at the end hand out references into the turtle, so such a reference must not
 * outlive it.
 */
#pragma once
// The motion and pose face of a turtle: the recorders of moves, turns, the home, the pen and the
// bounds, the single commands a caller withdraws again, the dry run, and the pose readers.
//
// Each function is the turtle's member of the same name (turtle.h says what it does and which
// lock it takes); a field accessor gives the field itself, read and written under the lock
// turtle.h names for it.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/types/copyable_atomic.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/turtle_command.h"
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

// What a dry run of one command found.
struct SimulationResult {
  // A default result is the origin, not refused and without an error, so a zero position alone
  // does not tell whether a run found anything.
  Vec3 Position{};
  bool Refused = false;
  std::optional<Error> Err;
};

namespace motion {

void Forward(Turtle& t, float a);
void Backward(Turtle& t, float a);
void Up(Turtle& t, float a);
void Down(Turtle& t, float a);
void Left(Turtle& t, float a);
void Right(Turtle& t, float a);
void RollLeft(Turtle& t, float a);
void RollRight(Turtle& t, float a);
void PullInOut(Turtle& t, float x);
// On replay a home arrives even when a fence or barrier refuses the line to it: Turtle::Home drops
// the error of SetPos and then copies the home orientation, position included.
void DoHome(Turtle& t);
void SetHome(Turtle& t, double x, double y, double z);
void SetHomeVectors(Turtle& t, const Vec3& fwd, const Vec3& up, const Vec3& right);
void ZeroHeading(Turtle& t);
void ZeroPitch(Turtle& t);
void ZeroRoll(Turtle& t);
void SetVectorOrientations(Turtle& t, const Vec3& fwd, const Vec3& up, const Vec3& right);
void SetSpecOrientation(Turtle& t, const Vec3& v);
void SetViewVectors(Turtle& t, const Vec3& fwd, const Vec3& up, const Vec3& right);
void ClearViewVectors(Turtle& t);
SimulationResult SimulateCommandEval(Turtle& t, const TurtleCommand& cmd);
SimulationResult SimulateSetPos(Turtle& t, const Vec3& v);
SimulationResult SimulateDoHome(Turtle& t);
// The returned pointer is the handle that AdjustCommandF, AdjustCommandP and WithdrawCommand take,
// so a caller that means to change or withdraw the command has to keep it.
TurtleCommandPtr RecordCommand(Turtle& t, TurtleCommandType ct, float f, int32_t i);
TurtleCommandPtr RecordCommandP(Turtle& t, TurtleCommandType ct, const std::vector<Vec3>& v);
bool AdjustCommandF(Turtle& t, const TurtleCommandPtr& c, float f);
bool AdjustCommandP(Turtle& t, const TurtleCommandPtr& c, std::vector<Vec3> v);
bool WithdrawCommand(Turtle& t, const TurtleCommandPtr& c);
TurtleOrientationState LastPose(const Turtle& t);
TurtleBackupState GetLockedState(Turtle& t);
// Move and SetPos keep such a copy before a walk that wraps, and Move also before one that
// bounces, and put it back when the walk is refused.
TurtleBackupState GetState(const Turtle& t);
void GetStateInto(const Turtle& t, TurtleBackupState& s);
bool Spin(Turtle& t, const Vec3& vec, double angle);
void Drift(Turtle& t, double distance, const Vec3& vector);
void SetFluid(Turtle& t, bool on);
void SetFluidInterval(Turtle& t, int64_t ms);
void OrbitVec(Turtle& t, float amt, const Vec3& v);
void SetOrbitDistance(Turtle& t, double f);
double GetAnchorDist(const Turtle& t);
void SetPenDown(Turtle& t);
void SetPenUp(Turtle& t);
void SetPenWidths(Turtle& t, double f1, double f2);
// With NoLines set, DrawSegment draws a cylinder even at pen width 1. It does not stop the
// drawing, as NoDraw does.
void SetNoLines(Turtle& t, bool b);
void StartPoints(Turtle& t);
void EndPoints(Turtle& t);
int32_t GetPenColor(const Turtle& t);
int32_t GetFillColor(const Turtle& t);
void SetPenShade(Turtle& t, int32_t cval);
void SetFillShade(Turtle& t, int32_t cval);
int32_t GetPenShade(const Turtle& t);
int32_t GetFillShade(const Turtle& t);
int32_t GetPenOpacity(const Turtle& t);
int32_t GetFillOpacity(const Turtle& t);
void SwapColors(Turtle& t);
void SetMultiColor(Turtle& t, bool on);
Status DefineColor(Turtle& t, int64_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void SetShow(Turtle& t);
void SetHide(Turtle& t);
void SetHideTrack(Turtle& t, bool b);
void SetNoDraw(Turtle& t, bool on);
void Clean(Turtle& t);
// A point exactly on a face passes the fence, yet BoundsOk counts it as outside. With the high y
// bound at 119, a fenced move to 119 succeeds and one to 120 fails.
void SetBounds(Turtle& t, double x1, double y1, double z1, double x2, double y2, double z2);
// Move looks at the mode only when there is no Enclosure, so a fence is not tested inside one.
// SetPos goes by the mode alone.
void SetBoundsMode(Turtle& t, TurtleBoundsMode b);
void SetBoundsRadius(Turtle& t, double r);
// Only the end of a move is tested, not its path: with a box from y = 14 to 16 ahead, a move of 15
// is refused and one of 20 passes through. Null entries are skipped.
void SetBarriers(Turtle& t, std::vector<std::shared_ptr<BoundingCube>> b);
const std::vector<std::shared_ptr<BoundingCube>>& GetBarriers(const Turtle& t);
void SetTrackRender(Turtle& t, bool b);
void SetElevationLock(Turtle& t, bool on);
void SetElevationSnapToGrid(Turtle& t, bool on);
void SetElevationLockMax(Turtle& t, float f);
void SetElevationLockMode(Turtle& t, ElevationLockMode m, double diameter, const Vec3& p1,
                          const Vec3& p2);
void SetTether(Turtle& t, bool b);

// The fields, for callers that hold the locks turtle.h names for them.
TurtleOrientationState& LastOrientation(Turtle& t);
const TurtleOrientationState& LastOrientation(const Turtle& t);
TurtlePenState& LastPenState(Turtle& t);
const TurtlePenState& LastPenState(const Turtle& t);
TurtleBackupState& Reference(Turtle& t);
const TurtleBackupState& Reference(const Turtle& t);
// Home copies this state whole, but keeps the turtle's own Simulate, OrientationOrder, Tether and
// AnchorPoint.
TurtleOrientationState& HomeOrientation(Turtle& t);
const TurtleOrientationState& HomeOrientation(const Turtle& t);
TurtleOrientationState& LastHomeOrientation(Turtle& t);
const TurtleOrientationState& LastHomeOrientation(const Turtle& t);
TurtleBoundsState& LastBoundsState(Turtle& t);
const TurtleBoundsState& LastBoundsState(const Turtle& t);
bool& NoDraw(Turtle& t);
const bool& NoDraw(const Turtle& t);
bool& NoRender(Turtle& t);
const bool& NoRender(const Turtle& t);
bool& HideTrack(Turtle& t);
const bool& HideTrack(const Turtle& t);
std::chrono::nanoseconds& GradualWait(Turtle& t);
const std::chrono::nanoseconds& GradualWait(const Turtle& t);
std::array<Vec3, 3>& LastPoints(Turtle& t);
const std::array<Vec3, 3>& LastPoints(const Turtle& t);
std::array<Vec3, 3>& LastLastPoints(Turtle& t);
const std::array<Vec3, 3>& LastLastPoints(const Turtle& t);
std::vector<Vec3>& TurtlePoints(Turtle& t);
const std::vector<Vec3>& TurtlePoints(const Turtle& t);
std::shared_ptr<TokenList>& pendingCtx(Turtle& t);
const std::shared_ptr<TokenList>& pendingCtx(const Turtle& t);
double& Mass(Turtle& t);
const double& Mass(const Turtle& t);
Vec3& GravityVector(Turtle& t);
const Vec3& GravityVector(const Turtle& t);
bool& SubjectToGravity(Turtle& t);
const bool& SubjectToGravity(const Turtle& t);
// The fence test writes the side here only when it refuses a point and does not clear it on
// success, so an old side stays until something overwrites it.
CopyableAtomic<int64_t>& OutDim(Turtle& t);
const CopyableAtomic<int64_t>& OutDim(const Turtle& t);
bool& LastHide(Turtle& t);
const bool& LastHide(const Turtle& t);
bool& Stealth(Turtle& t);
const bool& Stealth(const Turtle& t);
// A move with DryRun set still changes Position but adds no vector. Turtle::Draws does not test
// this flag, unlike Simulate.
bool& DryRun(Turtle& t);
const bool& DryRun(const Turtle& t);
VideoPalette& Palette(Turtle& t);
const VideoPalette& Palette(const Turtle& t);
std::vector<TurtleBackupState>& SaveState(Turtle& t);
const std::vector<TurtleBackupState>& SaveState(const Turtle& t);
TurtleTerrainSettings& LastTerrainSettings(Turtle& t);
const TurtleTerrainSettings& LastTerrainSettings(const Turtle& t);
std::chrono::steady_clock::time_point& LastTurtleRender(Turtle& t);
const std::chrono::steady_clock::time_point& LastTurtleRender(const Turtle& t);
// Writing here moves the turtle without a fence or barrier test and without drawing.
Vec3& Position(Turtle& t);
const Vec3& Position(const Turtle& t);
bool& Hide(Turtle& t);
const bool& Hide(const Turtle& t);
std::mutex& GradualLock(Turtle& t);

bool& GradualDraw(Turtle& t);
const bool& GradualDraw(const Turtle& t);
float& GradualAngleDelta(Turtle& t);
const float& GradualAngleDelta(const Turtle& t);
float& GradualDelta(Turtle& t);
const float& GradualDelta(const Turtle& t);
// Move hands these axes to the wrap and bounce walks as directions without normalising them, so
// they must keep unit length. Axis 1 goes along ViewDir, axis 0 along RightDir and axis 2 against
// UpDir.
Vec3& ViewDir(Turtle& t);
const Vec3& ViewDir(const Turtle& t);
Vec3& UpDir(Turtle& t);
const Vec3& UpDir(const Turtle& t);
Vec3& RightDir(Turtle& t);
const Vec3& RightDir(const Turtle& t);

bool& UseRadius(Turtle& t);
const bool& UseRadius(const Turtle& t);
// Together with UseRadius this leaves only the upper half of the sphere round the origin: a fence
// then refuses z = -1 even at the centre.
bool& RadiusConstrainZ(Turtle& t);
const bool& RadiusConstrainZ(const Turtle& t);
double& Radius(Turtle& t);
const double& Radius(const Turtle& t);

}  // namespace motion
}  // namespace gq::types
