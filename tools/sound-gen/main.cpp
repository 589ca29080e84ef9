// Renders the built-in sounds: each name gets a short sound from a recipe seeded by its name
// (a pitch sweep, a noise burst or an enveloped tone), encoded as Ogg Vorbis, plus jarpop.wav.
//
//   gq_sound_gen <folder>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Samples per second. Render and Write both use it, so pitch and length in the files match what
// was computed.
constexpr int kRate = 22050;

// A name is both the file stem and the seed of its sound, so renaming an entry changes what it
// sounds like, while reordering the list changes nothing.
constexpr const char* kNames[] = {
    "air",       "air2",      "air3",     "alarm",        "alarm2",   "alien",     "alien2",
    "alien3",    "applause",  "arcade",   "augh",         "aw",       "bark",      "beep",
    "beep2",     "beep3",     "beep4",    "bell",         "bell2",    "blastoff",  "blub",
    "boing",     "bong",      "buc",      "button",       "buzz",     "candy",     "carkeys",
    "carstart",  "cellphone", "cheers",   "chip1",        "chip2",    "chip3",     "chip4",
    "chip5",     "chip6",     "chip7",    "chip8",        "chip9",    "chip10",    "chip11",
    "chip12",    "chip13",    "chip14",   "chip15",       "chipdrum", "chomp",     "clang",
    "click",     "click2",    "click3",   "close",        "cluck",    "crack",     "crash",
    "crinkle",   "crow",      "descent",  "dice",         "doh",      "doodoo",    "door",
    "drip",      "drop",      "dunk",     "engineloop",   "evil",     "explosion", "fall",
    "fire",      "fire2",     "ghost",    "glass",        "glitch",   "gong",      "growl",
    "gun",       "gun2",      "gun3",     "gurgle",       "ha",       "hangup",    "hangup2",
    "hit",       "honk",      "honk2",    "interference", "jarpop",   "jingle",    "jungleloop",
    "knock",     "laser",     "latch",    "latch2",       "laugh",    "laughter",  "lid",
    "lightbulb", "lion",      "meow",     "missile",      "oof",      "paddle",    "pew",
    "pingpong",  "plastic",   "plastic2", "please",       "pong",     "pop",       "powerup",
    "radio",     "ratchet",   "rattle",   "rattle2",      "rattle3",  "ringring",  "rocket",
    "rooster",   "saw",       "scanner",  "scissors",     "sheep",    "sheep2",    "sheep3",
    "slap",      "slide",     "sneeze",   "soda",         "spin",     "spinout",   "squeak",
    "stapler",   "static",    "step",     "step2",        "switch",   "switch2",   "tear",
    "thwap",     "tiger",     "ting",     "ting2",        "tinpan",   "tires",     "toaster",
    "trainloop", "tuee",      "tweet",    "ufo",          "ufo2",     "ufo3",      "ufo4",
    "ufo5",      "ufo6",      "warning",  "whip",         "whip2",    "whoosh",    "whoosh1",
    "whoosh2",   "wind",      "wind2",    "window",       "witch",    "wood",      "wrapper",
    "zap",       "zap2",      "zap3",     "zblrf",        "zip",      "zipper",
};
// Adding or removing a name breaks the build until this count is changed too.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 174);

// A small deterministic generator, seeded from the name.
struct Rng {
  // Must never start at zero: shifts and XORs of zero give zero, and the generator would stay
  // there. Seed guarantees this.
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Gives a value from 0 up to but not including 1, in steps of one millionth.
  double Unit() { return static_cast<double>(Next() % 1'000'000) / 1'000'000.0; }
};

// Folds in one byte at a time by XOR and multiplication, with unsigned overflow wrapping as
// intended. Setting the lowest bit keeps the result from being zero.
uint64_t Seed(const std::string& name) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h | 1;
}

// The same name gives the same draws on each run. Kind, length, both pitches and decay are drawn
// in this fixed order even when the kind ignores some of them, so an added, removed or moved draw
// would alter existing sounds.
std::vector<float> Render(const std::string& name) {
  Rng r{Seed(name)};
  const int kind = static_cast<int>(r.Next() % 3);
  const double seconds = 0.12 + 0.28 * r.Unit();  // under 0.4 s
  const double f0 = 150 + 1200 * r.Unit();
  const double f1 = 150 + 1200 * r.Unit();
  const double decay = 2 + 10 * r.Unit();
  const int n = static_cast<int>(seconds * kRate);
  std::vector<float> out(static_cast<size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    // Runs from 0 to just under 1 over the whole sound, so the decay is relative to its length: a
    // decay of 2 ends near 0.14 of full level whether the sound is short or long.
    const double t = static_cast<double>(i) / n;
    // Ramps up over 0.005 * 22050, about 110 samples, so the sound starts from silence without a
    // click.
    const double attack = std::min(1.0, i / (0.005 * kRate));
    const double env = attack * std::exp(-decay * t);
    double v = 0;
    switch (kind) {
      case 0:  // sweep
        // The phase is summed step by step because the pitch changes with each sample. With f0 =
        // 200 and f1 = 1000, the step halfway through is that of 600 Hz.
        phase += 2 * M_PI * (f0 + (f1 - f0) * t) / kRate;
        v = std::sin(phase);
        break;
      case 1:  // noise burst
        v = 2 * r.Unit() - 1;
        break;
      default:  // tone
        phase += 2 * M_PI * f0 / kRate;
        v = std::sin(phase) + 0.3 * std::sin(2 * phase);
        break;
    }
    // The tone can reach at most 1.3 before scaling, so 0.6 keeps the peak within 0.78 and below
    // the clipping point of 1.
    out[static_cast<size_t>(i)] = static_cast<float>(0.6 * env * v);
  }
  return out;
}

// Returns false when the file cannot be opened, with a message, or when fewer samples were written
// than given, without one.
bool Write(const std::string& path, const std::vector<float>& samples, int format) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    // No handle exists after a failed open, so the null argument asks the library for the error of
    // that open.
    std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // Applies to Vorbis alone, so the WAV output skips it. It has to be set before the first samples
  // are written.
  if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS) {
    double quality = 0.0;  // the smallest files
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
  }
  const auto wrote = sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return wrote == static_cast<sf_count_t>(samples.size());
}

}  // namespace

// The folder must already exist, as opening a file does not create it. The first failure ends the
// run with status 1 and leaves the files written so far.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gq_sound_gen <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const char* name : kNames) {
    if (!Write(dir + "/" + name + ".ogg", Render(name), SF_FORMAT_OGG | SF_FORMAT_VORBIS)) return 1;
  }
  // The name is also in kNames, so the WAV and Ogg files are made from identical samples.
  if (!Write(dir + "/jarpop.wav", Render("jarpop"), SF_FORMAT_WAV | SF_FORMAT_PCM_16)) return 1;
  return 0;
}
