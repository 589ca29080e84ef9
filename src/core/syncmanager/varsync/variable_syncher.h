#pragma once
// VariableSyncher: publishes and pulls the value of a named variable through the network API
// client under a synchronisation key. Every payload starts with the client's session token and
// the key: "session:key:name[:text]".

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/types/var_value.h"

namespace gq::syncmanager {

using Bytes = std::vector<uint8_t>;

// One message received from the network service.
struct SyncReply {
  std::string ID;
  Bytes Payload;
};

// What the synchroniser needs of the network API client.
class SyncClient {
 public:
  virtual ~SyncClient() = default;

  // The session token.
  virtual std::string Session() = 0;
  // Sends one binary message and waits (at most 20 s) for the next incoming one, which must
  // carry one of the accepted ids. Errors: "Not connected", "timeout error", "Unexpected
  // message".
  virtual Result<SyncReply> SendAndWait(std::string_view id, const Bytes& payload,
                                        const std::vector<std::string>& accept) = 0;
};

// The process's network API client (CONN): set by the network start-up, absent when no server
// is configured.
void SetCONN(std::shared_ptr<SyncClient> client);
std::shared_ptr<SyncClient> CONN();

class VariableSyncher {
 public:
  // Takes the process's client when it has none yet, then keeps the key. Always succeeds.
  Status SetSyncKey(std::string_view key);

  // Publishes the value's newest text: the last pending value, or the current value when none
  // is pending. A last pending value that is already published is not sent again.
  Status PublishUpdate(std::string_view name, const types::VarValue& value);

  // Asks for the value; the reply's payload splits at each zero byte into the current value and
  // the pending values, none published.
  Result<types::VarValue> PullUpdate(std::string_view name);

 private:
  Result<SyncReply> Exchange(std::string_view id, std::string_view tail, std::string_view accept);

  std::mutex mutex_;  // guards conn and synckey
  std::shared_ptr<SyncClient> conn;
  std::string synckey;
};

// The process-wide synchroniser.
extern VariableSyncher Sync;

}  // namespace gq::syncmanager
