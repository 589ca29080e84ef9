// The life of a turtle record: making one or reusing a pooled one, initialising it, the resets
// that keep its identity, clearing its drawing, the camera's set-up and giving a record up.
//
// A record is reused only after its own threads have stopped, and initialising never touches its
// locks, so a thread that still waits on one of them wakes to a fresh turtle instead of a
// replaced lock.

#include <cstdint>

#include "core/settings/settings.h"
#include "core/types/logo_var_table.h"
#include "core/types/lower_case.h"
#include "core/types/pacing_clock.h"
#include "core/types/turtle/system_names.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "log/log.h"

namespace gq::types {
namespace {

// Only spaces and carriage returns are trimmed; tabs and line feeds stay. A name of nothing else
// gives an empty string, which NewTurtle refuses.
std::string TrimName(const std::string& name) {
  const size_t a = name.find_first_not_of(" \r");
  if (a == std::string::npos) return {};
  // The length counts both ends: in " ab " the first kept index is 1 and the last is 2, so 2 - 1 +
  // 1 = 2 characters are taken.
  return name.substr(a, name.find_last_not_of(" \r") - a + 1);
}

TurtleCommandPtr Plain(TurtleCommandType k) {
  auto c = std::make_shared<TurtleCommand>();
  c->Type = k;
  return c;
}

// Pen position, mark width and rope settings are not part of this; Reset sets those itself, so the
// callers that use only this helper leave them alone.
void DefaultPenAndFont(Turtle& t) {
  t.PenColor = 7;
  t.FillColor = 7;
  t.FontFace = 1;
  t.FontSize = 10;
  t.FontData.reset();
  t.FontDepth = 1;
  t.FontStretch = 1;
  t.FontFilled = true;
  t.TwoSided = false;
  t.PenWidth = 1;
  t.PenEndWidth = 1;
  t.PenMulti = false;
}

void DefaultSpeckle(TurtleSpeckleSettings& s) {
  s.SpeckleStyle = TSSDither;
  s.SpeckleSize = 1;
  // A new list is made on each call, so two turtles, or a turtle's current and last settings,
  // never share one list of default colours.
  s.SpeckleColors = std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{1, 2});
  s.SpeckleEnabled = false;
  s.SpeckleGridW = 0;
  s.SpeckleGridH = 0;
  s.SpeckleGridName.clear();
  s.SpeckleSeedID = 0;
}

void DefaultBounds(TurtleBoundsState& b) {
  b.BoundsMode = WINDOW;
  // The box is centred on the origin: 424 wide, 238 high and 200 deep.
  b.Bx1 = -212, b.By1 = -119, b.Bz1 = -100;
  b.Bx2 = 212, b.By2 = 119, b.Bz2 = 100;
  b.Barriers.clear();
  b.HasBarriers = false;
  b.UseRadius = false;
  b.Radius = 0;
  b.RadiusConstrainZ = false;
}

// The turtle's palette already holds its own records of the default palette's colours: no other
// holder can change them behind it, so a reset can keep them rather than copy the default again.
bool HoldsOwnDefaultPalette(const VideoPalette& own) {
  // The default palette is never changed once built, so its list of records is taken once.
  static const std::vector<std::shared_ptr<VideoColor>> base = types::Palette().Entries();
  return own.WithEntries([](const std::vector<std::shared_ptr<VideoColor>>& mine) {
    // A differing count settles it at once, and it also keeps base[i] in range in the loop below.
    if (mine.size() != base.size()) return false;
    if (mine.empty()) return true;
    // The palette is the one holder: of each record, or of the one block a copy laid them out
    // in, in order, which its records alone then hold.
    const auto& first = mine.front();
    // Records laid out in one block share one count, so with 16 records each pointer reports 16.
    // One further holder of any of them makes it 17, ownBlock turns false, and the use_count test
    // further down then rejects the palette.
    bool ownBlock = first && first.use_count() == static_cast<long>(mine.size());
    for (size_t i = 0; ownBlock && i < mine.size(); ++i) {
      const auto& a = mine[i];
      const auto at = reinterpret_cast<std::uintptr_t>(first.get()) + i * sizeof(VideoColor);
      // The count alone is not enough, as 16 pointers to one record would also report 16. Neither
      // pointer ordering before the other by owner means both share one control block, and the
      // address test proves that entry i is the i-th record of the block.
      ownBlock = !a.owner_before(first) && !first.owner_before(a) &&
                 reinterpret_cast<std::uintptr_t>(a.get()) == at;
    }
    for (size_t i = 0; i < mine.size(); ++i) {
      const auto& a = mine[i];
      const auto& b = base[i];
      // a == b means the palette holds the default's own record, so a change through this turtle
      // would alter the default for others. Such a palette has to be replaced even though its
      // colours match.
      if (!a || !b || a == b || (!ownBlock && a.use_count() > 1)) return false;
      if (a->Red.Load() != b->Red.Load() || a->Green.Load() != b->Green.Load() ||
          a->Blue.Load() != b->Blue.Load() || a->Alpha.Load() != b->Alpha.Load() ||
          a->Offset.Load() != b->Offset.Load() || a->Depth.Load() != b->Depth.Load()) {
        return false;
      }
    }
    return true;
  });
}

}  // namespace

