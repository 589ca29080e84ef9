/*
 * Turns the sound commands into sample blocks and mixer scripts, and makes the driver wait while
 * they last. A stored sound is looked up, decoded at the turtle's effective volume and passed to
 * the output on one of the turtle's channels; a tone becomes a script for one of sixteen voices,
 * followed by a silencing script if the command waited. Both paths compare the volume with the
 * squelch level first, and a squelched sound still takes its time when the turtle waits for audio.
 * The voice counters are shared by all drivers in the process.
 */
#include "core/dialect/logo/prims/media/sound_playing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_view.h"
#include "core/types/turtle/turtle_world.h"
#include "decoding/decoding.h"
#include "log/log.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

std::chrono::nanoseconds SoundSamples::Length() const {
  // Guards the division below; samples without a rate count as having no length. Otherwise 2000
  // samples at 8000 Hz give 250 ms.
  if (Rate <= 0) return {};
  return std::chrono::nanoseconds(
      static_cast<int64_t>(static_cast<double>(Samples.size()) * 1e9 / static_cast<double>(Rate)));
}

Result<SoundSamples> DecodeSound(const std::vector<uint8_t>& bytes, float volume) {
  auto dec = decoding::NewAudio(std::string(bytes.begin(), bytes.end()));
  if (!dec) return std::unexpected(dec.error());
  auto all = (*dec)->Samples();
  if (!all) return std::unexpected(all.error());
  SoundSamples out;
  out.Rate = (*dec)->SampleRate();
  // At least 1, because the count is both the divisor for the reservation and the step of the
  // loop, which would not advance with 0.
  const auto ch = static_cast<size_t>(std::max<int64_t>((*dec)->Channels(), 1));
  out.Samples.reserve(all->size() / ch);
  // Steps from frame to frame and keeps the first value of each: with two channels, six values
  // yield those at 0, 2 and 4. Length therefore counts frames, not single values.
  for (size_t i = 0; i < all->size(); i += ch) out.Samples.push_back((*all)[i] * volume);
  return out;
}

namespace {

// An engine command goes to this machine's synthesiser and to the slot's peers when it is shared.
void SendEngineScript(LogoDriver& d, SoundOutput& out, const std::string& script) {
  out.SendScript(script);
  if (auto* ent = EntOf(d)) ent->PassEngineBufferNB(script);
}

// Reads the three coordinates under one lock so that they belong to the same moment. The lock ends
// with the call, so comparing two turtles never holds both locks at once.
SoundPosition PositionOf(types::Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  return {types::motion::Position(t)[0], types::motion::Position(t)[1],
          types::motion::Position(t)[2]};
}

// The tone and noise voice counters, each 0..15 in turn.
std::atomic<int64_t> toneVoice{0}, noiseVoice{0};

// Returns the value before the step, so the voices run 0, 1, up to 15 and then 0 again. A failed
// exchange reloads k with the current count, so two threads that call together get successive
// voices, not the same one.
int64_t NextVoice(std::atomic<int64_t>& counter) {
  int64_t k = counter.load();
  while (!counter.compare_exchange_weak(k, (k + 1) % 16)) {
  }
  return k;
}

// A driver marked paused for the length of a waiting play, also when the play fails.
struct PausedMark {
  // With on false the flag is left alone at both ends, which lets the caller declare the mark
  // unconditionally.
  explicit PausedMark(LogoDriver& d, bool on) : d_(d), on_(on) {
    if (on_) PausedOf(d_) = true;
  }
  ~PausedMark() {
    if (on_) PausedOf(d_) = false;
  }
  LogoDriver& d_;
  bool on_;
};

}  // namespace

// The factor stays 1 unless the turtle has attenuation switched on and a camera turtle is found.
// Volumes are read afresh for each sound, so a turtle that moves during a sound does not change
// it.
float EffectiveVolume(LogoDriver& d, types::Turtle& t) {
  float factor = 1.0f;
  if (types::view::Attenuate(t)) {
    const std::string camera = ServicesOf(d).World ? ServicesOf(d).World->CameraTurtle() : "";
    // The camera turtle hears itself at full volume.
    if (auto cam = WorldTurtle(d, camera); cam && cam->get() != &t) {
      factor = Attenuation(PositionOf(**cam), PositionOf(t), true);
    }
  }
  return types::view::Volume(t) * factor;
}

