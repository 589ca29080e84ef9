/*
 * Builds a JSON document by appending to one string, while a stack of flags decides where commas
 * go. Methods that write a value call Separate first, then append their text; strings and keys go
 * through AppendJsonQuote, floating-point numbers through JsonNumberText. Key leaves afterKey_ set
 * so that the value following it gets no comma. A number that is not finite puts a 0 in the text
 * and records a failure, which Finish returns in place of the document.
 */
#include "core/types/json_writer.h"

#include <charconv>
#include <cmath>

namespace gq::types {
namespace {

template <class F>
std::optional<std::string> JsonNumberText(F v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Zero lies below the 1e-6 limit and would otherwise take the exponent form. signbit is needed
  // because -0 compares equal to 0.
  if (v == 0) return std::signbit(v) ? std::string("-0") : std::string("0");
  char buf[64];
  const F a = std::fabs(v);
  // The limits are cast to F because 1e-6f, widened to double, is slightly below 1e-6 and would
  // wrongly fall into the exponent form.
  const bool exponent = a < static_cast<F>(1e-6) || a >= static_cast<F>(1e21);
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, v,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  std::string s(buf, end);
  if (exponent) {
    // "1e-07" -> "1e-7": the exponent keeps its sign and loses leading zeros.
    const size_t e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size()) {
      // Steps over the 'e' and its sign. The loop leaves at least one digit, and "1e+21" passes
      // unchanged.
      size_t digits = e + 2;
      while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
  }
  return s;
}

const char kJsonHex[] = "0123456789abcdef";

void AppendJsonEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kJsonHex[(code >> 12) & 0xF];
  out += kJsonHex[(code >> 8) & 0xF];
  out += kJsonHex[(code >> 4) & 0xF];
  out += kJsonHex[code & 0xF];
}

bool IsUtf8Cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  // b reads without a bounds check, so i must be inside s and left is tested before any later byte
  // is read.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const size_t left = s.size() - i;
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && IsUtf8Cont(b(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    // After E0, a second byte below A0 would encode a value that fits in two bytes.
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    return b(1) >= lo && b(1) <= hi && IsUtf8Cont(b(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return b(1) >= lo && b(1) <= hi && IsUtf8Cont(b(2)) && IsUtf8Cont(b(3)) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::optional<std::string> JsonNumber(double v) { return JsonNumberText(v); }
std::optional<std::string> JsonNumber(float v) { return JsonNumberText(v); }

std::string JsonQuote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJsonQuote(out, s);
  return out;
}

void AppendJsonQuote(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and pass the ASCII test
    // below.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          AppendJsonEscape(out, c);
          break;
        default:
          if (c < 0x20) {
            AppendJsonEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\ufffd";
      // Skips one byte only, so the next is tried as a start of its own.
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in some readers of embedded JSON.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // The mask accepts A8 and A9, and the low bit picks between them: A9 gives 0x2029.
      AppendJsonEscape(out, 0x2028u | (static_cast<unsigned char>(s[i + 2]) & 1u));
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

void JsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At top level the stack is empty and no comma is written.
  if (!hasItem_.empty()) {
    if (hasItem_.back()) out_ += ',';
    hasItem_.back() = true;
  }
}

void JsonWriter::Fail(std::string message) {
  if (!failure_) failure_ = Error{std::move(message)};
}

void JsonWriter::BeginObject() {
  Separate();
  out_ += '{';
  hasItem_.push_back(false);
}

void JsonWriter::EndObject() {
  out_ += '}';
  // The outer container's flag is current again; BeginObject already set it, so the next sibling
  // gets a comma.
  if (!hasItem_.empty()) hasItem_.pop_back();
}

void JsonWriter::BeginArray() {
  Separate();
  out_ += '[';
  hasItem_.push_back(false);
}

void JsonWriter::EndArray() {
  out_ += ']';
  if (!hasItem_.empty()) hasItem_.pop_back();
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonQuote(out_, key);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::String(std::string_view s) {
  Separate();
  AppendJsonQuote(out_, s);
}

void JsonWriter::Bool(bool b) {
  Separate();
  out_ += b ? "true" : "false";
}

void JsonWriter::Null() {
  Separate();
  out_ += "null";
}

void JsonWriter::Int(int64_t v) {
  Separate();
  // The longest text of either 64-bit type has 20 characters, so the conversion cannot run out of
  // room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void JsonWriter::Uint(uint64_t v) {
  Separate();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void JsonWriter::Double(double v) {
  Separate();
  if (auto s = JsonNumberText(v)) {
    out_ += *s;
  } else {
    // The placeholder keeps later separators in step, and writing can go on until Finish reports
    // the failure.
    out_ += '0';
    Fail(std::string("json: unsupported value: ") + (std::isnan(v) ? "NaN"
                                                     : v > 0       ? "+Inf"
                                                                   : "-Inf"));
  }
}

void JsonWriter::Float(float v) {
  Separate();
  if (auto s = JsonNumberText(v)) {
    out_ += *s;
  } else {
    out_ += '0';
    Fail(std::string("json: unsupported value: ") + (std::isnan(v) ? "NaN"
                                                     : v > 0       ? "+Inf"
                                                                   : "-Inf"));
  }
}

void JsonWriter::Floats(const std::vector<float>* list) {
  if (!list) {
    Null();
    return;
  }
  BeginArray();
  for (float f : *list) Float(f);
  EndArray();
}

void JsonWriter::Doubles(const double* values, size_t n) {
  BeginArray();
  for (size_t i = 0; i < n; ++i) Double(values[i]);
  EndArray();
}

// Uses up the writer, since the text is moved out. Callers close their containers first, because
// the text is returned as it stands.
Result<std::string> JsonWriter::Finish() && {
  if (failure_) return std::unexpected(*failure_);
  return std::move(out_);
}

}  // namespace gq::types
