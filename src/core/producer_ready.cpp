#include <atomic>

#include "core/producer.h"

namespace gq::core {

namespace {
std::atomic<bool> producer_is_ready{false};
}  // namespace

bool ProducerIsReady() { return producer_is_ready.load(); }

void SetProducerIsReady(bool ready) { producer_is_ready.store(ready); }

}  // namespace gq::core
