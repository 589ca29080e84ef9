#pragma once
// The command classes of the figures and solids, made one instance per registered name; the
// binders use them and tests call them directly (inputs the executor would refuse first).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

// Solids.
LegacyCommandPtr NewStandardCommandCYLINDER(std::string mode);
LegacyCommandPtr NewStandardCommandCUBE(bool solid);
LegacyCommandPtr NewStandardCommandCUBEXYZ(bool solid);
LegacyCommandPtr NewStandardCommandPYRAMID(bool solid);
LegacyCommandPtr NewStandardCommandRAMP(bool solid, bool useTent);
LegacyCommandPtr NewStandardCommandSHARD();
LegacyCommandPtr NewStandardCommandSPHERE(bool stretch);
// The mode words StandardCommandCYLINDER knows, each with its count of values.
std::vector<std::pair<std::string, size_t>> SolidModeCounts();

// Figures.
LegacyCommandPtr NewStandardCommandARC(bool solid);
LegacyCommandPtr NewStandardCommandCIRCLE(bool solid);
LegacyCommandPtr NewStandardCommandELLIPSE(bool solid);
LegacyCommandPtr NewStandardCommandISO(bool solid, bool isDouble);
LegacyCommandPtr NewStandardCommandPOLY(bool solid);
LegacyCommandPtr NewStandardCommandQUAD(bool solid);
LegacyCommandPtr NewStandardCommandQUADXY(bool solid);
LegacyCommandPtr NewStandardCommandTRIANGLE(bool solid);

// Fragments.
LegacyCommandPtr NewStandardCommandFRAG();
LegacyCommandPtr NewStandardCommandCLEARFRAG();

}  // namespace gq::logo
