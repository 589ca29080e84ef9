#include "core/hardware/servicebus/payloads.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string_view>

#include "core/hardware/servicebus/payload.h"

namespace gq::servicebus {
namespace {

using nlohmann::json;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const Bytes& data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += kBase64Alphabet[(n >> 6) & 63];
    out += kBase64Alphabet[n & 63];
  }
  if (const std::size_t rest = data.size() - i; rest > 0) {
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
        if (pad > 0) return false;
        const std::size_t at = kBase64Alphabet.find(c);
        if (at == std::string_view::npos) return false;
        v = static_cast<unsigned>(at);
      }
      n = (n << 6) | v;
    }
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
  double d = f;
  std::from_chars(buf, end, d);
  return d;
}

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

template <class T>
void Read(const json& j, const char* key, T& field) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  it->get_to(field);
}
void Read(const json& j, const char* key, Bytes& field) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!Base64Decode(it->get<std::string>(), field)) {
    throw json::type_error::create(302, std::string("field ") + key + " is not Base64 text",
                                   &*it);
  }
}
void Read(const json& j, const char* key, std::uint16_t& field) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
      it->get<std::int64_t>() > 0xFFFF) {
    throw json::out_of_range::create(406, std::string("field ") + key + " is not a 16-bit count",
                                     &*it);
  }
  field = static_cast<std::uint16_t>(it->get<std::int64_t>());
}

void ExpectObject(const json& j) {
  if (!j.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(),
                                   &j);
  }
}

template <class... F>
std::string Fields(const F&... fields) {
  std::string out = "{";
  bool first = true;
  ((out += (first ? "" : " ") + detail::TextOf(fields), first = false), ...);
  return out + "}";
}

}  // namespace

void to_json(json& j, const PaddleValues& v) {
  j = json::object();
  Write(j, "Paddles", v.Paddles);
}
void from_json(const json& j, PaddleValues& v) {
  ExpectObject(j);
  Read(j, "Paddles", v.Paddles);
}
std::string PayloadText(const PaddleValues& v) { return Fields(v.Paddles); }

void to_json(json& j, const CameraCommandDetails& v) {
  j = json::object();
  Write(j, "Command", v.Command);
  Write(j, "Value", v.Value);
}
void from_json(const json& j, CameraCommandDetails& v) {
  ExpectObject(j);
  Read(j, "Command", v.Command);
  Read(j, "Value", v.Value);
}
std::string PayloadText(const CameraCommandDetails& v) { return Fields(v.Command, v.Value); }

void to_json(json& j, const DiskTargetString& v) {
  j = json::object();
  Write(j, "Drive", v.Drive);
  Write(j, "Filename", v.Filename);
}
void from_json(const json& j, DiskTargetString& v) {
  ExpectObject(j);
  Read(j, "Drive", v.Drive);
  Read(j, "Filename", v.Filename);
}
std::string PayloadText(const DiskTargetString& v) { return Fields(v.Drive, v.Filename); }

void to_json(json& j, const FreezeTrackRequest& v) {
  j = json::object();
  Write(j, "name", v.Name);
  Write(j, "trackName", v.TrackName);
}
void from_json(const json& j, FreezeTrackRequest& v) {
  ExpectObject(j);
  Read(j, "name", v.Name);
  Read(j, "trackName", v.TrackName);
}
std::string PayloadText(const FreezeTrackRequest& v) { return Fields(v.Name, v.TrackName); }

void to_json(json& j, const ThawTrackRequest& v) {
  j = json::object();
  Write(j, "name", v.Name);
  Write(j, "trackName", v.TrackName);
}
void from_json(const json& j, ThawTrackRequest& v) {
  ExpectObject(j);
  Read(j, "name", v.Name);
  Read(j, "trackName", v.TrackName);
}
std::string PayloadText(const ThawTrackRequest& v) { return Fields(v.Name, v.TrackName); }

