#pragma once
// Callback slots that the application shell installs in the store. Callers take a copy with
// Get and call it outside the lock; an empty function means nothing is installed.

#include <functional>
#include <string>

#include "core/settings/enums.h"
#include "core/settings/locked.h"

namespace gq::settings {

// Called with the new mode after the mouse mode changed.
inline Locked<std::function<void(MouseMode)>> mousemodecallback;

// Sets the window title; nothing calls it.
inline Locked<std::function<void(const std::string&)>> fSetTitle;

}  // namespace gq::settings
