#pragma once
// What the camera commands share: their command base, reading a finite amount and reporting a
// failed render pass; their makers are in the family's class list (view_classes.h).

#include <cstdint>
#include <string_view>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/view/view_classes.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;

inline constexpr std::string_view kNotACamera = "I AM NOT A CAMERA TURTLE";
inline constexpr std::string_view kNeedPoint = "I NEED A LIST [x,y,z]";
inline constexpr std::string_view kExpectVectorNumber = "expect vector, number";

// The inputs as one value read as a number that stays finite in single precision; "I NEED A
// VALUE" for none.
Result<double> CameraAmount(const types::TokenList& in);

// The answer of a render pass: its error, printed first as "ERROR: ..." when always is set or
// Verbose is on.
Result<int64_t> CameraReport(const Status& rendered, bool always);

// Files the camera command classes.

}  // namespace gq::logo
