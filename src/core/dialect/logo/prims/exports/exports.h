#pragma once
// The export primitives' binder.

namespace gq::logo {

class PrimitiveBindings;

void BindExportPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
