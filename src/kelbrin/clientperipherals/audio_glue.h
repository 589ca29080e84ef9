#pragma once
// Connects the machine side to the audio peripheral: the audio ports' four callbacks, the memory
// map's wave and music callbacks of slot 0, and the console's audio service.

#include <atomic>
#include <cstdint>
#include <vector>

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

// Samples from memory words: packed bits (first word the bit count, step 0.25) or float words.
std::vector<float> DecodeWords(const std::vector<uint64_t>& words, bool packed);

}  // namespace gq::kelbrin::clientperipherals
