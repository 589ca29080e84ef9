/*
 * Turns Logo commands and reporters about tables into calls on the functions of token_tables.h,
 * and registers the classes that do so by name. A command evaluates its inputs to one list of a
 * fixed length, looks the first item up as a variable name and passes the table token it finds on;
 * a reporter takes its inputs one by one and looks the name up through TableOrNone. Cells, current
 * sheet and lock belong to the table in the variable, while the objects here keep at most a mode
 * or flag that lets one class serve several primitives. Positions stay 1-based throughout and are
 * made 0-based further down.
 */
#include "core/dialect/logo/prims/stores/table_primitives.h"

#include <memory>
#include <string>
#include <utility>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/logo_var_table.h"
#include "core/types/token_list.h"
#include "log/log.h"

namespace gq::logo {
namespace table_prims {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

constexpr std::string_view kNoSuchTable = "NO SUCH TABLE ";
constexpr std::string_view kExpectTableName = "EXPECT TABLE NAME ARGUMENT";

// The pointer is borrowed from the token and is good only while the token keeps that list. An
// empty list still gives a pointer; nullptr means the token is no list at all.
const TokenList* ListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

// The type tag alone is not enough: a TABLE token without a grid counts as no table, the same test
// TtGrid makes before each operation.
bool IsTable(const TokenPtr& t) { return t && t->Type == TokenType::TABLE && t->TableData(); }

// A null token reads as 0, which lies outside the 1-based positions.
int64_t Int(const TokenPtr& t) { return t ? t->AsInteger() : 0; }

std::string NameText(const TokenPtr& t) { return t ? t->Content : std::string(); }

// The command's inputs as one value, which must be a list of exactly n.
Result<const TokenList*> Inputs(const TokenList& in, int64_t n, TokenPtr& hold) {
  const std::string message = n == 2 ? "EXPECT 2 ARGUMENTS" : "EXPECT 3 ARGUMENTS";
  // A first look at the unevaluated tokens, the same for both lengths. The exact count can be told
  // only after evaluation, because one value may take several tokens.
  if (in.Size() < 2) return Fail(message);
  auto v = ParseTokensForResult(in);
  if (!v) return std::unexpected(v.error());
  // The returned list pointer points into this token, so the caller's hold must outlive each use
  // of the result.
  hold = *v;
  const TokenList* l = ListOf(hold);
  // The count is exact in both directions: putcell "t [1 1] yields two values and fails, and so
  // does replacetable with a third.
  if (!l || l->Size() != n) return Fail(message);
  return l;
}

// The table a command names: "NO SUCH TABLE " and the shown name without a variable, "var is
// not a table" for a variable holding something else.
Result<TokenPtr> NamedTable(LogoDriver& d, const std::string& name, const std::string& shown) {
  // The shown name is separate from the one looked up because the callers word it differently:
  // putcell "scores reports NO SUCH TABLE :scores, sort "scores reports NO SUCH TABLE scores.
  const VarFound found = GetVar(d, name);
  if (!found.Value) return Fail(std::string(kNoSuchTable) + shown);
  if (!IsTable(found.Value)) return Fail(std::string(kNotATable));
  return found.Value;
}

// The table a reporter names, or none.
TokenPtr TableOrNone(LogoDriver& d, const TokenPtr& name) {
  // A list or a table is refused before its text could be used as a name, so cell :t fails where
  // cell "t works.
  if (!name || name->Type == TokenType::LIST || name->Type == TokenType::TABLE) return nullptr;
  const VarFound found = GetVar(d, name->Content);
  return IsTable(found.Value) ? found.Value : nullptr;
}

// Row, column and sheet of a list of two or three; sheet 1 when absent.
struct Place {
  int64_t Row = 0, Col = 0, Sheet = 1;
};
// [3 4] gives row 3, column 4, sheet 1 and [3 4 2] gives sheet 2. The default is the first sheet,
// not the current one, which is why setsheet does not move cell. Ranges are left to the table
// functions.
std::optional<Place> PlaceOf(const TokenPtr& t) {
  const TokenList* l = ListOf(t);
  if (!l || l->Size() < 2 || l->Size() > 3) return std::nullopt;
  return Place{Int(l->Get(0)), Int(l->Get(1)), l->Size() == 3 ? Int(l->Get(2)) : 1};
}

// ---- commands ----

class StandardCommandMAKETABLE final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    TokenPtr hold;
    auto args = Inputs(in, 2, hold);
    if (!args) return std::unexpected(args.error());
    const TokenList* size = ListOf((*args)->Get(1));
    if (!size || size->Size() < 2 || size->Size() > 3) {
      return Fail("2ND ARGUMENT SHOULD BE LIST OF 2-3");
    }
    // Built before the variable is looked up or touched, so a size that is refused leaves the old
    // value in place. [3 4 2] means 3 rows, 4 columns and 2 sheets.
    auto table = TableCreate(Int(size->Get(0)), Int(size->Get(1)),
                             size->Size() == 3 ? Int(size->Get(2)) : 1);
    if (!table) return std::unexpected(table.error());
    const std::string name = NameText((*args)->Get(0));
    const VarFound found = GetVar(d, name);
    // A name that is already bound is set where the lookup found it, whatever kind of value it
    // held: unlike replacetable, this command does not ask for a table there.
    if (found.Table) {
      if (auto s = found.Table->Set(name, *table); !s) return std::unexpected(s.error());
    } else {
      SetVar(d, name, *table, true);
    }
    return 0;
  }
};

