#pragma once
// The hatchling primitives: hatch (a child turtle that runs a list beside its parent), the limit
// and queue of the parent's manager (sethatchlimit, hatchlimit, clearhatchqueue), the running
// hatchlings (hatchlings, hatchlingcount), names and workers (hatchlingp, hatchlingworker,
// hatchlingname), the process-wide hatch rate (sethatchrate, hatchrate) and merge, which hands a
// hatchling's drawing to its parent.

namespace gq::logo {

class PrimitiveBindings;

void BindHatchlingPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
