#pragma once
// The operations on Logo table tokens that the table primitives call: creating a table, cells,
// rows and columns of the current sheet, searching, sorting, and saving and loading a table as
// JSON. Indexes count from 1. Each routine holds the table's lock while it works on the cells.
// Every operation on a token that is not a table fails with "var is not a table"; positions outside
// the grid give the grid's errors.
//
// A saved table is one compact JSON object per token (members "content", "type", "list",
// "isPropList", "hidden", "order", "noExec", "executable", "tableData" in that order, each left
// out when empty, zero or false; "tableData" holds "sheets", "rows", "cols", "sheet", "data" and
// "totalCells", always). Lists nest at most kMaxTableNesting deep, in saving and in loading, and
// a loaded table's sizes must agree with each other, with its cells and with the cell cap before
// anything is made.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_table.h"

namespace gq::logo {

inline constexpr int kMaxTableNesting = 64;
inline constexpr std::string_view kNotATable = "var is not a table";

// A table of empty words; dimensions below 1 become 1, current sheet 0. "table too large" beyond
// the grid's cell cap.
Result<types::TokenPtr> TableCreate(int64_t rows, int64_t cols, int64_t sheets);
// The cell's token itself (not a copy).
Result<types::TokenPtr> TableGetCell(const types::TokenPtr& table, int64_t sheet, int64_t row,
                                     int64_t col);
// The list's tokens become the row's (column's) cells on the current sheet, shared.
Status TableSetRow(const types::TokenPtr& table, int64_t row, const types::TokenPtr& list);
Status TableSetColumn(const types::TokenPtr& table, int64_t col, const types::TokenPtr& list);
// A list token of copies of the row's (column's) cells on the current sheet.
Result<types::TokenPtr> TableGetRow(const types::TokenPtr& table, int64_t row);
Result<types::TokenPtr> TableGetColumn(const types::TokenPtr& table, int64_t col);
// The positions (from 1, ascending) of the row's (column's) cells that match the value: within
// the variance of a number value (a variance that is no number counts as 0), else equal in text
// without regard to letter case.
Result<types::TokenListPtr> TableSearchRow(const types::TokenPtr& table, int64_t row,
                                           const types::TokenPtr& value,
                                           const types::TokenPtr& variance);
Result<types::TokenListPtr> TableSearchColumn(const types::TokenPtr& table, int64_t col,
                                              const types::TokenPtr& value,
                                              const types::TokenPtr& variance);
// Orders the rows of the current sheet by the column's texts, ascending in byte order; rows of
// equal texts keep their order. Whole rows move.
Status TableSortColumn(const types::TokenPtr& table, int64_t col);

// The sizes, the current sheet (from 1) and setting it ("invalid sheet" outside), the whole
// table as nested lists (one per sheet, each one per row) of copies.
Result<types::TableSize> TableSizes(const types::TokenPtr& table);
Result<int64_t> TableCurrentSheet(const types::TokenPtr& table);
Status TableSetCurrentSheet(const types::TokenPtr& table, int64_t sheet);
Result<types::TokenPtr> TableAsList(const types::TokenPtr& table);
// The value itself becomes the cell's.
Status TableSetCell(const types::TokenPtr& table, int64_t sheet, int64_t row, int64_t col,
                    types::TokenPtr value);
// Orders the column's values of the current sheet by their texts, ascending in byte order, equal
// texts keeping their order; the other columns stay as they are.
Status TableSortColumnValues(const types::TokenPtr& table, int64_t col);
// A new one-sheet table whose rows are the lists of the list, which must all be lists of one
// length (kInconsistentColumns); no rows make a 1 by 1 table.
inline constexpr std::string_view kInconsistentColumns = "INCONSISTENT COLUMN SIZES";
Result<types::TokenPtr> TableFromRows(const types::TokenPtr& rows);

// The token's JSON text; fails for lists nested too deeply.
Result<std::string> EncodeTableToken(const types::TokenPtr& token);
// A token from its JSON text.
Result<types::TokenPtr> DecodeTableToken(std::string_view bytes);

// The table written to the virtual path.
Status TableSave(const types::TokenPtr& table, const std::string& name);
// The table read from the virtual path; a file holding another kind of token fails with
// "var is not a table".
Result<types::TokenPtr> TableLoad(const std::string& name);

}  // namespace gq::logo
