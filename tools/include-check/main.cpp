// include-check MANIFEST ARCHITECTURE_MD SRC_DIR: prints every fault and fails when there is one.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "include_check.h"

namespace {

// Returns false only when the file cannot be opened. An empty file counts as read and leaves an
// empty string in into.
bool ReadAll(const char* path, std::string& into) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  into = text.str();
  return true;
}

}  // namespace

// Exit status 0 means no faults, 1 means faults were found, and 2 means bad usage or an unreadable
// input. Faults go to stdout and the tool's own errors to stderr.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: include-check MANIFEST ARCHITECTURE_MD SRC_DIR\n");
    return 2;
  }
  std::string manifest, architecture;
  // Each path is paired with a pointer to its destination, so ReadAll fills the two strings
  // declared above.
  for (auto [path, into] : {std::pair{argv[1], &manifest}, std::pair{argv[2], &architecture}}) {
    if (!ReadAll(path, *into)) {
      std::fprintf(stderr, "include-check: cannot read %s\n", path);
      return 2;
    }
  }
  const auto faults = gq::includecheck::CheckTree(manifest, architecture, argv[3]);
  for (const auto& f : faults) std::printf("%s\n", f.c_str());
  if (!faults.empty()) {
    std::printf(
        "%zu fault(s): includes outside the declared dependencies, dependencies on a "
        "higher level, or private headers of the evaluator\n",
        faults.size());
    return 1;
  }
  std::printf("every include is declared and every dependency points down\n");
  return 0;
}