void to_json(json& j, const JoystickEventData& v) {
  j = json::object();
  Write(j, "Stick", v.Stick);
  Write(j, "Line", v.Line);
}
void from_json(const json& j, JoystickEventData& v) {
  ExpectObject(j);
  Read(j, "Stick", v.Stick);
  Read(j, "Line", v.Line);
}
std::string PayloadText(const JoystickEventData& v) { return Fields(v.Stick, v.Line); }

void to_json(json& j, const LoadLogoDetails& v) {
  j = json::object();
  Write(j, "Filename", v.Filename);
  Write(j, "Partial", v.Partial);
}
void from_json(const json& j, LoadLogoDetails& v) {
  ExpectObject(j);
  Read(j, "Filename", v.Filename);
  Read(j, "Partial", v.Partial);
}
std::string PayloadText(const LoadLogoDetails& v) { return Fields(v.Filename, v.Partial); }

void to_json(json& j, const LoginDetails& v) {
  j = json::object();
  Write(j, "user", v.User);
  Write(j, "token", v.Token);
}
void from_json(const json& j, LoginDetails& v) {
  ExpectObject(j);
  Read(j, "user", v.User);
  Read(j, "token", v.Token);
}
std::string PayloadText(const LoginDetails& v) { return Fields(v.User, v.Token); }

void to_json(json& j, const LogoDictionaryData& v) {
  j = json::object();
  Write(j, "builtins", v.Builtins);
  Write(j, "functions", v.Functions);
}
void from_json(const json& j, LogoDictionaryData& v) {
  ExpectObject(j);
  Read(j, "builtins", v.Builtins);
  Read(j, "functions", v.Functions);
}
std::string PayloadText(const LogoDictionaryData& v) { return Fields(v.Builtins, v.Functions); }

void to_json(json& j, const LogoEditContext& v) {
  j = json::object();
  Write(j, "context", v.Context);
  Write(j, "buffer", v.Buffer);
}
void from_json(const json& j, LogoEditContext& v) {
  ExpectObject(j);
  Read(j, "context", v.Context);
  Read(j, "buffer", v.Buffer);
}
std::string PayloadText(const LogoEditContext& v) { return Fields(v.Context, v.Buffer); }

void to_json(json& j, const LogoProcDetails& v) {
  j = json::object();
  Write(j, "Name", v.Name);
  Write(j, "Turtle", v.Turtle);
}
void from_json(const json& j, LogoProcDetails& v) {
  ExpectObject(j);
  Read(j, "Name", v.Name);
  Read(j, "Turtle", v.Turtle);
}
std::string PayloadText(const LogoProcDetails& v) { return Fields(v.Name, v.Turtle); }

void to_json(json& j, const MouseButtonState& v) {
  j = json::object();
  Write(j, "Index", v.Index);
  Write(j, "Pressed", v.Pressed);
}
void from_json(const json& j, MouseButtonState& v) {
  ExpectObject(j);
  Read(j, "Index", v.Index);
  Read(j, "Pressed", v.Pressed);
}
std::string PayloadText(const MouseButtonState& v) { return Fields(v.Index, v.Pressed); }

void to_json(json& j, const MouseScrollState& v) {
  j = json::object();
  Write(j, "DeltaX", v.DeltaX);
  Write(j, "DeltaY", v.DeltaY);
}
void from_json(const json& j, MouseScrollState& v) {
  ExpectObject(j);
  Read(j, "DeltaX", v.DeltaX);
  Read(j, "DeltaY", v.DeltaY);
}
std::string PayloadText(const MouseScrollState& v) { return Fields(v.DeltaX, v.DeltaY); }

