/*
 * Pins down decoding, encoding and the position rules of the code point string with tables of
 * small cases. Most inputs are built through Of, which goes through Assign and so through the
 * decoder; tests that need code points no UTF-8 text can yield write to Runes directly. The tables
 * stress the borders: a start at or just past the length, negative counts and ends, and byte
 * sequences that break off or are not allowed.
 */
#include "runestring/runestring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::runestring {
namespace {

RuneString Of(std::string_view text) {
  RuneString s;
  s.Assign(text);
  return s;
}

TEST(RuneString, AppendDecodesUtf8AndReplacesBadBytes) {
  struct Case {
    std::string input;
    std::vector<int32_t> runes;
  };
  // Where a letter from a to f would follow a hex escape, the literal is split in two, because the
  // escape would otherwise take in the letters as further digits. The bad inputs show that one
  // replacement is made per rejected byte: the three bytes of an encoded surrogate give three, and
  // after a stray 0xC3 the '(' is still decoded as itself.
  const Case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3\x28", {kReplacementRune, '('}},
      {"\xC0\xAF", {kReplacementRune, kReplacementRune}},                        // overlong
      {"\xED\xA0\x80", {kReplacementRune, kReplacementRune, kReplacementRune}},  // surrogate
      {"\xF4\x90\x80\x80",
       {kReplacementRune, kReplacementRune, kReplacementRune, kReplacementRune}},  // above U+10FFFF
      {"\xE2\x82", {kReplacementRune, kReplacementRune}},                          // cut short
      {"\x80x", {kReplacementRune, 'x'}},
      {"ab\xC3\xA9"
       "cd\xE2\x82",
       {'a', 'b', 0xE9, 'c', 'd', kReplacementRune, kReplacementRune}},
      {"", {}},
  };
  for (const Case& c : cases) {
    RuneString s;
    s.Append(c.input);
    EXPECT_EQ(s.Runes, c.runes) << "input bytes: " << c.input.size();
    // Appended to a string that holds runes already, the same runes follow them.
    RuneString after = Of("x\xC3\xA9");
    after.Append(c.input);
    std::vector<int32_t> want = {'x', 0xE9};
    want.insert(want.end(), c.runes.begin(), c.runes.end());
    EXPECT_EQ(after.Runes, want) << "input bytes: " << c.input.size();
  }
}

