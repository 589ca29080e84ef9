#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenType;

// while, until, dowhile and dountil: the condition stays unevaluated and is tested by the run
// loop after every pass.
class StandardCommandWHILE : public LegacyCommand {
 public:
  StandardCommandWHILE(bool until, bool doWhile) : until_(until), doWhile_(doWhile) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in, const std::string&) override {
    auto stream = std::make_shared<types::TokenList>(in);
    auto collected = d.StreamCollectRight(stream, 0, -1);
    if (collected.Err) return std::unexpected(*collected.Err);
    if (collected.Statements.size() != 2) return Fail("Expect 2 params");
    const auto& second = collected.Statements[1];
    const auto& head = types::LPeek(second);
    if (types::Size(second) == 0 || !head || !head->List) return Fail("EXPECT LIST");
    auto body = types::Copy(head->List);
    auto condition = types::Copy(collected.Statements[0]);
    if (until_) condition->UnShift(types::NewToken(TokenType::FUNCTION, "NOT"));
    if (!doWhile_) {
      auto v = d.SolveStreamExpr(types::Copy(condition), false);
      if (!v) return std::unexpected(v.error());
      if (types::Size(*v) == 0 || (*v)->Content[0]->AsInteger() == 0) return 0;
    }
    if (auto s = d.CreateWhileBlockScope(condition, body); !s) return std::unexpected(s.error());
    return 0;
  }

 private:
  bool until_, doWhile_;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandWHILE(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandWHILE>(row.HasFlag("Until"), row.HasFlag("DoWhile"));
}

}  // namespace gq::logo
