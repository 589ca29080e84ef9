#pragma once
// The value switches under the settings store's names; they are defined in core/switches.

#include "core/switches/switches.h"

namespace gq::settings {

using switches::CaseInsensitiveCompare;
using switches::Verbose;

}  // namespace gq::settings
