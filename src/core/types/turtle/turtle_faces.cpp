// The faces of the turtle: each forwards to the record (turtle.h).

#include <utility>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_relations.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::types {
namespace id {

// Hands out the mutex without locking it; the caller does that, for instance with std::lock_guard.
// std::mutex is not recursive, so a thread that holds it must not enter code that locks it again.
std::mutex& Lock(Turtle& t) { return t.tm; }
// A reference into the record, not a copy. A caller that needs the name after the turtle is gone,
// or across a change to it, must copy the string.
const std::string& Name(const Turtle& t) { return t.Name; }
const std::string& Space(const Turtle& t) { return t.Space; }
const std::string& Parent(const Turtle& t) { return t.Parent; }
// Taken by value and moved in, so a temporary string reaches the record without being copied.
void SetParent(Turtle& t, std::string parent) { t.Parent = std::move(parent); }
bool System(const Turtle& t) { return t.System; }
bool Deleted(const Turtle& t) { return t.Delete; }
// Raises the flag that Deleted reads and does nothing else: the object lives on for as long as
// someone holds a shared_ptr to it.
void MarkDeleted(Turtle& t) { t.Delete = true; }
// A weak pointer does not keep the world alive. Lock it at each use and test the result, as
// view::RolesChanged does below.
const std::weak_ptr<TurtleWorldHost>& World(const Turtle& t) { return t.buffer; }

// From here on many fields come as a pair of overloads, chosen by whether the turtle is const. The
// first gives a writable reference, so BaleName(t) = "x" changes the record in place; the second
// gives a read-only view of the same field, which still shows later changes.
std::string& BaleName(Turtle& t) { return t.BaleName; }
const std::string& BaleName(const Turtle& t) { return t.BaleName; }
int64_t& BaleIndex(Turtle& t) { return t.BaleIndex; }
const int64_t& BaleIndex(const Turtle& t) { return t.BaleIndex; }
// steady_clock never runs backwards, which makes this fit for measuring age. It is not a time of
// day and means nothing in another process.
std::chrono::steady_clock::time_point& Created(Turtle& t) { return t.Created; }
const std::chrono::steady_clock::time_point& Created(const Turtle& t) { return t.Created; }
// This is a reference to the pointer. Assigning to it gives this turtle another table, while
// holders of the old pointer keep the old table; writing through the pointer changes the table for
// everyone who shares it.
std::shared_ptr<LogoVarTable>& Globals(Turtle& t) { return t.Globals; }
const std::shared_ptr<LogoVarTable>& Globals(const Turtle& t) { return t.Globals; }
std::shared_ptr<LogoVarTable>& Properties(Turtle& t) { return t.Properties; }
// The const covers the pointer and not the table: even through a const turtle the table's contents
// can be changed.
const std::shared_ptr<LogoVarTable>& Properties(const Turtle& t) { return t.Properties; }

// Gives an owning pointer to a turtle known just by reference. The result is null when no
// shared_ptr owns the turtle, such as one on the stack or one already being destroyed, so test it
// before use.
std::shared_ptr<Turtle> Held(Turtle& t) { return t.weak_from_this().lock(); }

}  // namespace id

