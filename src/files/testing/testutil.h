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

// A fresh temporary folder for a test's files.
class TempDir : public utils::testsupport::TempFolder {
 public:
  TempDir() : TempFolder("gqvfs") {}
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
  std::string Guest(const std::string& rel) const {
    return home.Path() + "/gyroquill/guest/" + rel;
  }

  utils::testsupport::ScopedHome home;

 private:
  std::map<std::string, std::string> boot_files_;
};

}  // namespace gq::files::testsupport
