/*
 * Builds, copies and prints the cells of a pattern grid. A cell is a pointer that stays null until
 * something is entered in it. The setters go through one helper that allocates on first use, while
 * copying works downward from pattern to track to note, so the result shares no storage with its
 * source. The string methods turn a note's optional fields into column text, with dots or dashes
 * where a field is absent.
 */
#include <fmt/format.h>

#include "patterndeck/tracker/song.h"

namespace gq::patterndeck::tracker {

namespace {
TNote& Made(NotePtr& n) {
  if (!n) n = std::make_unique<TNote>();
  return *n;
}
}  // namespace

TNote& SetNote(NotePtr& n, std::string name) {
  Made(n).Note = std::move(name);
  return *n;
}
TNote& SetOctave(NotePtr& n, uint8_t b) {
  Made(n).Octave = b;
  return *n;
}
TNote& SetInstrument(NotePtr& n, uint8_t b) {
  Made(n).Instrument = b;
  return *n;
}
TNote& SetVolume(NotePtr& n, uint8_t b) {
  Made(n).Volume = b;
  return *n;
}
TNote& SetCommand(NotePtr& n, uint8_t b) {
  Made(n).Command = b;
  return *n;
}
TNote& SetCommandValue(NotePtr& n, uint8_t b) {
  Made(n).CommandValue = b;
  return *n;
}
bool IsEmpty(const NotePtr& n) { return !n || n->IsEmpty(); }
NotePtr Copy(const NotePtr& n) { return n ? std::make_unique<TNote>(*n) : nullptr; }

// "C" with octave 4 is padded to "C-" and prints "C-4", while "C#" needs no padding and prints
// "C#4".
std::string TNote::StringNote() const {
  if (!Note || !Octave) return "---";
  if (*Note == "X") return "xxx";
  std::string name = *Note;
  while (name.size() < 2) name += '-';
  return fmt::format("{:>2}{}", name, static_cast<int>(*Octave));
}

std::string TNote::StringInstrument() const {
  if (!Instrument || (Note && *Note == "X")) return "..";
  return fmt::format("{:02X}", static_cast<int>(*Instrument));
}

std::string TNote::StringVolume() const {
  if (!Volume) return "--";
  return fmt::format("{:02X}", static_cast<int>(*Volume));
}

std::string TNote::StringCommand() const {
  if (!Command) return "...";
  // Subtracting 32 turns an ASCII lower-case letter into its capital: 'b' (98) with value 0x10
  // prints "B10". A command without a value prints 00.
  const char letter = static_cast<char>(*Command - 32);
  return fmt::format("{}{:02x}", letter, static_cast<int>(CommandValue.value_or(0)));
}

void TTrack::Clear() {
  for (auto& n : Notes) n.reset();
}

std::unique_ptr<TTrack> TTrack::Copy() const {
  auto t = std::make_unique<TTrack>();
  for (int i = 0; i < MaxTrackNotes; ++i) t->Notes[i] = tracker::Copy(Notes[i]);
  return t;
}

int TTrack::NextNote(int i) const {
  // The lower bound lets i = -1 search from row 0; with i at 63 the loop has nothing to visit and
  // the result is -1.
  for (int r = std::max(i + 1, 0); r < MaxTrackNotes; ++r) {
    if (Notes[r] && Notes[r]->Note) return r;
  }
  return -1;
}

std::unique_ptr<TPattern> TPattern::Copy() const {
  auto p = std::make_unique<TPattern>();
  p->Speed = Speed;
  for (int i = 0; i < MaxPatternTracks; ++i) {
    // A track that is absent here stays absent in the copy.
    if (Tracks[i]) p->Tracks[i] = Tracks[i]->Copy();
  }
  return p;
}

void TPattern::Clear() {
  for (auto& t : Tracks) {
    // Only the cells are emptied; the track objects stay, so pointers to them remain valid.
    if (t) t->Clear();
  }
}

std::unique_ptr<TPattern> NewPattern(int speed) {
  auto p = std::make_unique<TPattern>();
  p->Speed = speed;
  // All six tracks exist from the start, each with 64 null cells.
  for (auto& t : p->Tracks) t = std::make_unique<TTrack>();
  return p;
}

std::string TVoiceConfig::String() const {
  return fmt::format(
      "useTone={},useNoise={},noisePeriod=${:02x},useEnv={},envCoarse=${:02x},envFine=${:02x},"
      "envShape=${:x},volume=${:x}",
      UseTone, UseNoise, NoisePeriod, UseEnv, EnvCoarse, EnvFine, EnvShape, Amplitude);
}

}  // namespace gq::patterndeck::tracker