bool IsSystemName(const std::string& name) {
  std::string_view s = name;
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  // Outer dots and letter case do not count: "..System.x." is tested as "system.x" and matches. It
  // is a prefix test, so "systematic" matches too.
  const std::string lower = LowerCase(s);
  return lower.size() >= 6 && lower.compare(0, 6, "system") == 0;
}

// This base version ignores the name and makes a new track on each call, without storing it.
std::shared_ptr<VectorTrack> TurtleWorldHost::GetVectorTrack(const std::string&) {
  return std::make_shared<VectorTrack>();
}

std::shared_ptr<PacingClock> TurtleWorldHost::MissileClock() const { return SystemPacingClock(); }

// Names starting with "." or "__" may reuse a record from the world's pool; other names get a new
// record, as does the case where there is no world or the pool gives nothing. A name that is blank
// after trimming throws Abort.
std::shared_ptr<Turtle> NewTurtle(std::shared_ptr<VectorTrack> vb,
                                  std::shared_ptr<TurtleWorldHost> buffer, bool light, bool camera,
                                  const std::string& rawName) {
  const std::string name = TrimName(rawName);
  if (name.empty()) throw Abort("bad turtle");
  const bool system = IsSystemName(name);
  std::shared_ptr<Turtle> t;
  if (name.starts_with(".") || name.starts_with("__")) {
    if (buffer) {
      if (auto pooled = buffer->TakePooled()) {
        // The threads are stopped before tm is taken, so a thread that needs tm to finish is not
        // held up by this function. InitReset calls StopThreads again, by then under the lock.
        pooled->StopThreads();
        if (!vb) {
          // A track fetched here is registered with the world under the turtle's name, so the
          // world and the record refer to the same one.
          vb = buffer->GetVectorTrack(name);
          buffer->SetVectorTrack(name, vb);
        }
        std::lock_guard lock(pooled->tm);
        pooled->InitReset(name, vb, buffer, light, camera);
        t = std::move(pooled);
      }
    }
  }
  if (!t) {
    // No lock is taken, since nothing else can reach a record that has just been made.
    t = std::make_shared<Turtle>();
    t->InitReset(name, vb, buffer, light, camera);
  }
  t->System = system;
  return t;
}

