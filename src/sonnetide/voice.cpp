/*
 * Renders a voice frame by frame and plays text note streams on it. The public rendering calls
 * take the lock, resolve the weak colour reference and pass it to Amplitude, which steps the note
 * stream, applies the LFO, sums the enabled oscillators, runs the filters, scales, blends in the
 * colour and halves the result. Streams are split into tokens when added and consumed during
 * rendering, so note lengths are counted in output frames. Setters change the same state under the
 * same recursive lock.
 */
#include "sonnetide/voice.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "core/settings/settings.h"
#include "sonnetide/instrument.h"
#include "sonnetide/mixer.h"
#include "sonnetide/note_table.h"
#include "sonnetide/tables.h"

namespace gq::sonnetide {

namespace {

// Each of these capitals begins a new token; other characters join the current one. Lowercase b is
// absent because it marks a flat, so T120BbC splits into T120, Bb and C.
bool IsStarter(char32_t c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'L':
    case 'O':
    case 'R':
    case 'T':
    case 'V':
      return true;
    default:
      return false;
  }
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits read as a 32-bit integer: octal after a leading 0, 0 when malformed, 2147483647 beyond.
int64_t ReadInt32(std::string_view s) {
  // The leading 0 decides the base: 0120 reads as 80, and 09 gives 0 because 9 is no octal digit.
  int base = 10;
  if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  int64_t v = 0;
  for (char c : s) {
    const int d = c - '0';
    if (d < 0 || d >= base) return 0;
    v = v * base + d;
    // Pinned just past the limit so that a long run of digits cannot overflow 64 bits. Multiplying
    // by 8 or more keeps it past the limit for the final test.
    if (v > INT32_MAX) v = INT32_MAX + int64_t{1};
  }
  return v > INT32_MAX ? INT32_MAX : v;
}

// At most one accidental and one octave digit may follow the letter: C, Bb and F#4 pass, while C9
// and C44 fail and HandleNotes passes over them without retuning.
bool IsNoteToken(std::string_view t) {
  if (t.empty() || t[0] < 'A' || t[0] > 'G') return false;
  size_t i = 1;
  if (i < t.size() && (t[i] == '#' || t[i] == 'b')) ++i;
  if (i < t.size() && t[i] >= '0' && t[i] <= '8') ++i;
  return i == t.size();
}

}  // namespace

// The starting ticksPer32nd of sr / 8, 6000 at 48000, holds until a note stream is added; at the
// default tempo of 120 RecomputeTicks then makes it 3000.
Voice::Voice(const std::string& label, int64_t sr, WAVEFORM osc, double vol, EngineLock lock)
    : ticksPer32nd(sr / 8),
      volume(vol),
      sampleRate(sr),
      lock_(lock ? std::move(lock) : std::make_shared<std::recursive_mutex>()),
      info_(label, "Voice") {
  for (int x = 0; x < numOSC; ++x) {
    OSC.push_back(NewOscillator(fmt::format("osc{}", x), osc, 440, sr, true));
  }
  ENV = std::make_unique<EnvelopeGeneratorSimple>(sr);
  InitFields();
}

Voice::~Voice() = default;

std::shared_ptr<Voice> NewVoice(const std::string& label, int64_t sampleRate, WAVEFORM osc,
                                double volume, Voice::EngineLock lock) {
  return std::make_shared<Voice>(label, sampleRate, osc, volume, std::move(lock));
}

void Voice::InitFields() {
  info_.AddAttribute(
      "enabled", "bool", false,
      [this](int64_t) {
        auto l = Lock();
        return RValue{OSC[0]->Enabled};
      },
      [this](int64_t, const RValue& v) { SetOSCEnabled(0, AsBool(v)); });
  info_.AddAttribute(
      "notes", "string", false, [](int64_t) { return RValue{std::string()}; },
      [this](int64_t, const RValue& v) { AddNoteStream(AsString(v)); });
  info_.AddAttribute(
      "iscolour", "bool", false, [this](int64_t) { return RValue{GetIsColour()}; },
      [this](int64_t, const RValue& v) { SetIsColour(AsBool(v)); });
  info_.AddAttribute(
      "instrument", "string", false, [](int64_t) { return RValue{std::string()}; },
      [this](int64_t, const RValue& v) { NewInstrument(AsString(v))->Apply(*this); });
  info_.AddAttribute(
      "frequency", "float64", false,
      [this](int64_t) {
        auto l = Lock();
        return RValue{OSC[0]->Frequency};
      },
      [this](int64_t, const RValue& v) { SetFrequency(AsFloat(v)); });
  info_.AddAttribute(
      "frequencyslide", "float64", false,
      [this](int64_t) {
        auto l = Lock();
        return RValue{OSC[0]->Frequency};
      },
      [this](int64_t, const RValue& v) { SetFrequencySlide(AsFloat(v)); });
  info_.AddAttribute(
      "volume", "float64", false, [this](int64_t) { return RValue{GetVolume()}; },
      [this](int64_t, const RValue& v) { SetVolume(AsFloat(v)); });
  info_.AddAttribute(
      "pan", "float64", false, [this](int64_t) { return RValue{GetPan()}; },
      [this](int64_t, const RValue& v) { SetPan(AsFloat(v)); });
  info_.AddAttribute(
      "colourratio", "float32", false, [this](int64_t) { return RValue{GetColourRatio()}; },
      [this](int64_t, const RValue& v) {
        auto l = Lock();
        ColourRatio = static_cast<float>(AsFloat(v));
      });
  info_.AddAttribute(
      "colour", "string", false,
      [this](int64_t) {
        auto c = GetColour();
        return RValue{c ? c->Label() : std::string()};
      },
      [this](int64_t, const RValue& v) {
        std::shared_ptr<Voice> c;
        // Names are looked up through the parent mixer; with no parent the pointer stays null and
        // the write clears the colour.
        if (parent) c = parent->FindVoice(context, AsString(v));
        SetColour(c);
      });
  info_.AddObject(
      "lfo", "LFO", false,
      [this](int64_t) -> RQueryable* {
        auto l = Lock();
        // Made on first access and bound to LFO_NONE, which the switch in Amplitude ignores, so
        // looking at the object does not modulate the sound.
        if (!LFO_) LFO_ = NewLFO(SINE, 5, this, LFO_NONE, 0.03);
        return &LFO_->Info();
      },
      nullptr);
  info_.AddObject(
      "oscillators", "Oscillator", true,
      [this](int64_t i) -> RQueryable* {
        if (i < 0 || i >= static_cast<int64_t>(OSC.size())) return nullptr;
        return &OSC[static_cast<size_t>(i)]->info;
      },
      nullptr, [this] { return static_cast<int64_t>(OSC.size()); });
}

// ---- rendering ----

float Voice::Amplitude(Voice* colour) {
  Oscillator& o0 = *OSC[0];
  // A custom waveform on the first oscillator bypasses everything below: note steps, LFO, second
  // oscillator, filters, envelope, colour and halving. Volume 0.5 and a sample of 0.4 give 0.2.
  if (o0.waveform == CUSTOM) return static_cast<float>(volume) * o0.GetAmplitude();
  HandleNotes();
  double vLFO = 0;
  if (LFO_) vLFO = static_cast<double>(LFO_->Oscillator->GetAmplitude()) * LFO_->MaxDeviation;
  float level = 0;
  for (auto& op : OSC) {
    if (!op) continue;
    Oscillator& o = *op;
    if (LFO_) {
      switch (LFO_->BoundControl) {
        case LFO_VOLUME:
          // Deviations are kept apart from the base value and rewritten each frame, so they do not
          // build up: Volume 1 with vLFO 0.5 gives dVolume 0.5.
          o.dVolume = o.Volume * vLFO;
          break;
        case LFO_FREQUENCY:
          o.dFrequency = o.Frequency * vLFO;
          o.RealignFrequency = true;
          break;
        case LFO_PHASESHIFT:
          o.dPhase = kTwoPi * vLFO;
          break;
        case LFO_PULSEWIDTH:
          o.dPulseWidth = o.PulseWidth * vLFO;
          break;
        default:
          break;
      }
    }
    if (o.Enabled) level += o.GetAmplitude();
  }
  for (auto& f : FILT) level = f->Process(level);
  // An enabled ENV replaces the volume instead of multiplying it, which is why IsAudible accepts
  // volume 0 while ENV is enabled.
  const float vol = ENV->Enabled ? ENV->GetAmplitude(false) : static_cast<float>(volume);
  const std::string& label = info_.Label();
  float psgadjust = 1.0f;
  if (label.starts_with("psg") || label.starts_with("music")) {
    psgadjust = static_cast<float>(settings::PSGVolume.load(std::memory_order_relaxed));
  }
  float me = level * vol * psgadjust;
  if (colour && ColourRatio > 0) {
    // Rendered as a colour, a voice does not follow its own colour: no recursion, even for a
    // voice coloured by itself or a cycle of colours.
    const float camp = colour->Amplitude(nullptr);
    // The colour is scaled by this voice's vol but not by psgadjust. With ratio 0.5, vol 1, camp
    // 0.6 and me 0.2 the blend is 0.3 + 0.1 = 0.4, returned as 0.2.
    me = ColourRatio * vol * camp + (1 - ColourRatio) * me;
  }
  return 0.5f * me;
}

float Voice::GetAmplitude() {
  auto l = Lock();
  // The reference is weak, so a colour may be destroyed while still named; this then gives null
  // and the voice sounds plain. The local pointer keeps a live colour in existence for the call.
  const auto c = Colour.lock();
  return Amplitude(c.get());
}

std::array<float, 2> Voice::GetPannedAmplitudes() {
  auto l = Lock();
  const auto c = Colour.lock();
  return PannedAmplitudes(c.get());
}

std::array<float, 2> Voice::PannedAmplitudes(Voice* colour) {
  // Clamped here because SetPan stores what it is given. The linear shares below then stay within
  // 0 to 1 and add up to the amplitude: p = -0.5 gives 0.75 left and 0.25 right.
  const double p = std::clamp(Pan + dPan, -1.0, 1.0);
  const float amp = Amplitude(colour);
  float panleft = 1.0f - static_cast<float>((p + 1) * 0.5);
  panleft = std::min(panleft, 1.0f);
  const float panright = 1.0f - panleft;
  return {panleft * amp, panright * amp};
}

std::vector<float> Voice::GetSamplesf(int64_t count) {
  auto l = Lock();
  std::vector<float> out(static_cast<size_t>(std::max<int64_t>(count, 0)));
  const auto c = Colour.lock();
  for (float& v : out) v = Amplitude(c.get());
  return out;
}

void Voice::FillSamples2f(float* out, int64_t count) {
  auto l = Lock();
  // Resolved once a block: the colour cannot change while the lock is held.
  const auto colour = Colour.lock();
  Voice* c = colour.get();
  // A pan of exactly 0 sends the full amplitude to both sides, where the linear law would halve
  // it. An odd count ends on a left value, its frame already spent.
  if (Pan == 0) {
    float v = 0;
    for (int64_t i = 0; i < count; ++i) {
      if (i % 2 == 0) v = Amplitude(c);
      out[i] = v;
    }
    return;
  }
  std::array<float, 2> pair{};
  for (int64_t i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      pair = PannedAmplitudes(c);
      out[i] = pair[0];
    } else {
      out[i] = pair[1];
    }
  }
}

