#pragma once
// The oscillator: the sample source of the synthesiser. Once per output sample it advances its
// place in the cycle, asks its selected waveform generator for the value at that angle and scales
// it by its ADSR envelope and its volume. Every voice owns two; every LFO is built around one.
//
// Not thread-safe by itself: the audio thread renders it under its voice's engine lock, and every
// other thread changes it under the same lock (Voice::Lock).

#include <cstdint>
#include <memory>
#include <string>

#include "sonnetide/envelope.h"
#include "sonnetide/rinfo.h"
#include "sonnetide/waveform.h"

namespace gq::sonnetide {

class Oscillator {
 public:
  // Retries of a generator that answers 999 ("not ready") before the last good value is output.
  static constexpr int kMaxNotReadyRetries = 16;

  Oscillator(const std::string& label, WAVEFORM wf, int64_t freq, int64_t sr, bool on);
  Oscillator(const Oscillator&) = delete;
  Oscillator& operator=(const Oscillator&) = delete;

  float GetAmplitude();

  void SetWaveform(WAVEFORM w);
  void SetFrequency(double f) {
    Frequency = f;
    RealignFrequency = true;
  }
  void SetFrequencySilent(double f) { SetFrequency(f); }
  void SetSampleRate(int64_t sr) {
    SampleRate = sr;
    RealignFrequency = true;
  }
  void RecalcFrequency();
  void SetEnabled(bool e) {
    Enabled = e;
    envelope->Trigger();
  }
  void Trigger() { envelope->Trigger(); }
  void SetVolume(double v) { Volume = v; }
  void SetFrequencyMultiplier(double m) { FrequencyMultiplier = m; }
  void SetPulseWidth(double w) { PulseWidth = w; }
  void SetPulseWidthRadians(double w) { PulseWidth = w; }
  void SetPhase(double p) { phase = p; }
  void SetPhaseShift(double p) { phase = p; }
  void SetSampleNum(double n) { sampleNum = n; }
  void SetSamplesPerCycle(double n) { samplesPerCycle = n; }
  void SetEnvelope(std::unique_ptr<EnvelopeGenerator> e) { envelope = std::move(e); }
  void Toggle() {}

  double GetFrequency() const { return Frequency; }
  double GetFrequencyMultiplier() const { return FrequencyMultiplier; }
  double GetVolume() const { return Volume; }
  WAVEFORM GetWaveform() const { return waveform; }
  double GetPhase() const { return phase; }
  double GetSampleNum() const { return sampleNum; }
  int64_t GetSampleRate() const { return SampleRate; }
  double GetSamplesPerCycle() const { return samplesPerCycle; }
  bool IsEnabled() const { return Enabled; }
  EnvelopeGenerator* GetEnvelope() const { return envelope.get(); }
  double GetPulseWidthRadians() const { return PulseWidth + dPulseWidth; }
  int64_t GetPulseWidth() const;
  int64_t GetSamplesForDuration(double seconds) const;
  // (Frequency + dFrequency) x FrequencyMultiplier.
  double EffectiveFrequency() const { return (Frequency + dFrequency) * FrequencyMultiplier; }

  WaveformSINE* GetWfSINE() const { return wfSINE.get(); }
  WaveformSAWTOOTH* GetWfSAWTOOTH() const { return wfSAWTOOTH.get(); }
  WaveformSQUARE* GetWfSQUARE() const { return wfSQUARE.get(); }
  WaveformPULSE* GetWfPULSE() const { return wfPULSE.get(); }
  WaveformNOISE* GetWfNOISE() const { return wfNOISE.get(); }
  WaveformTRIANGLE* GetWfTRIANGLE() const { return wfTRIANGLE.get(); }
  WaveformCUSTOM* GetWfCUSTOM() const { return wfCUSTOM.get(); }
  WaveformBUZZER* GetWfBUZZER() const { return wfBUZZER.get(); }
  WaveformTRISAW* GetWfTRISAW() const { return wfTRISAW.get(); }
  WaveformAdditive* GetwfADDITIVE() const { return wfADDITIVE.get(); }
  WaveformFM* GetwfFMSYNTH() const { return wfFMSYNTH.get(); }
  Waveformer* Current() const { return w; }

  RInfo& Info() { return info; }

  RInfo info;
  bool Enabled = false;
  double PulseWidth = 0;
  double dPulseWidth = 0;
  std::unique_ptr<WaveformCUSTOM> wfCUSTOM;
  std::unique_ptr<WaveformBUZZER> wfBUZZER;
  std::unique_ptr<EnvelopeGenerator> envelope;
  bool RealignFrequency = false;
  double samplesPerCycle = 0;
  std::unique_ptr<WaveformPULSE> wfPULSE;
  std::unique_ptr<WaveformSQUARE> wfSQUARE;
  std::unique_ptr<WaveformNOISE> wfNOISE;
  std::unique_ptr<WaveformAdditive> wfADDITIVE;
  std::unique_ptr<WaveformFM> wfFMSYNTH;
  double FrequencyMultiplier = 1;
  WAVEFORM waveform = SINE;
  double phase = 0;
  double dPhase = 0;
  std::unique_ptr<WaveformSINE> wfSINE;
  std::unique_ptr<WaveformTRIANGLE> wfTRIANGLE;
  std::unique_ptr<WaveformTRISAW> wfTRISAW;
  std::unique_ptr<WaveformSAWTOOTH> wfSAWTOOTH;
  double Volume = 0;
  double dVolume = 0;
  double Frequency = 0;
  double dFrequency = 0;
  double sampleNum = 0;
  int64_t SampleRate = 0;
  Waveformer* w = nullptr;
  double cc = 0;
  double sc = 0;

 private:
  float lastGood_ = 0;  // the last value a generator gave that was not 999
};

std::unique_ptr<Oscillator> NewOscillator(const std::string& label, WAVEFORM wf, int64_t freq,
                                          int64_t sr, bool on);

}  // namespace gq::sonnetide
