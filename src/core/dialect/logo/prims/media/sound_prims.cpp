/*
 * Manages the stored sounds and the sound levels, and passes the playing modes on to
 * RunSoundPlayMode. One command class serves all the keys bound as commands and branches on the
 * mode text from its table row, while the reporters and two further commands are plain handlers.
 * Sounds live in the shared store, and most levels are process-wide settings, but the sound volume
 * belongs to the current turtle. Levels are clamped before they are stored, so readers can rely on
 * their range.
 */
#include "core/dialect/logo/prims/media/sound_prims.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/media/sound_playing.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_view.h"
#include "files/path_errors.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// False for a null token too, so callers that go on to read the content must test for null
// themselves.
bool IsSoundList(const TokenPtr& t) { return t && t->Type == TokenType::LIST; }

// A level from outside: NaN counts as 0, then clamped.
double ClampedLevel(double v, double lo, double hi) {
  // std::clamp would return NaN unchanged, since its comparisons are all false. The callers all
  // pass 0 as the lower bound.
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

// The name is the first input and the path the second. Count, type and name are checked before
// anything is read or fetched, so a refused command causes no file or network access.
Status DefineSound(LogoDriver& d, const types::TokenList& in) {
  if (in.Size() != 2 || !in.Content[0] || !in.Content[1]) {
    return Fail("EXPECT PATH AND SOUND NAME");
  }
  const std::string name = in.Content[0]->Content;
  const std::string path = in.Content[1]->Content;
  const auto [ok, mime] = IsSoundValidType(path);
  if (!ok) return Fail("UNSUPPORTED SOUND TYPE");
  if (!IsPlainStoreName(name)) return Fail("EXPECT PATH AND SOUND NAME");
  // A web path is fetched as it stands and does not go through the path resolving that file names
  // get.
  if (path.starts_with("http:") || path.starts_with("https:")) {
    auto body = fetchHTTP(path);
    if (!body) return std::unexpected(body.error());
    return SOUNDSTORE()->AddSound(std::vector<uint8_t>(body->begin(), body->end()), name, true,
                                  mime);
  }
  auto resolved = resolveCheckedPath(d, path, "ogg", false);
  if (!resolved) return std::unexpected(resolved.error());
  auto record =
      files::ReadBytesViaProvider(files::GetPath(*resolved), files::GetFilename(*resolved));
  if (!record) return std::unexpected(files::ShownWithPath(record.error(), *resolved));
  // A file of exactly the limit is still accepted.
  if (static_cast<int64_t>(record->Content.size()) > MaxResourceBytes()) {
    return Fail("sound too large");
  }
  const std::vector<uint8_t> bytes(record->Content.begin(), record->Content.end());
  // The type found from the path goes along with the bytes, as the store gets no file name.
  return SOUNDSTORE()->AddSound(bytes, name, true, mime);
}

// The sound command class: the store modes here, the playing modes in sound_playing.cpp.
class StandardCommandSOUNDS final : public LegacyCommand {
 public:
  explicit StandardCommandSOUNDS(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    // Defining a sound reads a file for the store and needs no turtle.
    if (Mode == "define") {
      if (auto s = DefineSound(d, in); !s) return std::unexpected(s.error());
      return 0;
    }
    // The modes from here on need a current turtle, even those such as clear and list that do not
    // use it, and fail without one.
    auto turtle = CurrentTurtle(d);
    if (!turtle) return std::unexpected(turtle.error());
    const TokenPtr v = in.Size() > 0 ? in.Content[0] : nullptr;
    // Starts as success; only the modes that can fail in a called function assign it.
    Status s;
    if (Mode == "clear") {
      SOUNDSTORE()->ClearSounds();
    } else if (Mode == "delete") {
      if (!v || IsSoundList(v)) return Fail("EXPECT SOUND NAME");
      s = SOUNDSTORE()->RemoveSound(v->Content);
    } else if (Mode == "list") {
      for (const auto& name : SOUNDSTORE()->ListSounds()) PutStr(d, name + "\r\n");
    } else if (Mode == "setbeep") {
      if (!v || IsSoundList(v)) return Fail("EXPECT SOUND NAME");
      settings::LogoBeepSound.Set(v->Content);
    } else if (Mode == "volume") {
      if (!v || IsSoundList(v)) return Fail("EXPECT SOUND NAME");
      // The input is a percentage: 50 is stored as 0.5, and 150 is clamped to 1. EffectiveVolume
      // later multiplies the turtle's value by the distance factor.
      const float f = static_cast<float>(v->AsFloat()) / 100.0f;
      types::view::Volume(*(*turtle)) = static_cast<float>(ClampedLevel(f, 0, 1));
    } else if (Mode == "psgvolume") {
      if (!v || IsSoundList(v)) return Fail("EXPECT SOUND NAME");
      // Also a percentage, but it goes to a setting shared by the process instead of the turtle.
      settings::PSGVolume.store(ClampedLevel(v->AsFloat() / 100.0, 0, 1));
    } else if (Mode == "play" || Mode == "loop" || Mode == "stop" || Mode == "stopall" ||
               Mode == "beep") {
      const std::string name = v && !IsSoundList(v) ? std::string(v->Content) : std::string();
      // A list or missing input is passed as a null name instead of failing here, so that stop,
      // stopall and beep work without one and play can report it itself. The pointer refers to the
      // local string, which outlives the call.
      s = RunSoundPlayMode(d, **turtle, Mode, v && !IsSoundList(v) ? &name : nullptr);
    } else if (Mode == "attenuation") {
      if (!v || IsSoundList(v)) return Fail("EXPECT ATT LEVEL");
      // Taken directly as 0 to 1, not as a percentage, so an input of 50 is clamped to 1.
      settings::SoundDistanceAttenuation.store(ClampedLevel(v->AsFloat(), 0, 1));
    } else {
      return Fail("unimplemented call: " + Mode);
    }
    if (!s) return std::unexpected(s.error());
    return 0;
  }
};

TokenPtr SoundTruth(bool on) { return types::NewToken(TokenType::BOOLEAN, on ? "TRUE" : "FALSE"); }

Result<TokenPtr> SoundPHandler(LogoDriver&, types::Turtle*, const std::string&,
                               const types::TokenList&, const types::TokenList& right) {
  if (right.Size() == 0 || !right.Content[0]) return Fail("I NEED A VALUE");
  return SoundTruth(SOUNDSTORE()->ExistsSound(right.Content[0]->Content));
}

Result<TokenPtr> SoundsHandler(LogoDriver&, types::Turtle*, const std::string&,
                               const types::TokenList&, const types::TokenList&) {
  // Reports ListUserSounds, while the list mode prints ListSounds; a change to one does not reach
  // the other.
  return ListOfStrings(SOUNDSTORE()->ListUserSounds());
}

Result<TokenPtr> ClearSoundHandler(LogoDriver&, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& right) {
  if (right.Size() == 0 || !right.Content[0]) return Fail("EXPECT SOUND NAME");
  if (auto s = SOUNDSTORE()->RemoveSound(right.Content[0]->Content); !s) {
    return std::unexpected(s.error());
  }
  return TokenPtr{};
}

// Chooses the level by the name the primitive was called with, so a new name needs a branch here
// as well as a binding. Only soundvolume needs a turtle.
Result<TokenPtr> VolumeHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                               const types::TokenList&, const types::TokenList&) {
  // Stored levels run from 0 to 1 and are reported as whole percentages. The cast drops the
  // fraction, so 0.125 is shown as 12.
  if (name == "volume") return IntToken(static_cast<int64_t>(100 * settings::MixerVolume.load()));
  if (name == "musicvolume") {
    return IntToken(static_cast<int64_t>(100 * settings::PSGVolume.load()));
  }
  if (name == "squelch") return IntToken(static_cast<int64_t>(100 * SoundSquelchLevel()));
  if (name == "soundvolume") {
    auto turtle = CurrentTurtle(d);
    if (!turtle) return std::unexpected(turtle.error());
    return IntToken(static_cast<int64_t>(100.0f * types::view::Volume(*(*turtle))));
  }
  return Fail("unimplemented call: " + name);
}

