/*
 * Reads the line-based text of a song and plays it on eight voices as samples are pulled. Loading
 * turns instrument lines into shared lookup maps, collects note lines in the track opened last,
 * and groups tracks into patterns that the song's order names. Each pull compares the clock with
 * the time the next line is due, plays at most one line, then mixes the eight voices. Playing a
 * line moves through the order, hands each track's note to the voice of the same position, and
 * sets the next due time. The public methods nest, which works because the song's lock is
 * recursive.
 */
#include "sonnetide/song.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>

#include "sonnetide/mixer.h"
#include "sonnetide/note_table.h"

namespace gq::sonnetide {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// With cr set, carriage returns go too, so text with CR LF line ends reads like text with plain
// line feeds.
std::string_view SongTrim(std::string_view s, bool cr) {
  auto drop = [cr](char c) { return IsBlank(c) || (cr && c == '\r'); };
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of blanks never yield an empty word, so callers may read the first character of a word
// without a check.
std::vector<std::string> SongWords(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsBlank(s[j])) ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string SongUpper(std::string_view s) {
  std::string u(s);
  // The cast to unsigned char is required: std::toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string SongLower(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return u;
}

// A whole number: decimal, hexadecimal after "0x", octal after a leading 0, with a sign; 0 when it
// does not read; clamped to the 32-bit range.
int64_t ReadNumber(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    // A leading zero selects octal, so "010" reads as 8, while "08" stops at the 8 and gives 0.
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // Any unread tail voids the number, so "12x" gives 0. A second sign does too, since from_chars
  // takes no minus for an unsigned value.
  if (p != s.data() + s.size()) return 0;
  // On overflow from_chars leaves v at 0, so the error code must be tested as well. The cap keeps
  // the cast and the negation below within int64_t, and the final clamp then brings the value to
  // the 32-bit limit.
  if (ec == std::errc::result_out_of_range || v > uint64_t{1} << 40)
    v = uint64_t{1} << 40;
  else if (ec != std::errc())
    return 0;
  const int64_t sv = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return std::clamp<int64_t>(sv, INT32_MIN, INT32_MAX);
}

// Knows capitals only, so callers pass upper-case text. Any other character gives -1, which
// callers use in their sums unchecked.
int HexDigit(char c) {
  static const std::string digits = "0123456789ABCDEF";
  const size_t p = digits.find(c);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The first word is the note, its last character being the octave; the words after it set volume,
// panning and instrument in any order, a later one replacing an earlier one. Text that names no
// known note leaves a rest but its other words still count.
sonnetide::Note NewNote(const std::string& text) {
  sonnetide::Note n;
  const std::vector<std::string> words = SongWords(text);
  if (words.empty()) return n;
  const std::string first = SongUpper(words[0]);
  if (first != "--" && !first.empty()) {
    const char oc = first.back();
    // A last character that is no digit means octave 0 and is still cut from the name: "C#"
    // becomes note C in octave 0.
    const int64_t octave = (oc >= '0' && oc <= '9') ? oc - '0' : 0;
    const std::string name = first.substr(0, first.size() - 1);
    if (NoteTable::Frequency(name, octave) > 0) {
      n.Note = name;
      n.Octave = octave;
    }
  }
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string w = SongUpper(words[i]);
    if (w[0] == 'V' && w.size() >= 3) {
      // Two hex digits scale to 0..1: V80 gives 128 / 255. Bad digits count as -1 each, so VZZ
      // gives -17 / 255, a negative volume that PlayNote passes on as -1.
      n.Volume = static_cast<double>(HexDigit(w[1]) * 16 + HexDigit(w[2])) / 255.0;
    } else if (w[0] == 'P' && w.size() >= 3) {
      // The value is centred on 128: P00 gives -128 / 255, P80 gives 0 and PFF gives 127 / 255.
      n.Panning = static_cast<double>(HexDigit(w[1]) * 16 + HexDigit(w[2]) - 128) / 255.0;
    } else if (w[0] == 'I') {
      // Lower case here means that only aliases and instrument names written in lower case can be
      // matched from a note line.
      n.Inst = SongLower(w.substr(1));
    }
  }
  return n;
}

void Track::Add(const std::string& text) {
  Notes.push_back(NewNote(text));
  NoteCount += 1;
}

// Puts the note at NoteIndex into the pack for this voice; nothing reaches the voice until the
// caller applies the pack. An instrument named by the note replaces the track's own and stays for
// later notes, even when the note is a rest.
void Track::PlayNote(InstrumentPack& pack, const std::shared_ptr<Voice>& voice) {
  // A track without notes (a looping one included) has nothing to play.
  if (NoteCount <= 0 || Notes.empty()) return;
  std::shared_ptr<sonnetide::Instrument> inst;
  if (Orchestra) {
    auto it = Orchestra->find(Instrument);
    if (it != Orchestra->end()) inst = it->second;
  }
  const sonnetide::Note& n = Notes[static_cast<size_t>(NoteIndex % NoteCount) % Notes.size()];
  if (!n.Inst.empty()) {
    // An alias wins over an instrument of the same name. The default iterator is never compared,
    // because the pointer is tested first in the condition below.
    auto a = Aliases ? Aliases->find(n.Inst) : sonnetide::Aliases::iterator{};
    if (Aliases && a != Aliases->end()) {
      Instrument = a->second;
      auto it = Orchestra ? Orchestra->find(Instrument) : sonnetide::Orchestra::iterator{};
      inst = (Orchestra && it != Orchestra->end()) ? it->second : nullptr;
    } else if (Orchestra && Orchestra->count(n.Inst)) {
      Instrument = n.Inst;
      inst = Orchestra->at(n.Inst);
    }
  }
  double freq = -1;
  if (!n.Note.empty()) {
    freq = NoteTable::Frequency(n.Note, n.Octave);
  } else {
    // A rest passes no instrument and keeps the frequency at -1.
    inst = nullptr;
  }
  pack.Add(voice, inst, freq, n.Volume < 0 ? -1 : n.Volume, n.Panning <= -2 ? -2 : n.Panning);
  NoteIndex += 1;
}

// Gives null for an index outside the pattern.
std::shared_ptr<Track> Pattern::Get(int64_t i) const {
  if (i < 0 || i >= Size()) return nullptr;
  return Tracks[static_cast<size_t>(i)];
}

Song::Song(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(WallClockMs)),
      lock_(std::make_shared<std::recursive_mutex>()),
      Band(std::make_shared<Orchestra>()),
      Alias(std::make_shared<sonnetide::Aliases>()) {
  // The first line is due at creation time, so the first pull after loading plays it without
  // waiting.
  NextNote = Now();
  for (int i = 0; i < numVOICES; ++i) {
    WaveVoice[static_cast<size_t>(i)] = NewVoice(fmt::format("voice{}", i), 44100, SINE, 1, lock_);
  }
}

Result<std::shared_ptr<Song>> NewSong(const std::string& filename, Song::Clock clock) {
  auto s = std::make_shared<Song>(std::move(clock));
  if (!filename.empty()) {
    if (auto st = s->Load(filename); !st) return std::unexpected(st.error());
  }
  return s;
}

Status Song::Load(const std::string& filename) {
  std::ifstream in(filename, std::ios::binary);
  if (!in) return Fail(fmt::format("open {}: cannot be read", filename));
  return LoadReader(in);
}

Status Song::LoadReader(std::istream& r) {
  std::ostringstream ss;
  ss << r.rdbuf();
  return LoadString(ss.str());
}

// Works line by line in one pass, so tracks must precede the patterns that use them, and patterns
// the SONG line. Nothing is cleared first and nothing is rolled back: after an error, whatever was
// read up to that line stays in the song.
Status Song::LoadString(const std::string& text) {
  auto lock = Lock();
  std::shared_ptr<Track> current;
  int64_t expected = 0;
  // Compares the open track's note count with the expected length. It runs when a later directive
  // ends the track, as the count is not final before that.
  auto check = [&]() -> Status {
    if (current && current->NoteCount != expected) {
      return Fail(fmt::format("Invalid tracklength for {} expected {} got {}", current->Name,
                              expected, current->NoteCount));
    }
    return {};
  };
  auto nameAndBody = [](std::string_view rest) {
    const size_t sp = rest.find(' ');
    // Only a space ends the name; a tab would stay part of it.
    std::string name(rest.substr(0, sp));
    std::string body = sp == std::string_view::npos
                           ? std::string()
                           : std::string(SongTrim(rest.substr(sp + 1), false));
    return std::pair{name, body};
  };
  std::string_view all = text;
  size_t start = 0;
  while (start <= all.size()) {
    const size_t nl = all.find('\n', start);
    std::string_view line = SongTrim(
        all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start),
        true);
    // One past the end stops the loop, so a last line without a line feed is still read.
    start = nl == std::string_view::npos ? all.size() + 1 : nl + 1;
    if (line.empty()) continue;
    auto directive = [&](std::string_view kw) -> std::optional<std::string_view> {
      if (!line.starts_with(kw)) return std::nullopt;
      return SongTrim(line.substr(kw.size()), false);
    };
    if (auto rest = directive("INSTRUMENT")) {
      auto [name, body] = nameAndBody(*rest);
      std::string alias;
      const size_t colon = name.find(':');
      if (colon != std::string::npos && colon >= 1) {
        alias = name.substr(0, colon);
        name = name.substr(colon + 1);
      } else {
        // The number counts the instruments held so far, including those with an alias of their
        // own: after three instruments the next gets "04". The hex digits are in lower case to
        // match the names NewNote makes, so I0A finds "0a".
        alias = fmt::format("{:02x}", static_cast<unsigned>((Band->size() + 1) & 0xFF));
      }
      (*Band)[name] = NewInstrument(body);
      (*Alias)[alias] = name;
    } else if (auto rest = directive("TRACK")) {
      if (auto st = check(); !st) return st;
      auto [name, body] = nameAndBody(*rest);
      auto t = std::make_shared<Track>();
      t->Name = name;
      t->Orchestra = Band;
      t->Aliases = Alias;
      for (const std::string& w : SongWords(body)) {
        const size_t eq = w.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        if (key == "INSTRUMENT") {
          auto a = Alias->find(value);
          t->Instrument = a != Alias->end() ? a->second : value;
        } else if (key == "LENGTH") {
          // The length outlives its track: a later TRACK without LENGTH is checked against the
          // same number.
          expected = ReadNumber(value);
        } else if (key == "LOOP") {
          t->Looping = ReadNumber(value) != 0;
        }
      }
      Tracks[name] = t;
      // An INSTRUMENT line leaves this track open, so note lines after it still belong to the
      // track.
      current = t;
    } else if (auto rest = directive("PATTERNLENGTH")) {
      // This keyword has to be tried before PATTERN, which is a prefix of it and would match the
      // same line.
      if (auto st = check(); !st) return st;
      PatternLength = ReadNumber(*rest);
      current.reset();
    } else if (auto rest = directive("PATTERN")) {
      if (auto st = check(); !st) return st;
      current.reset();
      auto [name, body] = nameAndBody(*rest);
      auto p = std::make_shared<Pattern>();
      p->Name = name;
      Patterns[name] = p;
      for (const std::string& tn : SongWords(body)) {
        auto it = Tracks.find(tn);
        if (it == Tracks.end()) return Fail(fmt::format("Trackname {} does not exist...", tn));
        p->Add(it->second);
      }
    } else if (auto rest = directive("SPEED")) {
      if (auto st = check(); !st) return st;
      Speed = ReadNumber(*rest);
      current.reset();
    } else if (auto rest = directive("SONG")) {
      if (auto st = check(); !st) return st;
      current.reset();
      // Each SONG line replaces the order. It is stored before its names are checked, so it
      // remains set when the load fails on one of them.
      Order = SongWords(*rest);
      for (const std::string& pn : Order) {
        if (!Patterns.count(pn)) {
          return Fail(fmt::format("Error: Song specifies a pattern {} that does not exist!", pn));
        }
      }
    } else if (current) {
      current->Add(std::string(line));
    }
  }
  if (Order.empty()) return Fail("Missing SONG directive?");
  StartLocked(true);
  return {};
}

// Rewinds to the first line of the first pattern; the caller must hold the lock. NextNote is left
// alone, so the rewound song plays its first line when the pending due time arrives.
bool Song::StartLocked(bool playing) {
  if (Order.empty()) return false;
  auto it = Patterns.find(Order[0]);
  if (it == Patterns.end()) return false;
  PatternIndex = 0;
  NoteIndex = 0;
  CurrentSongPattern = it->second;
  Playing = playing;
  return true;
}

void Song::Start() {
  auto l = Lock();
  StartLocked(true);
}
// Rewinds as well as stopping, whereas Pause keeps the position.
void Song::Stop() {
  auto l = Lock();
  StartLocked(false);
}
void Song::Pause() {
  auto l = Lock();
  Playing = false;
}
void Song::Resume() {
  auto l = Lock();
  Playing = true;
}

void Song::PlayLine() {
  auto l = Lock();
  if (!Playing || !CurrentSongPattern) return;
  if (NoteIndex >= PatternLength) {
    PatternIndex += 1;
    if (PatternIndex >= static_cast<int64_t>(Order.size())) {
      PatternIndex = 0;
      // At the end of the order a looping song falls through and plays the first pattern again in
      // this same call.
      Playing = Looping;
      if (!Playing) return;
    }
    auto it = Patterns.find(Order[static_cast<size_t>(PatternIndex)]);
    if (it == Patterns.end()) {
      // A pattern named by the order that no longer exists: the song stops.
      Playing = false;
      return;
    }
    CurrentSongPattern = it->second;
    const size_t n = std::min<size_t>(CurrentSongPattern->Tracks.size(), numVOICES);
    for (size_t i = 0; i < n; ++i) {
      WaveVoice[i]->SetPan(0);
      CurrentSongPattern->Tracks[i]->NoteIndex = 0;
    }
    NoteIndex = 0;
  }
  InstrumentPack pack = NewInstrumentPack();
  // The song has eight voices: tracks beyond the eighth are not played.
  const size_t n = std::min<size_t>(CurrentSongPattern->Tracks.size(), numVOICES);
  for (size_t v = 0; v < n; ++v) {
    Track& t = *CurrentSongPattern->Tracks[v];
    // Set from the song's own counter each time, because PlayNote advances it. A track listed
    // twice in a pattern thus plays the same line on both voices.
    t.NoteIndex = NoteIndex;
    if (t.NoteIndex < t.NoteCount || t.Looping) t.PlayNote(pack, WaveVoice[v]);
  }
  pack.Apply();
  // Counted from now and not from the previous due time: a late pull delays the following lines,
  // and missed ones are not caught up.
  NextNote = Now() + Speed;
  NoteIndex += 1;
}

float Song::GetMonoAmplitude() {
  auto l = Lock();
  std::vector<float> v(numVOICES);
  for (size_t i = 0; i < numVOICES; ++i) v[i] = WaveVoice[i]->GetAmplitude();
  return mixChannelsMono(v);
}

std::array<float, 2> Song::GetPannedAmplitude() {
  auto l = Lock();
  std::vector<float> left(numVOICES), right(numVOICES);
  for (size_t i = 0; i < numVOICES; ++i) {
    const auto p = WaveVoice[i]->GetPannedAmplitudes();
    left[i] = p[0];
    right[i] = p[1];
  }
  return mixChannelsStereo(left, right);
}

// While the song is not playing the result is 0 and the voices are not read. The lock is held from
// the due check through the mix, so no control can come in between.
float Song::PullSampleMono() {
  auto l = Lock();
  if (!Playing) return 0;
  if (Now() >= NextNote) PlayLine();
  return GetMonoAmplitude();
}

std::array<float, 2> Song::PullSampleStereo() {
  auto l = Lock();
  if (!Playing) return {0, 0};
  if (Now() >= NextNote) PlayLine();
  return GetPannedAmplitude();
}

int64_t Song::GetSpeed() const {
  auto l = Lock();
  return Speed;
}
void Song::SetSpeed(int64_t ms) {
  auto l = Lock();
  Speed = ms;
}
std::vector<std::string> Song::GetOrder() const {
  auto l = Lock();
  return Order;
}
// Names are not checked here. An unknown one stops playback when PlayLine reaches it, and as the
// first entry it makes Start and Stop do nothing.
void Song::SetOrder(std::vector<std::string> order) {
  auto l = Lock();
  Order = std::move(order);
}
int64_t Song::GetPatternIndex() const {
  auto l = Lock();
  return PatternIndex;
}
// The current pattern plays on; the next change adds one first, so setting 1 leads to entry 2.
void Song::SetPatternIndex(int64_t i) {
  auto l = Lock();
  PatternIndex = i;
}
int64_t Song::GetNoteIndex() const {
  auto l = Lock();
  return NoteIndex;
}
// A value of at least the pattern length makes the next line played start the following pattern.
void Song::SetNoteIndex(int64_t i) {
  auto l = Lock();
  NoteIndex = i;
}
bool Song::IsPlaying() const {
  auto l = Lock();
  return Playing;
}
void Song::SetPlaying(bool b) {
  auto l = Lock();
  Playing = b;
}
int64_t Song::GetPatternLength() const {
  auto l = Lock();
  return PatternLength;
}
std::shared_ptr<Pattern> Song::GetCurrentSongPattern() const {
  auto l = Lock();
  return CurrentSongPattern;
}
// The map is a copy, but its tracks are the ones the song plays.
std::map<std::string, std::shared_ptr<Track>> Song::GetTracks() const {
  auto l = Lock();
  return Tracks;
}
std::map<std::string, std::shared_ptr<Pattern>> Song::GetPatterns() const {
  auto l = Lock();
  return Patterns;
}

}  // namespace gq::sonnetide
