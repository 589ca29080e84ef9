#pragma once
// A named 3D turtle of a machine's world.
//
// Recorders never move a turtle: they append commands to its track (turtle_track.cpp) under the
// turtle lock `tm`, stamped with the current tag and the pending context. The render pass replays
// the track on the working pose and copies the result into the Last... snapshots, which queries
// read. `tm` is not re-entrant: an operation that runs the render pass does so before it takes
// `tm`, and recorders are never called while `tm` is held.
//
// Lock order: `tm`, then the batch record's lock, then bus subscribers' locks; a leader's `tm`
// before its followers'. `Btmx` is held for one gradual move and taken before `tm`. `hatchRequest`
// (the hatch admission) is taken before `hMutex`; `sl` is taken alone. `buildMu` comes before all
// of them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/records.h"
#include "core/types/copyable_atomic.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/render_mark.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_state.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"
#include "utils/timed_mutex.h"

namespace gq::settings {
class DecalFont;
}
namespace gq::accelimage {
class RGBAImage;
}

namespace gq::types {

class LogoVarTable;
class TokenList;
class TurtleAnimationState;
class TurtleBatch;
struct TurtleTimers;
class TurtleSyncManager;
struct TurtleModel;
struct TurtleGrid;
struct Missile;
class PacingClock;

// The command track with its render cursors.
struct TurtleRenderState {
  TurtleTrack Track;
  std::shared_ptr<VectorTrack> vb;  // the turtle's vector track in the world
  int64_t NextTrackIndex = 0;
  int64_t NextVectorIndex = 0;
  int64_t PostTurtleIndex = 0;
  // Written by recorders, the render pass and the frame side on different threads.
  CopyableAtomic<bool> FullRender{false};
  CopyableAtomic<bool> ForceSync{false};
  // The next pass sends the pose records too, changed or not (a resync of the whole world).
  CopyableAtomic<bool> ForcePose{false};
  RenderMark Rendered{false};
};

// The answer of a turtle's last render that no thread has taken yet: another thread's pass may
// render the turtle a command was just recorded on, and the recording thread takes the answer
// from here. Read and written under the world's render lock; a copy of a turtle starts without.
struct UntakenRenderAnswer {
  Status Answer;
  UntakenRenderAnswer() = default;
  UntakenRenderAnswer(const UntakenRenderAnswer&) {}
  UntakenRenderAnswer& operator=(const UntakenRenderAnswer&) {
    Answer = {};
    return *this;
  }
};

// The world that holds a turtle, as far as the turtle's own operations reach it.
class TurtleWorldHost {
 public:
  virtual ~TurtleWorldHost() = default;
  // Raises the world's update flag.
  virtual void SetUpdated() = 0;
  // Runs the world's render pass over its turtles.
  virtual Status RenderWorld() = 0;
  // Runs it and answers only the error of the given turtle's own pass.
  virtual Status RenderWorldFor(const Turtle& /*own*/) { return RenderWorld(); }
  // The live turtle of the name; "no such turtle" when there is none.
  virtual Result<std::shared_ptr<Turtle>> LookupTurtle(const std::string& name);
  // Partners whose tracks a relation update changed, to be rendered; the caller holds no turtle
  // lock. By default each is rendered at once.
  virtual void PartnersChanged(const std::vector<std::shared_ptr<Turtle>>& partners);
  // The world's vector track of the name (lower-cased), made when missing. A world without a
  // table of tracks gives a fresh one each time and files none.
  virtual std::shared_ptr<VectorTrack> GetVectorTrack(const std::string& name);
  // Files the track under the name as given.
  virtual void SetVectorTrack(const std::string& /*name*/, std::shared_ptr<VectorTrack> /*track*/) {
  }
  // The turtle of the name, made (hidden) when missing; none when the world makes no turtles.
  virtual std::shared_ptr<Turtle> GetOrCreateTurtle(const std::string& /*name*/) { return nullptr; }
  // A turtle record that was returned for reuse, or none. By default the world keeps no pool.
  virtual std::shared_ptr<Turtle> TakePooled() { return nullptr; }
  // Takes back a record that is done with; false when the world keeps no pool.
  virtual bool ReturnToPool(std::shared_ptr<Turtle> /*t*/) { return false; }
  // Puts a fired missile on the world's missile list, which flies it; none by default.
  virtual void AddMissile(std::shared_ptr<Missile> /*m*/) {}
  // The clock of the missiles' ages and frames; the system clock by default.
  virtual std::shared_ptr<PacingClock> MissileClock() const;
  // The turtle's rendered mark dropped; the caller may hold the turtle's `tm`. Inert by default.
  virtual void TurtleUnrendered(const Turtle& /*t*/) {}
  // A turtle of the world became or stopped being a light or the camera. Inert by default.
  virtual void RolesChanged() {}
  // Whether a turtle's render may be put off to a later pass of this world: only a world whose
  // passes answer for the turtle's own commands alone lets it.
  virtual bool RenderMayWait() const { return false; }
};

struct TurtleHatchRequest {
  std::shared_ptr<TurtleBackupState> State;
  std::shared_ptr<TokenList> Command;
  std::shared_ptr<LogoVarTable> Vars;
};

using Clock = std::chrono::steady_clock;

// Every field of a turtle but its locks: the sub-records whose fields are the turtle's own, then
// the turtle's own fields, in the order of the record.
struct TurtleFields : TurtleOrientationState,
                      TurtleBoundsState,
                      TurtleFontState,
                      TurtleFluidState,
                      TurtleRoleState,
                      TurtleFollowState,
                      TurtleFacingState,
                      TurtleMimicState,
                      TurtleTandemState,
                      TurtleHoverState,
                      TurtlePenState,
                      TurtleDriftState,
                      TurtleRenderState,
                      TurtleSpeckleSettings,
                      TurtleDotState,
                      TurtleCommandMode,
                      TurtleTerrainSettings {
  std::shared_ptr<TurtleAnimationState> Animation;
  std::shared_ptr<TurtleBatch> Batch;
  std::string Name;
  Vec3 BackProjectAdjust{};
  double BackProjectLength = 0;
  bool Hide = false;
  std::shared_ptr<VectorTrack> syncTrack;
  std::weak_ptr<TurtleWorldHost> buffer;
  double Zoom = 0;
  double FOV = 0;
  double Near = 0;
  double Far = 0;
  std::shared_ptr<settings::LogoLightConfig> Lighting;
  std::string tag;
  std::shared_ptr<TurtleModel> TurtleDefinition;
  TurtleOrientationState LastOrientation;
  TurtleOrientationState PremodelOrientation;
  TurtleOrientationState LastPremodelOrientation;
  TurtleSpeckleSettings LastTurtleSpeckleSettings;
  TurtlePenState LastPenState;
  double LastZoom = 0;
  double LastFOV = 0;
  double LastNear = 0;
  double LastFar = 0;
  bool LastHide = false;
  TurtleOrientationState HomeOrientation;
  Clock::time_point LastFollowUpdate{};
  Clock::time_point LastTurtleRender{};
  TurtleBoundsState LastBoundsState;
  std::array<Vec3, 3> LastPoints{};
  std::array<Vec3, 3> LastLastPoints{};
  std::array<Vec3, 3> PinPoints{};
  std::array<Vec3, 3> LastPinPoints{};
  TurtleOrientationState LastHomeOrientation;
  TurtleTerrainSettings LastTerrainSettings;
  std::vector<std::string> History;
  std::shared_ptr<BoundingCube> Jail;
  std::shared_ptr<BoundingCube> Enclosure;
  CopyableAtomic<int64_t> OutDim{0};
  bool NoDraw = false;
  bool NoRender = false;
  std::vector<TurtleBackupState> SaveState;
  std::map<std::string, bool> HasGrid;
  double ModelScale = 0;
  double LastModelScale = 0;
  int64_t HatchCount = 0;
  int64_t HatchLimit = 0;
  bool CleanNeeded = false;
  TurtleBackupState Reference;
  std::string Space;
  std::string Parent;
  CopyableAtomic<bool> Delete{false};
  std::string ZoneHint;
  bool HideTrack = false;
  std::string Texture;
  float Volume = 0;
  double ArrowSize = 0;
  double ArrowDistance = 0;
  bool ArrowEnabled = false;
  uint32_t ArrowColor = 0;
  TurtleTrack ArrowModel;
  TurtleTrack PreModel;
  double Mass = 0;
  Vec3 GravityVector{};
  Vec3 SpeedVector{};
  bool SubjectToGravity = false;
  std::shared_ptr<TokenList> PreModelCommands;
  std::map<std::string, bool> Marcos;
  std::map<std::string, bool> Polos;
  Clock::time_point Created{};
  std::shared_ptr<TurtleSyncManager> SyncManager;
  bool ShowAnchor = false;
  std::shared_ptr<TokenList> pendingCtx;
  CmdContext pendingCmdCtx;  // pendingCtx as commands carry it, made once per list
  bool Stealth = false;
  bool Attenuate = false;
  int32_t MarkFlipFlop = 0;
  bool DisableHatch = false;
  std::vector<std::weak_ptr<Turtle>> children;
  bool NoBlockAudio = false;
  std::shared_ptr<TurtleViewVectors> ViewVectors;
  std::vector<Vec3> TurtlePoints;
  bool TurtlePointMode = false;
  bool STLMode = false;
  int64_t NextId = 0;
  VectorSourceNames VectorSource;
  bool NoSync = false;
  CopyableAtomic<bool> NoVectorSendWASM{false};
  int64_t MaxHatchlings = 0;
  int64_t CurrentHatchlings = 0;
  bool PreModelRender = false;
  bool OverrideNoRender = false;
  VideoPalette Palette;
  settings::CameraDefaults CameraState;
  std::vector<std::shared_ptr<BoundingCube>> LastBarriers;
  std::vector<TurtleHatchRequest> hatchRequestList;
  CopyableAtomic<bool> ForceCamera{false};
  CopyableAtomic<bool> ForceLight{false};
  std::vector<std::shared_ptr<TurtleBackupState>> CameraTrack;
  bool DryRun = false;
  std::shared_ptr<LogoVarTable> Globals;
  std::shared_ptr<LogoVarTable> Properties;
  CopyableAtomic<bool> SpaceChanged{false};
  CopyableAtomic<bool> ArrowStateChanged{false};
  int64_t RenderCount = 0;
  mutable UntakenRenderAnswer LastRender;
  bool System = false;
  bool IsMissile = false;
  int64_t BaleIndex = 0;
  std::string BaleName;
  std::map<std::string, TurtleRenderState> FrozenTrack;
  std::weak_ptr<Turtle> PreModelTurtle;
  bool HoldRender = false;
  TurtleRenderState HoldRenderState;
  std::vector<std::string> PendingClears;
};

// A speckle picture and the extent of one tile in turtle units across and down.
struct ShapeTexture {
  std::shared_ptr<accelimage::RGBAImage> Image;
  double TileWidth = 0;
  double TileHeight = 0;
};
using ShapeTextureBuilder = std::function<Result<ShapeTexture>(
    const VideoPalette& palette, double w, double h, const TurtleSpeckleSettings& settings)>;
// Builds the speckle texture of a shape w by h through the installed builder, or through the
// speckle pattern builder when none is installed; fails when the settings make no picture.
Result<ShapeTexture> BuildShapeTexture(const VideoPalette& palette, double w, double h,
                                       const TurtleSpeckleSettings& settings);
// Installs a builder (tests); none puts the pattern builder back.
void SetShapeTextureBuilder(ShapeTextureBuilder builder);

inline const Error ErrOutOfBounds{"TURTLE OUT OF BOUNDS"};
inline const Error ErrOutOfBoundsRadius{"TURTLE OUT OF BOUNDS (RADIUS)"};
inline const Error ErrCantGoThere{"I CAN'T GO THERE"};
// A move whose distance is not finite, or whose walk would cut more than kMaxWalkSegments
// segments.
inline const Error ErrMoveTooLong{"MOVE TOO LONG"};

// Most segments one bounds walk makes.
inline constexpr size_t kMaxWalkSegments = 100000;

// The segments of a bounds walk and where it ends.
struct WalkResult {
  std::vector<VectorPtr> Vectors;
  Vec3 End{};
  bool TooLong = false;  // stopped at kMaxWalkSegments
};

// The longest a hatch admission waits when it is given no stop function.
inline constexpr std::chrono::milliseconds kHatchWaitLimit{10000};

// Most entries History keeps.
inline constexpr size_t kMaxHistory = 1000;
// Most saved states the camera turtle keeps for undo.
inline constexpr size_t kMaxCameraTrack = 100;

class Turtle : public TurtleFields, public std::enable_shared_from_this<Turtle> {
 public:
  Turtle() { Rendered.SetOwner(this); }
  Turtle(const Turtle&) = delete;
  Turtle& operator=(const Turtle&) = delete;

