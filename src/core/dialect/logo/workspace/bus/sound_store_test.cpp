/*
 * Exercises the sound store through an in-memory folder whose List and Read callbacks play the
 * part of a directory, and once through the embedded folder. The tests follow a sound from
 * loading, through lookup by name, to the callback that plays it, with user sounds laid over the
 * built-in ones on the way. Channel hand-out, accepted file types and loudness by distance are
 * checked apart from that path. Each test builds the stores it uses, so none depends on sounds
 * another one added.
 */
#include "core/dialect/logo/workspace/bus/sound_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/settings/settings.h"

namespace gq::logo {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A built-in folder of two sounds, a WAV that is not loaded and a text file.
SoundFolder SmallFolder(int* reads = nullptr) {
  // Static, so the two callbacks can use the map without capturing it and still find it after this
  // function has returned.
  static const std::map<std::string, std::string> files = {{"beep.ogg", "OggS-beep"},
                                                           {"boing.ogg", "OggS-boing"},
                                                           {"jarpop.wav", "RIFF"},
                                                           {"notes.txt", "x"}};
  SoundFolder f;
  f.List = []() -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    // A std::map iterates in key order, so beep.ogg is listed before boing.ogg. The test with the
    // damaged entry relies on that order.
    for (const auto& [name, _] : files) names.push_back(name);
    return names;
  };
  f.Read = [reads](const std::string& entry) -> Result<std::vector<uint8_t>> {
    if (reads) ++*reads;
    // at() throws for a name that is not in the map, so a store reading an entry the folder never
    // listed makes the test fail.
    return Bytes(files.at(entry));
  };
  return f;
}

TEST(SoundStore, BuiltinsAreFoundByAnyCaseAndNotListed) {
  SoundStore store(SmallFolder());
  ASSERT_TRUE(store.LoadDefaultSounds());
  EXPECT_TRUE(store.ExistsSound("Boing"));
  EXPECT_TRUE(store.ExistsSound("boing"));
  // Both entries are in the folder, yet only the .ogg ones become built-ins, although
  // IsSoundValidType accepts .wav too.
  EXPECT_FALSE(store.ExistsSound("jarpop"));
  EXPECT_FALSE(store.ExistsSound("notes"));
  auto got = store.GetSound("BEEP");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, Bytes("OggS-beep"));
  EXPECT_EQ(got->second, "audio/ogg");
  auto missing = store.GetSound("Zonk");
  ASSERT_FALSE(missing);
  // The lookup was for "Zonk"; the message carries the lower-case form.
  EXPECT_EQ(missing.error().Message, "NO SUCH SOUND zonk");
  EXPECT_TRUE(store.ListSounds().empty());
  EXPECT_TRUE(store.GetAudioBlobs(false).empty());
}

TEST(SoundStore, ClearingDropsUserSoundsAndRestoresBuiltins) {
  SoundStore store(SmallFolder());
  ASSERT_TRUE(store.LoadDefaultSounds());
  // Takes the same key as the built-in beep and hides it, which the audio/wav type below shows.
  ASSERT_TRUE(store.AddSound(Bytes("mine"), "Beep", true, "audio/wav"));
  ASSERT_TRUE(store.AddSound(Bytes("z"), "zed", true, "audio/ogg"));
  ASSERT_TRUE(store.AddSound(Bytes("a"), "Alpha", true, "audio/ogg"));
  // Removing a built-in works once, in any case; the second try finds nothing under that name.
  ASSERT_TRUE(store.RemoveSound("BOING"));
  EXPECT_EQ(store.RemoveSound("boing").error().Message, "SOUND NOT DEFINED");
  // Names come back in lower case and sorted, not in the order they were added.
  EXPECT_EQ(store.ListSounds(), (std::vector<std::string>{"alpha", "beep", "zed"}));
  EXPECT_EQ(store.GetSound("beep")->second, "audio/wav");

  store.MarkSoundSaved("ZED");
  EXPECT_EQ(store.GetAudioBlobs(false).size(), 3u);
  const auto unsaved = store.GetAudioBlobs(true);
  ASSERT_EQ(unsaved.size(), 2u);
  for (const auto& b : unsaved) EXPECT_NE(b.Name, "zed");

  // Clearing undoes both kinds of change: the user's beep gives way to the built-in bytes, and the
  // removed boing is back.
  store.ClearSounds();
  EXPECT_TRUE(store.ListSounds().empty());
  EXPECT_EQ(store.GetSound("beep")->first, Bytes("OggS-beep"));
  EXPECT_TRUE(store.ExistsSound("boing"));
}

TEST(SoundStore, BuiltinFolderErrorsStopTheLoad) {
  SoundFolder broken = SmallFolder();
  broken.Read = [](const std::string& entry) -> Result<std::vector<uint8_t>> {
    if (entry == "boing.ogg") return Fail("damaged");
    return Bytes("ok");
  };
  SoundStore store(broken);
  auto s = store.LoadDefaultSounds();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "damaged");
  EXPECT_TRUE(store.ExistsSound("beep"));  // what was read before stays
  EXPECT_FALSE(store.ExistsSound("boing"));
}