std::vector<float> Voice::GetSamples2f(int64_t count) {
  std::vector<float> out(static_cast<size_t>(std::max<int64_t>(count, 0)));
  FillSamples2f(out.data(), static_cast<int64_t>(out.size()));
  return out;
}

bool Voice::IsAudible() {
  auto l = Lock();
  if (IsColour) return false;
  Oscillator& o0 = *OSC[0];
  if (!o0.Enabled) return false;
  if (o0.waveform == CUSTOM && !o0.wfCUSTOM->IsPlaying()) return false;
  if (volume == 0) return ENV->Enabled;
  // The stream is stepped inside Amplitude, so a voice with tokens left must count as audible even
  // at envelope 0; a caller that skipped it would never reach the next note.
  if ((!hasNotes_ || Notes.empty()) && o0.envelope->GetAmplitude(true) == 0.0f) return false;
  return true;
}

// ---- setters ----

double Voice::GetVolume() const {
  auto l = Lock();
  return volume;
}
void Voice::SetVolume(double v) {
  auto l = Lock();
  volume = v;
}
double Voice::GetPan() const {
  auto l = Lock();
  return Pan;
}
void Voice::SetPan(double p) {
  auto l = Lock();
  Pan = p;
}

void Voice::SetFrequency(double f) {
  auto l = Lock();
  for (auto& o : OSC) {
    o->Frequency = f;
    o->RealignFrequency = true;
    o->envelope->Trigger();
  }
}

