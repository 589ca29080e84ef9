/*
 * Turns Logo words into operations on the terrain of the calling turtle's space and on that
 * turtle's elevation lock. The terrain handlers convert their token inputs, fetch turtle and
 * terrain through one helper and then call the store, whose refusals travel back as the command's
 * error. The area, height and colour setters convert everything before they fetch the terrain, so
 * malformed input leaves it as it was. The lock handlers don't touch the store: they record a
 * setting on the turtle and render, and their reporters read the settings back from the turtle.
 * Several handlers serve a family of words and branch on the name they were called by.
 */
#include "core/dialect/logo/prims/view/terrain_primitives.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/world/terrain_store.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// Success without a value: an empty token inside a good Result, which is not the same as an error.
R Nothing() { return TokenPtr{}; }

// Gives null for an empty token, a token of another type and a LIST token that carries no list, so
// one null check covers every "not a list" case. The pointer is borrowed. Callers pass the
// temporary that Arg returns and rely on the input list to keep the token alive.
const TokenList* ListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

// An input that was not given becomes an empty token instead of a read past the end. Only the
// upper bound is checked, so the index must not be negative.
TokenPtr Arg(const TokenList& in, int64_t i) { return i < in.Size() ? in.Get(i) : TokenPtr{}; }

TokenPtr Word(const std::string& s) { return types::NewToken(TokenType::IDENTIFIER, s); }

// Holds shared ownership of both objects, so turtle and terrain stay alive until the handler is
// done with them.
struct Call {
  std::shared_ptr<types::Turtle> turtle;
  std::shared_ptr<types::GlobalTerrain> terrain;
};

// The turtle comes first because its space selects the terrain. A failure to find the turtle is
// passed on unchanged, and no terrain is looked up then.
Result<Call> Terrain(LogoDriver& d, types::Turtle* handed) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  return Call{*t, types::GetGlobalTerrain(types::id::Space(**t), t->get())};
}

// A Floor or Ceiling of -1 means that the program gave none, and the store fills it in: the levels
// [3 50] are reported back as [50 0 50].
struct Levels {
  int64_t Max = 0, Floor = -1, Ceiling = -1;
};

// The length of the list decides how it is read. With two or four items the first one is skipped,
// so [3 50] gives Max 50 and [9 4 1 6] gives Max 4, Floor 1, Ceiling 6. With one or three items
// nothing is skipped. An empty list and one of five or more items are refused, and anything that
// is not a list is taken as the maximum level itself.
Result<Levels> ReadLevels(const TokenPtr& v) {
  const TokenList* l = ListOf(v);
  if (!l) return Levels{types::AsInteger(v), -1, -1};
  auto at = [&](int64_t i) { return types::AsInteger(l->Get(i)); };
  switch (l->Size()) {
    case 1:
      return Levels{at(0), -1, -1};
    case 2:
      return Levels{at(1), -1, -1};
    case 3:
      return Levels{at(0), at(1), at(2)};
    case 4:
      return Levels{at(1), at(2), at(3)};
    default:
      return Fail("expect [maxlev <floor ceiling>] or maxlev");
  }
}

