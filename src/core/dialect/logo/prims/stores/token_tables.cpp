/*
 * Carries out the operations on a table token: making, reading, writing, searching and sorting,
 * and saving to and loading from JSON. Operations on an existing table get the grid through
 * TtGrid, lock its Mu for the whole access and turn 1-based positions into 0-based ones. Rows,
 * columns, searches and sorts work on the current sheet, while the cell functions are told the
 * sheet. Encoder and decoder are recursive and mirror each other: the writer mostly leaves out
 * members with default values, the reader fills them in, and both stop at the same nesting depth.
 */
#include "core/dialect/logo/prims/stores/token_tables.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
#include <utility>
#include <vector>

#include "core/dialect/logo/prims/stores/store_json.h"
#include "core/types/json_writer.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "core/types/token_table.h"
#include "files/path_errors.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

using nlohmann::json;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenTable;
using types::TokenType;

constexpr std::string_view kTtTooDeep = "table holds lists nested too deeply";
constexpr std::string_view kTtBadTable = "table file does not hold a well-formed table";

// Each level of token nesting is at most three levels of JSON (token, list, content array).
constexpr int kTtMaxJsonDepth = 3 * kMaxTableNesting + 4;

// Returns the grid unlocked and still owned by the token: the caller must keep the token alive and
// take Mu before touching the fields. A null token, another type and a TABLE without a grid give
// the same error.
Result<TokenTable*> TtGrid(const TokenPtr& table) {
  if (!table || table->Type != TokenType::TABLE || !table->TableData())
    return Fail(std::string(kNotATable));
  return table->TableData().get();
}

TokenPtr TtListToken(TokenListPtr list) {
  auto t = types::NewToken(TokenType::LIST, "");
  t->List = std::move(list);
  return t;
}

// Callers run this while they still hold the table's lock, so that no cell is replaced halfway
// through the copying.
TokenPtr TtCopies(const TokenListPtr& cells) {
  auto out = types::NewTokenList();
  out->Content.reserve(cells->Content.size());
  for (const auto& cell : cells->Content) out->Push(types::Copy(cell));
  return TtListToken(std::move(out));
}

// Goes by the token's type and not its text, so a word that looks like a number is not one here.
// Null is not a number either.
bool TtNumberKind(const TokenPtr& t) {
  return t && (t->Type == TokenType::NUMBER || t->Type == TokenType::INTEGER);
}

// The kind of the value sought decides how all cells are compared: a number by range, anything
// else by text without regard to case. With cells 4.4 4.5 5.5 5.6, value 5 and variance 0.5, the
// range is 4.5 to 5.5 and the result is 2 and 3.
TokenListPtr TtMatching(const TokenListPtr& cells, const TokenPtr& value,
                        const TokenPtr& variance) {
  auto out = types::NewTokenList();
  const bool numeric = TtNumberKind(value);
  const double v = numeric ? value->AsFloat() : 0;
  // A missing variance, or one that is no number, counts as 0 and asks for equality. A negative
  // one makes the lower end exceed the upper, so nothing matches.
  const double w = TtNumberKind(variance) ? variance->AsFloat() : 0;
  // A null value becomes empty text and so matches cells whose text is empty.
  const std::string text = value ? types::LowerCase(value->Content) : std::string();
  for (size_t i = 0; i < cells->Content.size(); ++i) {
    const TokenPtr& cell = cells->Content[i];
    // In a numeric search each cell is read as a number whatever its type, so an empty cell counts
    // as 0 and is found by a search for 0.
    const bool hit = numeric ? (types::AsFloat(cell) >= v - w && types::AsFloat(cell) <= v + w)
                             : types::LowerCase(types::AsString(cell)) == text;
    // Positions are reported 1-based, ready to be used as row or column numbers in another call.
    if (hit) out->Push(types::NewToken(TokenType::NUMBER, std::to_string(i + 1)));
  }
  return out;
}

// ---- encoding ----

Status TtAppendToken(std::string& out, const TokenPtr& t, int depth);

