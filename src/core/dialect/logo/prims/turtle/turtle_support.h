#pragma once
// What the turtle primitives share: finding the turtle a call is for in the world, bringing up
// the turtle display, rendering the world for a turtle, reading numbers and the command object
// base they derive from.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_command.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

inline constexpr std::string_view kNeedValue = "I NEED A VALUE";
inline constexpr std::string_view kNeedFinite = "I NEED A FINITE NUMBER";

// The live turtle of the name in the driver's world; "no such turtle" when the world has no
// such turtle or it is deleted.
Result<std::shared_ptr<types::Turtle>> WorldTurtle(LogoDriver& d, const std::string& name);
// The driver's current turtle, looked up the same way.
Result<std::shared_ptr<types::Turtle>> CurrentTurtle(LogoDriver& d);
// The turtle the executor handed over; when it handed none, the current turtle of the world.
// The answer holds the turtle for the length of the call.
Result<std::shared_ptr<types::Turtle>> CallTurtle(LogoDriver& d, types::Turtle* handed);
// The live turtles of the world, in render order.
std::vector<std::string> WorldTurtleNames(LogoDriver& d);

// The turtle display: when the slot's vector layer is off, the text cursor goes to row 21, the
// text below is cleared and the layer comes on with the text as a split window.
void BringUpDisplay(LogoDriver& d);

// Renders the turtle's world (the turtle alone when it has none). The error is the one of this
// turtle's own pass.
Status RenderFor(types::Turtle& t);
// Renders; when that fails, withdraws the command, renders again and returns the first error.
Status RenderOrWithdraw(types::Turtle& t, const types::TurtleCommandPtr& recorded);

// The inputs as one value (ParseTokensForResult), "I NEED A VALUE" for none.
Result<types::TokenPtr> OneInput(const types::TokenList& in);
// A number that is finite, else kNeedFinite.
Result<double> FiniteNumber(double v);

// The command object base of the turtle commands.
class TurtleCommand : public LegacyCommand {
 public:
  virtual std::string Syntax() { return "TEXT"; }
};

// The binders of the turtle families, called by BindTurtlePrimitives.
void BindMotionPrimitives(PrimitiveBindings& b);
void BindPlacementPrimitives(PrimitiveBindings& b);
void BindPenPrimitives(PrimitiveBindings& b);
void BindVisibilityPrimitives(PrimitiveBindings& b);
void BindQueryPrimitives(PrimitiveBindings& b);
void BindVectorPrimitives(PrimitiveBindings& b);
void BindRelationPrimitives(PrimitiveBindings& b);
void BindOrientationPrimitives(PrimitiveBindings& b);
void BindAnimationPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
