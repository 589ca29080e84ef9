#pragma once
// The model primitives: loading, saving, wearing, scaling and listing turtle models, the
// pre-model commands, and the reporters of models, scale and pre-model.

#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// Commands from a Logo list for the turtle; not built yet, so every non-empty list is refused
// with kNoBuiltTracks.
inline constexpr std::string_view kNoBuiltTracks = "COMMAND LISTS CANNOT BUILD A TRACK YET";

LegacyCommandPtr NewStandardCommandLOADMODEL(bool save);
LegacyCommandPtr NewStandardCommandSETMODELN();
LegacyCommandPtr NewStandardCommandPREMODEL();
LegacyCommandPtr NewStandardCommandSCALEMODEL();
LegacyCommandPtr NewStandardCommandCLEARMODEL();
LegacyCommandPtr NewStandardCommandModels(std::string mode);
LegacyCommandPtr NewStandardCommandSETMODEL();

LegacyFunctionPtr NewStandardFunctionMODELS();
LegacyFunctionPtr NewStandardFunctionMODELSCALE();
LegacyFunctionPtr NewStandardFunctionPREMODEL();
LegacyFunctionPtr NewStandardFunctionIMAGES();
LegacyFunctionPtr NewStandardFunctionSAMPLE();

void BindModelPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
