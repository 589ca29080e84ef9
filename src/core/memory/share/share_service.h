#pragma once
// SlotShare serves one machine slot to remote users: memory changes batched every 5 ms into "B"
// messages, audio as "E", engine commands as "U", the frozen state on request, and the owner's
// commands (hand ownership on, bind input profiles, type or halt and type). Every user
// identifies with the share's token: settings::ShareToken, or one made at random at each start
// when that is empty.
//
// The memory map owns the service and the service installs its loggers into the map; Stop (and
// the destructor) removes them before the sender and the server end. Locks: mu_ guards the
// fields it names; it is never held while the share control runs or a message is sent.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/map_services.h"
#include "core/memory/memory_change.h"
#include "core/syncmanager/bounded_queue.h"
#include "fastserv/fastserv.h"

namespace gq::share {

// Each paddle word a user's input on PDL0..PDL3 reaches; 0 is nowhere.
using Profile = std::array<int64_t, 4>;
const std::map<std::string, Profile>& PROFILES();

inline constexpr std::size_t kChangeQueue = 12'288;
inline constexpr uint8_t kBlockEntry = 0x18;

struct ShareOptions {
  std::chrono::milliseconds Tick{5};
  std::chrono::milliseconds NewTick{2};
  std::chrono::milliseconds ControlPoll{50};
  bool UseNewSender = false;              // BusyBeeNew instead of BusyBee
  std::size_t MaxBatchBytes = 256 << 10;  // a batch this large goes out before its tick
};

class SlotShare final : public memory::ShareService,
                        public std::enable_shared_from_this<SlotShare> {
 public:
  explicit SlotShare(ShareOptions options = {});
  ~SlotShare() override;

  void Start(std::shared_ptr<memory::ShareControl> control, memory::MemoryMap& map, int slot,
             int port) override;
  void Stop() override;

  // Queues a change for the sender; waits while the queue is full, but never once the sender
  // has stopped.
  void Post(memory::MemoryChangeRef change);
  void Audio(int64_t count, int64_t rate, bool packed, std::vector<uint64_t> words);
  void SonnetideCommand(int slot, const std::string& text);
  std::vector<std::string> GetUsers() const;
  bool Mask(int64_t) const { return true; }

  bool Serving() const { return sending_.load(); }
  int Port() const;
  int64_t ByteCount() const { return byte_count_.load(); }
  int Connections() const;
  // The token peers identify with: the setting's, or the one made at the last start.
  std::string Token() const;
  std::string ProfileOf(const std::string& user) const;
  // The handlers of the users' messages, by type, as the share's server runs them.
  fastserv::HandlerMap Handlers();

 private:
  using Client = fastserv::Client;
  using Server = fastserv::Server;
  using Message = fastserv::Message;

  void BusyBee(std::stop_token stop);
  void BusyBeeNew(std::stop_token stop);
  // Adds the change's entries to the batch; the count of entries added.
  int Append(const memory::MemoryChange& change, std::string& batch);
  void Send(std::string& batch, int& count);
  void StopServing();

  Status MemHandler(Client& c, Server& s, const Message& msg);
  Status FullHandler(Client& c, Server& s, const Message& msg);
  Status OwnershipHandler(Client& c, Server& s, const Message& msg);
  Status ControlHandler(Client& c, Server& s, const Message& msg);
  Status CommandHandler(Client& c, Server& s, const Message& msg);
  Status ExecHandler(Client& c, Server& s, const Message& msg);
  void OnConnect(const std::string& name);
  void OnDisconnect();
  std::shared_ptr<memory::ShareControl> Control() const;

  const ShareOptions options_;
  std::mutex run_mu_;      // Start and Stop one at a time; taken before mu_
  mutable std::mutex mu_;  // guards the fields below
  std::unique_ptr<Server> s_;
  int port_ = 0;
  int slotid_ = 0;
  std::string token_;
  memory::MemoryMap* mm_ = nullptr;
  std::chrono::steady_clock::time_point start_{};
  std::shared_ptr<memory::ShareControl> sc_;
  int connections_ = 0;
  std::map<std::string, std::string> mapper_;
  std::shared_ptr<syncmanager::BoundedQueue<memory::MemoryChangeRef>> in_;

  std::atomic<bool> sending_{false};
  std::atomic<int64_t> byte_count_{0};
  std::stop_source sender_stop_;
  std::jthread sender_;
};

// A service; its two preset users ("player0", "player1") are bound to "PDL0" and "PDL1".
std::shared_ptr<SlotShare> NewShareService(ShareOptions options = {});

}  // namespace gq::share
