/*
 * Drives the zip provider through its public methods and checks the archive bytes it hands to its
 * writer. ZipFixture packs the given entries, records each write and can make the writer fail;
 * ReadZip unpacks the bytes with libzip directly, so the results do not rest on the provider's own
 * reading. Damaged bytes, size caps and threads get providers with writers of their own where
 * needed. The last test gives no writer, so its bytes travel through the path space to a file on
 * disk.
 */
#include "files/zip_provider.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "files/limits.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"
#include "files/testing/zip_testutil.h"
#include "files/userarea.h"

namespace gq::files {
namespace {

using filerecord::FileRecord;
using testsupport::Entry;
using testsupport::MakeZip;

// Compared as a whole by the defaulted ==, so a test can state an archive as a map. The
// constructor's defaults keep that short: {"k"} is a file and {"", true} a folder.
struct Stored {
  Stored(std::string c = "", bool dir = false, std::string note = "")
      : content(std::move(c)), directory(dir), comment(std::move(note)) {}
  std::string content;
  bool directory;
  std::string comment;
  bool operator==(const Stored&) const = default;
};

// The entries of an archive by name, read back with libzip.
std::map<std::string, Stored> ReadZip(const std::string& bytes) {
  std::map<std::string, Stored> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!za) {
    // A failed open leaves the source with the caller. After a successful one the archive owns it,
    // and zip_discard below frees both.
    zip_source_free(src);
    ADD_FAILURE() << "not a zip archive";
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    Stored s;
    zip_uint8_t opsys;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(za, i, 0, &opsys, &attributes);
    // Judged by the attribute alone, not by the slash, so a folder written without the attribute
    // would make the comparisons fail.
    s.directory = (attributes & 16) != 0;
    // Each entry with content must be deflated. An empty one is compared with its own method and
    // so passes with whichever it has.
    EXPECT_EQ(st.comp_method, st.size ? ZIP_CM_DEFLATE : st.comp_method) << st.name;
    s.content.resize(st.size);
    if (st.size) {
      zip_file_t* f = zip_fopen_index(za, i, 0);
      zip_fread(f, s.content.data(), st.size);
      zip_fclose(f);
    }
    zip_uint32_t length = 0;
    if (const char* c = zip_file_get_comment(za, i, &length, 0)) s.comment.assign(c, length);
    out[st.name] = s;
  }
  zip_discard(za);
  return out;
}

// A provider over an archive, with a write-back that records what it is given.
struct ZipFixture {
  ZipFixture(std::initializer_list<Entry> entries) {
    source->Content = MakeZip(entries);
    source->UserCanWrite = true;
    // Set before the provider is made, because the load copies the owner into each entry.
    source->Owner = "ann";
    provider = NewZipProvider(
        source, "/mine/pack.zip",
        [this](const std::string& p, const std::string& f, std::string_view bytes) -> Status {
          // Recorded before `fail` is looked at, so failed attempts are counted and their bytes
          // kept too.
          ++writes;
          target = p + "|" + f;
          written = std::string(bytes);
          if (fail) return Fail("disk full");
          return {};
        });
  }

