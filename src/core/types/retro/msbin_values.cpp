/*
 * Converts between C++ values and small byte records held one byte per memory word. Float5b packs
 * a double into an exponent byte and a 31-bit mantissa with a sign, and does its arithmetic on the
 * unpacked double. The integer, string and function records keep plain bytes, and their read and
 * write methods must use the same order. Two helpers turn type names and code points into text.
 */
#include "core/types/retro/msbin_values.h"

#include <cxxabi.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "utils/numbers.h"

namespace gq::types {
namespace {

// Memory words are 64 bits wide but a record field is one byte, so higher bits are dropped on
// reading.
constexpr uint8_t Byte(uint64_t word) { return static_cast<uint8_t>(word & 0xFF); }

}  // namespace

void Float5b::SetValue(double x) {
  // Below the smallest magnitude, 0.5 * 2^-127, and NaN: zero.
  if (std::isnan(x) || std::fabs(x) < std::ldexp(1.0, -128)) {
    SetBytes(0, 0, 0, 0, 0);
    return;
  }
  // Only the sign bit is taken here; the magnitude is packed from the absolute value.
  const uint8_t sign = std::signbit(x) ? 0x80 : 0;
  // Too large a magnitude, infinity included, becomes the largest one that fits, with its sign
  // kept.
  if (std::fabs(x) >= std::ldexp(1.0, 127)) {
    SetBytes(0xFF, static_cast<uint8_t>(sign | 0x7F), 0xFF, 0xFF, 0xFF);
    return;
  }
  int e = 0;
  (void)std::frexp(std::fabs(x), &e);
  const uint64_t bits = std::bit_cast<uint64_t>(std::fabs(x));
  // The two range checks above leave e between -127 and 127, so the byte is 1 to 255 and never the
  // 0 that means zero. For -10 = -0.625 * 2^4 it is 4 + 128 = 132.
  exp = static_cast<uint8_t>((e + 128) & 0xFF);
  // The leading mantissa bit is implied, so its place holds the sign. -10 has the fraction bits of
  // 1.25, giving 0x20 here and 0xA0 with the sign. The four bytes take the top 31 of 52 fraction
  // bits; the rest are cut off, not rounded.
  m4 = static_cast<uint8_t>(sign | ((bits >> 45) & 0x7F));
  m3 = static_cast<uint8_t>((bits >> 37) & 0xFF);
  m2 = static_cast<uint8_t>((bits >> 29) & 0xFF);
  m1 = static_cast<uint8_t>((bits >> 21) & 0xFF);
}

double Float5b::GetValue() const {
  if (exp == 0) return 0;
  uint64_t bits = static_cast<uint64_t>(m4 & 0x80) << 56;
  // Moves the exponent to a double's bias: 129 + 894 = 1023, which is 2^0. Results run from 895 to
  // 1149, so they are always normal doubles and every stored value unpacks exactly.
  bits |= static_cast<uint64_t>(exp + 894) << 52;
  bits |= static_cast<uint64_t>(m4 & 0x7F) << 45 | static_cast<uint64_t>(m3) << 37 |
          static_cast<uint64_t>(m2) << 29 | static_cast<uint64_t>(m1) << 21;
  return std::bit_cast<double>(bits);
}

double Float5b::GetValueCrufty() const {
  if (exp == 0) return 0;
  // The 0.5 is the implied leading bit; the stored bits follow at their weights, with the sign bit
  // masked out of m4.
  double f = 0.5 + (m4 & 0x7F) / 256.0 + m3 / 65536.0 + m2 / 16777216.0 + m1 / 4294967296.0;
  double v = std::ldexp(f, GetExponent());
  return (m4 & 0x80) ? -v : v;
}

Float5b Float5b::Pow(const Float5b& o) const { return Of(std::pow(GetValue(), o.GetValue())); }
Float5b Float5b::Sin() const { return Of(std::sin(GetValue())); }
Float5b Float5b::Cos() const { return Of(std::cos(GetValue())); }
Float5b Float5b::Tan() const { return Of(std::tan(GetValue())); }
Float5b Float5b::Atan() const { return Of(std::atan(GetValue())); }
Float5b Float5b::Sqrt() const { return Of(std::sqrt(GetValue())); }
Float5b Float5b::Floor() const { return Of(std::floor(GetValue())); }
Float5b Float5b::Ceil() const { return Of(std::ceil(GetValue())); }

Float5b Float5b::Round() const {
  const double x = GetValue();
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  return Of(x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

int64_t Float5b::Int() const {
  const double x = std::trunc(GetValue());
  if (std::isnan(x)) return 0;
  // 2^63 is the first double past the range; the lower bound -2^63 is exact.
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // Both limits are tested before the cast, as converting a double outside the int64_t range is
  // undefined.
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

std::string Float5b::String() const {
  // The largest magnitude, 2^127, needs 39 digits before the point.
  char buf[80];
  // At most a sign, 39 digits, the point, 17 decimals and the final zero, 59 bytes in all, so buf
  // is large enough.
  std::snprintf(buf, sizeof buf, "%.17f", GetValue());
  return utils::StrToFloatStrApple(buf);
}

void Float5b::WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const {
  mem.Write(slot, address, exp);
  mem.Write(slot, address + 1, m4);
  mem.Write(slot, address + 2, m3);
  mem.Write(slot, address + 3, m2);
  mem.Write(slot, address + 4, m1);
}

void Float5b::ReadMemory(memory::WordMemory& mem, int slot, int64_t address) {
  // The exponent byte lies at the lowest address, followed by the mantissa from high to low, as
  // WriteMemory stores them.
  SetBytes(Byte(mem.Read(slot, address)), Byte(mem.Read(slot, address + 1)),
           Byte(mem.Read(slot, address + 2)), Byte(mem.Read(slot, address + 3)),
           Byte(mem.Read(slot, address + 4)));
}

void Float5b::WriteMemoryFACFormat(memory::WordMemory&, int, int64_t) const {}

void Float5b::ReadMemoryFACFormat(memory::WordMemory&, int, int64_t) { SetBytes(0, 0, 0, 0, 0); }

void Integer2b::WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const {
  mem.Write(slot, address, hi);
  mem.Write(slot, address + 1, lo);
}

void Integer2b::ReadMemory(memory::WordMemory& mem, int slot, int64_t address) {
  hi = Byte(mem.Read(slot, address));
  lo = Byte(mem.Read(slot, address + 1));
}

void StringPtr3b::WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const {
  // The length comes first, then the pointer with its high byte before the low one.
  mem.Write(slot, address, length);
  mem.Write(slot, address + 1, hi);
  mem.Write(slot, address + 2, lo);
}

void StringPtr3b::ReadMemory(memory::WordMemory& mem, int slot, int64_t address) {
  length = Byte(mem.Read(slot, address));
  hi = Byte(mem.Read(slot, address + 1));
  lo = Byte(mem.Read(slot, address + 2));
}

std::string StringPtr3b::FetchString(memory::WordMemory& mem, int slot) const {
  std::string out;
  const int64_t p = GetPointer();
  // Each word is read whole, not cut to a byte, and becomes one character. The length counts
  // characters, so the UTF-8 result can have more bytes than that.
  for (int64_t i = 0; i < length; i++) out += CodePointText(mem.Read(slot, p + i));
  return out;
}

void FuncPtr5b::WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const {
  // The order is hi, lo, vhi, vlo, fb; ReadMemory has to match it.
  mem.Write(slot, address, hi);
  mem.Write(slot, address + 1, lo);
  mem.Write(slot, address + 2, vhi);
  mem.Write(slot, address + 3, vlo);
  mem.Write(slot, address + 4, fb);
}

void FuncPtr5b::ReadMemory(memory::WordMemory& mem, int slot, int64_t address) {
  hi = Byte(mem.Read(slot, address));
  lo = Byte(mem.Read(slot, address + 1));
  vhi = Byte(mem.Read(slot, address + 2));
  vlo = Byte(mem.Read(slot, address + 3));
  fb = Byte(mem.Read(slot, address + 4));
}

// Matches the exact stored type, so a character pointer is not reported as "string". The known
// types get short names; others get their demangled C++ name, or the raw one when demangling
// fails.
std::string ValueTypeName(const std::any& value) {
  const auto& t = value.type();
  if (t == typeid(Float5b)) return "Float5b";
  if (t == typeid(Integer2b)) return "Integer2b";
  if (t == typeid(StringPtr3b)) return "StringPtr3b";
  if (t == typeid(FuncPtr5b)) return "FuncPtr5b";
  if (t == typeid(std::string)) return "string";
  // An empty value has the type void, so it is caught before the general path would name it that.
  if (!value.has_value()) return "nil";
  int status = 0;
  // The demangled text is allocated with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

std::string CodePointText(uint64_t cp) {
  // Surrogates and values past the last code point have no valid UTF-8 form, so U+FFFD is encoded
  // in their place.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The first byte carries the length mark and the top bits, each later byte 0x80 and six more
    // bits. U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace gq::types
