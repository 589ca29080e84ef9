/*
 * Turns each publish or pull into one request and one awaited reply on a network client, with a
 * payload built from session, key and tail. SetSyncKey must come first, because only there does a
 * syncher adopt the process client; without one, Exchange fails with "Not connected". The mutex
 * covers just the copying of client and key, so a slow reply doesn't block SetSyncKey.
 */
#include "core/syncmanager/varsync/variable_syncher.h"

namespace gq::syncmanager {
namespace {

std::mutex conn_mutex;
std::shared_ptr<SyncClient> process_conn;

}  // namespace

VariableSyncher Sync;

void SetCONN(std::shared_ptr<SyncClient> client) {
  std::lock_guard lock(conn_mutex);
  process_conn = std::move(client);
}

std::shared_ptr<SyncClient> CONN() {
  std::lock_guard lock(conn_mutex);
  return process_conn;
}

Status VariableSyncher::SetSyncKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  // CONN() locks conn_mutex while mutex_ is held, so nothing holding conn_mutex may call into a
  // syncher.
  if (!conn) conn = CONN();
  synckey = std::string(key);
  return {};
}

Result<SyncReply> VariableSyncher::Exchange(std::string_view id, std::string_view tail,
                                            std::string_view accept) {
  std::shared_ptr<SyncClient> client;
  std::string key;
  {
    std::lock_guard lock(mutex_);
    client = conn;
    key = synckey;
  }
  if (!client) return Fail("Not connected");
  std::string text = client->Session();
  text += ':';
  text += key;
  text += ':';
  text += tail;
  return client->SendAndWait(id, Bytes(text.begin(), text.end()), {std::string(accept)});
}

Status VariableSyncher::PublishUpdate(std::string_view name, const types::VarValue& value) {
  std::string text = value.Value;
  if (!value.Content.empty()) {
    const auto& last = value.Content.back();
    // A null last entry falls through and leaves the current value as the text.
    if (last && last->Published) return {};
    if (last) text = last->Value;
  }
  std::string tail(name);
  tail += ':';
  tail += text;
  auto reply = Exchange("VUP", tail, "VUO");
  if (!reply) return std::unexpected(reply.error());
  return {};
}

Result<types::VarValue> VariableSyncher::PullUpdate(std::string_view name) {
  auto reply = Exchange("VPU", name, "VPO");
  if (!reply) return std::unexpected(reply.error());
  types::VarValue value;
  const Bytes& payload = reply->Payload;
  size_t start = 0;
  bool first = true;
  // Runs one step past the end so that the last piece, which has no zero after it, is stored too;
  // an empty payload thus gives one empty current value.
  for (size_t i = 0; i <= payload.size(); ++i) {
    if (i < payload.size() && payload[i] != 0) continue;
    std::string piece(payload.begin() + static_cast<std::ptrdiff_t>(start),
                      payload.begin() + static_cast<std::ptrdiff_t>(i));
    if (first) {
      value.Value = std::move(piece);
      first = false;
    } else {
      value.AssignStacked(piece);
    }
    start = i + 1;
  }
  return value;
}

}  // namespace gq::syncmanager