namespace motion {

// Distances and angles of these basic moves are float, with 24 significant bits: 16777217 arrives
// as 16777216. Drift and SetHome take double.
void Forward(Turtle& t, float a) { t.Forward(a); }
void Backward(Turtle& t, float a) { t.Backward(a); }
void Up(Turtle& t, float a) { t.Up(a); }
void Down(Turtle& t, float a) { t.Down(a); }
void Left(Turtle& t, float a) { t.Left(a); }
void Right(Turtle& t, float a) { t.Right(a); }
void RollLeft(Turtle& t, float a) { t.RollLeft(a); }
void RollRight(Turtle& t, float a) { t.RollRight(a); }
void PullInOut(Turtle& t, float x) { t.PullInOut(x); }
void DoHome(Turtle& t) { t.DoHome(); }
void SetHome(Turtle& t, double x, double y, double z) { t.SetHome(x, y, z); }
// The order is forward, up, right, here and in the other functions that take a whole frame.
// eulerAngles takes up, right, forward. All are Vec3, so the compiler won't notice a mix-up.
void SetHomeVectors(Turtle& t, const Vec3& fwd, const Vec3& up, const Vec3& right) {
  t.SetHomeVectors(fwd, up, right);
}
void ZeroHeading(Turtle& t) { t.ZeroHeading(); }
void ZeroPitch(Turtle& t) { t.ZeroPitch(); }
void ZeroRoll(Turtle& t) { t.ZeroRoll(); }
void SetVectorOrientations(Turtle& t, const Vec3& fwd, const Vec3& up, const Vec3& right) {
  t.SetVectorOrientations(fwd, up, right);
}
void SetSpecOrientation(Turtle& t, const Vec3& v) { t.SetSpecOrientation(v); }
void SetViewVectors(Turtle& t, const Vec3& fwd, const Vec3& up, const Vec3& right) {
  t.SetViewVectors(fwd, up, right);
}
void ClearViewVectors(Turtle& t) { t.ClearViewVectors(); }
// Needs a writable turtle although the turtle ends up unchanged: the dry run works on the turtle
// itself and puts its state back afterwards. Another thread reading the pose in the meantime could
// see the simulated one.
SimulationResult SimulateCommandEval(Turtle& t, const TurtleCommand& cmd) {
  return t.SimulateCommandEval(cmd);
}
SimulationResult SimulateSetPos(Turtle& t, const Vec3& v) { return t.SimulateSetPos(v); }
SimulationResult SimulateDoHome(Turtle& t) { return t.SimulateDoHome(); }
// Keep the returned pointer: it is what AdjustCommandF, AdjustCommandP and WithdrawCommand take to
// name the command they act on.
TurtleCommandPtr RecordCommand(Turtle& t, TurtleCommandType ct, float f, int32_t i) {
  return t.RecordCommand(ct, f, i);
}
TurtleCommandPtr RecordCommandP(Turtle& t, TurtleCommandType ct, const std::vector<Vec3>& v) {
  return t.RecordCommandP(ct, v);
}
bool AdjustCommandF(Turtle& t, const TurtleCommandPtr& c, float f) {
  return t.AdjustCommandF(c, f);
}
// Takes the points by value and moves them on, where RecordCommandP borrows them. Pass
// std::move(points) when the caller has no more use for them.
bool AdjustCommandP(Turtle& t, const TurtleCommandPtr& c, std::vector<Vec3> v) {
  return t.AdjustCommandP(c, std::move(v));
}
bool WithdrawCommand(Turtle& t, const TurtleCommandPtr& c) { return t.WithdrawCommand(c); }
// Returns a copy that stays as it is while the turtle moves on. LastOrientation below returns the
// live field instead.
TurtleOrientationState LastPose(const Turtle& t) { return t.LastPose(); }
// GetLockedState needs a writable turtle; GetState and GetStateInto accept a const one. The first
// two return a new TurtleBackupState at each call, while GetStateInto fills one that the caller
// owns and can reuse in a loop.
TurtleBackupState GetLockedState(Turtle& t) { return t.GetLockedState(); }
TurtleBackupState GetState(const Turtle& t) { return t.GetState(); }
void GetStateInto(const Turtle& t, TurtleBackupState& s) { t.GetStateInto(s); }
bool Spin(Turtle& t, const Vec3& vec, double angle) { return t.Spin(vec, angle); }
void Drift(Turtle& t, double distance, const Vec3& vector) { t.Drift(distance, vector); }
void SetFluid(Turtle& t, bool on) { t.SetFluid(on); }
// A bare count, in milliseconds by its parameter name, while GradualWait below is a duration in
// nanoseconds: 16 here matches 16000000 there.
void SetFluidInterval(Turtle& t, int64_t ms) { t.SetFluidInterval(ms); }
void OrbitVec(Turtle& t, float amt, const Vec3& v) { t.OrbitVec(amt, v); }
void SetOrbitDistance(Turtle& t, double f) { t.SetOrbitDistance(f); }
double GetAnchorDist(const Turtle& t) { return t.GetAnchorDist(); }
void SetPenDown(Turtle& t) { t.SetPenDown(); }
void SetPenUp(Turtle& t) { t.SetPenUp(); }
void SetPenWidths(Turtle& t, double f1, double f2) { t.SetPenWidths(f1, f2); }
void SetNoLines(Turtle& t, bool b) { t.SetNoLines(b); }
void StartPoints(Turtle& t) { t.StartPoints(); }
void EndPoints(Turtle& t) { t.EndPoints(); }
int32_t GetPenColor(const Turtle& t) { return t.GetPenColor(); }
int32_t GetFillColor(const Turtle& t) { return t.GetFillColor(); }
void SetPenShade(Turtle& t, int32_t cval) { t.SetPenShade(cval); }
void SetFillShade(Turtle& t, int32_t cval) { t.SetFillShade(cval); }
int32_t GetPenShade(const Turtle& t) { return t.GetPenShade(); }
int32_t GetFillShade(const Turtle& t) { return t.GetFillShade(); }
int32_t GetPenOpacity(const Turtle& t) { return t.GetPenOpacity(); }
int32_t GetFillOpacity(const Turtle& t) { return t.GetFillOpacity(); }
void SwapColors(Turtle& t) { t.SwapColors(); }
void SetMultiColor(Turtle& t, bool on) { t.SetMultiColor(on); }
// The channels are narrowed to 8 bits before the call, so an int of 256 arrives as 0 and 300 as
// 44. The index stays 64 bits wide and is passed on unchecked; the Status carries the member's
// answer back.
Status DefineColor(Turtle& t, int64_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return t.DefineColor(index, r, g, b, a);
}
void SetShow(Turtle& t) { t.SetShow(); }
void SetHide(Turtle& t) { t.SetHide(); }
void SetHideTrack(Turtle& t, bool b) { t.SetHideTrack(b); }
void SetNoDraw(Turtle& t, bool on) { t.SetNoDraw(on); }
void Clean(Turtle& t) { t.Clean(); }
// One whole corner comes first and then the other, not a pair for each axis. The order of the two
// corners is not checked here.
void SetBounds(Turtle& t, double x1, double y1, double z1, double x2, double y2, double z2) {
  t.SetBounds(x1, y1, z1, x2, y2, z2);
}
void SetBoundsMode(Turtle& t, TurtleBoundsMode b) { t.SetBoundsMode(b); }
void SetBoundsRadius(Turtle& t, double r) { t.SetBoundsRadius(r); }
// Moves the list, but the cubes in it stay shared: a caller that kept a pointer and edits that
// cube edits the turtle's barrier too.
void SetBarriers(Turtle& t, std::vector<std::shared_ptr<BoundingCube>> b) {
  t.SetBarriers(std::move(b));
}
// Returned by reference, so a caller that needs the list to outlast a change to the barriers must
// copy it.
const std::vector<std::shared_ptr<BoundingCube>>& GetBarriers(const Turtle& t) {
  return t.GetBarriers();
}
void SetTrackRender(Turtle& t, bool b) { t.SetTrackRender(b); }
void SetElevationLock(Turtle& t, bool on) { t.SetElevationLock(on); }
void SetElevationSnapToGrid(Turtle& t, bool on) { t.SetElevationSnapToGrid(on); }
// A maximum of 0 means no limit, not no climbing: with terrain at 4 and the turtle at z 1, 0 lets
// it land on 4 while 2 turns it down.
void SetElevationLockMax(Turtle& t, float f) { t.SetElevationLockMax(f); }
void SetElevationLockMode(Turtle& t, ElevationLockMode m, double diameter, const Vec3& p1,
                          const Vec3& p2) {
  t.SetElevationLockMode(m, diameter, p1, p2);
}
void SetTether(Turtle& t, bool b) { t.SetTether(b); }

// The rest of this namespace hands out fields instead of calling members. A write through such a
// reference changes that one field and skips whatever a setter of similar name does besides:
// Hide(t) = true is not the same call as SetHide(t).
TurtleOrientationState& LastOrientation(Turtle& t) { return t.LastOrientation; }
const TurtleOrientationState& LastOrientation(const Turtle& t) { return t.LastOrientation; }
TurtlePenState& LastPenState(Turtle& t) { return t.LastPenState; }
const TurtlePenState& LastPenState(const Turtle& t) { return t.LastPenState; }
// Bind the result with auto&. Plain auto drops the reference and copies the whole backup state,
// and edits to that copy never reach the turtle.
TurtleBackupState& Reference(Turtle& t) { return t.Reference; }
const TurtleBackupState& Reference(const Turtle& t) { return t.Reference; }
TurtleOrientationState& HomeOrientation(Turtle& t) { return t.HomeOrientation; }
const TurtleOrientationState& HomeOrientation(const Turtle& t) { return t.HomeOrientation; }
TurtleOrientationState& LastHomeOrientation(Turtle& t) { return t.LastHomeOrientation; }
const TurtleOrientationState& LastHomeOrientation(const Turtle& t) { return t.LastHomeOrientation; }
TurtleBoundsState& LastBoundsState(Turtle& t) { return t.LastBoundsState; }
const TurtleBoundsState& LastBoundsState(const Turtle& t) { return t.LastBoundsState; }
bool& NoDraw(Turtle& t) { return t.NoDraw; }
const bool& NoDraw(const Turtle& t) { return t.NoDraw; }
bool& NoRender(Turtle& t) { return t.NoRender; }
const bool& NoRender(const Turtle& t) { return t.NoRender; }
bool& HideTrack(Turtle& t) { return t.HideTrack; }
const bool& HideTrack(const Turtle& t) { return t.HideTrack; }
// Coarser durations convert by themselves: assigning std::chrono::milliseconds(5) stores 5000000
// nanoseconds. A bare number does not compile, which keeps the unit visible at the call.
std::chrono::nanoseconds& GradualWait(Turtle& t) { return t.GradualWait; }
const std::chrono::nanoseconds& GradualWait(const Turtle& t) { return t.GradualWait; }
// Three slots with the newest point last. After forward 10 and back 10 from the origin, slot 1
// holds {0, 10, 0} and slot 2 holds {0, 0, 0}; a turn adds no point.
std::array<Vec3, 3>& LastPoints(Turtle& t) { return t.LastPoints; }
const std::array<Vec3, 3>& LastPoints(const Turtle& t) { return t.LastPoints; }
std::array<Vec3, 3>& LastLastPoints(Turtle& t) { return t.LastLastPoints; }
const std::array<Vec3, 3>& LastLastPoints(const Turtle& t) { return t.LastLastPoints; }
// While points are being captured, a move to the place the turtle is already at adds none.
// Appending can reallocate the vector, so don't keep iterators or element references across a
// move.
std::vector<Vec3>& TurtlePoints(Turtle& t) { return t.TurtlePoints; }
const std::vector<Vec3>& TurtlePoints(const Turtle& t) { return t.TurtlePoints; }
// The pointer may be empty, so test it before use. track::SetPendingContext is the way through the
// member.
std::shared_ptr<TokenList>& pendingCtx(Turtle& t) { return t.pendingCtx; }
const std::shared_ptr<TokenList>& pendingCtx(const Turtle& t) { return t.pendingCtx; }
double& Mass(Turtle& t) { return t.Mass; }
const double& Mass(const Turtle& t) { return t.Mass; }
Vec3& GravityVector(Turtle& t) { return t.GravityVector; }
const Vec3& GravityVector(const Turtle& t) { return t.GravityVector; }
bool& SubjectToGravity(Turtle& t) { return t.SubjectToGravity; }
const bool& SubjectToGravity(const Turtle& t) { return t.SubjectToGravity; }
// Returned by reference so that threads share the one atomic; a copy would be a separate value
// that no longer follows the turtle.
CopyableAtomic<int64_t>& OutDim(Turtle& t) { return t.OutDim; }
const CopyableAtomic<int64_t>& OutDim(const Turtle& t) { return t.OutDim; }
bool& LastHide(Turtle& t) { return t.LastHide; }
const bool& LastHide(const Turtle& t) { return t.LastHide; }
bool& Stealth(Turtle& t) { return t.Stealth; }
const bool& Stealth(const Turtle& t) { return t.Stealth; }
bool& DryRun(Turtle& t) { return t.DryRun; }
const bool& DryRun(const Turtle& t) { return t.DryRun; }
VideoPalette& Palette(Turtle& t) { return t.Palette; }
const VideoPalette& Palette(const Turtle& t) { return t.Palette; }
// May be empty; back() or pop_back() on an empty vector is undefined behaviour, so check first.
std::vector<TurtleBackupState>& SaveState(Turtle& t) { return t.SaveState; }
const std::vector<TurtleBackupState>& SaveState(const Turtle& t) { return t.SaveState; }
TurtleTerrainSettings& LastTerrainSettings(Turtle& t) { return t.LastTerrainSettings; }
const TurtleTerrainSettings& LastTerrainSettings(const Turtle& t) { return t.LastTerrainSettings; }
std::chrono::steady_clock::time_point& LastTurtleRender(Turtle& t) { return t.LastTurtleRender; }
const std::chrono::steady_clock::time_point& LastTurtleRender(const Turtle& t) {
  return t.LastTurtleRender;
}
// The working position. Writing it moves the turtle without adding a command to the track, and a
// dry run doesn't start from it: with the last render at y 10 and this set to 99, simulating
// forward 5 gives 15.
Vec3& Position(Turtle& t) { return t.Position; }
const Vec3& Position(const Turtle& t) { return t.Position; }
bool& Hide(Turtle& t) { return t.Hide; }
const bool& Hide(const Turtle& t) { return t.Hide; }
// A different mutex from the one id::Lock returns, so holding one does not protect what the other
// guards. Code that needs both must take them in the same order everywhere, or together with
// std::scoped_lock, or two threads can block each other.
std::mutex& GradualLock(Turtle& t) { return t.Btmx; }

bool& GradualDraw(Turtle& t) { return t.GradualDraw; }
const bool& GradualDraw(const Turtle& t) { return t.GradualDraw; }
float& GradualAngleDelta(Turtle& t) { return t.GradualAngleDelta; }
const float& GradualAngleDelta(const Turtle& t) { return t.GradualAngleDelta; }
float& GradualDelta(Turtle& t) { return t.GradualDelta; }
const float& GradualDelta(const Turtle& t) { return t.GradualDelta; }
// The three axes are separate fields and writing one leaves the others alone. To keep them
// perpendicular and of unit length, change them together; SetVectorOrientations takes all three in
// one call.
Vec3& ViewDir(Turtle& t) { return t.ViewDir; }
const Vec3& ViewDir(const Turtle& t) { return t.ViewDir; }
Vec3& UpDir(Turtle& t) { return t.UpDir; }
const Vec3& UpDir(const Turtle& t) { return t.UpDir; }
Vec3& RightDir(Turtle& t) { return t.RightDir; }
const Vec3& RightDir(const Turtle& t) { return t.RightDir; }

bool& UseRadius(Turtle& t) { return t.UseRadius; }
const bool& UseRadius(const Turtle& t) { return t.UseRadius; }
bool& RadiusConstrainZ(Turtle& t) { return t.RadiusConstrainZ; }
const bool& RadiusConstrainZ(const Turtle& t) { return t.RadiusConstrainZ; }
// Writing the radius here does not touch UseRadius, which is a field of its own.
double& Radius(Turtle& t) { return t.Radius; }
const double& Radius(const Turtle& t) { return t.Radius; }

}  // namespace motion