  // The turtle's place in its world's kept render order: read and written only by that world's
  // render pass, under its render lock.
  uint32_t PassSlot = ~uint32_t{0};

  std::mutex tm;                   // the track and the state recording and replay touch
  std::mutex Btmx;                 // one gradual movement at a time
  std::mutex hMutex;               // the hatchling counters
  utils::TimedMutex hatchRequest;  // the hatch admission: one AllowHatch at a time
  std::mutex sl;                   // the sync track with the camera state
  std::mutex cmtx;                 // the thread record timers_; taken alone
  // One built track at a time for this turtle as the caller: held while its list runs on the
  // scratch turtle, before every other lock.
  std::timed_mutex buildMu;
  // While a built track runs on this scratch turtle, the thread that builds it: the render passes
  // of other threads leave the turtle to that thread.
  std::atomic<std::thread::id> BuiltOn{};

  // "Pos: x,y,z, facing ..., right is ..., up is ...\n" of the working pose.
  std::string String() const;
  // The JSON form: the sub-records' keys at the top level, then the turtle's own.
  Result<std::string> ToJSON() const;
  // Reads a JSON form over the current fields: each key present replaces its field. Invalid JSON
  // changes nothing; a value of the wrong form is reported after the other keys are read.
  Status FromJSON(const std::string& text);
  void DumpJSON() const {}

  // ---- the command track ----
  void AddCommand(TurtleCommandType ct, float f, int32_t i);
  TurtleCommandPtr AddCommandV(TurtleCommandType ct, const Vec3& v);
  TurtleCommandPtr AddCommandP(TurtleCommandType ct, const std::vector<Vec3>& v);
  void AddCommandS(TurtleCommandType ct, const std::string& s);
  void AddCommandIL(TurtleCommandType ct, std::vector<int64_t> s);
  void AddCommandO(TurtleCommandType ct, std::shared_ptr<TurtleOrientationState> o);
  void AddCommandB(TurtleCommandType ct, std::vector<std::shared_ptr<BoundingCube>> o);
  void AddCommandA(TurtleCommandType ct, std::shared_ptr<TurtleBackupState> o);
  void AddCommandG(TurtleCommandType ct, std::shared_ptr<TurtleFontState> o);

  bool AdjustLastP(TurtleCommandType c, std::vector<Vec3> f);
  bool AdjustLastV(TurtleCommandType c, const Vec3& f);
  bool AdjustLastF(TurtleCommandType c, float f);

  TurtleTrack RemoveCommands(int64_t n);
  void RemoveLastCommand();
  void TruncateVectors(int64_t ptr);

  void SetNoLines(bool b);
  void SetTrackRender(bool b) { NoRender = !b; }
  void SetHideTrack(bool b);

  void Clean();
  void CleanSuspect();

  void AddV(VectorPtr v);
  // Appends the pen line from a to b, kept in the list's compact form unless multi-coloured.
  void AddLine(const Vec3& a, const Vec3& b);

  TurtleTrack TrackCmds();
  std::vector<std::shared_ptr<TokenList>> GetHistoryLastN(int64_t n);
  void AddToHistory(std::string str);
  void ClearHistory() { History.clear(); }
  void UpdateTracking() {}