  // Unpacks the bytes last given to the writer, not the provider's table.
  std::map<std::string, Stored> Archive() const { return ReadZip(written); }
  // Sorted, so the expected names do not depend on the order of the listing.
  std::vector<std::string> FileNames(const Listing& l) const {
    std::vector<std::string> out;
    for (const auto& d : l.Files) out.push_back(d.NameExt());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> FolderNames(const Listing& l) const {
    std::vector<std::string> out;
    for (const auto& d : l.Folders) out.push_back(d.Name);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Source and provider have to exist before the constructor body runs, as it fills the one and
  // assigns the other.
  std::shared_ptr<FileRecord> source = std::make_shared<FileRecord>();
  std::shared_ptr<ZipFileProvider> provider;
  int writes = 0;
  bool fail = false;
  std::string target, written;
};

using Names = std::vector<std::string>;

// The error text of an outcome, empty on success.
template <class T>
std::string ErrorOf(const std::expected<T, Error>& outcome) {
  return outcome ? "" : outcome.error().Message;
}

// The content of a file, or "!" and the error.
std::string ContentOf(FileProvider& provider, const std::string& p, const std::string& f) {
  const auto read = provider.GetFileContent(p, f);
  return read ? read->Content : "!" + read.error().Message;
}

// Stored names, lookups and listings meet in lower case: "Docs/Readme.TXT" is kept as
// "docs/readme.txt", and the arguments of a lookup may use either case and extra slashes at the
// ends.
TEST(ZipProvider, ReadsEntriesUnderLowerCaseKeys) {
  ZipFixture z({{"Docs/Readme.TXT", "hello", false, "a note"},
                {"docs/", ""},
                {"Assets", "", true},
                {"top.lgo", "to top\nend\n"}});
  EXPECT_TRUE(z.provider->Exists("docs", "README.txt"));
  EXPECT_TRUE(z.provider->Exists("/DOCS/", "readme.txt"));
  // An empty file name asks about the folder, and two empty parts ask about the root.
  EXPECT_TRUE(z.provider->Exists("docs", ""));
  EXPECT_TRUE(z.provider->Exists("", ""));
  EXPECT_FALSE(z.provider->Exists("docs", "other.txt"));

  const auto read = z.provider->GetFileContent("Docs", "readme.txt");
  ASSERT_TRUE(read) << read.error().Message;
  EXPECT_EQ(read->Content, "hello");
  EXPECT_EQ(read->FileName, "readme.txt");
  EXPECT_EQ(read->FilePath, "docs");
  EXPECT_EQ(read->Description, "a note");
  // The size comes from the zip directory and must agree with the five bytes of "hello".
  EXPECT_EQ(read->ContentSize, 5);
  EXPECT_EQ(read->Owner, "ann");
  EXPECT_TRUE(read->UserCanWrite);

  // A folder marked by its attribute alone is a folder too.
  const Listing top = z.provider->Dir("");
  // At the root there is no ".." entry; compare the listing of "sub" further down.
  EXPECT_EQ(z.FolderNames(top), (Names{"assets", "docs"}));
  EXPECT_EQ(z.FileNames(top), (Names{"top.lgo"}));
  for (const auto& d : top.Folders) EXPECT_EQ(d.Description, "<dir>");
  // Lookups, reads and listings must not cause a write.
  EXPECT_EQ(z.writes, 0);
}

TEST(ZipProvider, MissesAndDamagedArchives) {
  ZipFixture z({{"a.txt", "a"}});
  // An empty file name is refused before any lookup, so the root cannot be read as a file.
  EXPECT_EQ(ErrorOf(z.provider->GetFileContent("", "")), "Not found");
  EXPECT_EQ(ErrorOf(z.provider->GetFileContent("", "b.txt")), "Not found");
  // The name exists, but not in folder "x": both parts have to match.
  EXPECT_EQ(ErrorOf(z.provider->GetFileContent("x", "a.txt")), "Not found");

  auto source = std::make_shared<FileRecord>();
  // Starts like a zip file but holds no directory, so the open fails and the table stays empty.
  source->Content = "PK this is not an archive";
  const auto broken = NewZipProvider(source, "/b.zip", [](auto&&...) -> Status { return {}; });
  EXPECT_FALSE(broken->Exists("", "a.txt"));
  EXPECT_EQ(ErrorOf(broken->GetFileContent("", "a.txt")), "Not found");
  EXPECT_TRUE(broken->Dir("").Files.empty());
}

TEST(ZipProvider, LoadAddressNamesReadAsPlainNames) {
  // Three forms of stored name: a "0x" address, a digit in the extension, and a "$" address inside
  // a folder that has no entry of its own.
  ZipFixture z({{"game#0x0800.bin", "CODE"}, {"notes#0x10.txt2", "n"}, {"bin/tool#$c00.bin", "T"}});
  for (const auto& [p, f] : std::vector<std::pair<std::string, std::string>>{
           {"", "game.bin"}, {"", "GAME.BIN"}, {"", "game#0x0800.bin"}, {"BIN", "tool.bin"}}) {
    EXPECT_TRUE(z.provider->Exists(p, f)) << p << "/" << f;
  }
  // Without an extension the lookup does not try load-address names.
  EXPECT_FALSE(z.provider->Exists("", "game"));

  const auto read = z.provider->GetFileContent("", "game.bin");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->FileName, "game.bin");
  // 0x0800 is 2048, and $c00 below is 3072.
  EXPECT_EQ(read->Address, 2048);
  // The read moves the stored name into the description, so the address form is still visible to
  // the reader.
  EXPECT_EQ(read->Description, "game#0x0800.bin");
  EXPECT_EQ(z.provider->GetFileContent("bin", "tool.bin").value_or(FileRecord{}).Address, 3072);
  // A digit in the extension is found by the lookup but not renamed by the read rule.
  EXPECT_EQ(z.provider->GetFileContent("", "notes.txt2").value_or(FileRecord{}).FileName,
            "notes#0x10.txt2");

  const Listing l = z.provider->Dir("*.bin");
  ASSERT_EQ(l.Files.size(), 1u);
  EXPECT_EQ(l.Files[0].Name, "game");
  EXPECT_EQ(l.Files[0].Extension, "bin");
  // The path keeps the stored name, while Name and Extension show the plain one.
  EXPECT_EQ(l.Files[0].Path, "/game#0x0800.bin");
}

TEST(ZipProvider, WritesKeepTheStoredLoadAddressName) {
  ZipFixture z({{"game#0x0800.bin", "OLD"}});
  ASSERT_TRUE(z.provider->SetFileContent("", "game.bin", "NEW"));
  // The write through "game.bin" must land in the stored entry; a second entry under the plain
  // name would make the maps differ.
  EXPECT_EQ(z.Archive(), (std::map<std::string, Stored>{{"game#0x0800.bin", {"NEW"}}}));
  EXPECT_EQ(z.target, "mine|pack.zip");

  // 8192 is 0x2000. The old 0x0800 is replaced, not kept beside the new address.
  ASSERT_TRUE(z.provider->SetLoadAddress("", "game.bin", 8192));
  EXPECT_EQ(z.Archive(), (std::map<std::string, Stored>{{"game#0x2000.bin", {"NEW"}}}));
  ASSERT_TRUE(z.provider->SetLoadAddress("", "game.bin", 768));
  // 768 is 0x300 and is padded to four digits. Finding "game.bin" again shows that the entry moved
  // to its new key.
  EXPECT_EQ(z.Archive(), (std::map<std::string, Stored>{{"game#0x0300.bin", {"NEW"}}}));
  EXPECT_EQ(z.provider->GetFileContent("", "game.bin").value_or(FileRecord{}).Address, 768);
  EXPECT_EQ(ErrorOf(z.provider->SetLoadAddress("", "nope.bin", 1)), "file not found");

  // A rename carries the address along unless the new name gives its own.
  ASSERT_TRUE(z.provider->Rename("", "game.bin", "play.bin"));
  EXPECT_EQ(z.Archive(), (std::map<std::string, Stored>{{"play#0x0300.bin", {"NEW"}}}));

  ASSERT_TRUE(z.provider->Delete("", "play.bin"));
  // Deleting the last entry still has to write bytes that open as an archive, here one without
  // entries.
  EXPECT_TRUE(z.Archive().empty());
  // With the table empty this lookup reads the packed bytes again, so it also shows that they were
  // renewed.
  EXPECT_FALSE(z.provider->Exists("", "play.bin"));
}

TEST(ZipProvider, ListingPatterns) {
  // "readme" has no dot and appears in none of the expected lists, not even for the empty pattern.
  // "a+b.txt" and "aab.txt" differ only where "+" would act as a repeat.
  ZipFixture z({{"a.lgo", "1"},
                {"a.lgo.bak", "22"},
                {"readme", "3"},
                {"a+b.txt", "4"},
                {"aab.txt", "5"},
                {"lgo/", ""},
                {"sub/inner.lgo", "6"},
                {"sub/", ""}});
  const struct {
    const char* pattern;
    Names files;
  } cases[] = {
      {"*.lgo", {"a.lgo", "a.lgo.bak"}},
      {"*.LGO", {"a.lgo", "a.lgo.bak"}},
      {"", {"a+b.txt", "a.lgo", "a.lgo.bak", "aab.txt"}},
      {"a+b*", {"a+b.txt"}},  // "+" is taken literally
      {"*.(txt|bak)", {"a+b.txt", "a.lgo.bak", "aab.txt"}},
      {"(unbalanced", {}},
  };
  for (const auto& c : cases) {
    const Listing l = z.provider->Dir(c.pattern);
    EXPECT_EQ(z.FileNames(l), c.files) << c.pattern;
    // Folders are listed whatever the pattern.
    EXPECT_EQ(z.FolderNames(l), (Names{"lgo", "sub"})) << c.pattern;
  }
  const Listing all = z.provider->Dir("*");
  for (const auto& d : all.Files) {
    // The split is at the last dot, so the name keeps ".lgo" and the extension is "bak". The size
    // is that of "22", two bytes.
    if (d.Name == "a.lgo" && d.Extension == "bak") {
      EXPECT_EQ(d.Size, 2);
    }
  }
}

TEST(ZipProvider, CurrentFolderAndListingFromBase) {
  ZipFixture z({{"sub/", ""}, {"sub/deep/", ""}, {"sub/inner.lgo", "6"}, {"top.txt", "t"}});
  EXPECT_EQ(ErrorOf(z.provider->ChDir("nope")), "Path not found");
  ASSERT_TRUE(z.provider->ChDir("SUB"));
  EXPECT_EQ(z.provider->CurrentFolder(), "sub");
  // The reported path stays "/" while the current folder moves; CurrentFolder is the one that
  // follows ChDir.
  EXPECT_EQ(z.provider->GetCurrentPath(), "/");
  Listing l = z.provider->Dir("");
  // Below the root the listing also offers the way up as "..", even though ChDir does not take
  // that name.
  EXPECT_EQ(z.FolderNames(l), (Names{"..", "deep"}));
  EXPECT_EQ(z.FileNames(l), (Names{"inner.lgo"}));
  // A path without a leading slash continues from the current folder: "sub" and "deep" give
  // "sub/deep".
  ASSERT_TRUE(z.provider->ChDir("deep"));
  EXPECT_EQ(z.provider->CurrentFolder(), "sub/deep");
  ASSERT_TRUE(z.provider->ChDir("/"));
  EXPECT_EQ(z.provider->CurrentFolder(), "");
  // ".." is no special name.
  EXPECT_FALSE(z.provider->ChDir(".."));

  ASSERT_TRUE(z.provider->ChDir("/sub/deep"));
  // Counted from the top although the current folder is "sub/deep"; taken from there it would look
  // for "sub/deep/sub" and fail.
  l = z.provider->DirFromBase("sub", "*.lgo");
  EXPECT_EQ(z.FileNames(l), (Names{"inner.lgo"}));
  EXPECT_EQ(ErrorOf(z.provider->DirFromBase("missing", "").Err), "Path not found");
  // Neither the listing nor the failed one may move the current folder.
  EXPECT_EQ(z.provider->CurrentFolder(), "sub/deep");
}

TEST(ZipProvider, WritingCreatesFoldersAndWritesBack) {
  ZipFixture z({{"keep.txt", "k"}});
  ASSERT_TRUE(z.provider->SetFileContent("x/y", "A.txt", "abc"));
  EXPECT_EQ(z.writes, 3);  // x, x/y, then the file
  EXPECT_EQ(
      z.Archive(),
      (std::map<std::string, Stored>{
          {"keep.txt", {"k"}}, {"x/", {"", true}}, {"x/y/", {"", true}}, {"x/y/a.txt", {"abc"}}}));
  // The record is renewed with the same bytes the writer gets, which is what HoldsArchive relies
  // on.
  EXPECT_EQ(z.source->Content, z.written);

  // The file and its folders are there, so only one write is added. The listed size must follow
  // the content from 3 to 10 bytes.
  ASSERT_TRUE(z.provider->SetFileContent("x/y", "a.txt", "0123456789"));
  EXPECT_EQ(z.writes, 4);
  const Listing l = z.provider->DirFromBase("x/y", "");
  ASSERT_EQ(l.Files.size(), 1u);
  EXPECT_EQ(l.Files[0].Size, 10);

  ASSERT_TRUE(z.provider->MkDir("x", "Z"));
  EXPECT_TRUE(z.provider->Exists("x/z", ""));
  ASSERT_TRUE(z.provider->MkDir("/", ""));
  // Only "x/z" added a write; making the root succeeds without one.
  EXPECT_EQ(z.writes, 5);

  // A new provider over the written archive holds the same entries.
  auto again = std::make_shared<FileRecord>();
  again->Content = z.written;
  const auto reread = NewZipProvider(again, "/other.zip", [](auto&&...) -> Status { return {}; });
  EXPECT_EQ(ContentOf(*reread, "x/y", "a.txt"), "0123456789");
  EXPECT_TRUE(reread->Exists("x/z", ""));
}

TEST(ZipProvider, FailedWriteBackKeepsTheChange) {
  ZipFixture z({{"a.txt", "a"}});
  z.fail = true;
  // The caller sees the writer's error, but the change is not rolled back: the table and the
  // record keep it, as the next two checks show.
  EXPECT_EQ(ErrorOf(z.provider->SetFileContent("", "a.txt", "changed")), "disk full");
  EXPECT_EQ(ContentOf(*z.provider, "", "a.txt"), "changed");
  EXPECT_EQ(ReadZip(z.source->Content).at("a.txt").content, "changed");
  z.fail = false;
  ASSERT_TRUE(z.provider->SetFileContent("", "b.txt", "b"));
  // This write was asked for "b.txt" only. As the whole table is packed each time, it also
  // delivers the change to "a.txt" that failed before.
  EXPECT_EQ(z.Archive().at("a.txt").content, "changed");
}

TEST(ZipProvider, RenameMovesFoldersAndNeverReplaces) {
  // "gamer.txt" begins with "game" but is not inside that folder, so it has to stay where it is.
  ZipFixture z({{"game/", ""}, {"game/level.dat", "L"}, {"gamer.txt", "G"}, {"other.txt", "O"}});
  ASSERT_TRUE(z.provider->Rename("", "game", "play"));
  EXPECT_EQ(z.Archive(), (std::map<std::string, Stored>{{"gamer.txt", {"G"}},
                                                        {"other.txt", {"O"}},
                                                        {"play/", {"", true}},
                                                        {"play/level.dat", {"L"}}}));
  // Entries inside a renamed folder get a new folder path as well, not just a new key.
  EXPECT_EQ(z.provider->GetFileContent("play", "level.dat").value_or(FileRecord{}).FilePath,
            "play");

  const int writes = z.writes;
  EXPECT_EQ(ErrorOf(z.provider->Rename("", "gamer.txt", "other.txt")), "file exists");
  // "PLAY" is the key "play", which the folder already holds, so a file cannot take a folder's
  // name either.
  EXPECT_EQ(ErrorOf(z.provider->Rename("", "other.txt", "PLAY")), "file exists");
  EXPECT_EQ(ContentOf(*z.provider, "", "other.txt"), "O");
  EXPECT_EQ(ContentOf(*z.provider, "", "gamer.txt"), "G");
  // A change of letter case alone is the same entry.
  EXPECT_TRUE(z.provider->Rename("", "gamer.txt", "GAMER.TXT"));
  EXPECT_EQ(ErrorOf(z.provider->Rename("", "missing.txt", "m.txt")), "file not found");
  // The new name must be one plain element; a slash of either kind would move the entry to another
  // folder.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_EQ(ErrorOf(z.provider->Rename("", "gamer.txt", bad)), "Access is denied") << bad;
  }
  // Refused renames and the change of letter case must all leave the archive unwritten.
  EXPECT_EQ(z.writes, writes);
}

TEST(ZipProvider, DeleteRefusesFoldersWithEntries) {
  ZipFixture z({{"dir/", ""}, {"dir/x.txt", "x"}});
  // Refused because of "dir/x.txt"; once that is deleted, the same call below succeeds.
  EXPECT_EQ(ErrorOf(z.provider->Delete("", "dir")), "directory not empty");
  // Deleting what is not there is a success and, as the count shows, writes nothing.
  EXPECT_TRUE(z.provider->Delete("", "missing.txt"));
  EXPECT_EQ(z.writes, 0);
  ASSERT_TRUE(z.provider->Delete("dir", "x.txt"));
  ASSERT_TRUE(z.provider->Delete("", "dir"));
  EXPECT_TRUE(z.Archive().empty());
  EXPECT_EQ(z.writes, 2);
}

TEST(ZipProvider, RefusesUnsafePathElements) {
  ZipFixture z({{"a/", ""}, {"a/b.txt", "b"}});
  // Paths and names that must be refused wherever the bad element stands. The strings with a NUL
  // give their length, since a plain literal would end at that byte.
  const struct {
    std::string p, f;
  } cases[] = {{"a/..", "x.txt"},
               {"a//c", "x.txt"},
               {".", "x.txt"},
               {"a", ".."},
               {"a", "."},
               {"a", "x/y"},
               {std::string("a\0b", 3), "x"},
               {"a", std::string("x\0", 2)}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(z.provider->SetFileContent(c.p, c.f, "evil")), "Access is denied")
        << c.p << "|" << c.f;
    // MkDir takes the same pairs, so a bad element cannot get in as a folder name either.
    EXPECT_EQ(ErrorOf(z.provider->MkDir(c.p, c.f)), "Access is denied") << c.p << "|" << c.f;
    EXPECT_EQ(ErrorOf(z.provider->Delete(c.p, c.f)), "Access is denied") << c.p << "|" << c.f;
    // Exists has no error to return and answers false.
    EXPECT_FALSE(z.provider->Exists(c.p, c.f)) << c.p << "|" << c.f;
  }
  // The folder of the entry is checked too, not only the new name.
  EXPECT_EQ(ErrorOf(z.provider->Rename("a/..", "a", "z")), "Access is denied");
  EXPECT_EQ(z.writes, 0);
}

