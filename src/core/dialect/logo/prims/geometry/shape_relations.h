#pragma once
// The shape relation reporters: whether spheres, points and oriented boxes given as lists overlap
// or hold one another (overlapp, surroundp, vicinityp, convergep, encompassp, encirclep,
// intersectp, envelopp). Spheres stand for themselves by their six axis points, boxes by their
// eight corners.

namespace gq::logo {

class PrimitiveBindings;

void BindShapeRelationPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
