/*
 * Converts the payload records to and from JSON and to plain text, with one field table per record
 * as the only description of its layout. The macro near the end generates each record's table and
 * its four functions, which pass the table to shared templates that visit the fields in order. For
 * each field, overload resolution on the member's type picks the Write or Read that handles it,
 * with special forms for bytes, floats and 16-bit numbers. Reading reports bad input by throwing;
 * DecodePayload parses the text itself and turns those exceptions into a Status.
 */
#include "core/hardware/servicebus/payloads.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/hardware/servicebus/payload.h"

namespace gq::servicebus {
namespace {

using nlohmann::json;

// The position of a character is its 6-bit value, so encoding indexes this string and decoding
// searches it.
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four 6-bit characters: 1, 2, 3 make 0x010203,
// which splits into 0, 16, 8, 3 and gives "AQID". Empty data gives empty text.
std::string Base64Encode(const Bytes& data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    const unsigned n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += kBase64Alphabet[(n >> 6) & 63];
    out += kBase64Alphabet[n & 63];
  }
  if (const std::size_t rest = data.size() - i; rest > 0) {
    // One or two bytes remain and are placed as if zeros followed them. A single byte 1 gives
    // 0x010000, hence "AQ" and then two padding characters: "AQ==".
    const unsigned n = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Standard alphabet with padding; false for anything else.
bool Base64Decode(std::string_view text, Bytes& out) {
  // On a false return, out may hold the groups decoded so far, not its earlier content.
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      unsigned v = 0;
      if (c == '=') {
        // Padding only in the last group, and only at its end.
        if (i + 4 != text.size() || k < 2) return false;
        ++pad;
      } else {
        // A character after padding, as in "AB=C", is refused.
        if (pad > 0) return false;
        const std::size_t at = kBase64Alphabet.find(c);
        if (at == std::string_view::npos) return false;
        v = static_cast<unsigned>(at);
      }
      // A padding character shifts in six zero bits, so the real bytes stay at the same positions
      // in n whatever the padding.
      n = (n << 6) | v;
    }
    // Each padding character drops one byte from the end: "AQ==" gives n = 0x010000 with pad 2, so
    // only the byte 1 is stored. The casts keep the low eight bits.
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return true;
}

// A 32-bit float as the double its shortest decimal text stands for, so 0.1f is written "0.1".
double FloatNumber(float f) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  // from_chars leaves d untouched when it fails, so the plain widened value is the fallback. For
  // 0.1f that value would be about 0.10000000149.
  double d = f;
  std::from_chars(buf, end, d);
  return d;
}

// Takes the types nlohmann converts by itself; enumerations become their integer values. The plain
// overloads below win for an exact match. Without them Bytes would be written as an array of
// numbers and floats with the extra digits of the widened double.
template <class T>
void Write(json& j, const char* key, const T& value) {
  j[key] = value;
}
void Write(json& j, const char* key, const Bytes& value) { j[key] = Base64Encode(value); }
void Write(json& j, const char* key, float value) { j[key] = FloatNumber(value); }
void Write(json& j, const char* key, const std::vector<float>& value) {
  json list = json::array();
  for (float f : value) list.push_back(FloatNumber(f));
  j[key] = std::move(list);
}

// A missing key and an explicit null both leave the field as it was, which is its default in a
// freshly made record. A value that get_to cannot convert throws a json exception.
template <class T>
void Read(const json& j, const char* key, T& field) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  it->get_to(field);
}
void Read(const json& j, const char* key, Bytes& field) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  // Text that is not a JSON string already throws in get, before any decoding.
  if (!Base64Decode(it->get<std::string>(), field)) {
    throw json::type_error::create(302, std::string("field ") + key + " is not Base64 text", &*it);
  }
}
void Read(const json& j, const char* key, std::uint16_t& field) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  // The type is tested first, so 2.0 is refused as well as text. Unsigned values too big for
  // int64_t turn negative in the conversion and fail the lower bound. Without the range test,
  // 65536 would be cut down to 0.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 0xFFFF) {
    throw json::out_of_range::create(406, std::string("field ") + key + " is not a 16-bit count",
                                     &*it);
  }
  field = static_cast<std::uint16_t>(it->get<std::int64_t>());
}

// find on an array or a number just returns end, so without this check such input would pass as a
// record with every field at its default.
void ExpectObject(const json& j) {
  if (!j.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(),
                                   &j);
  }
}

// One entry of a record's field table: the JSON key, the member, and whether the key is left
// out while the member holds its default (empty text or list, zero number).
template <class R, class T>
struct Field {
  const char* key;
  T R::*member;
  bool omitDefault;
};
template <class R, class T>
constexpr Field<R, T> Key(const char* key, T R::*member) {
  return {key, member, false};
}
// The flag matters only for writing; reading accepts a missing key for either kind of entry.
template <class R, class T>
constexpr Field<R, T> Optional(const char* key, T R::*member) {
  return {key, member, true};
}

