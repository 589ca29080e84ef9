#include "core/types/token_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/decimal/decimal.h"

namespace gq::types {
namespace {

using decimal::Decimal;

std::string LongText(size_t n, char c = 'x') { return std::string(n, c); }

// The text as appends leave it: in a buffer once it is long.
TokenText Appended(std::string_view text) {
  TokenText t;
  t += text;
  return t;
}

TEST(TokenText, ReadsAsTheTextItHolds) {
  for (const std::string& s :
       {std::string(), std::string("abc"), LongText(63), LongText(64), LongText(5000)}) {
    for (const TokenText& t : {TokenText(s), Appended(s)}) {
      EXPECT_EQ(t.size(), s.size());
      EXPECT_EQ(t.view(), s);
      EXPECT_EQ(std::string(t), s);
      const std::string& asString = t;
      EXPECT_EQ(asString, s);
      EXPECT_EQ(std::string_view(t.c_str()), s);
      EXPECT_EQ(t, s);
      EXPECT_EQ(t.empty(), s.empty());
    }
  }
  EXPECT_TRUE(Appended(LongText(64)).InBuffer());
  EXPECT_FALSE(Appended(LongText(63)).InBuffer());

  // The string made for a buffered text is its own: the text sharing its buffer reads its own.
  TokenText grown = Appended(LongText(70));
  const TokenText held = grown;
  const std::string& heldString = held;
  grown += "yz";
  EXPECT_EQ(heldString, LongText(70));
  EXPECT_EQ(std::string_view(held.c_str()), LongText(70));
  EXPECT_EQ(grown.str(), LongText(70) + "yz");
  const TokenText t("hello world");
  EXPECT_EQ(t.find("world"), 6u);
  EXPECT_EQ(t.substr(6), "world");
  EXPECT_TRUE(t.starts_with("hell"));
  EXPECT_EQ(t + "!", "hello world!");
  EXPECT_EQ("> " + t, "> hello world");
  EXPECT_LT(TokenText("abc"), TokenText("abd"));
}

// The changes of std::string, on short texts, long ones and texts that cross between.
TEST(TokenText, ChangesGiveTheTextsAStringWould) {
  struct Case {
    const char* name;
    std::string start;
    void (*change)(TokenText&);
    void (*same)(std::string&);
  };
  const std::vector<Case> cases = {
      {"append short", "ab", [](TokenText& t) { t += "cd"; }, [](std::string& s) { s += "cd"; }},
      {"append across", LongText(20), [](TokenText& t) { t += LongText(10, 'y'); },
       [](std::string& s) { s += LongText(10, 'y'); }},
      {"append itself", LongText(40), [](TokenText& t) { t += t.view(); },
       [](std::string& s) { s += s; }},
      {"append chars", "a", [](TokenText& t) { t.append(300, 'z'); },
       [](std::string& s) { s.append(300, 'z'); }},
      {"assign part of itself", LongText(30) + "tail",
       [](TokenText& t) { t.assign(t.view().substr(26)); },
       [](std::string& s) { s = s.substr(26); }},
      {"assign long to short", LongText(60), [](TokenText& t) { t = "s"; },
       [](std::string& s) { s = "s"; }},
      {"insert", "abef", [](TokenText& t) { t.insert(2, "cd"); },
       [](std::string& s) { s.insert(2, "cd"); }},
      {"erase middle", LongText(50) + "abc", [](TokenText& t) { t.erase(10, 40); },
       [](std::string& s) { s.erase(10, 40); }},
      {"erase tail", LongText(50), [](TokenText& t) { t.erase(3); },
       [](std::string& s) { s.erase(3); }},
      {"replace", "hello", [](TokenText& t) { t.replace(1, 3, "ipp"); },
       [](std::string& s) { s.replace(1, 3, "ipp"); }},
      {"resize up", "ab", [](TokenText& t) { t.resize(30, '-'); },
       [](std::string& s) { s.resize(30, '-'); }},
      {"resize down", LongText(70), [](TokenText& t) { t.resize(5); },
       [](std::string& s) { s.resize(5); }},
      {"pop back", "abc", [](TokenText& t) { t.pop_back(); }, [](std::string& s) { s.pop_back(); }},
      {"clear", LongText(70), [](TokenText& t) { t.clear(); }, [](std::string& s) { s.clear(); }},
      {"overwrite", LongText(70),
       [](TokenText& t) {
         t.resize_and_overwrite(40, [](char* p, size_t n) {
           for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>('a' + i % 26);
           return n - 2;
         });
       },
       [](std::string& s) {
         s.resize(38);
         for (size_t i = 0; i < 38; ++i) s[i] = static_cast<char>('a' + i % 26);
       }},
  };
  for (const Case& c : cases) {
    for (const bool buffered : {false, true}) {
      TokenText t = buffered ? Appended(c.start) : TokenText(c.start);
      const TokenText before = t;  // shares the buffer
      std::string s = c.start;
      c.change(t);
      c.same(s);
      EXPECT_EQ(t.view(), s) << c.name << (buffered ? ", buffered" : "");
      EXPECT_EQ(before.view(), c.start) << c.name << ": a copy changed with the text";
    }
  }
}

// Every holder of a text keeps its value whatever another holder appends: the appends that can
// go in place (the holder's end is the buffer's end) do, the others copy.
TEST(TokenText, AppendsKeepEveryHoldersValue) {
  TokenText base(LongText(100));
  base += "a";  // room behind the text now
  TokenText first = base;
  TokenText second = base;
  first += "b";
  EXPECT_TRUE(first.SharesBufferWith(base)) << "the first append behind a shared end goes in place";
  second += "c";
  EXPECT_FALSE(second.SharesBufferWith(base)) << "the room behind base is taken";
  TokenText third = base;
  third.push_back('d');
  EXPECT_EQ(base, LongText(100) + "a");
  EXPECT_EQ(first, LongText(100) + "ab");
  EXPECT_EQ(second, LongText(100) + "ac");
  EXPECT_EQ(third, LongText(100) + "ad");

  // A text held twice at the same end: one may go on, and the other still reads its own.
  TokenText grown = first;
  grown += "e";
  EXPECT_EQ(first, LongText(100) + "ab");
  EXPECT_EQ(grown, LongText(100) + "abe");
  // Its end is no longer the buffer's, so appending to first now copies.
  first += "f";
  EXPECT_FALSE(first.SharesBufferWith(grown));
  EXPECT_EQ(grown, LongText(100) + "abe");
  EXPECT_EQ(first, LongText(100) + "abf");
}

TEST(TokenText, ChangesOtherThanAppendsNeverWriteASharedBuffer) {
  const std::string start = LongText(80);
  std::vector<void (*)(TokenText&)> changes = {
      [](TokenText& t) { t.WritableData()[0] = '!'; },
      [](TokenText& t) { t.replace(0, 1, "!"); },
      [](TokenText& t) {
        t.resize_and_overwrite(t.size(), [](char* p, size_t n) {
          p[0] = '!';
          return n;
        });
      },
      [](TokenText& t) {
        t.resize(10);
        t += "!";
      },
      [](TokenText& t) { t.assign(LongText(80, '!')); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    TokenText t = Appended(start);
    const TokenText held = t;
    ASSERT_TRUE(t.SharesBufferWith(held));
    changes[i](t);
    EXPECT_EQ(held.view(), start) << "change " << i;
    EXPECT_NE(t.view(), start) << "change " << i;
  }
}

TEST(TokenText, AppendingOneByteAtATimeMovesTheTextRarely) {
  // As a Logo variable does: the old value is held while the new one is made from it.
  TokenText held;
  const uint64_t before = TextBuffersMade();
  for (int i = 0; i < 100000; ++i) {
    TokenText next = held;
    next += static_cast<char>('a' + i % 26);
    held = std::move(next);
  }
  EXPECT_EQ(held.size(), 100000u);
  EXPECT_EQ(held[99999], static_cast<char>('a' + 99999 % 26));
  EXPECT_LT(TextBuffersMade() - before, 40u);
  EXPECT_GE(held.capacity(), held.size());
}

TEST(TokenText, ShapeIsKeptThroughCopiesAndAsciiAppends) {
  TokenText t(LongText(70000));
  const uint64_t before = TextShapeScans();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(t.GetShape().Chars, 70000);
  const TokenText copy = t;
  EXPECT_EQ(copy.GetShape().Chars, 70000);
  t += "abc";
  EXPECT_EQ(t.GetShape().Chars, 70003);
  EXPECT_TRUE(t.GetShape().Ascii);
  EXPECT_EQ(TextShapeScans() - before, 1u);

  // A byte beyond ASCII makes the shape worked out again, and then kept.
  t += "\xC3\xA9";
  EXPECT_EQ(t.GetShape().Chars, 70004);
  EXPECT_FALSE(t.GetShape().Ascii);
  EXPECT_EQ(TextShapeScans() - before, 2u);
  // Two halves of one character count as one once joined.
  TokenText halves(LongText(64) + "\xC3");
  EXPECT_EQ(halves.GetShape().Chars, 65);
  halves += "\xA9";
  EXPECT_EQ(halves.GetShape().Chars, 65);
}

// The offsets a walk from the start gives, one per character, then the size.
std::vector<size_t> WalkedOffsets(std::string_view text) {
  std::vector<size_t> out;
  for (size_t pos = 0; pos < text.size();) {
    out.push_back(pos);
    const auto lead = static_cast<unsigned char>(text[pos]);
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    bool whole = pos + n <= text.size() && n > 1;
    for (size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(text[pos + k]) & 0xC0) == 0x80;
    pos += whole ? n : 1;
  }
  out.push_back(text.size());
  return out;
}

TEST(TokenText, CharOffsetsOfALongTextComeFromOneIndexKeptUntilAChange) {
  // Two-, three- and four-byte characters, ASCII and a stray continuation byte, well past the
  // size from which the index is kept.
  std::string mixed;
  for (int i = 0; i < 300; ++i)
    mixed += i % 7 == 0    ? "a"
             : i % 11 == 0 ? "\x80"
             : i % 5 == 0  ? "\xE2\x82\xAC"
             : i % 13 == 0 ? "\xF0\x9F\x98\x80"
                           : "\xD1\x8F";
  for (const TokenText& t : {TokenText(mixed), Appended(mixed)}) {
    const std::vector<size_t> want = WalkedOffsets(mixed);
    const uint64_t before = TextIndexesMade();
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(t.CharOffset(i), want[i]) << i;
    EXPECT_EQ(t.CharOffset(want.size() + 40), mixed.size());
    EXPECT_EQ(TextIndexesMade() - before, 1u);
  }
  // Each change drops the index: the offsets follow the new text.
  TokenText t(mixed);
  ASSERT_EQ(t.CharOffset(299), WalkedOffsets(mixed)[299]);
  t += "\xD0\x96z";
  EXPECT_EQ(t.CharOffset(301), mixed.size() + 2);
  t.erase(0, 2);
  EXPECT_EQ(t.CharOffset(1), WalkedOffsets(mixed.substr(2))[1]);
  t = TokenText(std::string(400, 'q'));
  EXPECT_EQ(t.CharOffset(399), 399u);
  TokenText moved(mixed);
  (void)moved.CharOffset(10);
  TokenText into = std::move(moved);
  EXPECT_EQ(into.CharOffset(299), WalkedOffsets(mixed)[299]);
  into = TokenText(std::string(300, 'r') + "\xD1\x8F");
  EXPECT_EQ(into.CharOffset(300), 300u);
  EXPECT_EQ(into.CharOffset(301), 302u);
  // A short text is walked, not indexed.
  const uint64_t before = TextIndexesMade();
  EXPECT_EQ(TokenText("\xD1\x8F\xD1\x8F"
                      "b")
                .CharOffset(2),
            4u);
  EXPECT_EQ(TextIndexesMade(), before);
}

TEST(TokenText, ThreadsAppendingBehindOneSharedTextEachKeepTheirOwn) {
  TokenText base(LongText(1000));
  base += "!";
  std::vector<TokenText> results(8);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < results.size(); ++k) {
    threads.emplace_back([&, k] {
      TokenText mine = base;
      for (int i = 0; i < 200; ++i) mine += static_cast<char>('a' + k);
      results[k] = std::move(mine);
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t k = 0; k < results.size(); ++k) {
    EXPECT_EQ(results[k], LongText(1000) + "!" + std::string(200, static_cast<char>('a' + k))) << k;
  }
  EXPECT_EQ(base, LongText(1000) + "!");
}

// A text set from a number reads as the number's plain text in every way, and every copy, move
// and change of it is the text's own: none follows the value once the value changes or goes.
TEST(TokenText, NumberTextReadsAsItsValueAndCopiesKeepTheirOwn) {
  const char* const values[] = {"0",
                                "-5",
                                "100",
                                "0.001234",
                                "-123.456",
                                "123456789012345678901234.5",
                                "-0.0000000000000000000000000000000000001",
                                "9223372036854775807e20",
                                "7",
                                "-7000",
                                "1e3",
                                "12e17",
                                "3.00",
                                "9223372036854775807",
                                "-9223372036854775808",
                                "9223372036854775808"};
  for (const char* text : values) {
    SCOPED_TRACE(text);
    auto value = std::make_unique<Decimal>(*Decimal::Parse(text));
    const std::string want = *value->Text();
    TokenText t("old text that is long enough to need a heap block");
    t.SetNumber(value.get());
    EXPECT_TRUE(t.FromNumber());
    EXPECT_FALSE(t.InBuffer());
    EXPECT_EQ(t.size(), want.size());
    EXPECT_EQ(t.view(), want);
    EXPECT_EQ(std::string_view(t.c_str()), want);
    EXPECT_EQ(t.GetShape().Chars, static_cast<int64_t>(want.size()));

    TokenText unread;
    unread.SetNumber(value.get());
    TokenText copied(unread), assigned, moved, moveAssigned;
    assigned = unread;
    TokenText source;
    source.SetNumber(value.get());
    moved = TokenText(std::move(source));
    TokenText other;
    other.SetNumber(value.get());
    moveAssigned = std::move(other);
    TokenText appended;
    appended.SetNumber(value.get());
    appended += "x";
    TokenText written;
    written.SetNumber(value.get());
    written.WritableData()[0] = '#';
    value.reset();  // the value goes: none of the texts may still read it
    for (const TokenText* held : {&copied, &assigned, &moved, &moveAssigned}) {
      EXPECT_FALSE(held->FromNumber());
      EXPECT_EQ(held->view(), want);
    }
    EXPECT_EQ(appended.view(), want + "x");
    EXPECT_EQ(written.view(), "#" + want.substr(1));
    EXPECT_FALSE(written.FromNumber());
  }
}

// Threads reading a number text first all see the one text written from it.
TEST(TokenText, ThreadsReadingANumberTextFirstAllSeeItsText) {
  const Decimal value = *Decimal::Parse("-98765.4321012345678901");
  for (int round = 0; round < 50; ++round) {
    TokenText t;
    t.SetNumber(&value);
    std::vector<std::string> seen(4);
    std::vector<std::thread> readers;
    for (auto& out : seen) readers.emplace_back([&t, &out] { out = std::string(t.view()); });
    for (auto& r : readers) r.join();
    for (const auto& out : seen) EXPECT_EQ(out, "-98765.4321012345678901");
  }
}

}  // namespace
}  // namespace gq::types
