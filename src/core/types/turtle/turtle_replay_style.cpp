// Replay rows of the kinds that change how the turtle draws rather than where it is: pen and fill
// colour words, widths and sides, speckle and glyph styles, visibility and scale, the whole-state
// kinds and the point, fragment and pin bookkeeping. None of them draws.

#include <cstdint>

#include "core/types/screen/video_color.h"
#include "core/types/turtle/turtle_replay_rows.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types::replay {
namespace {

uint32_t WithIndex(uint32_t word, int32_t n) {
  return (word & 0xFFFF0000u) | (static_cast<uint32_t>(n) & 0xFFu);
}
uint32_t WithOpacity(uint32_t word, int32_t n) {
  return (word & 0x00FFFFFFu) | (static_cast<uint32_t>(100 - n) << 24);
}
uint32_t WithShade(uint32_t word, int32_t n) {
  return (word & 0xFF00FFFFu) | (static_cast<uint32_t>(n) << 16);
}

Status DefineColor(Step& st) {
  const Vec3& a = st.P(0);
  const Vec3& b = st.P(1);
  const auto byte = [](double v) { return static_cast<uint8_t>(static_cast<int64_t>(v) % 256); };
  auto& palette = st.t.Palette;
  const int size = palette.Size();
  if (size <= 0) return {};
  const int64_t at = static_cast<int64_t>(a[0]) % size;
  if (at < 0) return {};
  palette.Set(static_cast<int>(at), NewVideoColor(byte(a[1]), byte(a[2]), byte(b[0]), byte(b[1])));
  return {};
}

Status SpeckleGrid(Step& st) {
  if (!st.c.Ex().SValue) return {};
  auto grid = GetGridByName(*st.c.Ex().SValue);
  if (!grid || !*grid) return {};
  st.t.SpeckleGridName = *st.c.Ex().SValue;
  st.t.SpeckleGridW = (*grid)->Max.X;
  st.t.SpeckleGridH = (*grid)->Max.Y;
  return {};
}

Status Clean(Step& st) {
  st.skip = true;
  if (st.marker) return {};
  Turtle& t = st.t;
  auto s = std::make_shared<TurtleBackupState>(st.c.Ex().AValue ? *st.c.Ex().AValue : t.GetState());
  t.SetStateNoModel(*s);
  auto base = std::make_shared<TurtleCommand>();
  base->Type = TURTLE_SET_STATE;
  base->MutEx().AValue = s;
  base->Tag = t.tag;
  base->CmdCtx = t.pendingCtx;
  TurtleTrack fresh;
  fresh.push_back(std::move(base));
  t.Track = std::move(fresh);
  if (t.vb) t.vb->List.clear();
  return {};
}

Status Clear(Step& st) {
  Turtle& t = st.t;
  if (t.vb) t.vb->List.clear();
  t.Track = TurtleTrack{};
  return {};
}

Status Nothing(Step&) { return {}; }

#define ACT(body) [](Step& st) -> Status { body; }

}  // namespace

