#pragma once
// Word access that a machine slot hands to the text screens it builds (its interpreter).

#include <cstdint>

namespace gq::types {

class MemoryPublisher {
 public:
  virtual ~MemoryPublisher() = default;
  virtual uint64_t GetMemory(int64_t address) = 0;
  virtual void SetMemory(int64_t address, uint64_t value) = 0;
};

}  // namespace gq::types
