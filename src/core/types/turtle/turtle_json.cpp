// JSON forms of the turtle records. Writing follows each record's key order and omission rules;
// reading goes through one field table per record.

#include "core/types/turtle/turtle_json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/token_table.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

using OJ = nlohmann::ordered_json;

// ---------------------------------------------------------------- writing

// Collects the first value JSON cannot hold.
struct WCtx {
  std::optional<Error> err;
  void Bad(const char* key) {
    if (!err) err = Error{fmt::format("json: unsupported value for \"{}\"", key)};
  }
};

// The double whose shortest text is the float's own shortest text.
double ShortFloat(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

struct W {
  OJ& o;
  WCtx& c;
  void Num(const char* k, double v, bool always = false) {
    if (!always && v == 0) return;
    if (!std::isfinite(v)) return c.Bad(k);
    o[k] = v;
  }
  void F32(const char* k, float v, bool always = false) {
    if (!always && v == 0) return;
    if (!std::isfinite(v)) return c.Bad(k);
    o[k] = ShortFloat(v);
  }
  void Int(const char* k, int64_t v, bool always = false) {
    if (always || v != 0) o[k] = v;
  }
  void UInt(const char* k, uint64_t v, bool always = false) {
    if (always || v != 0) o[k] = v;
  }
  void Bool(const char* k, bool v, bool always = false) {
    if (always || v) o[k] = v;
  }
  void Str(const char* k, const std::string& v, bool always = false) {
    if (always || !v.empty()) o[k] = v;
  }
  void Vec(const char* k, const Vec3& v) {
    OJ a = OJ::array();
    for (double x : v) {
      if (!std::isfinite(x)) c.Bad(k);
      a.push_back(std::isfinite(x) ? x : 0.0);
    }
    o[k] = std::move(a);
  }
  template <size_t N>
  void Vecs(const char* k, const std::array<Vec3, N>& vs) {
    OJ a = OJ::array();
    for (const auto& v : vs) {
      OJ e;
      W{e, c}.Vec("v", v);
      a.push_back(std::move(e["v"]));
    }
    o[k] = std::move(a);
  }
};

OJ VecJ(const Vec3& v, WCtx& c) {
  OJ e;
  W{e, c}.Vec("v", v);
  return std::move(e["v"]);
}

OJ CubeJ(const BoundingCube& b, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Num("X1", b.X1, true);
  w.Num("Y1", b.Y1, true);
  w.Num("Z1", b.Z1, true);
  w.Num("X2", b.X2, true);
  w.Num("Y2", b.Y2, true);
  w.Num("Z2", b.Z2, true);
  return o;
}

void WriteOrientation(OJ& o, const TurtleOrientationState& s, WCtx& c) {
  W w{o, c};
  w.Vec("position", s.Position);
  w.Vec("viewDir", s.ViewDir);
  w.Vec("upDir", s.UpDir);
  w.Vec("rightDir", s.RightDir);
  w.Num("heading", s.Heading);
  w.Num("pitch", s.Pitch);
  w.Num("roll", s.Roll);
  w.Vec("anchorPoint", s.AnchorPoint);
  w.Bool("tether", s.Tether);
  w.Bool("fixate", s.Fixate);
  w.Vec("baseViewDir", s.BaseViewDir);
  w.Vec("baseRightDir", s.BaseRightDir);
  w.Vec("baseUpDir", s.BaseUpDir);
  w.Str("orientationOrder", s.OrientationOrder);
}

void WriteBounds(OJ& o, const TurtleBoundsState& s, WCtx& c) {
  W w{o, c};
  w.Int("boundsMode", s.BoundsMode);
  w.Num("boundsX1", s.Bx1);
  w.Num("boundsY1", s.By1);
  w.Num("boundsZ1", s.Bz1);
  w.Num("boundsX2", s.Bx2);
  w.Num("boundsY2", s.By2);
  w.Num("boundsZ2", s.Bz2);
  if (!s.Barriers.empty()) {
    OJ a = OJ::array();
    for (const auto& b : s.Barriers) a.push_back(b ? CubeJ(*b, c) : OJ());
    o["barriers"] = std::move(a);
  }
  w.Bool("hasBarriers", s.HasBarriers);
  w.Bool("useRadius", s.UseRadius);
}

void WriteFont(OJ& o, const TurtleFontState& s, WCtx& c) {
  W w{o, c};
  w.Num("fontSize", s.FontSize);
  w.Num("fontDepth", s.FontDepth);
  w.Num("fontStretch", s.FontStretch);
  w.Int("fontFace", s.FontFace);
  w.Bool("fontFill", s.FontFilled);
  w.Int("fontDelay", s.FontDelay);
}

void WriteFluid(OJ& o, const TurtleFluidState& s, WCtx& c) {
  W w{o, c};
  w.F32("gradualDelta", s.GradualDelta);
  w.F32("gradualAngleDelta", s.GradualAngleDelta);
  w.Int("gradualWait", s.GradualWait.count());
}

void WritePen(OJ& o, const TurtlePenState& s, WCtx& c) {
  W w{o, c};
  w.Bool("penUp", s.PenUp);
  w.Bool("penErase", s.PenErase);
  w.UInt("colorPen", s.PenColor);
  w.UInt("colorFill", s.FillColor);
  w.Num("ropeWidth", s.RopeWidth);
  w.Num("markWidth", s.MarkWidth);
  w.Num("penWidth", s.PenWidth);
  w.Num("penEndWidth", s.PenEndWidth);
  w.Bool("penMulti", s.PenMulti);
  w.Int("markSides", s.RopeSides);
  w.Bool("twoSided", s.TwoSided);
  w.Bool("multiColor", s.MultiColor);
  w.Int("sphereIters", s.SphereIters);
  w.Int("spheroidAxis", s.SpheroidAxis);
  w.Vec("lastMarkEnd", s.LastMarkEnd);
  w.Vecs("lastMarkPoints", s.LastMarkPoints);
  w.Bool("noLines", s.NoLines);
}

template <class S>
OJ Rec(void (*f)(OJ&, const S&, WCtx&), const S& s, WCtx& c) {
  OJ o = OJ::object();
  f(o, s, c);
  return o;
}

OJ BackupJ(const TurtleBackupState& s, WCtx& c) {
  OJ o = OJ::object();
  o["Orientation"] = Rec(WriteOrientation, s.Orientation, c);
  o["Home"] = Rec(WriteOrientation, s.Home, c);
  o["Bounds"] = Rec(WriteBounds, s.Bounds, c);
  o["Font"] = Rec(WriteFont, s.Font, c);
  o["Fluid"] = Rec(WriteFluid, s.Fluid, c);
  o["Pen"] = Rec(WritePen, s.Pen, c);
  W w{o, c};
  w.Vecs("Frag", s.Frag);
  w.Vecs("Pin", s.Pin);
  w.Bool("Hide", s.Hide, true);
  w.Num("Scale", s.Scale, true);
  w.Str("Model", s.Model, true);
  return o;
}

OJ TextureJ(const TextureInfo& t, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.UInt("textureId", t.TextureID);
  w.Bool("LoadedGL", t.LoadedGL, true);
  if (!t.TexCoords.empty()) {
    OJ m = OJ::object();
    // Keys in ascending text order, as a table's keys are written.
    std::map<std::string, std::array<float, 2>> byText;
    for (const auto& [k, uv] : t.TexCoords) byText[std::to_string(k)] = uv;
    for (const auto& [k, uv] : byText) m[k] = OJ::array({ShortFloat(uv[0]), ShortFloat(uv[1])});
    o["texCoords"] = std::move(m);
  }
  w.Bool("Publish", t.Publish, true);
  w.Str("WGLTex", t.WGLTex, true);
  return o;
}

OJ SpeckleJ(const SpeckleSettings& s, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Int("speckleStyle", s.SpeckleStyle);
  w.Num("speckleSize", s.SpeckleSize);
  if (s.SpeckleColors && !s.SpeckleColors->empty()) o["speckleColors"] = *s.SpeckleColors;
  w.Int("speckleGridW", s.SpeckleGridW);
  w.Int("speckleGridH", s.SpeckleGridH);
  w.Int("speckleSeedID", s.SpeckleSeedID);
  w.Num("speckleTUWidth", s.SpeckleTUWidth);
  w.Num("speckleTUHeight", s.SpeckleTUHeight);
  if (!s.SpeckleDims.empty()) {
    OJ a = OJ::array();
    for (double d : s.SpeckleDims) {
      if (!std::isfinite(d)) c.Bad("speckleDims");
      a.push_back(std::isfinite(d) ? d : 0.0);
    }
    o["speckleDims"] = std::move(a);
  }
  return o;
}

OJ TokenListJ(const TokenList& l, WCtx& c, int depth);

OJ TokenJ(const Token& t, WCtx& c, int depth) {
  OJ o = OJ::object();
  W w{o, c};
  w.Str("content", t.Content);
  w.Int("type", static_cast<int64_t>(t.Type));
  if (t.List) o["list"] = TokenListJ(*t.List, c, depth + 1);
  w.Bool("isPropList", t.IsPropList);
  w.Bool("hidden", t.Hidden);
  w.Int("order", t.Order);
  w.Bool("noExec", t.NoExec);
  w.Bool("executable", t.Executable);
  if (const auto& table = t.TableData()) {
    OJ d = OJ::object();
    d["sheets"] = table->Sheets;
    d["rows"] = table->Rows;
    d["cols"] = table->Cols;
    d["sheet"] = table->Sheet;
    OJ cells = OJ::array();
    for (const auto& cell : table->Data) cells.push_back(cell ? TokenJ(*cell, c, depth + 1) : OJ());
    d["data"] = std::move(cells);
    d["totalCells"] = table->TotalCells;
    o["tableData"] = std::move(d);
  }
  return o;
}

OJ TokenListJ(const TokenList& l, WCtx& c, int depth) {
  OJ o = OJ::object();
  if (depth > kMaxStoredNesting) {
    if (!c.err) c.err = Error{"json: lists nested too deeply"};
    return o;
  }
  if (!l.Content.empty()) {
    OJ a = OJ::array();
    for (const auto& t : l.Content) a.push_back(t ? TokenJ(*t, c, depth) : OJ());
    o["content"] = std::move(a);
  }
  W w{o, c};
  w.Bool("open", l.Open);
  w.Int("lineOffset", l.LineOffset);
  return o;
}

OJ CommandJ(const TurtleCommand& cmd, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Int("commandType", cmd.Type);
  w.F32("floatVal", cmd.FValue);
  w.Int("intVal", cmd.IValue);
  if (!cmd.IValues.empty()) o["intVals"] = cmd.IValues;
  if (cmd.VValue) w.Vec("vecVal", *cmd.VValue);
  if (cmd.OValue) o["oriVal"] = Rec(WriteOrientation, *cmd.OValue, c);
  if (!cmd.PValue.empty()) {
    OJ a = OJ::array();
    for (const auto& p : cmd.PValue) a.push_back(VecJ(p, c));
    o["pntVal"] = std::move(a);
  }
  if (cmd.GValue) o["glyphVal"] = Rec(WriteFont, *cmd.GValue, c);
  if (cmd.SValue) o["strVal"] = *cmd.SValue;
  if (cmd.AValue) o["allVal"] = BackupJ(*cmd.AValue, c);
  if (!cmd.BValue.empty()) {
    OJ a = OJ::array();
    for (const auto& b : cmd.BValue) a.push_back(b ? CubeJ(*b, c) : OJ());
    o["bVal"] = std::move(a);
  }
  w.Str("tag", cmd.Tag);
  w.Bool("hidden", cmd.Hidden);
  if (cmd.TexInfo) o["texture"] = TextureJ(*cmd.TexInfo, c);
  if (cmd.SpeckleInfo) o["speckle"] = SpeckleJ(*cmd.SpeckleInfo, c);
  if (cmd.CmdCtx) o["cmdCtxNew"] = TokenListJ(*cmd.CmdCtx, c, 0);
  w.Str("cmdCtx", cmd.CmdCtxLegacy);
  return o;
}

OJ TrackJ(const TurtleTrack& t, WCtx& c) {
  OJ a = OJ::array();
  for (const auto& cmd : t) a.push_back(cmd ? CommandJ(*cmd, c) : OJ());
  return a;
}

OJ ModelJ(const TurtleModel& m, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Str("name", m.Name);
  if (!m.Commands.empty()) o["commands"] = TrackJ(m.Commands, c);
  w.Bool("immutable", m.Immutable);
  return o;
}

OJ LightJ(const settings::LogoLightConfig& l, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  auto four = [&](const char* k, const std::array<double, 4>& v) {
    OJ a = OJ::array();
    for (double x : v) {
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
  for (const auto& [name, ref] : t.HoverTurtles) hover[name] = name;
  o["HoverTurtles"] = std::move(hover);
  WritePen(o, t, c);
  w.Vec("Fwd", t.Fwd);
  w.Num("TUPerSec", t.TUPerSec, true);
  w.Int("Interval", t.Interval.count(), true);
  w.Bool("DriftEnabled", t.DriftEnabled, true);
  if (!t.Track.empty()) o["track"] = TrackJ(t.Track, c);
  w.Int("speckleStyle", t.SpeckleStyle);
  w.Num("speckleSize", t.SpeckleSize);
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
    std::shared_lock lock(a->RWMutex);
    o["FluidAnimations"] = a->FluidAnimations;
    o["TimedAnimation"] = a->TimedAnimation;
    o["FluidInProgress"] = a->FluidInProgress;
    o["TimedInterval"] = a->TimedInterval.count();
    o["LastNFrame"] = a->LastNFrame;
    o["TimedFrame"] = a->TimedFrame;
    o["Running"] = a->Running.load();
  }
  if (const auto& b = t.Batch) {
    std::lock_guard lock(b->messageLock);
    OJ msgs = OJ::array();
    for (const auto& m : b->BusMessages) {
      // Payloads are the bus's own records; they are not kept in the stored form.
      msgs.push_back(OJ{{"VM", m.VM}, {"SlotID", m.SlotID}, {"Type", int64_t(m.Type)},
                        {"Payload", nullptr}});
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
  if (t.TurtleDefinition) o["turtleDef"] = ModelJ(*t.TurtleDefinition, c);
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
    for (const auto& s : t.CameraTrack) a.push_back(s ? BackupJ(*s, c) : OJ());
    o["json"] = std::move(a);
  }
  OJ frozen = OJ::object();
  for (const auto& [name, rs] : t.FrozenTrack) {
    OJ f = OJ::object();
    if (!rs.Track.empty()) f["track"] = TrackJ(rs.Track, c);
    frozen[name] = std::move(f);
  }
  o["frozenTrack"] = std::move(frozen);
  return o;
}

template <class F>
Result<std::string> Dump(F&& build) {
  WCtx c;
  OJ o = build(c);
  if (c.err) return std::unexpected(*c.err);
  return o.dump();
}

// ---------------------------------------------------------------- reading

// The first error of a read; later keys are still read.
struct RCtx {
  std::optional<Error> err;
  void Note(Status s) {
    if (!s && !err) err = s.error();
  }
};

Status Wrong(std::string_view key, const char* want) {
  return Fail(fmt::format("json: cannot read \"{}\": expected {}", key, want));
}

Status GetNum(const OJ& v, double& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_number()) return Wrong(k, "a number");
  out = v.get<double>();
  return {};
}
Status GetF32(const OJ& v, float& out, std::string_view k) {
  double d = out;
  auto s = GetNum(v, d, k);
  if (s) out = static_cast<float>(d);
  return s;
}
template <class I>
Status GetInt(const OJ& v, I& out, std::string_view k) {
  if (v.is_null()) return {};
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return Wrong(k, "an integer in range");
      out = static_cast<I>(u);
      return {};
    }
    const int64_t i = v.get<int64_t>();
    if (i < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
        (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<I>::max()))) {
      return Wrong(k, "an integer in range");
    }
    out = static_cast<I>(i);
    return {};
  }
  return Wrong(k, "an integer");
}
Status GetBool(const OJ& v, bool& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return Wrong(k, "true or false");
  out = v.get<bool>();
  return {};
}
Status GetStr(const OJ& v, std::string& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_string()) return Wrong(k, "a text");
  out = v.get<std::string>();
  return {};
}
Status GetVec(const OJ& v, Vec3& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_array() || v.size() != 3) return Wrong(k, "three numbers");
  Vec3 r{};
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number()) return Wrong(k, "three numbers");
    r[i] = v[i].get<double>();
  }
  out = r;
  return {};
}
template <size_t N>
Status GetVecs(const OJ& v, std::array<Vec3, N>& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_array() || v.size() != N) return Wrong(k, "a list of points");
  std::array<Vec3, N> r{};
  for (size_t i = 0; i < N; ++i) {
    if (auto s = GetVec(v[i], r[i], k); !s) return s;
  }
  out = r;
  return {};
}
Status GetNanos(const OJ& v, std::chrono::nanoseconds& out, std::string_view k) {
  int64_t n = out.count();
  auto s = GetInt(v, n, k);
  if (s) out = std::chrono::nanoseconds(n);
  return s;
}
Status GetInts(const OJ& v, std::vector<int64_t>& out, std::string_view k) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return Wrong(k, "a list of integers");
  if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) return Wrong(k, "a shorter list");
  std::vector<int64_t> r;
  r.reserve(v.size());
  for (const auto& e : v) {
    int64_t i = 0;
    if (auto s = GetInt(e, i, k); !s) return s;
    r.push_back(i);
  }
  out = std::move(r);
  return {};
}