template <class R, class T>
void WriteField(json& j, const R& value, const Field<R, T>& field) {
  const T& member = value.*field.member;
  // T{} is the value-initialized member type, so this matches the record's own default only for
  // members that start out empty or zero.
  if (field.omitDefault && member == T{}) return;
  Write(j, field.key, member);
}

// The table drives all three forms, so a key, its member and their order are written once.
template <class R, class Table>
void WriteFields(json& j, const R& value, const Table& table) {
  // Makes j an object before any key is set, so a WebFormRequest with all fields empty becomes {}
  // and not null.
  j = json::object();
  std::apply([&](const auto&... field) { (WriteField(j, value, field), ...); }, table);
}

template <class R, class Table>
void ReadFields(const json& j, R& value, const Table& table) {
  ExpectObject(j);
  // Fields are read in table order, and a throw part way leaves the earlier ones already changed
  // in value.
  std::apply([&](const auto&... field) { (Read(j, field.key, value.*field.member), ...); }, table);
}

// Prints each table entry, including those that JSON would omit, so positions in the text stay
// fixed. Bytes appear here as a list of numbers, not as Base64.
template <class R, class Table>
std::string TextFields(const R& value, const Table& table) {
  std::string out = "{";
  std::apply(
      [&](const auto&... field) {
        // Tracks the first field explicitly; testing whether out has text after the brace would
        // lose the separator after an empty first field.
        bool first = true;
        ((out += (first ? "" : " ") + detail::TextOf(value.*field.member), first = false), ...);
      },
      table);
  return out + "}";
}

template <class Record>
Status DecodeChecked(std::string_view text, Record& value) {
  try {
    // Decodes into a separate record and moves it over only on success, which is what leaves the
    // caller's record unchanged when parsing or a later field fails.
    Record decoded = json::parse(text).get<Record>();
    value = std::move(decoded);
    return {};
  } catch (const json::exception& e) {
    return Fail(std::string("invalid payload: ") + e.what());
  } catch (const std::exception& e) {
    // Other standard exceptions, such as a failed allocation, also come back as an error value.
    return Fail(std::string("invalid payload: ") + e.what());
  }
}

}  // namespace

// Defines a record's field table and the four conversions over it.
#define GQ_SERVICEBUS_FIELDS(Record, ...)                                                         \
  namespace {                                                                                     \
  constexpr auto FieldsOf(const Record*) {                                                        \
    using R = Record;                                                                             \
    return std::tuple{__VA_ARGS__};                                                               \
  }                                                                                               \
  }                                                                                               \
  void to_json(json& j, const Record& record) { WriteFields(j, record, FieldsOf(&record)); }      \
  void from_json(const json& j, Record& record) { ReadFields(j, record, FieldsOf(&record)); }     \
  std::string PayloadText(const Record& record) { return TextFields(record, FieldsOf(&record)); } \
  Status DecodePayload(std::string_view text, Record& record) {                                   \
    return DecodeChecked(text, record);                                                           \
  }

// The pointer given to FieldsOf only selects the overload and is not read; R stands for the record
// inside the table. Entry order is the field order of PayloadText, so moving an entry changes that
// text. Key and member names may differ, as with "src" for SourceBlob. A member without an entry
// is silently absent from JSON and text, so a new member needs one here, and a new record also
// needs its declaration in the header.
GQ_SERVICEBUS_FIELDS(PaddleValues, Key("Paddles", &R::Paddles))
GQ_SERVICEBUS_FIELDS(CameraCommandDetails, Key("Command", &R::Command), Key("Value", &R::Value))
GQ_SERVICEBUS_FIELDS(DiskTargetString, Key("Drive", &R::Drive), Key("Filename", &R::Filename))
GQ_SERVICEBUS_FIELDS(FreezeTrackRequest, Key("name", &R::Name), Key("trackName", &R::TrackName))
GQ_SERVICEBUS_FIELDS(ThawTrackRequest, Key("name", &R::Name), Key("trackName", &R::TrackName))
GQ_SERVICEBUS_FIELDS(JoystickEventData, Key("Stick", &R::Stick), Key("Line", &R::Line))
GQ_SERVICEBUS_FIELDS(LoadLogoDetails, Key("Filename", &R::Filename), Key("Partial", &R::Partial))
GQ_SERVICEBUS_FIELDS(LoginDetails, Key("user", &R::User), Key("token", &R::Token))
GQ_SERVICEBUS_FIELDS(LogoDictionaryData, Key("builtins", &R::Builtins),
                     Key("functions", &R::Functions))
