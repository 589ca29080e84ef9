/*
 * Passes voice commands from machine code to callbacks installed at run time and keeps a map from
 * label to port. The callbacks sit behind one lock and the map behind another, and no function
 * here holds both. A command copies its callback's shared pointer under the lock and calls it
 * after release, so a callback may look up ports or install callbacks itself without deadlock.
 */
#include "core/hardware/sonnetide/audio_ports.h"

#include <atomic>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "log/log.h"

namespace gq::hardware::sonnetide {
namespace {

struct Callbacks {
  std::shared_ptr<const CreateVoiceFunc> create;
  std::shared_ptr<const RemoveVoiceFunc> remove;
  std::shared_ptr<const ScriptFunc> script;
  std::shared_ptr<const DirectFunc> direct;
};

std::mutex& CallbackLock() {
  static std::mutex mu;
  return mu;
}
Callbacks& Installed() {
  static Callbacks c;
  return c;
}

std::mutex apm;
std::map<std::string, int64_t>& audioPorts() {
  static std::map<std::string, int64_t> ports;
  return ports;
}

// An empty function becomes a null pointer, so callers need test only the pointer before the call.
template <typename F>
std::shared_ptr<const F> Wrap(F f) {
  return f ? std::make_shared<const F>(std::move(f)) : nullptr;
}

// A copy of one callback, called after the lock is released.
template <typename F>
std::shared_ptr<const F> Take(std::shared_ptr<const F> Callbacks::*which) {
  // Copying the pointer keeps the function alive through a call even if another thread replaces it
  // meanwhile.
  std::lock_guard lock(CallbackLock());
  return Installed().*which;
}

}  // namespace

void SetCreateVoiceCallback(CreateVoiceFunc f) {
  auto w = Wrap(std::move(f));
  std::lock_guard lock(CallbackLock());
  Installed().create = std::move(w);
}
void SetRemoveVoiceCallback(RemoveVoiceFunc f) {
  auto w = Wrap(std::move(f));
  std::lock_guard lock(CallbackLock());
  Installed().remove = std::move(w);
}
void SetScriptCallback(ScriptFunc f) {
  auto w = Wrap(std::move(f));
  std::lock_guard lock(CallbackLock());
  Installed().script = std::move(w);
}
void SetDirectVoiceCallback(DirectFunc f) {
  auto w = Wrap(std::move(f));
  std::lock_guard lock(CallbackLock());
  Installed().direct = std::move(w);
}

void ClearAudioPorts() {
  std::lock_guard lock(apm);
  audioPorts().clear();
}

int64_t GetAudioPort(const std::string& label) {
  std::lock_guard lock(apm);
  const auto it = audioPorts().find(label);
  return it == audioPorts().end() ? -1 : it->second;
}

void CreateVoice(int64_t port, const std::string& label, const std::string& inst) {
  const auto create = Take(&Callbacks::create);
  if (!create) return;
  (*create)(port, label, inst);
  // Taken only now, so a lookup inside the callback still finds the old state; a label created
  // again takes the newer port.
  std::lock_guard lock(apm);
  audioPorts()[label] = port;
}

double CommandF(int64_t voice, int64_t opcode, double value) {
  // Only the upper end is checked: port -1 goes on to the callback.
  if (voice > 63) return -1;
  const auto direct = Take(&Callbacks::direct);
  if (!direct) {
    // Once: a chip driven without an audio engine would log every register write.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) log::Println("CommandF: directCallback is nil");
    return 0;
  }
  // The bits travel unchanged, with no numeric conversion: 1.0 goes out as 0x3FF0000000000000.
  return std::bit_cast<double>((*direct)(voice, opcode, std::bit_cast<uint64_t>(value)));
}

void CommandI(int64_t voice, int64_t opcode, uint64_t value) {
  if (voice >= 64) return;
  if (const auto direct = Take(&Callbacks::direct)) (*direct)(voice, opcode, value);
}

void CommandS(const std::string& buffer) {
  if (const auto script = Take(&Callbacks::script)) (*script)(buffer);
}

}  // namespace gq::hardware::sonnetide
