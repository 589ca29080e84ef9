#pragma once
// Test support: a host file layer that fails the n-th write, sync or rename (counted from the
// moment it is installed), or only counts them, for tests of failure atomicity.

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "files/hostfs.h"

namespace gq::files::testsupport {

class HostFaults {
 public:
  // With nth 0 nothing fails; the steps of the kind are only counted.
  HostFaults(HostStep step, int nth, int err = EIO) : counts_(std::make_shared<Counts>()) {
    auto counts = counts_;
    SetHostFaultHook([counts, step, nth, err](HostStep at, const std::string&) {
      if (at != step) return 0;
      const int n = counts->seen.fetch_add(1) + 1;
      if (n != nth) return 0;
      counts->fired = true;
      return err;
    });
  }
  ~HostFaults() { SetHostFaultHook(nullptr); }
  HostFaults(const HostFaults&) = delete;
  HostFaults& operator=(const HostFaults&) = delete;

  // Steps of the kind seen so far.
  int Seen() const { return counts_->seen.load(); }
  bool Fired() const { return counts_->fired.load(); }

 private:
  struct Counts {
    std::atomic<int> seen{0};
    std::atomic<bool> fired{false};
  };
  std::shared_ptr<Counts> counts_;
};

inline const char* StepName(HostStep step) {
  switch (step) {
    case HostStep::kWrite:
      return "write";
    case HostStep::kSync:
      return "sync";
    case HostStep::kRename:
      return "rename";
  }
  return "?";
}

}  // namespace gq::files::testsupport