class StandardCommandSETCELL final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    TokenPtr hold;
    auto args = Inputs(in, 3, hold);
    if (!args) return std::unexpected(args.error());
    std::string name = NameText((*args)->Get(0));
    // One leading colon is dropped, so ":t and "t both reach the variable t. The error text puts
    // the colon back for either form.
    if (name.starts_with(':')) name.erase(0, 1);
    // The place is judged before the table is looked up, so a malformed place is the error shown
    // even when the name is unknown too.
    const auto at = PlaceOf((*args)->Get(1));
    if (!at) return Fail("2ND ARGUMENT SHOULD BE LIST OF 2-3");
    auto table = NamedTable(d, name, ":" + name);
    if (!table) return std::unexpected(table.error());
    // The user writes row, column, sheet, but the table function wants the sheet first. All three
    // are int64_t, so a swapped order would still compile.
    return CommandResult(TableSetCell(*table, at->Sheet, at->Row, at->Col, (*args)->Get(2)));
  }
};

// The mode picks the work: "table" replaces the whole table, "row" writes a row, and any other
// mode writes a column.
class StandardCommandSETROWCOL final : public LegacyCommand {
 public:
  explicit StandardCommandSETROWCOL(std::string mode) : mode_(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    TokenPtr hold;
    // Must come before the inputs are read below, since replacing a table takes two inputs and the
    // row and column forms take three.
    if (mode_ == "table") return ReplaceTable(d, in, hold);
    auto args = Inputs(in, 3, hold);
    if (!args) return std::unexpected(args.error());
    // Without this a list such as [1] would go on to Int and be used as some number instead of
    // being refused.
    if (ListOf((*args)->Get(1))) return Fail("2ND ARGUMENT SHOULD BE INDEX");
    const TokenPtr& values = (*args)->Get(2);
    if (!ListOf(values)) return Fail("3RD ARGUMENT SHOULD BE LIST");
    const std::string name = NameText((*args)->Get(0));
    auto table = NamedTable(d, name, ":" + name);
    if (!table) return std::unexpected(table.error());
    const int64_t index = Int((*args)->Get(1));
    return CommandResult(mode_ == "row" ? TableSetRow(*table, index, values)
                                        : TableSetColumn(*table, index, values));
  }

 private:
  // A new one-sheet table from a list of equal rows takes the variable's table's place.
  Result<int64_t> ReplaceTable(LogoDriver& d, const TokenList& in, TokenPtr& hold) {
    auto args = Inputs(in, 2, hold);
    if (!args) return std::unexpected(args.error());
    const std::string name = NameText((*args)->Get(0));
    const VarFound found = GetVar(d, name);
    if (!found.Value) return Fail(std::string(kNoSuchTable) + name);
    if (!IsTable(found.Value)) return Fail(std::string(kNotATable));
    // Made as a new token after the name has been checked. Rows of unequal length therefore leave
    // the old table in the variable, and whoever else holds the old token keeps the old cells.
    auto table = TableFromRows((*args)->Get(1));
    if (!table) return std::unexpected(table.error());
    if (found.Table) {
      if (auto s = found.Table->Set(name, *table); !s) return std::unexpected(s.error());
    } else {
      SetVar(d, name, *table, true);
    }
    return 0;
  }

  const std::string mode_;
};

class StandardCommandSORT final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    TokenPtr hold;
    auto args = Inputs(in, 2, hold);
    if (!args) return std::unexpected(args.error());
    const std::string name = NameText((*args)->Get(0));
    auto table = NamedTable(d, name, name);
    if (!table) return std::unexpected(table.error());
    // Only the values of this one column move; the other columns stay put, so rows do not stay
    // together. TableSortColumn is the variant that moves whole rows.
    return CommandResult(TableSortColumnValues(*table, Int((*args)->Get(1))));
  }
};

// ---- reporters ----

