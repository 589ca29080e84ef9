// Showing and hiding turtles and their drawings, keeping or dropping the track, cleaning, the
// bounds modes and the bounds box or radius.

#include <cmath>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::Turtle;

// ht, hideall, st, showall. The whole-world forms leave the camera and the library turtle alone.
class StandardCommandSHOWHIDE : public TurtleCommand {
 public:
  StandardCommandSHOWHIDE(bool hide, bool all) : hide_(hide), All(all) {}
  // The turtle handed over by the executor is ignored: the single form acts on the driver's
  // current turtle, and the whole-world form on the names the world lists.
  Result<int64_t> Execute(LogoDriver& d, Turtle*, const types::TokenList&,
                          const std::string&) override {
    if (All) {
      for (const std::string& name : WorldTurtleNames(d)) {
        if (name == "snappy" || name == "libby") continue;
        // A listed name can still fail the lookup, for instance when its turtle is deleted; it is
        // then passed over and the rest are still changed.
        if (auto t = WorldTurtle(d, name)) Apply(**t);
      }
    } else {
      auto t = CurrentTurtle(d);
      if (!t) {
        // A world that knows the turtle but keeps no records yet has nothing to record on.
        if (!ServicesOf(d).World || !ServicesOf(d).World->Lookup(GetTurtle(d)).Live)
          return std::unexpected(t.error());
        // The lookup says the turtle is live although CurrentTurtle gave none, so the command only
        // brings up the display and succeeds without recording anything.
        BringUpDisplay(d);
        return 0;
      }
      Apply(**t);
    }
    BringUpDisplay(d);
    // One render for the current turtle is enough even after the whole-world form, since RenderFor
    // renders the turtle's world. Its failure is dropped, so the hide or show stays recorded and
    // the command still succeeds.
    if (auto t = CurrentTurtle(d)) (void)RenderFor(**t);
    return 0;
  }

 private:
  void Apply(Turtle& t) const {
    if (hide_) {
      // Only hiding touches these two track flags, and it sets them before the hide is recorded;
      // showing leaves them as they are.
      types::track::ForceSync(t) = true;
      types::track::Rendered(t) = false;
      types::motion::SetHide(t);
    } else {
      types::motion::SetShow(t);
    }
  }
  bool hide_;

 public:
  const bool All;
};

// Unlike ht and st, this acts on the turtle handed over by the executor and falls back to the
// current one only when none was handed.
class StandardCommandHIDETRACK : public TurtleCommand {
 public:
  explicit StandardCommandHIDETRACK(bool hide) : Hide(hide) {}
  const bool Hide;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetHideTrack(**t, Hide);
    (void)RenderFor(**t);
    return 0;
  }
};

// A true value turns drawing off and also cleans the turtle; a false value only turns drawing back
// on and leaves what was recorded alone.
class StandardCommandTRACK : public TurtleCommand {
 public:
  explicit StandardCommandTRACK(bool value) : value(value) {}
  const bool value;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetNoDraw(**t, value);
    if (value) {
      types::motion::Clean(**t);
      (void)RenderFor(**t);
    }
    (void)types::track::Publish(**t);
    return 0;
  }
};

class StandardCommandCLEAN : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    types::motion::Clean(**t);
    // Clearing this flag after the clean and before the render means the render starts with the
    // turtle marked as not yet rendered.
    types::track::Rendered(*(*t)) = false;
    (void)RenderFor(**t);
    return 0;
  }
};

class StandardCommandCLEANALL : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto me = CurrentTurtle(d);
    if (!me) return std::unexpected(me.error());
    // Taken once before the loop, so that every turtle is compared with the space of the current
    // turtle; those in other spaces keep their drawings.
    const std::string space = types::id::Space(*(*me));
    for (const std::string& name : WorldTurtleNames(d)) {
      // Only this name is left out here, whereas hideall and showall also pass over "snappy".
      if (name == "libby") continue;
      auto t = WorldTurtle(d, name);
      if (!t) return std::unexpected(t.error());
      if (types::id::Space(*(*t)) == space) types::motion::Clean(**t);
    }
    (void)RenderFor(**me);
    return 0;
  }
};

// One class serves the four bounds modes; the binder fixes the mode when the command is built.
class StandardCommandBOUNDSMODE : public TurtleCommand {
 public:
  explicit StandardCommandBOUNDSMODE(types::TurtleBoundsMode mode) : mode_(mode) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetBoundsMode(**t, mode_);
    (void)types::track::Publish(**t);
    return 0;
  }

 private:
  types::TurtleBoundsMode mode_;
};

