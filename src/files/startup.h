#pragma once
// The path space's process-wide state, created once at start-up: the user manager for the user
// folder, then the user area (home area, settings, screenshots and guest folders, overlay table).
// Interpreter file buffers, the disk-image drives and the palette-file refresh are set up by their
// own packages.

#include "core/errors/error.h"

namespace gq::files {

Status StartPathSpace();

}  // namespace gq::files