TEST(ZipProvider, PassThroughOperations) {
  ZipFixture z({});
  EXPECT_FALSE(z.provider->IsReadOnly());
  EXPECT_FALSE(z.provider->IsPathReadOnly("", "x"));
  EXPECT_TRUE(z.provider->IsVisible());
  EXPECT_EQ(z.provider->GetPriority(), 0);
  EXPECT_EQ(z.provider->GetPath(), "/mine/pack.zip");
  EXPECT_TRUE(z.provider->Lock("", "x"));
  EXPECT_TRUE(z.provider->SetCurrentPath("anything", true));
  const auto share = z.provider->Share("p", "f");
  ASSERT_TRUE(share);
  // Share hands its two arguments back in these fields and starts nothing.
  EXPECT_EQ(share->Host, "p");
  EXPECT_EQ(share->Port, "f");
  EXPECT_FALSE(share->Created);
  const auto valid = z.provider->Validate(FileRecord{});
  ASSERT_TRUE(valid);
  EXPECT_EQ(*valid, FileRecord{});
  // An empty archive starts from nothing and grows.
  ASSERT_TRUE(z.provider->SetFileContent("", "new.txt", "n"));
  EXPECT_EQ(z.Archive(), (std::map<std::string, Stored>{{"new.txt", {"n"}}}));
}