class StandardFunctionCELL final : public ControlFunction {
 public:
  // The base class is constructed first, so mode can still be compared here before it is moved
  // into mode_. The number given to the base is the input count: two for cell and setsheet, one
  // for the rest.
  explicit StandardFunctionCELL(std::string mode)
      : ControlFunction(mode == "cell" || mode == "setsheet" ? 2 : 1), mode_(std::move(mode)) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, TokenList& inputs) override {
    // The two takes must stay in this order, as the first one yields the name.
    const TokenPtr name = CtlTake(inputs);
    const TokenPtr second = CtlTake(inputs);
    const TokenPtr table = TableOrNone(d, name);
    log::Verbosef("table = %s", types::DebugString(table).c_str());
    if (!table) return Fail(std::string(kExpectTableName));
    if (mode_ == "size") {
      auto size = TableSizes(table);
      if (!size) return std::unexpected(size.error());
      // Rows and columns only; the number of sheets is not reported.
      return ListOfFloat64s({static_cast<double>(size->Rows), static_cast<double>(size->Cols)});
    }
    if (mode_ == "sheet") {
      auto sheet = TableCurrentSheet(table);
      if (!sheet) return std::unexpected(sheet.error());
      return Float64Token(static_cast<double>(*sheet));
    }
    if (mode_ == "table") return TableAsList(table);
    if (mode_ == "setsheet") {
      if (auto s = TableSetCurrentSheet(table, Int(second)); !s) return std::unexpected(s.error());
      // An empty token means there is nothing to report, so setsheet can stand on a line of its
      // own like a command.
      return TokenPtr{};
    }
    // Each mode not handled above ends here and reads the second input as a place.
    const auto at = PlaceOf(second);
    if (!at) return Fail("EXPECT LIST");
    auto cell = TableGetCell(table, at->Sheet, at->Row, at->Col);
    if (!cell) return std::unexpected(cell.error());
    // TableGetCell makes no copy, so it is made here. Otherwise setitem on a list got from a cell
    // could change the table as well.
    return types::Copy(*cell);
  }

 private:
  const std::string mode_;
};

class StandardFunctionROWCOL final : public ControlFunction {
 public:
  explicit StandardFunctionROWCOL(std::string mode) : ControlFunction(2), mode_(std::move(mode)) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, TokenList& inputs) override {
    const TokenPtr name = CtlTake(inputs);
    const TokenPtr index = CtlTake(inputs);
    // Checked before the name, so row "nothing [1] complains of the number and not of the table.
    if (ListOf(index)) return Fail("EXPECT NUMBER");
    const TokenPtr table = TableOrNone(d, name);
    if (!table) return Fail(std::string(kExpectTableName));
    // No copy is needed here, because both functions already return copies of the cells.
    return mode_ == "row" ? TableGetRow(table, Int(index)) : TableGetColumn(table, Int(index));
  }

 private:
  const std::string mode_;
};

// The query is [index value] or [index value tolerance], and items after the third are ignored.
// With 4.4 4.5 5.5 5.6 in row 1, srow "t [1 5 0.5] reports [2 3], the columns that match.
class StandardFunctionSEARCH final : public ControlFunction {
 public:
  explicit StandardFunctionSEARCH(bool row) : ControlFunction(2), row_(row) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, TokenList& inputs) override {
    const TokenPtr name = CtlTake(inputs);
    const TokenPtr query = CtlTake(inputs);
    const TokenPtr table = TableOrNone(d, name);
    if (!table) return Fail("first param should be table name");
    const TokenList* q = ListOf(query);
    if (!q || q->Size() < 2) return Fail("second param should be list");
    const TokenPtr tolerance = q->Size() > 2 ? q->Get(2) : nullptr;
    auto found = row_ ? TableSearchRow(table, Int(q->Get(0)), q->Get(1), tolerance)
                      : TableSearchColumn(table, Int(q->Get(0)), q->Get(1), tolerance);
    if (!found) return std::unexpected(found.error());
    auto out = types::NewToken(TokenType::LIST, "");
    // The search builds this list afresh, so it can be handed over without copying.
    out->List = std::move(*found);
    return out;
  }

 private:
  const bool row_;
};

// Answers FALSE where the other reporters fail: for an unbound name, a variable holding something
// else, or a list or table given in place of a name.
class StandardFunctionTABLEP final : public ControlFunction {
 public:
  StandardFunctionTABLEP() : ControlFunction(1) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, TokenList& inputs) override {
    return types::NewBoolToken(TableOrNone(d, CtlTake(inputs)) != nullptr);
  }
};

// Maker for commands that need nothing from the primitive's row; those with a mode have their own
// lambda below.
template <class T>
LegacyCommandPtr Cmd(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

}  // namespace
}  // namespace table_prims

void BindTablePrimitives(PrimitiveBindings& b) {
  using namespace table_prims;
  b.CommandClass("StandardCommandMAKETABLE", Cmd<StandardCommandMAKETABLE>)
      .CommandClass("StandardCommandSETCELL", Cmd<StandardCommandSETCELL>)
      .CommandClass("StandardCommandSORT", Cmd<StandardCommandSORT>)
      .CommandClass("StandardCommandSETROWCOL",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      // The mode is turned into a string the object owns, so it does not depend on
                      // how long the row lives.
                      return std::make_shared<StandardCommandSETROWCOL>(std::string(row.Mode));
                    })
      .FunctionClass("StandardFunctionCELL",
                     [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionCELL>(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionROWCOL",
                     [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionROWCOL>(std::string(row.Mode));
                     })
      .FunctionClass("StandardFunctionSROW",
                     [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                       // The flag is the whole difference between the two searches: true looks
                       // along a row, false down a column.
                       return std::make_shared<StandardFunctionSEARCH>(true);
                     })
      .FunctionClass("StandardFunctionSCOL",
                     [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionSEARCH>(false);
                     })
      .FunctionClass("StandardFunctionTABLEP",
                     [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionTABLEP>();
                     });
}

}  // namespace gq::logo
