#pragma once
// The payload records of the service bus and the small enumerations used inside them.
//
// Every record converts to and from JSON (nlohmann's to_json/from_json, found by lookup on the
// record) under the keys the browser editor and the web build expect; a field without a key of its
// own is written under its field name. Bytes are written as standard Base64 text and 32-bit floats
// by their shortest decimal form. Reading is lenient about missing keys (the field keeps its
// default) and strict about types. PayloadText gives a record's text form, "{field field ...}".

#include <nlohmann/json_fwd.hpp>

#include "core/errors/error.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gq::servicebus {

using Bytes = std::vector<std::uint8_t>;

enum ControllerEventType : int {
  ControllerButtonEvent = 1,
  ControllerAxisEvent = 2,
  ControllerAxisPullEvent = 4,
};

// Bits of a joystick state.
enum JoyLine : int {
  JoystickRight = 1,
  JoystickLeft = 2,
  JoystickDown = 4,
  JoystickUp = 8,
  JoystickButton0 = 16,
  JoystickButton1 = 32,
};
constexpr JoyLine operator|(JoyLine a, JoyLine b) { return JoyLine(int(a) | int(b)); }

enum KeyAction : int {
  ActionRelease = 0,
  ActionPress = 1,
  ActionRepeat = 2,
};

// Bits of the modifier keys held.
enum KeyMod : int {
  ModNone = 0,
  ModShift = 1,
  ModCtrl = 2,
  ModAlt = 4,
  ModSuper = 8,
};
constexpr KeyMod operator|(KeyMod a, KeyMod b) { return KeyMod(int(a) | int(b)); }

struct PaddleValues {
  std::array<double, 4> Paddles{};
  bool operator==(const PaddleValues&) const = default;
};

struct CameraCommandDetails {
  std::string Command;
  double Value = 0;
  bool operator==(const CameraCommandDetails&) const = default;
};

struct DiskTargetString {
  std::int64_t Drive = 0;
  std::string Filename;
  bool operator==(const DiskTargetString&) const = default;
};

struct FreezeTrackRequest {
  std::string Name;       // "name"
  std::string TrackName;  // "trackName"
  bool operator==(const FreezeTrackRequest&) const = default;
};

struct ThawTrackRequest {
  std::string Name;       // "name"
  std::string TrackName;  // "trackName"
  bool operator==(const ThawTrackRequest&) const = default;
};

struct JoystickEventData {
  std::int64_t Stick = 0;
  JoyLine Line{};
  bool operator==(const JoystickEventData&) const = default;
};

struct LoadLogoDetails {
  std::string Filename;
  bool Partial = false;
  bool operator==(const LoadLogoDetails&) const = default;
};

struct LoginDetails {
  std::string User;   // "user"
  std::string Token;  // "token"
  bool operator==(const LoginDetails&) const = default;
};

struct LogoDictionaryData {
  std::vector<std::string> Builtins;   // "builtins"
  std::vector<std::string> Functions;  // "functions"
  bool operator==(const LogoDictionaryData&) const = default;
};

struct LogoEditContext {
  std::string Context;              // "context"
  std::vector<std::string> Buffer;  // "buffer"
  bool operator==(const LogoEditContext&) const = default;
};

struct LogoProcDetails {
  std::string Name;
  std::string Turtle;
  bool operator==(const LogoProcDetails&) const = default;
};

struct MouseButtonState {
  std::int64_t Index = 0;
  bool Pressed = false;
  bool operator==(const MouseButtonState&) const = default;
};

struct MouseScrollState {
  double DeltaX = 0;
  double DeltaY = 0;
  bool operator==(const MouseScrollState&) const = default;
};

// The position and the corners of the window area it refers to.
struct MousePositionState {
  double X = 0, Y = 0, WX0 = 0, WY0 = 0, WX1 = 0, WY1 = 0;
  bool operator==(const MousePositionState&) const = default;
};

struct WebMRequestData {
  std::int64_t FrameCount = 0;  // "frameCount"
  std::int64_t FrameRate = 0;   // "frameRate"
  bool operator==(const WebMRequestData&) const = default;
};

struct ExportWebGLTextureRequest {
  std::string Name;        // "name"
  std::string Url;         // "url"
  std::string SourceBlob;  // "src"
  bool operator==(const ExportWebGLTextureRequest&) const = default;
};

struct LaunchEmulatorTarget {
  std::string Filename;
  std::int64_t Drive = 0;
  bool IsControl = false;
  bool operator==(const LaunchEmulatorTarget&) const = default;
};

struct LoadImageResourceRequest {
  std::string Name;
  Bytes Data;
  std::string Mime;
  bool operator==(const LoadImageResourceRequest&) const = default;
};

struct LogoErrorDetails {
  std::int64_t Line = 0;    // "line"
  std::int64_t Column = 0;  // "column"
  std::string Message;      // "message"
  bool operator==(const LogoErrorDetails&) const = default;
};

struct NotifyWorkspaceBlobRequest {
  std::string Name;      // "name"
  std::string MimeType;  // "mimeType"
  std::string BlobURL;   // "src"
  bool operator==(const NotifyWorkspaceBlobRequest&) const = default;
};

using NotifyWorkspaceBlobList = std::vector<NotifyWorkspaceBlobRequest>;

struct TruncateTrackRequest {
  std::string Turtle;           // "turtle"
  std::int64_t StartIndex = 0;  // "start"
  std::int64_t EndIndex = 0;    // "end"
  bool operator==(const TruncateTrackRequest&) const = default;
};

struct WebNotesRequest {
  std::string Notes;   // "notes"
  std::string Origin;  // "origin"
  double Volume = 0;   // "volume"
  bool operator==(const WebNotesRequest&) const = default;
};

