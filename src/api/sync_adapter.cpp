/*
 * Joins the synchroniser's interface to the network client, converting payloads between Bytes and
 * std::string and handing errors on.
 */
#include "api/sync_adapter.h"

#include "api/client.h"

namespace gq::api {
namespace {

class SyncAdapter final : public syncmanager::SyncClient {
 public:
  std::string Session() override {
    // Test and call use the same local copy, so a change of CONN between them does no harm.
    // Without a client the session is empty.
    auto conn = CONN();
    return conn ? conn->Session() : std::string();
  }

  Result<syncmanager::SyncReply> SendAndWait(std::string_view id, const syncmanager::Bytes& payload,
                                             const std::vector<std::string>& accept) override {
    auto conn = CONN();
    if (!conn) return Fail("Not connected");
    auto [reply, st] =
        conn->SendAndWait(std::string(id), std::string(payload.begin(), payload.end()), accept);
    if (!st) return std::unexpected(st.error());
    return syncmanager::SyncReply{reply.ID,
                                  syncmanager::Bytes(reply.Payload.begin(), reply.Payload.end())};
  }
};

}  // namespace

std::shared_ptr<syncmanager::SyncClient> NewSyncAdapter() {
  return std::make_shared<SyncAdapter>();
}

}  // namespace gq::api