// Writes just the members that differ from what the reader assumes, so an empty list that is not
// open and has offset 0 becomes {}.
Status TtAppendList(std::string& out, const types::TokenList& list, int depth) {
  out += '{';
  bool any = false;
  // Any of the members may be the first one written, so the comma depends on whether something
  // came before it.
  const auto sep = [&] {
    if (any) out += ',';
    any = true;
  };
  if (!list.Content.empty()) {
    sep();
    out += "\"content\":[";
    for (size_t i = 0; i < list.Content.size(); ++i) {
      if (i) out += ',';
      // Items are one level deeper than the token that owns the list; the list itself does not
      // count as a level.
      if (auto ok = TtAppendToken(out, list.Content[i], depth + 1); !ok) return ok;
    }
    out += ']';
  }
  if (list.Open) {
    sep();
    out += "\"open\":true";
  }
  if (list.LineOffset != 0) {
    sep();
    out += "\"lineOffset\":" + std::to_string(list.LineOffset);
  }
  out += '}';
  return {};
}

// On failure out keeps the part already written, so a caller must discard it, as EncodeTableToken
// does.
Status TtAppendToken(std::string& out, const TokenPtr& t, int depth) {
  // The outermost token has depth 0, and a depth equal to the limit still passes. The check also
  // ends the recursion for a list that contains itself.
  if (depth > kMaxTableNesting) return Fail(std::string(kTtTooDeep));
  out += '{';
  // A null token becomes {}, which reads back as an empty token and not as null.
  if (!t) {
    out += '}';
    return {};
  }
  bool any = false;
  const auto member = [&](std::string_view name) {
    if (any) out += ',';
    any = true;
    out += '"';
    out += name;
    out += "\":";
  };
  if (!t->Content.empty()) {
    member("content");
    types::AppendJsonQuote(out, t->Content);
  }
  // The reader takes a missing type as 0, so INVALID has to keep that value for this omission to
  // survive a round trip.
  if (t->Type != TokenType::INVALID) {
    member("type");
    // The enumerator's number goes into the file, so renumbering TokenType would change the
    // meaning of tables already saved.
    out += std::to_string(static_cast<int32_t>(t->Type));
  }
  if (t->List) {
    member("list");
    if (auto ok = TtAppendList(out, *t->List, depth); !ok) return ok;
  }
  if (t->IsPropList) member("isPropList"), out += "true";
  if (t->Hidden) member("hidden"), out += "true";
  if (t->Order != 0) member("order"), out += std::to_string(t->Order);
  if (t->NoExec) member("noExec"), out += "true";
  if (t->Executable) member("executable"), out += "true";
  if (const auto& g = t->TableData()) {
    // Held until the last cell is written, so that sizes, current sheet and cells all belong to
    // the same moment.
    std::lock_guard lock(g->Mu);
    member("tableData");
    // The current sheet is stored 0-based, as the grid holds it. Sizes and totalCells are always
    // written, even at their smallest, because the reader requires them.
    out += "{\"sheets\":" + std::to_string(g->Sheets) + ",\"rows\":" + std::to_string(g->Rows) +
           ",\"cols\":" + std::to_string(g->Cols) + ",\"sheet\":" + std::to_string(g->Sheet) +
           ",\"data\":[";
    for (size_t i = 0; i < g->Data.size(); ++i) {
      if (i) out += ',';
      if (auto ok = TtAppendToken(out, g->Data[i], depth + 1); !ok) return ok;
    }
    out += "],\"totalCells\":" + std::to_string(g->TotalCells) + "}";
  }
  out += '}';
  return {};
}

// ---- decoding ----

struct TtTooDeep {};

// A missing flag is false, but one of another JSON type is an error: the number 1 does not pass
// for true.
Result<bool> TtFlag(const json& obj, const char* name) {
  const auto it = obj.find(name);
  if (it == obj.end()) return false;
  if (!it->is_boolean()) return Fail(std::string(kTtBadTable));
  return it->get<bool>();
}