namespace track {

// The member behind this one is the lower-case render; Publish below is another member, so the two
// calls are not interchangeable.
Status Render(Turtle& t) { return t.render(); }
void AddCommand(Turtle& t, TurtleCommandType ct, float f, int32_t i) { t.AddCommand(ct, f, i); }
// The vector forms return the command they create, so the caller can keep hold of it. The float,
// string and state forms return nothing.
TurtleCommandPtr AddCommandV(Turtle& t, TurtleCommandType ct, const Vec3& v) {
  return t.AddCommandV(ct, v);
}
TurtleCommandPtr AddCommandP(Turtle& t, TurtleCommandType ct, const std::vector<Vec3>& v) {
  return t.AddCommandP(ct, v);
}
void AddCommandS(Turtle& t, TurtleCommandType ct, const std::string& s) { t.AddCommandS(ct, s); }
// Moving the pointer passes ownership on without touching the reference count again. The caller's
// own copy, if it kept one, still points at the same state.
void AddCommandA(Turtle& t, TurtleCommandType ct, std::shared_ptr<TurtleBackupState> o) {
  t.AddCommandA(ct, std::move(o));
}
TurtleTrack RemoveCommands(Turtle& t, int64_t n) { return t.RemoveCommands(n); }
void RemoveLastCommand(Turtle& t) { t.RemoveLastCommand(); }
// The count can be out of date as soon as it is returned if another thread adds commands, so an
// index worked out from it may no longer name the same item in TrackLatestItem.
int64_t TrackSize(Turtle& t) { return t.TrackSize(); }
std::shared_ptr<TokenList> TrackLatestItem(Turtle& t, int64_t index) {
  return t.TrackLatestItem(index);
}
std::vector<std::shared_ptr<TokenList>> GetHistoryLastN(Turtle& t, int64_t n) {
  return t.GetHistoryLastN(n);
}
void AddToHistory(Turtle& t, std::string str) { t.AddToHistory(std::move(str)); }
Status SetTag(Turtle& t, const std::string& tag) { return t.SetTag(tag); }
void EndTag(Turtle& t) { t.EndTag(); }
int64_t FindFirstTag(Turtle& t, const std::string& tag) { return t.FindFirstTag(tag); }
Status DeleteTag(Turtle& t, const std::string& tag) { return t.DeleteTag(tag); }
Status ClearTag(Turtle& t, const std::string& tag) { return t.ClearTag(tag); }
// Commands come first and the tag second here, while AppendTrackWithTag and InjectTrackWithTag
// start with the tag.
Status SpliceTrack(Turtle& t, const TurtleTrack& commands, const std::string& tag) {
  return t.SpliceTrack(commands, tag);
}
TurtleTrack ExtractTag(Turtle& t, const std::string& tag) { return t.ExtractTag(tag); }
void AppendTrackWithTag(Turtle& t, const std::string& tag, const TurtleTrack& commands) {
  t.AppendTrackWithTag(tag, commands);
}
Status InjectTrackWithTag(Turtle& t, const std::string& tag, int64_t position,
                          const TurtleTrack& commands) {
  return t.InjectTrackWithTag(tag, position, commands);
}
void SetHideTag(Turtle& t, const std::string& tag, bool hidden) { t.SetHideTag(tag, hidden); }
void AppendTrack(Turtle& t, const TurtleTrack& commands) { t.AppendTrack(commands); }
// Takes the track by value and moves it in: pass std::move(track) to hand it over, or a plain
// track to keep a copy.
void ReplaceTrack(Turtle& t, TurtleTrack commands) { t.ReplaceTrack(std::move(commands)); }
TurtleTrack CopyTrack(Turtle& t) { return t.CopyTrack(); }
Status FreezeTrack(Turtle& t, const std::string& name, bool allowExisting) {
  return t.FreezeTrack(name, allowExisting);
}
Status ThawTrack(Turtle& t, const std::string& name) { return t.ThawTrack(name); }
bool HasFrozen(Turtle& t, const std::string& name) { return t.HasFrozen(name); }
std::vector<std::string> GetFrozen(Turtle& t) { return t.GetFrozen(); }
void ClearFrozen(Turtle& t, const std::string& name) { t.ClearFrozen(name); }
void ClearAllFrozen(Turtle& t) { t.ClearAllFrozen(); }
Status SetHideFrozen(Turtle& t, const std::string& name, bool hide) {
  return t.SetHideFrozen(name, hide);
}
// Returns the track by value, so the caller owns the container it gets. Track(t) below is the live
// one.
TurtleTrack TakeTrack(Turtle& t) { return t.TakeTrack(); }
void MergeTrackFront(Turtle& t, const TurtleTrack& commands) { t.MergeTrackFront(commands); }
void SetPendingContext(Turtle& t, std::shared_ptr<TokenList> list) {
  t.SetPendingContext(std::move(list));
}
Status Publish(Turtle& t) { return t.Publish(); }
std::vector<VectorList> GetAllVectors(Turtle& t) { return t.GetAllVectors(); }
// Draws a list passed in by the caller, which need not be the turtle's own track. The scale
// follows a bool, and swapped arguments would still compile: 0.5 as isTurtle becomes true.
Status RenderCommands(Turtle& t, const TurtleTrack& commands, bool isTurtle, double modelScale) {
  return t.RenderCommands(commands, isTurtle, modelScale);
}

// Each access to an atomic is complete in itself, but a read followed by a separate write is two
// steps: a flag raised by another thread in between would be wiped out.
CopyableAtomic<bool>& ForceSync(Turtle& t) { return t.ForceSync; }
const CopyableAtomic<bool>& ForceSync(const Turtle& t) { return t.ForceSync; }
CopyableAtomic<bool>& NoVectorSendWASM(Turtle& t) { return t.NoVectorSendWASM; }
const CopyableAtomic<bool>& NoVectorSendWASM(const Turtle& t) { return t.NoVectorSendWASM; }
CopyableAtomic<bool>& FullRender(Turtle& t) { return t.FullRender; }
const CopyableAtomic<bool>& FullRender(const Turtle& t) { return t.FullRender; }
std::vector<std::string>& History(Turtle& t) { return t.History; }
const std::vector<std::string>& History(const Turtle& t) { return t.History; }
// Can be tested like a bool; it reads true after Pin has added its command and published.
RenderMark& Rendered(Turtle& t) { return t.Rendered; }
// The live container, holding pointers to commands. A plain copy of it shares those commands with
// the turtle, so editing one through the copy edits the turtle's. Check for empty before calling
// back().
TurtleTrack& Track(Turtle& t) { return t.Track; }
const TurtleTrack& Track(const Turtle& t) { return t.Track; }
const RenderMark& Rendered(const Turtle& t) { return t.Rendered; }

// Assigning here points the turtle at another vector list. Code that copied the old pointer goes
// on using the old list.
std::shared_ptr<VectorTrack>& vb(Turtle& t) { return t.vb; }
const std::shared_ptr<VectorTrack>& vb(const Turtle& t) { return t.vb; }

}  // namespace track

