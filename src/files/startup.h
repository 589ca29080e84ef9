#pragma once
// The path space's process-wide state, created once at start-up: the user manager for the user
// folder, the opener of disk images and packs, then the user area (home area, settings,
// screenshots and guest folders, overlay table). Interpreter file buffers and the palette-file
// refresh are set up by their own packages.

#include "core/errors/error.h"

namespace gq::files {

Status StartPathSpace();

}  // namespace gq::files
