#pragma once
// Hands an address to the desktop opener.

#include <string_view>

#include "core/errors/error.h"

namespace gq::utils {

// Starts "xdg-open" with the address as its only argument and returns without waiting for it.
Status OpenURL(std::string_view url);

// The same with another opener program (looked up in PATH when it holds no "/"). The opener runs
// detached with its standard streams on the null device, so no child process of the caller is
// left behind and none of the caller's streams stays open. An address beginning with "-" is
// refused, since the opener would read it as an option.
Status OpenURL(std::string_view url, std::string_view opener);

}  // namespace gq::utils
