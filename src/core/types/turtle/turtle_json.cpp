// The JSON form of a turtle: its sub-records' keys at the top level, then its own fields, its
// light, model and frozen tracks. Writing follows the record's key order and omission rules;
// reading goes through one field table.

#include <shared_mutex>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_json_io.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace turtle_json {
namespace {

// The three colours go through one lambda, since each is a plain array of four; the reader
// GetLight refuses any other length.
OJ LightJ(const settings::LogoLightConfig& l, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  auto four = [&](const char* k, const std::array<double, 4>& v) {
    OJ a = OJ::array();
    for (double x : v) {
      // JSON has no form for infinity or NaN. The key is noted in the context and 0 takes the
      // number's place, so the array keeps its four elements.
      if (!std::isfinite(x)) c.Bad(k);
      a.push_back(std::isfinite(x) ? x : 0.0);
    }
    o[k] = std::move(a);
  };
  w.Vec("Position", l.Position);
  w.Vec("Target", l.Target);
  four("Ambient", l.Ambient);
  four("Diffuse", l.Diffuse);
  four("Specular", l.Specular);
  w.Vec("SpotDirection", l.SpotDirection);
  w.Num("SpotCutoff", l.SpotCutoff, true);
  w.Num("SpotExponent", l.SpotExponent, true);
  w.Bool("Enabled", l.Enabled, true);
  w.Bool("IsSpot", l.IsSpot, true);
  w.Bool("SpotUseForward", l.SpotUseForward, true);
  w.Bool("CameraAttached", l.CameraAttached, true);
  w.Str("Space", l.Space, true);
  w.Str("Turtle", l.Turtle, true);
  w.Bool("Disabled", l.Disabled, true);
  return o;
}

// Keep the order of the statements, because the order of keys is part of the stored form:
// orientation, bounds, font and fluid come first, and the pen stands between HoverTurtles and Fwd.
// The animation and batch locks are taken here, each only for its own block, while no line of this
// body takes the turtle's tm.
OJ TurtleJ(const Turtle& t, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  WriteOrientation(o, t, c);
  WriteBounds(o, t, c);
  WriteFont(o, t, c);
  WriteFluid(o, t, c);
  w.Bool("isLight", t.IsLight);
  w.Bool("isCamera", t.IsCamera);
  w.Num("followDistance", t.FollowDistance);
  OJ q = OJ::object();
  W{q, c}.Num("W", t.LastFollowQuat.W, true);
  W{q, c}.Vec("V", t.LastFollowQuat.V);
  o["LastFollowQuat"] = std::move(q);
  w.Num("hoverDistance", t.HoverDistance);
  // Partners by name: two turtles hovering with each other would otherwise nest without end.
  OJ hover = OJ::object();
  // A turtle hovering with "bee" gives {"bee":"bee"}. The reader looks at the keys alone, so the
  // value carries nothing more.
  for (const auto& [name, ref] : t.HoverTurtles) hover[name] = name;
  o["HoverTurtles"] = std::move(hover);
  WritePen(o, t, c);
  w.Vec("Fwd", t.Fwd);
  w.Num("TUPerSec", t.TUPerSec, true);
  w.Int("Interval", t.Interval.count(), true);
  w.Bool("DriftEnabled", t.DriftEnabled, true);
  // An empty track leaves the key out. Reading such a text into a turtle that already has a track
  // therefore does not clear it; only an explicit null or list reaches the field's reader.
  if (!t.Track.empty()) o["track"] = TrackJ(t.Track, c);
  w.Int("speckleStyle", t.SpeckleStyle);
  w.Num("speckleSize", t.SpeckleSize);
  // A missing colour list and an empty one give the same text, so the difference between them does
  // not survive a round trip.
  if (t.SpeckleColors && !t.SpeckleColors->empty()) o["speckleColors"] = *t.SpeckleColors;
  w.Bool("speckleEnabled", t.SpeckleEnabled);
  w.Int("speckleGridW", t.SpeckleGridW);
  w.Int("speckleGridH", t.SpeckleGridH);
  w.Str("speckleGridName", t.SpeckleGridName);
  w.Int("speckleSeedID", t.SpeckleSeedID);
  OJ dots = OJ::array();
  for (const auto& d : t.Dots) {
    OJ e = OJ::object();
    W{e, c}.Vec("Point", d.Point);
    e["Color"] = d.Color;
    dots.push_back(std::move(e));
  }
  o["Dots"] = std::move(dots);
  w.Num("DotSize", t.DotSize, true);
  w.Bool("DotsChanged", t.DotsChanged, true);
  w.Bool("SnapToGrid", t.SnapToGrid, true);
  w.Bool("UseElevationLock", t.UseElevationLock, true);
  w.Num("LastElevation", t.LastElevation, true);
  w.Num("ElevationLockMax", t.ElevationLockMax, true);
  w.Int("LockMode", t.LockMode, true);
  w.Num("LockDiameter", t.LockDiameter, true);
  o["LockBox"] = CubeJ(t.LockBox, c);
  if (const auto& a = t.Animation) {
    // A shared lock is enough for reading, and it is held over the whole block so that the guarded
    // values belong to the same moment. A turtle without an animation writes none of these keys.
    std::shared_lock lock(a->RWMutex);
    o["FluidAnimations"] = a->FluidAnimations;
    o["TimedAnimation"] = a->TimedAnimation;
    o["FluidInProgress"] = a->FluidInProgress;
    // The count is in nanoseconds, as GetNanos reads it back: a quarter of a second is written as
    // 250000000.
    o["TimedInterval"] = a->TimedInterval.count();
    o["LastNFrame"] = a->LastNFrame;
    o["TimedFrame"] = a->TimedFrame;
    o["Running"] = a->Running.load();
  }
  if (const auto& b = t.Batch) {
    // The messages and the held flag are read under one lock, so the flag fits the list beside it.
    // Of the two, the field table below takes back only MessagesHeld.
    std::lock_guard lock(b->messageLock);
    OJ msgs = OJ::array();
    for (const auto& m : b->BusMessages) {
      // Payloads are the bus's own records; they are not kept in the stored form.
      msgs.push_back(
          OJ{{"VM", m.VM}, {"SlotID", m.SlotID}, {"Type", int64_t(m.Type)}, {"Payload", nullptr}});
    }
    o["BusMessages"] = std::move(msgs);
    o["MessagesHeld"] = b->MessagesHeld;
  }
  w.Str("name", t.Name);
  w.Vec("backProjectAdjust", t.BackProjectAdjust);
  w.Num("backProjectLength", t.BackProjectLength);
  w.Bool("hideTurtle", t.Hide);
  w.Num("zoom", t.Zoom);
  w.Num("fov", t.FOV);
  w.Num("near", t.Near);
  w.Num("far", t.Far);
  if (t.Lighting) o["lightConfig"] = LightJ(*t.Lighting, c);
  if (t.TurtleDefinition) {
    ReadModel(t.TurtleDefinition);
    o["turtleDef"] = ModelJ(*t.TurtleDefinition, c);
  }
  // The home orientation has the same keys as the turtle's own, which WriteOrientation put at the
  // top level, so it needs an object of its own to keep the two apart.
  o["homeOrientation"] = Rec(WriteOrientation, t.HomeOrientation, c);
  w.Bool("noDraw", t.NoDraw);
  w.Num("modelScale", t.ModelScale);
  w.Str("space", t.Space);
  w.Str("texture", t.Texture);
  w.Num("arrowSize", t.ArrowSize);
  w.Num("arrowDistance", t.ArrowDistance);
  w.Bool("arrowEnabled", t.ArrowEnabled);
  w.UInt("arrowColor", t.ArrowColor);
  w.Num("turtleMass", t.Mass, true);
  w.Bool("turtleGravity", t.SubjectToGravity, true);
  if (!t.CameraTrack.empty()) {
    OJ a = OJ::array();
    // An empty slot still gets an element, so the states after it keep their places in the list.
    for (const auto& s : t.CameraTrack) a.push_back(s ? BackupJ(*s, c) : OJ());
    o["json"] = std::move(a);
  }
  OJ frozen = OJ::object();
  // Only the track of a frozen state is stored. A state whose track is empty still gets an empty
  // object, so its name is not lost.
  for (const auto& [name, rs] : t.FrozenTrack) {
    OJ f = OJ::object();
    if (!rs.Track.empty()) f["track"] = TrackJ(rs.Track, c);
    frozen[name] = std::move(f);
  }
  o["frozenTrack"] = std::move(frozen);
  return o;
}

// Null removes the light. Anything else starts from the default light, not from the one the turtle
// had, so absent keys fall back to defaults. The new light is handed over even when a key was
// wrong: {"SpotCutoff":30,"Enabled":"yes"} sets the cutoff to 30, leaves Enabled at its default
// and returns the error.
Status GetLight(const OJ& v, std::shared_ptr<settings::LogoLightConfig>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  // Built on first use and then shared by later calls; the language makes that first
  // initialisation safe between threads.
  static const std::vector<Field<settings::LogoLightConfig>> fields = [] {
    auto four = [](const char* k, auto member) {
      return Field<settings::LogoLightConfig>{
          k, [k, member](settings::LogoLightConfig& t, const OJ& v, int) -> Status {
            if (v.is_null()) return {};
            if (!v.is_array() || v.size() != 4) return Wrong(k, "four numbers");
            // The numbers are gathered apart and assigned together, so a wrong third number leaves
            // the whole colour as it was instead of half changed.
            std::array<double, 4> r{};
            for (size_t i = 0; i < 4; ++i) {
              if (!v[i].is_number()) return Wrong(k, "four numbers");
              r[i] = v[i].get<double>();
            }
            t.*member = r;
            return {};
          }};
    };
    using L = settings::LogoLightConfig;
    return std::vector<Field<L>>{
        GQ_VEC("Position", Position),
        GQ_VEC("Target", Target),
        four("Ambient", &L::Ambient),
        four("Diffuse", &L::Diffuse),
        four("Specular", &L::Specular),
        GQ_VEC("SpotDirection", SpotDirection),
        GQ_NUM("SpotCutoff", SpotCutoff),
        GQ_NUM("SpotExponent", SpotExponent),
        GQ_BOOL("Enabled", Enabled),
        GQ_BOOL("IsSpot", IsSpot),
        GQ_BOOL("SpotUseForward", SpotUseForward),
        GQ_BOOL("CameraAttached", CameraAttached),
        GQ_STR("Space", Space),
        GQ_STR("Turtle", Turtle),
        GQ_BOOL("Disabled", Disabled),
    };
  }();
  auto l = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  auto s = ReadFields(*l, v, fields, 0, "lightConfig");
  out = std::move(l);
  return s;
}

// Turns the field table of a sub-record into entries for the whole turtle. The static_cast needs
// Sub to be a base class of Turtle, and the compiler refuses a table of any unrelated type. Each
// setter is copied into its closure, so the result does not depend on the source table.
template <class Sub>
void Lift(std::vector<Field<Turtle>>& out, const std::vector<Field<Sub>>& table) {
  for (const auto& f : table) {
    out.push_back({f.key, [set = f.set](Turtle& t, const OJ& v, int d) {
                     return set(static_cast<Sub&>(t), v, d);
                   }});
  }
}

// Pairs each stored key with the code that reads it, in the same run of sections as TurtleJ writes
// them; a new field needs a line in both places. What null means differs by field: lists such as
// Dots and json are cleared by it, while the animation's values are left as they are. The list
// readers written out here fill a local first and move it in once every element was accepted, so a
// bad element leaves the old value in place.
const std::vector<Field<Turtle>>& TurtleFieldTable() {
  static const std::vector<Field<Turtle>> table = [] {
    std::vector<Field<Turtle>> f;
    Lift(f, OrientationFields());
    Lift(f, BoundsFields());
    Lift(f, FontFields());
    Lift(f, FluidFields());
    std::vector<Field<Turtle>> own = {
        GQ_BOOL("isLight", IsLight),
        GQ_BOOL("isCamera", IsCamera),
        GQ_NUM("followDistance", FollowDistance),
        {"LastFollowQuat",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) return {};
           if (!v.is_object()) return Wrong("LastFollowQuat", "an object");
           // The two parts are read independently: a wrong W is noted and V is still taken, and
           // the error is returned after the loop.
           RCtx c;
           for (auto it = v.begin(); it != v.end(); ++it) {
             const std::string lk = LowerCase(it.key());
             if (lk == "w") c.Note(GetNum(it.value(), t.LastFollowQuat.W, "W"));
             if (lk == "v") c.Note(GetVec(it.value(), t.LastFollowQuat.V, "V"));
           }
           if (c.err) return std::unexpected(*c.err);
           return {};
         }},
        GQ_NUM("hoverDistance", HoverDistance),
        {"HoverTurtles",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) {
             t.HoverTurtleNames.clear();
             return {};
           }
           if (!v.is_object()) return Wrong("HoverTurtles", "an object");
           // Only the names are taken: a partner is never built from what is nested here.
           std::vector<std::string> names;
           for (auto it = v.begin(); it != v.end(); ++it) names.push_back(it.key());
           // The names go into HoverTurtleNames, not into HoverTurtles, which the writer reads.
           // This code does not look the partners up, so after loading they are known by name
           // only.
           t.HoverTurtleNames = std::move(names);
           return {};
         }},
    };
    // The table is put together in three pieces because the pen's keys come from a sub-record but
    // stand in the middle of the turtle's own.
    f.insert(f.end(), own.begin(), own.end());
    Lift(f, PenFields());
    std::vector<Field<Turtle>> rest = {
        GQ_VEC("Fwd", Fwd),
        GQ_NUM("TUPerSec", TUPerSec),
        GQ_NANOS("Interval", Interval),
        GQ_BOOL("DriftEnabled", DriftEnabled),
        {"track", [](Turtle& t, const OJ& v, int) { return GetTrack(v, t.Track, "track"); }},
        {"speckleStyle", ReadSpeckleStyle<Turtle>},
        GQ_NUM("speckleSize", SpeckleSize),
        {"speckleColors", ReadSpeckleColors<Turtle>},
        GQ_BOOL("speckleEnabled", SpeckleEnabled),
        GQ_INT("speckleGridW", SpeckleGridW),
        GQ_INT("speckleGridH", SpeckleGridH),
        GQ_STR("speckleGridName", SpeckleGridName),
        GQ_INT("speckleSeedID", SpeckleSeedID),
        {"Dots",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) {
             t.Dots.clear();
             return {};
           }
           if (!v.is_array()) return Wrong("Dots", "a list of dots");
           // The length is checked before any dot is built, so an overlong list costs no further
           // memory here. The limit is loaded at each read, so a changed MaxStoredTrack applies to
           // the next text.
           if (v.size() > static_cast<size_t>(MaxStoredTrack.load()))
             return Wrong("Dots", "fewer dots");
           std::vector<TurtleDot> dots;
           for (const auto& e : v) {
             if (!e.is_object()) return Wrong("Dots", "a list of dots");
             TurtleDot d;
             for (auto it = e.begin(); it != e.end(); ++it) {
               // Letter case is ignored inside a dot too, and unknown keys are passed over. A dot
               // without a Point or Color keeps what TurtleDot starts with.
               const std::string lk = LowerCase(it.key());
               if (lk == "point") {
                 if (auto s = GetVec(it.value(), d.Point, "Point"); !s) return s;
               } else if (lk == "color") {
                 if (auto s = GetInt(it.value(), d.Color, "Color"); !s) return s;
               }
             }
             dots.push_back(d);
           }
           t.Dots = std::move(dots);
           return {};
         }},
        GQ_NUM("DotSize", DotSize),
        GQ_BOOL("DotsChanged", DotsChanged),
        GQ_BOOL("SnapToGrid", SnapToGrid),
        GQ_BOOL("UseElevationLock", UseElevationLock),
        GQ_NUM("LastElevation", LastElevation),
        GQ_NUM("ElevationLockMax", ElevationLockMax),
        {"LockMode",
         [](Turtle& t, const OJ& v, int) { return GetEnum(v, t.LockMode, "LockMode", 0, 2); }},
        GQ_NUM("LockDiameter", LockDiameter),
        {"LockBox", [](Turtle& t, const OJ& v, int) { return GetCube(v, t.LockBox, "LockBox"); }},
        {"FluidAnimations",
         [](Turtle& t, const OJ& v, int) -> Status {
           // Reading never creates an animation. Without one the value is skipped before its type
           // is looked at, so even a wrong type gives no error.
           if (!t.Animation || v.is_null()) return {};
           if (!v.is_object()) return Wrong("FluidAnimations", "an object");
           std::map<std::string, std::vector<std::string>> m;
           for (auto it = v.begin(); it != v.end(); ++it) {
             if (!it.value().is_array()) return Wrong("FluidAnimations", "lists of names");
             for (const auto& n : it.value()) {
               if (!n.is_string()) return Wrong("FluidAnimations", "lists of names");
               // The map entry comes into being with its first name, so {"walk":[]} leaves no
               // entry for "walk".
               m[it.key()].push_back(n.get<std::string>());
             }
           }
           // The lock is taken only once the map is complete, so other threads wait for the move
           // and not for the parsing.
           std::unique_lock lock(t.Animation->RWMutex);
           t.Animation->FluidAnimations = std::move(m);
           return {};
         }},
        {"TimedAnimation",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (!t.Animation || v.is_null()) return {};
           if (!v.is_array()) return Wrong("TimedAnimation", "a list of names");
           std::vector<std::string> names;
           for (const auto& n : v) {
             if (!n.is_string()) return Wrong("TimedAnimation", "a list of names");
             names.push_back(n.get<std::string>());
           }
           t.Animation->TimedAnimation = std::move(names);
           return {};
         }},
        {"FluidInProgress",
         [](Turtle& t, const OJ& v, int) -> Status {
           return t.Animation ? GetBool(v, t.Animation->FluidInProgress, "FluidInProgress")
                              : Status{};
         }},
        {"TimedInterval",
         [](Turtle& t, const OJ& v, int) -> Status {
           return t.Animation ? GetNanos(v, t.Animation->TimedInterval, "TimedInterval") : Status{};
         }},
        {"LastNFrame",
         [](Turtle& t, const OJ& v, int) -> Status {
           return t.Animation ? GetInt(v, t.Animation->LastNFrame, "LastNFrame") : Status{};
         }},
        {"TimedFrame",
         [](Turtle& t, const OJ& v, int) -> Status {
           return t.Animation ? GetInt(v, t.Animation->TimedFrame, "TimedFrame") : Status{};
         }},
        {"Running",
         [](Turtle&, const OJ& v, int) -> Status {
           // A stored turtle's animation thread is not running here, whatever was written.
           bool running = false;
           // The value goes into a local that is then dropped. Its type is still checked, so
           // "Running": 1 is reported although true and false have the same effect.
           return GetBool(v, running, "Running");
         }},
        {"MessagesHeld",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (!t.Batch) return {};
           bool held = false;
           // The local starts as false and GetBool changes it only for a real true or false. A
           // null or a wrong type therefore leaves the batch not held.
           auto s = GetBool(v, held, "MessagesHeld");
           std::lock_guard lock(t.Batch->messageLock);
           t.Batch->MessagesHeld = held;
           return s;
         }},
        GQ_STR("name", Name),
        GQ_VEC("backProjectAdjust", BackProjectAdjust),
        GQ_NUM("backProjectLength", BackProjectLength),
        GQ_BOOL("hideTurtle", Hide),
        GQ_NUM("zoom", Zoom),
        GQ_NUM("fov", FOV),
        GQ_NUM("near", Near),
        GQ_NUM("far", Far),
        {"lightConfig", [](Turtle& t, const OJ& v, int) { return GetLight(v, t.Lighting); }},
        {"turtleDef",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) {
             t.TurtleDefinition.reset();
             return {};
           }
           // The model is read into a fresh object and replaces the old one only if every key was
           // accepted. This differs from GetLight, which keeps a partly read light: here one wrong
           // key leaves the turtle with its former model.
           auto m = std::make_shared<TurtleModel>();
           auto s = ReadFields(*m, v, ModelFields(), 0, "turtleDef");
           if (s) t.TurtleDefinition = std::move(m);
           return s;
         }},
        {"homeOrientation",
         [](Turtle& t, const OJ& v, int) {
           return GetOrientation(v, t.HomeOrientation, "homeOrientation");
         }},
        GQ_BOOL("noDraw", NoDraw),
        GQ_NUM("modelScale", ModelScale),
        GQ_STR("space", Space),
        GQ_STR("texture", Texture),
        GQ_NUM("arrowSize", ArrowSize),
        GQ_NUM("arrowDistance", ArrowDistance),
        GQ_BOOL("arrowEnabled", ArrowEnabled),
        GQ_INT("arrowColor", ArrowColor),
        GQ_NUM("turtleMass", Mass),
        GQ_BOOL("turtleGravity", SubjectToGravity),
        {"json",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) {
             t.CameraTrack.clear();
             return {};
           }
           if (!v.is_array()) return Wrong("json", "a list of states");
           std::vector<std::shared_ptr<TurtleBackupState>> states;
           // Only the newest states are kept, as many as the camera keeps itself.
           const size_t skip = v.size() > kMaxCameraTrack ? v.size() - kMaxCameraTrack : 0;
           for (size_t i = skip; i < v.size(); ++i) {
             std::shared_ptr<TurtleBackupState> s;
             if (auto st = GetBackup(v[i], s, "json"); !st) return st;
             states.push_back(std::move(s));
           }
           t.CameraTrack = std::move(states);
           return {};
         }},
        {"frozenTrack",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) {
             t.FrozenTrack.clear();
             return {};
           }
           if (!v.is_object()) return Wrong("frozenTrack", "an object");
           std::map<std::string, TurtleRenderState> frozen;
           for (auto it = v.begin(); it != v.end(); ++it) {
             TurtleRenderState rs;
             if (!it.value().is_null()) {
               // A null value is accepted and gives a frozen state with an empty track, the same
               // as the empty object the writer produces.
               if (!it.value().is_object()) return Wrong("frozenTrack", "objects holding a track");
               for (auto k = it.value().begin(); k != it.value().end(); ++k) {
                 if (LowerCase(k.key()) != "track") continue;
                 if (auto s = GetTrack(k.value(), rs.Track, "track"); !s) return s;
               }
             }
             // Names are stored in lower case, so "Spot" and "SPOT" fall on one entry and the
             // later one in the text wins.
             frozen[LowerCase(it.key())] = std::move(rs);
           }
           t.FrozenTrack = std::move(frozen);
           return {};
         }},
    };
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
  }();
  return table;
}

}  // namespace
}  // namespace turtle_json

// The context passed in collects the keys whose numbers could not be written, so Dump can judge
// the whole text after TurtleJ has finished.
Result<std::string> Turtle::ToJSON() const {
  return turtle_json::Dump([&](turtle_json::WCtx& w) { return turtle_json::TurtleJ(*this, w); });
}

// Text that is not valid JSON is turned away before the turtle is touched. After that, fields are
// set one by one on this turtle, so an error about a wrong value can come back with the other keys
// already applied. A caller that needs all or nothing should read into a spare turtle first.
Status Turtle::FromJSON(const std::string& text) {
  auto j = turtle_json::Parse(text);
  if (!j) return std::unexpected(j.error());
  return turtle_json::ReadFields(*this, *j, turtle_json::TurtleFieldTable(), 0, "turtle");
}

}  // namespace gq::types
