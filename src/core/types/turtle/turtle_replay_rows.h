#pragma once
// The row types of the command-track replay table, shared by the files that fill it. Only the
// replay includes this.

#include <array>

#include "core/types/turtle/turtle.h"

namespace gq::types::replay {

// How a kind treats the error of the routine it calls.
enum class ErrorRule {
  Always,          // ends the replay
  Last,            // ends it only for the last command of the list
  LastOrSimulate,  // as Last, and also in a dry run
  Dropped,         // ignored
};

struct Step {
  Turtle& t;
  const TurtleCommand& c;
  double& s;          // the replay's scale; marker-mode TURTLE_SCALE changes it
  bool skip = false;  // the kind placed the anchor or orientation itself
  bool& skipFaceTgt;
  bool marker = false;  // replaying a figure or model, not the turtle's own track
  double v() const { return double(c.FValue); }
  Vec3 V() const { return c.VValue().value_or(Vec3{}); }
  const Vec3& P(size_t i) const { return c.PValue()[i]; }
};

using Handler = Status (*)(Step&);

struct Row {
  Handler act = nullptr;  // none: the kind does nothing here
  ErrorRule rule = ErrorRule::Always;
};

// The rows of the pen, colour, style and whole-state kinds.
void AddStyleRows(std::array<Row, kTurtleCommandKinds>& r);

}  // namespace gq::types::replay