// A volume equal to the level is not audible: level 1.0 silences a turtle at volume 1.0. The level
// is narrowed to float because 0.1f is slightly above 0.1 as a double and would otherwise pass as
// louder.
bool Audible(float volume) { return volume > static_cast<float>(SoundSquelchLevel()); }

int64_t ToneLengthMs(int64_t units) {
  if (units <= 0) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 16;
  // Tested before multiplying, since signed overflow is undefined. Below the limit the product
  // fits, for example 30 units give 480 ms.
  return units >= kMax ? std::numeric_limits<int64_t>::max() : units * 16;
}

// The first line selects the voice that the lines after it set up. The level goes into the
// separate volume line while the instrument keeps 1.0, and a frequency below 1 is raised to 1. So
// 440 Hz for 480 ms on voice 0 yields "use mixer.voices.tone0", ADSR=0,0,480,1 and "set frequency
// 440".
std::string ToneScript(bool noise, int64_t voice, int64_t lengthMs, int64_t freq, float volume) {
  const char* family = noise ? "noise" : "tone";
  const char* wave = noise ? "NOISE" : "SQUARE";
  return fmt::format(
      "use mixer.voices.{}{}\nset instrument \"WAVE={}:VOLUME=1.0:ADSR=0,0,{},1\"\n"
      "set frequency {}\nset volume {:.6f}\n",
      family, voice, wave, lengthMs, std::max<int64_t>(freq, 1), volume);
}

std::string SilenceScript(bool noise, int64_t voice) {
  return fmt::format("use mixer.voices.{}{}\nset volume 0.0\n", noise ? "noise" : "tone", voice);
}

namespace {

// Loops never wait; a single play waits unless the turtle has audio waiting switched off. A null
// name means that the command got no usable name, which is an error only on the paths that need
// one.
Status PlayNamed(LogoDriver& d, types::Turtle& t, const std::string* name, bool loop) {
  const float e = EffectiveVolume(d, t);
  const bool waits = !loop && !types::view::NoBlockAudio(t);
  // Nothing is sent for a squelched sound, but a waiting play still looks it up and decodes it to
  // learn its length, so an unknown name or bad data fails here too. The volume of 1.0 has no
  // influence on the length.
  if (!Audible(e)) {
    // Comes before the name check, so a squelched loop or unwaited play succeeds even without a
    // name.
    if (loop || types::view::NoBlockAudio(t)) return {};
    if (!name) return Fail("EXPECT SOUND NAME");
    auto sound = SOUNDSTORE()->GetSound(*name);
    if (!sound) return std::unexpected(sound.error());
    auto decoded = DecodeSound(sound->first, 1.0f);
    if (!decoded) return std::unexpected(decoded.error());
    log::Verbosef("sleep for %lld ns\n", static_cast<long long>(decoded->Length().count()));
    WaitOnDriver(d, decoded->Length());
    return {};
  }
  const int64_t channel = SOUNDSTORE()->GetSoundChannelForTurtle(types::id::Name(t));
  if (!name) return Fail("EXPECT SOUND NAME");
  // Set before the store is asked, so the driver counts as paused during decoding as well as
  // during the wait; each return below clears the mark.
  PausedMark paused(d, waits);
  std::chrono::nanoseconds length{};
  // The callback decodes the bytes, sends them and leaves their length in the local variable,
  // which the wait after this call uses. The wait stays outside the callback, so it does not run
  // inside the store's call.
  auto s = SOUNDSTORE()->PlaySound(*name, loop, e, types::id::Name(t),
                                   [&](const std::vector<uint8_t>& bytes, bool, double) -> Status {
                                     auto decoded = DecodeSound(bytes, e);
                                     if (!decoded) return std::unexpected(decoded.error());
                                     length = decoded->Length();
                                     SOUNDOUTPUT()->PassWaveBufferNB(d, channel, decoded->Samples,
                                                                     loop, decoded->Rate);
                                     return {};
                                   });
  if (!s) return s;
  // The wait ends on a halt, as the tone's does.
  if (waits) WaitOnDriver(d, length);
  return {};
}

// A single zero sample, not looped, takes the place of whatever the channel had queued, which also
// ends a loop.
void SilenceChannel(LogoDriver& d, int64_t channel) {
  SOUNDOUTPUT()->PassWaveBufferNB(d, channel, {0.0f}, false, settings::SampleRate.load());
}

}  // namespace

