/*
 * Checks the token grid: raised dimensions, cell layout, the order of the error tests, shared
 * cells in rows and columns, copies in the list form, and the cell cap. Refused writes are checked
 * against a saved copy of Data, whose pointers show that no cell was replaced. Comparing TokenPtr
 * values tests for the same token, which tells a shared cell from a copied one.
 */
#include "core/types/token_table.h"

#include <gtest/gtest.h>

#include "core/types/testing/token_test_support.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

using testsupport::Items;
using testsupport::Word;

// The error text of a status or result, "" on success.
template <class R>
std::string ErrorOf(const R& result) {
  return result ? std::string() : result.error().Message;
}

TEST(TokenTable, NewTableRaisesDimensionsAndFillsBlankIdentifiers) {
  // The sizes 0, -4 and 0 are each raised to 1, which leaves one cell.
  TokenTablePtr table = NewTokenTable(0, -4, 0);
  EXPECT_EQ(table->Size(), (TableSize{1, 1, 1}));
  EXPECT_EQ(table->TotalCells, 1);
  auto cell = table->Get(0, 0, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ((*cell)->Type, TokenType::IDENTIFIER);
  EXPECT_EQ((*cell)->Content, "");

  TokenTablePtr big = NewTokenTable(2, 3, 4);
  EXPECT_EQ(big->Size(), (TableSize{2, 3, 4}));
  EXPECT_EQ(big->TotalCells, 24);
  ASSERT_EQ(big->Data.size(), 24u);
  EXPECT_NE(big->Data[0], big->Data[1]);  // each cell its own token
}

TEST(TokenTable, CellsAreLaidOutSheetThenRowThenColumn) {
  TokenTablePtr table = NewTokenTable(2, 3, 4);
  TokenPtr t = Word("t");
  ASSERT_TRUE(table->Put(1, 2, 1, t));
  // Sheet 1 skips 3 * 4 = 12 cells, row 2 skips 2 * 4 = 8 and column 1 adds 1, so the token sits
  // at Data[21].
  EXPECT_EQ(table->Data[1 * 12 + 2 * 4 + 1], t);
  EXPECT_EQ(*table->Get(1, 2, 1), t);  // the token itself, not a copy
  table->Empty();
  // Empty puts new tokens into the cells instead of blanking the old ones, so t, still held here,
  // keeps its text.
  EXPECT_NE(*table->Get(1, 2, 1), t);
  EXPECT_EQ((*table->Get(1, 2, 1))->Content, "");
}

TEST(TokenTable, GetAndPutCheckSheetThenRowThenColumn) {
  TokenTablePtr table = NewTokenTable(2, 2, 2);
  struct Case {
    int64_t sheet, row, col;
    std::string error;
  };
  // Cases with several bad positions pin the order of the tests: 2, 5, 5 reports the sheet, and 0,
  // 2, 5 reports the row.
  const Case cases[] = {
      {0, 0, 0, ""},
      {1, 1, 1, ""},
      {2, 5, 5, "invalid sheet"},
      {-1, 0, 0, "invalid sheet"},
      {0, 2, 5, "invalid row"},
      {0, -1, 0, "invalid row"},
      {0, 0, 2, "invalid columns"},
      {0, 0, -1, "invalid columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sheet << "," << c.row << "," << c.col);
    EXPECT_EQ(ErrorOf(table->Get(c.sheet, c.row, c.col)), c.error);
    // Saved before the Put, so that a refused write can be shown to leave the pointers as they
    // were.
    std::vector<TokenPtr> before = table->Data;
    EXPECT_EQ(ErrorOf(table->Put(c.sheet, c.row, c.col, Word("p"))), c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(table->Data, before);
    }
  }
}

TEST(TokenTable, RowsAndColumnsHoldTheCellsThemselves) {
  TokenTablePtr table = NewTokenTable(2, 2, 3);
  TokenPtr a = Word("a"), b = Word("b"), c = Word("c");
  ASSERT_TRUE(table->PutRow(1, 0, Items({a, b, c})));
  auto row = table->GetRow(1, 0);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)->Content, (std::vector<TokenPtr>{a, b, c}));
  EXPECT_TRUE((*row)->IsOpen());

  TokenPtr x = Word("x"), y = Word("y");
  // Column 2 is replaced in both rows, so x takes the place of c in row 0 while b in column 1
  // stays.
  ASSERT_TRUE(table->PutCol(1, 2, Items({x, y})));
  auto col = table->GetCol(1, 2);
  ASSERT_TRUE(col);
  EXPECT_EQ((*col)->Content, (std::vector<TokenPtr>{x, y}));
  EXPECT_EQ(*table->Get(1, 0, 1), b);
  EXPECT_EQ(*table->Get(1, 0, 2), x);
  EXPECT_EQ(*table->Get(1, 1, 2), y);
  EXPECT_EQ((*table->Get(0, 0, 0))->Content, "");  // the other sheet is untouched
}

