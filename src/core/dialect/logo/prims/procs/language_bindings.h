#pragma once
// The primitives of the language that are built, bound to their rows of the primitive table, and
// the registry every console driver builds its table from.

#include <memory>

#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

// Procedure definition, printing, erasing and the character functions.
void BindProcedureAndPrintingPrimitives(PrimitiveBindings& bindings);

// Every built primitive of the language.
PrimitiveBindings LanguageBindings();

// The registry over LanguageBindings, made once for the process; rows and bindings are shared and
// immutable, each driver still gets its own table.
std::shared_ptr<PrimitiveRegistry> LanguageRegistry();

}  // namespace gq::logo