// Bytes that do not read as an archive: every change is refused with the read error and nothing
// is written back over them.
TEST(ZipProviderDamaged, UnreadableArchiveIsNeverRewritten) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::string truncated = MakeZip({{"a.txt", std::string(200, 'a')}});
  // Half the bytes lose the end-of-directory record, which stands last in a zip file and is needed
  // to open it.
  truncated.resize(truncated.size() / 2);
  for (const Case& c :
       std::vector<Case>{{"text", "this is not a zip archive"}, {"truncated", truncated}}) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<FileRecord>();
    source->Content = c.bytes;
    int writes = 0;
    const auto provider =
        NewZipProvider(source, "/mine/broken.zip",
                       [&](const std::string&, const std::string&, std::string_view) -> Status {
                         ++writes;
                         return {};
                       });
    EXPECT_FALSE(provider->ArchiveStatus());
    EXPECT_FALSE(provider->Exists("", "a.txt"));
    // Only the presence of an error is checked, as its wording comes from libzip.
    EXPECT_NE(ErrorOf(provider->SetFileContent("", "new.txt", "n")), "");
    EXPECT_NE(ErrorOf(provider->MkDir("", "sub")), "");
    EXPECT_NE(ErrorOf(provider->Delete("", "a.txt")), "");
    EXPECT_NE(ErrorOf(provider->Rename("", "a.txt", "b.txt")), "");
    EXPECT_NE(ErrorOf(provider->SetLoadAddress("", "a.txt", 0x300)), "");
    // Each of the five changes must have stopped before the writer.
    EXPECT_EQ(writes, 0);
    // The record must not be repacked either, or the original bytes would be lost in memory.
    EXPECT_EQ(source->Content, c.bytes);
  }
}