void AddStyleRows(std::array<Row, kTurtleCommandKinds>& r) {
  const auto set = [&r](TurtleCommandType k, Handler h) { r[k] = {h, ErrorRule::Always}; };

  // Pen and colour.
  set(TURTLE_PENUP, ACT(st.t.PenUp = true; return {}));
  set(TURTLE_PENDOWN, ACT(st.t.PenUp = false; return {}));
  set(TURTLE_PENCOL, ACT(st.t.PenColor = WithIndex(st.t.PenColor, st.c.IValue); return {}));
  set(TURTLE_FILLCOL, ACT(st.t.FillColor = WithIndex(st.t.FillColor, st.c.IValue); return {}));
  set(TURTLE_PENOPACITY, ACT(st.t.PenColor = WithOpacity(st.t.PenColor, st.c.IValue); return {}));
  set(TURTLE_FILLOPACITY,
      ACT(st.t.FillColor = WithOpacity(st.t.FillColor, st.c.IValue); return {}));
  set(TURTLE_PENSHADE, ACT(st.t.PenColor = WithShade(st.t.PenColor, st.c.IValue); return {}));
  set(TURTLE_FILLSHADE, ACT(st.t.FillColor = WithShade(st.t.FillColor, st.c.IValue); return {}));
  set(TURTLE_SWAP_COLORS, ACT(std::swap(st.t.PenColor, st.t.FillColor); return {}));
  set(TURTLE_PENSTATE, ACT(st.t.PenColor = static_cast<uint32_t>(st.c.IValue); return {}));
  set(TURTLE_FILLSTATE, ACT(st.t.FillColor = static_cast<uint32_t>(st.c.IValue); return {}));
  set(TURTLE_DEFINE_COLOR, DefineColor);
  set(TURTLE_MULTICOLOR, ACT(st.t.MultiColor = st.c.IValue != 0; return {}));
  set(TURTLE_PEN_WIDTH,
      ACT(st.t.PenWidth = st.t.PenEndWidth = st.v(); st.t.PenMulti = false; return {}));
  set(TURTLE_PEN_END_WIDTH, ACT(const Vec3 v = st.V(); st.t.PenWidth = v[0];
                                st.t.PenEndWidth = v[1]; st.t.PenMulti = true; return {}));
  set(TURTLE_NOLINES, ACT(st.t.NoLines = true; return {}));
  set(TURTLE_LINES, ACT(st.t.NoLines = false; return {}));
  set(TURTLE_ONE_SIDED, ACT(st.t.TwoSided = false; return {}));
  set(TURTLE_TWO_SIDED, ACT(st.t.TwoSided = true; return {}));
  set(TURTLE_SET_ROPEWIDTH, ACT(st.t.RopeWidth = st.v() == 0 ? 1 : st.v(); return {}));
  set(TURTLE_SET_ROPESIDES,
      ACT(st.t.RopeSides = std::clamp<int64_t>(st.c.IValue, 3, 100); return {}));
  set(TURTLE_SET_MARKWIDTH, ACT(st.t.MarkWidth = st.v() == 0 ? 1 : st.v(); return {}));
  set(TURTLE_SPHERE_ITERS, ACT(st.t.SphereIters = st.c.IValue; return {}));
  set(TURTLE_SPHEROID_AXIS, ACT(st.t.SpheroidAxis = st.c.IValue; return {}));

  // Speckle texture settings.
  set(TURTLE_SETSPECKLESTYLE,
      ACT(st.t.SpeckleStyle = static_cast<TurtleSpeckleStyle>(st.c.IValue); return {}));
  set(TURTLE_SETSPECKLESIZE, ACT(st.t.SpeckleSize = st.v(); return {}));
  set(TURTLE_SETSPECKLECOLORS,
      ACT(st.t.SpeckleColors = std::make_shared<std::vector<int64_t>>(st.c.Ex().IValues);
          return {}));
  set(TURTLE_SETSPECKLEGRID, SpeckleGrid);
  set(TURTLE_SETSPECKLEENABLED, ACT(st.t.SpeckleEnabled = st.c.IValue != 0; return {}));

  // Glyph text style.
  set(TURTLE_GLYPH_FONT, ACT(st.t.FontFace = st.c.IValue; return {}));
  set(TURTLE_GLYPH_DEPTH, ACT(st.t.FontDepth = st.v(); return {}));
  set(TURTLE_GLYPH_SIZE, ACT(st.t.FontSize = st.v(); return {}));
  set(TURTLE_GLYPH_STRETCH, ACT(st.t.FontStretch = st.v(); return {}));
  set(TURTLE_GLYPH_FILLED, ACT(st.t.FontFilled = st.c.IValue != 0; return {}));
  set(TURTLE_GLYPH_STATE,
      ACT(if (st.c.Ex().GValue) static_cast<TurtleFontState&>(st.t) = *st.c.Ex().GValue;
          return {}));
  set(TURTLE_GLYPH_DELAY, ACT(st.t.FontDelay = st.c.IValue; return {}));

  // Visibility, gradual drawing and scale.
  set(TURTLE_SHOW, ACT(st.t.Hide = false; return {}));
  set(TURTLE_HIDE, ACT(st.t.Hide = true; return {}));
  set(TURTLE_SET_FLUID, ACT(st.t.GradualDraw = st.c.IValue != 0; return {}));
  set(TURTLE_SCALE, ACT(st.t.ModelScale = st.v(); if (st.marker) st.s = st.v(); return {}));

  // Whole state.
  set(TURTLE_CLEAR, Clear);
  set(TURTLE_CLEAN, Clean);
  set(TURTLE_SET_STATE,
      ACT(if (st.c.Ex().AValue) st.t.SetStateNoModel(TurtleBackupState(*st.c.Ex().AValue));
          st.skip = true; return {}));
  set(TURTLE_SAVE, ACT(st.t.Save(); st.skip = true; return {}));
  set(TURTLE_RESTORE, ACT(st.t.Restore(); st.skip = true; return {}));
  set(TURTLE_RESTORE_ATTR,
      ACT(if (st.c.Ex().AValue) st.t.SetAttrState(*st.c.Ex().AValue); st.skip = true; return {}));

  // Points, fragments and pins.
  set(TURTLE_START_POINTS, ACT(st.t.TurtlePoints.clear(); st.t.TurtlePointMode = true; return {}));
  set(TURTLE_END_POINTS, ACT(st.t.TurtlePointMode = false; return {}));
  set(TURTLE_CLEAR_FRAG, ACT(const Vec3 p = st.t.Position; st.t.LastPoints.fill(p); return {}));

  // Kinds that change nothing here but still end normally, so the anchor follows after them.
  for (auto k : {TURTLE_BEGINTAG, TURTLE_ENDTAG, TURTLE_NOP, TURTLE_VIEW_VECTORS, TURTLE_FLUID_ARC,
                 TURTLE_TERRAIN, TURTLE_MARKWIDTH, TURTLE_GLYPH_COLOR, TURTLE_SAVE_ATTR}) {
    set(k, Nothing);
  }
}

#undef ACT

}  // namespace gq::types::replay
