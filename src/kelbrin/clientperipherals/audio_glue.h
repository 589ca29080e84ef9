#pragma once
// Connects the machine side to the audio peripheral: the audio ports' four callbacks, the memory
// map's wave and music callbacks of slot 0, and the console's audio service.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/inert_accessors.h"

namespace gq::memory {
class MemoryMap;
}

namespace gq::kelbrin::clientperipherals {

class SoundPod;

// The create-voice and remove-voice callbacks; the pod must outlive them (RemoveAudioGlue).
void InstallVoiceCallbacks(SoundPod& pod);
// The script and opcode callbacks, the memory map's wave and music callbacks and the console audio.
// selected is the shell's selected audio slot (0 without one).
void AudioInit(SoundPod& pod, memory::MemoryMap& ram,
               const std::atomic<int64_t>* selected = nullptr);
// Removes every callback the two above installed.
void RemoveAudioGlue(memory::MemoryMap* ram);

// The click monitor (a thread with no work) and the music-path poller: every interval the poller
// reads the selected slot's music-path record and remembers its text ("%s:%v") per slot. Both
// threads are joined by Stop or the destructor; the poller's wait ends on stop.
class AudioMonitors {
 public:
  using Reader = std::function<memory::SonnetidePathState(int slot)>;
  using Selected = std::function<int64_t()>;

  AudioMonitors(Reader read, Selected selected,
                std::chrono::milliseconds every = std::chrono::milliseconds(250));
  ~AudioMonitors();
  AudioMonitors(const AudioMonitors&) = delete;
  AudioMonitors& operator=(const AudioMonitors&) = delete;

  void Start();
  void Stop();
  // The text remembered for the slot ("" before the first poll).
  std::string Remembered(int slot) const;
  int64_t Polls() const { return polls_.load(); }

 private:
  void Poll(std::stop_token stop);

  Reader read_;
  Selected selected_;
  std::chrono::milliseconds every_;
  mutable std::mutex mu_;  // guards remembered_
  std::map<int, std::string> remembered_;
  std::atomic<int64_t> polls_{0};
  std::mutex waitMu_;
  std::condition_variable_any wake_;
  std::jthread clicks_;
  std::jthread poller_;
};

// Samples from memory words: packed bits (first word the bit count, step 0.25) or float words.
std::vector<float> DecodeWords(const std::vector<uint64_t>& words, bool packed);

}  // namespace gq::kelbrin::clientperipherals
