// Note entry: a line of note text placed on one track, from row 0 of pattern 0, played once.

#include <algorithm>
#include <cctype>

#include "patterndeck/tracker/song.h"

namespace gq::patterndeck::tracker {

namespace {

// Turns a line of note text into cells of one track and starts the song on it. Enter takes the
// lock, clears the track and cuts the text at capital letters; EnterSingle then either changes the
// running length, volume or pause, or builds a note. PutTargetNote and MergeTargetNote store it at
// targetPos, which counts rows across patterns and moves on by the current length. Unless paused,
// the song restarts from the top, and an end marker is added if none has been placed and the entry
// is not to be kept.
constexpr int noteLengths[10] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
// An exclusive bound: with 256 patterns of 64 rows the last usable row is 16383.
constexpr int kLastRow = MaxSongPatterns * MaxTrackNotes;  // rows past pattern 255 are not placed

// A decimal number made of digits only, or nothing.
std::optional<int> Number(const std::string& s) {
  // Four digits at most, so the sum below cannot overflow.
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

// Covers every existing pattern, since an earlier entry may have run over several. It takes no
// lock; Enter calls it with m held.
void TSong::ClearTrack(int track) {
  if (track < 0 || track >= MaxPatternTracks) return;
  for (auto& p : Patterns) {
    if (p && p->Tracks[track]) p->Tracks[track]->Clear();
  }
}

// Enter resets track, position and length itself; volume and pause carry over to the next entry
// unless this runs.
void TSong::ResetEntry(int track) {
  targetTrack = track;
  targetPattern = 0;
  targetPos = 0;
  targetNoteLength = 1;
  targetVolume = 0;
  targetIsPaused = false;
}

// A note outside the range is dropped and the position stays put.
void TSong::PutTargetNote(NotePtr note) {
  if (targetPos < 0 || targetPos >= kLastRow || targetTrack < 0 ||
      targetTrack >= MaxPatternTracks) {
    return;
  }
  // Row 70 falls in pattern 1, at row 6.
  const int t = targetPos / MaxTrackNotes;
  targetPattern = t;
  if (PatternList[t] == -1) {
    PatternList[t] = t;
    Patterns[t] = NewPattern(120);
  }
  if (!Patterns[t]) Patterns[t] = NewPattern(120);
  auto& track = Patterns[t]->Tracks[targetTrack];
  if (!track) track = std::make_unique<TTrack>();
  track->Notes[targetPos % MaxTrackNotes] = std::move(note);
  targetPos += targetNoteLength;
}

// An occupied cell keeps its note, instrument and volume and takes over just the command, so a
// marker can share a row with a note.
void TSong::MergeTargetNote(NotePtr note) {
  if (targetPos < 0 || targetPos >= kLastRow || targetTrack < 0 ||
      targetTrack >= MaxPatternTracks) {
    return;
  }
  const int t = targetPos / MaxTrackNotes;
  targetPattern = t;
  if (PatternList[t] == -1) {
    PatternList[t] = t;
    Patterns[t] = NewPattern(120);
  }
  if (!Patterns[t]) Patterns[t] = NewPattern(120);
  auto& track = Patterns[t]->Tracks[targetTrack];
  if (!track) track = std::make_unique<TTrack>();
  NotePtr& cell = track->Notes[targetPos % MaxTrackNotes];
  if (cell) {
    cell->Command = note ? note->Command : std::nullopt;
    cell->CommandValue = note ? note->CommandValue : std::nullopt;
  } else {
    cell = std::move(note);
  }
  targetPos += targetNoteLength;
}

void TSong::EnterSingle(const std::string& raw) {
  std::string token = raw;
  for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (token.empty()) return;
  const char first = token[0];
  const std::string rest = token.substr(1);
  if (first >= 'A' && first <= 'G') {
    // The note pattern: a letter, an optional sharp, one octave digit.
    std::string name(1, first);
    std::string tail = rest;
    if (!tail.empty() && tail[0] == '#') {
      name += '#';
      tail = tail.substr(1);
    }
    // Exactly one digit must remain, so "A10" and a bare "A" place nothing.
    if (tail.size() != 1 || tail[0] < '0' || tail[0] > '9') return;
    const int octave = tail[0] - '0';
    if (octave > 6) return;
    int volume = targetVolume;
    // Volume 0 stands for not set: instrument 0's amplitude applies, or 15 when that instrument is
    // missing.
    if (volume == 0) volume = Instruments[0] ? Instruments[0]->Voice.Amplitude : 15;
    NotePtr n;
    SetNote(n, name);
    SetOctave(n, static_cast<uint8_t>(octave));
    SetInstrument(n, 0);
    SetVolume(n, static_cast<uint8_t>(volume & 0xFF));
    PutTargetNote(std::move(n));
    return;
  }
  const auto num = Number(rest);
  switch (first) {
    case 'L':
      if (num && *num <= 9) targetNoteLength = noteLengths[*num];
      break;
    case 'R':
      // A rest only moves the position: "R2C4" puts the note on row 3.
      if (num && *num <= 9) targetPos += noteLengths[*num];
      break;
    case 'V':
      if (num && *num <= 15) targetVolume = *num;
      break;
    case 'X': {
      NotePtr n;
      SetNote(n, "X");
      SetOctave(n, 1);
      const int step = targetNoteLength;
      // With length 0 the silence does not advance, so a note that follows replaces it: in "C4XD4"
      // row 1 ends up holding D4.
      targetNoteLength = 0;
      PutTargetNote(std::move(n));
      targetNoteLength = step;
      break;
    }
    case 'P':
      SetPlayMode(PMBoundPattern);
      targetIsPaused = true;
      break;
    case 'U':
      targetIsPaused = false;
      break;
    case 'O':
      if (!targetHasEnding) {
        // Steps back into the last note's length, so the loop takes no extra row: "C4O" puts it on
        // row 0 with the note, "L2C4O" on row 2.
        if (targetPos > 0) --targetPos;
        NotePtr n;
        SetCommand(n, 'b');
        SetCommandValue(n, 0);
        MergeTargetNote(std::move(n));
        targetHasEnding = true;
      }
      break;
    default:
      break;
  }
}

void TSong::EnterNotes(int track, const std::string& text) { Enter(track, text, false); }

void TSong::EnterNotesKept(int track, const std::string& text) { Enter(track, text, true); }

void TSong::Enter(int track, const std::string& text, bool keep) {
  std::unique_lock lock(m);
  keepEntered = keep;
  targetTrack = track;
  targetPos = 0;
  ClearTrack(track);
  targetNoteLength = 1;
  std::string token;
  for (char c : text) {
    // A capital ends the token before it. Other characters, lower-case letters included, are
    // skipped, so spaces may separate notes.
    if (c >= 'A' && c <= 'Z') {
      if (!token.empty()) EnterSingle(token);
      token.assign(1, c);
    } else if (c == '#' || (c >= '0' && c <= '9')) {
      token += c;
    }
  }
  // No capital follows the last token, so it is entered here.
  if (!token.empty()) EnterSingle(token);
  if (!targetIsPaused) {
    // The old player may be waiting for the lock; its wait ends on this stop.
    Stop();
    AwaitPlayerEnd(std::chrono::milliseconds(5));
    PatternListIndex = 0;
    PatternPos = 0;
    Start(PMSingleSong);
  }
  if (!targetHasEnding && !keep) {
    // The end marker resets the song as soon as its row plays, so it takes the row after the
    // last note's length: a marker in the note's own row would cut that note off at once.
    targetHasEnding = true;
    // Long text can leave the position at the bound, where the merge would drop the marker; the
    // last row takes it instead.
    targetPos = std::min(targetPos, kLastRow - 1);
    NotePtr n;
    SetCommand(n, 'p');
    SetCommandValue(n, 1);
    MergeTargetNote(std::move(n));
  }
}

}  // namespace gq::patterndeck::tracker