  // ---- tags (turtle_tags.cpp) ----
  // Tag names are compared exactly, letter case included, except by ExtractTag. A tag name
  // holding ":" or "*" is refused: it would change what the display's notices mean.
  // Closes the open tag (ENDTAG, "endtag" context) and opens tag (BEGINTAG); empty only closes.
  Status SetTag(const std::string& tag);
  // Records ENDTAG for the open tag, if any, and closes it.
  void EndTag();
  std::string GetTag();
  // The distinct non-empty tags of the track, sorted by bytes.
  std::vector<std::string> GetTags();
  // Index of the first (last) command carrying the tag, or -1.
  int64_t FindFirstTag(const std::string& tag);
  int64_t FindLastTag(const std::string& tag);
  // Copies of the tag's commands (any letter case), untagged.
  TurtleTrack ExtractTag(const std::string& tag);
  // The contexts of those commands; ErrNoSuchTag when the tag has none.
  Result<std::vector<std::shared_ptr<TokenList>>> ExtractTagAsCommands(const std::string& tag);
  void SetHideTag(const std::string& tag, bool hidden);
  // Removes the tag's commands; "no such tag <tag>" when none. The open tag closes either way.
  Status DeleteTag(const std::string& tag);
  // Tells the display to drop the tag's drawing, now or at the next render when not rendering.
  Status ClearTag(const std::string& tag);
  // ---- track editing (turtle_tags.cpp) ----
  void AppendTrack(const TurtleTrack& commands);
  // Stamps the records themselves with the tag and appends them.
  void AppendTrackWithTag(const std::string& tag, const TurtleTrack& commands);
  void ReplaceTrack(TurtleTrack commands);
  // Inserts the tagged records before the command at position (0 to the track length).
  Status InjectTrackWithTag(const std::string& tag, int64_t position, const TurtleTrack& commands);
  // Replaces the stretch from the tag's first to its last command with the commands between
  // fresh markers; "no such tag <tag>" when none.
  Status SpliceTrack(const TurtleTrack& commands, const std::string& tag);
  // Fresh copies of the track's commands, taken under tm.
  TurtleTrack CopyTrack();
  // The text forms of the last n commands that have one, oldest first.
  std::vector<std::string> GetTrackLastN(int64_t n);

  // ---- frozen tracks (turtle_frozen.cpp) ----
  // Names are lower-cased; a name holding ":" or "*", or an empty one, cannot be frozen.
  // Puts the render state aside under the name and starts from one SET_STATE of Reference.
  Status FreezeTrack(const std::string& name, bool allowExisting);
  // Makes the frozen state current again; "no track freeze called <name>" when absent.
  Status ThawTrack(const std::string& name);
  bool HasFrozen(const std::string& name);
  std::vector<std::string> GetFrozen();
  void ClearFrozen(const std::string& name);
  void ClearAllFrozen();
  // "no frozen track named <name>" when absent.
  Status SetHideFrozen(const std::string& name, bool hide);
  // The current vector list, then those of the frozen tracks (none while an STL capture runs):
  // copies taken under tm, which later drawing does not change.
  std::vector<VectorList> GetAllVectors();
  // The vector track last sent and a copy of the camera state, under sl.
  std::pair<std::shared_ptr<VectorTrack>, settings::CameraDefaults> GetSyncTrack();

  // ---- life cycle (turtle_life.cpp) ----
  // Makes the record a fresh turtle of that name. The locks stay, and so do the restrictions
  // when keepRestrictions is set; the turtle's threads are stopped first.
  void InitReset(const std::string& name, std::shared_ptr<VectorTrack> track,
                 std::shared_ptr<TurtleWorldHost> world, bool light, bool camera,
                 bool keepRestrictions = false);
  // InitReset with the turtle's own name, track, world and roles; restrictions kept.
  void FactoryReset();
  // Home pose and default pen, font, bounds, speckle, terrain and palette; the track stays.
  void Reset();
  void ResetOrientation();
  void ResetPos();
  void ResetPenState();
  void ResetPalette();
  // The camera values, model, pen and font back to their first values; a full render follows.
  void ResetPristine();
  void CamInit();
  // Erases the drawing and starts again from home with the rendered pen, visibility and bounds.
  void ClearScreen();
  void EmptyTrack();
  // Releases a deleted turtle.
  void Done();
  // Gives the record to its world's pool.
  void Relinquish();
  // Stops the turtle's own threads (timed animation, drift) before the record is reused.
  void StopThreads();
  // Replaces the restriction table and tells the lookups that keep restrictions.
  void SetRestrictions(std::map<std::string, bool> r);

  // ---- models (turtle_models.cpp) ----
  Status LoadModel(const std::string& name);
  void ApplyModel(const std::string& name, std::shared_ptr<TurtleModel> model);
  Status ResetModel();
  void ClearModel();
  Status CreateModelFromCommands(TurtleTrack commands, const std::string& name);
  Status CreateModelFromTag(const std::string& tagName, const std::string& name);
  void PublishModel(const std::string& name, const std::shared_ptr<TurtleModel>& model);
  void ClearPreModel();
  void SetPreModelRender(bool b) { PreModelRender = b; }
  bool ShouldPreModelRender() const { return PreModelRender; }
  void SetModelOrigin() { AddCommand(TURTLE_SETMODELORIGIN, 0, 0); }
  void GoModelOrigin() { AddCommand(TURTLE_MODELORIGIN, 0, 0); }
  void SetModelScale(double scale) { AddCommand(TURTLE_SCALE, static_cast<float>(scale), 0); }
  void SetSpheroidAxis(int64_t axis) {
    AddCommand(TURTLE_SPHEROID_AXIS, 0, static_cast<int32_t>(static_cast<int32_t>(axis) % 2));
  }