bool BoundsFinite(std::initializer_list<double> values) {
  for (double v : values) {
    // The second test catches values that fit a double but not a float: 1e39 is finite as a
    // double, becomes infinite as a float and is refused.
    if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v))) return false;
  }
  return true;
}

// Takes a number as a radius, a list of four numbers as a flat box, or a list of two lists as two
// corners. The input is checked in full before the turtle is looked up, so a refused value leaves
// the bounds unchanged.
class StandardCommandSETWINDOW : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    const TokenPtr& v = *value;
    const bool isList = v->Type == types::TokenType::LIST;
    const types::TokenList* l = isList && v->List ? v->List.get() : nullptr;
    // A list without storage is refused like one of the wrong length, so past this point l is
    // either null for a non-list or has two or four items.
    if (isList && (!l || (l->Size() != 2 && l->Size() != 4)))
      return Fail("I NEED 4 VALUES OR 2 LISTS");
    if (v->IsIn({types::TokenType::BOOLEAN, types::TokenType::INTEGER, types::TokenType::NUMBER})) {
      const double r = v->Type == types::TokenType::BOOLEAN ? v->AsInteger() : v->AsFloat();
      if (!BoundsFinite({r})) return Fail(std::string(kNeedFinite));
      auto t = CallTurtle(d, handed);
      if (!t) return std::unexpected(t.error());
      types::motion::SetBoundsRadius(**t, r);
      (void)RenderFor(**t);
      return 0;
    }
    if (!l) return Fail("EXPECT NUMBER OR LIST");
    types::Vec3 lo{}, hi{};
    if (l->Size() == 4) {
      // An empty item counts as 0 instead of failing the command.
      auto item = [&](int64_t i) { return l->Get(i) ? l->Get(i)->AsExtended() : 0.0; };
      // Four values give only x and y, so z spans -1000 to 1000: [-100 -50 100 50] becomes the
      // corners (-100, -50, -1000) and (100, 50, 1000).
      lo = {item(0), item(1), -1000};
      hi = {item(2), item(3), 1000};
    } else {
      // Each corner is read on its own and the first one that fails gives the error. The corners
      // are passed on in the order given, without sorting them here.
      const Vec3Read a = Vec3FromList(l->Get(0), false);
      if (!a) return std::unexpected(*a.Err);
      const Vec3Read b = Vec3FromList(l->Get(1), false);
      if (!b) return std::unexpected(*b.Err);
      lo = a.V;
      hi = b.V;
    }
    // All six numbers are tested because the two-list form can supply its own z values.
    if (!BoundsFinite({lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}))
      return Fail(std::string(kNeedFinite));
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetBounds(**t, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    (void)RenderFor(**t);
    return 0;
  }
};

// Builder for the commands that take no setting from their row.
template <class T>
LegacyCommandPtr ShowPlain(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

}  // namespace

void BindVisibilityPrimitives(PrimitiveBindings& b) {
  auto mode = [](types::TurtleBoundsMode m) {
    // The mode is captured by value because the returned builder outlives this call; a reference
    // to m would dangle.
    return [m](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandBOUNDSMODE>(m);
    };
  };
  b.CommandClass("StandardCommandHIDETURTLE",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   // Hiding and showing share one class: the class name picks the direction and
                   // the row's "All" flag picks the whole world over the current turtle.
                   return std::make_shared<StandardCommandSHOWHIDE>(true, row.HasFlag("All"));
                 })
      .CommandClass("StandardCommandSHOWTURTLE",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSHOWHIDE>(false, row.HasFlag("All"));
                    })
      .CommandClass("StandardCommandHIDETRACK",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandHIDETRACK>(row.HasFlag("Hide"));
                    })
      .CommandClass("StandardCommandTRACK",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandTRACK>(row.HasFlag("value"));
                    })
      .CommandClass("StandardCommandCLEAN", ShowPlain<StandardCommandCLEAN>)
      .CommandClass("StandardCommandCLEANALL", ShowPlain<StandardCommandCLEANALL>)
      .CommandClass("StandardCommandWINDOW", mode(types::WINDOW))
      .CommandClass("StandardCommandFENCE", mode(types::FENCE))
      .CommandClass("StandardCommandWRAP", mode(types::WRAP))
      .CommandClass("StandardCommandBOUNCE", mode(types::BOUNCE))
      .CommandClass("StandardCommandSETWINDOW", ShowPlain<StandardCommandSETWINDOW>);
}

}  // namespace gq::logo