void Turtle::InitReset(const std::string& name, std::shared_ptr<VectorTrack> track,
                       std::shared_ptr<TurtleWorldHost> world, bool light, bool camera,
                       bool keepRestrictions) {
  // The model's commands are read when first drawn from or saved, not at every new turtle.
  auto model = PeekModelByName(name == "verire" ? "verire" : "turtle");
  // The model is looked up before anything is changed, so a failed lookup throws with the turtle
  // still intact.
  if (!model) throw Abort(model.error().Message);
  StopThreads();
  // Copied now because the assignment below overwrites the fields; the copy goes back in further
  // down when keepRestrictions is set.
  const std::map<std::string, bool> restrictions = Restrictions;

  // The cast limits the assignment to the TurtleFields part of the record. What follows sets the
  // values that depend on the arguments or settings, so it has to come after this line.
  static_cast<TurtleFields&>(*this) = PristineState();
  vb = std::move(track);
  Name = name;
  // The turtle holds the world weakly and has to lock this pointer before each use, so a turtle
  // does not keep its world alive.
  buffer = world;
  TurtleDefinition = *model;
  GradualDraw = false;
  GradualDelta = 1;
  GradualAngleDelta = 1;
  GradualWait = std::chrono::microseconds(2500);
  PenMulti = false;
  PenWidth = PenEndWidth = 1;
  Dots.clear();
  IsLight = light;
  IsCamera = camera;
  DefaultBounds(*this);
  FacingTurtle.reset();
  FacingTurtles.clear();
  MimicTurtle.reset();
  MimicTurtles.clear();
  TandemTurtle.reset();
  TandemTurtles.clear();
  HoverTurtle.reset();
  HoverTurtles.clear();
  BackProjectLength = 0;
  Zoom = 1;
  FOV = 60;
  Near = 12;
  Far = 30000;
  History.clear();
  NoDraw = NoRender = name == "libby";
  SaveState.clear();
  HasGrid.clear();
  ModelScale = LastModelScale = 1;
  Space = "home";
  Volume = 1;
  ArrowSize = 5;
  ArrowDistance = 30;
  ArrowEnabled = false;
  ArrowColor = 13;
  Created = Clock::now();
  Marcos.clear();
  Polos.clear();
  BackProjectAdjust = {0, 0, -30};
  Attenuate = false;
  SubjectToGravity = false;
  Mass = 0;
  // A reset keeps what the turtle may do; only a new turtle starts unrestricted.
  Restrictions = keepRestrictions ? restrictions : std::map<std::string, bool>{};
  // The limit is read from the settings once, here; a later change of the setting reaches this
  // turtle only at its next initialisation.
  MaxHatchlings = settings::MaxHatchlings.load();
  CurrentHatchlings = 0;
  // New objects replace the old ones instead of clearing them, so whoever still holds the former
  // batch, table or animation keeps an object that this turtle no longer uses.
  Batch = std::make_shared<TurtleBatch>();
  Globals = NewLogoVarTable();
  Properties = NewLogoVarTable();
  Animation = std::make_shared<TurtleAnimationState>();
  syncTrack = std::make_shared<VectorTrack>();
  SpaceChanged = true;
  FrozenTrack.clear();
  Track = TurtleTrack{};
  // A name with an underscore gets no sync manager: "a_b" leaves the pointer null, "bob" gets one.
  // Users of SyncManager have to allow for null.
  SyncManager =
      name.find('_') == std::string::npos ? std::make_shared<TurtleSyncManager>() : nullptr;

  // The arrow is a small track: pen up, forward 30, fill colour 13, then a tent sized 5 by 5 by 1.
  // The values are copied into the commands, so changing ArrowDistance, ArrowSize or ArrowColor
  // later does not alter this model.
  ArrowModel.clear();
  ArrowModel.push_back(Plain(TURTLE_PENUP));
  auto fd = Plain(TURTLE_FD);
  fd->FValue = static_cast<float>(ArrowDistance);
  ArrowModel.push_back(fd);
  auto col = Plain(TURTLE_FILLCOL);
  col->IValue = static_cast<int32_t>(ArrowColor);
  ArrowModel.push_back(col);
  auto tent = Plain(TURTLE_TENT);
  tent->MutVValue() = Vec3{ArrowSize, ArrowSize, 1};
  ArrowModel.push_back(tent);

  HomeOrientation = GetHomeOrientation(Name);
  if (light) Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  // Track has been emptied above, so the camera shortcut in Reset cannot apply and the full
  // defaults are set.
  Reset();
  SetLastPose(LastOrientation);
  // Taken after Reset, which has just set ViewDir from the home orientation.
  Fwd = ViewDir;
  TUPerSec = 1;
  Interval = std::chrono::milliseconds(100);
  DriftEnabled = false;
  Reference = GetState();
  DefaultSpeckle(*this);
  ResetPalette();
  // This replaces the Hide that Reset derived from the name; the PenUp that Reset set stays.
  Hide = IsCamera;
  DefaultPenAndFont(*this);
  ForceSync = true;
  Rendered = false;
  FullRender = true;
  // Unlike IsSystemName, this test minds case and strips no dots: "system1" matches, "System1" and
  // ".system1" do not.
  Stealth = Name.size() >= 6 && Name.compare(0, 6, "system") == 0;
  // A record made or taken from the pool is in no table yet: the table's change when it is stored
  // places it. A reset in place may bring a deleted turtle back.
  if (keepRestrictions) {
    BumpWorldVersion();
  } else {
    BumpWorldVersionKeepOrder();
  }
}

void Turtle::FactoryReset() {
  const bool light = IsLight, camera = IsCamera;
  // The track and the locked world are passed by value, so they outlive the clearing of the
  // fields. The final true keeps the restrictions.
  InitReset(Name, vb, buffer.lock(), light, camera, true);
}

