#pragma once
// The records a turtle is made of: its pose, bounds, font, gradual-drawing, role, relation, pen,
// drift, speckle, dot, command-mode and terrain states, and the saved state that snapshots them.
// Commands carry several of them as payloads. All are plain values; what a record refers to
// through a shared pointer (barrier boxes, colour lists, font caches) is shared by its copies.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/types/turtle/turtle_command_type.h"
#include "core/types/world/texture_info.h"

namespace gq::types {

using Vec3 = std::array<double, 3>;

class Turtle;

// A quaternion (W, then the vector part).
struct Quat {
  double W = 0;
  Vec3 V{};
  bool operator==(const Quat&) const = default;
};

// The numbers of a pose: a plain block, copied whole.
struct TurtlePoseValues {
  Vec3 Position{};
  Vec3 ViewDir{};
  Vec3 UpDir{};
  Vec3 RightDir{};
  double Heading = 0;
  double Pitch = 0;
  double Roll = 0;
  Vec3 AnchorPoint{};
  bool Tether = false;
  bool Fixate = false;
  bool Simulate = false;  // set while a dry run replays; never stored
  Vec3 BaseViewDir{};
  Vec3 BaseRightDir{};
  Vec3 BaseUpDir{};
  Vec3 ModelOrigin{};
  Vec3 ModelBaseViewDir{};
  Vec3 ModelBaseUpDir{};
  Vec3 ModelBaseRightDir{};
  bool operator==(const TurtlePoseValues&) const = default;
};

// A pose is copied several times in every render pass, its order text almost always the same as
// the one it replaces: a copy writes the text only when it differs.
struct TurtleOrientationState : TurtlePoseValues {
  std::string OrientationOrder;  // "phr", "rph"; anything else is heading, pitch, roll

  TurtleOrientationState() = default;
  TurtleOrientationState(const TurtleOrientationState&) = default;
  TurtleOrientationState(TurtleOrientationState&&) noexcept = default;
  TurtleOrientationState& operator=(TurtleOrientationState&&) noexcept = default;
  TurtleOrientationState& operator=(const TurtleOrientationState& o) {
    static_cast<TurtlePoseValues&>(*this) = o;
    const std::string& order = o.OrientationOrder;
    bool same = OrientationOrder.size() == order.size();
    for (size_t i = 0; same && i < order.size(); ++i) same = OrientationOrder[i] == order[i];
    if (!same) OrientationOrder = order;
    return *this;
  }
  bool operator==(const TurtleOrientationState&) const = default;
};

// An axis-aligned box.
struct BoundingCube {
  double X1 = 0, Y1 = 0, Z1 = 0;
  double X2 = 0, Y2 = 0, Z2 = 0;
  bool operator==(const BoundingCube&) const = default;
};

// A box with its corners ordered (X1 <= X2 and so on).
std::shared_ptr<BoundingCube> NewBoundingCube(double x1, double y1, double z1, double x2, double y2,
                                              double z2);

enum TurtleBoundsMode : int64_t {
  WINDOW = 0,  // no limit
  FENCE = 1,   // a move that would end outside is refused
  WRAP = 2,    // leaves at one side, comes back at the opposite side
  BOUNCE = 3,  // reflected at the sides
};

struct TurtleBoundsState {
  TurtleBoundsMode BoundsMode = WINDOW;
  double Bx1 = 0, By1 = 0, Bz1 = 0;
  double Bx2 = 0, By2 = 0, Bz2 = 0;
  std::vector<std::shared_ptr<BoundingCube>> Barriers;
  bool HasBarriers = false;
  bool UseRadius = false;
  double Radius = 0;              // never stored
  bool RadiusConstrainZ = false;  // never stored
  bool operator==(const TurtleBoundsState&) const = default;
};

// Loaded fonts by face number, kept per turtle by the glyph drawing.
struct TurtleFontCache;

struct TurtleFontState {
  double FontSize = 0;
  double FontDepth = 0;
  double FontStretch = 0;
  int64_t FontFace = 0;
  bool FontFilled = false;
  int64_t FontDelay = 0;
  std::shared_ptr<TurtleFontCache> FontData;  // never stored
  bool operator==(const TurtleFontState&) const = default;
};

struct TurtleFluidState {
  bool GradualDraw = false;  // never stored
  float GradualDelta = 0;
  float GradualAngleDelta = 0;
  std::chrono::nanoseconds GradualWait{0};
  bool operator==(const TurtleFluidState&) const = default;
};

struct TurtleRoleState {
  bool IsLight = false;
  bool IsCamera = false;
};

using TurtleRef = std::weak_ptr<Turtle>;
using TurtleRefTable = std::map<std::string, TurtleRef>;

struct TurtleFollowState {
  double FollowDistance = 0;
  TurtleRef FollowTurtle;  // on the camera: the leader it follows
  TurtleRef CameraTurtle;  // on the leader: the camera that follows it
  Quat LastFollowQuat;
};

struct TurtleFacingState {
  TurtleRef FacingTurtle;
  TurtleRefTable FacingTurtles;
  Quat LastFacingQuat;
};

struct TurtleMimicState {
  TurtleRef MimicTurtle;
  TurtleRefTable MimicTurtles;
};

struct TurtleTandemState {
  TurtleRef TandemTurtle;
  TurtleRefTable TandemTurtles;
  Vec3 TandemTurtleOffset{};
  bool TandemX = false, TandemY = false, TandemZ = false;
};

struct TurtleHoverState {
  double HoverDistance = 0;
  TurtleRef HoverTurtle;
  TurtleRefTable HoverTurtles;
  // Partner names read from a stored turtle, for the world to join up; a stored turtle names its
  // partners instead of nesting them.
  std::vector<std::string> HoverTurtleNames;
};

struct TurtlePenState {
  bool PenUp = false;
  bool PenErase = false;
  uint32_t PenColor = 0;
  uint32_t FillColor = 0;
  double RopeWidth = 0;
  double MarkWidth = 0;
  double PenWidth = 0;
  double PenEndWidth = 0;
  bool PenMulti = false;
  int64_t RopeSides = 0;
  bool TwoSided = false;
  bool MultiColor = false;
  int64_t SphereIters = 0;
  int64_t SpheroidAxis = 0;
  Vec3 LastMarkEnd{};
  std::array<Vec3, 4> LastMarkPoints{};
  Vec3 LastRopeEnd{};
  Vec3 LastRopeLP{};
  Vec3 LastRopeUpDir{};
  Vec3 LastRopeViewDir{};
  Vec3 LastRopeRightDir{};
  int64_t RopeCount = 0;
  int64_t MarkCount = 0;
  TurtleCommandType LastRopeType = TURTLE_CLEAR;
  bool LastRopeSign = false;
  std::shared_ptr<std::map<int64_t, bool>> NoJoin;
  bool NoLines = false;
  bool operator==(const TurtlePenState&) const = default;
};

struct TurtleDriftState {
  Vec3 Fwd{};
  double TUPerSec = 0;
  std::chrono::nanoseconds Interval{0};
  bool DriftEnabled = false;
};

struct TurtleSpeckleSettings {
  TurtleSpeckleStyle SpeckleStyle = TSSRepeat;
  double SpeckleSize = 0;
  std::shared_ptr<std::vector<int64_t>> SpeckleColors;
  bool SpeckleEnabled = false;
  int64_t SpeckleGridW = 0;
  int64_t SpeckleGridH = 0;
  std::string SpeckleGridName;
  int64_t SpeckleSeedID = 0;
};

struct TurtleDot {
  Vec3 Point{};
  int64_t Color = 0;
};

// At most one dot per point: points count as one when they are approximately equal (each pair of
// coordinates equal, or within 1e-20 near zero, or within a relative 1e-10). The owner's track
// lock guards the dots; these operations take none.
struct TurtleDotState {
  std::vector<TurtleDot> Dots;
  double DotSize = 0;
  bool DotsChanged = false;

