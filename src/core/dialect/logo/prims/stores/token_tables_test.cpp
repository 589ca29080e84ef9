/*
 * Checks the table operations by calling them and, where the layout matters, by reading the grid's
 * cell array directly. The calls count sheets, rows and columns from 1, while the grid's own Put,
 * SetSheet and Data count from 0, so both numberings meet in one test. Small builders make number,
 * word and list tokens and fresh tables, and results are compared as printed text. The tests share
 * no state; the last one also goes through files in a test user area.
 */
#include "core/dialect/logo/prims/stores/token_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/object_views.h"
#include "core/types/token_list.h"
#include "core/types/token_table.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenPtr;
using types::TokenType;

TokenPtr TtNum(const std::string& text) { return NewToken(TokenType::NUMBER, text); }
TokenPtr TtWord(const std::string& text) { return NewToken(TokenType::IDENTIFIER, text); }
// Takes the tokens by value and moves them in, so a caller's own TokenPtr still refers to the same
// token that the list holds. No items give an empty list rather than a null one.
TokenPtr TtList(std::vector<TokenPtr> items) {
  auto t = NewToken(TokenType::LIST, "");
  t->List = types::NewTokenList();
  for (auto& i : items) t->List->Push(std::move(i));
  return t;
}
std::string TtTexts(const types::TokenListPtr& list) {
  std::string out;
  for (const auto& t : list->Content) out += (out.empty() ? "" : " ") + t->Content;
  return out;
}
// The throw leaves the test at once, so no test goes on to use a table that was not made.
TokenPtr TtMake(int64_t rows, int64_t cols, int64_t sheets) {
  auto t = TableCreate(rows, cols, sheets);
  if (!t) throw Abort(t.error().Message);
  return *t;
}