struct FileDownloadDetails {
  std::string Name;
  std::string MimeType;
  Bytes Data;
  std::string Action;
  bool operator==(const FileDownloadDetails&) const = default;
};

struct KeyEventData {
  std::int32_t Key = 0;  // key code of the window library
  std::int64_t ScanCode = 0;
  KeyAction Action = ActionRelease;
  KeyMod Modifier = ModNone;
  bool operator==(const KeyEventData&) const = default;
};

struct LogoProcErrorDetails {
  std::string Turtle;     // "turtle"
  std::string Proc;       // "proc"
  std::int64_t Line = 0;  // "line"
  std::string Error;      // "error"
  bool operator==(const LogoProcErrorDetails&) const = default;
};

struct NearMissile {
  std::string Turtle;
  double Distance = 0;
  std::string Missile;
  std::string Class;
  bool operator==(const NearMissile&) const = default;
};

// Each key is left out when its field is empty.
struct WebFormRequest {
  std::string RequestId;             // "requestId"
  std::string Prompt;                // "prompt"
  std::vector<std::string> Labels;   // "labels"
  std::vector<std::string> Options;  // "options"
  bool operator==(const WebFormRequest&) const = default;
};

struct WebToneRequest {
  double Freq = 0;       // "freq"
  double Duration = 0;   // "duration"
  std::string Waveform;  // "waveform"
  double Volume = 0;     // "volume"
  bool operator==(const WebToneRequest&) const = default;
};

struct GamePadEventData {
  ControllerEventType Type{};
  std::int64_t ID = 0;
  std::int64_t Index = 0;
  float Value = 0;
  bool Pressed = false;
  bool operator==(const GamePadEventData&) const = default;
};

struct VisibleBoundsRequest {
  std::uint16_t X0 = 0;  // "x0"
  std::uint16_t Y0 = 0;  // "y0"
  std::uint16_t X1 = 0;  // "x1"
  std::uint16_t Y1 = 0;  // "y1"
  std::string Name;      // "name"
  bool operator==(const VisibleBoundsRequest&) const = default;
};

struct DotMessage {
  std::string Name;             // "turtle"
  std::string Command;          // "cmd"
  std::string Key;              // "key", left out when empty
  std::array<double, 3> Dot{};  // "dot", always written
  std::vector<float> Color;     // "col", left out when empty
  double Size = 0;              // "size", left out when zero
  bool operator==(const DotMessage&) const = default;
};

struct PlayOggRequest {
  bool Loop = false;     // "loop"
  std::string Data;      // "data"
  std::string Type;      // "mimetype"
  double Volume = 0;     // "volume"
  std::string Origin;    // "origin"
  bool IsMusic = false;  // "isMusic"
  bool operator==(const PlayOggRequest&) const = default;
};

// DecodePayload reads a record from JSON text that comes from outside the process (the browser
// editor, the web build): malformed text, wrong types and bad values give an error value, and the
// record is left unchanged, instead of the exception that from_json throws.
#define GQ_SERVICEBUS_RECORD(Record)                          \
  void to_json(nlohmann::json& j, const Record& value);       \
  void from_json(const nlohmann::json& j, Record& value);     \
  Status DecodePayload(std::string_view text, Record& value); \
  std::string PayloadText(const Record& value);

GQ_SERVICEBUS_RECORD(PaddleValues)
GQ_SERVICEBUS_RECORD(CameraCommandDetails)
GQ_SERVICEBUS_RECORD(DiskTargetString)
GQ_SERVICEBUS_RECORD(FreezeTrackRequest)
GQ_SERVICEBUS_RECORD(ThawTrackRequest)
GQ_SERVICEBUS_RECORD(JoystickEventData)
GQ_SERVICEBUS_RECORD(LoadLogoDetails)
GQ_SERVICEBUS_RECORD(LoginDetails)
GQ_SERVICEBUS_RECORD(LogoDictionaryData)
GQ_SERVICEBUS_RECORD(LogoEditContext)
GQ_SERVICEBUS_RECORD(LogoProcDetails)
GQ_SERVICEBUS_RECORD(MouseButtonState)
GQ_SERVICEBUS_RECORD(MouseScrollState)
GQ_SERVICEBUS_RECORD(MousePositionState)
GQ_SERVICEBUS_RECORD(WebMRequestData)
GQ_SERVICEBUS_RECORD(ExportWebGLTextureRequest)
GQ_SERVICEBUS_RECORD(LaunchEmulatorTarget)
GQ_SERVICEBUS_RECORD(LoadImageResourceRequest)
GQ_SERVICEBUS_RECORD(LogoErrorDetails)
GQ_SERVICEBUS_RECORD(NotifyWorkspaceBlobRequest)
GQ_SERVICEBUS_RECORD(TruncateTrackRequest)
GQ_SERVICEBUS_RECORD(WebNotesRequest)
GQ_SERVICEBUS_RECORD(FileDownloadDetails)
GQ_SERVICEBUS_RECORD(KeyEventData)
GQ_SERVICEBUS_RECORD(LogoProcErrorDetails)
GQ_SERVICEBUS_RECORD(NearMissile)
GQ_SERVICEBUS_RECORD(WebFormRequest)
GQ_SERVICEBUS_RECORD(WebToneRequest)
GQ_SERVICEBUS_RECORD(GamePadEventData)
GQ_SERVICEBUS_RECORD(VisibleBoundsRequest)
GQ_SERVICEBUS_RECORD(DotMessage)
GQ_SERVICEBUS_RECORD(PlayOggRequest)

#undef GQ_SERVICEBUS_RECORD

}  // namespace gq::servicebus
