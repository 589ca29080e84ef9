#pragma once
// Test support for memory units and maps: a mapped device with a label and an enabled flag that
// claims no address, reads zero, ignores writes and subscriptions, and counts how often it is told
// the unit is done with it. Not for use from several threads at once.

#include <cstdint>
#include <string>
#include <utility>

#include "core/memory/region.h"

namespace gq::memory::testsupport {

class FakeMappable : public Mappable {
 public:
  explicit FakeMappable(std::string label = "dev", bool enabled = true)
      : label_(std::move(label)), enabled_(enabled) {}
  bool ClaimsAddress(int64_t) const override { return false; }
  void Done() override { done++; }
  int64_t GetBase() const override { return 0; }
  std::string GetLabel() const override { return label_; }
  int64_t GetSize() const override { return 0; }
  bool IsDirty() const override { return false; }
  bool IsEnabled() const override { return enabled_; }
  bool IsMaskEnabled() const override { return false; }
  uint64_t Read(int64_t) override { return 0; }
  uint64_t ReadData(int64_t) override { return 0; }
  uint64_t RelativeRead(int64_t) override { return 0; }
  void RelativeWrite(int64_t, uint64_t) override {}
  void SetDirty(bool) override {}
  void SetEnabled(bool) override {}
  void SetMaskEnabled(bool) override {}
  void SubscribeReadHandler(int64_t, ReadSubscriptionHandler) override {}
  void SubscribeWriteHandler(int64_t, WriteSubscriptionHandler) override {}
  void Write(int64_t, uint64_t) override {}
  void WriteData(int64_t, uint64_t) override {}

  // Times Done was called.
  int done = 0;

 private:
  std::string label_;
  bool enabled_;
};

}  // namespace gq::memory::testsupport
