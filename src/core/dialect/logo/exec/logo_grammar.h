#pragma once
// The Logo grammar that every Logo dialect object loads into its lexer.

#include <string_view>

namespace gq::logo {

extern const std::string_view logoSpec;

}  // namespace gq::logo