TEST(TokenTables, CreateCellsRowsAndColumns) {
  // Zero in each dimension is raised to 1, which makes 1 * 1 * 1 = 1 cell.
  auto one = TtMake(0, 0, 0);
  EXPECT_EQ(one->TableData()->TotalCells, 1);
  // The product is 2^60, which still fits a signed 64-bit count, so this case is about the cell
  // cap and not about overflow.
  EXPECT_FALSE(TableCreate(1 << 20, 1 << 20, 1 << 20).has_value());

  auto t = TtMake(3, 4, 2);
  ASSERT_TRUE(t->TableData()->Put(0, 1, 2, TtWord("s1")).has_value());
  ASSERT_TRUE(t->TableData()->Put(1, 1, 2, TtWord("s2")).has_value());
  // Cells lie sheet by sheet, then row by row: index = (sheet * rows + row) * cols + col. With 3
  // rows and 4 columns, (0, 1, 2) is 1 * 4 + 2 = 6 and (1, 1, 2) is (3 + 1) * 4 + 2 = 18.
  EXPECT_EQ(t->TableData()->Data[6]->Content, "s1");
  EXPECT_EQ(t->TableData()->Data[18]->Content, "s2");
  auto cell = TableGetCell(t, 2, 2, 3);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ((*cell)->Content, "s2");
  EXPECT_EQ((*cell).get(), t->TableData()->Data[18].get());  // the cell itself

  struct Err {
    Result<TokenPtr> got;
    const char* want;
  };
  // The table has 2 sheets, 3 rows and 4 columns, so sheet 3, row 4 and column 5 are each one past
  // the end, and column 0 is one before the start. A null token gets the same answer as a token of
  // another kind.
  for (const Err& e : std::vector<Err>{{TableGetCell(t, 3, 1, 1), "invalid sheet"},
                                       {TableGetCell(t, 1, 4, 1), "invalid row"},
                                       {TableGetCell(t, 1, 1, 5), "invalid columns"},
                                       {TableGetCell(TtNum("1"), 1, 1, 1), "var is not a table"},
                                       {TableGetRow(nullptr, 1), "var is not a table"},
                                       {TableGetColumn(t, 0), "invalid columns"}}) {
    ASSERT_FALSE(e.got.has_value()) << e.want;
    EXPECT_EQ(e.got.error().Message, e.want);
  }

  auto row = TtList({TtNum("1"), TtNum("2"), TtNum("3"), TtNum("4")});
  ASSERT_TRUE(TableSetRow(t, 1, row).has_value());
  // Three tokens for four columns. The row read back below is still 1 2 3 4, so a refused call has
  // written none of its 9s.
  auto shortRow = TableSetRow(t, 1, TtList({TtNum("9"), TtNum("9"), TtNum("9")}));
  ASSERT_FALSE(shortRow.has_value());
  EXPECT_EQ(shortRow.error().Message, "incorrect number of columns");
  auto got = TableGetRow(t, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(DumpObjectStruct(*got, false), "[1 2 3 4]");
  (*got)->List->Content.MutableAt(0) = TtWord("changed");  // a copy: the table keeps its cell
  EXPECT_EQ(t->TableData()->Data[0]->Content, "1");

  ASSERT_TRUE(TableSetColumn(t, 2, TtList({TtWord("a"), TtWord("b"), TtWord("c")})).has_value());
  EXPECT_EQ(TableSetColumn(t, 2, TtList({TtWord("a")})).error().Message,
            "incorrect number of rows");
  EXPECT_EQ(DumpObjectStruct(*TableGetColumn(t, 2), false), "[a b c]");
  // Column 2 crosses row 1 at its second cell, so only the 2 has become a.
  EXPECT_EQ(DumpObjectStruct(*TableGetRow(t, 1), false), "[1 a 3 4]");
}

TEST(TokenTables, SearchByNumberOrText) {
  // One row of six cells, so a position in the result of a row search is simply the column.
  auto t = TtMake(1, 6, 1);
  ASSERT_TRUE(TableSetRow(t, 1,
                          TtList({TtNum("3"), TtNum("4.5"), TtNum("7"), TtNum("7.5"),
                                  TtWord("apple"), TtWord("APPLE")}))
                  .has_value());
  struct Case {
    TokenPtr value, variance;
    const char* want;
  };
  // 5 with variance 2 covers 3 to 7 with both ends included: 3, 4.5 and 7 match and 7.5 does not.
  // The kind of the value picks the comparison, so the word 3 is compared as text and still finds
  // the number cell whose text is 3.
  for (const Case& c : std::vector<Case>{
           {TtNum("5"), TtNum("2"), "1 2 3"},
           {TtNum("7"), nullptr, "3"},
           {TtNum("7"), TtWord("2"), "3"},  // a variance that is no number counts as 0
           {TtNum("0"), nullptr, "5 6"},    // words count as 0
           {TtWord("Apple"), nullptr, "5 6"},
           {TtWord("3"), nullptr, "1"},
           {TtWord("pear"), nullptr, ""},
       }) {
    auto got = TableSearchRow(t, 1, c.value, c.variance);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(TtTexts(*got), c.want) << c.value->Content;
  }
  // Column 5 has a single cell, so the answer is row 1, although the neighbouring column holds the
  // same word in capitals.
  auto col = TableSearchColumn(t, 5, TtWord("apple"), nullptr);
  ASSERT_TRUE(col.has_value());
  EXPECT_EQ(TtTexts(*col), "1");
  EXPECT_EQ(TableSearchRow(t, 2, TtNum("1"), nullptr).error().Message, "invalid row");
  EXPECT_EQ(TableSearchColumn(TtWord("t"), 1, TtNum("1"), nullptr).error().Message,
            "var is not a table");
}

TEST(TokenTables, SortMovesWholeRowsStably) {
  auto t = TtMake(4, 2, 2);
  // The second column numbers the rows in their first order, which shows afterwards where each row
  // went. Capital B comes before a in byte order, and the two rows with b must stay as 1 then 3,
  // which gives 4 2 1 3.
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"b", "1"}, {"a", "2"}, {"b", "3"}, {"B", "4"}};
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_TRUE(TableSetRow(t, static_cast<int64_t>(r + 1),
                            TtList({TtWord(rows[r].first), TtNum(rows[r].second)}))
                    .has_value());
  }
  // Sheet 1 starts at index 1 * 4 * 2 = 8. The sort works on the current sheet, 0, so this cell
  // must still be there afterwards.
  ASSERT_TRUE(t->TableData()->Put(1, 0, 0, TtWord("other sheet")).has_value());
  ASSERT_TRUE(TableSortColumn(t, 1).has_value());
  EXPECT_EQ(DumpObjectStruct(*TableGetColumn(t, 1), false), "[B a b b]");
  EXPECT_EQ(DumpObjectStruct(*TableGetColumn(t, 2), false), "[4 2 1 3]");
  EXPECT_EQ(t->TableData()->Data[8]->Content, "other sheet");
  EXPECT_EQ(TableSortColumn(t, 3).error().Message, "invalid columns");
  EXPECT_EQ(TableSortColumn(TtNum("1"), 1).error().Message, "var is not a table");
}

