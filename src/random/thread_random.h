#pragma once
// A random source for each thread, seeded from the system the first time the thread asks. The
// generator lives on the heap, so a thread that never asks keeps only a pointer for it.

#include <cstdint>
#include <random>
#include <string>

namespace gq::random {

std::mt19937_64& ThreadRandom();

// From low up to and including high; low at most high.
std::int64_t ThreadRandomIn(std::int64_t low, std::int64_t high);

// Length letters and digits drawn from A-Z, a-z and 0-9.
std::string RandomLetters(std::size_t length);

}  // namespace gq::random
