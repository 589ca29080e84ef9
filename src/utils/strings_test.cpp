#include "utils/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace gq::utils {
namespace {

struct WindowCase {
  std::string text;
  int start, count;
  std::string expected;
};

TEST(Copy, TakesTheCodePointsThatExist) {
  const WindowCase cases[] = {
      {"hello", 2, 3, "ell"},
      {"hello", 5, 10, "o"},
      {"hello", 7, 1, ""},
      {"hello", 2, -1, ""},
      {"hello", 0, 3, "he"},  // the window's end stays where it was
      {"hello", -5, 3, ""},
      {"hello", 1, 0, ""},
      {"hello", 6, 1, ""},
      {"h\xC3\xA9llo", 2, 2, "\xC3\xA9l"},  // positions count code points
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 3, 1, "\xE2\x82\xAC"},
      {"\xE2\x82\xAC", 2, 5, ""},  // start-1 within the bytes, past the code points
      {"a\xFF"
       "b",
       2, 1, "\xFF"},  // a stray byte is one position and stays as it is
      {"hello", INT_MAX, INT_MAX, ""},
      {"hello", INT_MIN, INT_MAX, ""},
      {"", 1, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Copy(c.text, c.start, c.count), c.expected)
        << c.text << " " << c.start << " " << c.count;
  }
}

TEST(Delete, RemovesTheWindow) {
  const WindowCase cases[] = {
      {"hello", 2, 3, "ho"},
      {"hello", 1, 5, ""},
      {"hello", 4, 10, "hel"},
      {"hello", 2, -1, "hello"},
      {"hello", 7, 1, "hello"},
      {"hello", 0, 2, "ello"},  // like Copy, a start below 1 keeps the window's end
      {"h\xC3\xA9llo", 2, 1, "hllo"},
      {"a\xFF"
       "b",
       3, 1, "a\xFF"},  // bytes outside the window are kept unchanged
      {"hello", INT_MAX, INT_MAX, "hello"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Delete(c.text, c.start, c.count), c.expected)
        << c.text << " " << c.start << " " << c.count;
  }
}

TEST(SanitiseString, ReplacesTypographicQuotes) {
  EXPECT_EQ(SanitiseString("it\xE2\x80\x99s"), "it's");
  EXPECT_EQ(SanitiseString("\xE2\x80\x9Chi\xE2\x80\x9D \xE2\x80\xB3 \xE3\x80\x9E"),
            "\xE2\x80\x9Chi\" \" \"");  // U+201C (left quote) is not in the set
  EXPECT_EQ(SanitiseString("plain \xC3\xA9 \xFF"), "plain \xC3\xA9 \xFF");
}

TEST(Lower, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(Lower("Boot/Startup.LGO"), "boot/startup.lgo");
  EXPECT_EQ(Lower("\xC3\x89t\xC3\xA9"),
            "\xC3\x89t\xC3\xA9");  // multi-byte letters stay as they are
}

TEST(Split, KeepsEmptyPieces) {
  EXPECT_EQ(Split("a//b", '/'), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Split("", '/'), (std::vector<std::string>{""}));
  EXPECT_EQ(Split("/x/", '/'), (std::vector<std::string>{"", "x", ""}));
}

}  // namespace
}  // namespace gq::utils