// The inputs are area, levels, seed, method and style. Only their shape is checked here. Overlap,
// size, unknown methods and unknown styles are judged by the store, whose message is returned as
// it is.
R SetTerrainPrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                 const TokenList& in) {
  const TokenList* area = ListOf(Arg(in, 0));
  if (!area || area->Size() != 4) return Fail("expect [x1 y1 x2 y2]");
  int64_t q[4];
  for (int64_t i = 0; i < 4; ++i) q[i] = types::AsInteger(area->Get(i));
  auto levels = ReadLevels(Arg(in, 1));
  if (!levels) return std::unexpected(levels.error());
  const int64_t seed = types::AsInteger(Arg(in, 2));
  // The method is a word or a list that starts with one. The number after it counts for "fbm"
  // alone: [FBM 2.5] gives "fbm" with mag 2.5, while [flat 2.5] gives "flat" and mag stays 1.
  std::string method;
  double mag = 1;
  if (const TokenList* m = ListOf(Arg(in, 3))) {
    // An empty list names no method, which the store refuses.
    if (m->Size() > 0) method = types::LowerCase(types::AsString(m->Get(0)));
    // Compared after lower-casing, so FBM in capitals keeps its number too.
    if (method == "fbm" && m->Size() > 1) mag = types::AsFloat(m->Get(1));
  } else {
    method = types::LowerCase(types::AsString(Arg(in, 3)));
  }
  // Infinity and NaN stop here, before they can enter the height calculation.
  if (!std::isfinite(mag)) return Fail(std::string(kNeedFinite));
  // Unlike the method, the style keeps its case, so "LINE" reaches the store as written and is
  // refused there.
  const std::string style = types::AsString(Arg(in, 4));
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  const auto& t = *c->turtle;
  // Pen width and rope sides are taken from the turtle's last pen state, not from the inputs, so
  // the same command can give a different look after a pen change.
  if (auto s = c->terrain->SetTerrain(q[0], q[1], q[2], q[3], levels->Max, levels->Floor,
                                      levels->Ceiling, seed, method, mag, style,
                                      types::id::System(t), types::motion::LastPenState(t).PenWidth,
                                      types::motion::LastPenState(t).RopeSides);
      !s) {
    return std::unexpected(s.error());
  }
  return Nothing();
}

// Each area becomes [[x1 y1 x2 y2] [max floor ceiling] seed method style]. The number given with
// fbm is not part of the report. Without areas the answer is an empty list.
R TerrainPrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
              const TokenList&) {
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  std::vector<TokenPtr> out;
  for (const auto& p : c->terrain->GetParams()) {
    out.push_back(ListOfTokens({ListOfInts({p.QX1, p.QY1, p.QX2, p.QY2}),
                                ListOfInts({p.MaxLev, p.Floor, p.Ceiling}), IntToken(p.Seed),
                                Word(p.Method), Word(p.Style)}));
  }
  return ListOfTokens(out);
}

// Accepts one point or a list of points, told apart by the first item alone: [10 10 35] starts
// with a number and is one point, [[10 10 -30] [20 20 [-30]]] starts with a list and is two.
R SetElevationPrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                   const TokenList& in) {
  const TokenPtr arg = Arg(in, 0);
  const TokenList* l = ListOf(arg);
  if (!l || l->Size() == 0) return Fail("expect non-empty list");
  std::vector<TokenPtr> items;
  if (ListOf(l->Get(0))) {
    for (int64_t i = 0; i < l->Size(); ++i) items.push_back(l->Get(i));
  } else {
    // The whole argument is the point here, so it goes in as one item and the loop below treats
    // both forms alike.
    items.push_back(arg);
  }
  std::vector<std::array<double, 3>> points;
  points.reserve(items.size());
  // A height written as a list, such as [-30], asks to go below the floor. One such height sets
  // the flag for the whole call, so the plain -30 of another point in the same list is stored as
  // -30 as well.
  bool overrideFloor = false;
  for (const auto& item : items) {
    auto p = Vec3ElevationValue(item);
    if (p.Err) return std::unexpected(*p.Err);
    overrideFloor = overrideFloor || p.AnyList;
    points.push_back(p.V);
  }
  // The terrain is fetched after the last point has been converted. One bad point therefore
  // returns earlier and none of the heights is set.
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  c->terrain->SetElevationAt(points, overrideFloor);
  return Nothing();
}

// Takes two or three coordinates and ignores the third. Where the store finds no ground the answer
// is 0, which a program can't tell from ground at height 0.
R ElevationPrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                const TokenList& in) {
  auto p = Vec3FromList2or3(Arg(in, 0));
  if (p.Err) return std::unexpected(*p.Err);
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  const auto e = c->terrain->ElevationAt(p.V[0], p.V[1]);
  return Float64Token(e.Found ? e.Z : 0);
}

// Builds a new set and hands it over in one step. A bad entry returns before that, so the bands in
// use stay complete. An empty list passes the checks and hands over an empty set.
R SetTerrainColorsPrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                       const TokenList& in) {
  const TokenList* l = ListOf(Arg(in, 0));
  if (!l) return Fail("expect 3 values in terrain color entry");
  auto set = std::make_shared<types::TerrainColorSet>();
  for (int64_t i = 0; i < l->Size(); ++i) {
    const TokenList* e = ListOf(l->Get(i));
    if (!e || e->Size() != 3) return Fail("expect 3 values in terrain color entry");
    set->Add(
        {types::AsInteger(e->Get(0)), types::AsInteger(e->Get(1)), types::AsInteger(e->Get(2))});
  }
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  c->terrain->SetColors(std::move(set));
  return Nothing();
}

