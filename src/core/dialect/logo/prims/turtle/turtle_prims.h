#pragma once
// The turtle primitives: motion, placement, pen and fill style, visibility and bounds, the
// position queries and the vector maths.

namespace gq::logo {

class PrimitiveBindings;

void BindTurtlePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
