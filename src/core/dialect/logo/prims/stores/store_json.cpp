/*
 * Converts between the stores' text maps and JSON bytes. Decoding runs the nlohmann SAX parser
 * with a handler that puts each text straight into a map; a handler method that returns false ends
 * the parse, and the message it left becomes the error. The map is moved out only after the whole
 * input parsed, so a caller never gets part of a file. Encoding walks the sorted maps, so equal
 * maps give equal bytes.
 */
#include "core/dialect/logo/prims/stores/store_json.h"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/types/json_writer.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

using nlohmann::json;

// Builds the maps from the reader's events; `levels` is 1 for an object of texts, 2 for an
// object of objects of texts.
class SjReader : public nlohmann::json_sax<json> {
 public:
  // One reader serves one parse, since depth, entry count and maps are never reset.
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
    // With two levels, {"r":"x"} brings a text at depth 1 and is refused here.
    if (depth_ != levels_) return Wrong("text");
    // Counted before storing, so a repeated key uses up the cap too, although its later text
    // replaces the earlier one.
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
      // key_ still holds the record's key at this point; the first inner key will overwrite it. A
      // repeated record key adds to the record already there.
      outer_ = key_;
      two_.try_emplace(outer_);  // an empty record is still a record
    }
    return true;
  }
  bool key(string_t& k) override {
    // Inner keys are variable names and keep their case.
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
      // With one level, {"a":1} gives: json: cannot read number for "a": expected a text.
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
  // The recorded message comes first because it names the cause; the general one below covers a
  // stop that left none.
  if (reader.Failure()) return Fail(*reader.Failure());
  if (!ok) return Fail("json: the file does not hold an object");
  return {};
}

}  // namespace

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
    types::AppendJsonQuote(out, key);
    out += ':';
    types::AppendJsonQuote(out, value);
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
    types::AppendJsonQuote(out, key);
    out += ':';
    // An empty inner map gives {}, which start_object turns back into an empty record.
    out += EncodeTextObject(inner);
  }
  out += '}';
  return out;
}

}  // namespace gq::logo