  // ---- render pass (render_pass.cpp) ----
  // The turtle pass: replays the new commands, redraws the figure and publishes what changed.
  // ---- recorders (turtle_recorders.cpp): each appends one command and returns ----
  void Forward(float a) { AddCommand(TURTLE_FD, a, 0); }
  void Backward(float a) { AddCommand(TURTLE_BK, a, 0); }
  void Up(float a) { AddCommand(TURTLE_UP, a, 0); }
  void Down(float a) { AddCommand(TURTLE_DN, a, 0); }
  void Left(float a) { AddCommand(TURTLE_LT, a, 0); }
  void Right(float a) { AddCommand(TURTLE_RT, a, 0); }
  void RollLeft(float a) { AddCommand(TURTLE_RL, a, 0); }
  void RollRight(float a) { AddCommand(TURTLE_RR, a, 0); }
  void Raise(float a) { AddCommand(TURTLE_RAISE, a, 0); }
  void Lower(float a) { AddCommand(TURTLE_LOWER, a, 0); }
  void ShuffleLeft(float a) { AddCommand(TURTLE_SHUFFLE_LEFT, a, 0); }
  void ShuffleRight(float a) { AddCommand(TURTLE_SHUFFLE_RIGHT, a, 0); }
  void Rope(float a) { AddCommand(TURTLE_ROPE, a, 0); }
  void Mark(float a) { AddCommand(TURTLE_MARK, a, 0); }
  void Line(float a) { AddCommand(TURTLE_LINE, a, 0); }
  void Jump(float a) { AddCommand(TURTLE_JUMP, a, 0); }
  void PosX(float v) { AddCommand(TURTLE_POSX, v, 0); }
  void PosY(float v) { AddCommand(TURTLE_POSY, v, 0); }
  void PosZ(float v) { AddCommand(TURTLE_POSZ, v, 0); }
  void SetH(float v) { AddCommand(TURTLE_HEADING, v, 0); }
  void SetHWorld(float v) { AddCommand(TURTLE_HEADING_WORLD, v, 0); }
  void OrbitLeftRight(float x) { AddCommand(TURTLE_OLR, x, 0); }
  void OrbitUpDown(float x) { AddCommand(TURTLE_OUD, x, 0); }
  void PullInOut(float x) { AddCommand(TURTLE_PULL_IO, x, 0); }
  void ZoomInOut(float x) { AddCommand(TURTLE_ZOOM_IO, x, 0); }
  void SetZoom(float x) { AddCommand(TURTLE_SET_ZOOM, x, 0); }
  void DoHome() { AddCommand(TURTLE_HOME, 0, 0); }
  void SetShow() { AddCommand(TURTLE_SHOW, 0, 0); }
  void SetHide() { AddCommand(TURTLE_HIDE, 0, 0); }
  void SetPenDown() { AddCommand(TURTLE_PENDOWN, 0, 0); }
  void SetPenUp() { AddCommand(TURTLE_PENUP, 0, 0); }
  void ClearFrag() { AddCommand(TURTLE_CLEAR_FRAG, 0, 0); }
  void SwapColors() { AddCommand(TURTLE_SWAP_COLORS, 0, 0); }
  void StartMark() { AddCommand(TURTLE_STARTMARK, 0, 0); }
  void EndMark() { AddCommand(TURTLE_ENDMARK, 0, 0); }
  void StartRope() { AddCommand(TURTLE_STARTROPE, 0, 0); }
  void EndRope() { AddCommand(TURTLE_ENDROPE, 0, 0); }
  void StartPoints() { AddCommand(TURTLE_START_POINTS, 0, 0); }
  void EndPoints() { AddCommand(TURTLE_END_POINTS, 0, 0); }
  void FragmentLast3() { AddCommand(TURTLE_FRAG, 0, 0); }
  void FragmentPin3() { AddCommand(TURTLE_PINFRAG, 0, 0); }
  void FragmentLast3D(double depth) { AddCommand(TURTLE_SHARD, static_cast<float>(depth), 0); }
  void FragmentPin3D(double depth) { AddCommand(TURTLE_PINSHARD, static_cast<float>(depth), 0); }
  void SetPenColor(int32_t cval) { AddCommand(TURTLE_PENCOL, 0, cval); }
  void SetFillColor(int32_t cval) { AddCommand(TURTLE_FILLCOL, 0, cval); }
  void SetPenOpacity(int32_t cval) { AddCommand(TURTLE_PENOPACITY, 0, cval); }
  void SetFillOpacity(int32_t cval) { AddCommand(TURTLE_FILLOPACITY, 0, cval); }
  void Glyph(int32_t ch) { AddCommand(TURTLE_GLYPH, 0, ch); }
  void GlyphFace(int64_t v) { AddCommand(TURTLE_GLYPH_FONT, 0, static_cast<int32_t>(v)); }
  void GlyphFilled(int64_t v) { AddCommand(TURTLE_GLYPH_FILLED, 0, static_cast<int32_t>(v)); }
  void GlyphColor(int64_t v) { AddCommand(TURTLE_GLYPH_COLOR, 0, static_cast<int32_t>(v)); }
  void GlyphSize(float v) { AddCommand(TURTLE_GLYPH_SIZE, v, 0); }
  void GlyphStretch(float v) { AddCommand(TURTLE_GLYPH_STRETCH, v, 0); }
  void GlyphDepth(float v) { AddCommand(TURTLE_GLYPH_DEPTH, v, 0); }
  void SetSphereIters(int64_t i);
  void SetMultiColor(bool on) { AddCommand(TURTLE_MULTICOLOR, 0, on ? 1 : 0); }
  void SetPenWidth(float f);
  void SetPenWidths(double f1, double f2);
  void SetPenShade(int32_t cval);
  void SetFillShade(int32_t cval);
  // The fill shade, then the pen shade; only the first carries the pending context.
  void SetShade(int32_t cval);
  void Circle(float r, bool solid) { AddCommand(solid ? TURTLE_CIRCLE : TURTLE_LINECIRCLE, r, 0); }
  void Ellipse(double r1, double r2, bool solid) {
    AddCommandV(solid ? TURTLE_ELLIPSE : TURTLE_LINEELLIPSE, {r1, r2, 0});
  }
  void Triangle(float a1, float a2, bool solid) {
    AddCommandV(solid ? TURTLE_TRIANGLE : TURTLE_LINETRIANGLE, {a1, a2, 0});
  }
  void Sphere(float r, float s, bool /*solid*/) { AddCommandV(TURTLE_SPHERE, {r, s, 0}); }
  void Poly(float size, float sides, bool solid) {
    AddCommandV(solid ? TURTLE_POLY : TURTLE_LINEPOLY, {size, sides, 1});
  }
  // Nothing when size is 0; a sizeh of 0 means sizeh = size.
  void PolyOval(float size, float sizeh, float sides, bool solid);
  void Polyhedron(float size, float sides, float skew, bool /*solid*/) {
    AddCommandV(TURTLE_POLYHEDRON, {size, sides, skew});
  }
  void IsoTriangle(double halfWidth, double height, double skew, bool solid) {
    AddCommandV(solid ? TURTLE_ISO : TURTLE_LINE_ISO, {halfWidth, height, skew});
  }
  void Rhombus(double halfWidth, double height) {
    AddCommandV(TURTLE_RHOMBUS, {halfWidth, height, 0});
  }
  void Tent(double w, double h, double d, bool solid) {
    AddCommandV(solid ? TURTLE_TENT : TURTLE_LINE_TENT, {w, h, d});
  }
  void Prism(double w, double h, double d, bool solid) {
    AddCommandV(solid ? TURTLE_PRISM : TURTLE_LINE_PRISM, {w, h, d});
  }
  void Trapezoid(double x, double y, double ratio, bool solid) {
    AddCommandV(solid ? TURTLE_TRAPEZOID : TURTLE_LINETRAPEZOID, {x, y, ratio});
  }
  void SkewRect(double x, double y, double angle, bool solid) {
    AddCommandV(solid ? TURTLE_SKEWQUAD : TURTLE_LINESKEWQUAD, {x, y, angle});
  }
  void TearDrop(double radius, double sides) { AddCommandV(TURTLE_TEARDROP, {radius, sides, 0}); }
  void Arc(float r, float angle, float fullAngle, float dir, bool solid, int64_t segments);
  void Pyramid(float width, float height, float depth, float anglew, float angled, bool solid);
  void SkewTrapezoid(double x, double y, double ratio, double angle, bool solid);
  // The three voxeloids record nothing unless solid.
  void Trapevoxeloid(double x, double y, double z, double ratiow, double ratiod, bool solid);
  void SkewVoxeloid(double x, double y, double z, double ratiow, double ratiod, bool solid);
  void SkewTrapeVoxeloid(double x, double y, double z, double ratiow, double ratiod, double anglew,
                         double angled, bool solid);
  void Cylinder(double radius, double length, double sides, double stretch);
  void Tube(double radius, double length, double sides, double stretch);
  void DuoTube(double radius, double length, double sides, double stretch1, double stretch2,
               bool capped);
  void Cone(double radius, double radius2, double length, double sides, double actualSides,
            double stretch);
  void Funnel(double radius, double radius2, double length, double sides, double actualSides,
              double stretch);
  void DuoCone(double radius, double radius2, double length, double sides, double actualSides,
               double stretch1, double stretch2);
  void DuoFunnel(double radius, double radius2, double length, double sides, double actualSides,
                 double stretch1, double stretch2);
  void Slice(double radius, double length, double sides, double angle, double stretch);
  void PipeSlice(double radius, double length, double sides, double angle, double stretch);
  // A sidesCutoff of 0 means sidesCutoff = sides.
  void Torus(double radius, double radius2, double rings, double sides, double sidesCutoff,
             double rStart, double rEnd, bool pipe, double zStretch);
  void Hemisphere(double radius, double sectors, double stacks, double stretch, bool capped);
  void StackSphere(double radius, double sectors, double stacks, double stretch, double stretchAxis,
                   double actualSectors, bool capped);
  void StackSphereSectors(double radius, double sectors, double stacks, double stretch,
                          double stretchAxis, double minSector, double maxSector, bool capped);
  void AmigaBall(double radius, double sectors, double stacks, double stretch, double stretchAxis);
  void Ring(double radiusInner, double radiusOuter, double segments, double startAngle,
            double endAngle, double stretch);
  void Roller(double radiusInner, double radiusOuter, double segments, double angle, double stretch,
              double length);
  void CropSphere(double radius, double sectors, double stacks, double min, double max,
                  double stretch, double actualSectors, bool capped);
  void CropSphereSectors(double radius, double sectors, double stacks, double min, double max,
                         double stretch, double minSect, double maxSect, bool capped);
  // A filled cube or quad carries the speckle settings and, when speckling is on, its texture.
  void Cube(const VideoPalette& palette, float x, float y, float z, bool solid, bool cx, bool cy,
            bool cz);
  void Quad(const VideoPalette& palette, float x, float y, bool solid, bool cx, bool cy);
  void CQuad(const VideoPalette& palette, const Vec3& center, double w, double h, const Vec3& xaxis,
             const Vec3& yaxis);
  // New speckle settings of a shape w by h, or none when speckle is off.
  std::shared_ptr<SpeckleSettings> GetSpeckleSettings(double w, double h,
                                                      std::vector<double> dims) const;

  // ---- settings that record nothing ----
  void SetFluid(bool on);
  void SetFluidInterval(int64_t ms) { GradualWait = std::chrono::milliseconds(ms); }
  void SetNoDraw(bool on);
  bool IsNoDraw() const { return NoDraw; }

