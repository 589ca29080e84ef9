#pragma once
// The terrain primitives: setterrain lays out an area of the calling turtle's space, setelevation
// edits heights, the colour, interior, resolution and visibility commands and their reporters,
// clearterrain and clearallterrain, elevation reads a height, and the elevation-lock switches
// record turtle commands and render.

namespace gq::logo {

class PrimitiveBindings;

void BindTerrainPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
