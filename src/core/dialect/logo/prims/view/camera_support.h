#pragma once
// What the camera commands share: their command base, reading a finite amount, reporting a
// failed render pass, and the makers of their command objects.

#include <cstdint>
#include <string_view>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

inline constexpr std::string_view kNotACamera = "I AM NOT A CAMERA TURTLE";
inline constexpr std::string_view kNeedPoint = "I NEED A LIST [x,y,z]";
inline constexpr std::string_view kExpectVectorNumber = "expect vector, number";

// The inputs as one value read as a number that stays finite in single precision; "I NEED A
// VALUE" for none.
Result<double> CameraAmount(const types::TokenList& in);

// The answer of a render pass: its error, printed first as "ERROR: ..." when always is set or
// Verbose is on.
Result<int64_t> CameraReport(const Status& rendered, bool always);

LegacyCommandPtr NewStandardCommandCAMCONTROL(bool on);
LegacyCommandPtr NewStandardCommandCAMZOOM(int64_t mode);
LegacyCommandPtr NewStandardCommandTURTLETV();
LegacyCommandPtr NewStandardCommandNOFOLLOW();
LegacyCommandPtr NewStandardCommandSETVIEW();
LegacyCommandPtr NewStandardCommandVIEWPOINT();
LegacyCommandPtr NewStandardCommandOrbitLR(float dir);
LegacyCommandPtr NewStandardCommandOrbitUD(float dir);
LegacyCommandPtr NewStandardCommandPULLIO(float dir);
LegacyCommandPtr NewStandardCommandORBITVEC();
LegacyCommandPtr NewStandardCommandSETORBITDISTANCE();

// Files the camera command classes.
void BindCameraPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