  // ---- pen colour readers: the last rendered pen state ----
  int32_t GetPenColor() const { return static_cast<int32_t>(LastPenState.PenColor & 0xFFFF); }
  int32_t GetFillColor() const { return static_cast<int32_t>(LastPenState.FillColor & 0xFFFF); }
  int32_t GetPenShade() const { return ShadeOf(LastPenState.PenColor); }
  int32_t GetFillShade() const { return ShadeOf(LastPenState.FillColor); }
  int32_t GetPenOpacity() const { return static_cast<int32_t>(LastPenState.PenColor >> 24); }
  int32_t GetFillOpacity() const { return static_cast<int32_t>(LastPenState.FillColor >> 24); }
  static int32_t ShadeOf(uint32_t word);

  // The parent turtle: itself when it names none or itself, else the world's live turtle of
  // that name ("no such turtle").
  Result<std::shared_ptr<Turtle>> GetParent();

  // ---- single commands, for callers that must withdraw exactly what they recorded ----
  TurtleCommandPtr RecordCommand(TurtleCommandType ct, float f, int32_t i);
  TurtleCommandPtr RecordCommandP(TurtleCommandType ct, const std::vector<Vec3>& v) {
    return AddCommandP(ct, v);
  }
  // Sets the float (or the point coordinate) of this very command when it is still the last of
  // the track; false otherwise.
  bool AdjustCommandF(const TurtleCommandPtr& c, float f);
  bool AdjustCommandP(const TurtleCommandPtr& c, std::vector<Vec3> v);
  // Removes this very command from the track (wherever it stands) and marks a full render;
  // false when the track no longer holds it.
  bool WithdrawCommand(const TurtleCommandPtr& c);

  // ---- render seams ----
  // Replays the track from the render cursor and copies the result into the snapshots.
  Status render();
  Status Render() { return render(); }
  // Renders through the world when the turtle has one (answering its own pass's error), else on
  // its own.
  Status Publish();
  // Whether the render of the motion commands recorded last may wait for a later pass
  // (render_wait.h): the turtle is no camera, light, missile or figure with a model of its own,
  // nothing is tied to it, its moves cannot be refused or fail, and at most waiting + 1 of its
  // commands are unrendered. A wait already under way (waiting > 0) checks the count alone.
  // Takes tm.
  bool RenderMayWait(size_t waiting);
  // Whether at most waiting + 1 commands are unrendered; tm is held.
  bool WaitOnlyUnrendered(size_t waiting) const;
  // Draws every dot as a sphere of DotSize (raised to 1) in its colour; the render pass calls it
  // with tm held.
  void DrawDots();

  // ---- dots (turtle_dots.cpp) ----
  // Places a dot at the point in the rendered pen colour (recolouring a dot already there) and
  // records it as a TURTLE_NOP whose statement is [dot [x y z]]; takes tm.
  void Dot(double x, double y, double z);
  // The dot product, so that member code reaching for the vector helper by its plain name still
  // finds it beside the dot recorder.
  static double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }

  // ---- hatching (turtle_hatch.cpp) ----
  // Whether hatching is blocked neither for all turtles, nor for this name or its parent's.
  bool CanIHatch();
  // A child of this turtle from the state (which is marked hidden), named ".<base>_<n>" after
  // this turtle's raised HatchCount and recorded with top as its parent; its track ends in the
  // state command. None when this turtle is deleted, may not hatch, its world makes no turtle or
  // the wait for a hatch permit ends on stop or on InterruptHatchWaits.
  std::shared_ptr<Turtle> DelayedHatch(const std::shared_ptr<TurtleBackupState>& state,
                                       const std::string& base, const std::string& top,
                                       std::stop_token stop = {});
  // The whole track, leaving one untagged hide command in its place.
  TurtleTrack TakeTrack();
  // Appends the commands between a save and a restore, tagged with the current tag.
  void MergeTrackFront(const TurtleTrack& commands);

  // ---- messages, hatch counts, colours (turtle_messages.cpp) ----
  // A marco from A to B puts A in B's Marcos and B in A's Polos; a polo from B to A takes them
  // out. Each table is touched under its own turtle's tm only, never two turtles' at once.
  // False when the target is no turtle of this turtle's world.
  bool SendMarco(const std::string& tgt);
  void RecvMarco(const std::string& src);
  bool HasMarcos();
  std::vector<std::string> GetMarcos();  // sorted
  std::vector<std::string> GetPolos();   // sorted
  // Whether this turtle still waits for the target's answer; a wait on a turtle that is gone is
  // dropped.
  bool WaitingOnPolo(const std::string& tgt);
  bool WaitingOnPolos();
  void SendPolo(const std::string& tgt);
  void SendAllPolos();
  void RecvPolo(const std::string& src);
  void ClearMarcoPolos();

  // Admits one hatchling and counts it when CanHatch; otherwise polls every 5 ms, holding the
  // admission lock, until a place frees (true), stop answers true or the limit passes (false).
  // Without a stop function the limit is kHatchWaitLimit at most, so no wait is endless.
  bool AllowHatch(const std::function<bool()>& stop,
                  std::optional<std::chrono::milliseconds> limit = {});
  void IncHatchlings();
  // MaxHatchlings below 1 is no limit, here and in AllowHatch.
  bool CanHatch();
  void DecHatchlings();