template <class T>
struct Field {
  const char* key;
  std::function<Status(T&, const OJ&, int depth)> set;
};

// Applies every member of j to the field whose key matches it, an exact match first.
template <class T>
Status ReadFields(T& target, const OJ& j, const std::vector<Field<T>>& fields, int depth,
                  std::string_view what) {
  if (!j.is_object()) return Fail(fmt::format("json: cannot read {}: expected an object", what));
  RCtx c;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Field<T>* hit = nullptr;
    for (const auto& f : fields) {
      if (k == f.key) {
        hit = &f;
        break;
      }
    }
    if (!hit) {
      const std::string lk = LowerCase(k);
      for (const auto& f : fields) {
        if (lk == LowerCase(f.key)) {
          hit = &f;
          break;
        }
      }
    }
    if (hit) c.Note(hit->set(target, it.value(), depth));
  }
  if (c.err) return std::unexpected(*c.err);
  return {};
}

#define GQ_NUM(K, F) {K, [](auto& t, const OJ& v, int) { return GetNum(v, t.F, K); }}
#define GQ_F32(K, F) {K, [](auto& t, const OJ& v, int) { return GetF32(v, t.F, K); }}
#define GQ_INT(K, F) {K, [](auto& t, const OJ& v, int) { return GetInt(v, t.F, K); }}
#define GQ_BOOL(K, F) {K, [](auto& t, const OJ& v, int) { return GetBool(v, t.F, K); }}
#define GQ_STR(K, F) {K, [](auto& t, const OJ& v, int) { return GetStr(v, t.F, K); }}
#define GQ_VEC(K, F) {K, [](auto& t, const OJ& v, int) { return GetVec(v, t.F, K); }}
#define GQ_VECS(K, F) {K, [](auto& t, const OJ& v, int) { return GetVecs(v, t.F, K); }}
#define GQ_NANOS(K, F) {K, [](auto& t, const OJ& v, int) { return GetNanos(v, t.F, K); }}