TEST(SoundStore, ChannelsGoRoundForAllTurtles) {
  SoundStore store;
  std::vector<int64_t> got;
  // Even calls ask for "a" and odd ones for "b". Channels 16 to 31 are handed out in turn whoever
  // asks, so the seventeenth call (i = 16, turtle "a") wraps to 16.
  for (int i = 0; i < 17; ++i) got.push_back(store.GetSoundChannelForTurtle(i % 2 ? "b" : "a"));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], 16 + i);
  EXPECT_EQ(got[16], 16);
  auto a = store.GetChannelsForTurtle("a");
  auto b = store.GetChannelsForTurtle("b");
  // Sorted first so that front() is the lowest channel and the test does not depend on the order
  // returned. "a" holds 16, 18 to 30 and "b" holds 17, 19 to 31, eight each.
  std::sort(a.begin(), a.end());
  EXPECT_EQ(a.size(), 8u);  // 16 went from a to a again
  EXPECT_EQ(a.front(), 16);
  EXPECT_EQ(b.size(), 8u);
  EXPECT_TRUE(store.GetChannelsForTurtle("c").empty());
}

TEST(SoundStore, PlayingHandsTheBytesOutsideTheLock) {
  SoundStore store(SmallFolder());
  ASSERT_TRUE(store.LoadDefaultSounds());
  std::vector<uint8_t> played;
  auto s = store.PlaySound("Beep", true, 0.5, "d1",
                           [&](const std::vector<uint8_t>& b, bool loop, double v) -> Status {
                             EXPECT_TRUE(loop);
                             EXPECT_DOUBLE_EQ(v, 0.5);
                             EXPECT_TRUE(store.ExistsSound("beep"));  // would deadlock under it
                             played = b;
                             // The callback's own failure must come back as the result of
                             // PlaySound.
                             return Fail("device gone");
                           });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "device gone");
  EXPECT_EQ(played, Bytes("OggS-beep"));
  // The empty callback is never reached, because the failed lookup ends the call first.
  EXPECT_EQ(store.PlaySound("zonk", false, 1, "", {}).error().Message, "NO SUCH SOUND zonk");
}

TEST(SoundStore, AcceptedTypesAreByExactExtension) {
  struct Case {
    const char* name;
    bool ok;
    const char* mime;
  };
  // Only the part after the last dot counts, so "a.b.wav" is a WAV, and its case matters. A name
  // without a dot is taken whole as the extension, which is why "ogg" passes and "song" does not.
  const Case cases[] = {{"song.ogg", true, "audio/ogg"},
                        {"a.b.wav", true, "audio/wav"},
                        {"song.OGG", false, ""},
                        {"song.mp3", false, ""},
                        {"song", false, ""},
                        {"ogg", true, "audio/ogg"}};
  for (const auto& c : cases) {
    const auto [ok, mime] = IsSoundValidType(c.name);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(mime, c.mime) << c.name;
  }
}

TEST(SoundStore, LoudnessFadesWithDistance) {
  settings::SoundDistanceAttenuation = 0.3;
  const SoundPosition camera{0, 0, 0};
  // At 0.3 the loudness drops by 0.3 per 100 units: 1 - 0.3 = 0.7. The next position is also 100
  // away, as 60² + 80² = 100². At 400 the sum would be 1 - 1.2 = -0.2, which is held at 0. With
  // the last argument false, distance has no effect.
  EXPECT_NEAR(Attenuation(camera, {100, 0, 0}, true), 0.7f, 1e-6);
  EXPECT_NEAR(Attenuation(camera, {0, 60, 80}, true), 0.7f, 1e-6);
  EXPECT_EQ(Attenuation(camera, {400, 0, 0}, true), 0.0f);
  EXPECT_EQ(Attenuation(camera, {400, 0, 0}, false), 1.0f);
  EXPECT_EQ(Attenuation(camera, camera, true), 1.0f);
}

TEST(SoundStore, TheProgramStartsWithTheBuiltinSounds) {
  SoundStore store(EmbeddedSoundFolder());
  ASSERT_TRUE(store.LoadDefaultSounds());
  for (const char* name : {"air", "beep", "boing", "jarpop", "zipper", "whoosh1", "chip15"}) {
    auto got = store.GetSound(name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(got->second, "audio/ogg");
    // Must stop the test here, since the next check reads four bytes from the start.
    ASSERT_GE(got->first.size(), 4u);
    EXPECT_EQ(std::string(got->first.begin(), got->first.begin() + 4), "OggS") << name;
  }
  EXPECT_TRUE(store.ListSounds().empty());
  // Sounds are keyed without their extension.
  EXPECT_FALSE(store.ExistsSound("jarpop.wav"));
}

}  // namespace
}  // namespace gq::logo
