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

// A fresh temporary folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "gqtmp") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes a file below the folder (creating its folders) and gives its full path.
  std::string Put(const std::string& rel, const std::string& content = "") const {
    const std::string full = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }

 private:
  std::string path_;
};

// HOME points at a temporary folder for the object's lifetime.
class ScopedHome : public TempFolder {
 public:
  ScopedHome() : TempFolder("gqhome") {
    if (const char* old = ::getenv("HOME")) old_ = old;
    ::setenv("HOME", Path().c_str(), 1);
  }
  ~ScopedHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

  // Points HOME at the temporary folder again after a test changed it.
  void Restore() const { ::setenv("HOME", Path().c_str(), 1); }

 private:
  std::optional<std::string> old_;
};

}  // namespace gq::utils::testsupport