// Unlike SetFrequency this does not trigger the envelopes, so a sounding note bends instead of
// starting again.
void Voice::SetFrequencySlide(double f) {
  auto l = Lock();
  for (auto& o : OSC) {
    o->Frequency = f;
    o->RealignFrequency = true;
  }
}

Oscillator* Voice::GetOSC(int i) const {
  if (i < 0 || i >= static_cast<int>(OSC.size())) return nullptr;
  return OSC[static_cast<size_t>(i)].get();
}

void Voice::SetOSC(int i, std::unique_ptr<Oscillator> o) {
  auto l = Lock();
  // An empty pointer is refused because rendering, IsAudible and DumpState dereference OSC[0]
  // unchecked.
  if (i < 0 || i >= static_cast<int>(OSC.size()) || !o) return;
  OSC[static_cast<size_t>(i)] = std::move(o);
}

double Voice::GetOSCVolume(int i) const {
  auto l = Lock();
  auto* o = GetOSC(i);
  return o ? o->Volume : 0;
}

// Common body of the oscillator setters: an index out of range changes nothing. Commas in the
// argument must sit inside parentheses, as in SetEnvelope below, or the preprocessor splits it.
#define GQ_OSC_SET(body)     \
  auto l = Lock();           \
  Oscillator* o = GetOSC(i); \
  if (!o) return;            \
  body

