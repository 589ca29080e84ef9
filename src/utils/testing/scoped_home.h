#pragma once
// Test support: HOME points at a fresh temporary folder for the fixture's lifetime.
//
// The destructor puts HOME back as it was (unset when it was unset) and removes the folder with
// everything in it, so a test that ends early through a failed ASSERT leaves nothing changed.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace gq::utils::testsupport {

class ScopedHome {
 public:
  ScopedHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gqhome.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary HOME");
    path_ = pattern;
    if (const char* old = ::getenv("HOME")) old_ = old;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  // The temporary folder, which HOME names unless a test changed it.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes a file below the folder (creating its folders) and gives its full path.
  std::string Put(const std::string& rel, const std::string& content = "") const {
    const std::string full = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  // Points HOME at the temporary folder again after a test changed it.
  void Restore() const { ::setenv("HOME", path_.c_str(), 1); }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

}  // namespace gq::utils::testsupport
