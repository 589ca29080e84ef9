#pragma once
// Test support: a fresh temporary folder removed with everything in it at the end, an embedded
// store made of a table, and a fixture with a fresh user area under a scoped HOME.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "files/internal_provider.h"
#include "files/userarea.h"
#include "utils/testing/scoped_home.h"

namespace gq::files::testsupport {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gqvfs.XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes a file (creating its folders) and returns its full path.
  std::string Put(const std::string& rel, const std::string& content = "") const {
    const std::string full = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }

 private:
  std::string path_;
};

// An embedded store made of a table of paths and contents.
class FakeAssets : public AssetSource {
 public:
  explicit FakeAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  Result<std::string> Asset(const std::string& name) const override {
    const auto it = files_.find(name);
    if (it == files_.end()) return Fail("Asset " + name + " not found");
    return it->second;
  }
  Result<std::vector<std::string>> AssetDir(const std::string& name) const override {
    const std::string prefix = name.empty() ? "" : name + "/";
    std::set<std::string> names;
    for (const auto& [path, bytes] : files_) {
      if (!path.starts_with(prefix)) continue;
      const std::string rest = path.substr(prefix.size());
      names.insert(rest.substr(0, rest.find('/')));
    }
    if (names.empty() || names.count("")) return Fail("Asset " + name + " not found");
    return std::vector<std::string>(names.begin(), names.end());
  }

 private:
  std::map<std::string, std::string> files_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// HOME points at a fresh user area; the guest folder is the root and "/boot" is the program's
// own embedded volume, or a volume of the given files (keyed "bootsystem/boot/...").
class UserAreaTest : public ::testing::Test {
 protected:
  UserAreaTest() = default;
  explicit UserAreaTest(std::map<std::string, std::string> bootFiles)
      : boot_files_(std::move(bootFiles)) {}

  void SetUp() override {
    SetBootStore(boot_files_.empty() ? nullptr : std::make_shared<FakeAssets>(boot_files_));
    SetActiveUser(std::nullopt);
    ForgetUDProvider();
    ASSERT_TRUE(SetupUserArea().has_value());
  }
  void TearDown() override {
    SetActiveUser(std::nullopt);
    ForgetUDProvider();
    SetBootStore(nullptr);
  }
  // Writes a file under the guest's folder and gives its host path.
  std::string Put(const std::string& rel, const std::string& content = "") {
    return home.Put("gyroquill/guest/" + rel, content);
  }
  std::string Guest(const std::string& rel) const { return home.Path() + "/gyroquill/guest/" + rel; }

  utils::testsupport::ScopedHome home;

 private:
  std::map<std::string, std::string> boot_files_;
};

}  // namespace gq::files::testsupport
