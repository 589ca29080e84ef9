#pragma once
// Countable: a cycle counter the interpreter can hold in its list; counters are told apart by
// the text of ImA.

#include <cstdint>
#include <string>

namespace gq::interfaces {

class Countable {
 public:
  virtual ~Countable() = default;

  virtual void AdjustClock(int64_t value) = 0;
  virtual void Decrement(int64_t value) = 0;
  virtual std::string ImA() = 0;
  virtual void Increment(int64_t value) = 0;
};

}  // namespace gq::interfaces
