/*
 * Renders single tones to samples and WAV bytes, and steps a voice through queued note words. The
 * two paths are separate. SimpleWaveSound calls Generate, which prepares a new voice and reads its
 * first oscillator through SamplesForDuration. HandleNotes takes a new word only when TickCount is
 * 0, and words change the lengths, octave and volume that later words use. GetVoiceStreams writes
 * strings in that same word syntax, one per voice.
 */
#include "kelbrin/vectorstreamer/audio/renderer.h"

#include <re2/re2.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/settings/settings.h"
#include "core/types/token_list.h"
#include "log/log.h"
#include "sonnetide/instrument.h"

namespace gq::audio {

namespace {

struct Patterns {
  RE2 inst{"^I.+$"};
  RE2 rest{"^R[0-9]?$"};
  RE2 note{"^[ABCDEFG][#b]?[0-8]?$"};
  RE2 tempo{"^T[0-9]+$"};
  RE2 length{"^L[0-9]$"};
  RE2 octave{"^O[0-9]$"};
  RE2 volume{"^V[0-9]+$"};
  RE2 split{"[0-9]+"};
};

// Built on first use and never destroyed, so the compiled patterns stay valid even while other
// statics are torn down at exit.
const Patterns& P() {
  static const Patterns* p = new Patterns;
  return *p;
}

// Digits as a signed 32-bit integer: octal after a leading 0 (0 when it does not read), and
// 2147483647 beyond 32 bits.
int64_t ReadWordNumber(std::string_view s) {
  int base = 10;
  if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char c : s) {
    const int d = c - '0';
    if (d < 0 || d >= base) return 0;
    // Capping at one past INT32_MAX on every step keeps v * base + d far inside 64 bits, however
    // many digits the word has.
    v = std::min<int64_t>(v * base + d, int64_t{INT32_MAX} + 1);
  }
  return std::min<int64_t>(v, INT32_MAX);
}

int64_t MusicTempo() {
  return std::clamp<int64_t>(settings::DefaultMusicTempo.load(std::memory_order_relaxed), 1, 255);
}

}  // namespace

RenderVoice::RenderVoice(const std::string& label, int64_t sampleRate, WAVEFORM osc, double volume)
    : Voice(label, sampleRate, osc, volume) {}

std::shared_ptr<RenderVoice> NewVoice(const std::string& label, int64_t sampleRate, WAVEFORM osc,
                                      double volume) {
  return std::make_shared<RenderVoice>(label, sampleRate, osc, volume);
}

// At tempo 120 and 44,100 Hz the beat is 120 / 8 = 15, a 32nd is 44100 / 15 = 2,940 ticks, and
// length 7 gives 16 of them, 47,040. Each call also overwrites ticksPer32nd, so a value left there
// by a T word does not affect the result.
int64_t RenderVoice::TicksForNoteLength(int64_t noteLength) {
  static constexpr int64_t kMult[10] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
  // A tempo below 8 would make the beat divisor 0: it is held at 1.
  const int64_t beat = std::max<int64_t>(MusicTempo() / 8, 1);
  ticksPer32nd = std::max<int64_t>(sampleRate / beat, 1);
  const int64_t r = noteLength % 10;
  return ticksPer32nd * (r < 0 ? 1 : kMult[r]);
}

int64_t RenderVoice::TicksForNoteLengthFreq(int64_t noteLength) {
  const int64_t t = TicksForNoteLength(noteLength);
  // With 44,100 Hz and a 441 Hz tone a cycle is 100 ticks, so 47,040 is cut to 47,000. A note
  // shorter than one cycle would be cut to nothing and keeps its plain length instead.
  const double c = static_cast<double>(sampleRate) / GetOSC(0)->Frequency;
  // A frequency above the rate (or 0, or none) gives no whole cycle; the note keeps its length.
  if (!(c >= 1 && c < 9.0e18)) return std::max<int64_t>(t, 1);
  const auto cycle = static_cast<int64_t>(c);
  const int64_t whole = (t / cycle) * cycle;
  return whole > 0 ? whole : std::max<int64_t>(t, 1);
}