// Patches every copy of an entry's uncompressed size (local header and central directory).
std::string WithDeclaredSize(std::string zip, uint32_t size) {
  // Zip headers store the size in four bytes, lowest first. It stands 22 bytes into a local header
  // and 24 bytes into a central directory entry, hence the two offsets below.
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  for (std::size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4)
    put(at + 22);
  for (std::size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4)
    put(at + 24);
  return zip;
}

TEST(ZipProviderCaps, DeclaredSizesAreCheckedBeforeAnythingIsRead) {
  SizeCapsKept caps;
  const std::string content(100, 'x');
  struct Case {
    std::string name;
    std::string bytes;
    int64_t entry_cap, archive_cap;
    std::string error;  // a part of the error text
  };
  for (const Case& c : std::vector<Case>{
           {"claims 4 GiB", WithDeclaredSize(MakeZip({{"a.txt", content}}), 0xF0000000u),
            kDefaultSizeCap, kDefaultSizeCap, "larger than"},
           {"claims less than it holds", WithDeclaredSize(MakeZip({{"a.txt", content}}), 10),
            kDefaultSizeCap, kDefaultSizeCap, ""},
           {"claims more than it holds", WithDeclaredSize(MakeZip({{"a.txt", content}}), 1000),
            kDefaultSizeCap, kDefaultSizeCap, ""},
           {"entry over the cap", MakeZip({{"a.txt", content}}), 99, kDefaultSizeCap,
            "larger than 99 bytes"},
           {"archive over the cap", MakeZip({{"a.txt", content}, {"b.txt", content}}), 100, 150,
            "larger than 150 bytes"},
       }) {
    SCOPED_TRACE(c.name);
    // Set before the provider is made, since making it already reads the archive.
    SetMaxEntrySize(c.entry_cap);
    SetMaxArchiveSize(c.archive_cap);
    auto source = std::make_shared<FileRecord>();
    source->Content = c.bytes;
    const auto provider = NewZipProvider(
        source, "/mine/big.zip",
        [](const std::string&, const std::string&, std::string_view) -> Status { return {}; });
    const Status read = provider->ArchiveStatus();
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().Message.find(c.error), std::string::npos) << read.error().Message;
    EXPECT_FALSE(provider->GetFileContent("", "a.txt"));
    // An archive refused for its size must be as closed to changes as a damaged one, and its bytes
    // stay.
    EXPECT_NE(ErrorOf(provider->SetFileContent("", "new.txt", "n")), "");
    EXPECT_EQ(source->Content, c.bytes);
  }
  // Within the caps the same archive reads.
  SetMaxEntrySize(100);
  // Both caps are met exactly, 100 for each entry and 200 together: a cap is the largest size
  // allowed, not the first one refused.
  SetMaxArchiveSize(200);
  auto source = std::make_shared<FileRecord>();
  source->Content = MakeZip({{"a.txt", content}, {"b.txt", content}});
  const auto provider = NewZipProvider(source, "/mine/big.zip");
  ASSERT_TRUE(provider->ArchiveStatus());
  const auto read = provider->GetFileContent("", "b.txt");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Content, content);
}

