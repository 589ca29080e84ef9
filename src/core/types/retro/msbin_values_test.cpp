/*
 * Checks the byte encoding, arithmetic, text and memory forms of the BASIC values. Expected
 * results are written out by hand or worked out with frexp and ldexp, so comparisons are exact
 * rather than within a tolerance. The memory tests use a LiveWordMemory that keeps what is
 * written, then a map-backed memory that reads as zeros here.
 */
#include "core/types/retro/msbin_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/memory/memory_map.h"
#include "utils/numbers.h"

namespace gq::types {
namespace {

using Bytes = std::array<uint8_t, 5>;

// Seventeen decimals of the largest Float5b, just below 2^127, take 57 characters with the point,
// so the buffer has room for a sign and the terminator.
std::string Fixed17(double x) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.17f", x);
  return buf;
}

// Lists the bytes in memory order, exponent first, so that a whole value can be compared with one
// literal.
Bytes Of(const Float5b& f) { return {f.exp, f.m4, f.m3, f.m2, f.m1}; }

TEST(Float5b, EncodesTheByteForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x;
    Bytes want;
  };
  // Worked case: 10 is 0.101 (binary) times 2^4, so the exponent byte is 128 + 4 = 0x84. The
  // leading 1 is not stored, its place being the sign bit, which leaves 010 0000 = 0x20. 2^127
  // would need exponent byte 256, so it saturates.
  for (const auto& c : std::vector<Case>{
           {1.0, {0x81, 0x00, 0x00, 0x00, 0x00}},
           {-1.0, {0x81, 0x80, 0x00, 0x00, 0x00}},
           {0.5, {0x80, 0x00, 0x00, 0x00, 0x00}},
           {10.0, {0x84, 0x20, 0x00, 0x00, 0x00}},
           {0.0, {0, 0, 0, 0, 0}},
           {-0.0, {0, 0, 0, 0, 0}},
           {std::ldexp(1.0, -128), {0x01, 0x00, 0x00, 0x00, 0x00}},  // the smallest
           {std::ldexp(1.0, -129), {0, 0, 0, 0, 0}},
           {nan, {0, 0, 0, 0, 0}},
           {std::ldexp(1.0, 127), {0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
           {-1e300, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
           {inf, {0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
           {-inf, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       }) {
    EXPECT_EQ(Of(Float5b::Of(c.x)), c.want) << c.x;
  }
  EXPECT_EQ(Float5b::Of(0).GetValue(), 0.0);
  // The largest stored magnitude lies just below 2^127.
  EXPECT_LT(Float5b::Of(inf).GetValue(), std::ldexp(1.0, 127));
  // Together with the check above, this pins the top exponent: the value lies between 2^126 and
  // 2^127.
  EXPECT_GT(Float5b::Of(inf).GetValue(), std::ldexp(1.0, 126));
  Float5b f;
  f.SetExponent(-3);
  EXPECT_EQ(f.exp, 125);
  EXPECT_EQ(f.GetExponent(), -3);
}

TEST(Float5b, DecodingCutsTheFractionTo31BitsAndBothDecodersAgree) {
  // 2/3 tells cutting from rounding: its binary form is 0.101010..., so bit 33 is 1 and rounding
  // to 32 bits would give a larger value.
  for (double x : {1.0, -2.5, 3.141592653589793, 1e-30, -123456.789, 1e38, 0.1, 2.0 / 3.0}) {
    const Float5b f = Float5b::Of(x);
    int e = 0;
    const double frac = std::frexp(std::fabs(x), &e);  // 0.5 ≤ frac < 1
    // Moves 32 fraction bits above the point, drops the rest and scales back. The 32 bits are the
    // 31 stored ones and the implied leading 1. Working on the magnitude makes floor cut toward
    // zero for negative x too.
    const double cut = std::ldexp(std::floor(std::ldexp(frac, 32)), e - 32);
    EXPECT_EQ(f.GetValue(), std::copysign(cut, x)) << x;
    EXPECT_EQ(f.GetValueCrufty(), f.GetValue()) << x;
  }
  // A value that needs more than 32 significant bits loses the rest.
  const double x = 1.0 + std::ldexp(1.0, -40);
  EXPECT_EQ(Float5b::Of(x).GetValue(), 1.0);
}

// Operands and results of the arithmetic checks fit in 32 significant bits, so nothing is cut and
// exact equality holds.
TEST(Float5b, ArithmeticFunctionsAndText) {
  const auto f = [](double x) { return Float5b::Of(x); };
  EXPECT_EQ(f(4.0).SubF(1.5).GetValue(), 2.5);
  EXPECT_EQ(f(4.0).Add(f(2)).GetValue(), 6);
  EXPECT_EQ(f(4.0).Sub(f(2)).GetValue(), 2);
  EXPECT_EQ(f(4.0).Mul(f(2)).GetValue(), 8);
  EXPECT_EQ(f(4.0).Div(f(2)).GetValue(), 2);
  EXPECT_EQ(f(4.0).AddF(1).GetValue(), 5);
  EXPECT_EQ(f(4.0).MulF(0.5).GetValue(), 2);
  EXPECT_EQ(f(4.0).DivF(8).GetValue(), 0.5);
  EXPECT_EQ(f(2.0).Pow(f(10)).GetValue(), 1024);
  EXPECT_EQ(f(9).Sqrt().GetValue(), 3);
  EXPECT_EQ(f(-2.5).Floor().GetValue(), -3);
  EXPECT_EQ(f(-2.5).Ceil().GetValue(), -2);
  EXPECT_EQ(f(0).Sin().GetValue(), 0);
  EXPECT_EQ(f(0).Cos().GetValue(), 1);
  EXPECT_EQ(f(0).Tan().GetValue(), 0);
  EXPECT_EQ(f(0).Atan().GetValue(), 0);
  EXPECT_EQ(f(1).Div(f(0)).GetValue(), Float5b::Of(HUGE_VAL).GetValue());  // saturates
  const Float5b four = f(4);
  (void)four.Add(f(1));
  EXPECT_EQ(four.GetValue(), 4);  // operands are left alone

  struct Round {
    double x, want;
  };
  // The halves matter here: rounding to even would turn 2.5 into 2, not 3.
  for (auto c : std::vector<Round>{{2.5, 3}, {-2.5, -3}, {-2.3, -2}, {0, 0}, {2.4, 2}})
    EXPECT_EQ(f(c.x).Round().GetValue(), c.want) << c.x;

  struct Int {
    double x;
    int64_t want;
  };
  const int64_t big = std::numeric_limits<int64_t>::max();
  // HUGE_VAL is already cut to just below 2^127 when stored, which still lies far beyond the
  // 64-bit range, so Int saturates for it as for 1e30.
  for (auto c : std::vector<Int>{{2.9, 2},
                                 {-2.9, -2},
                                 {1e30, big},
                                 {-1e30, std::numeric_limits<int64_t>::min()},
                                 {HUGE_VAL, big},
                                 {0, 0}})
    EXPECT_EQ(f(c.x).Int(), c.want) << c.x;

  // The expected text comes from the stored value, not from x, because numbers such as 0.001 lose
  // bits when encoded.
  for (double x : {1.0, -2.5, 0.0, 1e10, 0.001, 3.14159})
    EXPECT_EQ(f(x).String(), utils::StrToFloatStrApple(Fixed17(f(x).GetValue()))) << x;
  EXPECT_EQ(f(-2.5).String(), "-2.5");
  // Only the presence of text is required for the saturated value, not its exact form.
  EXPECT_FALSE(f(HUGE_VAL).String().empty());
}

TEST(MSBINValues, SmallRecords) {
  Integer2b i;
  // -2 is 0xFFFE in two's complement, which splits into 0xFF and 0xFE.
  i.SetValue(-2);
  EXPECT_EQ(i.hi, 0xFF);
  EXPECT_EQ(i.lo, 0xFE);
  EXPECT_EQ(i.GetValue(), -2);
  EXPECT_EQ(i.String(), "-2");
  i.SetValue(32767);
  EXPECT_EQ(i.String(), "32767");

  FuncPtr5b fn;
  fn.SetPointer(0x1234);
  EXPECT_EQ(fn.hi, 0x12);
  EXPECT_EQ(fn.lo, 0x34);
  EXPECT_EQ(fn.GetPointer(), 4660);
  EXPECT_EQ(fn.String(), "4660");
  fn.SetArgPointer(0xBEEF);
  EXPECT_EQ(fn.GetArgPointer(), 0xBEEF);
  fn.SetFirstByte(9);
  EXPECT_EQ(fn.GetFirstByte(), 9);

  StringPtr3b s;
  s.SetPointer(0x1000);
  s.SetLength(5);
  // 0x1000 is 4096, and 4096 + 5 = 4101 is the first address after the string.
  EXPECT_EQ(s.Top(), 4101);
  EXPECT_EQ(s.String(), "4096");
  EXPECT_EQ(s.GetLength(), 5);
}

TEST(MSBINValues, MemoryFormsRoundTripInTheirByteOrder) {
  memory::LiveWordMemory mem;
  auto words = [&](int64_t at, int n) {
    std::vector<uint64_t> out;
    for (int i = 0; i < n; i++) out.push_back(mem.Read(0, at + i));
    return out;
  };
  const Float5b f = Float5b::Of(-10.0);
  f.WriteMemory(mem, 0, 100);
  // 10 has 0x20 in its second byte; the sign bit 0x80 makes it 0xA0.
  EXPECT_EQ(words(100, 5), (std::vector<uint64_t>{0x84, 0xA0, 0, 0, 0}));
  Float5b g;
  g.ReadMemory(mem, 0, 100);
  EXPECT_EQ(g, f);

  Integer2b i;
  i.SetValue(0x1234);
  i.WriteMemory(mem, 0, 200);
  // The high byte comes first, at the lower address.
  EXPECT_EQ(words(200, 2), (std::vector<uint64_t>{0x12, 0x34}));
  Integer2b j;
  j.ReadMemory(mem, 0, 200);
  EXPECT_EQ(j, i);

  StringPtr3b s;
  s.SetLength(3);
  s.SetPointer(0x0302);
  s.WriteMemory(mem, 0, 300);
  EXPECT_EQ(words(300, 3), (std::vector<uint64_t>{3, 0x03, 0x02}));
  StringPtr3b t;
  t.ReadMemory(mem, 0, 300);
  EXPECT_EQ(t, s);
  mem.Write(0, 0x0302, 'h');
  mem.Write(0, 0x0303, 0xE9);  // é
  mem.Write(0, 0x0304, 0x110000);
  // 'h' stays one byte, 0xE9 becomes the two bytes C3 A9, and 0x110000, one past the last code
  // point, becomes EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(t.FetchString(mem, 0), "h\xC3\xA9\xEF\xBF\xBD");

  FuncPtr5b fn;
  fn.SetPointer(0x0A0B);
  fn.SetArgPointer(0x0C0D);
  fn.SetFirstByte(0x0E);
  fn.WriteMemory(mem, 0, 400);
  EXPECT_EQ(words(400, 5), (std::vector<uint64_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E}));
  FuncPtr5b gn;
  gn.ReadMemory(mem, 0, 400);
  EXPECT_EQ(gn, fn);

  // A read keeps the low byte of each word.
  mem.Write(0, 500, 0x1FF);
  mem.Write(0, 501, 0x280);
  Integer2b k;
  k.ReadMemory(mem, 0, 500);
  EXPECT_EQ(k.hi, 0xFF);
  EXPECT_EQ(k.lo, 0x80);

  // The accumulator form stores nothing and reads zero.
  memory::LiveWordMemory fac;
  // A fresh memory is used so that an empty word list proves nothing was written.
  f.WriteMemoryFACFormat(fac, 0, 10);
  EXPECT_TRUE(fac.Words().empty());
  Float5b h = f;
  // Address 100 still holds the bytes of -10 and h starts as -10, so a zero result shows that the
  // read ignores memory and overwrites the old value.
  h.ReadMemoryFACFormat(mem, 0, 100);
  EXPECT_EQ(h, Float5b{});
}

TEST(MSBINValues, InertMemoryReadsZeros) {
  auto map = memory::NewMemoryMap();
  auto mem = memory::NewMapWordMemory(map);
  Float5b f = Float5b::Of(3);
  // f holds 3 before the read, so ending at zero shows both that the write left nothing behind and
  // that the read replaced every byte.
  f.WriteMemory(*mem, 0, 100);
  f.ReadMemory(*mem, 0, 100);
  EXPECT_EQ(f, Float5b{});
  StringPtr3b s;
  s.SetLength(3);
  s.SetPointer(0x800);
  // A zero word is code point 0, so the result is three NUL characters, not an empty string.
  EXPECT_EQ(s.FetchString(*mem, 0), std::string(3, '\0'));
  Integer2b i;
  i.SetValue(7);
  i.ReadMemory(*mem, 0, 0);
  EXPECT_EQ(i.GetValue(), 0);
}

}  // namespace
}  // namespace gq::types
