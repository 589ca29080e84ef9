#pragma once
// A count of the changes of every bus's subscriptions in the process. A party that asks often
// whether a kind has receivers keeps the answer while the count stands: a subscriber added or
// removed moves it, and a receiver that went away without leaving only makes a kept "yes" send to
// nobody, as a send to a list of gone receivers does.

#include <cstdint>

namespace gq::servicebus {

// Read before asking whether a kind has receivers; the answer holds while this stays the same.
uint64_t SubscriptionGeneration();

}  // namespace gq::servicebus