// A missing member is an error if required and 0 otherwise. A number written with a fraction, such
// as 3.0, is refused because the JSON library holds it as floating point.
Result<int64_t> TtInteger(const json& obj, const char* name, bool required) {
  const auto it = obj.find(name);
  if (it == obj.end()) {
    if (required) return Fail(std::string(kTtBadTable));
    return 0;
  }
  if (!it->is_number_integer()) return Fail(std::string(kTtBadTable));
  return it->get<int64_t>();
}

Result<TokenPtr> TtTokenFrom(const json& j, int depth);

// Checks sizes, current sheet, total and number of cells before it allocates the grid, so the
// memory reserved is bounded by the cap and by cells that are really there.
Result<types::TokenTablePtr> TtGridFrom(const json& g, int depth) {
  if (!g.is_object()) return Fail(std::string(kTtBadTable));
  int64_t dims[3];
  const char* names[3] = {"sheets", "rows", "cols"};
  for (int i = 0; i < 3; ++i) {
    auto n = TtInteger(g, names[i], true);
    if (!n) return std::unexpected(n.error());
    // Bounding each size by itself comes first, since the products below rely on it. Zero and
    // negative sizes are refused and not raised to 1 as they are for a new table.
    if (*n < 1 || *n > TokenTable::kMaxCells) return Fail(std::string(kTtBadTable));
    dims[i] = *n;
  }
  // Each factor is at most the cap, so the products stay far inside 64 bits.
  if (dims[0] * dims[1] > TokenTable::kMaxCells ||
      dims[0] * dims[1] * dims[2] > TokenTable::kMaxCells) {
    return Fail(std::string(types::kTableTooLargeError));
  }
  const int64_t cells = dims[0] * dims[1] * dims[2];
  auto sheet = TtInteger(g, "sheet", true);
  auto total = TtInteger(g, "totalCells", true);
  if (!sheet || !total) return Fail(std::string(kTtBadTable));
  const auto data = g.find("data");
  // The sheet is 0-based, so a value equal to the number of sheets is already out of range. The
  // length of data must match the sizes exactly, because cells are later found by computing their
  // index from them.
  if (*sheet < 0 || *sheet >= dims[0] || *total != cells || data == g.end() || !data->is_array() ||
      static_cast<int64_t>(data->size()) != cells) {
    return Fail(std::string(kTtBadTable));
  }
  auto grid = std::make_shared<TokenTable>();
  grid->Sheets = dims[0];
  grid->Rows = dims[1];
  grid->Cols = dims[2];
  grid->Sheet = *sheet;
  grid->TotalCells = cells;
  grid->Data.reserve(static_cast<size_t>(cells));
  for (const auto& cell : *data) {
    // Cells count one level deeper, just as when writing, so what the encoder accepts stays within
    // the limit here.
    auto t = TtTokenFrom(cell, depth + 1);
    if (!t) return std::unexpected(t.error());
    grid->Data.push_back(std::move(*t));
  }
  return grid;
}

