#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/exec/driver.h"

namespace gq::logo {
namespace {

// Runs the list at once in a nested run loop; an error whose text is the tag (or any error for
// the tag "error") ends it quietly. The tag is armed only while the list runs.
class StandardCommandCATCH : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in, const std::string&) override {
    if (in.Size() != 2) return Fail("EXPECT 2 ARGUMENTS");
    const auto& tag = in.Content[0];
    if (!tag || tag->List || tag->Content.empty()) return Fail("EXPECT VALUE");
    if (!in.Content[1] || !in.Content[1]->List) return Fail("EXPECT LIST");
    auto r = d.ExecCatch(tag->Content, types::Copy(in.Content[1]->List));
    if (!r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandCATCH(const PrimitiveRow&) { return std::make_shared<StandardCommandCATCH>(); }

}  // namespace gq::logo
