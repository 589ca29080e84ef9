/*
 * Pins the JSON form of the payload records: the exact text they write, that the text reads back
 * as an equal record, and what happens on missing keys and malformed input. The first tests go
 * straight through nlohmann's json conversions, where bad input throws. The last one goes through
 * DecodePayload, which reports failure in its return value and leaves the target record as it was.
 */
#include "core/hardware/servicebus/payloads.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <tuple>

namespace gq::servicebus {
namespace {

using nlohmann::json;

// Serialised text of a record (keys sorted).
template <class T>
std::string Dump(const T& value) {
  // dump() without arguments writes the compact form, with no spaces or line breaks, so expected
  // strings must be written that way too. Sorted keys can differ from member order: LoginDetails
  // takes the user first but writes token first.
  return json(value).dump();
}

TEST(PayloadRecords, WriteTheirKeys) {
  struct Case {
    std::string got;
    const char* want;
  };
  // The table also fixes the number types: a floating-point 2 is written as 2.0, an integer 1 as
  // 1. 0.1f must come out as 0.1, although the same value widened to double would print as
  // 0.10000000149011612.
  const Case cases[] = {
      {Dump(PaddleValues{{0.5, 1, 0, 0.25}}), R"({"Paddles":[0.5,1.0,0.0,0.25]})"},
      {Dump(CameraCommandDetails{"zoom", 2}), R"({"Command":"zoom","Value":2.0})"},
      {Dump(DiskTargetString{1, "a.dsk"}), R"({"Drive":1,"Filename":"a.dsk"})"},
      {Dump(FreezeTrackRequest{"t1", "tr"}), R"({"name":"t1","trackName":"tr"})"},
      {Dump(ThawTrackRequest{"t1", "tr"}), R"({"name":"t1","trackName":"tr"})"},
      {Dump(JoystickEventData{0, JoystickUp | JoystickButton0}), R"({"Line":24,"Stick":0})"},
      {Dump(LoadLogoDetails{"x.lgo", true}), R"({"Filename":"x.lgo","Partial":true})"},
      {Dump(LoginDetails{"ann", "tok"}), R"({"token":"tok","user":"ann"})"},
      {Dump(LogoDictionaryData{{"fd"}, {}}), R"({"builtins":["fd"],"functions":[]})"},
      {Dump(LogoEditContext{"proc", {"to sq", "end"}}),
       R"({"buffer":["to sq","end"],"context":"proc"})"},
      {Dump(LogoProcDetails{"sq", "t"}), R"({"Name":"sq","Turtle":"t"})"},
      {Dump(MouseButtonState{2, false}), R"({"Index":2,"Pressed":false})"},
      {Dump(MouseScrollState{-1, 0.5}), R"({"DeltaX":-1.0,"DeltaY":0.5})"},
      {Dump(MousePositionState{1, 2, 3, 4, 5, 6}),
       R"({"WX0":3.0,"WX1":5.0,"WY0":4.0,"WY1":6.0,"X":1.0,"Y":2.0})"},
      {Dump(WebMRequestData{90, 30}), R"({"frameCount":90,"frameRate":30})"},
      {Dump(ExportWebGLTextureRequest{"n", "u", "blob:x"}),
       R"({"name":"n","src":"blob:x","url":"u"})"},
      {Dump(LaunchEmulatorTarget{"f", 2, true}), R"({"Drive":2,"Filename":"f","IsControl":true})"},
      {Dump(LoadImageResourceRequest{"pic", {1, 2, 3, 255}, "image/png"}),
       R"({"Data":"AQID/w==","Mime":"image/png","Name":"pic"})"},
      {Dump(LogoErrorDetails{3, 7, "oops"}), R"({"column":7,"line":3,"message":"oops"})"},
      {Dump(NotifyWorkspaceBlobList{{"a", "image/png", "blob:1"}}),
       R"([{"mimeType":"image/png","name":"a","src":"blob:1"}])"},
      {Dump(TruncateTrackRequest{"t", 4, 9}), R"({"end":9,"start":4,"turtle":"t"})"},
      {Dump(WebNotesRequest{"c d e", "o", 0.5}), R"({"notes":"c d e","origin":"o","volume":0.5})"},
      {Dump(FileDownloadDetails{"f.txt", "text/plain", {'h', 'i'}, "save"}),
       R"({"Action":"save","Data":"aGk=","MimeType":"text/plain","Name":"f.txt"})"},
      {Dump(KeyEventData{65, 38, ActionPress, ModShift | ModCtrl}),
       R"({"Action":1,"Key":65,"Modifier":3,"ScanCode":38})"},
      {Dump(LogoProcErrorDetails{"t", "sq", 2, "bad"}),
       R"({"error":"bad","line":2,"proc":"sq","turtle":"t"})"},
      {Dump(NearMissile{"t", 1.5, "m", "rock"}),
       R"({"Class":"rock","Distance":1.5,"Missile":"m","Turtle":"t"})"},
      {Dump(WebToneRequest{440, 0.25, "sine", 1}),
       R"({"duration":0.25,"freq":440.0,"volume":1.0,"waveform":"sine"})"},
      {Dump(GamePadEventData{ControllerAxisEvent, 1, 3, 0.1f, true}),
       R"({"ID":1,"Index":3,"Pressed":true,"Type":2,"Value":0.1})"},
      {Dump(VisibleBoundsRequest{0, 10, 65535, 480, "TEXT"}),
       R"({"name":"TEXT","x0":0,"x1":65535,"y0":10,"y1":480})"},
      {Dump(PlayOggRequest{true, "T2dn", "audio/ogg", 0.5, "o", false}),
       R"({"data":"T2dn","isMusic":false,"loop":true,"mimetype":"audio/ogg","origin":"o","volume":0.5})"},
  };
  // got is a std::string, so this compares characters and not pointers.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Empty strings, empty lists and a zero size leave their keys out. The dot position is written
// even when it is all zeros, so a reader can tell the origin from a missing position.
TEST(PayloadRecords, LeaveOutEmptyOptionalKeys) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {Dump(WebFormRequest{}), "{}"},
      {Dump(WebFormRequest{"r1", "", {"Name"}, {}}), R"({"labels":["Name"],"requestId":"r1"})"},
      {Dump(WebFormRequest{"", "Pick", {}, {"a", "b"}}),
       R"({"options":["a","b"],"prompt":"Pick"})"},
      {Dump(DotMessage{"t", "set", "", {0, 0, 0}, {}, 0}),
       R"({"cmd":"set","dot":[0.0,0.0,0.0],"turtle":"t"})"},
      {Dump(DotMessage{"t", "set", "k", {1, 2, 3}, {1, 0.5f}, 2}),
       R"({"cmd":"set","col":[1.0,0.5],"dot":[1.0,2.0,3.0],"key":"k","size":2.0,"turtle":"t"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Checks two ways back: from the json value in memory, and from its text after a fresh parse. The
// second also catches values that survive in memory but change when printed, such as a float that
// loses digits.
template <class T>
void ExpectRoundTrip(const T& value) {
  // The expectations sit in a shared helper, so their own position would not tell which record
  // failed; the trace adds its text.
  SCOPED_TRACE(Dump(value));
  EXPECT_EQ(json(value).get<T>(), value);
  EXPECT_EQ(json::parse(json(value).dump()).get<T>(), value);
}

// A missing key leaves the default in place, so a field lost on writing shows up only if its value
// here differs from the default. Keep that in mind when adding a record or a field.
TEST(PayloadRecords, ReadBackWhatTheyWrite) {
  ExpectRoundTrip(PaddleValues{{0.5, 1, 0, 0.25}});
  ExpectRoundTrip(CameraCommandDetails{"orbit", -12.5});
  ExpectRoundTrip(DiskTargetString{1, "b.dsk"});
  ExpectRoundTrip(FreezeTrackRequest{"t", "k"});
  ExpectRoundTrip(ThawTrackRequest{"t", "k"});
  ExpectRoundTrip(JoystickEventData{1, JoystickLeft | JoystickButton1});
  ExpectRoundTrip(LoadLogoDetails{"f.lgo", true});
  ExpectRoundTrip(LoginDetails{"u", "t"});
  ExpectRoundTrip(LogoDictionaryData{{"fd", "bk"}, {"sq"}});
  ExpectRoundTrip(LogoEditContext{"c", {"a", "", "b"}});
  ExpectRoundTrip(LogoProcDetails{"p", "t"});
  ExpectRoundTrip(MouseButtonState{1, true});
  ExpectRoundTrip(MouseScrollState{0.25, -3});
  ExpectRoundTrip(MousePositionState{1, 2, 3, 4, 5, 6.5});
  ExpectRoundTrip(WebMRequestData{10, 25});
  ExpectRoundTrip(ExportWebGLTextureRequest{"n", "u", "s"});
  ExpectRoundTrip(LaunchEmulatorTarget{"f", 1, true});
  // Lengths 0 to 4 cover the base64 endings: no bytes, two padding signs ({0} is AA==), one ({0,
  // 1} is AAE=), none ({0, 1, 2} is AAEC), and a full group followed by a padded one.
  for (const Bytes& data :
       {Bytes{}, Bytes{0}, Bytes{0, 1}, Bytes{0, 1, 2}, Bytes{255, 254, 253, 0}}) {
    ExpectRoundTrip(LoadImageResourceRequest{"n", data, "m"});
    ExpectRoundTrip(FileDownloadDetails{"n", "m", data, "a"});
  }
  ExpectRoundTrip(LogoErrorDetails{1, 2, "m"});
  ExpectRoundTrip(NotifyWorkspaceBlobRequest{"n", "m", "s"});
  ExpectRoundTrip(NotifyWorkspaceBlobList{{"a", "b", "c"}, {"d", "e", "f"}});
  ExpectRoundTrip(TruncateTrackRequest{"t", -1, 5});
  ExpectRoundTrip(WebNotesRequest{"n", "o", 0.3});
  ExpectRoundTrip(KeyEventData{-1, 9, ActionRepeat, ModAlt | ModSuper});
  ExpectRoundTrip(LogoProcErrorDetails{"t", "p", 3, "e"});
  ExpectRoundTrip(NearMissile{"t", 2.5, "m", "c"});
  ExpectRoundTrip(WebFormRequest{"r", "p", {"l"}, {"o1", "o2"}});
  ExpectRoundTrip(WebFormRequest{});
  ExpectRoundTrip(WebToneRequest{220, 1, "square", 0.5});
  ExpectRoundTrip(GamePadEventData{ControllerAxisPullEvent, 2, 1, -0.3f, false});
  ExpectRoundTrip(VisibleBoundsRequest{1, 2, 65535, 4, "n"});
  ExpectRoundTrip(DotMessage{"t", "c", "k", {1, 2, 3}, {0.1f, 0.2f}, 4});
  // Key, colour and size are left out of this text, so equality depends on the reader keeping the
  // defaults for them.
  ExpectRoundTrip(DotMessage{"t", "c", "", {0, 0, 0}, {}, 0});
  ExpectRoundTrip(PlayOggRequest{true, "d", "audio/ogg", 0.9, "o", true});
}

TEST(PayloadRecords, MissingKeysKeepDefaults) {
  const auto dot = json::parse(R"({"turtle":"t"})").get<DotMessage>();
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(dot, (DotMessage{"t", "", "", {0, 0, 0}, {}, 0}));
  // A null counts as a missing key here: the prompt stays empty and nothing is thrown.
  const auto form = json::parse(R"({"prompt":null})").get<WebFormRequest>();
  EXPECT_EQ(form, WebFormRequest{});
  const auto bounds = json::parse(R"({"x1":7})").get<VisibleBoundsRequest>();
  EXPECT_EQ(bounds, (VisibleBoundsRequest{0, 0, 7, 0, ""}));
}

// The texts are all valid JSON, so the exception has to come from the conversion and not from the
// parser. json::exception is the base of the library's own errors; an exception of an unrelated
// type would fail the test.
TEST(PayloadRecords, RejectMalformedInput) {
  // Plain narrowing to 16 bits would quietly turn 65536 into 0 and -1 into 65535, and 1.5 would be
  // cut to 1. These must be refused, as must a number given as a string.
  const char* const badBounds[] = {R"({"x0":65536})", R"({"y0":-1})", R"({"x1":1.5})",
                                   R"({"y1":"3"})"};
  for (const char* text : badBounds) {
    SCOPED_TRACE(text);
    EXPECT_THROW(json::parse(text).get<VisibleBoundsRequest>(), json::exception);
  }
  // In order: a group short of four characters, padding in the middle, a character outside the
  // alphabet, data after the padding, and a number where a string belongs.
  const char* const badData[] = {R"({"Data":"AQI"})", R"({"Data":"A=QI"})", R"({"Data":"AQ?="})",
                                 R"({"Data":"AQ==AQ=="})", R"({"Data":5})"};
  for (const char* text : badData) {
    SCOPED_TRACE(text);
    EXPECT_THROW(json::parse(text).get<FileDownloadDetails>(), json::exception);
  }
  EXPECT_THROW(json::parse(R"({"Pressed":"yes"})").get<MouseButtonState>(), json::exception);
  EXPECT_THROW(json::parse("[1,2]").get<LoginDetails>(), json::exception);
  // Two values are too few for the four paddles; the record is not filled up with defaults.
  EXPECT_THROW(json::parse(R"({"Paddles":[1,2]})").get<PaddleValues>(), json::exception);
}

TEST(PayloadRecords, DecodePayloadGivesErrorsAndKeepsTheRecord) {
  VisibleBoundsRequest bounds;
  ASSERT_TRUE(DecodePayload(R"({"x0":3,"y1":4})", bounds).has_value());
  EXPECT_EQ(bounds.X0, 3);
  EXPECT_EQ(bounds.Y1, 4);
  // The same record is used for the whole loop, so a partial write would show. The cut-off text
  // holds x0 as 1, and 65536 would wrap to 0; either would replace the 3 set above.
  const char* const bad[] = {R"({"x0":65536})", R"({"x0":1)", "", "[]", R"({"y1":"3"})"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    auto status = DecodePayload(text, bounds);
    ASSERT_FALSE(status.has_value());
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(status.error().Message.rfind("invalid payload: ", 0), 0u);
    EXPECT_EQ(bounds.X0, 3);
    EXPECT_EQ(bounds.Y1, 4);
  }
  // Bad base64 must also come back as an error value, not as an exception.
  FileDownloadDetails download;
  EXPECT_FALSE(DecodePayload(R"({"Data":"AQI"})", download).has_value());
}

}  // namespace
}  // namespace gq::servicebus