void RenderVoice::HandleNotes() {
  if (NoteIndex >= static_cast<int64_t>(Notes.size())) {
    NoteIndex = 0;
    Notes.clear();
    return;
  }
  // A non-zero TickCount means a note or rest is running. The length is worked out anew on each
  // call, so a changed tempo setting or frequency alters a note already under way; the count wraps
  // to 0 when the length is used up.
  if (TickCount != 0) {
    const int64_t L =
        NoteIsRest ? TicksForNoteLength(RestLength) : TicksForNoteLengthFreq(NoteLength);
    TickCount = (TickCount + 1) % std::max<int64_t>(L, 1);
    return;
  }
  NoteIsRest = false;
  const std::string w = Notes[static_cast<size_t>(NoteIndex)];
  // The index moves on before the word is examined, so a word that matches no pattern is skipped
  // rather than read again.
  NoteIndex += 1;
  const Patterns& p = P();
  if (RE2::FullMatch(w, p.inst)) {
    sonnetide::NewInstrument(w.substr(1))->Apply(*this, false);
  } else if (RE2::FullMatch(w, p.rest)) {
    // A bare R lasts as long as a note does; R3 uses its own digit and leaves NoteLength alone.
    RestLength = w.size() > 1 ? w[1] - '0' : NoteLength;
    NoteIsRest = true;
    Active = false;
    TickCount = 0;
    volume = 0;
    // The call that reads the word counts as the first tick, hence 1. The modulo turns a length of
    // one tick into 0, so the next call goes straight to the next word.
    TickCount = 1 % std::max<int64_t>(TicksForNoteLength(RestLength), 1);
  } else if (RE2::FullMatch(w, p.note)) {
    re2::StringPiece input(w), digits;
    std::string name = w;
    if (RE2::PartialMatch(input, "([0-9]+)", &digits)) {
      name = w.substr(0, static_cast<size_t>(digits.data() - w.data()));
    }
    std::string octaveText = w;
    // Removing the name leaves the octave: "C#4" has the name "C#" and leaves "4". "Db" leaves
    // nothing and takes the previous octave.
    for (size_t at; !name.empty() && (at = octaveText.find(name)) != std::string::npos;) {
      octaveText.erase(at, name.size());
    }
    if (octaveText.empty()) octaveText = std::to_string(PrevOctave);
    log::Printf("Got note %s, oct %s", name.c_str(), octaveText.c_str());
    bool digitsOnly = std::all_of(octaveText.begin(), octaveText.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
    const int64_t octave = digitsOnly ? ReadWordNumber(octaveText) : 0;
    // An octave given on a note carries over: after "O3 C C5 D" the first C plays in octave 3, and
    // both the second C and the D in 5.
    PrevOctave = octave;
    Active = true;
    // Play has to come before the length is computed, because TicksForNoteLengthFreq reads the
    // oscillator's frequency. The volume is set again because a preceding rest left it at 0.
    Play(name, octave);
    volume = NoteVolume;
    TickCount = 1 % std::max<int64_t>(TicksForNoteLengthFreq(NoteLength), 1);
  } else if (RE2::FullMatch(w, p.tempo)) {
    Tempo = ReadWordNumber(std::string_view(w).substr(1));
    const int64_t beat = std::max<int64_t>(Tempo / 4, 1);
    ticksPer32nd = (sampleRate * 60 / beat) / 32;
    TickCount = 0;
  } else if (RE2::FullMatch(w, p.length)) {
    NoteLength = w[1] - '0';
    TickCount = 0;
  } else if (RE2::FullMatch(w, p.octave)) {
    PrevOctave = w[1] - '0';
  } else if (RE2::FullMatch(w, p.volume)) {
    // V150 is held at 100 and gives 1.0. The octal rule applies here too: V050 reads as 40 and
    // gives 0.4.
    const int64_t n = std::min<int64_t>(ReadWordNumber(std::string_view(w).substr(1)), 100);
    NoteVolume = static_cast<double>(n) / 100.0;
    volume = NoteVolume;
    Active = true;
  }
}

std::vector<float> SamplesForDuration(sonnetide::Oscillator& osc,
                                      std::chrono::nanoseconds duration) {
  const int64_t rate = osc.GetSampleRate();
  if (rate <= 0 || rate > 1'000'000'000 || duration.count() < 0) return {};
  // The sample period is cut to whole nanoseconds, so counts can run slightly high: at 44,100 Hz
  // it is 22,675 and one second yields 44,101 samples. The rate limit above keeps this divisor at
  // 1 or more.
  const int64_t tps = 1'000'000'000 / rate;
  const int64_t n = std::min<int64_t>(duration.count() / tps, rate * 600);
  std::vector<float> out(static_cast<size_t>(n));
  for (float& v : out) v = osc.GetAmplitude();
  return out;
}

std::vector<float> Generate(WAVEFORM wf, int64_t freq, int64_t sampleRate,
                            std::chrono::nanoseconds duration) {
  if (wf < sonnetide::SINE || wf > sonnetide::ADDSYNTH) return {};
  if (sampleRate <= 0 || sampleRate > 1'000'000'000 || duration.count() < 0) return {};
  auto v = audio::NewVoice("notes", sampleRate, wf, 1.0);
  if (wf == sonnetide::SQUARE) {
    sonnetide::NewInstrument("WAVE=SQUARE:VOLUME=1.0:ADSR=50,1,1000,50")->Apply(*v, false);
  } else if (wf == sonnetide::NOISE) {
    sonnetide::NewInstrument("WAVE=NOISE:VOLUME=1.0:ADSR=0,0,4000,0")->Apply(*v, false);
  }
  auto lock = v->Lock();
  sonnetide::Oscillator& o = *v->GetOSC(0);
  // These are set after Apply so that the requested frequency and full level replace whatever the
  // instrument string set, and Trigger comes once they are all in place.
  o.Frequency = static_cast<double>(freq);
  o.RealignFrequency = true;
  o.Volume = 1.0;
  o.Trigger();
  return SamplesForDuration(o, duration);
}

namespace {
// Bytes go out low first whatever the host's byte order, as WAV requires.
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string SimpleWaveSound(WAVEFORM wf, int64_t freq, int64_t sampleRate,
                            std::chrono::nanoseconds duration) {
  const std::vector<float> samples = Generate(wf, freq, sampleRate, duration);
  const auto n = static_cast<uint32_t>(samples.size());
  std::string out;
  out.reserve(44 + 2 * samples.size());
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4,410 samples give 8,820 data bytes, 8,856
  // here and a file of 8,864.
  Put32(out, 36 + 2 * n);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, static_cast<uint32_t>(sampleRate));
  Put32(out, static_cast<uint32_t>(sampleRate * 2));
  Put16(out, 2);
  Put16(out, 16);
  out += "data";
  Put32(out, 2 * n);
  for (float s : samples) {
    float v = 16383.0f * s;
    // NaN is the one value unequal to itself. It would pass through clamp, and converting it to an
    // integer is undefined, so it becomes silence.
    if (!(v == v)) v = 0;
    v = std::clamp(v, -32767.0f, 32767.0f);
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int32_t>(v))));
  }
  return out;
}

