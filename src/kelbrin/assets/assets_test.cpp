/*
 * Checks the packed asset tables against the files on disk, then the store that serves them. A
 * small fixture table with known names and bytes drives the lookups, listings and file info, while
 * the program's own table is compared with the asset source directory. A derived fixture damages
 * one packed entry in several ways to pin how read failures are reported. Error messages are
 * compared as whole strings, so changing their wording breaks these tests.
 */
#include "kelbrin/assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kelbrin/assets/embedded.h"

namespace gq::assets {

// Declared outside the unnamed namespace on purpose: inside it the name would have internal
// linkage and could not refer to a definition in another source file.
std::span<const EmbeddedFile> FixtureFiles();

namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as two bytes on every platform, which the byte comparisons rely on. A
// path that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under root by its "/"-separated relative path, with its bytes.
std::map<std::string, std::string> FilesOnDisk(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // generic_string writes "/" on Windows too, so the keys can be compared directly with the
      // table's names.
      files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// The table holds exactly the files on disk, each unpacking to its bytes, sorted by path.
void ExpectTableMatchesDisk(std::span<const EmbeddedFile> table, const fs::path& root) {
  std::map<std::string, std::string> embedded;
  for (const auto& file : table) {
    const auto bytes = bindataRead(file.Bytes(), file.Name());
    // A failed ASSERT returns from this helper only, so the caller still goes on to check its next
    // table.
    ASSERT_TRUE(bytes) << file.Name() << ": " << bytes.error().Message;
    embedded[std::string(file.Name())] = *bytes;
  }
  // Comparing whole maps catches a missing file, an extra entry and differing bytes at once.
  EXPECT_EQ(embedded, FilesOnDisk(root));
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.Name() < b.Name(); }));
}

TEST(EmbeddedFiles, HoldEveryFileCompressed) {
  ExpectTableMatchesDisk(FixtureFiles(), GQ_ASSET_FIXTURE_DIR);
  ExpectTableMatchesDisk(EmbeddedFiles(), GQ_ASSET_SOURCE_DIR);
  // The 76 KB fixture of repeating bytes is stored in far fewer.
  for (const auto& file : FixtureFiles()) {
    if (file.Name() == "blob.bin") {
      // Unpacked, blob.bin has 256 * 300 + 1 = 76801 bytes, so an entry stored without compression
      // would break this bound.
      EXPECT_LT(file.Bytes().size(), 4096u);
    }
  }
}

