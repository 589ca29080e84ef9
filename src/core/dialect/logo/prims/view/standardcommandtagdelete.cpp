// erasetag: a tag's commands leave the track and the turtle is drawn again without them.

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

// Finds a tag on the current turtle's track, deletes it, marks the turtle for a full redraw and
// renders the track. Input, turtle and tag name are all checked before anything changes.
class StandardCommandTAGDELETE final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    auto tag = TagNameOf(*value);
    if (!tag) return std::unexpected(tag.error());
    const std::string& name = *tag;
    // A negative index means that the tag is not on the track, and the refusal then names it.
    if (types::track::FindFirstTag(**t, name) < 0) return Fail("no such tag " + name);
    if (auto s = types::track::DeleteTag(**t, name); !s) return std::unexpected(s.error());
    // The drawing still holds the deleted commands, so both flags must be set before Render is
    // called for it to start afresh.
    types::track::Rendered(**t) = false;
    types::track::FullRender(**t) = true;
    // A render error is reported, but the tag is already deleted by then.
    if (auto r = types::track::Render(**t); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTAGDELETE() {
  return std::make_shared<StandardCommandTAGDELETE>();
}

}  // namespace gq::logo