template <class E>
Status GetEnum(const OJ& v, E& out, std::string_view k, int64_t lo, int64_t hi) {
  int64_t i = out;
  if (auto s = GetInt(v, i, k); !s) return s;
  if (i < lo || i > hi) return Wrong(k, "a known mode");
  out = static_cast<E>(i);
  return {};
}

Status GetCube(const OJ& v, BoundingCube& out, std::string_view k);

const std::vector<Field<BoundingCube>>& CubeFields() {
  static const std::vector<Field<BoundingCube>> f = {
      GQ_NUM("X1", X1), GQ_NUM("Y1", Y1), GQ_NUM("Z1", Z1),
      GQ_NUM("X2", X2), GQ_NUM("Y2", Y2), GQ_NUM("Z2", Z2),
  };
  return f;
}

Status GetCube(const OJ& v, BoundingCube& out, std::string_view k) {
  if (v.is_null()) return {};
  BoundingCube b = out;
  auto s = ReadFields(b, v, CubeFields(), 0, k);
  out = b;
  return s;
}

Status GetCubes(const OJ& v, std::vector<std::shared_ptr<BoundingCube>>& out, std::string_view k) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return Wrong(k, "a list of boxes");
  if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) return Wrong(k, "a shorter list");
  std::vector<std::shared_ptr<BoundingCube>> r;
  for (const auto& e : v) {
    auto b = std::make_shared<BoundingCube>();
    if (auto s = GetCube(e, *b, k); !s) return s;
    r.push_back(std::move(b));
  }
  out = std::move(r);
  return {};
}

