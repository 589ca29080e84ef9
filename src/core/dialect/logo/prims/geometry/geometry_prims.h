#pragma once
// The relative geometry reporters: where a point lies relative to the turtle (location), the
// axes the turtle would have facing it (direction), distances, box containment, agreement within
// a tolerance, screen positions and the turtles near a point.

namespace gq::logo {

class PrimitiveBindings;

void BindGeometryPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
