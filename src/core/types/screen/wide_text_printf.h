#pragma once
// Printf-style output to a text screen. The format must be a literal of the caller's, never
// text from data.

#include <fmt/printf.h>

#include "core/types/screen/text_grid.h"

namespace gq::types {

template <class L>
template <class... A>
void TextGrid<L>::Printf(std::string_view format, const A&... args) {
  PutStr(fmt::sprintf(format, args...));
}

}  // namespace gq::types