void Voice::SetOSCVolume(int i, double v) { GQ_OSC_SET(o->Volume = v;) }
void Voice::SetOSCEnabled(int i, bool on) { GQ_OSC_SET(o->SetEnabled(on);) }
void Voice::SetOSCPulseWidth(int i, double w) { GQ_OSC_SET(o->PulseWidth = w;) }
void Voice::SetOSCFrequencyMultiplier(int i, double m) { GQ_OSC_SET(o->FrequencyMultiplier = m;) }
void Voice::SetOSCPhaseShift(int i, double s) { GQ_OSC_SET(o->phase = s;) }
void Voice::SetOSCWaveform(int i, WAVEFORM wf) { GQ_OSC_SET(o->SetWaveform(wf);) }
void Voice::SetOSCFrequency(int i, int64_t f) {
  GQ_OSC_SET(o->Frequency = static_cast<double>(f); o->RealignFrequency = true;
             o->envelope->Trigger();)
}
void Voice::SetOSCEnvelope(int i, int64_t a, int64_t d, int64_t s, int64_t r) {
  GQ_OSC_SET(o->envelope->SetEnvelope({a, d, s, r}); o->envelope->Trigger();)
}
#undef GQ_OSC_SET

void Voice::SetColour(const std::shared_ptr<Voice>& v) {
  auto l = Lock();
  Colour = v;
}
std::shared_ptr<Voice> Voice::GetColour() const {
  auto l = Lock();
  return Colour.lock();
}
void Voice::SetColourRatio(float f) {
  auto l = Lock();
  ColourRatio = std::clamp(f, 0.0f, 1.0f);
}
float Voice::GetColourRatio() const {
  auto l = Lock();
  return ColourRatio;
}
void Voice::SetIsColour(bool b) {
  auto l = Lock();
  IsColour = b;
}
bool Voice::GetIsColour() const {
  auto l = Lock();
  return IsColour;
}

