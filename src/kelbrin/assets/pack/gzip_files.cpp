// Build tool: gzip_files <list>. Each line of <list> is "<input>\t<output>"; every input is
// compressed with gzip into its output, all stamped with one modification time (the time of the
// run). An output whose content would not change is left untouched.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "utils/gzip.h"

namespace {

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// The gzip stream of the data with the stamp as its modification time (header bytes 4 to 7,
// little-endian; the header carries no checksum of its own).
bool Gzip(const std::string& data, std::time_t stamp, std::string& out) {
  try {
    out = gq::utils::GZIPBytes(data);
  } catch (const std::exception&) {
    return false;
  }
  if (out.size() < 10) return false;
  const auto t = static_cast<std::uint32_t>(stamp);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((t >> (8 * i)) & 0xFF);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gzip_files <list>\n";
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::cerr << "gzip_files: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::time_t stamp = std::time(nullptr);
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cerr << "gzip_files: bad line: " << line << "\n";
      return 1;
    }
    const std::string input = line.substr(0, tab);
    const std::string output = line.substr(tab + 1);
    std::string data, packed, old;
    if (!ReadAll(input, data)) {
      std::cerr << "gzip_files: cannot read " << input << "\n";
      return 1;
    }
    if (!Gzip(data, stamp, packed)) {
      std::cerr << "gzip_files: cannot compress " << input << "\n";
      return 1;
    }
    // Bytes 4..7 hold the stamp; an output equal apart from it is current.
    if (ReadAll(output, old) && old.size() == packed.size() && old.size() > 8 &&
        old.compare(0, 4, packed, 0, 4) == 0 && old.compare(8, std::string::npos, packed, 8) == 0) {
      continue;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    if (!out) {
      std::cerr << "gzip_files: cannot write " << output << "\n";
      return 1;
    }
  }
  return 0;
}