  // The index of the first dot at the point, or -1.
  int64_t findDot(const Vec3& p) const;
  // Recolours the dot at the point, or adds one at the end; sets DotsChanged.
  void SetPoint(const Vec3& p, int64_t color);
  std::vector<TurtleDot>& GetDots() { return Dots; }
  bool IsDot(const Vec3& p) const { return findDot(p) != -1; }
};

struct TurtleCommandMode {
  std::map<std::string, bool> Restrictions;  // lower-case primitive names; empty: unrestricted
};

enum ElevationLockMode : int64_t {
  ELMPoint = 0,
  ELMSphere = 1,
  ELMVoxel = 2,
};

struct TurtleTerrainSettings {
  bool SnapToGrid = false;
  bool UseElevationLock = false;
  double LastElevation = 0;
  double ElevationLockMax = 0;  // 0: no limit
  ElevationLockMode LockMode = ELMPoint;
  double LockDiameter = 0;
  BoundingCube LockBox;
};

struct TurtleViewVectors {
  Vec3 ViewDir{};
  Vec3 UpDir{};
  Vec3 RightDir{};
};

// A whole saved state of a turtle: what its drawing depends on.
struct TurtleBackupState {
  TurtleOrientationState Orientation;
  TurtleOrientationState Home;
  TurtleBoundsState Bounds;
  TurtleFontState Font;
  TurtleFluidState Fluid;  // the snapshot operations leave it zero and never apply it
  TurtlePenState Pen;
  std::array<Vec3, 3> Frag{};
  std::array<Vec3, 3> Pin{};
  bool Hide = false;
  double Scale = 0;
  std::string Model;
  bool operator==(const TurtleBackupState&) const = default;
};

// The home pose of a turtle of this name ("snappy" has its own).
TurtleOrientationState GetHomeOrientation(const std::string& name);

}  // namespace gq::types
