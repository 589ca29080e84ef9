#pragma once
// A record made at its first use and kept in an atomic pointer, without a lock.

#include <atomic>

namespace gq::types {

// The record p holds, made by make (a new T*) when it holds none. Two threads may race to make
// it: the one that comes second deletes its own and takes the first one's.
template <class T, class Make>
T& MadeOnce(std::atomic<T*>& p, Make&& make) {
  T* have = p.load(std::memory_order_acquire);
  if (have) return *have;
  T* fresh = make();
  if (p.compare_exchange_strong(have, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *have;
}

}  // namespace gq::types
