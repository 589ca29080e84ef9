#pragma once
// A small codec for BSON documents: a writer that appends elements, and a reader that walks the
// elements of one document. Only the element types the records use are understood; a reader stops
// at the first malformed element.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gq::filerecord::bson {

enum Type : uint8_t {
  kDouble = 0x01,
  kString = 0x02,
  kDocument = 0x03,
  kArray = 0x04,
  kBinary = 0x05,
  kObjectId = 0x07,
  kBool = 0x08,
  kDateTime = 0x09,
  kNull = 0x0A,
  kInt32 = 0x10,
  kInt64 = 0x12,
};

class Writer {
 public:
  void String(std::string_view key, std::string_view value);
  void Bool(std::string_view key, bool value);
  // 32 bits when the value fits, else 64.
  void Int(std::string_view key, int64_t value);
  void Int64(std::string_view key, int64_t value);
  void Binary(std::string_view key, std::string_view bytes);
  void DateTime(std::string_view key, int64_t unix_millis);
  void ObjectId(std::string_view key, std::string_view twelve_bytes);
  void Null(std::string_view key);
  void Document(std::string_view key, const std::string& document);
  void Array(std::string_view key, const std::string& document);
  // The finished document: length, elements, terminator.
  std::string Finish() const;

 private:
  void Head(Type type, std::string_view key);
  std::string body_;
};

struct Element {
  Type Kind;
  std::string_view Key;
  std::string_view Value;  // the raw value bytes

  std::optional<std::string> AsString() const;
  std::optional<bool> AsBool() const;
  std::optional<int64_t> AsInt() const;
  std::optional<std::string> AsBinary() const;
  std::optional<int64_t> AsDateTime() const;
};

// The elements of a document, in order, up to the first malformed one.
std::vector<Element> Read(std::string_view document);

}  // namespace gq::filerecord::bson
