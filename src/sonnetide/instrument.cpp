/*
 * Turns an instrument text into a reusable description and applies that description to voices.
 * Process splits the text into per-oscillator maps of strings and interprets no value; the numbers
 * and words are read again on each Apply, which resets an oscillator to defaults and then hands
 * its keys one by one to ApplyKey. Unreadable input falls back to a default or is skipped, and
 * nothing here throws on purpose. InstrumentPack sits on top: it pairs voices with instruments and
 * optional frequency, volume and pan, applied in the order they were added.
 */
#include "sonnetide/instrument.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <numbers>

#include "log/log.h"
#include "sonnetide/voice.h"

namespace gq::sonnetide {

namespace {

// Operators are evaluated every sample on the audio thread; a text cannot ask for more than these.
constexpr size_t kMaxOperators = 64;

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Keeps empty pieces, so positions stay meaningful: "a;;b" gives three views and an empty text
// gives one empty view. The views point into s, whose storage must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t p = s.find(sep, start);
    out.push_back(
        s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which bytes above 127 can be.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

bool ReadDouble(std::string_view text, double& out) {
  // from_chars accepts a leading minus but not a plus, so the plus is dropped by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed, so "1.5x" fails. from_chars also reads "inf" and "nan", which
  // the finite check turns away. On failure out keeps its old value, and callers rely on that for
  // their defaults.
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double AsDouble(std::string_view text) {
  double v = 0;
  return ReadDouble(text, v) ? v : 0.0;
}

// Yields one entry per comma-separated piece, with 0 for a piece that is not a plain signed
// integer, so later entries keep their position: "1,x,3" gives 1, 0, 3.
std::vector<int64_t> AsIntArray(std::string_view text) {
  std::vector<int64_t> out;
  for (std::string_view e : Split(text, ',')) {
    e = TrimSpaces(e);
    bool neg = false;
    std::string_view d = e;
    if (!d.empty() && (d.front() == '+' || d.front() == '-')) {
      neg = d.front() == '-';
      d.remove_prefix(1);
    }
    const bool ok =
        !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ok) {
      out.push_back(0);
      continue;
    }
    int64_t v = 0;
    for (char c : d) {
      v = v * 10 + (c - '0');
      // Saturating at 2147483648 on each digit keeps v * 10 far from overflowing 64 bits. The
      // limit is one above INT32_MAX so that, once negated, it can still reach INT32_MIN; the
      // final clamp brings a positive value down to 2147483647.
      if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
    }
    if (neg) v = -v;
    out.push_back(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
  return out;
}

std::vector<double> AsFloatArray(std::string_view text) {
  std::vector<double> out;
  for (std::string_view e : Split(text, ',')) out.push_back(AsDouble(TrimSpaces(e)));
  return out;
}

WAVEFORM AsWAVEFORM(std::string_view name) {
  const std::string u = Upper(name);
  if (u == "SAWTOOTH") return SAWTOOTH;
  if (u == "SQUARE") return SQUARE;
  if (u == "PULSE") return PULSE;
  if (u == "NOISE") return NOISE;
  if (u == "TRIANGLE") return TRIANGLE;
  if (u == "CUSTOM") return CUSTOM;
  if (u == "BUZZER") return BUZZER;
  if (u == "TRISAW") return TRISAW;
  if (u == "FM") return FMSYNTH;
  if (u == "ADD") return ADDSYNTH;
  return SINE;
}

std::shared_ptr<Instrument> NewInstrument(const std::string& spec) {
  auto i = std::make_shared<Instrument>();
  i->Process(spec);
  return i;
}

// oNum counts the sections consumed and is not reset here, so a second call on the same object
// continues with the next free map. An empty text still uses up one section and leaves its map
// empty.
void Instrument::Process(const std::string& spec) {
  log::Verbosef("Inst params: %s\n", spec.c_str());
  for (std::string_view section : Split(spec, ';')) {
    // Room for two sections; a third and later are ignored.
    if (oNum >= static_cast<int64_t>(params.size())) break;
    StringParams& m = params[static_cast<size_t>(oNum)];
    oNum += 1;
    section = TrimSpaces(section);
    for (std::string_view item : Split(section, ':')) {
      item = TrimSpaces(item);
      if (item.empty()) continue;
      const size_t eq = item.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = TrimSpaces(item.substr(0, eq));
      // The value ends at a second "=", so "VOLUME=0.5=9" stores "0.5".
      std::string_view value = item.substr(eq + 1);
      const size_t eq2 = value.find('=');
      if (eq2 != std::string_view::npos) value = value.substr(0, eq2);
      value = TrimSpaces(value);
      if (key.empty()) continue;
      // A repeated key within a section overwrites the earlier one, so the last wins.
      m[std::string(key)] = std::string(value);
    }
  }
}

namespace {

// Expects exactly five fields: waveform, frequency, deviation, control and pulse width. Any other
// count leaves the voice's LFO as it is. The fields are not trimmed, so " VOLUME" matches no
// control and ends in removal of the LFO.
void ApplyLFO(Voice& voice, const std::string& value) {
  const std::vector<std::string_view> f = Split(value, ',');
  if (f.size() != 5) return;
  const WAVEFORM wf = StringToWAVEFORM(Upper(f[0]));
  double freq = 80;
  if (!ReadDouble(f[1], freq)) freq = 80;
  double dev = 0.3;
  // A negative deviation is replaced by the default just as an unreadable one is; 0 is accepted.
  if (!ReadDouble(f[2], dev) || dev < 0) dev = 0.3;
  const std::string c = Upper(f[3]);
  LFOControlType control = LFO_NONE;
  if (c == "VOLUME")
    control = LFO_VOLUME;
  else if (c == "FREQUENCY")
    control = LFO_FREQUENCY;
  else if (c == "PHASESHIFT")
    control = LFO_PHASESHIFT;
  else if (c == "PULSEWIDTH")
    control = LFO_PULSEWIDTH;
  double pw = std::numbers::pi;
  if (!ReadDouble(f[4], pw)) pw = std::numbers::pi;
  if (control == LFO_NONE) {
    voice.RemoveLFO();
    return;
  }
  LFO* lfo = voice.GetLFO();
  if (lfo) {
    lfo->Oscillator->SetWaveform(wf);
    lfo->BoundControl = control;
    lfo->BoundVoice = &voice;
    lfo->MaxDeviation = dev;
    lfo->Oscillator->SetFrequency(freq);
    lfo->Oscillator->PulseWidth = pw;
  } else {
    // NewLFO takes an integer, so a new LFO drops the fraction: 6.9 becomes 6. The clamp comes
    // before the cast because converting an out-of-range double to an integer is undefined.
    const double whole = std::clamp(std::trunc(freq), -2147483648.0, 2147483647.0);
    auto made = NewLFO(wf, static_cast<int64_t>(whole), &voice, control, dev);
    made->Oscillator->PulseWidth = pw;
    // The raw pointer is taken before ownership passes to the voice, since made cannot be relied
    // on after the move.
    lfo = made.get();
    voice.SetLFO(std::move(made));
  }
  // Both branches need the trigger: an LFO whose envelope was never triggered puts out 0.
  lfo->Oscillator->envelope->Trigger();
}

// Keys must match exactly, and an unknown key is ignored. A number that cannot be read becomes 0
// rather than the default Apply has just set.
void ApplyKey(Voice& voice, Oscillator& o, const std::string& key, const std::string& value) {
  if (key == "WAVE") {
    o.SetWaveform(AsWAVEFORM(value));
  } else if (key == "VOLUME") {
    o.Volume = AsDouble(value);
  } else if (key == "FREQMULT") {
    o.FrequencyMultiplier = AsDouble(value);
  } else if (key == "PHASESHIFT") {
    o.phase = AsDouble(value);
  } else if (key == "PULSEWIDTH") {
    o.PulseWidth = AsDouble(value);
  } else if (key == "ADSR") {
    std::vector<int64_t> v = AsIntArray(value);
    // Fewer than four numbers leave the envelope alone, and numbers after the fourth are dropped.
    if (v.size() >= 4) {
      v.resize(4);
      o.envelope->SetEnvelope(v);
    }
  } else if (key == "AOPS") {
    const std::vector<double> v = AsFloatArray(value);
    o.wfADDITIVE->Harmonics.clear();
    // The text gives amplitude first and harmonic second, the reverse of the stored order. The i +
    // 1 bound drops an unpaired last number: "1,1,0.5,2,0.3" makes two operators.
    for (size_t i = 0; i + 1 < v.size() && o.wfADDITIVE->Harmonics.size() < kMaxOperators; i += 2) {
      // Limits the value before the integer cast, which would be undefined for something like
      // 1e300.
      const double h = std::clamp(std::trunc(v[i + 1]), -1.0e15, 1.0e15);
      o.wfADDITIVE->Harmonics.push_back({static_cast<int64_t>(h), v[i]});
    }
  } else if (key == "FMOPS") {
    const std::vector<double> v = AsFloatArray(value);
    o.wfFMSYNTH->Data.clear();
    for (size_t i = 0; i + 1 < v.size() && o.wfFMSYNTH->Data.size() < kMaxOperators; i += 2) {
      o.wfFMSYNTH->Data.push_back({v[i], v[i + 1]});
    }
  } else if (key == "HIPASS") {
    voice.AddFilter(std::make_unique<HighPassFilter>(static_cast<float>(AsDouble(value)),
                                                     static_cast<float>(voice.sampleRate)));
  } else if (key == "LOPASS") {
    voice.AddFilter(std::make_unique<LowPassFilter>(static_cast<float>(AsDouble(value)),
                                                    static_cast<float>(voice.sampleRate)));
  } else if (key == "LFO") {
    ApplyLFO(voice, value);
  }
}

}  // namespace

void Instrument::Apply(Voice& voice, bool clear) const {
  // Held until the end, so other holders of the voice's lock never see an oscillator that is reset
  // but not yet configured.
  auto lock = voice.Lock();
  if (clear) {
    voice.ClearFilters();
    voice.RemoveLFO();
  }
  for (int x = 0; x < numOSC; ++x) {
    Oscillator* o = voice.GetOSC(x);
    if (!o) continue;
    // Cleared even for an oscillator about to be disabled, so no deviation from earlier use is
    // left behind.
    o->dFrequency = 0;
    o->dPhase = 0;
    o->dPulseWidth = 0;
    o->dVolume = 0;
    const StringParams& m = params[static_cast<size_t>(x)];
    if (m.empty()) {
      o->Enabled = false;
      o->envelope->Trigger();
      continue;
    }
    o->Enabled = true;
    o->envelope->Trigger();
    // These defaults must come before the keys: a setting the text leaves out then takes its
    // default instead of the previous instrument's value. The oscillator's Frequency is left alone
    // on purpose of neither default nor key.
    o->envelope->SetEnvelope({0, 0, 0, 0});
    o->Volume = 1;
    o->SetWaveform(SINE);
    o->FrequencyMultiplier = 1;
    o->phase = 0;
    o->PulseWidth = std::numbers::pi;
    // The map iterates in sorted key order, not text order, so HIPASS is added ahead of LOPASS
    // however the text was written.
    for (const auto& [k, v] : m) ApplyKey(voice, *o, k, v);
  }
}

// The fill values mean "leave unchanged". Panning uses -2 because -1 is itself a pan that Apply
// passes on.
InstrumentPack::InstrumentPack() {
  Frequency.fill(-1);
  Volume.fill(-1);
  Panning.fill(-2);
}

void InstrumentPack::Add(const VoiceRef& voice, const InstrumentRef& instrument, double frequency,
                         double volume, double panning) {
  if (Count < 0 || Count >= numVOICES) return;
  const auto x = static_cast<size_t>(Count);
  Voice[x] = voice;
  Instrument[x] = instrument;
  Frequency[x] = frequency;
  Volume[x] = volume;
  Panning[x] = panning;
  Count += 1;
}

void InstrumentPack::Apply() {
  // Stops at the first entry without a voice, so later entries are not reached. A frequency of 0
  // is skipped, whereas a volume of 0 is applied.
  for (size_t x = 0; x < numVOICES; ++x) {
    if (!Voice[x]) return;
    // The qualified name is required because the member array Voice hides the class inside this
    // struct.
    sonnetide::Voice& v = *Voice[x];
    if (Instrument[x]) Instrument[x]->Apply(v);
    if (Frequency[x] > 0) v.SetFrequency(Frequency[x]);
    if (Volume[x] >= 0) v.SetVolume(Volume[x]);
    if (Panning[x] >= -1) v.SetPan(Panning[x]);
  }
}

}  // namespace gq::sonnetide
