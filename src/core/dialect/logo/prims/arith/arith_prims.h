#pragma once
// Binds the number primitives (arithmetic, trigonometry, formatting, constants, random numbers
// and ranges) to their rows of the primitive registry.

namespace gq::logo {

class PrimitiveBindings;

void BindArithmeticPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