// Only play and loop look at the name. Stop reaches just the channels the store lists for this
// turtle, while stopall covers the whole channel range and all 32 voices, whoever started them.
Status RunSoundPlayMode(LogoDriver& d, types::Turtle& t, const std::string& mode,
                        const std::string* name) {
  if (mode == "play" || mode == "loop") return PlayNamed(d, t, name, mode == "loop");
  if (mode == "stop") {
    for (int64_t c : SOUNDSTORE()->GetChannelsForTurtle(types::id::Name(t))) SilenceChannel(d, c);
    return {};
  }
  if (mode == "stopall") {
    for (int64_t c = kFirstSoundChannel; c <= kLastSoundChannel; ++c) SilenceChannel(d, c);
    // Fetched once, so that all the scripts go to the same output even if another is installed
    // meanwhile.
    auto out = SOUNDOUTPUT();
    for (int i = 0; i < 16; ++i) SendEngineScript(d, *out, SilenceScript(true, i));
    for (int i = 0; i < 16; ++i) SendEngineScript(d, *out, SilenceScript(false, i));
    return {};
  }
  if (mode == "beep") {
    SOUNDOUTPUT()->Beep(d, types::view::NoBlockAudio(t));
    return {};
  }
  return Fail("unimplemented call: " + mode);
}

namespace {

// toot (tone) and noise: a square or noise tone of F Hz for D x 16 ms on the next voice.
class StandardCommandTOOT final : public LegacyCommand {
 public:
  explicit StandardCommandTOOT(bool noise) : Noise(noise) {}
  const bool Noise;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto v = ShapeInputs(in);
    // Only noise passes on the error from shaping the inputs. For a tone the failure becomes a
    // null value, which ends in the message about 2 values below.
    if (!v && Noise) return std::unexpected(v.error());
    const TokenPtr value = v ? *v : nullptr;
    // The two inputs must arrive as one list of exactly two elements, frequency first and length
    // units second.
    if (!value || value->Type != TokenType::LIST || !value->List || value->List->Size() != 2) {
      return Fail("I NEED 2 VALUES");
    }
    auto turtle = CurrentTurtle(d);
    if (!turtle) return std::unexpected(turtle.error());
    types::Turtle& t = **turtle;
    // A null element counts as 0. ToneScript raises that frequency to 1, and 0 units mean no
    // length.
    const int64_t freq = value->List->Content[0] ? value->List->Content[0]->AsInteger() : 0;
    const int64_t units = value->List->Content[1] ? value->List->Content[1]->AsInteger() : 0;
    const int64_t length = ToneLengthMs(units);
    const float e = EffectiveVolume(d, t);
    const bool audible = Audible(e);
    int64_t k = 0;
    // Kept for the whole command, so the silencing script reaches the output that got the start,
    // even if the output is replaced during the wait.
    auto out = SOUNDOUTPUT();
    if (audible) {
      // A squelched tone takes no voice, so it does not use up a turn of the counter.
      k = NextVoice(Noise ? noiseVoice : toneVoice);
      SendEngineScript(d, *out, ToneScript(Noise, k, length, freq, e));
    }
    // An unwaited tone gets no silencing script; its length stands only in the instrument line.
    if (types::view::NoBlockAudio(t)) return 0;
    // Runs for a squelched tone as well, so a program keeps its timing whatever the squelch level.
    WaitOnDriver(d, std::chrono::milliseconds(length));
    if (audible) SendEngineScript(d, *out, SilenceScript(Noise, k));
    return 0;
  }
};

