/*
 * Runs the cache on real files under a temporary home folder and a user name that the tests can
 * change. Many checks go around the cache: they look for the entry file at its expected path, set
 * its time or damage its bytes, and then see what Get reports. Extraction is tested from a
 * separate working folder.
 */
#include "files/netcache/netcache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "filerecord/filerecord.h"
#include "files/hostfs.h"
#include "utils/digest.h"
#include "utils/testing/scoped_home.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using utils::testsupport::ScopedHome;

// The other fields keep their defaults, so the address is 0, which Upsert takes as no address
// given.
filerecord::FileRecord CacheRecord(std::string path, std::string name, std::string content) {
  filerecord::FileRecord r;
  r.FilePath = std::move(path);
  r.FileName = std::move(name);
  r.Content = std::move(content);
  return r;
}

// Reads the raw entry without decoding it. A file that cannot be opened gives an empty string.
std::string ReadEntryBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The user source reads the member on each call, so a test can assign another user between two
// lookups and keep the same cache.
class NetCacheTest : public ::testing::Test {
 protected:
  NetCacheTest() {
    cache.SetUserSource([this] { return user; });
  }
  std::string Root() const { return home.Path() + "/gyroquill/FILECACHE"; }

  // Declared before the cache, so it is set up first and torn down last; EntryPath asks for the
  // home folder at every lookup.
  ScopedHome home;
  std::string user = "user1";
  Cache cache;
};

TEST_F(NetCacheTest, EntryPathsCleanNamesAndKeepTheLayout) {
  struct Case {
    std::string user, scope, name, rel;
  };
  // The first name shows both cleaning rules: spaces turn into "_" and the brackets vanish, so "my
  // game (version 2).bas" ends as "my_game_version_2.bas". The empty user leaves out a whole
  // folder level, and the doubled slash adds none.
  const Case cases[] = {
      {"user1", "legacy", "/games/my game (version 2).bas",
       "user1/legacy/games/my_game_version_2.bas.obj"},
      {"user1", "unknown", "a.lgo", "user1/unknown/a.lgo.obj"},
      {"user1", "project/p1", "docs/[it's].txt", "user1/project/p1/docs/its.txt.obj"},
      {"", "user", "x\\y.lgo", "user/x/y.lgo.obj"},  // nobody logged in; backslashes split
      {"u", "system", "a//b.lgo", "u/system/a/b.lgo.obj"},
  };
  for (const Case& c : cases) {
    user = c.user;
    auto path = cache.EntryPath(c.scope, c.name);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(*path, Root() + "/" + c.rel) << c.name;
  }
}

TEST_F(NetCacheTest, PathsThatLeaveTheCacheAreRefused) {
  struct Case {
    std::string user, scope, name;
  };
  // The bad element appears in turn in the folder, the last element, the user and the scope, as
  // these are checked separately. Strings with a NUL are built with an explicit length, because a
  // plain literal would end at the NUL.
  const Case cases[] = {
      {"user1", "legacy", "../../.ssh/x"},
      {"user1", "legacy", "..\\..\\.ssh\\x"},
      {"user1", "legacy", "games/.."},
      {"user1", "legacy", "a/./b"},
      {"..", "legacy", "a"},
      {"user1", "project/..", "a"},
      {"user1", "legacy", std::string("a\0b", 3)},
      {std::string("u\0", 2), "legacy", "a"},
  };
  for (const Case& c : cases) {
    user = c.user;
    auto path = cache.EntryPath(c.scope, c.name);
    ASSERT_FALSE(path) << c.name;
    EXPECT_EQ(path.error().Message, ErrInvalidCachePath);
    // With an empty folder the key is "/" plus the name, less that slash, so Put meets the same
    // name that EntryPath has just refused.
    auto rec = CacheRecord("", c.name, "x");
    auto put = cache.Put(c.scope, rec);
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().Message, ErrInvalidCachePath);
  }
  EXPECT_FALSE(fs::exists(home.Path() + "/.ssh"));
}