  // Records a palette definition; "Color index should be between 0 and <size - 1>" outside.
  Status DefineColor(int64_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // The statement the next recorded command carries.
  void SetPendingContext(std::shared_ptr<TokenList> list);
  // Runs f holding tm (released however f ends); f must record nothing on this turtle.
  void DoWithLock(const std::function<void()>& f);

  // ---- publication (turtle_publication.cpp) ----
  void SendSyncTrack();
  void ForceStatePacket(const TurtleOrientationState& o, double scale);
  JSStreamTurtlePositionState GetTurtlePositionState(const TurtleOrientationState& o) const;
  JSStreamTurtleOrientationState GetTurtleOrientationState(const TurtleOrientationState& o,
                                                           double scale) const;
  JSStreamTurtleAdditionalState GetTurtleAdditionalState(const TurtleOrientationState& o) const;

  // ---- light and camera (turtle_light_camera.cpp) ----
  void LightUpdate(bool force) { lightUpdate(LastOrientation, force); }
  void lightUpdate(const TurtleOrientationState& pose, bool force);
  void CameraUpdate() { cameraUpdate(*this); }
  void cameraUpdate(TurtleOrientationState pose);
  void SetHoldRender(bool b);
  // The eye point of the last rendered pose, of the current pose, and of a given pose; the last
  // is the pose's position for a turtle that is not a camera.
  Vec3 GetBackprojectedPos() const;
  Vec3 GetBackprojectedPosRealTime() const;
  Vec3 GetBackprojectedPosRel(const TurtleOrientationState& ref, const Vec3& adjust,
                              double length) const;

  // ---- camera view (turtle_camera_view.cpp) ----
  // Window coordinates of a world point seen from the eye point towards the anchor, through the
  // window's field of view, the camera defaults' planes and the turtle's zoom; and the inverse,
  // (0, 0, 0) when the matrices do not invert.
  Vec3 GetScreenPosition(const Vec3& point) const;
  Vec3 GetWorldPosition(const Vec3& point) const;
  // In front of the eye and inside the window with a 10 % margin.
  bool CameraCanSeePoint(const Vec3& point) const;
  void SetBackProjectAdjust(double x, double y, double z);
  void SetBackProjectLength(double f);
  void SetFOV(double f);
  void SetNear(double f);
  void SetFar(double f);
  void SetStealth(bool on) { Stealth = on; }
  bool IsStealth() const { return Stealth; }
  void SetAttenuate(bool on) { Attenuate = on; }
  void UpdateArrow(double distance, double size, uint32_t color, bool enabled);
  void BuildArrow();
  // Records a camera step (a TurtleCameraCommand code) with its value on the track.
  void AddCamCommand(int32_t cmd, float v) { AddCommand(TURTLE_CAMERA, v, cmd); }
  void Billboard(uint32_t textId, std::shared_ptr<accelimage::RGBAImage> image, double x, double y);
  void BillboardWGL(const std::string& texImg, std::shared_ptr<accelimage::RGBAImage> image,
                    double x, double y);

  // ---- recorded statements (render_bookkeeping.cpp) ----
  int64_t TrackSize();
  // The statement of the index-th latest command that has one (1: the latest); none outside.
  std::shared_ptr<TokenList> TrackLatestItem(int64_t index);
  // A copy of Reference taken under tm.
  TurtleBackupState GetLockedState();

  // ---- orientation (replay side: no lock) ----
  void RotateAxis(double a, const Vec3& axis);
  void RotateLR(double angle);
  void RotateUD(double angle);
  void RotateRoll(double angle);
  void RotateLRC(double angle);
  void RotateUDC(double angle);
  void RotateRollC(double angle);
  void rotateAroundOriginByQuat(const Vec3& origin, const Quat& quat);
  void InternalSetHeading(float f);
  void InternalSetPitch(float f);
  void InternalSetRoll(float f);
  void InternalSetSpecOrientation(const Vec3& v);
  Vec3 GetSpecOrientation() const;
  void SetPitchHeadingRoll(double p, double h, double r);
  void SetOrientation(const Vec3& fwd, const Vec3& up, const Vec3& right);
  void SetBaseOrientation(const Vec3& fwd, const Vec3& up, const Vec3& right);
  double GetWorldHeading() const;
  double GetWorldPitch() const;
  double GetWorldRoll() const;
  double GetWorldHeadingC() const;
  double GetWorldPitchC() const;
  double GetWorldRollC() const;
  // Brings Heading, Pitch and Roll each into 0 <= a < 360.
  void Clamp();
  // (x, y, z, w) of the turn by Roll about ViewDir.
  std::array<float, 4> GetQuat() const;
  Vec3 RotateArb(const Vec3& p, const Vec3& zeroAdjust, const Vec3& axis, double a) const;
  Vec3 GetRotateArbAdjust(const Vec3& p, const Vec3& zeroAdjust, const Vec3& axis, double a) const;

  // ---- orientation (recording and view vectors: take tm) ----
  void SetViewVectors(const Vec3& fwd, const Vec3& up, const Vec3& right);
  void ClearViewVectors();
  void SetPitch(float a) { AddCommand(TURTLE_PITCH, a, 0); }
  void SetRoll(float a) { AddCommand(TURTLE_ROLL, a, 0); }
  void SetPitchW(float a) { AddCommand(TURTLE_PITCH_WORLD, a, 0); }
  void SetRollW(float a) { AddCommand(TURTLE_ROLL_WORLD, a, 0); }
  void ZeroHeading() { AddCommand(TURTLE_ZERO_HEADING, 0, 0); }
  void ZeroPitch() { AddCommand(TURTLE_ZERO_PITCH, 0, 0); }
  void ZeroRoll() { AddCommand(TURTLE_ZERO_ROLL, 0, 0); }
  void SetPHR(const Vec3& v) { AddCommandV(TURTLE_SPHR, v); }
  void SetSpecOrientation(const Vec3& v) { AddCommandV(TURTLE_SPEC_ORIENTATION, v); }
  void SetVectorOrientations(const Vec3& fwd, const Vec3& up, const Vec3& right) {
    AddCommandP(TURTLE_SORI, {fwd, up, right});
  }
  TurtleTrack Undo() { return RemoveCommands(1); }

  // ---- bounds and the turtle frame ----
  // origin + a·right + b·forward - c·up for relative (a, b, c).
  Vec3 GetRelativePointCustom(const Vec3& origin, const Vec3& relative) const;
  Vec3 GetRelativePoint(const Vec3& relative) const;
  Vec3 GetRelativePointAxis(const Vec3& origin, const Vec3& axis, double size) const;
  // The four floats of a colour word from the turtle's palette.
  FloatArray ColorOf(uint32_t word) const;
  // A pen line from a to b in the pen colour (the fill colour second when multi-coloured).
  VectorPtr NewLine(const Vec3& a, const Vec3& b) const;
  // A pen cylinder from a to b (none when they coincide); keeps the rope joint fields.
  VectorPtr NewCylinder(const Vec3& a, const Vec3& b);
  // Whether a point lies inside the radial bound (when used) or the box.
  bool InsideLimits(const Vec3& p) const;
  void SetBoundsMode(TurtleBoundsMode b) {
    AddCommand(TURTLE_BOUNDS_MODE, 0, static_cast<int32_t>(b));
  }
  void SetBounds(double x1, double y1, double z1, double x2, double y2, double z2) {
    AddCommandP(TURTLE_BOUNDS, {{x1, y1, z1}, {x2, y2, z2}});
  }
  void SetBoundsRadius(double r) { AddCommand(TURTLE_BOUNDS_RADIAL, static_cast<float>(r), 0); }
  void SetBarriers(std::vector<std::shared_ptr<BoundingCube>> b) {
    AddCommandB(TURTLE_BARRIERS, std::move(b));
  }
  void SetEnclosure(double x, double y, double z, double a, double b, double c) {
    AddCommandP(TURTLE_ENCLOSE, {{x, y, z}, {a, b, c}});
  }
  void ClearEnclosure() { AddCommand(TURTLE_NOENCLOSE, 0, 0); }
  void CreateJail(double x1, double y1, double z1, double x2, double y2, double z2) {
    Jail = NewBoundingCube(x1, y1, z1, x2, y2, z2);
  }
  void RemoveJail() { Jail.reset(); }
  void SetBoundsInternal(double x1, double y1, double x2, double y2) {
    Bx1 = x1, By1 = y1, Bx2 = x2, By2 = y2;
  }
  std::array<double, 6> GetBounds() const {
    const auto& b = LastBoundsState;
    return {b.Bx1, b.By1, b.Bz1, b.Bx2, b.By2, b.Bz2};
  }
  const std::vector<std::shared_ptr<BoundingCube>>& GetBarriers() const { return Barriers; }
  // The effect of a replayed bounds command (BOUNDS, BOUNDS_MODE, BOUNDS_RADIAL, BARRIERS,
  // ENCLOSE, NOENCLOSE; JAIL and NOJAIL change nothing). False for other kinds.
  bool ApplyBoundsCommand(const TurtleCommand& c);

  // ---- bounds walks (replay side: no lock; they neither move the turtle nor append) ----
  // Wraps at the bounds box or sphere; mode 1 makes cylinders, else lines.
  WalkResult GetRelativePointWithWrap(const Vec3& dir, double dist, int mode);
  // Reflects at the bounds box; lines.
  WalkResult GetRelativePointWithBounce(Vec3 dir, double dist);
  // Wraps inside the enclosure; r is a turtle-frame offset as for GetRelativePointCustom.
  WalkResult GetRelativePointWithWrap3D(const Vec3& r);

  // ---- moving (replay side: no lock) ----
  // Moves along axis 0 (right), 2 (down) or any other (forward), with bounds and drawing.
  Status Move(double amount, int axis);
  // Moves to the point with bounds and drawing; the axis code changes nothing.
  Status SetPos(double x, double y, double z, int axis);
  // To the home position (a refusal is ignored) and the home orientation.
  void Home();
  // Whether the turtle stands inside its limits (a face counts as outside).
  bool BoundsOk() const;
  // Whether a move draws: pen down, not simulated, drawing not suppressed.
  bool Draws() const;

  // ---- shapes (replay side: no lock; nothing is appended while DryRun is set) ----
  // Box and pyramid corners in world coordinates, built from the working pose.
  std::array<Vec3, 8> GetCubePoints(const Vec3& size, double ratiow, double ratiod, bool cx,
                                    bool cy, bool cz) const;
  std::array<Vec3, 8> GetCubePointsSkewed(const Vec3& size, double anglew, double angled) const;
  std::array<Vec3, 8> GetCubePointsTrapeSkewed(const Vec3& size, double ratiow, double ratiod,
                                               double anglew, double angled) const;
  std::array<Vec3, 5> GetPyramidPoints(double width, double height, double depth, double anglew,
                                       double angled) const;
  Status DrawFrag(const std::vector<Vec3>& points, VectorType vt, uint32_t c);
  Status DrawFatFrag(const std::vector<Vec3>& points, VectorType vt, uint32_t c);
  Status DrawTriangle(double amount1, double amount2, VectorType vt, uint32_t c);
  Status DrawIso(const Vec3& a, VectorType vt, uint32_t c);
  Status DrawRhombus(const Vec3& a, VectorType vt, uint32_t c);
  Status DrawTent(const Vec3& a, VectorType vt, uint32_t c);
  Status DrawPrism(const Vec3& a, VectorType vt, uint32_t c);
  Status DrawQuad(double x, double y, VectorType k, uint32_t c, uint32_t cc);
  Status DrawQuadTex(double x, double y, VectorType k, uint32_t c, std::shared_ptr<TextureInfo> tex,
                     std::shared_ptr<SpeckleSettings> spec, uint32_t cc);
  Status DrawQuadCustom(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                        VectorType k, uint32_t c1, uint32_t c2);
  Status DrawTrapezoid(double x, double y, double ratio, VectorType k, uint32_t c);
  Status DrawSkewQuad(double x, double y, double angle, VectorType k, uint32_t c);
  Status DrawSkewTrapezoid(double x, double y, double ratio, double angle, VectorType k,
                           uint32_t c);
  Status DrawPyramid(double width, double height, double depth, double anglew, double angled,
                     VectorType k, uint32_t c);
  Status DrawCube(double x, double y, double z, VectorType k, uint32_t c,
                  std::shared_ptr<TextureInfo> tex = nullptr,
                  std::shared_ptr<SpeckleSettings> spec = nullptr, bool cx = false, bool cy = false,
                  bool cz = false);
  Status DrawTrapevoxeloid(double x, double y, double z, double ratiow, double ratiod, VectorType k,
                           uint32_t c);
  Status DrawSkewVoxeloid(double x, double y, double z, double anglew, double angled, VectorType k,
                          uint32_t c);
  Status DrawSkewTrapeVoxeloid(double x, double y, double z, double ratiow, double ratiod,
                               double anglew, double angled, VectorType k, uint32_t c);
  // Round solids: one vector of the frame and the shape's parameters each (the roller four).
  Status DrawSphere(double r, double s, VectorType k, uint32_t c);
  Status DrawCylinder(double radius, double sides, double length, double stretch1, double stretch2,
                      VectorType k, uint32_t c);
  Status DrawSlice(double radius, double sides, double length, float angle, double stretch,
                   VectorType k, uint32_t c);
  Status DrawCone(double radius, double radius2, double sides, double length, double actualSides,
                  double stretch1, double stretch2, VectorType k, uint32_t c);
  Status DrawTorus(double radius, double radius2, double sides, double rings, float sidesCutoff,
                   float rStart, float rEnd, float zStretch, VectorType k, uint32_t c, double dir);
  Status DrawHemisphere(double radius, double sectors, double stacks, double min, double max,
                        double stretch, double stretchAxis, double actualSectors, VectorType k,
                        uint32_t c, uint32_t c2, bool capped, double minSect, double maxSect);
  Status DrawRing(double radiusInner, double radiusOuter, double sectors, float startAngle,
                  float endAngle, VectorType k, uint32_t c, float stretch);
  Status DrawRoller(double radiusInner, double radiusOuter, double sectors, float angle, uint32_t c,
                    float stretch, double length);
  Status DrawPoly(double size, double sides, double skew, VectorType k, uint32_t c);
  Status DrawCircle(double r1, double r2, VectorType k, uint32_t c);
  // Arcs, marks and ropes.
  Status DrawArc(double r, double a, double dir, double fullAngle, VectorType kind, uint32_t c,
                 bool repos, int64_t segments);
  Status DrawArcMark(double r, double a, double dir, double fullAngle, VectorType kind, uint32_t c,
                     bool repos);
  Status DrawArcRope(double r, double a, double dir, double fullAngle, VectorType kind, uint32_t c,
                     bool repos, double width, int64_t segments);
  void DrawArcRepos(double r, double a, double dir);
  void MarkLineTo(double x1, double y1, double z1, double x2, double y2, double z2);
  Vec3 CylinderLineTo(double l, double width, int64_t numsides, double ud, double lr, bool skip,
                      TurtleCommandType tc);
  void ArcRepos(float r, float angle, float fullAngle, float dir, bool solid, int64_t segments);
  void ArcReposMark(float r, float angle, float fullAngle, float dir);
  // Glyphs, labels and grids.
  Result<std::shared_ptr<settings::DecalFont>> GetFont();
  Status DrawGlyph(double fontsize, uint32_t ch, uint32_t c);
  Status DrawLabel(double fontsize, const std::string& lbl, uint32_t c);
  void DrawGrid(const TurtleGrid& grid, const Vec3& size);
  TurtleTrack GridToTrack(const TurtleGrid& grid, const Vec3& size) const;
  void PlaceGridWithSize(const std::string& name, const Vec3& size);
  void DeleteGrid(const std::string& name);
  // Speckles: the grid as the current pattern, and the recorders of the speckle settings.
  Status SetSpeckleGridInline(const std::string& name);
  Status SetSpeckleGrid(const std::string& name);
  void SetSpeckleEnabled(bool on);
  void SetSpeckleStyle(TurtleSpeckleStyle style);
  void SetSpeckleSize(float size);
  void SetSpeckleColors(std::vector<int64_t> colours);

  // ---- orbits and aiming (replay side: no lock) ----
  // Orbits about the anchor; false when a fence or the move refused it (nothing changed then).
  bool OrbitLR(double angle);
  bool OrbitUD(double angle);
  bool OrbitCustom(double angle, const Vec3& custom);
  void OrbitRT(double theta);
  void OrbitLT(double theta);
  void OrbitUP(double theta);
  void OrbitDN(double theta);
  void ArcLR(double angle);
  void ArcUD(double angle);
  void ArcLRC(double angle);
  void ArcUDC(double angle);
  void LookAtWithPositionUpDir();
  bool IsLookingAt(const Vec3& point, double angle) const;
  double GetAnchorDist() const;
  std::vector<VectorPtr> GetVectors() const;
  std::vector<VectorPtr> GetVectorsWithout() const;
  // ---- orbit recorders (take tm) ----
  // False, and nothing recorded, for an axis without a direction.
  bool Spin(const Vec3& vec, double angle);
  void OrbitVec(float amt, const Vec3& v);
  void SetOrbitDistance(double f);
  void Fixate(const std::string& src, const Vec3& pos);

  // ---- replay (the caller holds tm) ----
  // Replays the commands onto the turtle; isTurtle selects marker mode.
  Status RenderCommands(const TurtleTrack& commands, bool isTurtle, double modelScale);

  // ---- dry run (takes tm) ----
  SimulationResult SimulateCommandEval(const TurtleCommand& cmd);
  SimulationResult SimulateForward(float a) { return SimulateF(TURTLE_FD, a); }
  SimulationResult SimulateBackward(float a) { return SimulateF(TURTLE_BK, a); }
  SimulationResult SimulateRaise(float a) { return SimulateF(TURTLE_RAISE, a); }
  SimulationResult SimulateLower(float a) { return SimulateF(TURTLE_LOWER, a); }
  SimulationResult SimulateShuffleLeft(float a) { return SimulateF(TURTLE_SHUFFLE_LEFT, a); }
  SimulationResult SimulateShuffleRight(float a) { return SimulateF(TURTLE_SHUFFLE_RIGHT, a); }
  SimulationResult SimulateOrbitLeftRight(float a) { return SimulateF(TURTLE_OLR, a); }
  SimulationResult SimulateOrbitUpDown(float a) { return SimulateF(TURTLE_OUD, a); }
  SimulationResult SimulatePullInOut(float a) { return SimulateF(TURTLE_PULL_IO, a); }
  SimulationResult SimulateSetPos(const Vec3& v) { return SimulateAddCommandV(TURTLE_SPOS, v); }
  SimulationResult SimulateDoHome() { return SimulateAddCommand(TURTLE_HOME, 0, 0); }
  SimulationResult SimulateAddCommand(TurtleCommandType kind, float f, int32_t i);
  SimulationResult SimulateAddCommandV(TurtleCommandType kind, const Vec3& v);

  // ---- movement checks ----
  // Shifts a new position into LastPoints; in point mode captures it.
  void CheckMovement();
  void LogPinMovement();
  // Records a pin and publishes the turtle.
  void Pin();
  // Lets the camera that follows this turtle react (after the pass, when called from a replay).
  void CheckFollow();
  // (allowed, where the step lands) under the elevation lock.
  std::pair<bool, Vec3> CanMoveWithElevationLock(const Vec3& oldPos, const Vec3& newPos);
  // Runs the move, then fits its end onto the terrain or refuses it.
  std::pair<bool, std::optional<Error>> DoWithElevationConstraint(
      const std::function<Status()>& action);
  void SetTether(bool b) { AddCommand(TURTLE_SET_TETHER, 0, b ? 1 : 0); }
  void SetFixate(bool b) { AddCommand(TURTLE_SET_FIXATE, 0, b ? 1 : 0); }
  // Puts the turtle onto its space's terrain when the terrain has a height under it.
  void PlaceOnTerrain();

  // ---- home and terrain recorders ----
  void SetHome(double x, double y, double z) {
    AddCommandV(TURTLE_SETHOME, {x, y, z});
    ForceSync = true;
  }
  void SetHomeVectors(const Vec3& fwd, const Vec3& up, const Vec3& right) {
    AddCommandP(TURTLE_SETHOMEORIENTATION, {fwd, up, right});
    ForceSync = true;
  }
  void MoveRelative(double dist, double rt, double up) {
    AddCommandP(TURTLE_MOVE_REL, {{rt, up, 0}, {dist, 0, 0}});
  }
  void SetElevationLock(bool on) {
    AddCommand(TURTLE_SET_ELEVATIONLOCK, on ? 1.0f : 0.0f, on ? 1 : 0);
  }
  void SetElevationSnapToGrid(bool on) {
    AddCommand(TURTLE_SET_ELEVATIONSNAP, on ? 1.0f : 0.0f, on ? 1 : 0);
  }
  void SetElevationLockMax(float f) { AddCommand(TURTLE_SET_ELEVATIONLOCK_MAX, f, 0); }
  void SetElevationLockMode(ElevationLockMode m, double diameter, const Vec3& p1, const Vec3& p2) {
    AddCommand(TURTLE_SET_ELEVATIONLOCK_MODE, 0, static_cast<int32_t>(m));
    if (m == ELMSphere) AddCommand(TURTLE_SET_ELEVATIONLOCK_DIA, static_cast<float>(diameter), 0);
    if (m == ELMVoxel) AddCommandP(TURTLE_SET_ELEVATIONLOCK_BOX, {p1, p2});
  }

  // ---- snapshots ----
  TurtleBackupState GetState() const;
  // GetState written over s, reusing its storage.
  void GetStateInto(TurtleBackupState& s) const;
  void Save();
  void Restore();
  void SetStateNoModel(const TurtleBackupState& state);
  void SetState(const TurtleBackupState& state);
  void SetAttrState(const TurtleBackupState& state);
  TurtleBackupState GetCurrentState() const { return Reference; }

  // ---- relations (turtle_relations.cpp) ----
  // The follower side: tie to a leader (and take its pose at once), or end the tie. A tie of a
  // kind already in force is ended first.
  void Face(const std::shared_ptr<Turtle>& ot);
  void Mimic(const std::shared_ptr<Turtle>& ot);
  void Tandem(const std::shared_ptr<Turtle>& ot, bool x, bool y, bool z);
  void Hover(const std::shared_ptr<Turtle>& ot);
  // Follows ot (camera turtles act on it); none or the turtle itself only ends the follow.
  void SetFollowTurtle(const std::shared_ptr<Turtle>& ot);
  void DisableFacing();
  void DisableMimic();
  void DisableTandem();
  void DisableHover();
  // The leader side, each under tm: a turtle cannot be its own partner.
  Status AddFacingTurtle(const std::shared_ptr<Turtle>& ft);
  Status AddMimicTurtle(const std::shared_ptr<Turtle>& ft);
  Status AddTandemTurtle(const std::shared_ptr<Turtle>& ft);
  Status AddHoverTurtle(const std::shared_ptr<Turtle>& ft);
  void RemoveFacingTurtle(const Turtle& ft);
  void RemoveMimicTurtle(const Turtle& ft);
  void RemoveTandemTurtle(const Turtle& ft);
  void RemoveHoverTurtle(const Turtle& ft);
  void RemoveFacingTurtles();
  // The updates a leader's pass sends; lock false when the caller holds tm.
  void FacePosition(const Vec3& p, bool lock);
  void CopyOrientation(const TurtleOrientationState& p, bool lock);
  void UpdateTandemDelta(const Vec3& delta, bool lock);
  bool UpdateHover(const Vec3& pos, const Vec3& posDelta, const Quat& rd);
  // A camera turtle keeps its leader in view; true when it recorded commands.
  bool UpdateFollow();
  bool IsVisibleTo(Turtle& ct);
  // The pose of the last render, safe to read from any thread.
  TurtleOrientationState LastPose() const;
  // Runs the partner updates the last replay collected; the caller holds no turtle lock.
  void ApplyRelationUpdates();

  // ---- drift, timed animation and gravity (turtle_drift.cpp) ----
  void Drift(double distance, const Vec3& vector);
  SimulationResult SimulateDrift(double distance, const Vec3& vector);
  void ApplyDriftInterval();
  // Switches the timed drift; the loop runs on the turtle's drift thread.
  void SetDrift(bool on);
  void SetDriftRate(double rate);
  // A direction without length keeps the old one.
  void SetDriftDir(double x, double y, double z);
  void SetDriftInterval(std::chrono::nanoseconds interval);
  // Whether the drift loop runs.
  bool DriftRunning();
  // Starts the animation thread, or retunes the running one.
  void StartTimedAnimation(std::chrono::nanoseconds interval, std::vector<std::string> frames);
  void CheckFrame();
  double CalculateAccelFromObject(const Turtle& obj) const;

  // ---- missiles (missiles.cpp) ----
  // Fires a missile from pos along dir and adds it to the turtle's world; the missile is not
  // listed anywhere when the turtle has no world. prepare, when given, finishes the missile
  // (its model frames) before the missile thread can see it.
  std::shared_ptr<Missile> SpawnMissile(const Vec3& dir, std::chrono::nanoseconds expiryTime,
                                        double expiryDistance, double speed, const std::string& cls,
                                        const std::string& model, const Vec3& pos,
                                        const std::function<void(Missile&)>& prepare = nullptr);

 private:
  // Keeps the list as the last one published and sends it (not for "snappy" and "libby").
  void SendSyncList(VectorList list);
  SimulationResult SimulateF(TurtleCommandType kind, float f) {
    return SimulateAddCommand(kind, f, 0);
  }
  // The dry run's replay from the last render's pose, all of it taken back on return; sideCode
  // receives the side code the replay left.
  SimulationResult ReplayDry(const TurtleCommand& cmd, const Vec3& saved, bool lockJudged,
                             int64_t& sideCode);
  void DrawAll(const std::vector<VectorPtr>& vectors);
  // One straight segment by the drawing rule: a cylinder for wide, line-less, STL or multi pens.
  void DrawSegment(const Vec3& a, const Vec3& b);
  // The replay; relate runs the relation step after the loop.
  Status Replay(const TurtleTrack& commands, bool isTurtle, double modelScale, bool relate);
  // Makes a command of kind ct stamped with the tag and, unless ctx is false, the pending
  // context; the caller holds tm.
  TurtleCommandPtr Stamp(TurtleCommandType ct, bool ctx = true);
  CommandBlocks commandBlocks_;  // where Stamp makes its records; guarded by tm
  // Appends under tm and marks the track changed; raises the world's flag when raise is set.
  void Append(TurtleCommandPtr c, bool raise = true);
  void RaiseWorld();
  // A partner update of the last replay, run once tm is released, and the partner it touched.
  struct RelationUpdate {
    std::function<void()> Apply;
    std::shared_ptr<Turtle> Partner;  // rendered afterwards, through the world's partner queue
    bool Always = false;              // rendered even when the turtle has no world
  };
  std::vector<RelationUpdate> relationUpdates_;  // guarded by tm
  // Set under tm while relationUpdates_ holds any, so that a render with none takes tm once.
  std::atomic<bool> relationsQueued_{false};
  // The commands a render pass replays, copied out of the track; kept between passes so that
  // its storage is reused. Guarded by tm and empty outside a pass.
  TurtleTrack passCommands_;
  // Collects the relation step of a replay that ended with the given turn kind; tm is held.
  void RelationStep(bool lastWasTarget);
  // The pose of the last render for other turtles.
  mutable std::mutex poseMu_;
  TurtleOrientationState lastPose_;
  void SetLastPose(const TurtleOrientationState& pose);
  // The drift and animation threads.
  std::shared_ptr<TurtleTimers> timers_;
  TurtleTimers& Timers();
  // Puts the model on (errors ignored) and publishes.
  void ShowFrame(const std::string& model);
};

// A turtle of the name, initialised (InitReset); names beginning "." or "__" take the world's
// oldest pooled record when it has one. The name is trimmed of spaces and carriage returns; an
// empty one aborts with "bad turtle".
std::shared_ptr<Turtle> NewTurtle(std::shared_ptr<VectorTrack> vb,
                                  std::shared_ptr<TurtleWorldHost> buffer, bool light, bool camera,
                                  const std::string& name);

// The template every initialisation starts from (its MaxHatchlings from the settings).
const TurtleFields& PristineState();

}  // namespace gq::types
