#pragma once
// The reporters of where turtles and points stand relative to the current turtle: the turtles
// near a point or the turtle (near, nearme, nearp), in a cylinder (around), an oriented box
// (encroaching) or an axis-aligned box (inside); a collision with a named turtle (collisionp);
// the bearing to a point (towards), facing (facingp), being on screen (visiblep) and the bounds
// (bounds); a point along a direction (extrapolate); the turtle's barriers (setbarriers,
// barriers, barrierp) and whether a space exists (spacep). Every position is a turtle's pose as
// of its last render, read as one published copy.

namespace gq::logo {

class PrimitiveBindings;

void BindProximityPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