TEST(TokenTable, RowAndColumnErrors) {
  TokenTablePtr table = NewTokenTable(1, 2, 4);
  TokenListPtr four = Items({Word("1"), Word("2"), Word("3"), Word("4")});
  TokenListPtr two = Items({Word("1"), Word("2")});
  TokenListPtr three = Items({Word("1"), Word("2"), Word("3")});
  std::vector<TokenPtr> before = table->Data;

  EXPECT_EQ(ErrorOf(table->GetRow(1, 0)), "invalid sheet");
  EXPECT_EQ(ErrorOf(table->GetRow(0, 2)), "invalid row");
  // Column 9 is out of range too, but the sheet is tested first.
  EXPECT_EQ(ErrorOf(table->GetCol(-1, 9)), "invalid sheet");
  EXPECT_EQ(ErrorOf(table->GetCol(0, 4)), "invalid columns");

  // The size is checked before the position.
  EXPECT_EQ(ErrorOf(table->PutRow(5, 0, three)), "incorrect number of columns");
  // A null list counts as size 0, which differs from the 4 columns.
  EXPECT_EQ(ErrorOf(table->PutRow(0, 0, nullptr)), "incorrect number of columns");
  EXPECT_EQ(ErrorOf(table->PutRow(5, 0, four)), "invalid sheet");
  EXPECT_EQ(ErrorOf(table->PutRow(0, 2, four)), "invalid row");
  // Three tokens against 2 rows fail before sheet 5 and column 9 are looked at.
  EXPECT_EQ(ErrorOf(table->PutCol(5, 9, three)), "incorrect number of rows");
  EXPECT_EQ(ErrorOf(table->PutCol(5, 0, two)), "invalid sheet");
  EXPECT_EQ(ErrorOf(table->PutCol(0, 4, two)), "invalid columns");
  EXPECT_EQ(table->Data, before);

  EXPECT_EQ(ErrorOf(table->SetSheet(1)), "invalid sheet");
  EXPECT_EQ(ErrorOf(table->SetSheet(-1)), "invalid sheet");
  EXPECT_EQ(table->Sheet, 0);
  TokenTablePtr sheets = NewTokenTable(3, 1, 1);
  ASSERT_TRUE(sheets->SetSheet(2));
  EXPECT_EQ(sheets->Sheet, 2);
}

TEST(TokenTable, AsListIsThreeLevelsOfCopies) {
  TokenTablePtr table = NewTokenTable(2, 2, 1);
  TokenPtr cell = Word("v");
  ASSERT_TRUE(table->Put(1, 0, 0, cell));
  TokenPtr list = table->AsList();
  EXPECT_EQ(list->Type, TokenType::LIST);
  EXPECT_EQ(list->Content, "");
  ASSERT_EQ(Size(list->List), 2);
  TokenPtr sheet1 = list->List->Get(1);
  EXPECT_EQ(sheet1->Type, TokenType::LIST);
  ASSERT_EQ(Size(sheet1->List), 2);
  TokenPtr row0 = sheet1->List->Get(0);
  ASSERT_EQ(Size(row0->List), 1);
  EXPECT_EQ(row0->List->Get(0)->Content, "v");
  EXPECT_NE(row0->List->Get(0), cell);

  // Even a single cell keeps its sheet level and its row level, so a reader can count on the
  // depth.
  TokenPtr one = NewTokenTable(1, 1, 1)->AsList();
  ASSERT_EQ(Size(one->List), 1);
  ASSERT_EQ(Size(one->List->Get(0)->List), 1);
  ASSERT_EQ(Size(one->List->Get(0)->List->Get(0)->List), 1);
  EXPECT_EQ(one->List->Get(0)->List->Get(0)->List->Get(0)->Type, TokenType::IDENTIFIER);
}

TEST(TokenTable, OversizedTablesAbortInsteadOfOverflowing) {
  // These factors multiply to 2 to the power 120, far beyond int64_t, so a check made on the
  // finished product would come too late.
  EXPECT_THROW(NewTokenTable(int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 40), Abort);
  EXPECT_THROW(NewTokenTable(1, TokenTable::kMaxCells, 2), Abort);
  EXPECT_THROW(NewTokenTable(INT64_MAX, 1, 1), Abort);
}

TEST(TokenTable, SizesBeyondTheCapAnswerAnError) {
  struct Case {
    int64_t sheets, rows, cols;
  };
  // The last case passes the cap by a single column: 2 * 1024 * 513 is 1050624 cells against
  // 1048576.
  const Case refused[] = {
      {int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 40},
      {1, int64_t{1} << 20, 2},
      {int64_t{1} << 24, 1, 1},  // the old cap: gigabytes of cells from one user number
      {INT64_MAX, 1, 1},
      {2, 1024, 513},
  };
  for (const auto& c : refused) {
    auto table = TryNewTokenTable(c.sheets, c.rows, c.cols);
    ASSERT_FALSE(table) << c.sheets << "x" << c.rows << "x" << c.cols;
    EXPECT_EQ(table.error().Message, "table too large");
  }
  EXPECT_EQ(TokenTable::kMaxCells, int64_t{1} << 20);
  auto small = TryNewTokenTable(0, 3, 4);
  ASSERT_TRUE(small);
  // The 0 sheets are raised to 1, which gives 1 * 3 * 4 = 12 cells.
  EXPECT_EQ((*small)->TotalCells, 12);
}

}  // namespace
}  // namespace gq::types
