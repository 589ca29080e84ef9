/*
 * Exercises the read-only provider over three kinds of asset store: a small in-memory one from
 * Boot, the program's embedded one, and a recorder that fails each request. Listing and reading
 * are checked against known entries, existence against what the embedded store itself answers, and
 * path building against GetRelativePath. Providers carry a current path that moves with
 * SetCurrentPath and ChDir, so the calls of the last test depend on their order.
 */
#include "files/internal_provider.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/provider.h"
#include "files/testing/testutil.h"
#include "utils/strings.h"

namespace gq::files {
namespace {

std::shared_ptr<testsupport::FakeAssets> Boot() {
  // The keys are full store paths and name files only. A folder such as "examples" has no entry of
  // its own and is known just from the keys below it.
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
  // "cat.gqp" counts as a folder although its name has a dot, because the store has an entry below
  // it.
  ASSERT_EQ(listing.Folders.size(), 2u);
  EXPECT_EQ(listing.Folders[0].Name, "..");
  EXPECT_EQ(listing.Folders[1].Name, "cat.gqp");
  // Keyed by full name so the file checks do not depend on the order of the listing, while the
  // folders above are checked by position.
  std::map<std::string, FileDef> files;
  for (const auto& d : listing.Files) files[d.NameExt()] = d;
  EXPECT_EQ(files.size(), 2u);  // README has no dot
  // The description is the rest of the REM line. Only the line feed ends that line, so the
  // carriage return before it stays in the text.
  EXPECT_EQ(files["intro.a"].Description, "HELLO THERE\r");
  EXPECT_EQ(files["x.lgo"].Path, "bootsystem/boot/examples/x.lgo");
  EXPECT_EQ(files["x.lgo"].Size, 1);
  EXPECT_EQ(boot->GetCurrentPath(), "");
  // An unknown folder lists nothing at all, not even the ".." that "examples" has.
  EXPECT_TRUE(boot->DirFromBase("nothing", "*.*").Folders.empty());
}

// Over the program's own store, existence is "the file reads or the folder lists", for every
// entry, its folders and near misses of both, each asked of a provider based on its top folder.
TEST(InternalProvider, ExistsOverTheEmbeddedStoreIsReadableOrListable) {
  const auto store = EmbeddedAssets();
  std::vector<std::string> files;
  std::vector<std::string> folders = {""};
  // The list grows while it is walked, which makes this a breadth-first visit of the store. An
  // index and a copy of the name are used because push_back may move the elements.
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string folder = folders[i];
    auto children = store->AssetDir(folder);
    if (!children) continue;
    for (const auto& child : *children) {
      // The store does not say what a child is: one it can list is taken as a folder, any other as
      // a file.
      const std::string path = folder.empty() ? child : folder + "/" + child;
      (store->AssetDir(path) ? folders : files).push_back(path);
    }
  }
  // Without this check an empty store would give no probes and the test would pass having compared
  // nothing.
  ASSERT_GT(files.size(), 10u);
  struct Probe {
    std::string base, dir, file;
  };
  std::vector<Probe> probes;
  // "top/a/b/name" is asked as ("a/b", "name") of the provider based on "top".
  const auto split = [](const std::string& path) {
    // For "top/a/b/name" the base is "top" and the rest "a/b/name", whose last slash splits it
    // into "a/b" and "name". A path without a slash leaves an empty file name, which the loop over
    // the files skips.
    const size_t top = path.find('/');
    const std::string base = path.substr(0, top);
    const std::string rest = top == std::string::npos ? "" : path.substr(top + 1);
    const size_t slash = rest.rfind('/');
    return Probe{base, slash == std::string::npos ? "" : rest.substr(0, slash),
                 slash == std::string::npos ? rest : rest.substr(slash + 1)};
  };
  for (const auto& path : files) {
    const Probe p = split(path);
    if (p.file.empty()) continue;
    // For "ab.c" this asks "ab.c", "ab.cx", "Xab.c", "b.c" and "ab.". A name of one letter makes
    // the last two empty, which turns them into questions about the folder.
    for (const std::string f : {p.file, p.file + "x", "X" + p.file, p.file.substr(1),
                                p.file.substr(0, p.file.size() - 1)}) {
      probes.push_back({p.base, p.dir, f});
    }
  }
  for (const auto& path : folders) {
    const size_t top = path.find('/');
    if (top != std::string::npos) probes.push_back({path.substr(0, top), path.substr(top + 1), ""});
  }
  std::map<std::string, std::shared_ptr<InternalFileProvider>> providers;
  for (const auto& [base, dir, file] : probes) {
    // Each base gets one provider, made at its first probe and used again for the later ones.
    auto& provider = providers[base];
    if (!provider) provider = NewInternalFileProvider(base, 0);
    // The expected path is built apart from the provider: "top", "a" and an empty file name give
    // "top/a", with no slash left at the end.
    std::string path = base;
    for (const std::string& part : {dir, file}) {
      if (!part.empty()) path += "/" + part;
    }
    while (path.find("//") != std::string::npos) path.erase(path.find("//"), 1);
    if (path.ends_with('/')) path.pop_back();
    const bool readable = store->Asset(path).has_value() || store->AssetDir(path).has_value();
    EXPECT_EQ(provider->Exists(dir, file), readable) << base << " | " << dir << " | " << file;
  }
}

// Records each name the provider asks for, and has none of them.
class AskedNames : public AssetSource {
 public:
  Result<std::string> Asset(const std::string& name) const override {
    asked.push_back(name);
    return Fail("none");
  }
  Result<std::vector<std::string>> AssetDir(const std::string& name) const override {
    asked.push_back(name);
    return Fail("none");
  }
  // Mutable because the store's methods are const and still have to record.
  mutable std::vector<std::string> asked;
};

// A folder and a name make the store path that the path rule makes of the folder's elements
// followed by the name: backslashes as slashes, each pair of slashes one.
TEST(InternalProvider, AsksTheStoreForTheJoinedPath) {
  struct Case {
    std::string base, p, f;
  } cases[] = {
      {"bootsystem/boot", "", "startup.lgo"},
      {"bootsystem/boot", "defaults", "palette.cfg"},
      {"bootsystem/boot", "a/b", "c"},
      {"bootsystem/boot", "a//b", "c"},
      {"bootsystem/boot", "a///b", "c"},
      {"bootsystem/boot", "/a/", "c"},
      {"bootsystem/boot", "a\\b\\", "c"},
      {"bootsystem/boot", "a/\\b", "c\\d"},
      {"bootsystem/boot/", "", ""},
      {"bootsystem/boot", "a", ""},
      {"", "", "x"},
      {"", "/", ""},
  };
  for (const auto& c : cases) {
    // A fresh store for each case, so its list holds the names of this one request only.
    auto store = std::make_shared<AskedNames>();
    auto provider = NewInternalFileProvider(c.base, 0, store);
    std::vector<std::string> elements;
    // The folder is split at slashes only. Backslashes stay inside the elements and are left to
    // GetRelativePath.
    if (!c.p.empty()) elements = utils::Split(c.p, '/');
    if (!c.f.empty()) elements.push_back(c.f);
    (void)provider->GetFileContent(c.p, c.f);
    ASSERT_EQ(store->asked.size(), 1u);
    EXPECT_EQ(store->asked[0], GetRelativePath(c.base, elements))
        << c.base << " | " << c.p << " | " << c.f;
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
  // A ChDir that reports success need not move: the current path is still empty afterwards.
  EXPECT_TRUE(boot->ChDir("cat.gqp").has_value());
  EXPECT_EQ(boot->GetCurrentPath(), "");
  EXPECT_EQ(boot->SetCurrentPath("nowhere", false).error().Message, "File Not Found");
  // From here an empty folder argument means this current path, which is how the next read finds
  // "cat.lgo".
  ASSERT_TRUE(boot->SetCurrentPath("examples/cat.gqp", false).has_value());
  EXPECT_EQ(boot->GetFileContent("", "cat.lgo")->Content, "cat");
  // One step up from two folders down ends at the provider's base, not at "examples".
  ASSERT_TRUE(boot->ChDir("..").has_value());
  EXPECT_EQ(boot->GetCurrentPath(), "");
}

}  // namespace
}  // namespace gq::files