TEST_F(NetCacheTest, PutThenGetGivesDigestSizeAndEntryTime) {
  auto rec = CacheRecord("/games", "a.lgo", "print 1");
  rec.Address = 77;
  ASSERT_TRUE(cache.Put("legacy", rec));
  // Put fills in the caller's own record, so the size of 7 and the digest can be checked before
  // anything is read back.
  EXPECT_EQ(rec.ContentSize, 7);
  EXPECT_EQ(utils::MD5Raw("print 1"), std::string(rec.Checksum.begin(), rec.Checksum.end()));

  const std::string entry = Root() + "/user1/legacy/games/a.lgo.obj";
  ASSERT_TRUE(fs::exists(entry));
  // The second element is the modification time, which Get copies into the record. Fixed values
  // allow an exact comparison down to the 5 nanoseconds.
  timespec times[2] = {{1'700'000'000, 5}, {1'700'000'000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, 0), 0);

  EXPECT_TRUE(cache.IsCached("legacy", "games/a.lgo"));
  auto [got, err] = cache.Get("legacy", "/games/a.lgo");
  // A Status converts to true on success, so this asserts that there was no error.
  ASSERT_TRUE(err) << err.error().Message;
  EXPECT_EQ(got.Content, "print 1");
  EXPECT_EQ(got.Checksum, rec.Checksum);
  EXPECT_EQ(got.ContentSize, 7);
  EXPECT_EQ(got.Address, 77);
  EXPECT_EQ(got.Modified.Seconds, 1'700'000'000);
  EXPECT_EQ(got.Modified.Nanos, 5);

  // A record without a folder lies directly in the scope folder.
  auto flat = CacheRecord("", "b.lgo", "x");
  ASSERT_TRUE(cache.Put("legacy", flat));
  EXPECT_TRUE(fs::exists(Root() + "/user1/legacy/b.lgo.obj"));
}

TEST_F(NetCacheTest, DamagedEntriesAreReportedNeverTrusted) {
  auto rec = CacheRecord("g", "a.lgo", "hello world");
  ASSERT_TRUE(cache.Put("user", rec));
  const std::string entry = Root() + "/user1/user/g/a.lgo.obj";
  std::string bytes = ReadEntryBytes(entry);

  // One content byte changed on the host.
  std::string changed = bytes;
  // One letter is replaced by another, so all lengths still match and the entry decodes; only the
  // digest can tell. This relies on the content lying in the entry as plain bytes.
  changed[changed.find("hello")] = 'j';
  std::ofstream(entry, std::ios::binary) << changed;
  auto [got, err] = cache.Get("user", "g/a.lgo");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message, ErrSignatureMismatch);
  EXPECT_EQ(got.Content, "jello world");

  // Every truncation, and lengths that claim more than the file holds.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << bytes.substr(0, n);
    auto [cut, cutErr] = cache.Get("user", "g/a.lgo");
    EXPECT_FALSE(cutErr) << n;
  }
  std::string huge = bytes;
  // Starts after the first four bytes, which hold the total length in BSON, and overwrites every
  // seventh byte from there, so length fields inside the document may be hit too.
  for (std::size_t i = 4; i + 4 < huge.size(); i += 7) huge[i] = '\x7f';
  std::ofstream(entry, std::ios::binary | std::ios::trunc) << huge;
  EXPECT_FALSE(cache.Get("user", "g/a.lgo").second);

  auto [none, missing] = cache.Get("user", "g/none.lgo");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, ErrNotFound);
}

TEST_F(NetCacheTest, UpsertKeepsTheEntryAndItsAddress) {
  auto rec = CacheRecord("g", "a.bin", "old");
  rec.Address = 2048;
  rec.Owner = "alice";
  ASSERT_TRUE(cache.Put("user", rec));

  // This record has no owner and address 0, so both values found below must come from the old
  // entry. The size of 11 shows that it was computed anew for the new content.
  ASSERT_TRUE(cache.Upsert("user", CacheRecord("g", "a.bin", "new content")));
  auto [got, err] = cache.Get("user", "g/a.bin");
  ASSERT_TRUE(err);
  EXPECT_EQ(got.Content, "new content");
  EXPECT_EQ(got.Address, 2048);
  EXPECT_EQ(got.Owner, "alice");
  EXPECT_EQ(got.ContentSize, 11);

  auto moved = CacheRecord("g", "a.bin", "x");
  moved.Address = 4096;
  ASSERT_TRUE(cache.Upsert("user", moved));
  EXPECT_EQ(cache.Get("user", "g/a.bin").first.Address, 4096);

  // Without a valid entry the given record is stored.
  ASSERT_TRUE(cache.Upsert("user", CacheRecord("g", "fresh.bin", "f")));
  EXPECT_EQ(cache.Get("user", "g/fresh.bin").first.Content, "f");
}

// The working folder belongs to the whole process. The destructor puts it back even when a failed
// ASSERT leaves the test early, and it runs before the fixture removes its home.
class CacheWorkingFolder {
 public:
  explicit CacheWorkingFolder(const std::string& path) : old_(fs::current_path()) {
    fs::current_path(path);
  }
  ~CacheWorkingFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST_F(NetCacheTest, ExtractWritesThePlainFileInTheWorkingFolder) {
  auto rec = CacheRecord("", "prog.lgo", "to square\nend\n");
  ASSERT_TRUE(cache.Put("user", rec));
  fs::create_directories(home.Path() + "/x");
  fs::copy_file(Root() + "/user1/user/prog.lgo.obj", home.Path() + "/x/prog.lgo.obj");
  // The same entry under a name without ".obj", to show that the suffix is optional and the name
  // is then used whole.
  fs::copy_file(Root() + "/user1/user/prog.lgo.obj", home.Path() + "/x/prog");
  fs::create_directories(home.Path() + "/out");
  CacheWorkingFolder cwd(home.Path() + "/out");

  ASSERT_TRUE(ExtractFromCache("../x/prog.lgo.obj"));
  EXPECT_EQ(ReadEntryBytes("prog.lgo"), "to square\nend\n");
  ASSERT_TRUE(ExtractFromCache(home.Path() + "/x/prog"));
  EXPECT_EQ(ReadEntryBytes("prog"), "to square\nend\n");

  auto missing = ExtractFromCache("../x/none.obj");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, ErrExtractFailed);
  // Entries whose last element names the folder itself or its parent.
  for (const char* bad : {"..obj", "...obj", ".obj"}) {
    // Each copy is a readable entry, so the refusal comes from the name: less the last four
    // characters, the three names become ".", ".." and empty.
    fs::copy_file(Root() + "/user1/user/prog.lgo.obj", home.Path() + "/x/" + bad);
    auto refused = ExtractFromCache(std::string("../x/") + bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().Message, ErrInvalidCachePath) << bad;
  }
}

}  // namespace
}  // namespace gq::files
