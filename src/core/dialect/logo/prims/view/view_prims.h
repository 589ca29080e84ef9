#pragma once
// The view primitives: lights and their colours, freezing and refreshing the picture, full
// screen, the arrow and anchor markers, speckles, 3D type, showme, the orbit distance and the
// automatic orbit.

namespace gq::logo {

class PrimitiveBindings;

void BindViewPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