void Voice::AddFilter(std::unique_ptr<Filter> f) {
  auto l = Lock();
  if (f) FILT.push_back(std::move(f));
}
void Voice::ClearFilters() {
  auto l = Lock();
  FILT.clear();
}
size_t Voice::FilterCount() const {
  auto l = Lock();
  return FILT.size();
}
LFO* Voice::GetLFO() const {
  auto l = Lock();
  return LFO_.get();
}
void Voice::SetLFO(std::unique_ptr<LFO> lfo) {
  auto l = Lock();
  LFO_ = std::move(lfo);
}
void Voice::RemoveLFO() {
  auto l = Lock();
  if (LFO_) LFO_->BoundVoice = nullptr;
  LFO_.reset();
}

int64_t Voice::GetSamplesForDuration(double seconds) const {
  return OSC[0]->GetSamplesForDuration(seconds);
}

std::string Voice::DumpState() {
  auto l = Lock();
  return fmt::format(
      "Voice: {}, volume: {:f}, freq: {:f}, env enabled: {}, env shape: {}, env volume: {:f}, "
      "color ratio: {:f}\n",
      info_.GetLabel(), volume, OSC[0]->Frequency, ENV->Enabled, ENV->Shape,
      ENV->GetAmplitude(true), ColourRatio);
}

// ---- note streams ----

void Voice::RecomputeTicks() {
  // Whole-number arithmetic throughout: tempo 120 gives beat 30, then 48000 * 60 / 30 / 32 = 3000
  // frames, and tempo 123 gives the same. The zero test avoids a division by zero for tempos below
  // 4.
  const int64_t beat = Tempo / 4;
  int64_t t = beat > 0 ? (sampleRate * 60 / beat) / 32 : 1;
  ticksPer32nd = std::max<int64_t>(t, 1);
}

void Voice::AddNoteStream(const std::string& content) {
  std::vector<std::string> tokens;
  std::string cur;
  bool append = false;
  for (char c : content) {
    // These characters are dropped and do not separate tokens, so "C 4" becomes C4. A + anywhere
    // makes the whole text an addition to the current stream.
    if (c == ' ' || c == ';' || c == '+') {
      if (c == '+') append = true;
      continue;
    }
    if (IsStarter(static_cast<unsigned char>(c))) {
      if (!cur.empty()) tokens.push_back(std::move(cur));
      cur.assign(1, c);
      continue;
    }
    cur.push_back(c);
  }
  if (!cur.empty()) tokens.push_back(std::move(cur));
  auto l = Lock();
  if (append && hasNotes_) {
    Notes.insert(Notes.end(), std::make_move_iterator(tokens.begin()),
                 std::make_move_iterator(tokens.end()));
  } else {
    Notes = std::move(tokens);
  }
  hasNotes_ = true;
  // Appending rewinds too: playback starts again at the first token of the joined list.
  TickCount = 0;
  NoteIndex = 0;
  RecomputeTicks();
}

void Voice::AddInstrumentChange(const std::string& content) {
  auto l = Lock();
  if (hasNotes_ && !Notes.empty()) {
    Notes.push_back("I" + content);
    return;
  }
  NewInstrument(content)->Apply(*this);
}

