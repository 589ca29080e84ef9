#pragma once
// What the memory map needs of other parts of the system, as small interfaces: the clock behind
// change capture, the host controls and the sharing service of a slot, and the remote
// synchronisation client.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/clock.h"

namespace gq::memory {

class MemoryMap;

using Clock = settings::Clock;

// The host controls through which a sharing service steers the machine; the application shell
// implements them.
class ShareControl {
 public:
  virtual ~ShareControl() = default;
  virtual std::vector<uint8_t> Freeze(int slot) = 0;
  virtual void Halt(int slot) = 0;
  virtual void InjectCommands(int slot, const std::string& text) = 0;
  virtual void ResumeTheWorld(int slot) = 0;
  virtual void StopTheWorld(int slot) = 0;
};

// A slot's sharing service. Start stops a running server first, then serves the slot on the
// port and installs its change logger, audio logger and engine script callback in the map;
// Stop removes the loggers and ends the server.
class ShareService {
 public:
  virtual ~ShareService() = default;
  virtual void Start(std::shared_ptr<ShareControl> control, MemoryMap& map, int slot, int port) = 0;
  virtual void Stop() {}
};

// The remote synchronisation client kept per slot; the map only sets its remote slot index.
class RemoteSyncClient {
 public:
  virtual ~RemoteSyncClient() = default;
  virtual void SetRIndex(int64_t rindex) = 0;
};

}  // namespace gq::memory
