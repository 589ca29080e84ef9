/*
 * Checks the table primitives by running Logo lines in a test world and comparing all they print,
 * errors included. The cases of one test share a world and run in order, so later lines rely on
 * variables that earlier ones made. Where the console would replace an error text, the primitive's
 * handler is called directly. The last test leaves Logo aside and works on one table from two
 * threads.
 */
#include "core/dialect/logo/prims/stores/table_primitives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/token_list.h"
#include "core/types/token_table.h"

namespace gq::logo::table_tests {
namespace {

class Tables : public ::testing::Test {
 protected:
  // Each test gets a fresh world, so no variable carries over from one to the next.
  void SetUp() override { w = std::make_unique<testsupport::BufferWorldDriver<>>(); }
  std::string Run(const std::string& line) { return w->Run(line); }
  // The primitive's own answer to "name args", its error as it gives it: the console puts the
  // usage line of help in place of a text about the inputs.
  std::string Direct(const std::string& call) {
    // The call must contain a space: what precedes the first one is the primitive, and the rest is
    // its inputs. For cell "t [1] these are cell and "t [1].
    const size_t space = call.find(' ');
    const std::string name = call.substr(0, space);
    // Logo itself evaluates the inputs, and the parentheses let list take however many there are.
    // The variable args is overwritten by each call.
    EXPECT_EQ(w->Run("make \"args (list " + call.substr(space + 1) + ")"), "");
    const VarFound found = GetVar(*w->d, "args");
    if (!found.Value || !found.Value->List) return "no inputs";
    const types::TokenList none;
    auto r =
        CommandTableOf(*w->d).at(name)->Handler(*w->d, nullptr, name, none, *found.Value->List);
    // The mark matches the one Run gives for errors, so expected texts look the same in both kinds
    // of case.
    if (!r) return "!" + r.error().Message;
    return *r ? RenderObject(*r, true) : "";
  }
  // The output is the exact text, with \r\n after each shown value, and is empty for a line that
  // prints nothing.
  struct Case {
    std::string line, out;
  };
  void Check(const std::vector<Case>& cases) {
    // EXPECT lets the remaining cases run after a failure, and the line is added to the message
    // since all cases share this one place. A failed line that set up a variable can make later
    // ones fail too.
    for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  }
  void CheckDirect(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Direct(c.line), c.out) << c.line;
  }
  std::unique_ptr<testsupport::BufferWorldDriver<>> w;
};

// The size is rows, columns, sheets. A row count of 0 is raised to 1, so [0 5] makes one row of
// five empty cells, printed as four spaces between brackets. After setsheet "t 2, both refused
// numbers, 0 and 3, must leave sheet 2 current.
TEST_F(Tables, MakingSizesSheetsAndCells) {
  Check({
      {"newtable \"t [3 4 2] show tablesize \"t show sheet \"t", "[3 4]\r\n1\r\n"},
      {"newtable \"z [0 5] show tablesize \"z show table \"z", "[1 5]\r\n[[[    ]]]\r\n"},
      {"show emptyp cell \"t [1 1]", "TRUE\r\n"},
      {"putcell \"t [1 1] \"a setcell \":t [1 1 2] \"b putcell \"t [3 4] [x y]", ""},
      {"show cell \"t [1 1] show cell \"t [1 1 2] show cell \"t [3 4 1]", "a\r\nb\r\n[x y]\r\n"},
      // setsheet moves row and column, not cell.
      {"setsheet \"t 2 show cell \"t [1 1] show row \"t 1 show sheet \"t", "a\r\n[b   ]\r\n2\r\n"},
      {"setsheet \"t 0", "!invalid sheet"},
      {"setsheet \"t 3", "!invalid sheet"},
      {"show sheet \"t", "2\r\n"},
      {"show column \"t 1", "[b  ]\r\n"},
      {"show table \"z", "[[[    ]]]\r\n"},
      {"show tablep \"t show tablep \"nothing make \"n 5 show tablep \"n",
       "TRUE\r\nFALSE\r\nFALSE\r\n"},
  });
}

// Lists stored in cells are the risky case, as setitem changes a list in place. Changing what cell
// or row reported must leave [1 2] in the table.
TEST_F(Tables, CellsHandOutCopies) {
  Check({
      {"newtable \"t [1 1] make \"v [1 2] putcell \"t [1 1] :v", ""},
      {"make \"c cell \"t [1 1] setitem 1 \"c 9 show :c show cell \"t [1 1]", "[9 2]\r\n[1 2]\r\n"},
      {"make \"r first row \"t 1 setitem 1 \"r 8 show :r show cell \"t [1 1]",
       "[8 2]\r\n[1 2]\r\n"},
  });
}

TEST_F(Tables, Errors) {
  // The cases below need both variables, so there is no point in going on without them.
  ASSERT_EQ(Run("newtable \"t [2 2] make \"n 5"), "");
  CheckDirect({
      // The table itself in place of its name.
      {"cell :t [1 1]", "!EXPECT TABLE NAME ARGUMENT"},
      {"cell \"nothing [1 1]", "!EXPECT TABLE NAME ARGUMENT"},
      {"cell \"n [1 1]", "!EXPECT TABLE NAME ARGUMENT"},
      {"cell \"t [1]", "!EXPECT LIST"},
      {"row \"t [1]", "!EXPECT NUMBER"},
      {"row \"nothing [1]", "!EXPECT NUMBER"},
      {"column \"nothing 1", "!EXPECT TABLE NAME ARGUMENT"},
      {"putcell \"t [1 1]", "!EXPECT 3 ARGUMENTS"},
      {"sort \"t", "!EXPECT 2 ARGUMENTS"},
      {"replacerow \"t 1", "!EXPECT 3 ARGUMENTS"},
  });
  // The same call as the first direct case, now through the console, which shows its own text in
  // place of the primitive's.
  EXPECT_EQ(Run("show cell :t [1 1]"), "!cell needs table position");
  // The table has 2 rows, 2 columns and 1 sheet. [3 3 2] is wrong in all three and fixes the order
  // of the checks: the sheet is reported first.
  Check({
      {"show cell \"t [3 1]", "!invalid row"},
      {"show cell \"t [1 3]", "!invalid columns"},
      {"show cell \"t [3 3 2]", "!invalid sheet"},
      {"putcell \"scores [1 1] 5", "!NO SUCH TABLE :scores"},
      {"sort \"scores 1", "!NO SUCH TABLE scores"},
      {"putcell \"n [1 1] 5", "!var is not a table"},
      {"putcell \"t [1 1 1 1] 5", "!2ND ARGUMENT SHOULD BE LIST OF 2-3"},
      {"newtable \"u [1]", "!2ND ARGUMENT SHOULD BE LIST OF 2-3"},
      {"show row \"t 3", "!invalid row"},
      {"show column \"t 0", "!invalid columns"},
      {"show srow \"nothing [1 1]", "!first param should be table name"},
      {"show srow \"t 1", "!second param should be list"},
      {"show scol \"t [1]", "!second param should be list"},
      {"replacerow \"t 1 [a b c]", "!incorrect number of columns"},
      {"replacecolumn \"t 1 [a]", "!incorrect number of rows"},
      {"replacerow \"t [1] [a b]", "!2ND ARGUMENT SHOULD BE INDEX"},
      {"replacerow \"t 1 \"a", "!3RD ARGUMENT SHOULD BE LIST"},
      {"replacerow \"t 3 [a b]", "!invalid row"},
      {"replacerow \"scores 1 [a b]", "!NO SUCH TABLE :scores"},
      // Nothing of the failed calls reached the table.
      {"show table \"t", "[[[ ] [ ]]]\r\n"},
  });
}

TEST_F(Tables, SearchReplaceAndSort) {
  Check({
      {"newtable \"t [3 4]", ""},
      {"replacerow \"t 1 [4.4 4.5 5.5 5.6] show srow \"t [1 5 0.5]", "[2 3]\r\n"},
      {"show srow \"t [1 5]", "[]\r\n"},
      // A tolerance that is no number counts as none; an empty cell reads as 0.
      {"show srow \"t [1 4.5 x]", "[2]\r\n"},
      {"show srow \"t [2 0]", "[1 2 3 4]\r\n"},
      {"replacecolumn \"t 2 [Apple apple 0]", ""},
      {"show scol \"t [2 APPLE]", "[1 2]\r\n"},
      // A word sought matches by text alone, never by number: x would read as 0.
      {"replacecolumn \"t 3 [x X 0] show scol \"t [3 x]", "[1 2]\r\n"},
      // The column alone is sorted by text, byte by byte, equal texts keeping their order.
      {"replacecolumn \"t 1 [10 9 10] sort \"t 1 show column \"t 1", "[10 10 9]\r\n"},
      {"show column \"t 2", "[Apple apple 0]\r\n"},
      {"sort \"t 5", "!invalid columns"},
  });
}

// Replacing drops the old sheets along with the old choice of sheet 3, so the new table starts at
// sheet 1. The refused lists must leave the [2 3] table standing, and an empty list gives a single
// empty cell.
TEST_F(Tables, ReplaceTableBuildsANewOneSheetTable) {
  Check({
      {"newtable \"t [2 2 3] setsheet \"t 3", ""},
      {"replacetable \"t [[a b c] [d e f]] show tablesize \"t show sheet \"t show table \"t",
       "[2 3]\r\n1\r\n[[[a b c] [d e f]]]\r\n"},
      {"replacetable \"t [[a b] [c]]", "!INCONSISTENT COLUMN SIZES"},
      {"replacetable \"t [[a b] c]", "!INCONSISTENT COLUMN SIZES"},
      {"show tablesize \"t", "[2 3]\r\n"},
      {"replacetable \"t [] show tablesize \"t", "[1 1]\r\n"},
      {"replacetable \"scores [[1]]", "!NO SUCH TABLE scores"},
      {"make \"n 5 replacetable \"n [[1]]", "!var is not a table"},
  });
  EXPECT_EQ(Direct("replacetable \"t [[1]] 3"), "!EXPECT 2 ARGUMENTS");
}

// 2000 by 2000 is 4,000,000 cells, and the second size multiplies out to 10 to the 18th. After the
// refusals t still has its old size and big was never bound.
TEST_F(Tables, TooLargeMakesNothing) {
  Check({
      {"newtable \"t [1 1]", ""},
      {"newtable \"t [2000 2000]", "!table too large"},
      {"newtable \"big [1000000 1000000 1000000]", "!table too large"},
      {"show tablesize \"t show tablep \"big", "[1 1]\r\nFALSE\r\n"},
  });
}

// Logoroutines may share a table: writers of whole rows and readers of them meet under the
// table's lock, so a reader never sees a row half replaced.
TEST(TableRoutines, RowsAreReplacedWhole) {
  // Sixty-four columns make each row write long enough for a torn read to have a chance of
  // showing.
  auto made = TableCreate(4, 64, 1);
  ASSERT_TRUE(made);
  const types::TokenPtr table = *made;
  auto rowOf = [](const std::string& word) {
    // All cells of a row hold the same word, so two different words in one row read prove a mix of
    // two writes.
    auto list = types::NewToken(types::TokenType::LIST, "");
    list->List = types::NewTokenList();
    for (int i = 0; i < 64; ++i)
      list->List->Push(types::NewToken(types::TokenType::IDENTIFIER, word));
    return list;
  };
  const types::TokenPtr rows[2] = {rowOf("a"), rowOf("b")};
  // Filled once before the writer starts, so that the reader never meets the empty cells of a new
  // table.
  ASSERT_TRUE(TableSetRow(table, 1, rows[0]));
  std::atomic<bool> stop{false};
  std::jthread writer([&] {
    // Writes the two rows in turn until told to stop, so neighbouring writes always differ.
    for (int i = 0; !stop.load(); ++i) (void)TableSetRow(table, 1, rows[i % 2]);
  });
  int mixed = 0;
  for (int n = 0; n < 2000; ++n) {
    auto row = TableGetRow(table, 1);
    ASSERT_TRUE(row);
    // The row is made of copies, so its cells can be compared here without the table's lock.
    const auto& cells = (*row)->List->Content;
    // Adds one for each cell that differs from the first of its row; a row read whole adds
    // nothing.
    for (const auto& c : cells) mixed += c->Content != cells.front()->Content;
  }
  stop = true;
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace gq::logo::table_tests