void Turtle::Reset() {
  // A camera whose track is a single set-state command with a backup returns to that backup. The
  // function then leaves early, so none of the defaults below are applied.
  if (IsCamera && Track.size() == 1 && Track[0] && Track[0]->Type == TURTLE_SET_STATE &&
      Track[0]->Ex().AValue) {
    SetStateNoModel(*Track[0]->Ex().AValue);
    return;
  }
  static_cast<TurtleOrientationState&>(*this) = GetHomeOrientation(Name);
  TwoSided = false;
  PenUp = Hide = Name == "snappy";
  Tether = false;
  PenColor = 7;
  FillColor = 7;
  MarkWidth = 2;
  RopeWidth = 2;
  RopeSides = 6;
  FontFace = 1;
  FontSize = 10;
  FontData.reset();
  FontDepth = 1;
  FontStretch = 1;
  FontFilled = true;
  FontDelay = 0;
  SphereIters = 2;
  SpheroidAxis = 0;
  MultiColor = false;
  Barriers.clear();
  RopeCount = 0;
  MarkCount = 0;
  LastRopeType = TURTLE_HOME;
  LastRopeSign = false;
  NoLines = false;
  ModelScale = 1;
  DefaultSpeckle(*this);
  DefaultSpeckle(LastTurtleSpeckleSettings);
  DefaultBounds(*this);
  static_cast<TurtleTerrainSettings&>(*this) = TurtleTerrainSettings{};
  ResetPalette();
}

// Also puts back the last orientation and the back-projection offset, which ResetPos leaves alone.
void Turtle::ResetOrientation() {
  static_cast<TurtleOrientationState&>(*this) = GetHomeOrientation(Name);
  LastOrientation = GetHomeOrientation(Name);
  BackProjectAdjust = {0, 0, -30};
}

// The whole orientation goes home, view directions included, not just the position.
void Turtle::ResetPos() { static_cast<TurtleOrientationState&>(*this) = GetHomeOrientation(Name); }

void Turtle::ResetPenState() {
  Hide = IsCamera;
  DefaultPenAndFont(*this);
  Rendered = false;
}

void Turtle::ResetPalette() {
  if (!HoldsOwnDefaultPalette(Palette)) Palette = types::Palette().Copy();
}

void Turtle::ResetPristine() {
  Zoom = 1;
  FOV = 60;
  Near = 12;
  Far = 30000;
  (void)ResetModel();
  Hide = IsCamera;
  DefaultPenAndFont(*this);
  TUPerSec = 0;
  // Copied after the pen defaults are set, so the last pen state matches the current one.
  LastPenState = static_cast<const TurtlePenState&>(*this);
  AddCommand(TURTLE_SPHEROID_AXIS, 0, 0);
  FullRender = true;
  SetTrackRender(true);
  // This setting belongs to the program, not to the turtle, so resetting one turtle affects it for
  // all.
  settings::MouseHidden = false;
  Stealth = false;
  BackProjectAdjust = {0, 0, -30};
  ForceCamera = true;
}

void Turtle::CamInit() {
  if (!IsCamera) return;
  Stealth = true;
  GradualDraw = false;
  AddCommand(TURTLE_PENUP, 0, 0);
  auto home = std::make_shared<TurtleOrientationState>(GetHomeOrientation(Name));
  HomeOrientation = *home;
  AddCommandO(TURTLE_SET_ORIENTATION, home);
  IsLight = true;
  Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  // The world is told only after the light flag and the lighting are in place, so it finds the new
  // role complete.
  if (auto w = buffer.lock()) w->RolesChanged();
  FullRender = true;
  ForceSync = true;
  Rendered = false;
  (void)LoadModel("invisible");
  // Recorded ahead of Publish, so the track being published already contains the hide.
  AddCommand(TURTLE_HIDE, 0, 0);
  (void)Publish();
}