namespace shapes {

// Arguments pass through the shape functions in the order given, with no checks on sign, zero or
// range at this level. Most are plain numbers of one type, so a swapped pair compiles and simply
// draws another shape.
void Circle(Turtle& t, float r, bool solid) { t.Circle(r, solid); }
void Ellipse(Turtle& t, double r1, double r2, bool solid) { t.Ellipse(r1, r2, solid); }
void Triangle(Turtle& t, float a1, float a2, bool solid) { t.Triangle(a1, a2, solid); }
void Poly(Turtle& t, float size, float sides, bool solid) { t.Poly(size, sides, solid); }
void PolyOval(Turtle& t, float size, float sizeh, float sides, bool solid) {
  t.PolyOval(size, sizeh, sides, solid);
}
void IsoTriangle(Turtle& t, double halfWidth, double height, double skew, bool solid) {
  t.IsoTriangle(halfWidth, height, skew, solid);
}
void Trapezoid(Turtle& t, double x, double y, double ratio, bool solid) {
  t.Trapezoid(x, y, ratio, solid);
}
void SkewRect(Turtle& t, double x, double y, double angle, bool solid) {
  t.SkewRect(x, y, angle, solid);
}
void SkewTrapezoid(Turtle& t, double x, double y, double ratio, double angle, bool solid) {
  t.SkewTrapezoid(x, y, ratio, angle, solid);
}
// Arc and ArcRepos take identical argument lists, so calling one for the other compiles silently.
void Arc(Turtle& t, float r, float angle, float fullAngle, float dir, bool solid,
         int64_t segments) {
  t.Arc(r, angle, fullAngle, dir, solid, segments);
}
void ArcRepos(Turtle& t, float r, float angle, float fullAngle, float dir, bool solid,
              int64_t segments) {
  t.ArcRepos(r, angle, fullAngle, dir, solid, segments);
}
// The palette is an argument and not read from the turtle here; pass motion::Palette(t) to use the
// turtle's own. Three bools follow each other at the end: solid first, then cx and cy.
void Quad(Turtle& t, const VideoPalette& palette, float x, float y, bool solid, bool cx, bool cy) {
  t.Quad(palette, x, y, solid, cx, cy);
}
void Cube(Turtle& t, const VideoPalette& palette, float x, float y, float z, bool solid, bool cx,
          bool cy, bool cz) {
  t.Cube(palette, x, y, z, solid, cx, cy, cz);
}
void Tent(Turtle& t, double w, double h, double d, bool solid) { t.Tent(w, h, d, solid); }
void Prism(Turtle& t, double w, double h, double d, bool solid) { t.Prism(w, h, d, solid); }
void Pyramid(Turtle& t, float width, float height, float depth, float anglew, float angled,
             bool solid) {
  t.Pyramid(width, height, depth, anglew, angled, solid);
}
// The bool sits between two doubles. Passing 1.5, true for the last two arguments compiles and
// gives pipe = true and zStretch = 1.0, so the stretch is lost.
void Torus(Turtle& t, double radius, double radius2, double rings, double sides, double sidesCutoff,
           double rStart, double rEnd, bool pipe, double zStretch) {
  t.Torus(radius, radius2, rings, sides, sidesCutoff, rStart, rEnd, pipe, zStretch);
}
void Ring(Turtle& t, double radiusInner, double radiusOuter, double segments, double startAngle,
          double endAngle, double stretch) {
  t.Ring(radiusInner, radiusOuter, segments, startAngle, endAngle, stretch);
}
void Roller(Turtle& t, double radiusInner, double radiusOuter, double segments, double angle,
            double stretch, double length) {
  t.Roller(radiusInner, radiusOuter, segments, angle, stretch, length);
}
// Sector and stack counts are doubles in the sphere shapes: 12.5 goes on as 12.5, and rounding is
// left to the member.
void Hemisphere(Turtle& t, double radius, double sectors, double stacks, double stretch,
                bool capped) {
  t.Hemisphere(radius, sectors, stacks, stretch, capped);
}
void StackSphere(Turtle& t, double radius, double sectors, double stacks, double stretch,
                 double stretchAxis, double actualSectors, bool capped) {
  t.StackSphere(radius, sectors, stacks, stretch, stretchAxis, actualSectors, capped);
}
void StackSphereSectors(Turtle& t, double radius, double sectors, double stacks, double stretch,
                        double stretchAxis, double minSector, double maxSector, bool capped) {
  t.StackSphereSectors(radius, sectors, stacks, stretch, stretchAxis, minSector, maxSector, capped);
}
// The number after stacks is min here but stretch in StackSphere. Both are doubles, so take care
// when changing a call from one to the other.
void CropSphere(Turtle& t, double radius, double sectors, double stacks, double min, double max,
                double stretch, double actualSectors, bool capped) {
  t.CropSphere(radius, sectors, stacks, min, max, stretch, actualSectors, capped);
}
void CropSphereSectors(Turtle& t, double radius, double sectors, double stacks, double min,
                       double max, double stretch, double minSect, double maxSect, bool capped) {
  t.CropSphereSectors(radius, sectors, stacks, min, max, stretch, minSect, maxSect, capped);
}
void AmigaBall(Turtle& t, double radius, double sectors, double stacks, double stretch,
               double stretchAxis) {
  t.AmigaBall(radius, sectors, stacks, stretch, stretchAxis);
}
void DuoTube(Turtle& t, double radius, double length, double sides, double stretch1,
             double stretch2, bool capped) {
  t.DuoTube(radius, length, sides, stretch1, stretch2, capped);
}
void ClearFrag(Turtle& t) { t.ClearFrag(); }
void FragmentLast3(Turtle& t) { t.FragmentLast3(); }
void FragmentPin3(Turtle& t) { t.FragmentPin3(); }
void FragmentPin3D(Turtle& t, double depth) { t.FragmentPin3D(depth); }
void StartMark(Turtle& t) { t.StartMark(); }
void EndMark(Turtle& t) { t.EndMark(); }
void StartRope(Turtle& t) { t.StartRope(); }
void EndRope(Turtle& t) { t.EndRope(); }
// Adds a pin command to the track and publishes it. Pinning twice in one place stores the point
// twice: two pins at {5, 10, 0} fill slots 1 and 2 of PinPoints with it.
void Pin(Turtle& t) { t.Pin(); }
void Dot(Turtle& t, double x, double y, double z) { t.Dot(x, y, z); }
// One character per call, given as a number; 32 bits are enough for any Unicode code point.
void Glyph(Turtle& t, int32_t ch) { t.Glyph(ch); }
void GlyphSize(Turtle& t, float v) { t.GlyphSize(v); }
void GlyphStretch(Turtle& t, float v) { t.GlyphStretch(v); }
void GlyphDepth(Turtle& t, float v) { t.GlyphDepth(v); }
void GlyphFace(Turtle& t, int64_t v) { t.GlyphFace(v); }
// An integer and not a bool: passing true sends 1.
void GlyphFilled(Turtle& t, int64_t v) { t.GlyphFilled(v); }
void SetSpeckleEnabled(Turtle& t, bool on) { t.SetSpeckleEnabled(on); }
Status SetSpeckleGrid(Turtle& t, const std::string& name) { return t.SetSpeckleGrid(name); }
void SetSpeckleSize(Turtle& t, float size) { t.SetSpeckleSize(size); }
void SetSpeckleStyle(Turtle& t, TurtleSpeckleStyle style) { t.SetSpeckleStyle(style); }
void SetSpeckleColors(Turtle& t, std::vector<int64_t> colours) {
  t.SetSpeckleColors(std::move(colours));
}
// Gets just a name and can fail, so look at the Status. ApplyModel is handed a model that already
// exists and returns nothing.
Status LoadModel(Turtle& t, const std::string& name) { return t.LoadModel(name); }
// The model is held by shared pointer, so the same one can serve several turtles, and a change
// made to it shows in all of them.
void ApplyModel(Turtle& t, const std::string& name, std::shared_ptr<TurtleModel> model) {
  t.ApplyModel(name, std::move(model));
}
void ClearModel(Turtle& t) { t.ClearModel(); }
Status ResetModel(Turtle& t) { return t.ResetModel(); }
Status CreateModelFromCommands(Turtle& t, TurtleTrack commands, const std::string& name) {
  return t.CreateModelFromCommands(std::move(commands), name);
}
// Both arguments are strings, the source tag first and the model name second; swapped, they still
// compile.
Status CreateModelFromTag(Turtle& t, const std::string& tagName, const std::string& name) {
  return t.CreateModelFromTag(tagName, name);
}
void SetModelScale(Turtle& t, double scale) { t.SetModelScale(scale); }
void ClearPreModel(Turtle& t) { t.ClearPreModel(); }
void PlaceGridWithSize(Turtle& t, const std::string& name, const Vec3& size) {
  t.PlaceGridWithSize(name, size);
}
void DeleteGrid(Turtle& t, const std::string& name) { t.DeleteGrid(name); }
// Takes a const turtle and returns the commands instead of adding them. The caller decides what
// happens to them, for example by passing them to track::AppendTrack.
TurtleTrack GridToTrack(const Turtle& t, const TurtleGrid& grid, const Vec3& size) {
  return t.GridToTrack(grid, size);
}

// Assigning the pointer changes the definition for this turtle alone; changing the model behind it
// reaches whoever shares it.
std::shared_ptr<TurtleModel>& TurtleDefinition(Turtle& t) { return t.TurtleDefinition; }
const std::shared_ptr<TurtleModel>& TurtleDefinition(const Turtle& t) { return t.TurtleDefinition; }
TurtleTrack& PreModel(Turtle& t) { return t.PreModel; }
const TurtleTrack& PreModel(const Turtle& t) { return t.PreModel; }
std::shared_ptr<TokenList>& PreModelCommands(Turtle& t) { return t.PreModelCommands; }
const std::shared_ptr<TokenList>& PreModelCommands(const Turtle& t) { return t.PreModelCommands; }
double& ModelScale(Turtle& t) { return t.ModelScale; }
const double& ModelScale(const Turtle& t) { return t.ModelScale; }
TurtleSpeckleSettings& LastTurtleSpeckleSettings(Turtle& t) { return t.LastTurtleSpeckleSettings; }
const TurtleSpeckleSettings& LastTurtleSpeckleSettings(const Turtle& t) {
  return t.LastTurtleSpeckleSettings;
}
// On the writable map, operator[] inserts a missing name with the value false, so merely asking
// leaves an entry behind. Use find or contains to look; the const map does not offer operator[] at
// all.
std::map<std::string, bool>& HasGrid(Turtle& t) { return t.HasGrid; }
const std::map<std::string, bool>& HasGrid(const Turtle& t) { return t.HasGrid; }
double& DotSize(Turtle& t) { return t.DotSize; }
const double& DotSize(const Turtle& t) { return t.DotSize; }
// Does not keep the other turtle alive: lock it and test for null before use.
std::weak_ptr<Turtle>& PreModelTurtle(Turtle& t) { return t.PreModelTurtle; }
const std::weak_ptr<Turtle>& PreModelTurtle(const Turtle& t) { return t.PreModelTurtle; }

int64_t& SpheroidAxis(Turtle& t) { return t.SpheroidAxis; }
const int64_t& SpheroidAxis(const Turtle& t) { return t.SpheroidAxis; }
// A plain field that nothing raises on its own: writing DotSize through its reference leaves this
// flag as it was.
bool& DotsChanged(Turtle& t) { return t.DotsChanged; }
const bool& DotsChanged(const Turtle& t) { return t.DotsChanged; }
bool& SpeckleEnabled(Turtle& t) { return t.SpeckleEnabled; }
const bool& SpeckleEnabled(const Turtle& t) { return t.SpeckleEnabled; }

// The turtle itself seen as its dot state, with no copy made. Keep the result as a reference;
// storing it by value cuts out a copy that no longer follows the turtle.
TurtleDotState& Dots(Turtle& t) { return t; }

int64_t& FontFace(Turtle& t) { return t.FontFace; }
const int64_t& FontFace(const Turtle& t) { return t.FontFace; }

}  // namespace shapes

