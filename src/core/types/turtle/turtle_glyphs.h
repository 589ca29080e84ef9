#pragma once
// The fonts a turtle writes with and where it gets them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/errors/error.h"

namespace gq::settings {
class DecalFont;
}

namespace gq::types {

// Loaded fonts by face number, kept per turtle.
struct TurtleFontCache {
  std::map<int64_t, std::shared_ptr<settings::DecalFont>> Fonts;
};

inline const Error ErrNoSuchFont{"NO SUCH FONT"};
// A font whose glyph cell has no width or height cannot place dots.
inline const Error ErrFontWithoutCell{"FONT HAS NO GLYPH CELL"};

// Loads the font at an embedded-asset path; the machine installs its slot services' loader.
using GlyphFontLoader =
    std::function<Result<std::shared_ptr<settings::DecalFont>>(const std::string&)>;
void SetGlyphFontLoader(GlyphFontLoader loader);

}  // namespace gq::types
