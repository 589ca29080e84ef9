#pragma once
// A tracker song: 256 patterns of six tracks of 64 rows, a 1,024-entry pattern list giving the
// playing order, 256 AY-style instruments and six track mutes, with the live state of its player
// and of note entry. Songs are stored as gzip-compressed BSON, instruments as JSON.
//
// Locks: `m` guards the rows while the player reads them and while note entry or a load rewrites
// them. The player thread never blocks on `m` past a stop, so a caller holding `m` may stop and
// join it. The driver serialises its own register writes.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "patterndeck/mock/mock_driver.h"
#include "utils/timed_mutex.h"

namespace gq::patterndeck::tracker {

inline constexpr int MaxTrackNotes = 64;
inline constexpr int MaxPatternTracks = 6;
inline constexpr int MaxSongPatterns = 256;
inline constexpr int MaxSongPatternList = 1024;

struct TNote {
  std::optional<std::string> Note;
  std::optional<uint8_t> Octave, Instrument, Volume, Command, CommandValue;

  std::string GetNote() const { return Note.value_or(""); }
  int GetOctave() const { return Octave.value_or(0); }
  int GetInstrument() const { return Instrument.value_or(0); }
  int GetVolume() const { return Volume.value_or(0); }
  int GetCommand() const { return Command.value_or(0); }
  int GetCommandValue() const { return CommandValue.value_or(0); }
  bool IsEmpty() const { return !Note && !Octave && !Instrument && !Volume && !Command; }

  std::string StringNote() const;
  std::string StringInstrument() const;
  std::string StringVolume() const;
  std::string StringCommand() const;
};
using NotePtr = std::unique_ptr<TNote>;

// Setters that create the note when there is none, so calls chain from nothing.
TNote& SetNote(NotePtr& n, std::string name);
TNote& SetOctave(NotePtr& n, uint8_t b);
TNote& SetInstrument(NotePtr& n, uint8_t b);
TNote& SetVolume(NotePtr& n, uint8_t b);
TNote& SetCommand(NotePtr& n, uint8_t b);
TNote& SetCommandValue(NotePtr& n, uint8_t b);
bool IsEmpty(const NotePtr& n);
NotePtr Copy(const NotePtr& n);

struct TTrack {
  std::array<NotePtr, MaxTrackNotes> Notes;
  void Clear();
  std::unique_ptr<TTrack> Copy() const;
  // The first row after i whose note has a name, or -1.
  int NextNote(int i) const;
};

struct TPattern {
  int Speed = 0;
  std::array<std::unique_ptr<TTrack>, MaxPatternTracks> Tracks;
  std::unique_ptr<TPattern> Copy() const;
  void Clear();
};
std::unique_ptr<TPattern> NewPattern(int speed);

struct TVoiceConfig {
  bool UseTone = false;
  bool UseNoise = false;
  int NoisePeriod = 0;
  bool UseEnv = false;
  int EnvCoarse = 0;
  int EnvFine = 0;
  int EnvShape = 0;
  int Amplitude = 0;
  bool IsZero() const {
    return !UseTone && !UseNoise && !NoisePeriod && !UseEnv && !EnvCoarse && !EnvFine &&
           !EnvShape && !Amplitude;
  }
  std::string String() const;
  bool operator==(const TVoiceConfig&) const = default;
};

struct TInstrument {
  std::string Name;
  TVoiceConfig Voice;
  std::string String() const { return Voice.String(); }
  // Through the file providers: folder and name of the virtual path.
  Status Save(const std::string& filename) const;
  // A read error leaves the instrument as it was; missing fields keep their values; amplitude 0
  // reads as 15.
  Status Load(const std::string& filename);
  bool operator==(const TInstrument&) const = default;
};
std::string InstrumentJSON(const TInstrument& inst);
// Decodes over the instrument's present fields.
Status DecodeInstrumentJSON(std::string_view text, TInstrument& inst);

enum TPatternMode : int {
  PMBoundPattern = 0,
  PMLoopPattern = 1,
  PMLoopSong = 2,
  PMSingleSong = 3,
};

// How the Logo side and the interpreter hold a song.
class Trackable {
 public:
  virtual ~Trackable() = default;
  virtual void Advance() = 0;
  virtual void EnterNotes(int track, const std::string& text) = 0;
  virtual bool IsRunning() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SetAltTimingFunc(std::function<void(std::chrono::nanoseconds, bool)> f) = 0;
  virtual void SetTempo(int t) = 0;
  virtual void StartLoop() = 0;
  virtual void StartSingle() = 0;
  virtual void Stop() = 0;
};

// The stored fields of a song: what a song file holds.
struct SongData {
  std::string Name;
  int Tempo = 0;
  std::array<std::unique_ptr<TPattern>, MaxSongPatterns> Patterns;
  std::array<int, MaxSongPatternList> PatternList{};
  std::array<std::unique_ptr<TInstrument>, 256> Instruments;
  int PatternListIndex = 0;
  int PatternPos = 0;
  std::array<bool, MaxPatternTracks> TrackDisabled{};
};

// The song file's bytes: gzip of the BSON document.
std::string EncodeSong(const SongData& s);
// Decodes a song file into a fresh record. Not gzip, not a song document, a value outside its
// field's range or an unpacked size over the cap is an error.
Result<std::unique_ptr<SongData>> DecodeSong(std::string_view bytes);
// The BSON document alone.
std::string SongBSON(const SongData& s);

inline constexpr std::size_t MaxSongFileBytes = std::size_t{16} << 20;

class TSong : public Trackable, public SongData {
 public:
  using Timing = std::function<void(std::chrono::nanoseconds, bool)>;
  using Sleeper = std::function<void(std::chrono::nanoseconds)>;
  using Clock = std::function<int64_t()>;  // nanoseconds