template <class T>
void AddOrientationFields(std::vector<Field<T>>& f) {
  std::vector<Field<T>> o = {
      GQ_VEC("position", Position),       GQ_VEC("viewDir", ViewDir),
      GQ_VEC("upDir", UpDir),             GQ_VEC("rightDir", RightDir),
      GQ_NUM("heading", Heading),         GQ_NUM("pitch", Pitch),
      GQ_NUM("roll", Roll),               GQ_VEC("anchorPoint", AnchorPoint),
      GQ_BOOL("tether", Tether),          GQ_BOOL("fixate", Fixate),
      GQ_VEC("baseViewDir", BaseViewDir), GQ_VEC("baseRightDir", BaseRightDir),
      GQ_VEC("baseUpDir", BaseUpDir),     GQ_STR("orientationOrder", OrientationOrder),
  };
  f.insert(f.end(), o.begin(), o.end());
}

template <class T>
void AddBoundsFields(std::vector<Field<T>>& f) {
  std::vector<Field<T>> o = {
      {"boundsMode",
       [](auto& t, const OJ& v, int) { return GetEnum(v, t.BoundsMode, "boundsMode", 0, 3); }},
      GQ_NUM("boundsX1", Bx1), GQ_NUM("boundsY1", By1), GQ_NUM("boundsZ1", Bz1),
      GQ_NUM("boundsX2", Bx2), GQ_NUM("boundsY2", By2), GQ_NUM("boundsZ2", Bz2),
      {"barriers", [](auto& t, const OJ& v, int) { return GetCubes(v, t.Barriers, "barriers"); }},
      GQ_BOOL("hasBarriers", HasBarriers), GQ_BOOL("useRadius", UseRadius),
  };
  f.insert(f.end(), o.begin(), o.end());
}

