/*
 * Checks the literal builders, the launcher filling and the entry name check against tables of
 * inputs, each with its exact output or a refusal. The three builders share Check, which also
 * compares the full error message, so rewording an error means changing the tests too.
 */
#include "commandtext/command_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace gq::commandtext {
namespace {

// nullopt in `want` means the text is refused.
struct Case {
  std::string in;
  std::optional<std::string> want;
};

// A failed ASSERT leaves only this helper, so the remaining cases still run; the trace shows which
// input failed.
void Check(const char* what, const Case& c, const Result<std::string>& got) {
  SCOPED_TRACE(std::string(what) + " of [" + c.in + "]");
  if (!c.want) {
    ASSERT_FALSE(got.has_value()) << *got;
    EXPECT_EQ(got.error().Message, "file name cannot be passed to the interpreter: " + c.in);
  } else {
    ASSERT_TRUE(got.has_value()) << got.error().Message;
    EXPECT_EQ(*got, *c.want);
  }
}

TEST(CommandText, LogoWordLiteralQuotesPlainAndBarsTheRest) {
  // Spaces, brackets, quotes and semicolons force the bar form, and so do the two bytes of an
  // accented letter, which are neither ASCII letters nor control characters. The case with a NUL
  // passes its length because the string would otherwise end there.
  const Case cases[] = {
      {"/local/packs/demo.pak/game.lgo", "\"/local/packs/demo.pak/game.lgo"},
      {"a-b_c+d~e:f", "\"a-b_c+d~e:f"},
      {"", "\""},
      {"my game.lgo", "|my game.lgo|"},
      {"x] print [pwned", "|x] print [pwned|"},
      {"a(b)c{d}", "|a(b)c{d}|"},
      {"say\"hi;x", "|say\"hi;x|"},
      {"caf\xc3\xa9.lgo", "|caf\xc3\xa9.lgo|"},
      {"a|b", std::nullopt},
      {"a\nprint 1", std::nullopt},
      {"a\rb", std::nullopt},
      {"tab\there", std::nullopt},
      {std::string("nul\0x", 5), std::nullopt},
      {"del\x7f", std::nullopt},
  };
  for (const auto& c : cases) Check("LogoWordLiteral", c, LogoWordLiteral(c.in));
}

TEST(CommandText, BasicStringLiteralClosesTheQuote) {
  // There is no plain form here: even empty text gets both quotes. Bars and brackets pass, since
  // only a quote or a control character is refused.
  const Case cases[] = {
      {"/p/demo.pak/hello.bas", "\"/p/demo.pak/hello.bas\""},
      {"with space: [x]|y", "\"with space: [x]|y\""},
      {"", "\"\""},
      {"a\":PRINT 1", std::nullopt},
      {"a\nRUN", std::nullopt},
      {"bell\x07", std::nullopt},
  };
  for (const auto& c : cases) Check("BasicStringLiteral", c, BasicStringLiteral(c.in));
}

TEST(CommandText, FillLauncherReplacesEveryMarkerForPlainNames) {
  struct FillCase {
    std::string templ;
    Case c;
  };
  // In "100% %%f%" the first two percent signs are copied because no "f" follows them, the third
  // starts the marker and the last one ends the text, giving "100% %n%". In "ed |%f| %f" the
  // barred marker would take "a b", but the bare one refuses it, and so the whole result. A bar on
  // one side only, as in "ed |%f", does not count.
  const FillCase cases[] = {
      {"BRUN %f", {"game.bin", "BRUN game.bin"}},
      {"load \"%f run \"%f", {"dir/a-b_1+2~.x", "load \"dir/a-b_1+2~.x run \"dir/a-b_1+2~.x"}},
      {"no marker", {"a.b", "no marker"}},
      {"100% %%f%", {"n", "100% %n%"}},
      {"trailing %", {"n", "trailing %"}},
      {"RUN %f", {"a b", std::nullopt}},
      {"RUN %f", {"a:b", std::nullopt}},
      {"RUN %f", {"a\"b", std::nullopt}},
      {"RUN %f", {"a;b", std::nullopt}},
      {"RUN %f", {"a|b", std::nullopt}},
      {"RUN %f", {"a\nb", std::nullopt}},
      {"RUN %f", {"caf\xc3\xa9", std::nullopt}},
      // Between bars any name without a bar or a control character is one word.
      {"editfile |%f|",
       {"/local/r\xc3\xa9sum\xc3\xa9 one;two.txt",
        "editfile |/local/r\xc3\xa9sum\xc3\xa9 one;two.txt|"}},
      {"editfile |%f|", {"/a|print 1|.txt", std::nullopt}},
      {"editfile |%f|", {"/a\rb.txt", std::nullopt}},
      {"ed |%f| %f", {"a b", std::nullopt}},
      {"ed |%f", {"a b", std::nullopt}},
  };
  for (const auto& fc : cases) Check("FillLauncher", fc.c, FillLauncher(fc.templ, fc.c.in));
}

TEST(CommandText, CheckEntryNameRefusesPathsAndControls) {
  struct NameCase {
    std::string name;
    bool ok;
  };
  // Only the exact names "." and ".." are special, so "..x" passes, while "../x" and "/abs" fail
  // because of their slash.
  const NameCase cases[] = {
      {"game.lgo", true}, {"my game.dsk", true}, {"..x", true},           {"", false},
      {".", false},       {"..", false},         {"sub/game.lgo", false}, {"../x", false},
      {"/abs", false},    {"a\nb", false},       {"a\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.name + "]");
    auto st = CheckEntryName(c.name);
    EXPECT_EQ(st.has_value(), c.ok);
    if (!c.ok) {
      // error() may be read only when there is no value, so this stops the test before the message
      // is compared.
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message, "pack start file name is not usable: " + c.name);
    }
  }
}

}  // namespace
}  // namespace gq::commandtext