// Rebuilds a token from its object. Missing members take their defaults, members with unknown
// names are ignored, and a known one of the wrong type fails the whole load.
Result<TokenPtr> TtTokenFrom(const json& j, int depth) {
  if (depth > kMaxTableNesting) return Fail(std::string(kTtTooDeep));
  if (!j.is_object()) return Fail(std::string(kTtBadTable));
  std::string content;
  if (const auto it = j.find("content"); it != j.end()) {
    if (!it->is_string()) return Fail(std::string(kTtBadTable));
    content = it->get<std::string>();
  }
  auto kind = TtInteger(j, "type", false);
  // Keeps the cast below within the known types. VARPOINTER is the upper bound, so a type numbered
  // above it would be refused until this line is changed.
  if (!kind || *kind < 0 || *kind > static_cast<int64_t>(TokenType::VARPOINTER))
    return Fail(std::string(kTtBadTable));
  TokenPtr t = types::NewToken(static_cast<TokenType>(*kind), content);
  if (const auto it = j.find("list"); it != j.end()) {
    if (!it->is_object()) return Fail(std::string(kTtBadTable));
    auto list = types::NewTokenList();
    auto open = TtFlag(*it, "open");
    auto offset = TtInteger(*it, "lineOffset", false);
    // Both were read before either is tested. That works because a missing member is no failure,
    // so an error here means a malformed one.
    if (!open || !offset) return Fail(std::string(kTtBadTable));
    list->Open = *open;
    list->LineOffset = *offset;
    if (const auto items = it->find("content"); items != it->end()) {
      if (!items->is_array()) return Fail(std::string(kTtBadTable));
      list->Content.reserve(items->size());
      for (const auto& item : *items) {
        auto sub = TtTokenFrom(item, depth + 1);
        if (!sub) return std::unexpected(sub.error());
        list->Push(std::move(*sub));
      }
    }
    t->List = std::move(list);
  }
  auto prop = TtFlag(j, "isPropList"), hidden = TtFlag(j, "hidden"), noExec = TtFlag(j, "noExec"),
       executable = TtFlag(j, "executable");
  auto order = TtInteger(j, "order", false);
  if (!prop || !hidden || !noExec || !executable || !order) return Fail(std::string(kTtBadTable));
  t->IsPropList = *prop;
  t->Hidden = *hidden;
  t->NoExec = *noExec;
  t->Executable = *executable;
  t->Order = *order;
  if (const auto it = j.find("tableData"); it != j.end()) {
    // The depth is passed on unchanged, since TtGridFrom adds the level for the cells itself.
    auto grid = TtGridFrom(*it, depth);
    if (!grid) return std::unexpected(grid.error());
    t->SetTableData(std::move(*grid));
  }
  return t;
}

}  // namespace

// Takes rows, columns, sheets, the order a user writes them, while the grid wants sheets first.
// All are int64_t, so a mix-up would compile.
Result<TokenPtr> TableCreate(int64_t rows, int64_t cols, int64_t sheets) {
  auto grid = types::TryNewTokenTable(sheets, rows, cols);
  if (!grid) return std::unexpected(grid.error());
  auto t = types::NewToken(TokenType::TABLE, "");
  t->SetTableData(std::move(*grid));
  return t;
}

// Returns what the grid gives without copying it, unlike TableGetRow. A caller that hands the
// value out has to copy it, as the cell reporter does.
Result<TokenPtr> TableGetCell(const TokenPtr& table, int64_t sheet, int64_t row, int64_t col) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  return (*g)->Get(sheet - 1, row - 1, col - 1);
}

Status TableSetRow(const TokenPtr& table, int64_t row, const TokenPtr& list) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  // The current sheet is read under the same lock as the write, so a change of sheet on another
  // thread cannot come between them. A null token passes on a null list.
  return (*g)->PutRow((*g)->Sheet, row - 1, list ? list->List : nullptr);
}

Status TableSetColumn(const TokenPtr& table, int64_t col, const TokenPtr& list) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  return (*g)->PutCol((*g)->Sheet, col - 1, list ? list->List : nullptr);
}

// The copies are made before the lock is released, so the caller gets a row as it stood at one
// moment and may change it freely.
Result<TokenPtr> TableGetRow(const TokenPtr& table, int64_t row) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  auto cells = (*g)->GetRow((*g)->Sheet, row - 1);
  if (!cells) return std::unexpected(cells.error());
  return TtCopies(*cells);
}

Result<TokenPtr> TableGetColumn(const TokenPtr& table, int64_t col) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  auto cells = (*g)->GetCol((*g)->Sheet, col - 1);
  if (!cells) return std::unexpected(cells.error());
  return TtCopies(*cells);
}

// Looks along a row and so returns column numbers; TableSearchColumn looks down a column and
// returns row numbers.
Result<TokenListPtr> TableSearchRow(const TokenPtr& table, int64_t row, const TokenPtr& value,
                                    const TokenPtr& variance) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  auto cells = (*g)->GetRow((*g)->Sheet, row - 1);
  if (!cells) return std::unexpected(cells.error());
  // Compared while the lock is still held. The result consists of new number tokens, so no cell of
  // the table leaves with it.
  return TtMatching(*cells, value, variance);
}