namespace relations {

// The other turtle is borrowed for the call and the pointer is passed on as it is, null included.
void Face(Turtle& t, const std::shared_ptr<Turtle>& ot) { t.Face(ot); }
void Mimic(Turtle& t, const std::shared_ptr<Turtle>& ot) { t.Mimic(ot); }
// The three bools are easy to mix up at a call; their order is x, y, z.
void Tandem(Turtle& t, const std::shared_ptr<Turtle>& ot, bool x, bool y, bool z) {
  t.Tandem(ot, x, y, z);
}
void Hover(Turtle& t, const std::shared_ptr<Turtle>& ot) { t.Hover(ot); }
void DisableFacing(Turtle& t) { t.DisableFacing(); }
void DisableMimic(Turtle& t) { t.DisableMimic(); }
void DisableTandem(Turtle& t) { t.DisableTandem(); }
void DisableHover(Turtle& t) { t.DisableHover(); }
void SetFollowTurtle(Turtle& t, const std::shared_ptr<Turtle>& ot) { t.SetFollowTurtle(ot); }
bool UpdateFollow(Turtle& t) { return t.UpdateFollow(); }
void Fixate(Turtle& t, const std::string& src, const Vec3& pos) { t.Fixate(src, pos); }
bool SendMarco(Turtle& t, const std::string& tgt) { return t.SendMarco(tgt); }
void SendPolo(Turtle& t, const std::string& tgt) { t.SendPolo(tgt); }
// Returns its own list of names, fixed at the time of the call. Calling HasMarcos first and this
// afterwards makes two separate looks, and the answer can change in between; fetch the list once
// and test whether it is empty.
std::vector<std::string> GetMarcos(Turtle& t) { return t.GetMarcos(); }
std::vector<std::string> GetPolos(Turtle& t) { return t.GetPolos(); }
bool HasMarcos(Turtle& t) { return t.HasMarcos(); }
bool WaitingOnPolo(Turtle& t, const std::string& tgt) { return t.WaitingOnPolo(tgt); }

// These references reach the stored relation directly. Assigning one bypasses Face, Tandem, Mimic
// and the other members that set or end a relation.
TurtleRef& FacingTurtle(Turtle& t) { return t.FacingTurtle; }
const TurtleRef& FacingTurtle(const Turtle& t) { return t.FacingTurtle; }
TurtleRef& TandemTurtle(Turtle& t) { return t.TandemTurtle; }
const TurtleRef& TandemTurtle(const Turtle& t) { return t.TandemTurtle; }
TurtleRef& MimicTurtle(Turtle& t) { return t.MimicTurtle; }
const TurtleRef& MimicTurtle(const Turtle& t) { return t.MimicTurtle; }
TurtleRef& FollowTurtle(Turtle& t) { return t.FollowTurtle; }
const TurtleRef& FollowTurtle(const Turtle& t) { return t.FollowTurtle; }
TurtleRef& CameraTurtle(Turtle& t) { return t.CameraTurtle; }
const TurtleRef& CameraTurtle(const Turtle& t) { return t.CameraTurtle; }
TurtleRef& HoverTurtle(Turtle& t) { return t.HoverTurtle; }
const TurtleRef& HoverTurtle(const Turtle& t) { return t.HoverTurtle; }

}  // namespace relations