  explicit TSong(std::shared_ptr<mock::MockDriver> drv);
  ~TSong() override;
  TSong(const TSong&) = delete;
  TSong& operator=(const TSong&) = delete;

  // ---- Model ----
  // Every stored and live field as a new song has them, keeping the lock, driver and player.
  void ResetToNew(int tempo);
  void ClearPatternList();
  void InitPatterns(int speed);
  void ClearInstruments();
  void InitInstruments();
  void DefaultInstruments();
  void LoadDefaultInstruments();
  // The current pattern (none for an entry outside the list, a number outside 0..255 or an
  // absent pattern) and row (-1 without a pattern).
  std::pair<TPattern*, int> CurrentPatternPos();
  TPattern* CurrentPattern() { return CurrentPatternPos().first; }
  int CurrentPatternNumber() const;
  void RememberPattern();
  void UndoPattern();
  Status Save(const std::string& filename);
  Status Load(const std::string& filename);
  Status LoadBuffer(std::string_view bytes, bool autoStart);

  // ---- Playback ----
  void Start(int mode);
  void StartLoop() override { Start(PMLoopSong); }
  void StartSingle() override { Start(PMSingleSong); }
  void Stop() override;
  void SetPlayMode(int mode);
  int GetPlayMode() const { return PlayMode.load(); }
  void Pause() override;
  void Resume() override;
  void TogglePause();
  bool IsPaused() const { return PlayMode.load() == PMBoundPattern; }
  bool IsRunning() override;
  // Clamped to 1..255: the tempo divides the sub-tick.
  void SetTempo(int t) override;
  void SetAltTimingFunc(Timing f) override;
  void Advance() override;
  void PatternAdvance();
  void TrackStep(int n);
  void JumpNext(int row);
  void JumpPattern(int index);
  // The six notes of the current row (none for muted tracks); false without a current pattern.
  bool GetNotes(std::array<std::optional<TNote>, MaxPatternTracks>& out);
  bool PlayLine(int trackLimit);
  bool ExecCommand(int track, int cmd, int param);
  void SendNote(int track, const TInstrument& inst, const std::string& note, int octave,
                int volume);
  // Whether a player thread is alive.
  bool PlayerAlive() const { return running_.load(); }
  static std::chrono::nanoseconds SubTick(int tempo);

