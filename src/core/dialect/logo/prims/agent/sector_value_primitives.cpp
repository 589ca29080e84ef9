/*
 * Reads and writes the values kept in the sectors of a turtle's zone, addressed by a point or by
 * three whole indices. Both handlers go through AddressOf, which parses the triple, finds the
 * acting turtle and asks for its zone; a failure there is returned before the zone's values are
 * touched. The word a handler was called by picks between point and indices.
 */
#include "core/dialect/logo/prims/agent/sector_value_primitives.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/world/zones.h"

namespace gq::logo {
namespace sector_values {
namespace {

using types::TokenList;
using types::TokenPtr;

// Truncated toward zero into 32 bits; NaN is 0, a value beyond either end the nearest bound.
int32_t Index(double v) {
  // NaN has to be caught first: it passes both bound checks below, and casting it to an integer is
  // undefined. For example 1.9 gives 1, -0.5 gives 0 and 3e9 gives 2147483647.
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

// The zone, and either the point or the sector key of the call.
struct Address {
  types::TurtleZonePtr Zone;
  types::Vec3 Point{};
  types::TurtleSectorKey Key;
};

// The triple is checked before the turtle and its zone, so a malformed list is reported even where
// there is no zone. Key is filled for index calls only.
Result<Address> AddressOf(LogoDriver& d, types::Turtle* handed, const TokenList& in, bool byIndex) {
  const Vec3Read where = Vec3FromList(in.Get(0), false);
  if (!where) return std::unexpected(*where.Err);
  auto me = CallTurtle(d, handed);
  if (!me) return std::unexpected(me.error());
  auto zone = types::TurtleGetZone(**me);
  if (!zone) return std::unexpected(zone.error());
  Address a{*zone, where.V, {}};
  if (byIndex) a.Key = {Index(where.V[0]), Index(where.V[1]), Index(where.V[2])};
  return a;
}

// A missing name becomes the empty word; the spelling is passed on unchanged.
std::string NameOf(const TokenList& in) { return in.Get(1) ? in.Get(1)->Content : std::string(); }

Result<TokenPtr> ReadSectorHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                   const TokenList&, const TokenList& in) {
  const bool byIndex = name == "readsectorindex";
  auto a = AddressOf(d, handed, in, byIndex);
  if (!a) return std::unexpected(a.error());
  const TokenPtr v = byIndex ? a->Zone->GetValueAtSectorKey(a->Key, NameOf(in))
                             : a->Zone->GetValueAtPos(a->Point, NameOf(in));
  // The caller gets its own copy, so setitem on the result leaves the stored value alone. An empty
  // sector gives the empty word, not a null token.
  return v ? types::Copy(v) : types::NewToken(types::TokenType::IDENTIFIER, "");
}

Result<TokenPtr> SetSectorHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                  const TokenList&, const TokenList& in) {
  const bool byIndex = name == "setsectorindex";
  auto a = AddressOf(d, handed, in, byIndex);
  if (!a) return std::unexpected(a.error());
  const TokenPtr value = in.Get(2);
  // A place outside the zone, or a first index of -1, addresses no sector: nothing is stored.
  if (byIndex) {
    a->Zone->SetValueAtSectorKey(a->Key, NameOf(in), value);
  } else {
    a->Zone->SetValueAtPos(a->Point, NameOf(in), value);
  }
  return TokenPtr{};
}

}  // namespace
}  // namespace sector_values

void BindSectorValuePrimitives(PrimitiveBindings& b) {
  using namespace sector_values;
  b.Plain("readsectorpos", ReadSectorHandler).Plain("setsectorpos", SetSectorHandler);
}

}  // namespace gq::logo