namespace life {

// Both pointers are moved on, so the caller's own copies stay valid. The three trailing bools are
// light, camera, keepRestrictions, in that order; the compiler won't catch a swap.
void InitReset(Turtle& t, const std::string& name, std::shared_ptr<VectorTrack> track,
               std::shared_ptr<TurtleWorldHost> world, bool light, bool camera,
               bool keepRestrictions) {
  t.InitReset(name, std::move(track), std::move(world), light, camera, keepRestrictions);
}
void FactoryReset(Turtle& t) { t.FactoryReset(); }
void Reset(Turtle& t) { t.Reset(); }
void CamInit(Turtle& t) { t.CamInit(); }
void ClearScreen(Turtle& t) { t.ClearScreen(); }
// Copies of a stop_token share one stop state, so moving it keeps the link to the caller's
// stop_source. Asking for a stop just sets that state: waiting code has to look at it, and nothing
// is interrupted by force.
std::shared_ptr<Turtle> DelayedHatch(Turtle& t, const std::shared_ptr<TurtleBackupState>& state,
                                     const std::string& base, const std::string& top,
                                     std::stop_token stop) {
  return t.DelayedHatch(state, base, top, std::move(stop));
}
// Looks for the turtle, where id::Parent returns just the name. Check the Result before using the
// pointer inside.
Result<std::shared_ptr<Turtle>> GetParent(Turtle& t) { return t.GetParent(); }
void SetRestrictions(Turtle& t, std::map<std::string, bool> r) { t.SetRestrictions(std::move(r)); }
// For the duration a move is the same as a copy; for the frames it saves copying every string.
void StartTimedAnimation(Turtle& t, std::chrono::nanoseconds interval,
                         std::vector<std::string> frames) {
  t.StartTimedAnimation(std::move(interval), std::move(frames));
}
// The lifetime is a duration and the distance a plain double, so std::chrono::seconds(5) arrives
// as 5000000000 nanoseconds. The callback is passed by reference and may be empty; calling an
// empty std::function throws std::bad_function_call.
std::shared_ptr<Missile> SpawnMissile(Turtle& t, const Vec3& dir,
                                      std::chrono::nanoseconds expiryTime, double expiryDistance,
                                      double speed, const std::string& cls,
                                      const std::string& model, const Vec3& pos,
                                      const std::function<void(Missile&)>& prepare) {
  return t.SpawnMissile(dir, std::move(expiryTime), expiryDistance, speed, cls, model, pos,
                        prepare);
}
// Saving reads a const turtle and loading writes into an existing one. Both can fail, one through
// Result and the other through Status, so neither answer should be dropped.
Result<std::string> ToJSON(const Turtle& t) { return t.ToJSON(); }
Status FromJSON(Turtle& t, const std::string& text) { return t.FromJSON(text); }

int64_t& MaxHatchlings(Turtle& t) { return t.MaxHatchlings; }
const int64_t& MaxHatchlings(const Turtle& t) { return t.MaxHatchlings; }
// This pointer, like Batch and SyncManager below, can be empty, so test it before use.
std::shared_ptr<TurtleAnimationState>& Animation(Turtle& t) { return t.Animation; }
const std::shared_ptr<TurtleAnimationState>& Animation(const Turtle& t) { return t.Animation; }
std::shared_ptr<TurtleBatch>& Batch(Turtle& t) { return t.Batch; }
const std::shared_ptr<TurtleBatch>& Batch(const Turtle& t) { return t.Batch; }
std::shared_ptr<TurtleSyncManager>& SyncManager(Turtle& t) { return t.SyncManager; }
const std::shared_ptr<TurtleSyncManager>& SyncManager(const Turtle& t) { return t.SyncManager; }
// A timed mutex, so a caller can give up with try_lock_for instead of waiting without end. It is
// separate from HatchLock and from id::Lock, and holding one of them does not hold the others.
std::timed_mutex& BuildLock(Turtle& t) { return t.buildMu; }
std::mutex& HatchLock(Turtle& t) { return t.hMutex; }

}  // namespace life