  void SetTrackNoisePeriod(int track, int p) { Drv->SetVoiceNoisePeriod(track, p); }
  void SetTrackEnvPeriodCoarse(int track, int p) { Drv->SetVoiceEnvPeriodCoarse(track, p); }
  void SetTrackEnvPeriodFine(int track, int p) { Drv->SetVoiceEnvPeriodFine(track, p); }
  void SetTrackEnvEnable(int track, bool b) { Drv->AppleVoiceEnvelope(track, b); }
  void SetTrackVolume(int track, int v) { Drv->ApplyVoiceVolume(track, v); }
  void SetTrackTonePeriodFine(int track, int v) { Drv->SetTrackTonePeriodFine(track, v); }
  void AdjustTrackVolume(int track, int diff) { Drv->AdjustVoiceVolume(track, diff); }
  void Squelch(int track) {
    Drv->AppleVoiceEnvelope(track, false);
    Drv->ApplyVoiceVolume(track, 0);
  }

  // ---- Note entry ----
  void EnterNotes(int track, const std::string& text) override;
  // The tracker's entry: the notes replace the track's and are played once, and stay in the
  // track when the play ends (a plain entry's song is made new again then).
  void EnterNotesKept(int track, const std::string& text);
  void EnterSingle(const std::string& token);
  void PutTargetNote(NotePtr note);
  void MergeTargetNote(NotePtr note);
  void ClearTrack(int track);
  void ResetEntry(int track);
  void SelectEntryTrack(int track) { ResetEntry(track); }

  // ---- Injected waits and clock (tests run without real time) ----
  // The 1 ms, 5 ms and 50 ms waits; each ends early on a stop of the player.
  void SetSleeper(Sleeper s) { sleeper_ = std::move(s); }
  void SetClock(Clock c) { clock_ = std::move(c); }

  utils::TimedMutex m;
  std::shared_ptr<mock::MockDriver> Drv;
  std::atomic<int> PlayMode{0};
  bool TimeCircuitsActivated = false;
  int DestinationPatternIndex = 0;
  int DestinationPatternRow = 0;
  std::array<std::unique_ptr<TPattern>, MaxSongPatterns> undoPatterns;
  int targetTrack = 0, targetPattern = 0, targetPos = 0, targetNoteLength = 0, targetVolume = 0;
  bool targetIsPaused = false, targetHasEnding = false;
  // Set by the tracker's entry: the end of a single play keeps the song.
  std::atomic<bool> keepEntered{false};
  std::atomic<int64_t> lastNoteEnds{0};

 private:
  void Enter(int track, const std::string& text, bool keep);
  void Player(std::stop_token stop);
  void StartPlayer();
  // Stops the player thread; joins it unless called on it.
  void RetirePlayer();
  void Wait(std::chrono::nanoseconds d);
  // Returns once no player thread is alive, or after most.
  void AwaitPlayerEnd(std::chrono::nanoseconds most);
  int64_t Now() const;
  bool OnPlayer() const;
  // The end of a single play: a new song in place, keeping instrument 0, the driver and the lock.
  void EndSinglePlay(bool waitForLastNote);
  TPattern* PatternAtEntry(int entry);

  std::mutex threadMu_;  // guards player_
  std::jthread player_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> running_{false};
  std::mutex waitMu_;
  std::condition_variable_any waitCv_;
  std::mutex timingMu_;  // guards alt_
  Timing alt_;
  Sleeper sleeper_;
  Clock clock_;
};

std::shared_ptr<TSong> NewSong(int tempo, std::shared_ptr<mock::MockDriver> drv);

}  // namespace gq::patterndeck::tracker
