// The JSON forms of a turtle's state sub-records (orientation, bounds, font, motion, pen) and of
// a saved state.

#include "core/types/turtle/turtle_json_io.h"

namespace gq::types {
namespace turtle_json {

// Turns the parts of a turtle's state into JSON objects and back, with one writer and one field
// table for each part. The writers go through W, which leaves out most zero, false and empty
// values and notes a number JSON cannot hold in the shared WCtx, so the text is only usable once
// that context has been checked, as Dump does. The readers go through ReadFields, which sets just
// the members whose keys are present; a left-out zero therefore reads back as zero only into a
// record that starts with zero there. A saved state nests the parts under their own keys, and a
// key must be spelled alike in the writer and the table.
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
    // A null barrier is written as null, not skipped, so the entries after it keep their places:
    // cube, null, cube gives a list of three.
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
  // The wait goes out as a bare count of nanoseconds, so 2 ms is written as 2000000.
  w.Int("gradualWait", s.GradualWait.count());
}

void WritePen(OJ& o, const TurtlePenState& s, WCtx& c) {
  W w{o, c};
  w.Bool("penUp", s.PenUp);
  w.Bool("penErase", s.PenErase);
  // Colours go through UInt so that one with its top bit set stays a positive number; a colour of
  // 0 is left out like other zeros.
  w.UInt("colorPen", s.PenColor);
  w.UInt("colorFill", s.FillColor);
  w.Num("ropeWidth", s.RopeWidth);
  w.Num("markWidth", s.MarkWidth);
  w.Num("penWidth", s.PenWidth);
  w.Num("penEndWidth", s.PenEndWidth);
  w.Bool("penMulti", s.PenMulti);
  // The key and the member differ in name here; AddPenFields pairs the same two, so change both
  // together.
  w.Int("markSides", s.RopeSides);
  w.Bool("twoSided", s.TwoSided);
  w.Bool("multiColor", s.MultiColor);
  w.Int("sphereIters", s.SphereIters);
  w.Int("spheroidAxis", s.SpheroidAxis);
  w.Vec("lastMarkEnd", s.LastMarkEnd);
  w.Vecs("lastMarkPoints", s.LastMarkPoints);
  w.Bool("noLines", s.NoLines);
}
// Each sub-record is written even when all its members were left out, so a font of zeros gives
// "Font":{}. Non-finite numbers at any level are noted in the same c.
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
  // The last three members pass always = true, so a false Hide, a zero Scale or an empty Model is
  // still written and replaces the old value when the text is read into a state already in use.
  w.Bool("Hide", s.Hide, true);
  w.Num("Scale", s.Scale, true);
  w.Str("Model", s.Model, true);
  return o;
}

