#pragma once
// The zone and sector primitives: newzone makes a zone at the turtle, selectzone picks the one the
// turtle works in, listzones, zones and whichzones tell them, clearzones removes the space's
// zones; putsector (setsector), readsector, sectorkeys, whichsector and clearsector work on the
// sector under the turtle in its selected zone.

namespace gq::logo {

class PrimitiveBindings;

void BindZonePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
