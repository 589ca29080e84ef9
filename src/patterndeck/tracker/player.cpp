// Playback: the player thread, rows, notes, row commands and the end-of-pattern rules.

#include "patterndeck/tracker/song.h"

namespace gq::patterndeck::tracker {

namespace {
using std::chrono::nanoseconds;
constexpr int64_t kMinute = 60'000'000'000;
// High digit minus low digit gives a signed step from -15 to 15: 0x31 is 3 - 1 = +2 and 0x13 is 1
// - 3 = -2.
int Nibbles(int param) { return ((param >> 4) & 0x0F) - (param & 0x0F); }

// The song a player thread plays and its stop: waits on the player end when it is asked to stop.
thread_local const TSong* tlsSong = nullptr;
thread_local std::stop_token tlsStop;

// Takes the song's lock; on its player the wait gives up when the player is stopped, so a thread
// that holds the lock can stop and join the player.
bool LockRows(std::unique_lock<utils::TimedMutex>& lock, bool onPlayer) {
  // The wait is cut into 1 ms tries so that a stop is noticed between them. On false the lock is
  // not held and the caller must leave the rows alone.
  while (!lock.try_lock_for(std::chrono::milliseconds(1))) {
    if (onPlayer && tlsStop.stop_requested()) return false;
  }
  return true;
}
}  // namespace

nanoseconds TSong::SubTick(int tempo) {
  // A beat has 16 sub-ticks: at tempo 120 that is 60,000,000,000 / 1,920 = 31,250,000 ns. The
  // clamp keeps the divisor above zero.
  return nanoseconds(kMinute / (std::clamp(tempo, 1, 255) * 16));
}

int64_t TSong::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TSong::OnPlayer() const { return tlsSong == this; }

void TSong::Wait(nanoseconds d) {
  if (d <= nanoseconds::zero()) return;
  if (sleeper_) {
    sleeper_(d);
    return;
  }
  std::unique_lock lock(waitMu_);
  // A player's wait ends on its stop; any other caller just waits.
  if (OnPlayer()) {
    // The predicate stays false, so a notification meant for another waiter does not shorten this
    // wait; only the time or the stop token ends it.
    waitCv_.wait_for(lock, tlsStop, d, [] { return false; });
  } else {
    waitCv_.wait_for(lock, d, [] { return false; });
  }
}

void TSong::AwaitPlayerEnd(nanoseconds most) {
  if (!running_.load()) return;
  if (sleeper_) {
    sleeper_(most);
    return;
  }
  std::unique_lock lock(waitMu_);
  // The player clears running_ while holding waitMu_, so its notification cannot slip in between
  // this test and the sleep.
  waitCv_.wait_for(lock, most, [this] { return !running_.load(); });
}

// The player thread reads the tempo while a caller sets it.
void TSong::SetTempo(int t) { std::atomic_ref<int>(Tempo).store(std::clamp(t, 1, 255)); }

void TSong::SetAltTimingFunc(Timing f) {
  std::lock_guard lock(timingMu_);
  alt_ = std::move(f);
}

// Judged by the clock and not by the thread: it stays true after a stop until the last row's time
// has run out.
bool TSong::IsRunning() { return Now() < lastNoteEnds.load(); }

void TSong::SetPlayMode(int mode) {
  PlayMode = mode;
  if (mode != PMBoundPattern) {
    Drv->ResetRegs(0);
    Drv->ResetRegs(1);
  } else {
    for (int t = 0; t < MaxPatternTracks; ++t) Squelch(t);
  }
}

// The handle is moved out under threadMu_ but joined after the lock is released. The player takes
// threadMu_ itself, at its start and when it calls this method, so joining with the lock held
// could wait forever.
void TSong::RetirePlayer() {
  std::jthread old;
  {
    std::lock_guard lock(threadMu_);
    if (!player_.joinable()) return;
    player_.request_stop();
    if (OnPlayer()) return;  // the loop ends at its next sub-tick; the next start joins it
    old = std::move(player_);
  }
  {
    std::lock_guard w(waitMu_);
    waitCv_.notify_all();
  }
  old.join();
}

void TSong::StartPlayer() {
  // A player still running is retired and joined first: one player per song.
  RetirePlayer();
  std::lock_guard lock(threadMu_);
  if (player_.joinable()) {
    // Started from the player itself: it goes on as the player.
    playing_ = true;
    return;
  }
  playing_ = true;
  // Set here as well as on the thread, so PlayerAlive is true as soon as the start returns.
  running_ = true;
  player_ = std::jthread([this](std::stop_token st) { Player(st); });
}

void TSong::Start(int mode) {
  for (int t = 0; t < MaxPatternTracks; ++t) {
    Drv->Squelch(t);
    Drv->ApplyVoiceVolume(t, 0);
  }
  // The old player is stopped before the mode changes, so it does not play a row in the new mode.
  // Only PMLoopSong rewinds; other modes go on from the present entry and row.
  Stop();
  SetPlayMode(mode);
  if (mode == PMLoopSong) {
    PatternListIndex = 0;
    PatternPos = 0;
  }
  StartPlayer();
}

void TSong::Stop() {
  // The exchange lets one caller retire the player; a repeated stop only silences. Silencing comes
  // after the join, so a row still being played cannot leave a note sounding.
  if (playing_.exchange(false)) RetirePlayer();
  for (int t = 0; t < MaxPatternTracks; ++t) Squelch(t);
}

void TSong::Pause() {
  SetPlayMode(PMBoundPattern);
  Stop();
}

// Goes round Start so that the entry and row are kept. The mode becomes PMLoopSong whatever it was
// before the pause.
void TSong::Resume() {
  SetPlayMode(PMLoopSong);
  StartPlayer();
}

// Changes the mode alone and touches neither the thread nor the registers. A single play is left
// as it is.
void TSong::TogglePause() {
  switch (PlayMode.load()) {
    case PMBoundPattern:
      PlayMode = PMLoopSong;
      break;
    case PMLoopPattern:
    case PMLoopSong:
      PlayMode = PMBoundPattern;
      break;
    default:
      break;
  }
}

void TSong::Advance() {
  // Looping the song for one step lets the end of a pattern lead into the next list entry;
  // afterwards the song is paused again.
  PlayMode = PMLoopSong;
  PlayLine(-1);
  PatternAdvance();
  PlayMode = PMBoundPattern;
}

void TSong::Player(std::stop_token stop) {
  { std::lock_guard t(threadMu_); }  // until the starter has recorded this thread
  tlsSong = this;
  tlsStop = stop;
  running_ = true;
  int s = 0;
  try {
    while (playing_ && !stop.stop_requested()) {
      // The count reaches 0 on each fourth pass, so at tempo 120 a row lasts 4 x 31.25 = 125 ms
      // and the first one sounds on the fourth sub-tick.
      s = (s + 1) % 4;
      bool move = false;
      const int mode = PlayMode.load();
      // PlayLine returns true when a jump has already set the position, and then the normal step
      // must not follow. In mode 0 the loop only keeps time.
      if (mode >= PMLoopPattern && mode <= PMSingleSong && s == 0) move = !PlayLine(-1);
      // Read after the row has played, so a tempo command in it already sets the length of this
      // sub-tick.
      const nanoseconds d = SubTick(std::atomic_ref<int>(Tempo).load());
      if (s == 0) lastNoteEnds = Now() + 4 * d.count();
      Timing alt;
      {
        std::lock_guard lock(timingMu_);
        // Called from a copy, so timingMu_ is free during the callback, which may block for long.
        alt = alt_;
      }
      if (alt) {
        alt(d, move);
      } else {
        Wait(d);
      }
      // Tested before advancing, so a stop during the wait leaves the position on the row that was
      // last played.
      if (stop.stop_requested()) break;
      if (move) PatternAdvance();
    }
  } catch (...) {
  }
  tlsSong = nullptr;
  {
    std::lock_guard w(waitMu_);
    running_ = false;
  }
  waitCv_.notify_all();
}

bool TSong::GetNotes(std::array<std::optional<TNote>, MaxPatternTracks>& out) {
  out.fill(std::nullopt);
  std::unique_lock lock(m, std::defer_lock);
  if (!LockRows(lock, OnPlayer())) return false;
  auto [p, row] = CurrentPatternPos();
  // Rows outside 0..63 occur, for instance -1 after a single play, and must be turned away before
  // they index Notes.
  if (!p || row < 0 || row >= MaxTrackNotes) return false;
  for (int t = 0; t < MaxPatternTracks; ++t) {
    if (TrackDisabled[t] || !p->Tracks[t] || !p->Tracks[t]->Notes[row]) continue;
    out[t] = *p->Tracks[t]->Notes[row];
  }
  return true;
}

// Plays one row, or one track of it unless trackLimit is -1. True means that a jump was taken and
// the position is already the next one to play.
bool TSong::PlayLine(int trackLimit) {
  // Copies: a row command may replace the patterns while the row plays.
  std::array<std::optional<TNote>, MaxPatternTracks> notes;
  if (!GetNotes(notes)) return false;
  for (int i = 0; i < MaxPatternTracks; ++i) {
    if (trackLimit != -1 && i != trackLimit) continue;
    if (!notes[i]) continue;
    const TNote& n = *notes[i];
    if (n.Note) {
      if (*n.Note == "X") {
        Squelch(i);
      } else if (n.Instrument && Instruments[*n.Instrument]) {
        const TInstrument inst = *Instruments[*n.Instrument];
        SendNote(i, inst, *n.Note, n.GetOctave(), n.Volume.value_or(15));
      }
    } else if (n.Volume) {
      // The envelope is switched off first so that the fixed level is what sounds.
      Drv->AppleVoiceEnvelope(i, false);
      Drv->ApplyVoiceVolume(i, *n.Volume);
    }
    // Runs after the note so that it alters the registers the note has just set; a volume step
    // then applies to the new note's level.
    if (n.Command) ExecCommand(i, *n.Command, n.GetCommandValue());
    Wait(std::chrono::milliseconds(1));
  }
  // Jumps are applied after all tracks have played, and each one overwrites the destination, so
  // the last in the row wins. An entry outside the list or marked -1 becomes entry 0, while the
  // destination row is kept.
  if (TimeCircuitsActivated) {
    TimeCircuitsActivated = false;
    PatternListIndex = DestinationPatternIndex;
    PatternPos = DestinationPatternRow;
    if (PatternListIndex < 0 || PatternListIndex >= MaxSongPatternList ||
        PatternList[PatternListIndex] == -1) {
      PatternListIndex = 0;
    }
    return true;
  }
  return false;
}

void TSong::SendNote(int track, const TInstrument& inst, const std::string& note, int octave,
                     int volume) {
  if (note == "X") {
    Drv->Squelch(track);
    return;
  }
  const auto& table = mock::PSGNoteTable();
  // The key joins name and octave, such as "C4". A name missing from the table writes no
  // registers, yet lastNoteEnds still moves on. The envelope period joins two bytes: coarse 2 and
  // fine 255 give 2 * 256 + 255 = 767.
  auto it = table.find(note + std::to_string(octave));
  if (it != table.end()) {
    const TVoiceConfig& v = inst.Voice;
    Drv->ApplyVoice(track, v.UseTone, static_cast<int>(mock::TonePeriod(it->second)), v.UseNoise,
                    v.NoisePeriod, volume, v.UseEnv, v.EnvCoarse * 256 + v.EnvFine, v.EnvShape);
  }
  lastNoteEnds = Now() + kMinute / (std::clamp(std::atomic_ref<int>(Tempo).load(), 1, 255) * 4);
}

// Returns false for each command; a jump is only recorded here and carried out by PlayLine at the
// end of the row.
bool TSong::ExecCommand(int track, int cmd, int param) {
  const int mode = PlayMode.load();
  auto jump = [&](int index, int row) {
    TimeCircuitsActivated = true;
    DestinationPatternIndex = index;
    DestinationPatternRow = row;
  };
  switch (cmd) {
    case 'b':
      if (mode == PMLoopSong || mode == PMSingleSong)
        jump(param, 0);
      else if (mode == PMLoopPattern)
        jump(PatternListIndex, 0);
      break;
    case 'c':
      Drv->AdjustVoiceVolume(track, Nibbles(param));
      break;
    case 'e':
      Drv->AppleVoiceEnvelope(track, param & 1);
      break;
    case 'f':
      if (param == 0)
        SetPlayMode(PMBoundPattern);
      else
        SetTempo(param);
      break;
    case 'j':
      // Values above 63 are not rows and are ignored. A looping pattern jumps within itself, other
      // playing modes into the next list entry.
      if (param > 63 || mode == PMBoundPattern) break;
      if (mode == PMLoopPattern)
        jump(PatternListIndex, param);
      else
        jump(PatternListIndex + 1, param);
      break;
    case 'n':
      Drv->SetVoiceNoisePeriod(track, param & 0x1F);
      break;
    case 'p':
      if (mode == PMSingleSong)
        EndSinglePlay(false);
      else
        SetPlayMode(PMBoundPattern);
      break;
    case 'q':
      Drv->AdjustEnvPeriodCoarse(track, Nibbles(param));
      // The fine byte goes to the edge in the direction of travel. The tone command below does the
      // same: from coarse 4, parameter 0x02 gives coarse 2 and fine 255.
      Drv->SetVoiceEnvPeriodFine(track, Nibbles(param) < 0 ? 255 : 0);
      break;
    case 'r':
      Drv->AdjustTonePeriodCoarse(track, Nibbles(param));
      Drv->SetTrackTonePeriodFine(track, Nibbles(param) < 0 ? 255 : 0);
      break;
    case 's':
      Drv->SetVoiceEnableState(track, param);
      break;
    case 't':
      Drv->AdjustTonePeriodCoarse(track, Nibbles(param));
      break;
    case 'u':
      Drv->AdjustTonePeriodFine(track, Nibbles(param));
      break;
    case 'v':
      Drv->SetVoiceEnvShape(track, param & 0x0F);
      break;
    case 'w':
      Drv->SetVoiceEnvPeriodCoarse(track, param);
      Drv->ResetEnv(track);
      break;
    case 'x':
      Drv->SetVoiceEnvPeriodFine(track, param);
      Drv->ResetEnv(track);
      break;
    case 'y':
      Drv->AdjustEnvPeriodCoarse(track, Nibbles(param));
      break;
    case 'z':
      Drv->AdjustEnvPeriodFine(track, Nibbles(param));
      break;
    default:
      break;
  }
  return false;
}

void TSong::TrackStep(int n) {
  if (!CurrentPattern()) return;
  // Overshoot lands on the opposite edge and the excess is dropped: row 60 plus 8 gives 0, not 4.
  // The list entry does not change.
  int row = PatternPos + n;
  if (row < 0) row = 63;
  if (row > 63) row = 0;
  PatternPos = row;
}

void TSong::JumpNext(int row) {
  PatternListIndex = PatternListIndex + 1;
  PatternPos = row;
  if (!PatternAtEntry(PatternListIndex)) {
    PatternListIndex = 0;
    if (!PatternAtEntry(0)) Stop();
  }
}

// Only records the jump; the next PlayLine that can read a row carries it out.
void TSong::JumpPattern(int index) {
  TimeCircuitsActivated = true;
  DestinationPatternIndex = index;
  DestinationPatternRow = 0;
}

void TSong::EndSinglePlay(bool waitForLastNote) {
  const bool onPlayer = OnPlayer();
  if (waitForLastNote) Wait(nanoseconds(lastNoteEnds.load() - Now()));
  if (!onPlayer) Stop();
  for (int t = 0; t < MaxPatternTracks; ++t) Squelch(t);
  std::unique_ptr<TInstrument> keep;
  {
    std::unique_lock lock(m, std::defer_lock);
    // A player stopped while waiting here leaves the song as it was.
    if (!LockRows(lock, onPlayer)) return;
    if (keepEntered.load()) {
      PatternListIndex = 0;
      PatternPos = 0;
    } else {
      // ResetToNew refills the whole instrument table, so instrument 0 is taken out first and put
      // back afterwards.
      keep = std::move(Instruments[0]);
      ResetToNew(120);
      Instruments[0] = std::move(keep);
      // No row plays at -1, and the next PatternAdvance moves on to row 0.
      PatternPos = -1;
    }
  }
  if (onPlayer) {
    // The player goes on, idle in mode 0: exactly one player thread remains.
    SetPlayMode(PMBoundPattern);
  } else {
    Start(PMBoundPattern);
    if (!keepEntered.load()) PatternPos = -1;
  }
}

void TSong::PatternAdvance() {
  if (!CurrentPattern()) return;
  const int row = PatternPos + 1;
  if (row < MaxTrackNotes) {
    PatternPos = std::max(row, 0);
    return;
  }
  switch (PlayMode.load()) {
    case PMBoundPattern:
      PatternPos = 63;
      break;
    case PMLoopPattern:
      PatternPos = 0;
      break;
    case PMLoopSong:
      PatternListIndex = PatternListIndex + 1;
      PatternPos = 0;
      if (!PatternAtEntry(PatternListIndex)) {
        PatternListIndex = 0;
        if (!PatternAtEntry(0)) {
          Stop();
          PatternPos = -1;
        }
      }
      break;
    case PMSingleSong:
      PatternListIndex = PatternListIndex + 1;
      PatternPos = 0;
      // The list has ended, so the last note is given its full time before the tracks are
      // silenced.
      if (!PatternAtEntry(PatternListIndex)) EndSinglePlay(true);
      break;
    default:
      break;
  }
}

}  // namespace gq::patterndeck::tracker
