// make, make!, name, name!, put and put!: assignment. The commands get the rest of the statement
// unevaluated; the plain forms evaluate it, the ! forms keep one operand as a run-time
// expression that is evaluated anew at each read.

#include <string>
#include <vector>

#include "core/dialect/logo/exec/input_solving.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

constexpr std::string_view kNotEnoughInputs = "not enough inputs to make";

Error VarExtraInput(LogoDriver& d, const TokenPtr& extra) {
  return Error{"i don't know what to do with " +
               ServicesOf(d).Host->DumpObjectStruct(d, extra, false)};
}

// Where a name nowhere visible goes: a private of the trigger's action procedure for make in a
// trigger run, else a global of the current turtle in its current surname.
Status VarAssignNew(LogoDriver& d, const std::string& name, const TokenPtr& value, bool isMake) {
  if (isMake) {
    auto proc = GetProcScope(d);
    if (proc && proc->Trigger()) {
      if (auto privates = VarPrivates(d, true)) return privates->Set(name, value);
    }
  }
  if (auto globals = VarGlobals(d)) return globals->Set(name, value);
  return Fail("no such turtle");
}

// One assignment: the home where the look-up finds the name, else the turtle's globals or the
// shared table when they hold it, else a new variable. Each store re-checks under the table's
// lock that the table still holds the name, so a variable moved by another driver meanwhile is
// followed to its new home instead of being created again in the old one.
// Given take (which holds value), a store in the common case moves the token out of it;
// replaced says that this store has been tried already.
Status VarAssign(LogoDriver& d, const types::Token* word, const TokenPtr& value, bool isMake,
                 TokenPtr* take = nullptr, bool replaced = false) {
  static const std::string kNoName;
  const std::string& name = word ? word->Content : kNoName;
  // The common case, a plain value where the look-up finds it, in one access.
  if (!replaced) {
    const bool stored = word && take ? ReplaceNamed(d, *word, *take)
                        : word       ? ReplaceVar(d, KeyOfName(d, *word), value)
                                     : ReplaceVar(d, types::VarKey(name), value);
    if (stored) return {};
  }
  for (int round = 0; round < 4; ++round) {
    auto found = GetVar(d, name);
    if (!found.Table) break;
    // A pointer whose target lacks the name: the store goes through it and creates it there.
    if (!found.Value) return found.Table->Set(name, value);
    auto stored = VarSetIfPresent(found.Table, name, value);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return {};
  }
  auto globals = VarGlobals(d);
  if (globals && globals->Exists(name)) return globals->Set(name, value);
  auto shared = VarSetIfPresent(SharedVars(), name, value);
  if (!shared) return std::unexpected(shared.error());
  if (*shared) return {};
  return VarAssignNew(d, name, value, isMake);
}

// The names (a word or a list of words) given their values; replaced as for VarAssign.
Status VarMakeAssign(LogoDriver& d, const TokenPtr& names, const TokenPtr& value, bool isName,
                     TokenPtr* valueAt, bool replaced = false) {
  if (!names || !value) return Fail(std::string(kNotEnoughInputs));
  if (names->Type == TokenType::LIST) {
    const auto count = types::Size(names->List);
    if (value->Type != TokenType::LIST || types::Size(value->List) != count) {
      return Fail("name and value lists must be equal in size");
    }
    for (int64_t i = 0; i < count; ++i) {
      const auto& name = names->List->Content[static_cast<size_t>(i)];
      if (auto s = VarAssign(d, name.get(), value->List->Content[static_cast<size_t>(i)], !isName);
          !s)
        return s;
    }
    return {};
  }
  // The value's token moves into the variable: the inputs are dropped next.
  return VarAssign(d, names.get(), value, !isName, valueAt, replaced && valueAt);
}

// The plain forms on their evaluated inputs, the name's and the value's.
Status VarMakeValues(LogoDriver& d, types::TokenList& values, bool isName) {
  auto& v = values.Content;
  if (v.size() > 2) return std::unexpected(VarExtraInput(d, v[2]));
  if (v.size() < 2) return Fail(std::string(kNotEnoughInputs));
  // The value's slot, writable: the list owns its items from here on.
  TokenPtr* own = v.MutableData();
  const TokenPtr& names = own[isName ? 1 : 0];
  TokenPtr& value = own[isName ? 0 : 1];
  // The common case, one name whose look-up finds a plain value, without the layers below.
  const bool tried = names && value && names->Type != TokenType::LIST;
  if (tried && ReplaceNamed(d, *names, value)) return {};
  return VarMakeAssign(d, names, value, isName, &value, tried);
}

