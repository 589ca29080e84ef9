#pragma once
// What every fuzz target shares: the bytes as text, and the seed writer. A target defines
// LLVMFuzzerTestOneInput and, for its seed program, WriteSeeds, which puts a few inputs made by
// the project's own writers into a folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace gq::fuzz {

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline void PutSeed(const std::filesystem::path& dir, const std::string& name,
                    std::string_view bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Defined by each target.
void WriteSeeds(const std::filesystem::path& dir);

}  // namespace gq::fuzz
