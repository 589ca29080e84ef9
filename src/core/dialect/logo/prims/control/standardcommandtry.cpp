/*
 * Checks for two lists, pushes the first on the driver as a block and gives that block a copy of
 * the second as its error handler.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

// Pushes the list as a block whose first error runs the fail list.
class StandardCommandTRY : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1] || !in.Content[0]->List ||
        !in.Content[1]->List) {
      Error e{"EXPECT 2 LISTS"};
      CtlReportJoinError(e, false);
      return std::unexpected(e);
    }
    auto handler = types::Copy(in.Content[1]->List);
    if (auto s = CtlPushBlock(d, "try", in.Content[0]); !s) return std::unexpected(s.error());
    // Set after the push, so that the handler belongs to the new block; a failed push has already
    // returned, and no enclosing block gets it.
    SetScopeErrorHandler(d, std::move(handler));
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandTRY(const PrimitiveRow&) {
  return std::make_shared<StandardCommandTRY>();
}

}  // namespace gq::logo
