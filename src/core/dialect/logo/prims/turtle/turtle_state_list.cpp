/*
 * Turns a saved turtle state into nested list tokens and reads such a list back. The two
 * directions share no table of fields: they agree only because the positions EncodeTBS writes are
 * the indices DecodeTBS reads, so a field added or moved on one side must change on the other,
 * along with the group's minimum size. Decoding first checks the shape of the groups and then
 * converts their values, filling a local state that is returned only when both passes succeed.
 */
#include "core/dialect/logo/prims/turtle/turtle_state_list.h"

#include <string>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;
using types::Vec3;

TokenPtr StatePoint(const Vec3& v) { return ListOfFloat64s({v[0], v[1], v[2]}); }
TokenPtr StateBool(bool b) { return types::NewBoolToken(b); }
TokenPtr StateWord(const std::string& s) { return types::NewToken(TokenType::IDENTIFIER, s); }

// Items keep their order, so the place of a value in the braces at a call is its index in the
// finished list.
TokenPtr StateGroupOf(std::vector<TokenPtr> items) {
  auto list = std::make_shared<types::Token>();
  list->Type = TokenType::LIST;
  list->List = std::make_shared<types::TokenList>();
  for (auto& t : items) list->List->Push(std::move(t));
  return list;
}

// Gives nullptr for a null token, for another token type and for a LIST token that holds no list.
// The pointer is borrowed, so the token must outlive it.
const types::TokenList* StateListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

// A group element that must be a list of at least n items.
const types::TokenList* StateGroup(const TokenPtr& t, int64_t n) {
  const types::TokenList* l = StateListOf(t);
  // The size is a minimum: an orientation group of 15 items passes for n = 14, and the extra item
  // is never read.
  return l && l->Size() >= n ? l : nullptr;
}

// The token's type is not checked, so a number 42 gives the text "42"; a null token gives an empty
// string.
std::string StateText(const TokenPtr& t) { return t ? t->Content : std::string(); }

}  // namespace

TokenPtr EncodeTBS(const types::TurtleBackupState& s) {
  const auto& o = s.Orientation;
  const auto& p = s.Pen;
  const auto& f = s.Font;
  const auto& fl = s.Fluid;
  const auto& b = s.Bounds;
  // The base axes stand view, up, right; the pen widths pen, end, rope, mark.
  TokenPtr orientation =
      StateGroupOf({StatePoint(o.Position), StatePoint(o.ViewDir), StatePoint(o.UpDir),
                    StatePoint(o.RightDir), Float64Token(o.Heading), Float64Token(o.Pitch),
                    Float64Token(o.Roll), StatePoint(o.AnchorPoint), StateBool(o.Tether),
                    StateBool(o.Fixate), StatePoint(o.BaseViewDir), StatePoint(o.BaseUpDir),
                    StatePoint(o.BaseRightDir), StateWord(o.OrientationOrder)});
  TokenPtr pen = StateGroupOf(
      {StateBool(p.PenUp), IntToken(p.PenColor), IntToken(p.FillColor), Float64Token(p.PenWidth),
       Float64Token(p.PenEndWidth), StateBool(p.PenMulti), Float64Token(p.RopeWidth),
       Float64Token(p.MarkWidth), IntToken(p.RopeSides), StateBool(p.TwoSided),
       StateBool(p.MultiColor), IntToken(p.SphereIters), IntToken(p.SpheroidAxis)});
  TokenPtr font = StateGroupOf({Float64Token(f.FontSize), Float64Token(f.FontDepth),
                                Float64Token(f.FontStretch), IntToken(f.FontFace),
                                StateBool(f.FontFilled), IntToken(f.FontDelay)});
  // The two deltas are written in single precision and the wait as a bare tick count, which
  // DecodeTBS takes as nanoseconds.
  TokenPtr fluid =
      StateGroupOf({StateBool(fl.GradualDraw), Float32Token(fl.GradualDelta),
                    Float32Token(fl.GradualAngleDelta), IntToken(fl.GradualWait.count())});
  TokenPtr bounds = StateGroupOf({IntToken(b.BoundsMode), Float64Token(b.Bx1), Float64Token(b.By1),
                                  Float64Token(b.Bx2), Float64Token(b.By2)});
  TokenPtr frag =
      StateGroupOf({StatePoint(s.Frag[0]), StatePoint(s.Frag[1]), StatePoint(s.Frag[2])});
  TokenPtr pin = StateGroupOf({StatePoint(s.Pin[0]), StatePoint(s.Pin[1]), StatePoint(s.Pin[2])});
  // The flag, scale and model name are plain tokens at 5, 6 and 9, between and after the groups;
  // DecodeTBS relies on these indices.
  return StateGroupOf({orientation, pen, font, fluid, bounds, StateBool(s.Hide),
                       Float64Token(s.Scale), frag, pin, StateWord(s.Model)});
}