// Each band is wrapped in a list of its own, so a single band reads [[[10 15 0]]]. The setter
// takes the flatter form [[10 15 0]].
R TerrainColorsPrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
                    const TokenList&) {
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  std::vector<TokenPtr> out;
  for (const auto& b : c->terrain->GetColors()->Colors) {
    out.push_back(ListOfTokens({ListOfInts({b.MaxElevation, b.FillColor, b.FillShade})}));
  }
  return ListOfTokens(out);
}

// Reporter and setter in one: every name other than "terraininterior" is treated as the setter.
R InteriorPrim(LogoDriver& d, types::Turtle* handed, const std::string& name, const TokenList&,
               const TokenList& in) {
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  if (name == "terraininterior") return IntToken(c->terrain->GetInternalFillColor());
  // The cast keeps the low 32 bits, so -1 becomes 4294967295.
  c->terrain->SetInternalFillColor(static_cast<uint32_t>(types::AsInteger(Arg(in, 0))));
  return Nothing();
}

// Works like InteriorPrim, with "terrainresolution" as the reporter. The value is passed on
// unchecked, and the store raises 0 or a negative one to 1.
R ResolutionPrim(LogoDriver& d, types::Turtle* handed, const std::string& name, const TokenList&,
                 const TokenList& in) {
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  if (name == "terrainresolution") return IntToken(c->terrain->GetResolution());
  c->terrain->SetResolution(types::AsInteger(Arg(in, 0)));
  return Nothing();
}

// Only "hideterrain" hides; any other name bound to this handler shows the terrain.
R HidePrim(LogoDriver& d, types::Turtle* handed, const std::string& name, const TokenList&,
           const TokenList&) {
  auto c = Terrain(d, handed);
  if (!c) return std::unexpected(c.error());
  c->terrain->SetHidden(name == "hideterrain", types::id::System(*c->turtle));
  return Nothing();
}

// clearallterrain needs no turtle, so a failed lookup is held back until that word has been dealt
// with. Without a turtle the call counts as a non-system one.
R ClearPrim(LogoDriver& d, types::Turtle* handed, const std::string& name, const TokenList&,
            const TokenList&) {
  auto t = CallTurtle(d, handed);
  const bool sys = t && types::id::System(**t);
  if (name == "clearallterrain") {
    types::ClearAllTerrains(sys);
    return Nothing();
  }
  if (!t) return std::unexpected(t.error());
  types::GetGlobalTerrain(types::id::Space(**t), t->get())->Clear(sys);
  return Nothing();
}

// Records the command and renders, so that the reporters see it at once.
R Rendered(types::Turtle& t) {
  if (auto s = RenderFor(t); !s) return std::unexpected(s.error());
  return Nothing();
}

// The last branch catches every name not listed above it and reads a number. A new word bound to
// this handler needs its own branch before it, or it would change the maximum height.
R LockPrim(LogoDriver& d, types::Turtle* handed, const std::string& name, const TokenList&,
           const TokenList& in) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  auto& turtle = **t;
  if (name == "lockelevation" || name == "nolockelevation") {
    types::motion::SetElevationLock(turtle, name == "lockelevation");
  } else if (name == "elevationsnap" || name == "noelevationsnap") {
    types::motion::SetElevationSnapToGrid(turtle, name == "elevationsnap");
  } else {
    types::motion::SetElevationLockMax(turtle, static_cast<float>(types::AsFloat(Arg(in, 0))));
  }
  return Rendered(turtle);
}

// The index counts from 0 with the mode word at 0, while the message counts from 1: a bad first
// corner, at index 1, is called param 2.
Result<Vec3> Corner(const TokenList& l, int64_t i) {
  const TokenList* c = ListOf(l.Get(i));
  if (!c || c->Size() != 3) return Fail("expect param " + std::to_string(i + 1) + " to be list");
  return Vec3{types::AsFloat(c->Get(0)), types::AsFloat(c->Get(1)), types::AsFloat(c->Get(2))};
}

