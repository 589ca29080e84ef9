#pragma once
// The network peripheral over the process's API client (CONN).

#include <string>

#include "kelbrin/peripherals.h"

namespace gq::kelbrin {

class ApiNetwork final : public NetworkClient {
 public:
  // Makes CONN for the record's host (not connected) and keeps the host for reconnects.
  void SetRecord(const ClientRecord& record) override;
  // One NetworkInit: a fresh CONN, connected under a random name.
  Status Connect(const std::string& host) override;
  std::string Username() const override;
  bool Connected() const override;
  // Says goodbye only over an open session.
  void Done() override;
};

// Installs the synchroniser's client over CONN.
void InstallNetworkServices();

}  // namespace gq::kelbrin