template <class T>
void AddFontFields(std::vector<Field<T>>& f) {
  std::vector<Field<T>> o = {
      GQ_NUM("fontSize", FontSize),       GQ_NUM("fontDepth", FontDepth),
      GQ_NUM("fontStretch", FontStretch), GQ_INT("fontFace", FontFace),
      GQ_BOOL("fontFill", FontFilled),    GQ_INT("fontDelay", FontDelay),
  };
  f.insert(f.end(), o.begin(), o.end());
}

template <class T>
void AddFluidFields(std::vector<Field<T>>& f) {
  std::vector<Field<T>> o = {
      GQ_F32("gradualDelta", GradualDelta),
      GQ_F32("gradualAngleDelta", GradualAngleDelta),
      GQ_NANOS("gradualWait", GradualWait),
  };
  f.insert(f.end(), o.begin(), o.end());
}

template <class T>
void AddPenFields(std::vector<Field<T>>& f) {
  std::vector<Field<T>> o = {
      GQ_BOOL("penUp", PenUp),
      GQ_BOOL("penErase", PenErase),
      GQ_INT("colorPen", PenColor),
      GQ_INT("colorFill", FillColor),
      GQ_NUM("ropeWidth", RopeWidth),
      GQ_NUM("markWidth", MarkWidth),
      GQ_NUM("penWidth", PenWidth),
      GQ_NUM("penEndWidth", PenEndWidth),
      GQ_BOOL("penMulti", PenMulti),
      GQ_INT("markSides", RopeSides),
      GQ_BOOL("twoSided", TwoSided),
      GQ_BOOL("multiColor", MultiColor),
      GQ_INT("sphereIters", SphereIters),
      GQ_INT("spheroidAxis", SpheroidAxis),
      GQ_VEC("lastMarkEnd", LastMarkEnd),
      GQ_VECS("lastMarkPoints", LastMarkPoints),
      GQ_BOOL("noLines", NoLines),
  };
  f.insert(f.end(), o.begin(), o.end());
}

template <class T, void (*Add)(std::vector<Field<T>>&)>
const std::vector<Field<T>>& Table() {
  static const std::vector<Field<T>> f = [] {
    std::vector<Field<T>> out;
    Add(out);
    return out;
  }();
  return f;
}

template <class T, void (*Add)(std::vector<Field<T>>&)>
Status GetRecord(const OJ& v, T& out, std::string_view k) {
  if (v.is_null()) return {};
  return ReadFields(out, v, Table<T, Add>(), 0, k);
}

Status GetOrientation(const OJ& v, TurtleOrientationState& out, std::string_view k) {
  return GetRecord<TurtleOrientationState, AddOrientationFields<TurtleOrientationState>>(v, out, k);
}

const std::vector<Field<TurtleBackupState>>& BackupFields() {
  static const std::vector<Field<TurtleBackupState>> f = {
      {"Orientation", [](auto& t, const OJ& v, int) { return GetOrientation(v, t.Orientation, "Orientation"); }},
      {"Home", [](auto& t, const OJ& v, int) { return GetOrientation(v, t.Home, "Home"); }},
      {"Bounds",
       [](auto& t, const OJ& v, int) {
         return GetRecord<TurtleBoundsState, AddBoundsFields<TurtleBoundsState>>(v, t.Bounds, "Bounds");
       }},
      {"Font",
       [](auto& t, const OJ& v, int) {
         return GetRecord<TurtleFontState, AddFontFields<TurtleFontState>>(v, t.Font, "Font");
       }},
      {"Fluid",
       [](auto& t, const OJ& v, int) {
         return GetRecord<TurtleFluidState, AddFluidFields<TurtleFluidState>>(v, t.Fluid, "Fluid");
       }},
      {"Pen",
       [](auto& t, const OJ& v, int) {
         return GetRecord<TurtlePenState, AddPenFields<TurtlePenState>>(v, t.Pen, "Pen");
       }},
      GQ_VECS("Frag", Frag),
      GQ_VECS("Pin", Pin),
      GQ_BOOL("Hide", Hide),
      GQ_NUM("Scale", Scale),
      GQ_STR("Model", Model),
  };
  return f;
}

Status GetBackup(const OJ& v, std::shared_ptr<TurtleBackupState>& out, std::string_view k) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto s = std::make_shared<TurtleBackupState>();
  auto st = ReadFields(*s, v, BackupFields(), 0, k);
  out = std::move(s);
  return st;
}

Status GetTokenList(const OJ& v, std::shared_ptr<TokenList>& out, std::string_view k, int depth);

Status GetToken(const OJ& v, TokenPtr& out, std::string_view k, int depth) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_object()) return Wrong(k, "a token");
  std::string content;
  int64_t type = 0;
  RCtx c;
  TokenListPtr list;
  bool isPropList = false, hidden = false, noExec = false, executable = false;
  int64_t order = 0;
  static const char* const keys[] = {"content", "type", "list", "isPropList", "hidden",
                                     "order", "noExec", "executable"};
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string lk = LowerCase(it.key());
    int hit = -1;
    for (int i = 0; i < 8; ++i) {
      if (it.key() == keys[i]) hit = i;
    }
    for (int i = 0; i < 8 && hit < 0; ++i) {
      if (lk == LowerCase(keys[i])) hit = i;
    }
    const OJ& x = it.value();
    switch (hit) {
      case 0: c.Note(GetStr(x, content, "content")); break;
      case 1: c.Note(GetInt(x, type, "type")); break;
      case 2: c.Note(GetTokenList(x, list, "list", depth + 1)); break;
      case 3: c.Note(GetBool(x, isPropList, "isPropList")); break;
      case 4: c.Note(GetBool(x, hidden, "hidden")); break;
      case 5: c.Note(GetInt(x, order, "order")); break;
      case 6: c.Note(GetBool(x, noExec, "noExec")); break;
      case 7: c.Note(GetBool(x, executable, "executable")); break;
      default: break;  // "tableData" among them: a stored context carries no tables
    }
  }
  if (type < 0 || type > static_cast<int64_t>(TokenType::VARPOINTER)) {
    c.Note(Wrong("type", "a token type"));
    type = static_cast<int64_t>(TokenType::STRING);
  }
  auto t = NewToken(static_cast<TokenType>(type), content);
  t->List = std::move(list);
  t->IsPropList = isPropList;
  t->Hidden = hidden;
  t->Order = order;
  t->NoExec = noExec;
  t->Executable = executable;
  out = std::move(t);
  if (c.err) return std::unexpected(*c.err);
  return {};
}

