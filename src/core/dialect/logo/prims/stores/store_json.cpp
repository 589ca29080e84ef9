#include "core/dialect/logo/prims/stores/store_json.h"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

using nlohmann::json;

// The length of the valid UTF-8 sequence at s[i], or 0 when the byte there starts none.
size_t SjUtf8At(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

// Builds the maps from the reader's events; `levels` is 1 for an object of texts, 2 for an
// object of objects of texts.
class SjReader : public nlohmann::json_sax<json> {
 public:
  SjReader(int levels, bool lowerKeys, size_t maxEntries)
      : levels_(levels), lower_(lowerKeys), max_(maxEntries) {}

  bool null() override { return Wrong("null"); }
  bool boolean(bool) override { return Wrong("boolean"); }
  bool number_integer(number_integer_t) override { return Wrong("number"); }
  bool number_unsigned(number_unsigned_t) override { return Wrong("number"); }
  bool number_float(number_float_t, const string_t&) override { return Wrong("number"); }
  bool binary(binary_t&) override { return Wrong("binary value"); }
  bool start_array(std::size_t) override { return Wrong("array"); }
  bool end_array() override { return false; }

  bool string(string_t& value) override {
    if (depth_ != levels_) return Wrong("text");
    if (++entries_ > max_) {
      error_ = fmt::format("json: the file holds more than {} entries", max_);
      return false;
    }
    if (levels_ == 1) {
      one_[key_] = std::move(value);
    } else {
      two_[outer_][key_] = std::move(value);
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ >= levels_) return Wrong("object");
    ++depth_;
    if (depth_ == 2) {
      outer_ = key_;
      two_.try_emplace(outer_);  // an empty record is still a record
    }
    return true;
  }
  bool key(string_t& k) override {
    key_ = (lower_ && depth_ == 1) ? types::LowerCase(k) : std::move(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  const std::optional<std::string>& Failure() const { return error_; }
  TextMap& One() { return one_; }
  TextMap2& Two() { return two_; }

 private:
  bool Wrong(const char* what) {
    if (depth_ == 0) {
      error_ = "json: the file does not hold an object";
    } else {
      error_ = fmt::format("json: cannot read {} for \"{}\": expected {}", what, key_,
                           depth_ < levels_ ? "an object" : "a text");
    }
    return false;
  }

  int levels_;
  bool lower_;
  size_t max_;
  int depth_ = 0;
  size_t entries_ = 0;
  std::string key_, outer_;
  TextMap one_;
  TextMap2 two_;
  std::optional<std::string> error_;
};

Result<void> SjRun(std::string_view bytes, SjReader& reader) {
  const bool ok = json::sax_parse(bytes.begin(), bytes.end(), &reader);
  if (reader.Failure()) return Fail(*reader.Failure());
  if (!ok) return Fail("json: the file does not hold an object");
  return {};
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t n = SjUtf8At(text, i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      // U+2028 and U+2029 end lines in some readers.
      if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
        out += (static_cast<unsigned char>(text[i + 2]) == 0xA8) ? "\\u2028" : "\\u2029";
      } else {
        out.append(text, i, n);
      }
      i += n;
      continue;
    }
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
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

Result<TextMap> DecodeTextObject(std::string_view bytes, bool lowerKeys, size_t maxEntries) {
  SjReader reader(1, lowerKeys, maxEntries);
  if (auto ok = SjRun(bytes, reader); !ok) return std::unexpected(ok.error());
  return std::move(reader.One());
}

Result<TextMap2> DecodeTextObject2(std::string_view bytes, bool lowerKeys, size_t maxEntries) {
  SjReader reader(2, lowerKeys, maxEntries);
  if (auto ok = SjRun(bytes, reader); !ok) return std::unexpected(ok.error());
  return std::move(reader.Two());
}

std::string EncodeTextObject(const TextMap& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, value);
  }
  out += '}';
  return out;
}

std::string EncodeTextObject2(const TextMap2& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, inner] : map) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, key);
    out += ':';
    out += EncodeTextObject(inner);
  }
  out += '}';
  return out;
}

}  // namespace gq::logo