TEST(TokenTables, EncodesTheSavedForm) {
  auto t = TtMake(1, 2, 1);
  ASSERT_TRUE(TableSetRow(t, 1, TtList({TtNum("5"), TtList({TtWord("a<b")})})).has_value());
  auto json = EncodeTableToken(t);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(
      *json,
      "{\"type\":33,\"tableData\":{\"sheets\":1,\"rows\":1,\"cols\":2,\"sheet\":0,\"data\":["
      "{\"content\":\"5\",\"type\":3},"
      "{\"type\":23,\"list\":{\"content\":[{\"content\":\"a\\u003cb\",\"type\":32}],\"open\":true}}"
      "],\"totalCells\":2}}");
  auto empty = EncodeTableToken(TtMake(1, 1, 1));
  EXPECT_EQ(*empty,
            "{\"type\":33,\"tableData\":{\"sheets\":1,\"rows\":1,\"cols\":1,\"sheet\":0,\"data\":[{"
            "\"type\":32}],"
            "\"totalCells\":1}}");
}

// A table that holds itself, or lists nested beyond the bound, is refused instead of recursing.
TEST(TokenTables, NestingIsBounded) {
  auto t = TtMake(1, 1, 1);
  // The table now owns itself through its only cell, so an encoder that followed cells without
  // counting depth would never end.
  ASSERT_TRUE(t->TableData()->Put(0, 0, 0, t).has_value());
  EXPECT_FALSE(EncodeTableToken(t).has_value());
  ASSERT_TRUE(
      t->TableData()->Put(0, 0, 0, TtWord("")).has_value());  // breaks the cycle for clean-up

  TokenPtr deep = TtWord("x");
  // Each pass wraps the token in one more list: 64 + 5 = 69 levels around the word.
  for (int i = 0; i < kMaxTableNesting + 5; ++i) deep = TtList({deep});
  EXPECT_FALSE(EncodeTableToken(deep).has_value());
  std::string nested = "{\"type\":23,\"list\":{\"content\":[";
  std::string text;
  for (int i = 0; i < 500; ++i) text += nested;
  EXPECT_FALSE(DecodeTableToken(text).has_value());
  // The brackets balance, so the depth of 200,000 is not hidden behind a syntax error. A reader
  // that recursed once per bracket could run out of stack here.
  const std::string arrays = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_FALSE(DecodeTableToken(arrays).has_value());
}

