#pragma once
// Printf-style output to a wide text screen. The format must be a literal of the caller's,
// never text from data.

#include <fmt/printf.h>

#include "core/types/screen/wide_text_buffer.h"

namespace gq::types {

template <class... A>
void WideTextBuffer::Printf(std::string_view format, const A&... args) {
  PutStr(fmt::sprintf(format, args...));
}

}  // namespace gq::types
