#pragma once
// A compact JSON writer for the scene documents the world writes: no spaces, keys in the order
// they are written, numbers in the shortest text that reads back to the same value at the given
// precision, texts with HTML-safe escapes.
//
// Number form: plain decimals for magnitudes from 1e-6 up to (not including) 1e21, exponent form
// outside that range with a signed exponent without leading zeros ("1e-7", "1e+21"). A number
// that is not finite is not written: the writer keeps the first such failure and Finish reports it.
//
// Texts: '"' and '\' are escaped, "\n", "\r" and "\t" by name, other control characters, "<",
// ">", "&", U+2028 and U+2029 as \u escapes; every byte that does not start a valid UTF-8
// sequence becomes \ufffd.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);

  void String(std::string_view s);
  void Bool(bool b);
  void Null();
  void Int(int64_t v);
  void Uint(uint64_t v);
  // Shortest text at double precision.
  void Double(double v);
  // Shortest text at single precision.
  void Float(float v);

  // A list of numbers, or null when the list is absent.
  void Floats(const std::vector<float>* list);
  void Doubles(const double* values, size_t n);

  // The document, or the first failure met while writing it.
  Result<std::string> Finish() &&;
  bool Failed() const { return failure_.has_value(); }

 private:
  void Separate();
  void Fail(std::string message);

  std::string out_;
  // One entry per open object or array: whether a value was written in it yet.
  std::vector<bool> hasItem_;
  bool afterKey_ = false;
  std::optional<Error> failure_;
};

// The text the writer writes for a number, or none when the number is not finite.
std::optional<std::string> JsonNumber(double v);
std::optional<std::string> JsonNumber(float v);
// The escaped text, quotes included: the one quoter of JSON texts.
std::string JsonQuote(std::string_view s);
// Appends JsonQuote(s) to out.
void AppendJsonQuote(std::string& out, std::string_view s);

}  // namespace gq::types