void to_json(json& j, const MousePositionState& v) {
  j = json::object();
  Write(j, "X", v.X);
  Write(j, "Y", v.Y);
  Write(j, "WX0", v.WX0);
  Write(j, "WY0", v.WY0);
  Write(j, "WX1", v.WX1);
  Write(j, "WY1", v.WY1);
}
void from_json(const json& j, MousePositionState& v) {
  ExpectObject(j);
  Read(j, "X", v.X);
  Read(j, "Y", v.Y);
  Read(j, "WX0", v.WX0);
  Read(j, "WY0", v.WY0);
  Read(j, "WX1", v.WX1);
  Read(j, "WY1", v.WY1);
}
std::string PayloadText(const MousePositionState& v) {
  return Fields(v.X, v.Y, v.WX0, v.WY0, v.WX1, v.WY1);
}

void to_json(json& j, const WebMRequestData& v) {
  j = json::object();
  Write(j, "frameCount", v.FrameCount);
  Write(j, "frameRate", v.FrameRate);
}
void from_json(const json& j, WebMRequestData& v) {
  ExpectObject(j);
  Read(j, "frameCount", v.FrameCount);
  Read(j, "frameRate", v.FrameRate);
}
std::string PayloadText(const WebMRequestData& v) { return Fields(v.FrameCount, v.FrameRate); }

void to_json(json& j, const ExportWebGLTextureRequest& v) {
  j = json::object();
  Write(j, "name", v.Name);
  Write(j, "url", v.Url);
  Write(j, "src", v.SourceBlob);
}
void from_json(const json& j, ExportWebGLTextureRequest& v) {
  ExpectObject(j);
  Read(j, "name", v.Name);
  Read(j, "url", v.Url);
  Read(j, "src", v.SourceBlob);
}
std::string PayloadText(const ExportWebGLTextureRequest& v) {
  return Fields(v.Name, v.Url, v.SourceBlob);
}

void to_json(json& j, const LaunchEmulatorTarget& v) {
  j = json::object();
  Write(j, "Filename", v.Filename);
  Write(j, "Drive", v.Drive);
  Write(j, "IsControl", v.IsControl);
}
void from_json(const json& j, LaunchEmulatorTarget& v) {
  ExpectObject(j);
  Read(j, "Filename", v.Filename);
  Read(j, "Drive", v.Drive);
  Read(j, "IsControl", v.IsControl);
}
std::string PayloadText(const LaunchEmulatorTarget& v) {
  return Fields(v.Filename, v.Drive, v.IsControl);
}

void to_json(json& j, const LoadImageResourceRequest& v) {
  j = json::object();
  Write(j, "Name", v.Name);
  Write(j, "Data", v.Data);
  Write(j, "Mime", v.Mime);
}
void from_json(const json& j, LoadImageResourceRequest& v) {
  ExpectObject(j);
  Read(j, "Name", v.Name);
  Read(j, "Data", v.Data);
  Read(j, "Mime", v.Mime);
}
std::string PayloadText(const LoadImageResourceRequest& v) {
  return Fields(v.Name, v.Data, v.Mime);
}

void to_json(json& j, const LogoErrorDetails& v) {
  j = json::object();
  Write(j, "line", v.Line);
  Write(j, "column", v.Column);
  Write(j, "message", v.Message);
}
void from_json(const json& j, LogoErrorDetails& v) {
  ExpectObject(j);
  Read(j, "line", v.Line);
  Read(j, "column", v.Column);
  Read(j, "message", v.Message);
}
std::string PayloadText(const LogoErrorDetails& v) {
  return Fields(v.Line, v.Column, v.Message);
}

void to_json(json& j, const NotifyWorkspaceBlobRequest& v) {
  j = json::object();
  Write(j, "name", v.Name);
  Write(j, "mimeType", v.MimeType);
  Write(j, "src", v.BlobURL);
}
void from_json(const json& j, NotifyWorkspaceBlobRequest& v) {
  ExpectObject(j);
  Read(j, "name", v.Name);
  Read(j, "mimeType", v.MimeType);
  Read(j, "src", v.BlobURL);
}
std::string PayloadText(const NotifyWorkspaceBlobRequest& v) {
  return Fields(v.Name, v.MimeType, v.BlobURL);
}