std::vector<std::string> GetVoiceStreams(const types::Token& notes) {
  if (notes.Type != types::TokenType::LIST || !notes.List) return {notes.Content};
  const auto& items = notes.List->Content;
  // The widest chord must be known before any string is filled, since narrower items are padded
  // with rests to keep the voices in step.
  size_t V = 1;
  for (const auto& t : items) {
    if (t && t->Type == types::TokenType::LIST && t->List) {
      V = std::max(V, std::min(t->List->Content.size(), kMaxVoiceStreams));
    }
  }
  std::vector<std::string> out(V);
  for (const auto& t : items) {
    if (!t) continue;
    if (t->Type == types::TokenType::LIST) {
      const size_t len = t->List ? t->List->Content.size() : 0;
      for (size_t i = 0; i < V; ++i) {
        // A voice beyond the chord's end, or one whose entry is null, rests: [C E] then [D F G]
        // gives "C D ", "E F " and "R G ".
        if (i < len && t->List->Content[i]) {
          out[i] += t->List->Content[i]->Content;
          out[i] += ' ';
        } else {
          out[i] += "R ";
        }
      }
      continue;
    }
    const std::string& w = t->Content;
    out[0] += w;
    out[0] += ' ';
    // A bare note plays on voice 0 while the others rest; every other word (an empty one
    // included) reaches every voice.
    bool isNote = false;
    if (!w.empty()) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
      // Only the first letter is checked, so "bogus" counts as a note and the other voices rest,
      // while L and T words reach them all.
      isNote = c >= 'A' && c <= 'G';
    }
    for (size_t i = 1; i < V; ++i) {
      if (isNote) {
        out[i] += "R ";
      } else {
        out[i] += w;
        out[i] += ' ';
      }
    }
  }
  return out;
}

}  // namespace gq::audio
