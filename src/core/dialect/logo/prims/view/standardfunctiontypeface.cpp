// typeface, typesize, typedepth and typestretch: the current turtle's 3D type settings as its
// last render pass left them.

#include <memory>
#include <mutex>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

// Reports one of the turtle's 3D type settings, chosen by the mode given at construction. Query
// copies the whole font state under the turtle's lock and builds the token after releasing it.
class StandardFunctionTYPEFACE final : public TurtleQueryFunction {
 public:
  explicit StandardFunctionTYPEFACE(std::string mode)
      : TurtleQueryFunction("TYPEFACE"), Mode(std::move(mode)) {}
  const std::string Mode;

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    types::TurtleFontState font;
    {
      std::lock_guard lock(types::id::Lock(t));
      font = types::motion::Reference(t).Font;
    }
    // The face is a number into the font list, so it alone is an integer token; the others are
    // floating-point.
    if (Mode == "face") return IntToken(font.FontFace);
    if (Mode == "size") return Float64Token(font.FontSize);
    if (Mode == "depth") return Float64Token(font.FontDepth);
    // The fallback: a mode not named above gives the stretch.
    return Float64Token(font.FontStretch);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionTYPEFACE(std::string mode) {
  return std::make_shared<StandardFunctionTYPEFACE>(std::move(mode));
}

}  // namespace gq::logo
