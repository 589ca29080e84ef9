#pragma once
// The text song: instruments, tracks of note lines, patterns that play tracks together, the order,
// the speed and the pattern length, played on eight voices of its own. Playback is pulled one
// sample at a time; before mixing, the song looks at its clock and plays the next line when due.
//
// The song's lock (shared with its eight voices) is held by the pull functions and by every
// control, so a pulling thread and a controlling thread never interleave.

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "sonnetide/instrument.h"
#include "sonnetide/voice.h"

namespace gq::sonnetide {

struct Note {
  std::string Note;  // capitals; empty for a rest
  int64_t Octave = 0;
  double Volume = -1;
  double Panning = 0;
  std::string Inst;

  const std::string& GetNote() const { return Note; }
  int64_t GetOctave() const { return Octave; }
  double GetVolume() const { return Volume; }
  double GetPanning() const { return Panning; }
};

sonnetide::Note NewNote(const std::string& text);

using Orchestra = std::map<std::string, std::shared_ptr<Instrument>>;
using Aliases = std::map<std::string, std::string>;

struct Track {
  std::string Name;
  std::string Instrument;
  std::vector<sonnetide::Note> Notes;
  int64_t NoteIndex = 0;
  int64_t NoteCount = 0;
  std::shared_ptr<sonnetide::Orchestra> Orchestra;
  std::shared_ptr<sonnetide::Aliases> Aliases;
  bool Looping = false;

  void Add(const std::string& text);
  void PlayNote(InstrumentPack& pack, const std::shared_ptr<Voice>& voice);
  bool HasNotes() const { return NoteIndex < NoteCount || Looping; }
  int64_t GetNoteCount() const { return NoteCount; }
  void SetNoteCount(int64_t n) { NoteCount = n; }
};

struct Pattern {
  std::string Name;
  std::vector<std::shared_ptr<Track>> Tracks;

  void Add(const std::shared_ptr<Track>& t) { Tracks.push_back(t); }
  std::shared_ptr<Track> Get(int64_t i) const;
  int64_t Size() const { return static_cast<int64_t>(Tracks.size()); }
};

class Song {
 public:
  // Milliseconds since the Unix epoch; the wall clock unless a test gives another.
  using Clock = std::function<int64_t()>;

  explicit Song(Clock clock = nullptr);

  Status Load(const std::string& filename);
  Status LoadReader(std::istream& r);
  Status LoadString(const std::string& s);

  void PlayLine();
  float PullSampleMono();
  std::array<float, 2> PullSampleStereo();
  float GetMonoAmplitude();
  std::array<float, 2> GetPannedAmplitude();

  // Without an order (or when its first pattern is missing) these change nothing.
  void Start();
  void Play() { Start(); }
  void Stop();
  void Pause();
  void Resume();

  int64_t GetSpeed() const;
  void SetSpeed(int64_t ms);
  std::vector<std::string> GetOrder() const;
  void SetOrder(std::vector<std::string> order);
  int64_t GetPatternIndex() const;
  void SetPatternIndex(int64_t i);
  int64_t GetNoteIndex() const;
  void SetNoteIndex(int64_t i);
  bool IsPlaying() const;
  void SetPlaying(bool b);
  int64_t GetPatternLength() const;
  std::shared_ptr<Pattern> GetCurrentSongPattern() const;
  std::map<std::string, std::shared_ptr<Track>> GetTracks() const;
  std::map<std::string, std::shared_ptr<Pattern>> GetPatterns() const;
  std::shared_ptr<Orchestra> GetBand() const { return Band; }
  std::shared_ptr<sonnetide::Aliases> GetAliases() const { return Alias; }
  const std::shared_ptr<Voice>& GetVoice(int i) const { return WaveVoice[static_cast<size_t>(i)]; }

  bool Looping = false;

 private:
  std::unique_lock<std::recursive_mutex> Lock() const {
    return std::unique_lock<std::recursive_mutex>(*lock_);
  }
  int64_t Now() const { return clock_(); }
  bool StartLocked(bool playing);

  Clock clock_;
  Voice::EngineLock lock_;
  int64_t Speed = 250;
  int64_t NextNote = 0;
  std::array<std::shared_ptr<Voice>, numVOICES> WaveVoice;
  std::shared_ptr<Orchestra> Band;
  std::shared_ptr<sonnetide::Aliases> Alias;
  std::map<std::string, std::shared_ptr<Pattern>> Patterns;
  int64_t NoteIndex = 0;
  std::shared_ptr<Pattern> CurrentSongPattern;
  std::map<std::string, std::shared_ptr<Track>> Tracks;
  std::vector<std::string> Order;
  bool Playing = true;
  int64_t PatternIndex = -1;
  int64_t SamplesForNote = 0;
  int64_t PatternLength = 64;
};

// A song with its creation values; with a file name it is loaded from that file.
Result<std::shared_ptr<Song>> NewSong(const std::string& filename, Song::Clock clock = nullptr);

}  // namespace gq::sonnetide
