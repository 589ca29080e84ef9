#pragma once
// The accent folder: decomposes a text (form D), removes every non-spacing mark (category Mn) and
// recomposes it (form C), so that an e with an acute accent shows as a plain e. File names pass
// through it before they are shown.

#include <string>
#include <string_view>

namespace gq::utils {

struct AccentFolder {
  // Bytes that are not well-formed UTF-8 come out as U+FFFD.
  std::string Transform(std::string_view text) const;
  std::string operator()(std::string_view text) const { return Transform(text); }
};

// The process-wide folder; it holds no state, so any thread may use it.
inline constexpr AccentFolder tform{};

}  // namespace gq::utils