// The whole list is checked before the turtle is fetched or anything recorded, so a refused mode
// leaves the old one in force. The sizes tested below include the mode word.
R LockModePrim(LogoDriver& d, types::Turtle* handed, const std::string&, const TokenList&,
               const TokenList& in) {
  const TokenList* l = ListOf(Arg(in, 0));
  if (!l || l->Size() == 0) return Fail("expect non-empty list");
  const std::string mode = types::LowerCase(types::AsString(l->Get(0)));
  types::ElevationLockMode m = types::ELMPoint;
  // Diameter and corners stay zero for the modes that don't use them, as all of them are passed on
  // every time.
  double diameter = 0;
  Vec3 a{}, b{};
  if (mode == "point") {
    // Items after the word are ignored here, so [Point 5] is accepted.
    m = types::ELMPoint;
  } else if (mode == "sphere") {
    if (l->Size() != 2) return Fail("expect 2 items in list");
    diameter = types::AsFloat(l->Get(1));
    m = types::ELMSphere;
  } else if (mode == "voxel") {
    if (l->Size() != 3) return Fail("expect 3 items in list");
    auto c1 = Corner(*l, 1);
    if (!c1) return std::unexpected(c1.error());
    auto c2 = Corner(*l, 2);
    if (!c2) return std::unexpected(c2.error());
    a = *c1;
    b = *c2;
    m = types::ELMVoxel;
  } else {
    return Fail("unknown elevation lock mode " + mode);
  }
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::motion::SetElevationLockMode(**t, m, diameter, a, b);
  return Rendered(**t);
}

// Returns a copy made under the turtle's lock, so the caller can build its answer without holding
// the lock.
types::TurtleTerrainSettings LastSettings(types::Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return types::motion::LastTerrainSettings(t);
}

// Any name but the two tested here reports the mode. The answer has the shape setlockelevationmode
// accepts, for instance [sphere 30].
R LockQueryPrim(LogoDriver& d, types::Turtle* handed, const std::string& name, const TokenList&,
                const TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  const auto s = LastSettings(**t);
  if (name == "lockelevationp") return types::NewBoolToken(s.UseElevationLock);
  if (name == "elevationsnapp") return types::NewBoolToken(s.SnapToGrid);
  switch (s.LockMode) {
    case types::ELMSphere:
      return ListOfTokens({Word("sphere"), Float64Token(s.LockDiameter)});
    case types::ELMVoxel:
      return ListOfTokens({Word("voxel"),
                           ListOfFloat64s({s.LockBox.X1, s.LockBox.Y1, s.LockBox.Z1}),
                           ListOfFloat64s({s.LockBox.X2, s.LockBox.Y2, s.LockBox.Z2})});
    // Covers the point mode and any value without a case of its own.
    default:
      return ListOfTokens({Word("point")});
  }
}

}  // namespace

// Words that share a handler are told apart by name inside it, so a key changed here has to be
// changed in the handler's comparisons as well.
void BindTerrainPrimitives(PrimitiveBindings& b) {
  b.Plain("setterrain", SetTerrainPrim)
      .Plain("terrain", TerrainPrim)
      .Plain("setelevation", SetElevationPrim)
      .Plain("elevation", ElevationPrim)
      .Plain("setterraincolors", SetTerrainColorsPrim)
      .Plain("terraincolors", TerrainColorsPrim)
      .Plain("setterraininterior", InteriorPrim)
      .Plain("terraininterior", InteriorPrim)
      .Plain("setterrainresolution", ResolutionPrim)
      .Plain("terrainresolution", ResolutionPrim)
      .Plain("hideterrain", HidePrim)
      .Plain("clearterrain", ClearPrim)
      .Plain("lockelevation", LockPrim)
      .Plain("elevationsnap", LockPrim)
      .Plain("setlockelevationmax", LockPrim)
      .Plain("setlockelevationmode", LockModePrim)
      .Plain("elevationsnapp", LockQueryPrim)
      .Plain("lockelevationmode", LockQueryPrim);
}

}  // namespace gq::logo
