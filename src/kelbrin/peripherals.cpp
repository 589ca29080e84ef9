#include "kelbrin/peripherals.h"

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

ClientRecord OfflineNetwork::Record() const {
  std::lock_guard lock(mu_);
  return record_;
}

}  // namespace gq::kelbrin
