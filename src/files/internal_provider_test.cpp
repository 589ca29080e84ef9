#include "files/internal_provider.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/testing/testutil.h"

namespace gq::files {
namespace {

std::shared_ptr<testsupport::FakeAssets> Boot() {
  return std::make_shared<testsupport::FakeAssets>(std::map<std::string, std::string>{
      {"bootsystem/boot/startup.lgo", "to .startup\nend\n"},
      {"bootsystem/boot/examples/x.lgo", "x"},
      {"bootsystem/boot/examples/intro.a", "10 REM HELLO THERE\r\n20 END\n"},
      {"bootsystem/boot/examples/cat.gqp/cat.lgo", "cat"},
      {"bootsystem/boot/examples/README", "r"},
  });
}

TEST(InternalProvider, ReadsAndListsTheStore) {
  auto boot = NewInternalFileProvider("bootsystem/boot", 0, Boot());
  EXPECT_FALSE(boot->IsVisible());
  EXPECT_TRUE(boot->Exists("", "startup.lgo"));
  EXPECT_TRUE(boot->Exists("examples", ""));
  EXPECT_TRUE(boot->Exists("examples/cat.gqp", "cat.lgo"));
  EXPECT_FALSE(boot->Exists("", "STARTUP.LGO"));  // the store is exact; the path space lower-cases
  EXPECT_EQ(boot->GetFileContent("", "startup.lgo")->Content, "to .startup\nend\n");
  EXPECT_FALSE(boot->GetFileContent("", "none.lgo").has_value());

  auto listing = boot->DirFromBase("examples", "*.*");
  ASSERT_TRUE(listing.Err.has_value());
  ASSERT_EQ(listing.Folders.size(), 2u);
  EXPECT_EQ(listing.Folders[0].Name, "..");
  EXPECT_EQ(listing.Folders[1].Name, "cat.gqp");
  std::map<std::string, FileDef> files;
  for (const auto& d : listing.Files) files[d.NameExt()] = d;
  EXPECT_EQ(files.size(), 2u);  // README has no dot
  EXPECT_EQ(files["intro.a"].Description, "HELLO THERE\r");
  EXPECT_EQ(files["x.lgo"].Path, "bootsystem/boot/examples/x.lgo");
  EXPECT_EQ(files["x.lgo"].Size, 1);
  EXPECT_EQ(boot->GetCurrentPath(), "");
  EXPECT_TRUE(boot->DirFromBase("nothing", "*.*").Folders.empty());
}

// Over the program's own store, existence is "the file reads or the folder lists", for every
// entry, its folders and near misses of both.
TEST(InternalProvider, ExistsOverTheEmbeddedStoreIsReadableOrListable) {
  const auto store = EmbeddedAssets();
  auto boot = NewInternalFileProvider("", 0);
  std::vector<std::string> names;
  std::vector<std::string> folders = {""};
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string folder = folders[i];
    auto children = store->AssetDir(folder);
    if (!children) continue;
    for (const auto& child : *children) {
      const std::string path = folder.empty() ? child : folder + "/" + child;
      (store->AssetDir(path) ? folders : names).push_back(path);
    }
  }
  ASSERT_GT(names.size(), 10u);
  std::vector<std::pair<std::string, std::string>> probes;  // (folder, file)
  for (const auto& n : names) {
    const size_t slash = n.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : n.substr(0, slash);
    const std::string file = slash == std::string::npos ? n : n.substr(slash + 1);
    for (const std::string f : {file, file + "x", "X" + file, file.substr(0, file.size() - 1)}) {
      probes.emplace_back(dir, f);
    }
  }
  for (const auto& f : folders) probes.emplace_back(f, "");
  for (const auto& [dir, file] : probes) {
    const std::string path = dir.empty() ? file : file.empty() ? dir : dir + "/" + file;
    const bool readable = store->Asset(path).has_value() || store->AssetDir(path).has_value();
    EXPECT_EQ(boot->Exists(dir, file), readable) << dir << " | " << file;
  }
}

TEST(InternalProvider, RefusesChangesAndMovesCurrentPath) {
  auto boot = NewInternalFileProvider("bootsystem/boot", 0, Boot());
  EXPECT_EQ(boot->SetFileContent("", "a.lgo", "x").error().Message, "Access is denied");
  EXPECT_EQ(boot->Delete("", "startup.lgo").error().Message, "Access is denied");
  EXPECT_EQ(boot->Rename("", "startup.lgo", "b").error().Message, "Access is denied");
  EXPECT_EQ(boot->Lock("", "startup.lgo").error().Message, "Access is denied");
  EXPECT_EQ(boot->SetLoadAddress("", "startup.lgo", 1).error().Message, "Access is denied");
  EXPECT_EQ(boot->MkDir("", "d").error().Message, "permission denied");
  EXPECT_EQ(boot->ChDir("..").error().Message, "Access is denied");
  EXPECT_TRUE(boot->ChDir("cat.gqp").has_value());
  EXPECT_EQ(boot->GetCurrentPath(), "");
  EXPECT_EQ(boot->SetCurrentPath("nowhere", false).error().Message, "File Not Found");
  ASSERT_TRUE(boot->SetCurrentPath("examples/cat.gqp", false).has_value());
  EXPECT_EQ(boot->GetFileContent("", "cat.lgo")->Content, "cat");
  ASSERT_TRUE(boot->ChDir("..").has_value());
  EXPECT_EQ(boot->GetCurrentPath(), "");
}

}  // namespace
}  // namespace gq::files
