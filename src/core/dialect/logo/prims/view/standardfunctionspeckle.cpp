// specklestyle, specklesize, specklecolors and speckleplot: the current turtle's speckle
// settings as of its last render pass.

#include <memory>
#include <mutex>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

// Reports one speckle setting of the current turtle, chosen by the mode given at construction.
// Query copies the settings under the turtle's lock, lets the lock go and builds the token from
// the copy; a style number goes through the word table here first.
const char* StyleWord(int64_t style) {
  switch (style) {
    case types::TSSRepeat:
      return "repeat";
    case types::TSSDither:
      return "dither";
    case types::TSSGrid:
      return "plot";
    // Any other style number also reads as random, so the caller gets a word whatever is stored.
    default:
      return "random";
  }
}

class StandardFunctionSPECKLE final : public TurtleQueryFunction {
 public:
  explicit StandardFunctionSPECKLE(std::string mode)
      : TurtleQueryFunction("SPECKLE"), Mode(std::move(mode)) {}
  const std::string Mode;

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    types::TurtleSpeckleSettings s;
    {
      // The inner block ends the lock as soon as the copy is made.
      std::lock_guard lock(types::id::Lock(t));
      s = types::shapes::LastTurtleSpeckleSettings(t);
    }
    if (Mode == "style") return types::NewToken(types::TokenType::WORD, StyleWord(s.SpeckleStyle));
    if (Mode == "size") return Float64Token(s.SpeckleSize);
    // The colors are held by pointer, and a null one reports an empty list.
    if (Mode == "colors")
      return ListOfInts(s.SpeckleColors ? *s.SpeckleColors : std::vector<int64_t>{});
    // The fallback for a mode not named above is the grid name.
    return types::NewToken(types::TokenType::WORD, s.SpeckleGridName);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionSPECKLE(std::string mode) {
  return std::make_shared<StandardFunctionSPECKLE>(std::move(mode));
}

}  // namespace gq::logo
