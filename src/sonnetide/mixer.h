#pragma once
// The mixer: the synthesiser's root object and the pull source of the audio output. FillStereo
// renders every audible voice of the selected slot's table into interleaved stereo and can record
// the result as raw signed 16-bit little-endian PCM.
//
// One engine lock (a recursive mutex) guards the voice table and every voice in it: the fill holds
// it while it renders, and every table and voice change takes it, so a voice removed or
// reconfigured while the fill runs stays whole until the fill is done. Changes are short; the fill
// waits at most for one of them.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "sonnetide/rinfo.h"
#include "sonnetide/voice.h"

namespace gq::sonnetide {

inline constexpr int RMachineMaxVoices = 64;

class Mixer;

class RMachine {
 public:
  int64_t sampleRate = 0;
  int64_t VoiceSelect = 0;
  uint64_t BusValue = 0;
  std::array<std::shared_ptr<Voice>, RMachineMaxVoices> Voices;
  std::array<std::string, RMachineMaxVoices> Labels;
  int64_t CountVoices = 0;
  int64_t SlotId = 0;
  std::map<std::string, int64_t> Names;

  int64_t indexOf(const Voice* v) const;
  void AddVoice(const std::shared_ptr<Voice>& v);
  void RemoveVoice(const Voice* v);
  std::shared_ptr<Voice> VoiceByName(const std::string& name) const;
  void DumpVoices() const;
  // The opcode table is filled by the machine side's opcode interface; nothing is installed here.
  void Initialize() {}
};

float mixChannelsMonoSimple(const std::vector<float>& voices);
float mixChannelsMono(const std::vector<float>& voices);
std::array<float, 2> mixChannelsStereo(const std::vector<float>& left,
                                       const std::vector<float>& right);

class Mixer {
 public:
  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::unique_lock<std::recursive_mutex> Lock() const {
    return std::unique_lock<std::recursive_mutex>(*lock_);
  }
  const Voice::EngineLock& LockHandle() const { return lock_; }

  RInfo& Info() { return info_; }
  std::string GetClass() const { return "mixer"; }

  void SetMute(bool b);
  bool IsMuted() const;
  void VolumeUp();
  void VolumeDown();
  float GetVolume() const;

  bool IsRecording() const;
  Status StartRecording(const std::string& filename);
  void StopRecording();
  void Close() { StopRecording(); }

  void AddVoice(int64_t slot, const std::shared_ptr<Voice>& av);
  void RemoveVoice(int64_t slot, const std::shared_ptr<Voice>& rv);
  std::shared_ptr<Voice> FindVoice(int64_t slot, const std::string& name) const;
  std::shared_ptr<Voice> SetupVoice(int64_t slot, int64_t port, const std::string& name,
                                    const std::string& instr);
  void DestroyVoice(int64_t, int64_t, const std::string&) {}
  std::shared_ptr<Voice> CreateVoice(int64_t slot, const std::string& name);
  std::shared_ptr<Voice> DeleteVoice(int64_t slot, const std::string& name);
  std::string DumpState();
  void VoiceSetVolume(const std::string& label, double level);
  double VoiceGetVolume(const std::string& label) const;

  // The table of a slot (only slot 0 exists), or null.
  RMachine* Slot(int64_t slot) const;

  // The pull callback: fills n interleaved stereo values.
  void FillStereo(float* b, size_t n);
  void FillStereo(std::vector<float>& b) { FillStereo(b.data(), b.size()); }

  int64_t SlotSelect = 0;
  float Volume = 0.5f;

 private:
  void InitFields();
  void StopRecordingLocked();

  Voice::EngineLock lock_;
  RInfo info_;
  std::array<std::unique_ptr<RMachine>, 1> Slots;
  std::FILE* output_ = nullptr;
  bool isMuted_ = false;
  // Scratch blocks reused between fills, so the audio thread allocates only when the device buffer
  // grows.
  std::vector<std::vector<float>> blocks_;
  std::vector<int16_t> pcm_;
};

std::unique_ptr<Mixer> NewMixer();

}  // namespace gq::sonnetide