Status GetTokenList(const OJ& v, std::shared_ptr<TokenList>& out, std::string_view k, int depth) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (depth > kMaxStoredNesting) return Fail("json: lists nested too deeply");
  if (!v.is_object()) return Wrong(k, "a token list");
  auto l = std::make_shared<TokenList>();
  l->Open = false;
  RCtx c;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string lk = LowerCase(it.key());
    const OJ& x = it.value();
    if (lk == "content") {
      if (x.is_null()) continue;
      if (!x.is_array()) {
        c.Note(Wrong("content", "a list of tokens"));
        continue;
      }
      if (x.size() > static_cast<size_t>(MaxStoredTrack.load())) {
        c.Note(Wrong("content", "a shorter list"));
        continue;
      }
      for (const auto& e : x) {
        TokenPtr t;
        auto s = GetToken(e, t, "content", depth);
        if (!s && s.error().Message == "json: lists nested too deeply") return s;
        c.Note(s);
        if (t) l->Push(std::move(t));
      }
    } else if (lk == "open") {
      c.Note(GetBool(x, l->Open, "open"));
    } else if (lk == "lineoffset") {
      c.Note(GetInt(x, l->LineOffset, "lineOffset"));
    }
  }
  out = std::move(l);
  if (c.err) return std::unexpected(*c.err);
  return {};
}

Status GetTexture(const OJ& v, std::shared_ptr<TextureInfo>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_object()) return Wrong("texture", "an object");
  auto t = std::make_shared<TextureInfo>();
  RCtx c;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string lk = LowerCase(it.key());
    const OJ& x = it.value();
    if (lk == "textureid") {
      c.Note(GetInt(x, t->TextureID, "textureId"));
    } else if (lk == "loadedgl") {
      c.Note(GetBool(x, t->LoadedGL, "LoadedGL"));
    } else if (lk == "texcoords") {
      if (x.is_null()) continue;
      if (!x.is_object()) {
        c.Note(Wrong("texCoords", "an object"));
        continue;
      }
      for (auto e = x.begin(); e != x.end(); ++e) {
        int64_t key = 0;
        const std::string& ks = e.key();
        auto r = std::from_chars(ks.data(), ks.data() + ks.size(), key);
        const OJ& uv = e.value();
        if (r.ec != std::errc() || r.ptr != ks.data() + ks.size() || !uv.is_array() ||
            uv.size() != 2 || !uv[0].is_number() || !uv[1].is_number()) {
          c.Note(Wrong("texCoords", "face numbers to two numbers"));
          continue;
        }
        t->TexCoords[key] = {uv[0].get<float>(), uv[1].get<float>()};
      }
    } else if (lk == "publish") {
      c.Note(GetBool(x, t->Publish, "Publish"));
    } else if (lk == "wgltex") {
      c.Note(GetStr(x, t->WGLTex, "WGLTex"));
    }
  }
  out = std::move(t);
  if (c.err) return std::unexpected(*c.err);
  return {};
}

// The speckle style and colours, read alike into a command's speckle record and a turtle.
template <class T>
Status ReadSpeckleStyle(T& t, const OJ& v, int) {
  int64_t i = t.SpeckleStyle;
  auto s = GetInt(v, i, "speckleStyle");
  t.SpeckleStyle = static_cast<TurtleSpeckleStyle>(i);
  return s;
}

template <class T>
Status ReadSpeckleColors(T& t, const OJ& v, int) {
  auto l = std::make_shared<std::vector<int64_t>>();
  auto s = GetInts(v, *l, "speckleColors");
  if (s) t.SpeckleColors = std::move(l);
  return s;
}

const std::vector<Field<SpeckleSettings>>& SpeckleFields() {
  static const std::vector<Field<SpeckleSettings>> f = {
      {"speckleStyle", ReadSpeckleStyle<SpeckleSettings>},
      GQ_NUM("speckleSize", SpeckleSize),
      {"speckleColors", ReadSpeckleColors<SpeckleSettings>},
      GQ_INT("speckleGridW", SpeckleGridW),
      GQ_INT("speckleGridH", SpeckleGridH),
      GQ_INT("speckleSeedID", SpeckleSeedID),
      GQ_NUM("speckleTUWidth", SpeckleTUWidth),
      GQ_NUM("speckleTUHeight", SpeckleTUHeight),
      {"speckleDims",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         if (!v.is_array()) return Wrong("speckleDims", "a list of numbers");
         std::vector<double> d;
         for (const auto& e : v) {
           if (!e.is_number()) return Wrong("speckleDims", "a list of numbers");
           d.push_back(e.get<double>());
         }
         t.SpeckleDims = std::move(d);
         return {};
       }},
  };
  return f;
}

Result<TurtleCommandPtr> CommandFromJ(const OJ& j);