Result<TokenPtr> SetSquelchHandler(LogoDriver&, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& right) {
  if (right.Size() == 0 || !right.Content[0]) return Fail("I NEED A VALUE");
  // Clamped as a percentage first and then divided, so 100 becomes 1.0 and a negative or NaN input
  // becomes 0.
  SetSoundSquelchLevel(ClampedLevel(right.Content[0]->AsFloat(), 0, 100) / 100.0);
  return TokenPtr{};
}

}  // namespace

void BindSoundStorePrimitives(PrimitiveBindings& b) {
  for (const char* key : {"loadsound", "clearsounds", "deletesound", "listsounds", "setbeep",
                          "setsoundvolume", "setmusicvolume", "setattenuation", "playsound",
                          "loopsound", "stopsound", "quiet", "beep"}) {
    // The mode is read from the table row when the command is built, so these keys must match the
    // table, and the row decides what each of them does.
    b.Command(key, [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandSOUNDS>(std::string(row.Mode));
    });
  }
  b.Plain("soundp", SoundPHandler)
      .Plain("sounds", SoundsHandler)
      .Plain("clearsound", ClearSoundHandler)
      .Plain("volume", VolumeHandler)
      .Plain("setsquelch", SetSquelchHandler);
}

}  // namespace gq::logo
