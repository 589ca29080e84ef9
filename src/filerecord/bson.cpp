#include "filerecord/bson.h"

#include <cstring>
#include <limits>

namespace gq::filerecord::bson {

namespace {

void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetLE(std::string_view s, std::size_t pos, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(s[pos + i])) << (8 * i);
  return v;
}

int32_t GetI32(std::string_view s, std::size_t pos) {
  return static_cast<int32_t>(GetLE(s, pos, 4));
}

}  // namespace

void Writer::Head(Type type, std::string_view key) {
  body_.push_back(static_cast<char>(type));
  body_.append(key);
  body_.push_back('\0');
}

void Writer::String(std::string_view key, std::string_view value) {
  Head(kString, key);
  PutLE(body_, value.size() + 1, 4);
  body_.append(value);
  body_.push_back('\0');
}

void Writer::Bool(std::string_view key, bool value) {
  Head(kBool, key);
  body_.push_back(value ? 1 : 0);
}

void Writer::Int(std::string_view key, int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    Head(kInt32, key);
    PutLE(body_, static_cast<uint64_t>(value), 4);
  } else {
    Int64(key, value);
  }
}

void Writer::Int64(std::string_view key, int64_t value) {
  Head(kInt64, key);
  PutLE(body_, static_cast<uint64_t>(value), 8);
}

void Writer::Binary(std::string_view key, std::string_view bytes) {
  Head(kBinary, key);
  PutLE(body_, bytes.size(), 4);
  body_.push_back('\0');  // generic subtype
  body_.append(bytes);
}

void Writer::DateTime(std::string_view key, int64_t unix_millis) {
  Head(kDateTime, key);
  PutLE(body_, static_cast<uint64_t>(unix_millis), 8);
}

void Writer::ObjectId(std::string_view key, std::string_view twelve_bytes) {
  Head(kObjectId, key);
  std::string id(twelve_bytes.substr(0, 12));
  id.resize(12, '\0');
  body_.append(id);
}

void Writer::Null(std::string_view key) { Head(kNull, key); }

void Writer::Document(std::string_view key, const std::string& document) {
  Head(kDocument, key);
  body_.append(document);
}

void Writer::Array(std::string_view key, const std::string& document) {
  Head(kArray, key);
  body_.append(document);
}

std::string Writer::Finish() const {
  std::string out;
  PutLE(out, body_.size() + 5, 4);
  out.append(body_);
  out.push_back('\0');
  return out;
}

std::vector<Element> Read(std::string_view doc) {
  std::vector<Element> out;
  if (doc.size() < 5) return out;
  const int32_t total = GetI32(doc, 0);
  if (total < 5 || static_cast<std::size_t>(total) > doc.size()) return out;
  doc = doc.substr(0, static_cast<std::size_t>(total) - 1);
  std::size_t pos = 4;
  while (pos < doc.size()) {
    const auto type = static_cast<Type>(static_cast<uint8_t>(doc[pos++]));
    const std::size_t end = doc.find('\0', pos);
    if (end == std::string_view::npos) break;
    const std::string_view key = doc.substr(pos, end - pos);
    pos = end + 1;
    std::size_t len = 0;
    const std::size_t left = doc.size() - pos;
    switch (type) {
      case kDouble:
      case kDateTime:
      case kInt64:
        len = 8;
        break;
      case kInt32:
        len = 4;
        break;
      case kBool:
        len = 1;
        break;
      case kNull:
        len = 0;
        break;
      case kObjectId:
        len = 12;
        break;
      case kString:
        if (left < 4) return out;
        len = 4 + static_cast<std::size_t>(static_cast<uint32_t>(GetI32(doc, pos)));
        break;
      case kBinary:
        if (left < 4) return out;
        len = 5 + static_cast<std::size_t>(static_cast<uint32_t>(GetI32(doc, pos)));
        break;
      case kDocument:
      case kArray:
        if (left < 4) return out;
        len = static_cast<std::size_t>(static_cast<uint32_t>(GetI32(doc, pos)));
        break;
      default:
        return out;
    }
    if (len > left) return out;
    out.push_back(Element{type, key, doc.substr(pos, len)});
    pos += len;
  }
  return out;
}

std::optional<std::string> Element::AsString() const {
  if (Kind != kString || Value.size() < 5) return std::nullopt;
  return std::string(Value.substr(4, Value.size() - 5));
}

std::optional<bool> Element::AsBool() const {
  if (Kind != kBool) return std::nullopt;
  return Value[0] != 0;
}

std::optional<int64_t> Element::AsInt() const {
  switch (Kind) {
    case kInt32:
      return GetI32(Value, 0);
    case kInt64:
      return static_cast<int64_t>(GetLE(Value, 0, 8));
    case kDouble: {
      double d;
      const uint64_t bits = GetLE(Value, 0, 8);
      std::memcpy(&d, &bits, sizeof d);
      if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
      return static_cast<int64_t>(d);
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> Element::AsBinary() const {
  if (Kind != kBinary) return std::nullopt;
  return std::string(Value.substr(5));
}

std::optional<int64_t> Element::AsDateTime() const {
  if (Kind != kDateTime) return std::nullopt;
  return static_cast<int64_t>(GetLE(Value, 0, 8));
}

}  // namespace gq::filerecord::bson
