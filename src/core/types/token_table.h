#pragma once
// TokenTable: the three-dimensional grid of tokens behind Logo tables.
//
// Cell (sheet s, row r, column c) is Data[s * Rows * Cols + r * Cols + c]. Cells hold token
// references: Get, Put and the row and column operations hand out and take in the tokens
// themselves, not copies. A table is shared by reference (TokenTablePtr); several logoroutines
// may hold it, so the table routines hold Mu while they read or replace cells or the current
// sheet. The members below take no lock themselves.

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::types {

struct TableSize {
  int64_t Sheets = 0;
  int64_t Rows = 0;
  int64_t Cols = 0;
  bool operator==(const TableSize&) const = default;
};

class TokenTable {
 public:
  // The most cells one table may hold (each cell holds a token of a few hundred bytes).
  static constexpr int64_t kMaxCells = int64_t{1} << 20;

  int64_t Sheets = 1;
  int64_t Rows = 1;
  int64_t Cols = 1;
  int64_t Sheet = 0;  // the current sheet; only stored, the operations name their sheet
  std::vector<TokenPtr> Data;
  int64_t TotalCells = 1;
  // Recursive: a cell may hold the table itself, and the routines reach it again through it.
  mutable std::recursive_mutex Mu;

  // Every cell becomes a new IDENTIFIER token with empty text.
  void Empty();
  TableSize Size() const { return {Sheets, Rows, Cols}; }
  // Fails with "invalid sheet" unless 0 <= n < Sheets.
  Status SetSheet(int64_t n);

  // Errors, tested in this order: "invalid sheet", "invalid row", "invalid columns".
  Result<TokenPtr> Get(int64_t sheet, int64_t row, int64_t col) const;
  Status Put(int64_t sheet, int64_t row, int64_t col, TokenPtr token);
  // A new open list of the row's cells in column order, or of the column's cells in row order.
  Result<TokenListPtr> GetRow(int64_t sheet, int64_t row) const;
  Result<TokenListPtr> GetCol(int64_t sheet, int64_t col) const;
  // Store the list's tokens into the row or column. The list's size (absent counts as empty) must
  // equal Cols ("incorrect number of columns") or Rows ("incorrect number of rows"), checked first.
  Status PutRow(int64_t sheet, int64_t row, const TokenListPtr& list);
  Status PutCol(int64_t sheet, int64_t col, const TokenListPtr& list);

  // A LIST token with one LIST per sheet, each with one LIST per row holding copies of the row's
  // cells; always three levels deep.
  TokenPtr AsList() const;

 private:
  size_t Index(int64_t sheet, int64_t row, int64_t col) const {
    return static_cast<size_t>((sheet * Rows + row) * Cols + col);
  }
};

inline constexpr std::string_view kTableTooLargeError = "table too large";

// A table with every dimension raised to at least 1 and every cell empty (see Empty); fails with
// "table too large" when the cells would exceed TokenTable::kMaxCells.
Result<TokenTablePtr> TryNewTokenTable(int64_t sheets, int64_t rows, int64_t cols);
// TryNewTokenTable for callers that cannot take an error: a table too large throws
// gq::Abort("table too large").
TokenTablePtr NewTokenTable(int64_t sheets, int64_t rows, int64_t cols);

}  // namespace gq::types
