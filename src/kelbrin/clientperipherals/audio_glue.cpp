/*
 * Routes sound from the audio ports, the memory map and the console into a SoundPod. AudioInit and
 * InstallVoiceCallbacks register callbacks that hold the pod by reference, so RemoveAudioGlue has
 * to run before the pod is destroyed. Sample data arrives as 64-bit words and passes through
 * DecodeWords on its way to the pod, always as slot 0. AudioMonitors is independent of this: its
 * thread regularly reads the selected slot's music path and remembers it as text.
 */
#include "kelbrin/clientperipherals/audio_glue.h"

#include <memory>
#include <string>

#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/sonnetide/audio_ports.h"
#include "core/memory/memory_map.h"
#include "decoding/decoding.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "log/log.h"
#include "sonnetide/opcodes.h"

namespace gq::kelbrin::clientperipherals {

namespace ports = hardware::sonnetide;

namespace {

class PodConsoleAudio final : public apple2helpers::ConsoleAudio {
 public:
  // The sound of the installed store; an unknown name (the empty one too) gives the tone.
  Status PlaySound(const std::string& name, bool loop, double volume,
                   const Player& player) override {
    auto bytes = apple2helpers::LookupSound(name);
    if (!bytes) return std::unexpected(bytes.error());
    // The bytes go to the player just as the store gave them, and the player's status becomes the
    // result.
    return player(*bytes, loop, volume);
  }
  Result<apple2helpers::DecodedSound> DecodeOggVorbis(const apple2helpers::ByteList& data,
                                                      double volume) override {
    auto dec = decoding::NewAudio(std::string(data.begin(), data.end()));
    if (!dec) return std::unexpected(dec.error());
    auto s = (*dec)->Samples();
    if (!s) return std::unexpected(s.error());
    apple2helpers::DecodedSound out;
    out.Rate = (*dec)->SampleRate();
    // At least 1, because a step of 0 would keep the loop below from ending. The loop keeps the
    // first sample of each group: with 2 channels and 6 samples, those at 0, 2 and 4.
    const auto ch = static_cast<size_t>(std::max<int64_t>((*dec)->Channels(), 1));
    for (size_t i = 0; i < s->size(); i += ch)
      out.Samples.push_back((*s)[i] * static_cast<float>(volume));
    return out;
  }
  int64_t GetAudioPort(const std::string& label) override { return ports::GetAudioPort(label); }
  void CommandF(int64_t port, int64_t opcode, double value) override {
    ports::CommandF(port, opcode, value);
  }
  void CommandI(int64_t port, int64_t opcode, uint64_t value) override {
    ports::CommandI(port, opcode, value);
  }
};

}  // namespace

// In packed data the first word is a separate argument to the decoder and the rest is the payload:
// {8, a, b} becomes 8 and {a, b}. An empty packed list returns early, as it has no first word to
// read.
std::vector<float> DecodeWords(const std::vector<uint64_t>& words, bool packed) {
  if (!packed) return memory::UintSlice2Float(words);
  if (words.empty()) return {};
  return memory::DecodePackedAudio(static_cast<int64_t>(words[0]),
                                   std::vector<uint64_t>(words.begin() + 1, words.end()), 0.25f);
}

void InstallVoiceCallbacks(SoundPod& pod) {
  ports::SetCreateVoiceCallback(
      [&pod](int64_t port, const std::string& label, const std::string& inst) {
        pod.GetMixer().SetupVoice(0, port, label, inst);
      });
  // Does nothing, so removing a voice leaves the mixer as it is.
  ports::SetRemoveVoiceCallback([](int64_t, const std::string&) {});
}

void AudioInit(SoundPod& pod, memory::MemoryMap& ram, const std::atomic<int64_t>* selected) {
  // Read anew at each call, so a change of slot takes effect at once; a null pointer counts as
  // slot 0. The atomic must outlive the callbacks.
  auto sel = [selected] { return selected ? selected->load() : 0; };
  ports::SetScriptCallback([&pod](const std::string& s) { pod.SendCommands(s); });
  ports::SetDirectVoiceCallback([&pod](int64_t voice, int64_t opcode, uint64_t word) {
    // The casts shorten only the logged values; the full word goes to ExecuteOpcode.
    log::Verbosef("Client recv callback: v=%d, oc=%d, v=%d\n", static_cast<int>(voice),
                  static_cast<int>(opcode), static_cast<int>(word));
    return sonnetide::ExecuteOpcode(pod.GetMixer(), 0, voice, opcode, word);
  });
  ram.SetWaveCallback(0, [&pod, sel](int slot, int channel, const std::vector<uint64_t>& data,
                                     int64_t rate, bool packed, bool loop) {
    if (slot != 0) return;
    // With slot 1 selected, packed waves from slot 0 are dropped while unpacked ones still play.
    if (packed && slot != sel()) return;
    pod.PassWaveBuffer(0, channel, DecodeWords(data, packed), loop, rate);
  });
  ram.SetMusicCallback(0, [&pod, sel](int slot, const std::vector<uint64_t>& data, int64_t rate,
                                      int64_t channels, bool packed) {
    if (packed && slot != sel()) {
      log::Verbosef("Ignoring audio channel %d\n", slot);
      return;
    }
    if (slot != 0) return;
    pod.PassMusicBuffer(0, DecodeWords(data, packed), false, rate, channels);
  });
  apple2helpers::SetConsoleAudio(std::make_shared<PodConsoleAudio>());
}

AudioMonitors::AudioMonitors(Reader read, Selected selected, std::chrono::milliseconds every)
    : read_(std::move(read)), selected_(std::move(selected)), every_(every) {}

AudioMonitors::~AudioMonitors() { Stop(); }

void AudioMonitors::Start() {
  // A second Start while running does nothing; after Stop the thread is no longer joinable, so
  // Start works again.
  if (poller_.joinable()) return;
  clicks_ = std::jthread([] {});
  poller_ = std::jthread([this](std::stop_token stop) { Poll(stop); });
}

// Harmless before Start or when repeated. It must not be called from the reader or selector
// callbacks, which run on the poller thread, as a thread cannot join itself.
void AudioMonitors::Stop() {
  poller_.request_stop();
  wake_.notify_all();
  if (poller_.joinable()) poller_.join();
  if (clicks_.joinable()) clicks_.join();
}

// Empty for a slot that has not been polled yet.
std::string AudioMonitors::Remembered(int slot) const {
  std::lock_guard lock(mu_);
  auto it = remembered_.find(slot);
  return it == remembered_.end() ? std::string() : it->second;
}

void AudioMonitors::Poll(std::stop_token stop) {
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(waitMu_);
      // The condition is always false, so only the timeout or a stop request ends the wait. The
      // first read therefore comes one interval after Start.
      wake_.wait_for(lock, stop, every_, [] { return false; });
    }
    if (stop.stop_requested()) return;
    // An exception leaving the thread function would end the process; here the old text stays and
    // the next round tries again.
    try {
      const int slot = selected_ ? static_cast<int>(selected_()) : 0;
      if (read_) {
        const memory::SonnetidePathState st = read_(slot);
        std::string text = st.Path + ":" + (st.Loop ? "true" : "false");
        // Locked only after the read, so a slow reader does not hold up Remembered.
        std::lock_guard lock(mu_);
        if (remembered_[slot] != text) remembered_[slot] = std::move(text);
      }
    } catch (...) {
      log::Verbosef("music-path poller: read failed\n");
    }
    // Counts every finished round, failed reads included.
    ++polls_;
  }
}

// Also clears what InstallVoiceCallbacks set. With a null ram only the ports and the console audio
// are reset.
void RemoveAudioGlue(memory::MemoryMap* ram) {
  ports::SetCreateVoiceCallback({});
  ports::SetRemoveVoiceCallback({});
  ports::SetScriptCallback({});
  ports::SetDirectVoiceCallback({});
  if (ram) {
    ram->SetWaveCallback(0, {});
    ram->SetMusicCallback(0, {});
  }
  apple2helpers::SetConsoleAudio(nullptr);
}

}  // namespace gq::kelbrin::clientperipherals
