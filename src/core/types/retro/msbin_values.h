#pragma once
// The byte forms a Microsoft-style BASIC keeps in its variable tables: a 5-byte real (Float5b),
// a 2-byte integer (Integer2b), a 3-byte string descriptor (StringPtr3b) and a 5-byte
// user-function descriptor (FuncPtr5b). Each can be written to and read from word memory, one
// byte per word; a read keeps the low 8 bits of each word.
//
// Float5b: byte 0 is the exponent biased by 128 (0 means zero), byte 1 holds the sign in bit 7
// and the top 7 stored mantissa bits, bytes 2 to 4 the other 24; the value is 0.1mmm... (binary)
// times 2^(exp - 128). Magnitudes of 2^127 and above (and infinities) are stored as the largest
// magnitude with their sign; magnitudes below 2^-128 and NaN are stored as zero.

#include <any>
#include <cstdint>
#include <string>

#include "core/memory/word_memory.h"

namespace gq::types {

class Float5b {
 public:
  uint8_t exp = 0, m4 = 0, m3 = 0, m2 = 0, m1 = 0;

  void SetBytes(uint8_t e, uint8_t b4, uint8_t b3, uint8_t b2, uint8_t b1) {
    exp = e, m4 = b4, m3 = b3, m2 = b2, m1 = b1;
  }
  int GetExponent() const { return static_cast<int>(exp) - 128; }
  void SetExponent(int e) { exp = static_cast<uint8_t>((e + 128) & 0xFF); }

  void SetValue(double x);
  double GetValue() const;
  // The same value, summed byte by byte.
  double GetValueCrufty() const;

  Float5b Add(const Float5b& o) const { return Of(GetValue() + o.GetValue()); }
  Float5b Sub(const Float5b& o) const { return Of(GetValue() - o.GetValue()); }
  Float5b Mul(const Float5b& o) const { return Of(GetValue() * o.GetValue()); }
  Float5b Div(const Float5b& o) const { return Of(GetValue() / o.GetValue()); }
  Float5b AddF(double x) const { return Of(GetValue() + x); }
  Float5b SubF(double x) const { return Of(GetValue() - x); }
  Float5b MulF(double x) const { return Of(GetValue() * x); }
  Float5b DivF(double x) const { return Of(GetValue() / x); }
  Float5b Pow(const Float5b& o) const;
  Float5b Sin() const;
  Float5b Cos() const;
  Float5b Tan() const;
  Float5b Atan() const;
  Float5b Sqrt() const;
  Float5b Floor() const;
  Float5b Ceil() const;
  // Halves round away from zero.
  Float5b Round() const;
  // Truncated toward zero, saturating at the 64-bit range; NaN gives 0.
  int64_t Int() const;
  // The BASIC display form.
  std::string String() const;

  void WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const;
  void ReadMemory(memory::WordMemory& mem, int slot, int64_t address);
  // The floating-accumulator form is not kept: writes store nothing, reads give zero.
  void WriteMemoryFACFormat(memory::WordMemory& mem, int slot, int64_t address) const;
  void ReadMemoryFACFormat(memory::WordMemory& mem, int slot, int64_t address);

  static Float5b Of(double x) {
    Float5b f;
    f.SetValue(x);
    return f;
  }
  bool operator==(const Float5b&) const = default;
};

class Integer2b {
 public:
  uint8_t hi = 0, lo = 0;

  void SetValue(int16_t v) {
    lo = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
    hi = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  int16_t GetValue() const { return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo)); }
  std::string String() const { return std::to_string(GetValue()); }
  void WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const;
  void ReadMemory(memory::WordMemory& mem, int slot, int64_t address);
  bool operator==(const Integer2b&) const = default;
};

class StringPtr3b {
 public:
  uint8_t length = 0, hi = 0, lo = 0;

  // The low 16 bits of the address.
  void SetPointer(int64_t p) {
    lo = static_cast<uint8_t>(p & 0xFF);
    hi = static_cast<uint8_t>((p >> 8) & 0xFF);
  }
  int64_t GetPointer() const { return static_cast<int64_t>(hi) << 8 | lo; }
  uint8_t GetLength() const { return length; }
  void SetLength(uint8_t n) { length = n; }
  std::string String() const { return std::to_string(GetPointer()); }
  // Just past the characters.
  int64_t Top() const { return GetPointer() + length; }
  void WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const;
  void ReadMemory(memory::WordMemory& mem, int slot, int64_t address);
  // One character (UTF-8) per word from the pointer; a word that is no code point gives U+FFFD.
  std::string FetchString(memory::WordMemory& mem, int slot) const;
  bool operator==(const StringPtr3b&) const = default;
};

class FuncPtr5b {
 public:
  uint8_t hi = 0, lo = 0, vhi = 0, vlo = 0, fb = 0;

  void SetPointer(int64_t p) {
    lo = static_cast<uint8_t>(p & 0xFF);
    hi = static_cast<uint8_t>((p >> 8) & 0xFF);
  }
  int64_t GetPointer() const { return static_cast<int64_t>(hi) << 8 | lo; }
  void SetArgPointer(int64_t p) {
    vlo = static_cast<uint8_t>(p & 0xFF);
    vhi = static_cast<uint8_t>((p >> 8) & 0xFF);
  }
  int64_t GetArgPointer() const { return static_cast<int64_t>(vhi) << 8 | vlo; }
  uint8_t GetFirstByte() const { return fb; }
  void SetFirstByte(uint8_t b) { fb = b; }
  std::string String() const { return std::to_string(GetPointer()); }
  void WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const;
  void ReadMemory(memory::WordMemory& mem, int slot, int64_t address);
  bool operator==(const FuncPtr5b&) const = default;
};

// The name of a value's type as messages show it: "Float5b", "Integer2b", "StringPtr3b",
// "FuncPtr5b", "string", otherwise the C++ name.
std::string ValueTypeName(const std::any& value);

// The UTF-8 form of one code point; U+FFFD for a surrogate or a value past U+10FFFF.
std::string CodePointText(uint64_t cp);

}  // namespace gq::types
