// stamp and doppel: a model's shape recorded into the track at the turtle's pose.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/tag_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

// Records a stamp command on the current turtle's track and renders the track. The command carries
// the model's name, not its shape, and the turtle handed in is not used.
class StandardCommandSTAMP final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    if ((*value)->Type == types::TokenType::LIST) return Fail("EXPECT MODEL");
    const std::string name = types::AsString(*value);
    // The model is looked up only for the error: an unknown name is refused before the track is
    // touched.
    if (auto m = types::GetModelByName(name); !m) return std::unexpected(m.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    types::track::AddCommandS(**t, types::TURTLE_STAMP, name);
    // Unlike commands that ignore the render result, this one returns its error. Nothing here
    // takes the stamp back off the track in that case.
    if (auto r = types::track::Render(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSTAMP() { return std::make_shared<StandardCommandSTAMP>(); }

}  // namespace gq::logo
