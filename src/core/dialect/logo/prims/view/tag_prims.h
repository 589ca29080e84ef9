#pragma once
// The tag and stamp primitives: opening and closing tags, hiding, showing, swapping and erasing
// them, copying them to other turtles, files of tags, and stamping models into the track.

#include <string>

#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class PrimitiveBindings;

LegacyCommandPtr NewStandardCommandTAGBEGIN();
LegacyCommandPtr NewStandardCommandTAGEND();
LegacyCommandPtr NewStandardCommandTAGDELETE();
LegacyCommandPtr NewStandardCommandTAGVISIBLE(bool hidden);
LegacyCommandPtr NewStandardCommandTAGSWITCH();
LegacyCommandPtr NewStandardCommandSTAMP();
LegacyCommandPtr NewStandardCommandCOPYTAG(bool cloneToSame);
LegacyCommandPtr NewStandardCommandLOADTAG(bool save);
LegacyCommandPtr NewStandardCommandREPLACETAG();

void BindTagPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
