#pragma once
// A voice: one sound source of the mixer. Two oscillators summed, passed through its filters,
// scaled by its volume or its AY-style envelope, optionally blended with a colour voice and spread
// over left and right by its pan; it also steps a note stream once per output frame.
//
// Thread safety: every voice has an engine lock (a recursive mutex). Voices of a mixer share the
// mixer's lock, which its fill holds while it renders; a voice made alone has its own. Every public
// operation that changes or reads the voice takes that lock, so the audio thread never sees a
// filter list, LFO or token list being replaced. Code that changes an oscillator through GetOSC on
// another thread holds Lock() meanwhile.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sonnetide/envelope.h"
#include "sonnetide/lfo.h"
#include "sonnetide/oscillator.h"
#include "sonnetide/rinfo.h"

namespace gq::sonnetide {

class Mixer;

inline constexpr int numOSC = 2;

class Voice : public std::enable_shared_from_this<Voice> {
 public:
  using EngineLock = std::shared_ptr<std::recursive_mutex>;

  Voice(const std::string& label, int64_t sampleRate, WAVEFORM osc, double volume,
        EngineLock lock = nullptr);
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;
  virtual ~Voice();

  std::unique_lock<std::recursive_mutex> Lock() const {
    return std::unique_lock<std::recursive_mutex>(*lock_);
  }
  const EngineLock& LockHandle() const { return lock_; }

  RInfo& Info() { return info_; }
  const std::string& Label() const { return info_.Label(); }

  // The next mono sample; advances the voice by one frame.
  float GetAmplitude();
  // [left, right] of one GetAmplitude spread by the pan.
  std::array<float, 2> GetPannedAmplitudes();
  std::vector<float> GetSamplesf(int64_t count);
  // count values as alternating left and right, one frame per pair.
  std::vector<float> GetSamples2f(int64_t count);
  void FillSamples2f(float* out, int64_t count);
  bool IsAudible();

  double GetVolume() const;
  void SetVolume(double v);
  double GetPan() const;
  void SetPan(double p);
  void SetFrequency(double f);
  void SetFrequencySlide(double f);

  Oscillator* GetOSC(int i) const;
  void SetOSC(int i, std::unique_ptr<Oscillator> o);
  double GetOSCVolume(int i) const;
  void SetOSCVolume(int i, double v);
  void SetOSCEnabled(int i, bool on);
  void SetOSCPulseWidth(int i, double w);
  void SetOSCFrequencyMultiplier(int i, double m);
  void SetOSCPhaseShift(int i, double s);
  void SetOSCWaveform(int i, WAVEFORM wf);
  void SetOSCFrequency(int i, int64_t f);
  void SetOSCEnvelope(int i, int64_t attack, int64_t decay, int64_t sustain, int64_t release);

  // A voice's colour may be itself or form a cycle; a voice rendered as another's colour does not
  // follow its own colour, so rendering never recurses.
  void SetColour(const std::shared_ptr<Voice>& v);
  std::shared_ptr<Voice> GetColour() const;
  void SetColourRatio(float f);
  float GetColourRatio() const;
  void SetIsColour(bool b);
  bool GetIsColour() const;

  void AddFilter(std::unique_ptr<Filter> f);
  void ClearFilters();
  size_t FilterCount() const;
  LFO* GetLFO() const;
  void SetLFO(std::unique_ptr<LFO> lfo);
  // The LFO's voice binding cleared and the LFO removed.
  void RemoveLFO();

  int64_t GetSamplesForDuration(double seconds) const;
  void SetEnvelope(int64_t, int64_t, int64_t, int64_t) {}
  void Stop() {}
  std::string DumpState();

  // Note streams.
  void AddNoteStream(const std::string& content);
  void AddInstrumentChange(const std::string& content);
  // One step of the note stream, once per output frame (a renderer voice steps its own way).
  virtual void HandleNotes();
  virtual int64_t TicksForNoteLength(int64_t noteLength);
  void Play(const std::string& note, int64_t octave);
  std::vector<std::string> GetNotes() const;
  bool HasNoteStream() const;

  Mixer* parent = nullptr;
  int64_t context = 0;

  // State read by tests and the opcode side; change it only under Lock().
  bool Active = false;
  int64_t ticksPer32nd = 0;
  int64_t TickCount = 0;
  int64_t NoteIndex = 0;
  int64_t NoteLength = 7;
  double volume = 0;
  int64_t sampleRate = 0;
  double Pan = 0;
  double dPan = 0;
  int64_t Tempo = 120;
  std::unique_ptr<EnvelopeGeneratorSimple> ENV;
  int64_t PrevOctave = 3;
  bool CustomOnly = false;
  bool IsColour = false;
  float ColourRatio = 0;

 protected:
  std::vector<std::string> Notes;
  bool hasNotes_ = false;

 private:
  // One frame; `colour` is the colour voice resolved by the caller (null for none).
  float Amplitude(Voice* colour);
  std::array<float, 2> PannedAmplitudes(Voice* colour);
  void RecomputeTicks();
  void InitFields();

  EngineLock lock_;
  RInfo info_;
  std::vector<std::unique_ptr<Oscillator>> OSC;
  std::unique_ptr<LFO> LFO_;
  std::vector<std::unique_ptr<Filter>> FILT;
  std::weak_ptr<Voice> Colour;
};

std::shared_ptr<Voice> NewVoice(const std::string& label, int64_t sampleRate, WAVEFORM osc,
                                double volume, Voice::EngineLock lock = nullptr);

}  // namespace gq::sonnetide
