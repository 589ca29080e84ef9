// begintag and endtag: the open tag that stamps every command recorded on the turtle.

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

// Two commands that open and close a tag on the current turtle's track. The first passes the text
// of its input to SetTag and returns any refusal; the second takes no input and calls EndTag.
// Neither uses the turtle handed in, and neither asks for a render.
class StandardCommandTAGBEGIN final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    // A list has no text: it only closes the open tag.
    const std::string name =
        (*value)->Type == types::TokenType::LIST ? std::string() : types::AsString(*value);
    // The name is passed on with its case as given.
    if (auto s = types::track::SetTag(**t, name); !s) return std::unexpected(s.error());
    return 0;
  }
};

// Its only error is a failed turtle lookup, as EndTag's outcome is not examined.
class StandardCommandTAGEND final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    // The current turtle is looked up afresh, so if it has changed since the tag was opened, the
    // call goes to the new turtle and not to the one that was tagged.
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    types::track::EndTag(**t);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTAGBEGIN() {
  return std::make_shared<StandardCommandTAGBEGIN>();
}
LegacyCommandPtr NewStandardCommandTAGEND() { return std::make_shared<StandardCommandTAGEND>(); }

}  // namespace gq::logo
