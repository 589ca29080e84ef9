#pragma once
// Binds the word and list primitives (access, tests and conversions, insertion and
// rearrangement, cross mapping) to their rows of the primitive registry.

namespace gq::logo {

class PrimitiveBindings;

void BindWordListPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
