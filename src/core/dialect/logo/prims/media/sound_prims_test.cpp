/*
 * Runs Logo source lines through a test driver and compares the printed text or error text, then
 * looks directly at the process-wide sound store and settings for effects that a line does not
 * print. A SoundDriver at the head of each test installs a fresh store and known levels, and its
 * destructor puts the levels back, so one test's sounds and volumes do not reach the next.
 */
#include "core/dialect/logo/prims/media/sound_prims.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"

namespace gq::logo {
namespace {

// A store with the built-in sounds beep and boing.
std::shared_ptr<SoundStore> TwoBuiltins() {
  // The folder is faked in memory: reading an entry returns the bytes of its own file name, so a
  // test can recognise a built-in sound by its content.
  SoundFolder f;
  f.List = []() -> Result<std::vector<std::string>> {
    return std::vector<std::string>{"beep.ogg", "boing.ogg"};
  };
  f.Read = [](const std::string& entry) -> Result<std::vector<uint8_t>> {
    return std::vector<uint8_t>(entry.begin(), entry.end());
  };
  auto store = std::make_shared<SoundStore>(f);
  (void)store->LoadDefaultSounds();
  return store;
}

// The driver member w is built before the constructor body runs, so the primitives are bound first
// and the store is installed afterwards. Store, levels and beep name are process-wide, hence the
// reset at both ends.
struct SoundDriver {
  SoundDriver() {
    SetSoundStore(TwoBuiltins());
    settings::PSGVolume = 1.0;
    settings::SoundDistanceAttenuation = 0.3;
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
  }
  ~SoundDriver() {
    SetSoundStore(nullptr);
    settings::PSGVolume = 1.0;
    settings::SoundDistanceAttenuation = 0.3;
    SetSoundSquelchLevel(kDefaultSoundSquelchLevel);
    settings::LogoBeepSound.Set("");
  }
  testsupport::TurtleWorldDriver w{testsupport::BoundRegistry(BindSoundStorePrimitives)};
  std::string Run(const std::string& line) { return w.Run(line); }
};

TEST(SoundPrimitives, BuiltinsArePlayableButNotListed) {
  SoundDriver s;
  EXPECT_EQ(s.Run("print sounds"), "");
  // Each print becomes one part of the result, joined by "; ". The second query shows that the
  // lookup ignores case.
  EXPECT_EQ(s.Run("print soundp \"boing print soundp \"Boing print soundp \"zonk"),
            "TRUE; TRUE; FALSE");
  // The added beep has the name of a built-in one and now counts as listed; Alpha comes back in
  // lower case and ahead of beep.
  SOUNDSTORE()->AddSound({1}, "beep", true, "audio/ogg");
  SOUNDSTORE()->AddSound({1}, "Alpha", true, "audio/wav");
  EXPECT_EQ(s.Run("print sounds"), "alpha beep");
  // A built-in sound can be deleted too, and clearsounds on the following line brings it back
  // while dropping the added ones.
  EXPECT_EQ(s.Run("deletesound \"boing print soundp \"boing"), "FALSE");
  EXPECT_EQ(s.Run("clearsounds print soundp \"boing"), "TRUE");
  EXPECT_TRUE(SOUNDSTORE()->ListSounds().empty());
  // The bytes are those of the built-in entry "beep.ogg", not the {1} added above, so the built-in
  // sound is in force again.
  EXPECT_EQ(SOUNDSTORE()->GetSound("beep")->first,
            (std::vector<uint8_t>{'b', 'e', 'e', 'p', '.', 'o', 'g', 'g'}));
}

TEST(SoundPrimitives, StoreErrors) {
  SoundDriver s;
  struct Case {
    const char* line;
    const char* out;
  };
  // The type is judged by the ending, case included: no ending, .OGG and .mp3 are all refused.
  const Case cases[] = {
      {"loadsound \"Boom \"x", "error: UNSUPPORTED SOUND TYPE"},
      {"loadsound \"Boom \"x.OGG", "error: UNSUPPORTED SOUND TYPE"},
      {"loadsound \"Boom \"x.mp3", "error: UNSUPPORTED SOUND TYPE"},
      {"loadsound [a b] \"x.ogg", "error: EXPECT PATH AND SOUND NAME"},
      {"deletesound \"zonk", "error: SOUND NOT DEFINED"},
      {"clearsound \"zonk", "error: SOUND NOT DEFINED"},
      {"deletesound [boing]", "error: EXPECT SOUND NAME"},
      {"setbeep [boing]", "error: EXPECT SOUND NAME"},
      {"setsoundvolume [1]", "error: EXPECT SOUND NAME"},
      {"setattenuation [1]", "error: EXPECT ATT LEVEL"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.line), c.out) << c.line;
  // None of the failing lines may change the store: nothing was added, and boing outlived the
  // attempt to delete it through a list.
  EXPECT_TRUE(SOUNDSTORE()->ListSounds().empty());
  EXPECT_TRUE(SOUNDSTORE()->ExistsSound("boing"));
}

TEST(SoundPrimitives, LevelsAreClamped) {
  SoundDriver s;
  struct Case {
    const char* line;
    const char* out;
  };
  // These levels are whole numbers from 0 to 100; 150 is held at 100 and -5 at 0, while 42 passes
  // unchanged.
  const Case cases[] = {
      {"setsoundvolume 150 print soundvolume", "100"},
      {"setsoundvolume -5 print soundvolume", "0"},
      {"setsoundvolume 42 print soundvolume", "42"},
      {"setmusicvolume 250 print musicvolume", "100"},
      {"setmusicvolume 30 print musicvolume", "30"},
      {"setsquelch 100 print squelch", "100"},
      {"setsquelch -1 print squelch", "0"},
      {"setsquelch 25 print squelch", "25"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.line), c.out) << c.line;
  // The fading level runs up to 1.0 instead of 100, so 50 ends at 1.0 and 0.5 is kept.
  EXPECT_EQ(s.Run("setattenuation 50"), "");
  EXPECT_DOUBLE_EQ(settings::SoundDistanceAttenuation.load(), 1.0);
  EXPECT_EQ(s.Run("setattenuation 0.5"), "");
  EXPECT_DOUBLE_EQ(settings::SoundDistanceAttenuation.load(), 0.5);
  EXPECT_EQ(s.Run("setbeep \"Boing"), "");
  EXPECT_EQ(settings::LogoBeepSound.Get(), "Boing");
}

}  // namespace
}  // namespace gq::logo