// A listing from a base gives the folder asked for while another thread changes the current
// folder.
TEST(ZipProviderThreads, ListingFromABaseIgnoresAnotherThreadsCurrentFolder) {
  ZipFixture z({{"a/in_a.txt", "a"}, {"b/in_b.txt", "b"}, {"a/", ""}, {"b/", ""}});
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  {
    std::jthread mover([&] {
      for (int i = 0; !done; ++i) {
        // Switches between the two folders, so a listing that used the shared current folder would
        // sooner or later show "in_b.txt".
        EXPECT_TRUE(z.provider->ChDir(i % 2 ? "/b" : "/a"));
        (void)z.provider->Dir("*.*");
      }
    });
    for (int i = 0; i < 500; ++i) {
      if (z.FileNames(z.provider->DirFromBase("a", "*.txt")) != Names{"in_a.txt"}) ++wrong;
    }
    // Has to be set inside the block: the jthread joins at its end and would otherwise wait
    // forever.
    done = true;
  }
  EXPECT_EQ(wrong, 0);
}

// Two writers and a reader at once: every write lands whole, and the archive on "disk" is the
// one that holds both writers' last entries.
TEST(ZipProviderThreads, ReadsDuringWritesAndWritesInOrder) {
  // The provider already calls the writer under its own lock; this mutex also covers the test's
  // reading of `disk` at the end.
  std::mutex disk_mu;
  std::string disk;
  auto source = std::make_shared<FileRecord>();
  source->Content = MakeZip({{"seed.txt", "s"}});
  const auto provider =
      NewZipProvider(source, "/mine/pack.zip",
                     [&](const std::string&, const std::string&, std::string_view bytes) -> Status {
                       std::lock_guard lock(disk_mu);
                       disk = std::string(bytes);
                       return {};
                     });
  constexpr int kRounds = 40;
  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0};
  {
    std::jthread reader([&] {
      while (!done) {
        const auto seed = provider->GetFileContent("", "seed.txt");
        // A reader may come between two writes but must not see the table half changed, so the
        // seed entry has to be there each time.
        if (!seed || seed->Content != "s") ++bad_reads;
        (void)provider->DirFromBase("", "*.*");
      }
    });
    std::vector<std::jthread> writers;
    for (const std::string name : {"one", "two"}) {
      // `name` is captured by value, because the loop variable is gone before the thread has
      // finished.
      writers.emplace_back([&, name] {
        for (int i = 0; i < kRounds; ++i) {
          EXPECT_TRUE(provider->SetFileContent("", name + ".txt", std::to_string(i)));
        }
      });
    }
    // Destroying the jthreads joins them, so both writers are done before the reader is told to
    // stop.
    writers.clear();
    done = true;
  }
  EXPECT_EQ(bad_reads, 0);
  std::lock_guard lock(disk_mu);
  const auto stored = ReadZip(disk);
  // Both files must hold "39", the last of 40 rounds. Packing and writing under one lock ensures
  // this: otherwise an older archive, lacking the other writer's last entry, could be written
  // last.
  EXPECT_EQ(stored, (std::map<std::string, Stored>{{"one.txt", {std::to_string(kRounds - 1)}},
                                                   {"seed.txt", {"s"}},
                                                   {"two.txt", {std::to_string(kRounds - 1)}}}));
}