TEST(EmbeddedFiles, RawCopiesMatchTheirPackedEntries) {
  // Each raw copy is compared with three sources: the unpacked table entry, the file on disk and
  // the answer of the free Asset function.
  const auto raw = RawFiles();
  // The default settings every start reads are among them.
  std::vector<std::string> names;
  for (const auto& file : raw) names.emplace_back(file.Name());
  for (const char* section :
       {"audio", "camera", "control", "hardware", "input", "palette", "video"}) {
    // For "audio" this gives "bootsystem/boot/defaults/audio.cfg".
    const std::string name = fmt::format("bootsystem/boot/defaults/{}.cfg", section);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Built from the packed table alone, so its answers come from unpacking and are a separate check
  // on the raw copies.
  const Store packed(EmbeddedFiles());
  const auto disk = FilesOnDisk(GQ_ASSET_SOURCE_DIR);
  for (const auto& file : raw) {
    const std::string name(file.Name());
    const auto unpacked = packed.Asset(name);
    ASSERT_TRUE(unpacked) << name;
    EXPECT_EQ(file.Bytes(), *unpacked) << name;
    // A raw name with no file on disk makes at() throw, which fails the test.
    EXPECT_EQ(file.Bytes(), disk.at(name)) << name;
    // The program's store answers from the copy with the same bytes, by either separator.
    EXPECT_EQ(Asset(name), *unpacked) << name;
    std::string back = name;
    std::replace(back.begin(), back.end(), '/', '\\');
    EXPECT_EQ(Asset(back), *unpacked) << name;
  }
}

TEST(AssetStore, AssetGivesTheBytes) {
  const Store store(FixtureFiles());
  // The "empty" case shows that a file of no bytes is a success with an empty value, distinct from
  // a missing file. The two "name with space.txt" cases must reach the same entry by either
  // separator.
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
  // Pins the size by number as well, since the expected bytes above come from the disk and would
  // follow any change to the fixture.
  EXPECT_EQ(store.Asset("blob.bin")->size(), 256u * 300 + 1);
}

TEST(AssetStore, AssetOfAnythingButAFileFails) {
  const Store store(FixtureFiles());
  // Only the separator is forgiving: case, a leading space and a leading or trailing slash all
  // count, and folders are not assets. The message repeats the name exactly as it was asked for.
  for (const char* name : {"/blob.bin", "Blob.bin", "blob.bin/", " blob.bin", "deep", "deep/er/",
                           "order/b", "nope", ""}) {
    const auto bytes = store.Asset(name);
    ASSERT_FALSE(bytes) << name;
    EXPECT_EQ(bytes.error().Message, std::string("Asset ") + name + " not found");
  }
}

// HasFile answers what Asset finds, without unpacking: files only, by their exact path.
TEST(AssetStore, HasFileIsTrueExactlyForFiles) {
  const Store store(FixtureFiles());
  for (const char* name : {"blob.bin", "empty", "deep/er/name with space.txt",
                           "deep\\er\\name with space.txt", "order/b/x.txt", "order/b-c.txt"}) {
    EXPECT_TRUE(store.HasFile(name)) << name;
    EXPECT_TRUE(store.Asset(name)) << name;
  }
  // "order/b/x.tx" is a file's path less its last letter and "order/b" the start of several paths,
  // so a lookup that matched by prefix would fail here.
  for (const char* name : {"/blob.bin", "Blob.bin", "blob.bin/", " blob.bin", "deep", "deep/er/",
                           "order/b", "order/b/", "nope", "", "order/b/x.tx"}) {
    EXPECT_FALSE(store.HasFile(name)) << name;
    EXPECT_FALSE(store.Asset(name)) << name;
  }
  EXPECT_FALSE(Store({}).HasFile("blob.bin"));
}

TEST(AssetStore, AssetDirListsChildrenSorted) {
  const Store store(FixtureFiles());
  using Names = std::vector<std::string>;
  // Children are bare names, with a folder listed once however many files it holds. Since '-'
  // sorts before '/' and '/' before '0', the table's path order would give "b-c.txt", "b",
  // "b0.txt"; the listing must be ordered by name instead.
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
  // The root is spelled "" and not "/", and a file is no folder. Slashes are not tidied up, so
  // "order//b" does not find "order/b".
  for (const char* folder :
       {"order/", "/order", "order//b", "Order", "blob.bin", "order/b0.txt", "missing", "/"}) {
    const auto names = store.AssetDir(folder);
    ASSERT_FALSE(names) << folder;
    EXPECT_EQ(names.error().Message, std::string("Asset ") + folder + " not found");
  }
  // With no files there are no folders either, not even the root.
  EXPECT_FALSE(Store({}).AssetDir(""));
}

TEST(Assets, ShippedProfileIsEmbedded) {
  const auto bytes = Asset("profile/apple2e-en.yaml");
  ASSERT_TRUE(bytes) << bytes.error().Message;
  EXPECT_EQ(*bytes, ReadFile(fs::path(GQ_ASSET_SOURCE_DIR) / "profile/apple2e-en.yaml"));

  const auto top = AssetDir("");
  ASSERT_TRUE(top);
  // Only membership is checked, so shipping further assets does not break the test.
  EXPECT_NE(std::find(top->begin(), top->end(), "profile"), top->end());
  const auto profiles = AssetDir("profile");
  ASSERT_TRUE(profiles);
  EXPECT_NE(std::find(profiles->begin(), profiles->end(), "apple2e-en.yaml"), profiles->end());

  EXPECT_EQ(Asset("profile").error().Message, "Asset profile not found");
  EXPECT_EQ(AssetDir("profile/").error().Message, "Asset profile/ not found");
}

TEST(AssetStore, AssetInfoDescribesFiles) {
  const Store store(FixtureFiles());
  const auto info = store.AssetInfo("deep\\er\\name with space.txt");
  ASSERT_TRUE(info) << info.error().Message;
  // The name comes back as the full stored path with "/", though it was asked for with
  // backslashes.
  EXPECT_EQ(info->Name(), "deep/er/name with space.txt");
  // The size is that of the unpacked content: "spaced" and "\r\n" make 6 + 2 = 8 bytes.
  EXPECT_EQ(info->Size(), 8);
  EXPECT_EQ(info->Mode(), 0666u);
  EXPECT_FALSE(info->IsDir());
  EXPECT_EQ(info->Sys(), nullptr);
  // Stamped when the store was built: after 2020 and not in the future.
  const auto now = std::chrono::system_clock::now();
  EXPECT_GT(info->ModTime(), std::chrono::sys_days(std::chrono::year(2020) / 1 / 1));
  EXPECT_LE(info->ModTime(), now);
  EXPECT_EQ(store.AssetInfo("blob.bin")->Size(), 256 * 300 + 1);
  EXPECT_EQ(store.AssetInfo("empty")->Size(), 0);

  for (const char* name : {"deep", "deep/er/", "/empty", "Empty", ""}) {
    const auto missing = store.AssetInfo(name);
    ASSERT_FALSE(missing) << name;
    // The prefix is "AssetInfo" here, not the "Asset" that Asset and AssetDir use.
    EXPECT_EQ(missing.error().Message, std::string("AssetInfo ") + name + " not found");
  }
}

// A table of entries whose bytes are damaged in different ways.
class DamagedStore : public ::testing::Test {
 protected:
  // Starts from a real packed entry, so that each damaged copy differs from a valid stream in one
  // known way. The fixture table must hold "order/b0.txt", as the steps below index into its
  // bytes.
  void SetUp() override {
    for (const auto& file : FixtureFiles()) {
      if (file.Name() == "order/b0.txt") packed_ = std::string(file.Bytes());
    }
    checksum_ = packed_;
    // A gzip stream ends with a 4-byte CRC and a 4-byte length, so size - 8 is the first CRC byte.
    // XOR with a nonzero value is certain to change it.
    checksum_[checksum_.size() - 8] ^= 0x55;  // the CRC in the trailer
    truncated_ = packed_.substr(0, packed_.size() / 2);
    // The entries are pointer pairs into the member strings, so those strings must not be changed
    // or moved once the table is filled.
    table_ = {
        {"a/plain", reinterpret_cast<const unsigned char*>(plain_.data()),
         reinterpret_cast<const unsigned char*>(plain_.data() + plain_.size())},
        {"a/sum", reinterpret_cast<const unsigned char*>(checksum_.data()),
         reinterpret_cast<const unsigned char*>(checksum_.data() + checksum_.size())},
        {"a/trunc", reinterpret_cast<const unsigned char*>(truncated_.data()),
         reinterpret_cast<const unsigned char*>(truncated_.data() + truncated_.size())},
    };
  }

  std::string plain_ = "not compressed at all";
  std::string packed_, checksum_, truncated_;
  std::vector<EmbeddedFile> table_;
};

TEST_F(DamagedStore, ReadsReportTheCause) {
  const Store store(table_);
  // The outer message keeps the name as asked and the cause uses the stored one: asking for
  // "a\sum" gives "Asset a\sum can't read by error: Read "a/sum": gzip: invalid checksum".
  const struct {
    const char* name;
    const char* cause;
  } cases[] = {
      {"a/plain", "Read \"a/plain\": gzip: invalid header"},
      {"a\\sum", "Read \"a/sum\": gzip: invalid checksum"},
      {"a/trunc", "Read \"a/trunc\": unexpected EOF"},
  };
  for (const auto& c : cases) {
    const auto bytes = store.Asset(c.name);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error().Message,
              fmt::format("Asset {} can't read by error: {}", c.name, c.cause));
    const auto info = store.AssetInfo(c.name);
    ASSERT_FALSE(info) << c.name;
    EXPECT_EQ(info.error().Message,
              fmt::format("AssetInfo {} can't read by error: {}", c.name, c.cause));
  }
  // The folder itself still lists.
  EXPECT_EQ(*store.AssetDir("a"), (std::vector<std::string>{"plain", "sum", "trunc"}));
}