void to_json(json& j, const TruncateTrackRequest& v) {
  j = json::object();
  Write(j, "turtle", v.Turtle);
  Write(j, "start", v.StartIndex);
  Write(j, "end", v.EndIndex);
}
void from_json(const json& j, TruncateTrackRequest& v) {
  ExpectObject(j);
  Read(j, "turtle", v.Turtle);
  Read(j, "start", v.StartIndex);
  Read(j, "end", v.EndIndex);
}
std::string PayloadText(const TruncateTrackRequest& v) {
  return Fields(v.Turtle, v.StartIndex, v.EndIndex);
}

void to_json(json& j, const WebNotesRequest& v) {
  j = json::object();
  Write(j, "notes", v.Notes);
  Write(j, "origin", v.Origin);
  Write(j, "volume", v.Volume);
}
void from_json(const json& j, WebNotesRequest& v) {
  ExpectObject(j);
  Read(j, "notes", v.Notes);
  Read(j, "origin", v.Origin);
  Read(j, "volume", v.Volume);
}
std::string PayloadText(const WebNotesRequest& v) { return Fields(v.Notes, v.Origin, v.Volume); }

void to_json(json& j, const FileDownloadDetails& v) {
  j = json::object();
  Write(j, "Name", v.Name);
  Write(j, "MimeType", v.MimeType);
  Write(j, "Data", v.Data);
  Write(j, "Action", v.Action);
}
void from_json(const json& j, FileDownloadDetails& v) {
  ExpectObject(j);
  Read(j, "Name", v.Name);
  Read(j, "MimeType", v.MimeType);
  Read(j, "Data", v.Data);
  Read(j, "Action", v.Action);
}
std::string PayloadText(const FileDownloadDetails& v) {
  return Fields(v.Name, v.MimeType, v.Data, v.Action);
}

void to_json(json& j, const KeyEventData& v) {
  j = json::object();
  Write(j, "Key", v.Key);
  Write(j, "ScanCode", v.ScanCode);
  Write(j, "Action", v.Action);
  Write(j, "Modifier", v.Modifier);
}
void from_json(const json& j, KeyEventData& v) {
  ExpectObject(j);
  Read(j, "Key", v.Key);
  Read(j, "ScanCode", v.ScanCode);
  Read(j, "Action", v.Action);
  Read(j, "Modifier", v.Modifier);
}
std::string PayloadText(const KeyEventData& v) {
  return Fields(v.Key, v.ScanCode, v.Action, v.Modifier);
}

void to_json(json& j, const LogoProcErrorDetails& v) {
  j = json::object();
  Write(j, "turtle", v.Turtle);
  Write(j, "proc", v.Proc);
  Write(j, "line", v.Line);
  Write(j, "error", v.Error);
}
void from_json(const json& j, LogoProcErrorDetails& v) {
  ExpectObject(j);
  Read(j, "turtle", v.Turtle);
  Read(j, "proc", v.Proc);
  Read(j, "line", v.Line);
  Read(j, "error", v.Error);
}
std::string PayloadText(const LogoProcErrorDetails& v) {
  return Fields(v.Turtle, v.Proc, v.Line, v.Error);
}

void to_json(json& j, const NearMissile& v) {
  j = json::object();
  Write(j, "Turtle", v.Turtle);
  Write(j, "Distance", v.Distance);
  Write(j, "Missile", v.Missile);
  Write(j, "Class", v.Class);
}
void from_json(const json& j, NearMissile& v) {
  ExpectObject(j);
  Read(j, "Turtle", v.Turtle);
  Read(j, "Distance", v.Distance);
  Read(j, "Missile", v.Missile);
  Read(j, "Class", v.Class);
}
std::string PayloadText(const NearMissile& v) {
  return Fields(v.Turtle, v.Distance, v.Missile, v.Class);
}