namespace {

// Generic in T because the setters reach members by name alone: any record with members of these
// names can take the keys. It appends to f, so several such functions can fill one table.
template <class T>
void AddOrientationFields(std::vector<Field<T>>& f) {
  std::vector<Field<T>> o = {
      GQ_VEC("position", Position),
      GQ_VEC("viewDir", ViewDir),
      GQ_VEC("upDir", UpDir),
      GQ_VEC("rightDir", RightDir),
      GQ_NUM("heading", Heading),
      GQ_NUM("pitch", Pitch),
      GQ_NUM("roll", Roll),
      GQ_VEC("anchorPoint", AnchorPoint),
      GQ_BOOL("tether", Tether),
      GQ_BOOL("fixate", Fixate),
      GQ_VEC("baseViewDir", BaseViewDir),
      GQ_VEC("baseRightDir", BaseRightDir),
      GQ_VEC("baseUpDir", BaseUpDir),
      GQ_STR("orientationOrder", OrientationOrder),
  };
  f.insert(f.end(), o.begin(), o.end());
}

template <class T>
void AddBoundsFields(std::vector<Field<T>>& f) {
  // A mode outside 0 to 3, such as 4 or -1, is refused by GetEnum before the cast, and the member
  // keeps the value it had.
  std::vector<Field<T>> o = {
      {"boundsMode",
       [](auto& t, const OJ& v, int) { return GetEnum(v, t.BoundsMode, "boundsMode", 0, 3); }},
      GQ_NUM("boundsX1", Bx1),
      GQ_NUM("boundsY1", By1),
      GQ_NUM("boundsZ1", Bz1),
      GQ_NUM("boundsX2", Bx2),
      GQ_NUM("boundsY2", By2),
      GQ_NUM("boundsZ2", Bz2),
      {"barriers", [](auto& t, const OJ& v, int) { return GetCubes(v, t.Barriers, "barriers"); }},
      GQ_BOOL("hasBarriers", HasBarriers),
      GQ_BOOL("useRadius", UseRadius),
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

// GetInt takes its limits from each member's own type, so a colour or a count that does not fit is
// an error and is not cut down to fit.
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

// Add is a template argument, not a parameter, so each pair of record and function has its own
// static table. It is filled on the first call, which C++ makes safe across threads, and the
// reference stays valid until the program ends.
template <class T, void (*Add)(std::vector<Field<T>>&)>
const std::vector<Field<T>>& Table() {
  static const std::vector<Field<T>> f = [] {
    std::vector<Field<T>> out;
    Add(out);
    return out;
  }();
  return f;
}

}  // namespace

const std::vector<Field<TurtleOrientationState>>& OrientationFields() {
  return Table<TurtleOrientationState, AddOrientationFields<TurtleOrientationState>>();
}
const std::vector<Field<TurtleBoundsState>>& BoundsFields() {
  return Table<TurtleBoundsState, AddBoundsFields<TurtleBoundsState>>();
}
const std::vector<Field<TurtleFontState>>& FontFields() {
  return Table<TurtleFontState, AddFontFields<TurtleFontState>>();
}
const std::vector<Field<TurtleFluidState>>& FluidFields() {
  return Table<TurtleFluidState, AddFluidFields<TurtleFluidState>>();
}
const std::vector<Field<TurtlePenState>>& PenFields() {
  return Table<TurtlePenState, AddPenFields<TurtlePenState>>();
}

// Null or a missing key leaves out as it was. k only names the record in an error.
Status GetOrientation(const OJ& v, TurtleOrientationState& out, std::string_view k) {
  return GetRecord(v, out, OrientationFields(), k);
}

namespace {

// Sub-records are updated in place: {"Pen":{"penUp":true}} changes PenUp and leaves the rest of
// the pen alone. A bad value inside one does not stop the later keys from being read.
const std::vector<Field<TurtleBackupState>>& BackupFields() {
  static const std::vector<Field<TurtleBackupState>> f = {
      {"Orientation",
       [](auto& t, const OJ& v, int) { return GetOrientation(v, t.Orientation, "Orientation"); }},
      {"Home", [](auto& t, const OJ& v, int) { return GetOrientation(v, t.Home, "Home"); }},
      {"Bounds",
       [](auto& t, const OJ& v, int) { return GetRecord(v, t.Bounds, BoundsFields(), "Bounds"); }},
      {"Font",
       [](auto& t, const OJ& v, int) { return GetRecord(v, t.Font, FontFields(), "Font"); }},
      {"Fluid",
       [](auto& t, const OJ& v, int) { return GetRecord(v, t.Fluid, FluidFields(), "Fluid"); }},
      {"Pen", [](auto& t, const OJ& v, int) { return GetRecord(v, t.Pen, PenFields(), "Pen"); }},
      GQ_VECS("Frag", Frag),
      GQ_VECS("Pin", Pin),
      GQ_BOOL("Hide", Hide),
      GQ_NUM("Scale", Scale),
      GQ_STR("Model", Model),
  };
  return f;
}

}  // namespace

// Unlike GetOrientation, null here clears the target. An object is read into a new state, so
// missing keys take that type's defaults and not the values of the state out held before.
Status GetBackup(const OJ& v, std::shared_ptr<TurtleBackupState>& out, std::string_view k) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto s = std::make_shared<TurtleBackupState>();
  auto st = ReadFields(*s, v, BackupFields(), 0, k);
  // Set even when st holds an error: the caller then has the members that could be read along with
  // the first error.
  out = std::move(s);
  return st;
}

}  // namespace turtle_json

Result<std::string> BackupStateToJSON(const TurtleBackupState& s) {
  return turtle_json::Dump([&](turtle_json::WCtx& w) { return turtle_json::BackupJ(s, w); });
}

// Text that does not parse leaves s untouched, but a later error does not undo the members already
// set, since they are written straight into s. A top-level null is an error here, because
// ReadFields wants an object.
Status BackupStateFromJSON(TurtleBackupState& s, const std::string& text) {
  auto j = turtle_json::Parse(text);
  if (!j) return std::unexpected(j.error());
  return turtle_json::ReadFields(s, *j, turtle_json::BackupFields(), 0, "state");
}

}  // namespace gq::types