class StandardCommandSAY final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto v = ShapeInputs(in);
    if (!v) return std::unexpected(v.error());
    if (!*v) return Fail("I NEED A VALUE");
    // Lists are spoken without their brackets: [hello [big] world 1.50] becomes "hello big world
    // 1.5".
    SOUNDOUTPUT()->Say(DumpObjectStruct(*v, true));
    return 0;
  }
};

class StandardCommandSETVOL final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() == 0) return Fail("I NEED A VALUE");
    auto v = ShapeInputs(in);
    if (!v) return std::unexpected(v.error());
    double f = *v ? (*v)->AsFloat() : 0;
    // Needed before the clamp, because std::clamp hands NaN through unchanged. The percentage is
    // then stored as 0 to 1, so 150 becomes 1.0 and 40 becomes 0.4.
    if (std::isnan(f)) f = 0;
    settings::MixerVolume.store(std::clamp(f, 0.0, 100.0) / 100.0);
    return 0;
  }
};

class StandardCommandBLOCK final : public LegacyCommand {
 public:
  explicit StandardCommandBLOCK(bool noblock) : NoBlock(noblock) {}
  const bool NoBlock;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto turtle = CurrentTurtle(d);
    if (!turtle) return std::unexpected(turtle.error());
    // The switch belongs to the current turtle, not to the driver. Plays, beeps and tones read it
    // when they start, so changing it does not affect a wait already under way.
    types::view::NoBlockAudio(*(*turtle)) = NoBlock;
    return 0;
  }
};

class StandardCommandNOBLOCKS final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    // Clears entry 0 of a process-wide setting and leaves the turtles' own audio wait switches as
    // they are.
    settings::BlockUIRunning[0].store(false);
    return 0;
  }
};

Result<TokenPtr> ClearCaughtHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto turtle = CurrentTurtle(d);
  if (!turtle) return std::unexpected(turtle.error());
  types::motion::OutDim(*(*turtle)) = 0;
  return TokenPtr{};
}

Result<TokenPtr> ClearImageHandler(LogoDriver&, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& right) {
  if (right.Size() == 0 || !right.Content[0]) return Fail("I NEED A VALUE");
  // The name is folded to lower case before the lookup. No result is checked here, whereas the
  // model handler below reports a failed removal.
  MEDIASTORE()->RemoveImage(types::LowerCase(right.Content[0]->Content));
  return TokenPtr{};
}

Result<TokenPtr> ClearModelHandler(LogoDriver&, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& right) {
  if (right.Size() == 0 || !right.Content[0]) return Fail("I NEED A VALUE");
  if (auto s = types::RemoveModelByName(types::LowerCase(right.Content[0]->Content)); !s) {
    return std::unexpected(s.error());
  }
  return TokenPtr{};
}

}  // namespace

void BindSoundPlayPrimitives(PrimitiveBindings& b) {
  // Tone and noise share one class, told apart by the constructor flag, and so do the two audio
  // wait switches. A change to either class therefore affects both commands.
  b.CommandClass("StandardCommandTOOT",
                 [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                   return std::make_shared<StandardCommandTOOT>(false);
                 })
      .CommandClass("StandardCommandNOISE",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandTOOT>(true);
                    })
      .CommandClass("StandardCommandSAY",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSAY>();
                    })
      .CommandClass("StandardCommandSETVOL",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSETVOL>();
                    })
      .CommandClass("StandardCommandBLOCK",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandBLOCK>(false);
                    })
      .CommandClass("StandardCommandNOBLOCK",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandBLOCK>(true);
                    })
      .CommandClass("StandardCommandNOBLOCKS",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandNOBLOCKS>();
                    })
      .Plain("clearcaught", ClearCaughtHandler)
      .Plain("clearimage", ClearImageHandler)
      .Plain("clearmodel", ClearModelHandler);
}

}  // namespace gq::logo
