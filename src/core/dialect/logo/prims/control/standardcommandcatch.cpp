#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

PrimTask CtlCatchRefused(const char* message) { co_return Fail(message); }

// Runs the list at once in a nested run; an error whose text is the tag (or any error for the tag
// "error") ends it quietly. The tag is armed only while the list runs. The nested run's own task
// is the primitive's: a recursion through catch holds no frame of this function at each level.
PrimTask CtlCatchTask(LogoDriver& d, const std::string&, const types::TokenList& in) {
  if (in.Size() != 2) return CtlCatchRefused("EXPECT 2 ARGUMENTS");
  const auto& tag = in.Content[0];
  if (!tag || tag->List || tag->Content.empty()) return CtlCatchRefused("EXPECT VALUE");
  if (!in.Content[1] || !in.Content[1]->List) return CtlCatchRefused("EXPECT LIST");
  // The list itself, not a copy: its split and block records are kept with it, so that a catch
  // run again (each level of a recursion) splits nothing anew.
  return ExecCatchTask(d, tag->Content, in.Content[1]->List, true);
}

class StandardCommandCATCH : public LegacyCommand, public SuspendingPrimitive {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& in,
                          const std::string& name) override {
    auto r = SuspendingHandler{&CtlCatchTask}(d, turtle, name, {}, in);
    if (!r) return std::unexpected(r.error());
    return 0;
  }
  PrimTaskFn Task() const override { return &CtlCatchTask; }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandCATCH(const PrimitiveRow&) {
  return std::make_shared<StandardCommandCATCH>();
}

}  // namespace gq::logo