TEST_F(DamagedStore, HasFileStillSeesTheEntries) {
  // A true HasFile therefore does not promise that Asset will succeed.
  const Store store(table_);
  for (const char* name : {"a/plain", "a\\sum", "a/trunc"})
    EXPECT_TRUE(store.HasFile(name)) << name;
  EXPECT_FALSE(store.HasFile("a"));
}

TEST(BindataRead, QuotesTheNameInTheError) {
  // Empty input is a plain EOF, unlike the "unexpected EOF" of a stream cut short.
  EXPECT_EQ(bindataRead("", "e").error().Message, "Read \"e\": EOF");
  // Quotes and the newline in the name are escaped, which keeps the message on one line.
  EXPECT_EQ(bindataRead("xy", "say \"hi\"\n").error().Message,
            "Read \"say \\\"hi\\\"\\n\": gzip: invalid header");
}

TEST(NewStore, ServesFilesGivenInMemory) {
  const Store store =
      NewStore({{"b/z.txt", "zed"}, {"a.txt", std::string(100000, 'a')}, {"b/y", ""}});
  EXPECT_EQ(store.Asset("a.txt")->size(), 100000u);
  EXPECT_EQ(*store.Asset("b\\z.txt"), "zed");
  EXPECT_EQ(store.AssetInfo("b/y")->Size(), 0);
  EXPECT_EQ(*store.AssetDir(""), (std::vector<std::string>{"a.txt", "b"}));
  EXPECT_EQ(*store.AssetDir("b"), (std::vector<std::string>{"y", "z.txt"}));
  // Copies share the table; the original may go first.
  std::optional<Store> copy;
  {
    const Store temp = NewStore({{"k", "v"}});
    copy.emplace(temp);
  }
  EXPECT_EQ(*copy->Asset("k"), "v");
}

}  // namespace
}  // namespace gq::assets