Result<types::TurtleBackupState> DecodeTBS(const TokenPtr& token) {
  const types::TokenList* top = StateListOf(token);
  // This rejects only lists shorter than 8. Lists of 8 or 9 items go on and fail below with a
  // message naming the absent part, so a list that decodes has at least ten.
  if (!top || top->Size() < 8) return std::unexpected(Error{"expect list of 8"});
  const types::TokenList* og = StateGroup(top->Get(0), 14);
  if (!og) return std::unexpected(Error{"orientation needs 14 values"});
  const types::TokenList* pg = StateGroup(top->Get(1), 13);
  if (!pg) return std::unexpected(Error{"pen needs 13 values"});
  const types::TokenList* fg = StateGroup(top->Get(2), 6);
  if (!fg) return std::unexpected(Error{"font needs 6 values"});
  const types::TokenList* flg = StateGroup(top->Get(3), 4);
  if (!flg) return std::unexpected(Error{"fluid needs 4 values"});
  const types::TokenList* bg = StateGroup(top->Get(4), 5);
  if (!bg) return std::unexpected(Error{"bounds needs 5 values"});
  const types::TokenList* frag = StateGroup(top->Get(7), 3);
  if (!frag) return std::unexpected(Error{"frag needs 3 values"});
  // A list of 8 has no pin group, one of 9 no model name: neither is read past its end.
  const types::TokenList* pin = StateGroup(top->Get(8), 3);
  if (!pin) return std::unexpected(Error{"pin needs 3 values"});
  if (top->Size() < 10) return std::unexpected(Error{"model name missing"});

  // Fields that have no place in the list keep the values this default construction gives them.
  types::TurtleBackupState s;
  // Converts one list into a vector and writes it out only on success. With direction set, a
  // zero-length vector is an error; without it, (0, 0, 0) is an ordinary point.
  auto point = [](const TokenPtr& t, bool direction, Vec3& out) -> std::optional<Error> {
    const Vec3Read r = Vec3FromList(t, direction);
    if (!r) return r.Err;
    out = r.V;
    return std::nullopt;
  };
  auto& o = s.Orientation;
  const std::pair<int64_t, Vec3*> points[] = {
      {0, &o.Position}, {1, &o.ViewDir}, {2, &o.UpDir}, {3, &o.RightDir}};
  // Index 0 is the position and may be zero; indices 1 to 3 are the view, up and right directions,
  // so i != 0 turns on the zero-length check.
  for (const auto& [i, v] : points) {
    if (auto err = point(og->Get(i), i != 0, *v)) return std::unexpected(*err);
  }
  o.Heading = og->Get(4)->AsExtended();
  o.Pitch = og->Get(5)->AsExtended();
  o.Roll = og->Get(6)->AsExtended();
  // The anchor is a location, so it may lie at the origin.
  if (auto err = point(og->Get(7), false, o.AnchorPoint)) return std::unexpected(*err);
  o.Tether = og->Get(8)->AsBool();
  o.Fixate = og->Get(9)->AsBool();
  const std::pair<int64_t, Vec3*> bases[] = {
      {10, &o.BaseViewDir}, {11, &o.BaseUpDir}, {12, &o.BaseRightDir}};
  for (const auto& [i, v] : bases) {
    if (auto err = point(og->Get(i), true, *v)) return std::unexpected(*err);
  }
  o.OrientationOrder = StateText(og->Get(13));

  auto& p = s.Pen;
  p.PenUp = pg->Get(0)->AsBool();
  // The cast keeps the low 32 bits: 4294967295 becomes 0xFFFFFFFF, and -1 gives the same colour.
  p.PenColor = static_cast<uint32_t>(pg->Get(1)->AsInteger());
  p.FillColor = static_cast<uint32_t>(pg->Get(2)->AsInteger());
  p.PenWidth = pg->Get(3)->AsFloat();
  p.PenEndWidth = pg->Get(4)->AsFloat();
  p.PenMulti = pg->Get(5)->AsBool();
  p.RopeWidth = pg->Get(6)->AsExtended();
  p.MarkWidth = pg->Get(7)->AsExtended();
  p.RopeSides = pg->Get(8)->AsInteger();
  p.TwoSided = pg->Get(9)->AsBool();
  p.MultiColor = pg->Get(10)->AsBool();
  p.SphereIters = pg->Get(11)->AsInteger();
  p.SpheroidAxis = pg->Get(12)->AsInteger();

  auto& f = s.Font;
  f.FontSize = fg->Get(0)->AsExtended();
  f.FontDepth = fg->Get(1)->AsExtended();
  f.FontStretch = fg->Get(2)->AsExtended();
  f.FontFace = fg->Get(3)->AsInteger();
  f.FontFilled = fg->Get(4)->AsBool();
  f.FontDelay = fg->Get(5)->AsInteger();

  auto& fl = s.Fluid;
  fl.GradualDraw = flg->Get(0)->AsBool();
  // Narrowing undoes the widening done for the text: 0.1f is written as 0.10000000149 and comes
  // back as the same float.
  fl.GradualDelta = static_cast<float>(flg->Get(1)->AsExtended());
  fl.GradualAngleDelta = static_cast<float>(flg->Get(2)->AsExtended());
  fl.GradualWait = std::chrono::nanoseconds(flg->Get(3)->AsInteger());

  auto& b = s.Bounds;
  b.BoundsMode = static_cast<types::TurtleBoundsMode>(bg->Get(0)->AsInteger());
  b.Bx1 = bg->Get(1)->AsExtended();
  b.By1 = bg->Get(2)->AsExtended();
  b.Bx2 = bg->Get(3)->AsExtended();
  b.By2 = bg->Get(4)->AsExtended();

  s.Hide = top->Get(5)->AsBool();
  s.Scale = top->Get(6)->AsExtended();
  // Fragment and pin points are read as plain points, so a zero vector is accepted in both groups.
  for (int64_t i = 0; i < 3; ++i) {
    if (auto err = point(frag->Get(i), false, s.Frag[static_cast<size_t>(i)]))
      return std::unexpected(*err);
  }
  for (int64_t i = 0; i < 3; ++i) {
    if (auto err = point(pin->Get(i), false, s.Pin[static_cast<size_t>(i)]))
      return std::unexpected(*err);
  }
  s.Model = StateText(top->Get(9));
  return s;
}

}  // namespace gq::logo
