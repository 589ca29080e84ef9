// settypedelay: the pause after each typed letter, in units of 17 ms. It is recorded, so it
// takes effect once a render pass has replayed it.

#include <memory>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

class StandardCommandFONTDELAY final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = WorldTurtle(d, handed ? types::id::Name(*handed) : GetTurtle(d));
    if (!t) return std::unexpected(t.error());
    types::track::AddCommand(**t, types::TURTLE_GLYPH_DELAY, 0,
                             FlooredInt32(types::AsExtended(*value)));
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandFONTDELAY() {
  return std::make_shared<StandardCommandFONTDELAY>();
}

}  // namespace gq::logo
