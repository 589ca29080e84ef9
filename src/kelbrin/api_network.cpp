#include "kelbrin/api_network.h"

#include "api/client.h"
#include "api/sync_adapter.h"
#include "core/syncmanager/varsync/variable_syncher.h"

namespace gq::kelbrin {

void ApiNetwork::SetRecord(const ClientRecord& record) {
  api::SetDefaultHost(record.Hostname);
  auto conn = api::New(record.Hostname, record.Port);
  if (!record.Session.empty()) conn->SetSession(record.Session);
  api::SetCONN(std::move(conn));
}

Status ApiNetwork::Connect(const std::string& host) { return api::NetworkInit(host); }

std::string ApiNetwork::Username() const {
  auto conn = api::CONN();
  return conn ? conn->Username() : "system";
}

bool ApiNetwork::Connected() const {
  auto conn = api::CONN();
  return conn && conn->TransportConnected();
}

void ApiNetwork::Done() {
  if (auto conn = api::CONN(); conn && conn->TransportConnected()) conn->Done();
}

void InstallNetworkServices() { syncmanager::SetCONN(api::NewSyncAdapter()); }

}  // namespace gq::kelbrin