// Sizes in a table file are claims: they must agree with each other, with the cells present and
// with the cell cap before anything is made.
TEST(TokenTables, LoadChecksTheClaimedSizes) {
  const auto grid = [](const std::string& inner) {
    return "{\"type\":33,\"tableData\":{" + inner + "}}";
  };
  const std::string cell = "{\"type\":32}";
  // In order: one cell for two columns, a total of 5 for one cell, sizes multiplying to 2^60
  // without cells, zero sheets, a current sheet past the last, and no cell list. Then -1 sheets by
  // -1 rows, whose product is 1 and so agrees with the cell count; only a check of each size
  // refuses it. The last three have a type of 99, a type given as a string, and an array instead
  // of an object.
  for (const std::string& bad : std::vector<std::string>{
           grid("\"sheets\":1,\"rows\":1,\"cols\":2,\"sheet\":0,\"data\":[" + cell +
                "],\"totalCells\":2"),
           grid("\"sheets\":1,\"rows\":1,\"cols\":1,\"sheet\":0,\"data\":[" + cell +
                "],\"totalCells\":5"),
           grid("\"sheets\":1048576,\"rows\":1048576,\"cols\":1048576,\"sheet\":0,\"data\":[],"
                "\"totalCells\":0"),
           grid("\"sheets\":0,\"rows\":1,\"cols\":1,\"sheet\":0,\"data\":[],\"totalCells\":0"),
           grid("\"sheets\":1,\"rows\":1,\"cols\":1,\"sheet\":1,\"data\":[" + cell +
                "],\"totalCells\":1"),
           grid("\"sheets\":1,\"rows\":1,\"cols\":1,\"sheet\":0,\"totalCells\":1"),
           grid("\"sheets\":-1,\"rows\":-1,\"cols\":1,\"sheet\":0,\"data\":[" + cell +
                "],\"totalCells\":1"),
           "{\"type\":99}",
           "{\"type\":\"33\"}",
           "[1]",
       }) {
    EXPECT_FALSE(DecodeTableToken(bad).has_value()) << bad;
  }
  // The same shape with sizes that agree is accepted, so the refusals above are not due to the
  // form of the text.
  auto ok =
      DecodeTableToken(grid("\"sheets\":1,\"rows\":1,\"cols\":1,\"sheet\":0,\"data\":[{\"content\":"
                            "\"7\",\"type\":3}],\"totalCells\":1"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)->TableData()->Data[0]->AsFloat(), 7);
}

// Adds nothing to its base; it only gives the tests that touch files a suite of their own, so the
// others run without the user area.
class TokenTableFiles : public files::testsupport::UserAreaTest {};

TEST_F(TokenTableFiles, SaveAndLoadRoundTrip) {
  auto t = TtMake(2, 2, 2);
  // With sheet 1 current, the row set next lands at indexes 6 and 7, and the saved current sheet
  // is not the default 0.
  ASSERT_TRUE(t->TableData()->SetSheet(1).has_value());
  ASSERT_TRUE(
      TableSetRow(t, 2, TtList({TtNum("1.5"), TtList({TtWord("x"), TtNum("2")})})).has_value());
  t->TableData()->Data[0] = NewToken(TokenType::BOOLEAN, "true");
  ASSERT_TRUE(TableSave(t, "/g.tbl").has_value());
  auto back = TableLoad("/g.tbl");
  ASSERT_TRUE(back.has_value()) << back.error().Message;
  const auto& g = *(*back)->TableData();
  EXPECT_EQ(g.Size(), (types::TableSize{2, 2, 2}));
  EXPECT_EQ(g.Sheet, 1);
  // Stops the test on a wrong count, since the loop below reads eight cells by index.
  ASSERT_EQ(g.Data.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(g.Data[i]->Type, t->TableData()->Data[i]->Type) << i;
    EXPECT_EQ(DumpObjectStruct(g.Data[i], false), DumpObjectStruct(t->TableData()->Data[i], false))
        << i;
  }
  // Comparing the encoded texts also covers members that the loop does not look at, such as the
  // flags.
  EXPECT_EQ(EncodeTableToken(*back).value(), EncodeTableToken(t).value());

  // The file holds a well-formed token, so the load fails over its kind and not over its text.
  Put("n.tbl", "{\"content\":\"5\",\"type\":3}");
  auto number = TableLoad("/n.tbl");
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(number.error().Message, "var is not a table");
  EXPECT_FALSE(TableLoad("/missing.tbl").has_value());
  EXPECT_EQ(TableSave(TtNum("1"), "/x.tbl").error().Message, "var is not a table");
}

}  // namespace
}  // namespace gq::logo