namespace view {

void RolesChanged(Turtle& t) {
  // The local shared pointer keeps the world alive until the call returns. If the world is already
  // gone, lock() gives null and nothing happens.
  if (auto w = t.buffer.lock()) w->RolesChanged();
}

void SetFOV(Turtle& t, double f) { t.SetFOV(f); }
void SetNear(Turtle& t, double f) { t.SetNear(f); }
void SetFar(Turtle& t, double f) { t.SetFar(f); }
void SetBackProjectAdjust(Turtle& t, double x, double y, double z) {
  t.SetBackProjectAdjust(x, y, z);
}
Vec3 GetBackprojectedPos(const Turtle& t) { return t.GetBackprojectedPos(); }
// The three queries here take a const turtle, so they can be asked of a camera that the caller may
// not change.
bool CameraCanSeePoint(const Turtle& t, const Vec3& point) { return t.CameraCanSeePoint(point); }
Vec3 GetScreenPosition(const Turtle& t, const Vec3& point) { return t.GetScreenPosition(point); }
void SetAttenuate(Turtle& t, bool on) { t.SetAttenuate(on); }
void SetStealth(Turtle& t, bool on) { t.SetStealth(on); }
// Asks the member, while motion::Stealth returns the bare field.
bool IsStealth(const Turtle& t) { return t.IsStealth(); }
// Passes all four arrow values in one call. Writing them one by one through ArrowDistance,
// ArrowSize, ArrowColor and ArrowEnabled leaves ArrowStateChanged untouched.
void UpdateArrow(Turtle& t, double distance, double size, uint32_t color, bool enabled) {
  t.UpdateArrow(distance, size, color, enabled);
}
// The image is shared and not copied: a caller that keeps the pointer and goes on drawing into it
// changes the same pixels.
void Billboard(Turtle& t, uint32_t textId, std::shared_ptr<accelimage::RGBAImage> image, double x,
               double y) {
  t.Billboard(textId, std::move(image), x, y);
}

// Assigning replaces this turtle's configuration; editing through the pointer changes it for
// everyone who shares it.
std::shared_ptr<settings::LogoLightConfig>& Lighting(Turtle& t) { return t.Lighting; }
const std::shared_ptr<settings::LogoLightConfig>& Lighting(const Turtle& t) { return t.Lighting; }
// Writing this flag, or IsCamera, tells nobody. RolesChanged above is the call that reaches the
// world.
bool& IsLight(Turtle& t) { return t.IsLight; }
bool& IsCamera(Turtle& t) { return t.IsCamera; }
const bool& IsCamera(const Turtle& t) { return t.IsCamera; }
const bool& IsLight(const Turtle& t) { return t.IsLight; }
bool& Attenuate(Turtle& t) { return t.Attenuate; }
const bool& Attenuate(const Turtle& t) { return t.Attenuate; }
double& ArrowDistance(Turtle& t) { return t.ArrowDistance; }
const double& ArrowDistance(const Turtle& t) { return t.ArrowDistance; }
double& ArrowSize(Turtle& t) { return t.ArrowSize; }
const double& ArrowSize(const Turtle& t) { return t.ArrowSize; }
uint32_t& ArrowColor(Turtle& t) { return t.ArrowColor; }
const uint32_t& ArrowColor(const Turtle& t) { return t.ArrowColor; }
bool& ArrowEnabled(Turtle& t) { return t.ArrowEnabled; }
const bool& ArrowEnabled(const Turtle& t) { return t.ArrowEnabled; }
bool& ShowAnchor(Turtle& t) { return t.ShowAnchor; }
const bool& ShowAnchor(const Turtle& t) { return t.ShowAnchor; }
// Atomic, so it can be set and read from different threads; the arrow fields beside it are plain
// values and do not have that property.
CopyableAtomic<bool>& ArrowStateChanged(Turtle& t) { return t.ArrowStateChanged; }
const CopyableAtomic<bool>& ArrowStateChanged(const Turtle& t) { return t.ArrowStateChanged; }
double& FOV(Turtle& t) { return t.FOV; }
const double& FOV(const Turtle& t) { return t.FOV; }
// Near and Far are written separately, and nothing at this level checks that one stays below the
// other.
double& Near(Turtle& t) { return t.Near; }
const double& Near(const Turtle& t) { return t.Near; }
double& Far(Turtle& t) { return t.Far; }
const double& Far(const Turtle& t) { return t.Far; }
// The Last fields are stored apart from the current ones: writing FOV leaves LastFOV alone, so the
// two can be compared.
double& LastFOV(Turtle& t) { return t.LastFOV; }
const double& LastFOV(const Turtle& t) { return t.LastFOV; }
double& LastNear(Turtle& t) { return t.LastNear; }
const double& LastNear(const Turtle& t) { return t.LastNear; }
double& LastFar(Turtle& t) { return t.LastFar; }
const double& LastFar(const Turtle& t) { return t.LastFar; }
double& LastZoom(Turtle& t) { return t.LastZoom; }
const double& LastZoom(const Turtle& t) { return t.LastZoom; }
// Can be empty, so test it before use. motion::SetViewVectors and motion::ClearViewVectors go
// through the members instead.
std::shared_ptr<TurtleViewVectors>& ViewVectors(Turtle& t) { return t.ViewVectors; }
const std::shared_ptr<TurtleViewVectors>& ViewVectors(const Turtle& t) { return t.ViewVectors; }
Vec3& BackProjectAdjust(Turtle& t) { return t.BackProjectAdjust; }
const Vec3& BackProjectAdjust(const Turtle& t) { return t.BackProjectAdjust; }
float& Volume(Turtle& t) { return t.Volume; }
const float& Volume(const Turtle& t) { return t.Volume; }
bool& NoBlockAudio(Turtle& t) { return t.NoBlockAudio; }
const bool& NoBlockAudio(const Turtle& t) { return t.NoBlockAudio; }
// The const overload returns a reference too, so a later change of texture shows through it; copy
// the string to remember the old name.
std::string& Texture(Turtle& t) { return t.Texture; }
const std::string& Texture(const Turtle& t) { return t.Texture; }

}  // namespace view

}  // namespace gq::types