GQ_SERVICEBUS_FIELDS(LogoEditContext, Key("context", &R::Context), Key("buffer", &R::Buffer))
GQ_SERVICEBUS_FIELDS(LogoProcDetails, Key("Name", &R::Name), Key("Turtle", &R::Turtle))
GQ_SERVICEBUS_FIELDS(MouseButtonState, Key("Index", &R::Index), Key("Pressed", &R::Pressed))
GQ_SERVICEBUS_FIELDS(MouseScrollState, Key("DeltaX", &R::DeltaX), Key("DeltaY", &R::DeltaY))
GQ_SERVICEBUS_FIELDS(MousePositionState, Key("X", &R::X), Key("Y", &R::Y), Key("WX0", &R::WX0),
                     Key("WY0", &R::WY0), Key("WX1", &R::WX1), Key("WY1", &R::WY1))
GQ_SERVICEBUS_FIELDS(WebMRequestData, Key("frameCount", &R::FrameCount),
                     Key("frameRate", &R::FrameRate))
GQ_SERVICEBUS_FIELDS(ExportWebGLTextureRequest, Key("name", &R::Name), Key("url", &R::Url),
                     Key("src", &R::SourceBlob))
GQ_SERVICEBUS_FIELDS(LaunchEmulatorTarget, Key("Filename", &R::Filename), Key("Drive", &R::Drive),
                     Key("IsControl", &R::IsControl))
GQ_SERVICEBUS_FIELDS(LoadImageResourceRequest, Key("Name", &R::Name), Key("Data", &R::Data),
                     Key("Mime", &R::Mime))
GQ_SERVICEBUS_FIELDS(LogoErrorDetails, Key("line", &R::Line), Key("column", &R::Column),
                     Key("message", &R::Message))
GQ_SERVICEBUS_FIELDS(NotifyWorkspaceBlobRequest, Key("name", &R::Name),
                     Key("mimeType", &R::MimeType), Key("src", &R::BlobURL))
GQ_SERVICEBUS_FIELDS(TruncateTrackRequest, Key("turtle", &R::Turtle), Key("start", &R::StartIndex),
                     Key("end", &R::EndIndex))
GQ_SERVICEBUS_FIELDS(WebNotesRequest, Key("notes", &R::Notes), Key("origin", &R::Origin),
                     Key("volume", &R::Volume))
GQ_SERVICEBUS_FIELDS(FileDownloadDetails, Key("Name", &R::Name), Key("MimeType", &R::MimeType),
                     Key("Data", &R::Data), Key("Action", &R::Action))
GQ_SERVICEBUS_FIELDS(KeyEventData, Key("Key", &R::Key), Key("ScanCode", &R::ScanCode),
                     Key("Action", &R::Action), Key("Modifier", &R::Modifier))
GQ_SERVICEBUS_FIELDS(LogoProcErrorDetails, Key("turtle", &R::Turtle), Key("proc", &R::Proc),
                     Key("line", &R::Line), Key("error", &R::Error))
GQ_SERVICEBUS_FIELDS(NearMissile, Key("Turtle", &R::Turtle), Key("Distance", &R::Distance),
                     Key("Missile", &R::Missile), Key("Class", &R::Class))
GQ_SERVICEBUS_FIELDS(WebFormRequest, Optional("requestId", &R::RequestId),
                     Optional("prompt", &R::Prompt), Optional("labels", &R::Labels),
                     Optional("options", &R::Options))
GQ_SERVICEBUS_FIELDS(WebToneRequest, Key("freq", &R::Freq), Key("duration", &R::Duration),
                     Key("waveform", &R::Waveform), Key("volume", &R::Volume))
GQ_SERVICEBUS_FIELDS(GamePadEventData, Key("Type", &R::Type), Key("ID", &R::ID),
                     Key("Index", &R::Index), Key("Value", &R::Value), Key("Pressed", &R::Pressed))
GQ_SERVICEBUS_FIELDS(VisibleBoundsRequest, Key("x0", &R::X0), Key("y0", &R::Y0), Key("x1", &R::X1),
                     Key("y1", &R::Y1), Key("name", &R::Name))
GQ_SERVICEBUS_FIELDS(DotMessage, Key("turtle", &R::Name), Key("cmd", &R::Command),
                     Optional("key", &R::Key), Key("dot", &R::Dot), Optional("col", &R::Color),
                     Optional("size", &R::Size))
GQ_SERVICEBUS_FIELDS(PlayOggRequest, Key("loop", &R::Loop), Key("data", &R::Data),
                     Key("mimetype", &R::Type), Key("volume", &R::Volume),
                     Key("origin", &R::Origin), Key("isMusic", &R::IsMusic))

#undef GQ_SERVICEBUS_FIELDS

}  // namespace gq::servicebus
