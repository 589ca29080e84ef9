// Fragments over the turtle's last three positions, pins and the fragments and shards over them,
// the rope and mark caps, and the turtle's dots: placing one, asking for one, listing them and
// their size.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/shapes/shape_classes.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::Turtle;

// Leaves through ShapeEnding, so a failed render is the command's answer; the pin and dot handlers
// below only publish and drop that result. The fragment is recorded before the ending runs, so it
// stays on the track even when the render fails.
class StandardCommandFRAG : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList&,
                          const std::string&) override {
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::shapes::FragmentLast3(**held);
    return ShapeEnding(d, **held);
  }
};

// Takes effect at the next render.
class StandardCommandCLEARFRAG : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const TokenList&,
                          const std::string&) override {
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    // Neither ShapeEnding nor Publish follows, so this call records the clearing and leaves the
    // screen as it is.
    types::shapes::ClearFrag(**held);
    return 0;
  }
};

// Turns the error of a turtle lookup or a check into the token result of a handler, so that either
// can end the handler in one line.
Result<TokenPtr> Refused(const Error& e) { return std::unexpected(e); }

Result<TokenPtr> PinHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                            const TokenList&) {
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  types::shapes::Pin(**held);
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

// Takes no inputs, as the corners come from the pins placed before. Pins at (0, 0), (0, 10) and
// (10, 10) give a triangle with these corners in the order they were pinned.
Result<TokenPtr> PinFragHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                                const TokenList&) {
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  types::shapes::FragmentPin3(**held);
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

Result<TokenPtr> PinShardHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                 const TokenList&, const TokenList& right) {
  // A word that is no number reads as 0, so pinshard "abc records a depth of 0 instead of failing.
  const double depth = types::AsExtended(right.Get(0));
  // Tested before the turtle is fetched and the shard recorded, so a refused depth leaves the
  // track as it was. A depth of 1e39 fits a double but overflows single precision, and is refused
  // like 1e400.
  if (auto s = ShapeFinite({depth}); !s) return Refused(s.error());
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  types::shapes::FragmentPin3D(**held, depth);
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

// startrope and endrope are one registration, as are startmark and endmark; the calling name
// picks the cap. Nothing is published: the cap shows with the next render.
Result<TokenPtr> RopeCapHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const TokenList&, const TokenList&) {
  // A name that is neither cap fails before the turtle is touched, instead of falling into the
  // start branch below.
  if (name != "startrope" && name != "endrope") return Fail("invalid calling name: " + name);
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  if (name == "endrope") {
    types::shapes::EndRope(**held);
  } else {
    types::shapes::StartRope(**held);
  }
  return TokenPtr{};
}

Result<TokenPtr> MarkCapHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                const TokenList&, const TokenList&) {
  if (name != "startmark" && name != "endmark") return Fail("invalid calling name: " + name);
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  if (name == "endmark") {
    types::shapes::EndMark(**held);
  } else {
    types::shapes::StartMark(**held);
  }
  return TokenPtr{};
}

// A point of two or three numbers, all finite.
Result<types::Vec3> DotPoint(const TokenPtr& v) {
  // A list of two gives z = 0, so [10.5 20.25] and [10.5 20.25 0] are the same point for dot and
  // dotp.
  const Vec3Read p = Vec3FromList2or3(v);
  if (!p) return std::unexpected(*p.Err);
  // NaN gets through the list reader: dot face [1 2 3] [1 2 3] arrives as three NaNs and is
  // stopped here.
  if (auto s = ShapeFinite({p.V[0], p.V[1], p.V[2]}); !s) return std::unexpected(s.error());
  return p.V;
}

Result<TokenPtr> DotHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                            const TokenList& right) {
  auto p = DotPoint(right.Get(0));
  if (!p) return Refused(p.error());
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  types::shapes::Dot(**held, (*p)[0], (*p)[1], (*p)[2]);
  (void)types::track::Publish(**held);
  return TokenPtr{};
}

// The dot readers take the track lock: the render pass and the dot recorder change the dots
// under it on other threads.
Result<TokenPtr> DotPHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                             const TokenList& right) {
  auto p = DotPoint(right.Get(0));
  if (!p) return Refused(p.error());
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  // Held until the token is built, so the dots cannot change during the search. The match is
  // exact: with a lone dot at (10.5, 20.25, 0), asking for z = 1 answers false.
  std::lock_guard lock(types::id::Lock(*(*held)));
  return types::NewBoolToken(types::shapes::Dots(**held).IsDot(*p));
}

Result<TokenPtr> DotsHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                             const TokenList&) {
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  // Filled with new tokens under the lock, so that the list can be built after the inner scope has
  // let it go.
  std::vector<TokenPtr> items;
  {
    std::lock_guard lock(types::id::Lock(*(*held)));
    for (const types::TurtleDot& dot : types::shapes::Dots(**held).GetDots()) {
      items.push_back(ListOfFloat64s({dot.Point[0], dot.Point[1], dot.Point[2]}));
    }
  }
  return ListOfTokens(items);
}

Result<TokenPtr> DotSizeHandler(LogoDriver& d, Turtle* handed, const std::string&, const TokenList&,
                                const TokenList&) {
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  std::lock_guard lock(types::id::Lock(*(*held)));
  return Float64Token(types::shapes::DotSize(*(*held)));
}

Result<TokenPtr> SetDotSizeHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                   const TokenList&, const TokenList& right) {
  // The order of the arguments matters: std::max returns its first when the comparison is false,
  // so a NaN survives to be refused by the next line, while the reverse order would turn it into
  // 1. A size of 0.5 and a word that is no number both become 1.
  const double size = std::max(types::AsExtended(right.Get(0)), 1.0);
  if (auto s = ShapeFinite({size}); !s) return Refused(s.error());
  auto held = CallTurtle(d, handed);
  if (!held) return Refused(held.error());
  Turtle& t = **held;
  {
    // The size and both flags change together, so a render pass under this lock sees all three or
    // none. The scope ends before Publish, which runs without the lock.
    std::lock_guard lock(types::id::Lock(t));
    types::shapes::DotSize(t) = size;
    types::shapes::DotsChanged(t) = true;
    types::track::Rendered(t) = false;
  }
  (void)types::track::Publish(t);
  return TokenPtr{};
}

}  // namespace

LegacyCommandPtr NewStandardCommandFRAG() { return std::make_shared<StandardCommandFRAG>(); }
LegacyCommandPtr NewStandardCommandCLEARFRAG() {
  return std::make_shared<StandardCommandCLEARFRAG>();
}

void BindFragmentPrimitives(PrimitiveBindings& b) {
  // The names endrope and endmark are absent because they share the entries of startrope and
  // startmark. The commands frag and clearfrag are bound through the class list in
  // BindShapePrimitives.
  b.Plain("pin", PinHandler)
      .Plain("pinfrag", PinFragHandler)
      .Plain("pinshard", PinShardHandler)
      .Plain("startrope", RopeCapHandler)
      .Plain("startmark", MarkCapHandler)
      .Plain("dot", DotHandler)
      .Plain("dotp", DotPHandler)
      .Plain("dots", DotsHandler)
      .Plain("dotsize", DotSizeHandler)
      .Plain("setdotsize", SetDotSizeHandler);
}

}  // namespace gq::logo
