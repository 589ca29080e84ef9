#include "kelbrin/assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "kelbrin/assets/embedded.h"

namespace gq::assets {

std::span<const EmbeddedFile> FixtureFiles();

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under root by its "/"-separated relative path, with its bytes.
std::map<std::string, std::string> FilesOnDisk(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// The table holds exactly the files on disk, byte for byte, sorted by path.
void ExpectTableMatchesDisk(std::span<const EmbeddedFile> table, const fs::path& root) {
  std::map<std::string, std::string> embedded;
  for (const auto& file : table) {
    embedded[std::string(file.Name())] =
        std::string(reinterpret_cast<const char*>(file.Begin), file.Size());
  }
  EXPECT_EQ(embedded, FilesOnDisk(root));
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.Name() < b.Name(); }));
}

TEST(EmbeddedFiles, HoldEveryFileByteForByte) {
  ExpectTableMatchesDisk(FixtureFiles(), GQ_ASSET_FIXTURE_DIR);
  ExpectTableMatchesDisk(EmbeddedFiles(), GQ_ASSET_SOURCE_DIR);
}

TEST(AssetStore, AssetGivesTheBytes) {
  const Store store(FixtureFiles());
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"blob.bin", ReadFile(fs::path(GQ_ASSET_FIXTURE_DIR) / "blob.bin")},
      {"empty", ""},
      {"deep/er/name with space.txt", "spaced\r\n"},
      {"deep\\er\\name with space.txt", "spaced\r\n"},
      {"order/b/x.txt", "x"},
  };
  for (const auto& c : cases) {
    const auto bytes = store.Asset(c.name);
    ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().Message;
    EXPECT_EQ(*bytes, c.expected) << c.name;
  }
  EXPECT_EQ(store.Asset("blob.bin")->size(), 256u * 300 + 1);
}

TEST(AssetStore, AssetOfAnythingButAFileFails) {
  const Store store(FixtureFiles());
  for (const char* name : {"/blob.bin", "Blob.bin", "blob.bin/", " blob.bin", "deep", "deep/er/",
                           "order/b", "nope", ""}) {
    const auto bytes = store.Asset(name);
    ASSERT_FALSE(bytes) << name;
    EXPECT_EQ(bytes.error().Message, std::string("Asset ") + name + " not found");
  }
}

TEST(AssetStore, AssetDirListsChildrenSorted) {
  const Store store(FixtureFiles());
  using Names = std::vector<std::string>;
  const struct {
    const char* folder;
    Names expected;
  } cases[] = {
      {"", {"blob.bin", "deep", "empty", "order"}},
      // "b-c.txt" sorts before "b/x.txt" as a path but after "b" as a name.
      {"order", {"b", "b-c.txt", "b0.txt"}},
      {"order/b", {"x.txt"}},
      {"deep", {"er"}},
      {"deep\\er", {"name with space.txt"}},
  };
  for (const auto& c : cases) {
    const auto names = store.AssetDir(c.folder);
    ASSERT_TRUE(names) << c.folder << ": " << names.error().Message;
    EXPECT_EQ(*names, c.expected) << c.folder;
  }
}

TEST(AssetStore, AssetDirOfAnythingButAFolderFails) {
  const Store store(FixtureFiles());
  for (const char* folder :
       {"order/", "/order", "order//b", "Order", "blob.bin", "order/b0.txt", "missing", "/"}) {
    const auto names = store.AssetDir(folder);
    ASSERT_FALSE(names) << folder;
    EXPECT_EQ(names.error().Message, std::string("Asset ") + folder + " not found");
  }
  EXPECT_FALSE(Store({}).AssetDir(""));
}

TEST(Assets, ShippedProfileIsEmbedded) {
  const auto bytes = Asset("profile/apple2e-en.yaml");
  ASSERT_TRUE(bytes) << bytes.error().Message;
  EXPECT_EQ(*bytes, ReadFile(fs::path(GQ_ASSET_SOURCE_DIR) / "profile/apple2e-en.yaml"));

  const auto top = AssetDir("");
  ASSERT_TRUE(top);
  EXPECT_NE(std::find(top->begin(), top->end(), "profile"), top->end());
  const auto profiles = AssetDir("profile");
  ASSERT_TRUE(profiles);
  EXPECT_NE(std::find(profiles->begin(), profiles->end(), "apple2e-en.yaml"), profiles->end());

  EXPECT_EQ(Asset("profile").error().Message, "Asset profile not found");
  EXPECT_EQ(AssetDir("profile/").error().Message, "Asset profile/ not found");
}

}  // namespace
}  // namespace gq::assets
