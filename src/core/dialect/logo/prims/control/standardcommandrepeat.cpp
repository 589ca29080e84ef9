#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenType;

class StandardCommandREPEAT : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1] ||
        !in.Content[0]->IsIn({TokenType::BOOLEAN, TokenType::INTEGER, TokenType::NUMBER}) ||
        !in.Content[1]->List) {
      Error e{"EXPECT EXPRESSION THEN LIST"};
      CtlReportJoinError(e, false);
      return std::unexpected(e);
    }
    const int64_t count = in.Content[0]->AsInteger();
    if (count <= 0) return 0;
    // The list itself, not a copy: a list run again finds its split and block records on its memo,
    // and a change to its items made while it runs copies them first.
    if (auto s = CreateRepeatBlockScope(d, count, in.Content[1]->List); !s) {
      return std::unexpected(s.error());
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandREPEAT(const PrimitiveRow&) {
  return std::make_shared<StandardCommandREPEAT>();
}

}  // namespace gq::logo
