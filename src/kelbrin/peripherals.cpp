/*
 * Provides a network client that refuses every connection yet hands back the record it was given,
 * and an audio peripheral that owns a sound pod. The peripheral runs in order: StartAudio starts
 * the pod and subscribes it to the service bus, AudioInit ties it to a memory map, and Stop takes
 * both down. A started flag gates the last two, so they do nothing after a failed start.
 */
#include "kelbrin/peripherals.h"

#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/memory_map.h"
#include "kelbrin/clientperipherals/audio_glue.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "kelbrin/keydispatch.h"

namespace gq::kelbrin {

void OfflineNetwork::SetRecord(const ClientRecord& record) {
  std::lock_guard lock(mu_);
  record_ = record;
}

Status OfflineNetwork::Connect(const std::string& host) {
  return Fail("no network client in this build (host \"" + host + "\")");
}

std::string OfflineNetwork::Username() const {
  std::lock_guard lock(mu_);
  return record_.Username;
}

// Returns a copy made under the lock, so the caller's record stays whole while SetRecord replaces
// the stored one.
ClientRecord OfflineNetwork::Record() const {
  std::lock_guard lock(mu_);
  return record_;
}

namespace {

// Drops the queued PCM when the bus says StopAudio.
class StopAudioSubscriber final : public servicebus::ServiceBusSubscriber {
 public:
  explicit StopAudioSubscriber(clientperipherals::SoundPod& pod) : pod_(pod) {}
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    if (r.Type == servicebus::StopAudio) pod_.HandleStopAudio();
    servicebus::ServiceBusReply reply;
    // Set for any request type, though only StopAudio reaches the pod.
    reply.Handled = true;
    return reply;
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}

 private:
  // Borrowed, so the pod must outlive the subscription; PodPeripheral unsubscribes in Stop before
  // its pod is destroyed.
  clientperipherals::SoundPod& pod_;
};

class PodPeripheral final : public AudioPeripheral {
 public:
  PodPeripheral() : pod_(std::make_unique<clientperipherals::SoundPod>()) {}
  ~PodPeripheral() override { Stop(); }

  Status StartAudio() override {
    if (auto st = pod_->StartAudio(); !st) return st;
    bus_ = std::make_shared<StopAudioSubscriber>(*pod_);
    servicebus::Subscribe(0, servicebus::StopAudio, bus_);
    clientperipherals::InstallVoiceCallbacks(*pod_);
    started_ = true;
    return {};
  }
  void AudioInit(memory::MemoryMap& ram) override {
    if (!started_) return;
    ram_ = &ram;
    clientperipherals::AudioInit(*pod_, ram, &SelectedAudioIndex);
    monitors_ = std::make_unique<clientperipherals::AudioMonitors>(
        [&ram](int slot) { return ram.IntGetSonnetidePath(slot); },
        [] { return SelectedAudioIndex.load(); });
    monitors_->Start();
  }
  void Stop() override {
    if (!started_) return;
    // Cleared first, so the destructor's call after an explicit Stop returns at once.
    started_ = false;
    // The monitors go first because their path callback reads the memory map by reference; the pod
    // stops last, once its users are detached.
    monitors_.reset();
    // ram_ is still null here if AudioInit never ran.
    clientperipherals::RemoveAudioGlue(ram_);
    if (bus_) servicebus::Unsubscribe(0, bus_.get());
    pod_->StopAudio();
  }

 private:
  std::unique_ptr<clientperipherals::SoundPod> pod_;
  std::shared_ptr<StopAudioSubscriber> bus_;
  std::unique_ptr<clientperipherals::AudioMonitors> monitors_;
  memory::MemoryMap* ram_ = nullptr;
  bool started_ = false;
};

}  // namespace

AudioFactory ProgramAudio() {
  return [] { return std::make_unique<PodPeripheral>(); };
}

}  // namespace gq::kelbrin
