// Build tool: gzip_files <list>. Each line of <list> is "<input>\t<output>"; every input is
// compressed with gzip into its output, all stamped with one modification time (the time of the
// run). An output whose content would not change is left untouched.

#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool Gzip(const std::string& data, std::time_t stamp, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  gz_header header{};
  header.time = static_cast<uLong>(stamp);
  header.os = 3;
  deflateSetHeader(&z, &header);
  out.resize(deflateBound(&z, data.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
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
