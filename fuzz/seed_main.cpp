// The seed program of one fuzz target: writes its seed corpus into the folder given.
#include <cstdio>

#include "fuzz/fuzz_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  gq::fuzz::WriteSeeds(argv[1]);
  return 0;
}
