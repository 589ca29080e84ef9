#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/workspace/workspace_host.h"

namespace gq::logo {
namespace {

using testsupport::ExecDriver;

using testsupport::LineCase;

void RunCases(const std::vector<LineCase>& cases) {
  ExecDriver d;
  testsupport::RunLineCases(d, cases);
}

// A word names a turtle's call when a ":" is anywhere in it, whatever its length and the place;
// bytes whose values lie near a ":" never count as one.
TEST(LogoCallWords, AColonIsFoundAtAnyPlaceInAWordOfAnyLength) {
  for (size_t n = 0; n <= 30; ++n) {
    const std::string plain(n, 'a');
    EXPECT_TRUE(StreamNoColon(plain)) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string marked = plain;
      marked[at] = ':';
      EXPECT_FALSE(StreamNoColon(marked)) << n << " " << at;
    }
  }
  for (const char* near :
       {";", "99", ";9;", ";9;9", "\xBA\xBA\xBA\xBA\xBA", ";;;;;;;;", "9;9;9;9;9",
        "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x3B\x3A", "ab:c"}) {
    const std::string text(near);
    EXPECT_EQ(StreamNoColon(text), text.find(':') == std::string::npos) << text;
  }
}

// Whole operands take 64-bit arithmetic; a result beyond 64 bits, or an operand that is not a
// 64-bit whole number, must come out exactly as the decimal arithmetic gives it.
TEST(LogoInfixNumbers, WholeArithmeticAgreesWithExactDecimals) {
  RunCases({
      {"print 9223372036854775807 + 1", "9223372036854775808", ""},
      {"print -9223372036854775807 - 2", "-9223372036854775809", ""},
      {"print 9223372036854775806 + 1", "9223372036854775807", ""},
      {"print 4294967296 * 4294967296", "18446744073709551616", ""},
      {"print 3037000500 * 3037000500", "9223372037000250000", ""},
      {"print 3037000499 * 3037000499", "9223372030926249001", ""},
      {"print 9007199254740993 + 0", "9007199254740993", ""},
      {"print 9007199254740992 + 1", "9007199254740993", ""},
      {"print 1e18 + 1", "1000000000000000001", ""},
      {"print 1e19 + 1", "10000000000000000001", ""},
      {"print 1000000 * 1000000", "1000000000000", ""},
      {"print 100 - 100", "0", ""},
      {"print 5 - 7", "-2", ""},
      {"print 2 - 3 - 4", "-5", ""},
      {"print -5 * -5", "25", ""},
      {"print 10 + 0.5", "10.5", ""},
      {"print 0.5 + 10", "10.5", ""},
      {"print 3 * 0.1", "0.3", ""},
      {"print 007 + 1", "8", ""},
      {"print seven * seven - 9", "40", ""},
      {"print 7 / 2", "3.5", ""},
      {"print (1 = 1) + 1", "2", ""},
  });
}

// A result may be written into the record of an operand only when nothing else holds it: a
// variable's value, a list item and a kept constant never change.
TEST(LogoInfixNumbers, ResultsLeaveHeldOperandsAlone) {
  RunCases({
      {"make \"a 5 make \"b :a + 1 print :a print :b", "5; 6", ""},
      {"make \"a 5 print :a + :a print :a", "10; 5", ""},
      {"make \"a 5 print 1 - :a print :a", "-4; 5", ""},
      {"make \"l list 3 4 foreach \"x :l [print :x * 10] print :l", "30; 40; 3 4", ""},
      {"make \"t 0 repeat 4 [make \"t :t + repcount * 10] print :t", "100", ""},
      {"make \"r 0 repeat 3 [make \"r repcount + :r] print :r", "6", ""},
      {"repeat 2 [print 2 + 3]", "5; 5", ""},
  });
}

// Numbers compare by their binary values, also past 2^53 where neighbours share one.
TEST(LogoInfixNumbers, ComparisonsUseBinaryValues) {
  RunCases({
      {"print 9007199254740993 = 9007199254740992", "TRUE", ""},
      {"print 9007199254740993 > 9007199254740992", "FALSE", ""},
      {"print 9223372036854775807 = 9223372036854775808", "TRUE", ""},
      {"print -3 < -2", "TRUE", ""},
      {"print 200010000 = 20001e4", "TRUE", ""},
      {"print 0.1 + 0.2 = 0.3", "TRUE", ""},
      {"print 10 >= 10.5", "FALSE", ""},
  });
}

// Computed operands, which nothing else holds, compare where they lie on the stack: whole numbers
// at once, other numbers and words as every comparison has them.
TEST(LogoInfixNumbers, ComputedOperandsCompareWhereTheyLie) {
  RunCases({
      {"print (2 * 3) < 7", "TRUE", ""},
      {"print (2 * 3) > 7", "FALSE", ""},
      {"print (2 * 3) = 6", "TRUE", ""},
      {"print (2 * 3) < 6", "FALSE", ""},
      {"print (2 * 3) > 5", "TRUE", ""},
      {"print (-9223372036854775807 - 1) < 9223372036854775807", "TRUE", ""},
      {"print (9007199254740992 + 1) = 9007199254740992", "TRUE", ""},
      {"print (1 + 1) = \"2.0", "TRUE", ""},
      {"print (1 + 1) = \"02", "TRUE", ""},
      {"print (1 + 1) = \"abc", "FALSE", ""},
      {"print (0.5 + 0.5) = 1", "TRUE", ""},
      {"make \"n 0 repeat 7 [if (repcount * 2) > 9 [make \"n :n + 1]] print :n", "3", ""},
      {"make \"n 0 repeat 7 [if (repcount - 3) = 0 [make \"n :n + 1]] print :n", "1", ""},
      {"make \"n 0 repeat 7 [if repcount > 4 [make \"n :n + 1]] print :n", "3", ""},
      {"make \"n 0 repeat 7 [if repcount < 3 [make \"n :n + 1]] print :n", "2", ""},
  });
}

// A word in bars prints without them through the workspace's host alone: list items in bars
// compare as the driver's host shows them.
TEST(LogoInfixWords, BarWordsCompareAsTheHostShowsThem) {
  struct Case {
    std::string line;
    std::string plain, workspace;
  };
  const std::vector<Case> cases = {
      {"print [|ab|] = [ab]", "FALSE", "TRUE"},  {"print [|ab|] = [|ab|]", "TRUE", "TRUE"},
      {"print [|Ab|] < [ab]", "FALSE", "TRUE"},  {"print [x |ab|] = [x ab]", "FALSE", "TRUE"},
      {"print [|a b|] = [a]", "FALSE", "FALSE"},
  };
  DriverServices workspace;
  workspace.Host = std::make_shared<WorkspaceHost>();
  ExecDriver plainDriver;
  ExecDriver workspaceDriver(std::move(workspace));
  for (const Case& c : cases) {
    testsupport::RunLineCases(plainDriver, {{c.line, c.plain, ""}});
    testsupport::RunLineCases(workspaceDriver, {{c.line, c.workspace, ""}});
  }
}

}  // namespace
}  // namespace gq::logo
