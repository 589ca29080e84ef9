#pragma once
// The tag and stamp primitives: opening and closing tags, hiding, showing, swapping and erasing
// them, copying them to other turtles, files of tags, and stamping models into the track.

#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/view/view_classes.h"

namespace gq::logo {

// The name of an existing stretch of the track, from a primitive's input: the empty word and a list
// name no tag (the untagged drawing is no tag), so they fail with "no such tag".
Result<std::string> TagNameOf(const types::TokenPtr& value);

}  // namespace gq::logo