// ASCII code points are a byte each, others their UTF-8 bytes, wherever they stand; a code point
// that is no character (negative, a surrogate, past U+10FFFF) gives U+FFFD.
TEST(RuneString, StringEncodesEachCodePoint) {
  struct Case {
    std::vector<int32_t> runes;
    std::string text;
  };
  // The explicit length 3 keeps the zero byte, which a plain literal would end at. The case 0x7F,
  // 0x80 sits on the border between one byte and two.
  const Case cases[] = {
      {{}, ""},
      {{'a', 'b', 0}, std::string("ab\0", 3)},
      {{0xE9, 'a'},
       "\xC3\xA9"
       "a"},
      {{'a', 'b', 0x20AC, 'c', 0x1F600, 'd'},
       "ab\xE2\x82\xAC"
       "c\xF0\x9F\x98\x80"
       "d"},
      {{'a', -1, 'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {{'a', 0xD800, 0x110000}, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {{0x7F, 0x80}, "\x7F\xC2\x80"},
  };
  for (const Case& c : cases) {
    RuneString s;
    s.Runes = c.runes;
    EXPECT_EQ(s.String(), c.text) << "runes: " << c.runes.size();
  }
}

TEST(RuneString, AssignReplacesAndAppendAccumulates) {
  RuneString s = Of("hello");
  s.Append(" w");
  EXPECT_EQ(s.String(), "hello w");
  s.Assign("é");
  EXPECT_EQ(s.Length(), 1);
  EXPECT_EQ(s.String(), "é");
}

// Both ways of appending a string to itself are covered: AppendRunes must stop at the original
// length, and AppendSlice is given a span over the vector that it is about to grow. Two doublings
// take "xy" to four and then eight letters.
TEST(RuneString, AppendRunesAndSliceKeepOrderEvenFromItself) {
  RuneString s = Of("ab");
  s.AppendRunes(Of("cd"));
  const std::vector<int32_t> more = {'e', 0x20AC};
  s.AppendSlice(more);
  EXPECT_EQ(s.String(), "abcde€");

  RuneString self = Of("xy");
  self.AppendRunes(self);
  EXPECT_EQ(self.String(), "xyxy");
  self.AppendSlice(self.Runes);
  EXPECT_EQ(self.String(), "xyxyxyxy");
}

TEST(RuneString, StringWritesInvalidCodePointsAsReplacement) {
  RuneString s;
  // 0x10FFFF is the highest code point and must survive, while its three neighbours each turn into
  // U+FFFD. Xerox then decodes that text, so the replacements become part of the copy's Runes.
  s.Runes = {'a', 0xD800, 0x110000, -1, 0x10FFFF};
  EXPECT_EQ(s.String(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
  const RuneString copy = s.Xerox();
  EXPECT_EQ(copy.Runes, (std::vector<int32_t>{'a', kReplacementRune, kReplacementRune,
                                              kReplacementRune, 0x10FFFF}));
}

TEST(RuneString, SubStringClampsToLength) {
  struct Case {
    int a, b;
    std::string expected;
  };
  // For "abc", an end of 10 is cut to 3, a start equal to the length is empty, and an end of -3
  // counts as 0.
  const Case cases[] = {{1, 10, "bc"}, {3, 10, ""}, {2, 1, ""}, {0, 2, "ab"}, {0, -3, ""}};
  const RuneString abc = Of("abc");
  for (const Case& c : cases) {
    EXPECT_EQ(abc.SubString(c.a, c.b).String(), c.expected) << c.a << ".." << c.b;
  }
  EXPECT_THROW(abc.SubString(-1, 2), gq::Abort);
}

TEST(RuneString, HasPrefixFoldsOnlyAsciiLetters) {
  struct Case {
    std::string s, prefix;
    bool expected;
  };
  // '[' and '{' lie 32 apart just as upper and lower case letters do, so this pair fails if
  // folding reaches beyond z. The last case shows that folding still applies after a code point
  // outside ASCII.
  const Case cases[] = {
      {"Hello", "hE", true},      {"Hello", "", false}, {"É", "é", false},
      {"Hello", "Hello!", false}, {"[x", "{", false},   {"hello", "HELLO", true},
      {"éa", "éA", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Of(c.s).HasPrefix(Of(c.prefix)), c.expected) << c.s << " / " << c.prefix;
  }
}

TEST(RuneStringFunctions, CopyCountsFromOne) {
  struct Case {
    int start, count;
    std::string expected;
  };
  // Start 6 is the position just after the last letter and start 7 is beyond it; both give an
  // empty copy, though only the second is caught by the range check.
  const Case cases[] = {{2, 3, "ell"}, {6, 2, ""},       {7, 1, ""},
                        {2, -1, ""},   {1, 99, "hello"}, {4, 0, ""}};
  const RuneString hello = Of("hello");
  for (const Case& c : cases) {
    EXPECT_EQ(Copy(hello, c.start, c.count).String(), c.expected) << c.start << "," << c.count;
  }
  EXPECT_THROW(Copy(hello, 0, 1), gq::Abort);
}

TEST(RuneStringFunctions, DeleteCutsAtTheEnd) {
  struct Case {
    int start, count;
    std::string expected;
  };
  // Start 5 with count 10 removes just the final letter. Start 6 removes nothing since the range
  // is empty, while start 7 and the negative count hand back the whole string.
  const Case cases[] = {{2, 3, "ho"},     {5, 10, "hell"}, {7, 1, "hello"},
                        {1, -1, "hello"}, {6, 1, "hello"}, {1, 5, ""}};
  const RuneString hello = Of("hello");
  for (const Case& c : cases) {
    EXPECT_EQ(Delete(hello, c.start, c.count).String(), c.expected) << c.start << "," << c.count;
  }
  // The source is left as it was; Delete builds a new string.
  EXPECT_EQ(hello.String(), "hello");
  EXPECT_THROW(Delete(hello, 0, 1), gq::Abort);
}

TEST(RuneStringFunctions, PosFindsFirstCodePoint) {
  EXPECT_EQ(Pos('l', Of("hello")), 3);
  EXPECT_EQ(Pos('z', Of("hello")), 0);
  // The euro sign takes three bytes but counts as one position, and the first of the two is
  // reported.
  EXPECT_EQ(Pos(0x20AC, Of("a€b€")), 2);
  EXPECT_EQ(Pos('a', RuneString{}), 0);
}

}  // namespace
}  // namespace gq::runestring