Status GetTrack(const OJ& v, TurtleTrack& out, std::string_view k) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return Wrong(k, "a list of commands");
  if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) {
    return Fail(fmt::format("json: \"{}\" holds more than {} commands", k, MaxStoredTrack.load()));
  }
  TurtleTrack t;
  t.reserve(v.size());
  for (const auto& e : v) {
    auto c = CommandFromJ(e);
    if (!c) return std::unexpected(c.error());
    t.push_back(std::move(*c));
  }
  out = std::move(t);
  return {};
}

const std::vector<Field<TurtleCommand>>& CommandFields() {
  static const std::vector<Field<TurtleCommand>> f = {
      {"commandType",
       [](auto& t, const OJ& v, int) -> Status {
         int64_t i = t.Type;
         if (auto s = GetInt(v, i, "commandType"); !s) return s;
         if (!ValidCommandType(i)) return Fail(fmt::format("json: unknown command kind {}", i));
         t.Type = static_cast<TurtleCommandType>(i);
         return {};
       }},
      GQ_F32("floatVal", FValue),
      GQ_INT("intVal", IValue),
      {"intVals", [](auto& t, const OJ& v, int) { return GetInts(v, t.IValues, "intVals"); }},
      {"vecVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         Vec3 x{};
         if (auto s = GetVec(v, x, "vecVal"); !s) return s;
         t.VValue = x;
         return {};
       }},
      {"oriVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         auto o = std::make_shared<TurtleOrientationState>();
         auto s = GetOrientation(v, *o, "oriVal");
         t.OValue = std::move(o);
         return s;
       }},
      {"pntVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         if (!v.is_array()) return Wrong("pntVal", "a list of points");
         if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) return Wrong("pntVal", "fewer points");
         std::vector<Vec3> p(v.size());
         for (size_t i = 0; i < v.size(); ++i) {
           if (auto s = GetVec(v[i], p[i], "pntVal"); !s) return s;
         }
         t.PValue = std::move(p);
         return {};
       }},
      {"glyphVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         auto g = std::make_shared<TurtleFontState>();
         auto s = GetRecord<TurtleFontState, AddFontFields<TurtleFontState>>(v, *g, "glyphVal");
         t.GValue = std::move(g);
         return s;
       }},
      {"strVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         std::string s;
         if (auto st = GetStr(v, s, "strVal"); !st) return st;
         t.SValue = std::move(s);
         return {};
       }},
      {"allVal", [](auto& t, const OJ& v, int) { return GetBackup(v, t.AValue, "allVal"); }},
      {"bVal", [](auto& t, const OJ& v, int) { return GetCubes(v, t.BValue, "bVal"); }},
      GQ_STR("tag", Tag),
      GQ_BOOL("hidden", Hidden),
      {"texture", [](auto& t, const OJ& v, int) { return GetTexture(v, t.TexInfo); }},
      {"speckle",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         auto s = std::make_shared<SpeckleSettings>();
         auto st = ReadFields(*s, v, SpeckleFields(), 0, "speckle");
         t.SpeckleInfo = std::move(s);
         return st;
       }},
      {"cmdCtxNew",
       [](auto& t, const OJ& v, int) {
         t.CtxFromFile = true;
         return GetTokenList(v, t.CmdCtx, "cmdCtxNew", 0);
       }},
      {"cmdCtx",
       [](auto& t, const OJ& v, int) {
         t.CtxFromFile = true;
         return GetStr(v, t.CmdCtxLegacy, "cmdCtx");
       }},
  };
  return f;
}

Result<TurtleCommandPtr> CommandFromJ(const OJ& j) {
  auto c = std::make_shared<TurtleCommand>();
  if (auto s = ReadFields(*c, j, CommandFields(), 0, "command"); !s) {
    return std::unexpected(s.error());
  }
  size_t need = MinPoints(c->Type);
  // A cropped sphere with a sector range carries the range in a fourth point.
  if (c->Type == TURTLE_CROPSPHERE && c->PValue.size() >= 3 && c->PValue[2][0] == -1) need = 4;
  if (c->PValue.size() < need) {
    return Fail(fmt::format("json: command kind {} needs {} points, has {}", int64_t(c->Type), need,
                            c->PValue.size()));
  }
  return c;
}

const std::vector<Field<TurtleModel>>& ModelFields() {
  static const std::vector<Field<TurtleModel>> f = {
      GQ_STR("name", Name),
      {"commands", [](auto& t, const OJ& v, int) { return GetTrack(v, t.Commands, "commands"); }},
      GQ_BOOL("immutable", Immutable),
  };
  return f;
}

