#pragma once
// The network API client and the audio peripheral as start-up uses them. OfflineNetwork never
// connects, so the boot takes its offline path; without an audio factory, or without a device,
// the program runs without audio.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/errors/error.h"
#include "kelbrin/options.h"

namespace gq::memory {
class MemoryMap;
}

namespace gq::kelbrin {

class NetworkClient {
 public:
  virtual ~NetworkClient() = default;
  // Takes the record that -server makes at start-up.
  virtual void SetRecord(const ClientRecord& record) = 0;
  // Connects to the host (one attempt).
  virtual Status Connect(const std::string& host) = 0;
  // The user name reports are filed under.
  virtual std::string Username() const = 0;
  // Whether a session is open.
  virtual bool Connected() const { return false; }
  // Ends the session: says goodbye and closes the connection.
  virtual void Done() {}
};

// Keeps the record; every connection attempt fails.
class OfflineNetwork final : public NetworkClient {
 public:
  void SetRecord(const ClientRecord& record) override;
  Status Connect(const std::string& host) override;
  std::string Username() const override;
  ClientRecord Record() const;

 private:
  mutable std::mutex mu_;
  ClientRecord record_;
};

class AudioPeripheral {
 public:
  virtual ~AudioPeripheral() = default;
  // Opens the default output device and starts it; an error leaves the peripheral unusable.
  virtual Status StartAudio() = 0;
  // Connects the machine memory's sound paths and the machine side's audio calls, once the memory
  // map exists; the memory map must outlive the peripheral.
  virtual void AudioInit(memory::MemoryMap&) {}
  // Ends the output stream.
  virtual void Stop() = 0;
};

// Makes the audio peripheral.
using AudioFactory = std::function<std::unique_ptr<AudioPeripheral>()>;

// The program's audio peripheral: the synthesiser on the default output device.
AudioFactory ProgramAudio();

}  // namespace gq::kelbrin
