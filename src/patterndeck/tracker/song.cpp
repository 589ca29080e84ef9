// The song model: construction, defaults, the current pattern, undo and loading in place.

#include <fmt/format.h>

#include "log/log.h"
#include "patterndeck/tracker/song.h"

namespace gq::patterndeck::tracker {

// -1 marks an unused entry; the zeros the array starts with would make each entry play pattern 0.
TSong::TSong(std::shared_ptr<mock::MockDriver> drv) : Drv(std::move(drv)) { PatternList.fill(-1); }

// The timing function, sleeper and clock are declared after the thread and so destroyed before it.
// The player uses them, so it has to be joined before any member goes.
TSong::~TSong() { RetirePlayer(); }

std::shared_ptr<TSong> NewSong(int tempo, std::shared_ptr<mock::MockDriver> drv) {
  auto s = std::make_shared<TSong>(std::move(drv));
  s->ResetToNew(tempo);
  log::Verbosef("New song with mockdriver: %p\n", static_cast<void*>(s->Drv.get()));
  return s;
}

// Does not take `m` itself, because EndSinglePlay calls it with the lock held.
void TSong::ResetToNew(int tempo) {
  Name = "untitled";
  Tempo = std::clamp(tempo, 1, 255);
  PatternListIndex = 0;
  PatternPos = 0;
  TrackDisabled.fill(false);
  ClearPatternList();
  DefaultInstruments();
  InitPatterns(Tempo);
  // Entry 0 is the only one in use, so a new song consists of the empty pattern 0.
  PatternList[0] = 0;
  PlayMode = PMBoundPattern;
  TimeCircuitsActivated = false;
  DestinationPatternIndex = DestinationPatternRow = 0;
  for (auto& u : undoPatterns) u.reset();
  targetTrack = targetPattern = targetPos = targetNoteLength = targetVolume = 0;
  targetIsPaused = targetHasEnding = false;
  keepEntered = false;
  // In the past for the clock, so IsRunning turns false at once.
  lastNoteEnds = 0;
}

void TSong::ClearPatternList() { PatternList.fill(-1); }

void TSong::InitPatterns(int speed) {
  for (auto& p : Patterns) p = NewPattern(speed);
}

void TSong::ClearInstruments() {
  for (auto& i : Instruments) i.reset();
}

void TSong::InitInstruments() {
  for (auto& i : Instruments) {
    i = std::make_unique<TInstrument>();
    i->Name = "empty";
  }
}

void TSong::DefaultInstruments() {
  ClearInstruments();
  for (auto& i : Instruments) {
    i = std::make_unique<TInstrument>();
    i->Name = "beep";
    // A plain tone at full level without noise or envelope, given to each slot before the defaults
    // are loaded.
    i->Voice = TVoiceConfig{true, false, 0, false, 2, 255, 0, 15};
  }
  LoadDefaultInstruments();
}

// Null stands for an entry outside the list, an unused entry and an absent pattern alike, so
// callers need one test.
TPattern* TSong::PatternAtEntry(int entry) {
  if (entry < 0 || entry >= MaxSongPatternList) return nullptr;
  const int n = PatternList[entry];
  if (n < 0 || n >= MaxSongPatterns) return nullptr;
  return Patterns[n].get();
}

int TSong::CurrentPatternNumber() const {
  const int e = PatternListIndex;
  if (e < 0 || e >= MaxSongPatternList) return -1;
  const int n = PatternList[e];
  return n >= 0 && n < MaxSongPatterns ? n : -1;
}

std::pair<TPattern*, int> TSong::CurrentPatternPos() {
  TPattern* p = PatternAtEntry(PatternListIndex);
  if (!p) return {nullptr, -1};
  // The row is passed on as it stands and can be -1; callers check it before indexing.
  return {p, PatternPos};
}

void TSong::RememberPattern() {
  const int n = CurrentPatternNumber();
  if (n < 0 || !Patterns[n]) return;
  // One level per pattern: remembering again replaces the earlier copy.
  undoPatterns[n] = Patterns[n]->Copy();
}

void TSong::UndoPattern() {
  const int n = CurrentPatternNumber();
  if (n < 0 || !undoPatterns[n]) return;
  // Swapping keeps the undone state, so a second undo brings it back.
  std::swap(undoPatterns[n], Patterns[n]);
}

Status TSong::LoadBuffer(std::string_view bytes, bool autoStart) {
  Stop();
  // Decoding goes into a separate record, so a bad file leaves the present song whole, and with
  // autoStart it plays on in its old mode.
  auto decoded = DecodeSong(bytes);
  if (!decoded) {
    if (autoStart) Start(PlayMode.load());
    return std::unexpected(decoded.error());
  }
  SongData& d = **decoded;
  for (auto& i : d.Instruments) {
    if (i && i->Voice.Amplitude == 0) i->Voice.Amplitude = 15;
  }
  {
    std::lock_guard lock(m);
    // Assigns the stored fields only; the lock, driver and thread handle stay in place, and the
    // old patterns are freed, which is why the player was stopped first.
    static_cast<SongData&>(*this) = std::move(d);
    Tempo = std::clamp(Tempo, 1, 255);
    PatternListIndex = 0;
    PatternPos = 0;
    PlayMode = PMBoundPattern;
    TimeCircuitsActivated = false;
    DestinationPatternIndex = DestinationPatternRow = 0;
    for (auto& u : undoPatterns) u.reset();
    targetTrack = targetPattern = targetPos = targetNoteLength = targetVolume = 0;
    targetIsPaused = targetHasEnding = false;
    keepEntered = false;
    lastNoteEnds = 0;
  }
  // Drops a callback set for the previous song, so the player keeps its own time again.
  SetAltTimingFunc(nullptr);
  if (autoStart) Start(PlayMode.load());
  return {};
}

}  // namespace gq::patterndeck::tracker