TEST(ZipProvider, WritesBackThroughThePathSpace) {
  utils::testsupport::ScopedHome home;
  SetActiveUser(std::nullopt);
  ForgetUDProvider();
  ASSERT_TRUE(SetupUserArea());

  ASSERT_TRUE(MkdirViaProvider("/decks"));
  // Stored as "Pack.zip" but read, written back and found on disk as "pack.zip".
  ASSERT_TRUE(WriteBytesViaProvider("/decks", "Pack.zip", MakeZip({{"old.txt", "o"}})));
  auto record = ReadBytesViaProvider("/decks", "pack.zip");
  ASSERT_TRUE(record) << record.error().Message;
  auto source = std::make_shared<FileRecord>(*record);
  // No writer is given, so the constructor's default sends the bytes through
  // WriteBytesViaProvider.
  const auto provider = NewZipProvider(source, "/decks/pack.zip");
  ASSERT_TRUE(provider->SetFileContent("", "new.txt", "fresh"));
  // Read straight from the disk, so the check does not depend on the path space that wrote it.
  const auto stored = ReadZip(testsupport::Slurp(home.Path() + "/gyroquill/guest/decks/pack.zip"));
  EXPECT_EQ(stored, (std::map<std::string, Stored>{{"new.txt", {"fresh"}}, {"old.txt", {"o"}}}));

  ForgetUDProvider();
}

}  // namespace
}  // namespace gq::files