void to_json(json& j, const WebFormRequest& v) {
  j = json::object();
  if (!v.RequestId.empty()) Write(j, "requestId", v.RequestId);
  if (!v.Prompt.empty()) Write(j, "prompt", v.Prompt);
  if (!v.Labels.empty()) Write(j, "labels", v.Labels);
  if (!v.Options.empty()) Write(j, "options", v.Options);
}
void from_json(const json& j, WebFormRequest& v) {
  ExpectObject(j);
  Read(j, "requestId", v.RequestId);
  Read(j, "prompt", v.Prompt);
  Read(j, "labels", v.Labels);
  Read(j, "options", v.Options);
}
std::string PayloadText(const WebFormRequest& v) {
  return Fields(v.RequestId, v.Prompt, v.Labels, v.Options);
}

void to_json(json& j, const WebToneRequest& v) {
  j = json::object();
  Write(j, "freq", v.Freq);
  Write(j, "duration", v.Duration);
  Write(j, "waveform", v.Waveform);
  Write(j, "volume", v.Volume);
}
void from_json(const json& j, WebToneRequest& v) {
  ExpectObject(j);
  Read(j, "freq", v.Freq);
  Read(j, "duration", v.Duration);
  Read(j, "waveform", v.Waveform);
  Read(j, "volume", v.Volume);
}
std::string PayloadText(const WebToneRequest& v) {
  return Fields(v.Freq, v.Duration, v.Waveform, v.Volume);
}

void to_json(json& j, const GamePadEventData& v) {
  j = json::object();
  Write(j, "Type", v.Type);
  Write(j, "ID", v.ID);
  Write(j, "Index", v.Index);
  Write(j, "Value", v.Value);
  Write(j, "Pressed", v.Pressed);
}
void from_json(const json& j, GamePadEventData& v) {
  ExpectObject(j);
  Read(j, "Type", v.Type);
  Read(j, "ID", v.ID);
  Read(j, "Index", v.Index);
  Read(j, "Value", v.Value);
  Read(j, "Pressed", v.Pressed);
}
std::string PayloadText(const GamePadEventData& v) {
  return Fields(v.Type, v.ID, v.Index, v.Value, v.Pressed);
}

void to_json(json& j, const VisibleBoundsRequest& v) {
  j = json::object();
  Write(j, "x0", v.X0);
  Write(j, "y0", v.Y0);
  Write(j, "x1", v.X1);
  Write(j, "y1", v.Y1);
  Write(j, "name", v.Name);
}
void from_json(const json& j, VisibleBoundsRequest& v) {
  ExpectObject(j);
  Read(j, "x0", v.X0);
  Read(j, "y0", v.Y0);
  Read(j, "x1", v.X1);
  Read(j, "y1", v.Y1);
  Read(j, "name", v.Name);
}
std::string PayloadText(const VisibleBoundsRequest& v) {
  return Fields(v.X0, v.Y0, v.X1, v.Y1, v.Name);
}

void to_json(json& j, const DotMessage& v) {
  j = json::object();
  Write(j, "turtle", v.Name);
  Write(j, "cmd", v.Command);
  if (!v.Key.empty()) Write(j, "key", v.Key);
  Write(j, "dot", v.Dot);
  if (!v.Color.empty()) Write(j, "col", v.Color);
  if (v.Size != 0) Write(j, "size", v.Size);
}
void from_json(const json& j, DotMessage& v) {
  ExpectObject(j);
  Read(j, "turtle", v.Name);
  Read(j, "cmd", v.Command);
  Read(j, "key", v.Key);
  Read(j, "dot", v.Dot);
  Read(j, "col", v.Color);
  Read(j, "size", v.Size);
}
std::string PayloadText(const DotMessage& v) {
  return Fields(v.Name, v.Command, v.Key, v.Dot, v.Color, v.Size);
}