Result<TokenListPtr> TableSearchColumn(const TokenPtr& table, int64_t col, const TokenPtr& value,
                                       const TokenPtr& variance) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  auto cells = (*g)->GetCol((*g)->Sheet, col - 1);
  if (!cells) return std::unexpected(cells.error());
  return TtMatching(*cells, value, variance);
}

// Reorders whole rows of the current sheet by the text in one column, so the cells of a row stay
// together. TableSortColumnValues moves the one column alone.
Status TableSortColumn(const TokenPtr& table, int64_t col) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  TokenTable& grid = **g;
  auto cells = grid.GetCol(grid.Sheet, col - 1);
  if (!cells) return std::unexpected(cells.error());
  std::vector<size_t> order(static_cast<size_t>(grid.Rows));
  // Row numbers are sorted in place of rows. With 10 9 10 in the column, the order 0 1 2 becomes 0
  // 2 1, and the stable sort keeps the two rows with 10 in their old order.
  std::iota(order.begin(), order.end(), size_t{0});
  const auto& keys = (*cells)->Content;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return types::AsString(keys[a]) < types::AsString(keys[b]);
  });
  const size_t cols = static_cast<size_t>(grid.Cols);
  // Cells lie sheet by sheet and row by row. With 3 rows and 4 columns, sheet 1 starts at 1 * 3 *
  // 4 = 12, and its row 2, column 3 is at 12 + 8 + 3 = 23, all counted from 0.
  const size_t base = static_cast<size_t>(grid.Sheet) * static_cast<size_t>(grid.Rows) * cols;
  // Gathered in a separate vector first, since writing straight into the grid would overwrite rows
  // that are still to be read.
  std::vector<TokenPtr> sorted;
  sorted.reserve(order.size() * cols);
  for (size_t r : order) {
    for (size_t c = 0; c < cols; ++c) sorted.push_back(grid.Data[base + r * cols + c]);
  }
  std::move(sorted.begin(), sorted.end(), grid.Data.begin() + static_cast<std::ptrdiff_t>(base));
  return {};
}

Result<types::TableSize> TableSizes(const TokenPtr& table) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  return (*g)->Size();
}

Result<int64_t> TableCurrentSheet(const TokenPtr& table) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  // Undoes the subtraction in TableSetCurrentSheet, so a number reported here can be passed back
  // there.
  return (*g)->Sheet + 1;
}

Status TableSetCurrentSheet(const TokenPtr& table, int64_t sheet) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  // A number out of range is refused and leaves the current sheet as it was.
  return (*g)->SetSheet(sheet - 1);
}

Result<TokenPtr> TableAsList(const TokenPtr& table) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  // The list nests sheets, rows and cells: one sheet with two rows of three gives [[[a b c] [d e
  // f]]].
  return (*g)->AsList();
}

Status TableSetCell(const TokenPtr& table, int64_t sheet, int64_t row, int64_t col,
                    TokenPtr value) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  std::lock_guard lock((*g)->Mu);
  return (*g)->Put(sheet - 1, row - 1, col - 1, std::move(value));
}

// Takes the column out, sorts its values by text and puts them back under a single lock, so no
// other thread sees a half-sorted column or loses a write in between.
Status TableSortColumnValues(const TokenPtr& table, int64_t col) {
  auto g = TtGrid(table);
  if (!g) return std::unexpected(g.error());
  TokenTable& grid = **g;
  std::lock_guard lock(grid.Mu);
  auto cells = grid.GetCol(grid.Sheet, col - 1);
  if (!cells) return std::unexpected(cells.error());
  // Each text once, not once per comparison.
  std::vector<std::pair<std::string, TokenPtr>> keyed;
  keyed.reserve((*cells)->Content.size());
  for (const auto& v : (*cells)->Content) keyed.emplace_back(types::AsString(v), v);
  // Only the texts are compared. Comparing whole pairs would go on to the token pointers for equal
  // texts and spoil the order the stable sort is there to keep.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  TokenListPtr sorted = types::NewTokenList();
  sorted->Content.reserve(keyed.size());
  for (auto& k : keyed) sorted->Push(std::move(k.second));
  // The list holds as many values as were read from the column, so its length fits the number of
  // rows.
  return grid.PutCol(grid.Sheet, col - 1, sorted);
}

