#pragma once
// Sector values by place: readsectorpos and setsectorpos address the sector of the turtle's
// selected zone that holds a point, readsectorindex and setsectorindex a sector by its indices.

namespace gq::logo {

class PrimitiveBindings;

void BindSectorValuePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
