#pragma once
// A turtle's saved state as a Logo list of ten groups and back: what `state` reports and
// `setstate` records.

#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::logo {

// The ten-element list: orientation (14), pen (13), font (6), fluid (4) and bounds (5) groups,
// the hidden flag, the scale, the fragment and pin points and the model name.
types::TokenPtr EncodeTBS(const types::TurtleBackupState& state);
// The state the list describes; every group's shape is checked before any value is read, and
// the first failure is the result.
Result<types::TurtleBackupState> DecodeTBS(const types::TokenPtr& list);

}  // namespace gq::logo