Status GetLight(const OJ& v, std::shared_ptr<settings::LogoLightConfig>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  static const std::vector<Field<settings::LogoLightConfig>> fields = [] {
    auto four = [](const char* k, auto member) {
      return Field<settings::LogoLightConfig>{
          k, [k, member](settings::LogoLightConfig& t, const OJ& v, int) -> Status {
            if (v.is_null()) return {};
            if (!v.is_array() || v.size() != 4) return Wrong(k, "four numbers");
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

template <class Sub, void (*Add)(std::vector<Field<Sub>>&)>
void Lift(std::vector<Field<Turtle>>& out) {
  for (const auto& f : Table<Sub, Add>()) {
    out.push_back({f.key, [set = f.set](Turtle& t, const OJ& v, int d) {
                     return set(static_cast<Sub&>(t), v, d);
                   }});
  }
}

const std::vector<Field<Turtle>>& TurtleFieldTable() {
  static const std::vector<Field<Turtle>> table = [] {
    std::vector<Field<Turtle>> f;
    Lift<TurtleOrientationState, AddOrientationFields<TurtleOrientationState>>(f);
    Lift<TurtleBoundsState, AddBoundsFields<TurtleBoundsState>>(f);
    Lift<TurtleFontState, AddFontFields<TurtleFontState>>(f);
    Lift<TurtleFluidState, AddFluidFields<TurtleFluidState>>(f);
    std::vector<Field<Turtle>> own = {
        GQ_BOOL("isLight", IsLight),
        GQ_BOOL("isCamera", IsCamera),
        GQ_NUM("followDistance", FollowDistance),
        {"LastFollowQuat",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (v.is_null()) return {};
           if (!v.is_object()) return Wrong("LastFollowQuat", "an object");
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
           t.HoverTurtleNames = std::move(names);
           return {};
         }},
    };
    f.insert(f.end(), own.begin(), own.end());
    Lift<TurtlePenState, AddPenFields<TurtlePenState>>(f);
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
           if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) return Wrong("Dots", "fewer dots");
           std::vector<TurtleDot> dots;
           for (const auto& e : v) {
             if (!e.is_object()) return Wrong("Dots", "a list of dots");
             TurtleDot d;
             for (auto it = e.begin(); it != e.end(); ++it) {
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
        {"LockMode", [](Turtle& t, const OJ& v, int) { return GetEnum(v, t.LockMode, "LockMode", 0, 2); }},
        GQ_NUM("LockDiameter", LockDiameter),
        {"LockBox", [](Turtle& t, const OJ& v, int) { return GetCube(v, t.LockBox, "LockBox"); }},
        {"FluidAnimations",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (!t.Animation || v.is_null()) return {};
           if (!v.is_object()) return Wrong("FluidAnimations", "an object");
           std::map<std::string, std::vector<std::string>> m;
           for (auto it = v.begin(); it != v.end(); ++it) {
             if (!it.value().is_array()) return Wrong("FluidAnimations", "lists of names");
             for (const auto& n : it.value()) {
               if (!n.is_string()) return Wrong("FluidAnimations", "lists of names");
               m[it.key()].push_back(n.get<std::string>());
             }
           }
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
           return t.Animation ? GetBool(v, t.Animation->FluidInProgress, "FluidInProgress") : Status{};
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
           return GetBool(v, running, "Running");
         }},
        {"MessagesHeld",
         [](Turtle& t, const OJ& v, int) -> Status {
           if (!t.Batch) return {};
           bool held = false;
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
           auto m = std::make_shared<TurtleModel>();
           auto s = ReadFields(*m, v, ModelFields(), 0, "turtleDef");
           if (s) t.TurtleDefinition = std::move(m);
           return s;
         }},
        {"homeOrientation",
         [](Turtle& t, const OJ& v, int) { return GetOrientation(v, t.HomeOrientation, "homeOrientation"); }},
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
               if (!it.value().is_object()) return Wrong("frozenTrack", "objects holding a track");
               for (auto k = it.value().begin(); k != it.value().end(); ++k) {
                 if (LowerCase(k.key()) != "track") continue;
                 if (auto s = GetTrack(k.value(), rs.Track, "track"); !s) return s;
               }
             }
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

Result<OJ> Parse(const std::string& text) {
  OJ j = OJ::parse(text, nullptr, false);
  if (j.is_discarded()) return Fail("json: invalid JSON");
  return j;
}

}  // namespace

// ---------------------------------------------------------------- public forms

Result<std::string> CommandToJSON(const TurtleCommand& c) {
  return Dump([&](WCtx& w) { return CommandJ(c, w); });
}

Result<TurtleCommandPtr> CommandFromJSON(const std::string& text) {
  auto j = Parse(text);
  if (!j) return std::unexpected(j.error());
  return CommandFromJ(*j);
}

Result<std::string> TrackToJSON(const TurtleTrack& track) {
  return Dump([&](WCtx& w) { return TrackJ(track, w); });
}

Result<TurtleTrack> TrackFromJSON(const std::string& text) {
  auto j = Parse(text);
  if (!j) return std::unexpected(j.error());
  TurtleTrack t;
  if (auto s = GetTrack(*j, t, "track"); !s) return std::unexpected(s.error());
  return t;
}

Result<std::string> BackupStateToJSON(const TurtleBackupState& s) {
  return Dump([&](WCtx& w) { return BackupJ(s, w); });
}

Status BackupStateFromJSON(TurtleBackupState& s, const std::string& text) {
  auto j = Parse(text);
  if (!j) return std::unexpected(j.error());
  return ReadFields(s, *j, BackupFields(), 0, "state");
}

Result<std::string> ModelToJSON(const TurtleModel& m) {
  return Dump([&](WCtx& w) { return ModelJ(m, w); });
}

Status ModelFromJSON(TurtleModel& m, const std::string& text) {
  auto j = Parse(text);
  if (!j) return std::unexpected(j.error());
  return ReadFields(m, *j, ModelFields(), 0, "model");
}

Result<std::string> TokenListToJSON(const TokenList& l) {
  return Dump([&](WCtx& w) { return TokenListJ(l, w, 0); });
}

Result<std::shared_ptr<TokenList>> TokenListFromJSON(const std::string& text) {
  auto j = Parse(text);
  if (!j) return std::unexpected(j.error());
  std::shared_ptr<TokenList> l;
  if (auto s = GetTokenList(*j, l, "list", 0); !s) return std::unexpected(s.error());
  return l ? l : std::make_shared<TokenList>();
}

Result<std::string> Turtle::ToJSON() const {
  return Dump([&](WCtx& w) { return TurtleJ(*this, w); });
}

Status Turtle::FromJSON(const std::string& text) {
  auto j = Parse(text);
  if (!j) return std::unexpected(j.error());
  return ReadFields(*this, *j, TurtleFieldTable(), 0, "turtle");
}

}  // namespace gq::types
