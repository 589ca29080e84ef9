/*
 * Stores, reads and converts a grid of token references kept in one flat vector. TryNewTokenTable
 * fixes the dimensions and then fills the cells through Empty; the accessors check positions
 * against those dimensions before Index turns them into an offset. Reads and writes pass the
 * tokens themselves, while AsList hands out copies. Nothing here locks, so a caller that shares
 * the table must hold Mu around a call.
 */
#include "core/types/token_table.h"

#include <algorithm>

#include "core/types/token_list.h"

namespace gq::types {

void TokenTable::Empty() {
  // Relies on TotalCells being Sheets * Rows * Cols; a smaller count would let Index run past the
  // end of Data.
  Data.resize(static_cast<size_t>(TotalCells));
  // A separate token per cell, so changing one cell's token in place does not show in the others.
  for (TokenPtr& cell : Data) cell = NewToken(TokenType::IDENTIFIER, "");
}

Status TokenTable::SetSheet(int64_t n) {
  if (n < 0 || n >= Sheets) return Fail("invalid sheet");
  Sheet = n;
  return {};
}

Result<TokenPtr> TokenTable::Get(int64_t sheet, int64_t row, int64_t col) const {
  if (sheet < 0 || sheet >= Sheets) return Fail("invalid sheet");
  if (row < 0 || row >= Rows) return Fail("invalid row");
  if (col < 0 || col >= Cols) return Fail("invalid columns");
  return Data[Index(sheet, row, col)];
}

Status TokenTable::Put(int64_t sheet, int64_t row, int64_t col, TokenPtr token) {
  if (sheet < 0 || sheet >= Sheets) return Fail("invalid sheet");
  if (row < 0 || row >= Rows) return Fail("invalid row");
  if (col < 0 || col >= Cols) return Fail("invalid columns");
  Data[Index(sheet, row, col)] = std::move(token);
  return {};
}

Result<TokenListPtr> TokenTable::GetRow(int64_t sheet, int64_t row) const {
  if (sheet < 0 || sheet >= Sheets) return Fail("invalid sheet");
  if (row < 0 || row >= Rows) return Fail("invalid row");
  // TryNewTokenTable makes no table with Cols below 1, but the public field can be set to such a
  // value.
  if (Cols < 1) return Fail("invalid columns");
  TokenListPtr list = NewTokenList();
  list->Content.reserve(static_cast<size_t>(Cols));
  for (int64_t col = 0; col < Cols; ++col) list->Content.push_back(Data[Index(sheet, row, col)]);
  return list;
}

Result<TokenListPtr> TokenTable::GetCol(int64_t sheet, int64_t col) const {
  if (sheet < 0 || sheet >= Sheets) return Fail("invalid sheet");
  if (Rows < 1) return Fail("invalid row");
  if (col < 0 || col >= Cols) return Fail("invalid columns");
  TokenListPtr list = NewTokenList();
  list->Content.reserve(static_cast<size_t>(Rows));
  for (int64_t row = 0; row < Rows; ++row) list->Content.push_back(Data[Index(sheet, row, col)]);
  return list;
}

Status TokenTable::PutRow(int64_t sheet, int64_t row, const TokenListPtr& list) {
  // A null list counts as size 0, so with Cols at least 1 it fails here, and with Cols at 0 the
  // later test returns before the loop could dereference it.
  if (types::Size(list) != Cols) return Fail("incorrect number of columns");
  if (sheet < 0 || sheet >= Sheets) return Fail("invalid sheet");
  if (row < 0 || row >= Rows) return Fail("invalid row");
  if (Cols < 1) return Fail("invalid columns");
  for (int64_t col = 0; col < Cols; ++col) {
    Data[Index(sheet, row, col)] = list->Content[static_cast<size_t>(col)];
  }
  return {};
}

Status TokenTable::PutCol(int64_t sheet, int64_t col, const TokenListPtr& list) {
  if (types::Size(list) != Rows) return Fail("incorrect number of rows");
  if (sheet < 0 || sheet >= Sheets) return Fail("invalid sheet");
  if (Rows < 1) return Fail("invalid row");
  if (col < 0 || col >= Cols) return Fail("invalid columns");
  for (int64_t row = 0; row < Rows; ++row) {
    Data[Index(sheet, row, col)] = list->Content[static_cast<size_t>(row)];
  }
  return {};
}

TokenPtr TokenTable::AsList() const {
  TokenPtr result = NewToken(TokenType::LIST, "");
  result->List = NewTokenList();
  for (int64_t sheet = 0; sheet < Sheets; ++sheet) {
    TokenPtr sheetToken = NewToken(TokenType::LIST, "");
    sheetToken->List = NewTokenList();
    for (int64_t row = 0; row < Rows; ++row) {
      TokenPtr rowToken = NewToken(TokenType::LIST, "");
      rowToken->List = NewTokenList();
      for (int64_t col = 0; col < Cols; ++col) {
        // Copied so that an edit to the list's leaves does not change the cell's token.
        rowToken->List->Push(Copy(Data[Index(sheet, row, col)]));
      }
      sheetToken->List->Push(std::move(rowToken));
    }
    result->List->Push(std::move(sheetToken));
  }
  return result;
}

Result<TokenTablePtr> TryNewTokenTable(int64_t sheets, int64_t rows, int64_t cols) {
  sheets = std::max<int64_t>(sheets, 1);
  rows = std::max<int64_t>(rows, 1);
  cols = std::max<int64_t>(cols, 1);
  // Checked factor by factor so that the product cannot overflow, before anything is allocated.
  const int64_t limit = TokenTable::kMaxCells;
  // Division keeps the products small: for 2, 1024 and 513 the last test compares 513 with 1048576
  // / 2048 = 512 and refuses. The second test has by then bounded sheets * rows by the limit.
  if (sheets > limit || rows > limit / sheets || cols > limit / (sheets * rows)) {
    return Fail(std::string(kTableTooLargeError));
  }
  auto table = std::make_shared<TokenTable>();
  table->Sheets = sheets;
  table->Rows = rows;
  table->Cols = cols;
  table->TotalCells = sheets * rows * cols;
  // Empty sizes Data from TotalCells, so it has to come after that assignment.
  table->Empty();
  return table;
}

TokenTablePtr NewTokenTable(int64_t sheets, int64_t rows, int64_t cols) {
  auto table = TryNewTokenTable(sheets, rows, cols);
  if (!table) throw Abort(table.error().Message);
  return *std::move(table);
}

}  // namespace gq::types
