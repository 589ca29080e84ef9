#pragma once
// The global random generator behind random letter strings. It is seeded once at start-up and may
// be used from any thread.

#include <string>

namespace gq::utils {

// n letters drawn uniformly, one by one, from a-z followed by A-Z; empty for n below 1.
std::string RandStringRunes(int n);

// Seeds the global generator with the current time in nanoseconds since 1970.
void SeedRandom();

}  // namespace gq::utils