// Works in two passes: the first checks that all rows are lists of one length, the second fills
// the grid, so nothing is allocated for a badly shaped input.
Result<TokenPtr> TableFromRows(const TokenPtr& rows) {
  // Anything but a list is treated like an empty one and gives a table of one empty cell, not an
  // error.
  const types::TokenList* list = rows && rows->Type == TokenType::LIST ? rows->List.get() : nullptr;
  const int64_t n = list ? list->Size() : 0;
  // Marks that no row has been seen, so the first row sets the width and is compared with nothing.
  // With no rows it stays -1, and TryNewTokenTable still makes a 1 by 1 grid.
  int64_t cols = -1;
  for (int64_t r = 0; r < n; ++r) {
    const TokenPtr& row = list->Get(r);
    if (!row || row->Type != TokenType::LIST) return Fail(std::string(kInconsistentColumns));
    const int64_t size = row->List ? row->List->Size() : 0;
    if (cols >= 0 && size != cols) return Fail(std::string(kInconsistentColumns));
    cols = size;
  }
  auto grid = types::TryNewTokenTable(1, n, cols);
  if (!grid) return std::unexpected(grid.error());
  for (int64_t r = 0; r < n; ++r) {
    const types::TokenList* row = list->Get(r)->List.get();
    // A list token without a list passed the first pass as a row of length 0, so null has to be
    // allowed for here too.
    for (int64_t c = 0; row && c < row->Size(); ++c) {
      // No lock is taken, because the new grid is not yet reachable from anywhere else.
      if (auto put = (*grid)->Put(0, r, c, row->Get(c)); !put) return std::unexpected(put.error());
    }
  }
  auto t = types::NewToken(TokenType::TABLE, "");
  t->SetTableData(std::move(*grid));
  return t;
}

// Accepts any token, null included; the demand for a table is made by TableSave.
Result<std::string> EncodeTableToken(const TokenPtr& token) {
  std::string out;
  if (auto ok = TtAppendToken(out, token, 0); !ok) return std::unexpected(ok.error());
  return out;
}

Result<TokenPtr> DecodeTableToken(std::string_view bytes) {
  json doc;
  try {
    // The parser reports its depth as it goes, so deeply nested input is stopped before the whole
    // document is built and before TtTokenFrom recurses into it. Returning true keeps each value.
    doc = json::parse(bytes, [](int depth, json::parse_event_t, json&) {
      // The thrown type is not a json exception, so it passes by the second handler and gets the
      // nesting message in place of the library's own.
      if (depth > kTtMaxJsonDepth) throw TtTooDeep{};
      return true;
    });
  } catch (const TtTooDeep&) {
    return Fail(std::string(kTtTooDeep));
  } catch (const json::exception& e) {
    return Fail(e.what());
  }
  return TtTokenFrom(doc, 0);
}

Status TableSave(const TokenPtr& table, const std::string& name) {
  if (auto g = TtGrid(table); !g) return std::unexpected(g.error());
  // The whole text is ready before anything is written, so a table that cannot be encoded never
  // reaches the provider.
  auto bytes = EncodeTableToken(table);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto st =
          files::WriteBytesViaProvider(files::GetPath(name), files::GetFilename(name), *bytes);
      !st) {
    return std::unexpected(files::ShownWithPath(st.error(), name));
  }
  return {};
}

Result<TokenPtr> TableLoad(const std::string& name) {
  auto record = files::ReadBytesViaProvider(files::GetPath(name), files::GetFilename(name));
  if (!record) return std::unexpected(files::ShownWithPath(record.error(), name));
  auto token = DecodeTableToken(record->Content);
  if (!token) return std::unexpected(token.error());
  // A file may hold a well-formed token of another kind, such as a plain list. It decodes without
  // error, so the check for a table has to follow here.
  if (auto g = TtGrid(*token); !g) return std::unexpected(g.error());
  return token;
}

}  // namespace gq::logo
