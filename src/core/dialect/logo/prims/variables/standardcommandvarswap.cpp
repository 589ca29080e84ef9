// swap: two variables exchange their values.

#include <memory>
#include <string>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// The value other holds, carried by a new token that keeps the listing and property-list
// attributes of mine. Tokens are shared read-only, so the exchange makes new ones rather than
// rewriting the old ones in place.
TokenPtr VarSwapped(const TokenPtr& mine, const TokenPtr& other) {
  auto out = std::make_shared<types::Token>(*mine);
  out->Content = other->Content;
  out->Type = other->Type;
  out->List = other->List;
  out->FloatVal = other->FloatVal;
  out->NumericCache = other->NumericCache;
  out->NumericCached = other->NumericCached;
  out->SetTableRef(other->TableRef());
  out->SetTableData(other->TableData());
  out->ResolvedF = other->ResolvedF;
  out->SetResolvedP(other->ResolvedP());
  return out;
}

class StandardCommandVARSWAP : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto input = ParseTokensForResult(in);
    if (!input || !*input) return Fail("I NEED A VALUE");
    if (!(*input)->List || types::Size((*input)->List) != 2) return Fail("I NEED 2 VALUES");
    const auto& items = (*input)->List->Content;
    const std::string first = items[0] ? items[0]->Content : "";
    const std::string second = items[1] ? items[1]->Content : "";
    auto a = GetVar(d, first);
    if (!a.Value) return Fail("no such var " + first);
    auto b = GetVar(d, second);
    if (!b.Value) return Fail("no such var " + second);
    if (a.Value == b.Value) return 0;
    if (auto s = a.Table->Set(first, VarSwapped(a.Value, b.Value)); !s)
      return std::unexpected(s.error());
    if (auto s = b.Table->Set(second, VarSwapped(b.Value, a.Value)); !s)
      return std::unexpected(s.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandVARSWAP(const PrimitiveRow&) {
  return std::make_shared<StandardCommandVARSWAP>();
}

}  // namespace gq::logo
