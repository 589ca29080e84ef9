// showtag, hidetag and switchtag: the hidden mark of a tag's commands, then a render pass.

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

// Both commands mark a tag's commands in the current turtle's track as hidden or shown, then
// render the turtle so the change is seen. One sets a single tag to the value it was built with,
// the other shows one tag and hides another. Names are read and the turtle is found before a mark
// is touched, so an input that fails leaves the track as it was.
class StandardCommandTAGVISIBLE final : public ViewCommand {
 public:
  explicit StandardCommandTAGVISIBLE(bool h) : hidden(h) {}
  // True hides the tag's commands, false shows them; it is const, so an instance keeps to one of
  // the two.
  const bool hidden;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto tag = TagNameOf(*value);
    if (!tag) return std::unexpected(tag.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    // A name that matches no tag is not an error here: hidetag with an unknown name prints
    // nothing.
    types::track::SetHideTag(**t, *tag, hidden);
    return RenderReporting(**t);
  }
};

class StandardCommandTAGSWITCH final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "I NEED 2 VALUES");
    if (!pair) return std::unexpected(pair.error());
    auto shown = TagNameOf(pair->first);
    if (!shown) return std::unexpected(shown.error());
    auto hidden = TagNameOf(pair->second);
    if (!hidden) return std::unexpected(hidden.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    // Showing comes before hiding, so the same name given twice ends hidden.
    types::track::SetHideTag(**t, *shown, false);
    types::track::SetHideTag(**t, *hidden, true);
    BringUpDisplay(d);
    return RenderReporting(**t);
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTAGVISIBLE(bool hidden) {
  return std::make_shared<StandardCommandTAGVISIBLE>(hidden);
}
LegacyCommandPtr NewStandardCommandTAGSWITCH() {
  return std::make_shared<StandardCommandTAGSWITCH>();
}

}  // namespace gq::logo