int64_t Voice::TicksForNoteLength(int64_t noteLength) {
  // Lengths in 32nds, picked by the last digit: the default 7 means 16, so 16 * 3000 = 48000
  // frames, one second at that rate. The result is at least 1, which the modulo in HandleNotes
  // depends on.
  static constexpr int64_t kMult[10] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
  const int64_t r = noteLength % 10;
  const int64_t m = r < 0 ? 1 : kMult[r];
  return std::max<int64_t>(ticksPer32nd, 1) * m;
}

void Voice::Play(const std::string& note, int64_t octave) {
  auto l = Lock();
  const double f = NoteTable::Frequency(note, octave);
  if (f > 0) SetFrequency(f);
}

std::vector<std::string> Voice::GetNotes() const {
  auto l = Lock();
  return Notes;
}

bool Voice::HasNoteStream() const {
  auto l = Lock();
  return hasNotes_;
}

void Voice::HandleNotes() {
  if (!hasNotes_) return;
  // Reached on the step after the last token's wait has run out. The list is emptied but hasNotes_
  // stays set, so IsAudible tests both.
  if (NoteIndex >= static_cast<int64_t>(Notes.size())) {
    NoteIndex = 0;
    Notes.clear();
    return;
  }
  if (TickCount != 0) {
    // A note sets the count to 1 on its own frame, and it wraps to 0 on frame N, so a length of N
    // lasts exactly N frames before the next token is read.
    TickCount = (TickCount + 1) % TicksForNoteLength(NoteLength);
    return;
  }
  // Copied: an instrument change may not touch the list, but the token must outlive the step.
  const std::string tok = Notes[static_cast<size_t>(NoteIndex)];
  // One token is taken per frame, so tokens that set no wait, such as T, L, O and V, still use up
  // a frame each.
  NoteIndex += 1;
  const std::string_view t = tok;
  if (t.size() >= 2 && t[0] == 'I') {
    NewInstrument(std::string(t.substr(1)))->Apply(*this);
  } else if (t == "R") {
    TickCount = 1 % TicksForNoteLength(NoteLength);
  } else if (IsNoteToken(t)) {
    size_t nameLen = t.size();
    // C#4 splits into C# and octave 4. A token without a digit takes the remembered octave, so D
    // after C5 plays in octave 5.
    if (t.back() >= '0' && t.back() <= '8') nameLen -= 1;
    const std::string name(t.substr(0, nameLen));
    const int64_t octave = nameLen < t.size() ? t.back() - '0' : PrevOctave;
    PrevOctave = octave;
    const double f = NoteTable::Frequency(name, octave);
    if (f > 0) {
      for (auto& o : OSC) {
        o->Frequency = f;
        o->RealignFrequency = true;
        o->envelope->Trigger();
      }
    }
    TickCount = 1 % TicksForNoteLength(NoteLength);
  } else if (t[0] == 'T' && IsDigits(t.substr(1))) {
    const int64_t tempo = ReadInt32(t.substr(1));
    // Tempos below 4 have no beat length; they are ignored.
    if (tempo / 4 > 0) {
      Tempo = tempo;
      RecomputeTicks();
    }
    TickCount = 0;
  } else if (t.size() == 2 && t[0] == 'L' && IsDigits(t.substr(1))) {
    NoteLength = t[1] - '0';
    TickCount = 0;
  } else if (t.size() == 2 && t[0] == 'O' && IsDigits(t.substr(1))) {
    PrevOctave = t[1] - '0';
  } else if (t[0] == 'V' && IsDigits(t.substr(1))) {
    // A percentage with a ceiling: V50 sets 0.5 and V250 sets 1. The field is written directly, as
    // the rendering caller already holds the lock.
    volume = static_cast<double>(std::min<int64_t>(ReadInt32(t.substr(1)), 100)) / 100.0;
  }
}

}  // namespace gq::sonnetide
