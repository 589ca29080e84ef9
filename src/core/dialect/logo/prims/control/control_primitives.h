#pragma once
// The loop, conditional, error and logic primitives, bound to their rows of the registry.

namespace gq::logo {

class PrimitiveBindings;

// Binds the command and function classes and the plain handlers of loops, conditionals,
// branching, errors and comparison.
void BindControlPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