void to_json(json& j, const PlayOggRequest& v) {
  j = json::object();
  Write(j, "loop", v.Loop);
  Write(j, "data", v.Data);
  Write(j, "mimetype", v.Type);
  Write(j, "volume", v.Volume);
  Write(j, "origin", v.Origin);
  Write(j, "isMusic", v.IsMusic);
}
void from_json(const json& j, PlayOggRequest& v) {
  ExpectObject(j);
  Read(j, "loop", v.Loop);
  Read(j, "data", v.Data);
  Read(j, "mimetype", v.Type);
  Read(j, "volume", v.Volume);
  Read(j, "origin", v.Origin);
  Read(j, "isMusic", v.IsMusic);
}
std::string PayloadText(const PlayOggRequest& v) {
  return Fields(v.Loop, v.Data, v.Type, v.Volume, v.Origin, v.IsMusic);
}

namespace {

template <class Record>
Status DecodeChecked(std::string_view text, Record& value) {
  try {
    Record decoded = json::parse(text).get<Record>();
    value = std::move(decoded);
    return {};
  } catch (const json::exception& e) {
    return Fail(std::string("invalid payload: ") + e.what());
  } catch (const std::exception& e) {
    return Fail(std::string("invalid payload: ") + e.what());
  }
}

}  // namespace

#define GQ_SERVICEBUS_DECODE(Record) \
  Status DecodePayload(std::string_view text, Record& value) { return DecodeChecked(text, value); }
GQ_SERVICEBUS_DECODE(PaddleValues)
GQ_SERVICEBUS_DECODE(CameraCommandDetails)
GQ_SERVICEBUS_DECODE(DiskTargetString)
GQ_SERVICEBUS_DECODE(FreezeTrackRequest)
GQ_SERVICEBUS_DECODE(ThawTrackRequest)
GQ_SERVICEBUS_DECODE(JoystickEventData)
GQ_SERVICEBUS_DECODE(LoadLogoDetails)
GQ_SERVICEBUS_DECODE(LoginDetails)
GQ_SERVICEBUS_DECODE(LogoDictionaryData)
GQ_SERVICEBUS_DECODE(LogoEditContext)
GQ_SERVICEBUS_DECODE(LogoProcDetails)
GQ_SERVICEBUS_DECODE(MouseButtonState)
GQ_SERVICEBUS_DECODE(MouseScrollState)
GQ_SERVICEBUS_DECODE(MousePositionState)
GQ_SERVICEBUS_DECODE(WebMRequestData)
GQ_SERVICEBUS_DECODE(ExportWebGLTextureRequest)
GQ_SERVICEBUS_DECODE(LaunchEmulatorTarget)
GQ_SERVICEBUS_DECODE(LoadImageResourceRequest)
GQ_SERVICEBUS_DECODE(LogoErrorDetails)
GQ_SERVICEBUS_DECODE(NotifyWorkspaceBlobRequest)
GQ_SERVICEBUS_DECODE(TruncateTrackRequest)
GQ_SERVICEBUS_DECODE(WebNotesRequest)
GQ_SERVICEBUS_DECODE(FileDownloadDetails)
GQ_SERVICEBUS_DECODE(KeyEventData)
GQ_SERVICEBUS_DECODE(LogoProcErrorDetails)
GQ_SERVICEBUS_DECODE(NearMissile)
GQ_SERVICEBUS_DECODE(WebFormRequest)
GQ_SERVICEBUS_DECODE(WebToneRequest)
GQ_SERVICEBUS_DECODE(GamePadEventData)
GQ_SERVICEBUS_DECODE(VisibleBoundsRequest)
GQ_SERVICEBUS_DECODE(DotMessage)
GQ_SERVICEBUS_DECODE(PlayOggRequest)
#undef GQ_SERVICEBUS_DECODE

}  // namespace gq::servicebus