void Turtle::ClearScreen() {
  // Publishing comes before tm is taken and before the Last values are read, so the state carried
  // over below is the one that holds after it.
  if (!Rendered) (void)Publish();
  std::lock_guard lock(tm);
  Dots.clear();
  DotSize = 0;
  DotsChanged = false;
  // Saved first because Reset sets ModelScale back to 1; the rebuilt track starts with the saved
  // scale.
  const double scale = ModelScale;
  const TurtleBoundsState bounds = LastBoundsState;
  const TurtlePenState pen = LastPenState;
  const bool hide = LastHide;
  const TurtleOrientationState home = LastHomeOrientation;

  Reset();
  // Reset has moved the turtle to the home that belongs to its name; this puts it at the last home
  // in use instead.
  static_cast<TurtleOrientationState&>(*this) = home;
  Hide = hide;

  TurtleTrack t;
  // The returned reference stays valid while t grows, because the vector holds pointers and each
  // command lives on the heap.
  const auto add = [&](TurtleCommandType k, bool tagged) -> TurtleCommand& {
    auto c = Plain(k);
    if (tagged) c->Tag = tag;
    t.push_back(c);
    return *c;
  };
  add(TURTLE_SCALE, false).FValue = static_cast<float>(scale);
  add(TURTLE_SETHOME, false).MutVValue() = home.Position;
  add(TURTLE_SETHOMEORIENTATION, false).MutPValue() = {home.ViewDir, home.UpDir, home.RightDir};
  // The pen is lifted for the move home so that the move draws no line, and lowered again after
  // it. If the pen was up before, the next step lifts it once more, giving up, home, down, up.
  add(TURTLE_PENUP, false);
  add(TURTLE_HOME, false);
  add(TURTLE_PENDOWN, false);
  if (pen.PenUp) add(TURTLE_PENUP, true);
  add(TURTLE_PENSTATE, true).IValue = static_cast<int32_t>(pen.PenColor);
  add(TURTLE_FILLSTATE, true).IValue = static_cast<int32_t>(pen.FillColor);
  add(TURTLE_SET_MARKWIDTH, true).FValue = static_cast<float>(pen.MarkWidth);
  if (PenMulti) {
    add(TURTLE_PEN_END_WIDTH, true).MutVValue() = Vec3{pen.PenWidth, pen.PenEndWidth, 0};
  } else {
    add(TURTLE_PEN_WIDTH, true).FValue = static_cast<float>(pen.PenWidth);
  }
  if (pen.MultiColor) add(TURTLE_MULTICOLOR, true).IValue = 1;
  if (SpeckleEnabled) add(TURTLE_SETSPECKLEENABLED, true).IValue = 1;
  add(TURTLE_SETSPECKLECOLORS, true).MutEx().IValues =
      SpeckleColors ? *SpeckleColors : std::vector<int64_t>{};
  add(TURTLE_SETSPECKLEGRID, true).MutEx().SValue = SpeckleGridName;
  add(TURTLE_SETSPECKLESIZE, true).FValue = static_cast<float>(SpeckleSize);
  add(TURTLE_SETSPECKLESTYLE, true).IValue = static_cast<int32_t>(SpeckleStyle);
  if (hide) add(TURTLE_HIDE, false);
  if (pen.TwoSided) add(TURTLE_TWO_SIDED, false);
  add(TURTLE_BOUNDS_MODE, false).IValue = static_cast<int32_t>(bounds.BoundsMode);
  add(TURTLE_BOUNDS, false).MutPValue() = {{bounds.Bx1, bounds.By1, bounds.Bz1},
                                           {bounds.Bx2, bounds.By2, bounds.Bz2}};
  // The sign carries the z flag: a radius of 50 is written as -50 when z is constrained and as 50
  // when it is not.
  add(TURTLE_BOUNDS_RADIAL, false).FValue =
      static_cast<float>(bounds.RadiusConstrainZ ? -bounds.Radius : bounds.Radius);
  if (Name == "snappy") add(TURTLE_SETANCHORPOINT, false).MutVValue() = Vec3{0, 0, 0};
  // The new track is built aside and moved in whole while tm is held, so a reader that takes tm
  // never sees it half built.
  Track = std::move(t);

  LastPoints = {};
  PinPoints = {};
  Rendered = false;
  FullRender = true;
  Dots = {};
  DotsChanged = true;
  ForceSync = true;
}

void Turtle::EmptyTrack() {
  std::lock_guard lock(tm);
  Track = TurtleTrack{};
  Rendered = false;
}

// Threads are stopped before tm is taken, as in NewTurtle. Dropping the links to the track, the
// world and other turtles means a finished record keeps none of them alive.
void Turtle::Done() {
  StopThreads();
  std::lock_guard lock(tm);
  Track = TurtleTrack{};
  vb.reset();
  buffer.reset();
  FollowTurtle.reset();
  FacingTurtle.reset();
  FacingTurtles.clear();
  children.clear();
  PreModelTurtle.reset();
}

void Turtle::Relinquish() {
  auto world = buffer.lock();
  // Nothing happens when the world is gone or declines the record. shared_from_this requires the
  // turtle to be owned by a shared_ptr, as those from NewTurtle are.
  if (!world || !world->ReturnToPool(shared_from_this())) return;
  log::Printf("*** returned a turtle to the pool for %s\n", Name.c_str());
}

void Turtle::SetRestrictions(std::map<std::string, bool> r) {
  {
    std::lock_guard lock(tm);
    Restrictions = std::move(r);
  }
  // The version is raised after the change is stored and tm is released, so whoever reacts to the
  // new version can take tm and find the new restrictions.
  BumpWorldVersion();
}

}  // namespace gq::types