// The plain forms, whose evaluation of their inputs waits while a procedure it calls runs.
template <bool IsName>
PrimTask VarMakeTask(LogoDriver& d, const std::string&, const types::TokenList& in) {
  ScratchList values(d);
  // Each expression a level of the call machine where it can be: a recursion through make then
  // holds no nested solving at each level.
  Status s = co_await SolveInputsTask(d, in, values.list);
  if (s) s = VarMakeValues(d, values.list, IsName);
  if (!s) co_return std::unexpected(std::move(s.error()));
  co_return TokenPtr{};
}

// The plain forms' task in place, for inputs that call no procedure.
template <bool IsName>
Result<TokenPtr> VarMakePlain(LogoDriver& d, const std::string&, const types::TokenList& in) {
  ScratchList values(d);
  Status s = SolveStreamInto(d, in, false, values.list);
  if (s) s = VarMakeValues(d, values.list, IsName);
  if (!s) return std::unexpected(std::move(s.error()));
  return TokenPtr{};
}

class StandardCommandMAKE : public LegacyCommand, public SuspendingPrimitive {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  StandardCommandMAKE(bool rex, bool isName) : rex_(rex), isName_(isName) {}
  PrimTaskFn Task() const override {
    if (rex_) return nullptr;
    return isName_ ? &VarMakeTask<true> : &VarMakeTask<false>;
  }
  PrimPlainFn Plain() const override {
    if (rex_) return nullptr;
    return isName_ ? &VarMakePlain<true> : &VarMakePlain<false>;
  }

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (!rex_) {
      // The plain forms refer to their inputs where the evaluation left them.
      const auto done = isName_ ? VarMakePlain<true>(d, {}, in) : VarMakePlain<false>(d, {}, in);
      if (!done) return std::unexpected(done.error());
      return 0;
    }
    auto groups = StreamCollectRight(d, std::make_shared<types::TokenList>(in), 0, -1);
    if (groups.Err) return std::unexpected(*groups.Err);
    const auto& g = groups.Statements;
    if (g.size() < 2) return Fail(std::string(kNotEnoughInputs));
    if (g.size() > 2)
      return std::unexpected(VarExtraInput(d, types::Size(g[2]) ? g[2]->Content[0] : nullptr));
    const auto& nameGroup = isName_ ? g[1] : g[0];
    const auto& exprGroup = isName_ ? g[0] : g[1];
    auto evaluated = SolveStreamExpr(d, nameGroup, false);
    if (!evaluated) return std::unexpected(evaluated.error());
    if (types::Size(*evaluated) == 0) return Fail(std::string(kNotEnoughInputs));
    TokenPtr value = RuntimeExpression(d, exprGroup);
    if (auto s = VarMakeAssign(d, (*evaluated)->Content[0], value, isName_, &value); !s) {
      return std::unexpected(s.error());
    }
    return 0;
  }

 private:
  // The group's tokens in a new list, held unevaluated; its text is the group's source text.
  static TokenPtr RuntimeExpression(LogoDriver& d, const types::TokenListPtr& group) {
    std::string text;
    for (const auto& t : group ? group->Content : std::vector<TokenPtr>{}) {
      if (!text.empty()) text += ' ';
      text += ServicesOf(d).Host->DumpObjectStruct(d, t, false);
    }
    auto expr = types::NewToken(TokenType::RUNTIMEEXPR, text);
    expr->List = types::NewTokenList();
    if (group) expr->List->Content = group->Content;
    return expr;
  }

  bool rex_;
  bool isName_;
};

// name and put: the value first, then the name.
class StandardCommandNAME final : public StandardCommandMAKE {
 public:
  explicit StandardCommandNAME(bool rex) : StandardCommandMAKE(rex, true) {}
};

}  // namespace

Status MakeFromValues(LogoDriver& d, types::TokenList& values) {
  return VarMakeValues(d, values, false);
}

LegacyCommandPtr MakeStandardCommandMAKE(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandMAKE>(row.HasFlag("REX"), false);
}

LegacyCommandPtr MakeStandardCommandNAME(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandNAME>(row.HasFlag("REX"));
}

}  // namespace gq::logo
