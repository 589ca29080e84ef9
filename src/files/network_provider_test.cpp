/*
 * Runs the provider against a local fake service and checks which requests it sends, what it hands
 * back and what its disk cache holds. The fixture makes a temporary home, a service with a file
 * store behind it and an attached client, installed as the process-wide one; TearDown removes that
 * client and resets the settings. Tests tell requests apart by their three-letter ids and collect
 * them with Requests(), which gives those since its last call. Freshness is steered from two
 * sides: by the clock given to the provider and by the time set on an entry file.
 */
#include "files/network_provider.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "api/client.h"
#include "api/testing/fake_files.h"
#include "api/testing/fake_service.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "core/switches/switches.h"
#include "files/mapped_provider.h"
#include "log/log.h"
#include "net/http/testing/local_http_server.h"
#include "utils/testing/scoped_home.h"

namespace gq::files {
namespace {

using namespace std::chrono_literals;
using api::testsupport::FakeFiles;
using api::testsupport::FakeService;
using filerecord::FileRecord;
using SysClock = std::chrono::system_clock;

// Thirty-two bytes long. The payloads checked below open with as many bytes ahead of their own
// fields, hence the substr(32) and the `32 +` in the size checks.
const std::string kNetSession(32, 'S');

FileRecord NetFile(std::string path, std::string name, std::string content) {
  FileRecord r;
  r.FilePath = std::move(path);
  r.FileName = std::move(name);
  r.Content = std::move(content);
  return r;
}

// Sets the entry file's time, in whole seconds since the epoch.
void TouchEntry(const std::string& path, int64_t seconds) {
  // Access and modification time are set alike. ASSERT in a helper returns from the helper alone,
  // so a failure here is recorded but the calling test goes on.
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class NetworkProvider : public ::testing::Test {
 protected:
  // A clock far ahead of every entry: every entry is stale to it.
  static constexpr int64_t kFuture = 4'000'000'000;

  void SetUp() override {
    // Set before api::New, so the defaults are in place when the client is made. The short pauses
    // keep connecting and closing quick.
    api::Timings t;
    t.Reply = 2s;
    t.Transport.ClosePause = 10ms;
    t.Transport.AfterConnect = 1ms;
    api::SetDefaultTimings(t);
    settings::APIInitialSession.Set(kNetSession);
    settings::APIPlaceholderSession.Set(kNetSession);
    conn = api::New("127.0.0.1", service.PortText());
    // A failed ASSERT in SetUp skips the test body, so no test runs with a client that did not
    // attach. The client is installed after this check.
    ASSERT_TRUE(conn->Attach("tester"));
    api::SetCONN(conn);
  }
  void TearDown() override {
    // The client, timings and settings are process-wide and would otherwise reach the next test.
    // The legacy port is among them because the namespace test points it at its own server.
    api::SetCONN(nullptr);
    api::SetDefaultTimings({});
    settings::APIInitialSession.Set("");
    settings::APIPlaceholderSession.Set("");
    settings::LegacyFilePort.Set("6582");
  }

  // With no flag beyond writeable this provider works in the user space, and its cache scope is
  // "unknown", the name passed to Entry and Get in these tests. The clock reads `now` through
  // `this`, so the provider must not outlive the fixture.
  std::shared_ptr<NetworkUserFileProvider> User() {
    auto p = NewNetworkUserFileProvider("", true, false, 0);
    // `now` is taken when the fixture is made, so an entry the test writes later has an age of
    // zero or less and counts as fresh until TouchEntry sets its time back.
    p->SetClock([this] { return SysClock::time_point(std::chrono::seconds(now)); });
    return p;
  }
  // The folder "system" is a fixed part of this path and does not stand for the system space:
  // scope "unknown" with "g/a.lgo" ends in "system/unknown/g/a.lgo.obj".
  std::string Entry(const std::string& scope, const std::string& rel) {
    return home.Path() + "/gyroquill/FILECACHE/system/" + scope + "/" + rel + ".obj";
  }
  // Ids of the requests since the last call, without the hello.
  std::vector<std::string> Requests() {
    std::vector<std::string> ids;
    auto all = service.Received();
    for (std::size_t i = seen; i < all.size(); ++i) {
      if (all[i].ID != "QCK") ids.push_back(all[i].ID);
    }
    // Moves the mark to the end of the log, so a bare call to Requests() discards what earlier
    // steps sent.
    seen = all.size();
    return ids;
  }
  std::vector<api::testsupport::FakeService::Bundle> Sent(const std::string& id) {
    return service.ReceivedWithID(id);
  }

  // Members are built in this order and destroyed in reverse. The home comes first so that it
  // outlasts the rest, and `files` must follow the service it is bound to.
  utils::testsupport::ScopedHome home;
  FakeService service;
  FakeFiles files{service};
  std::shared_ptr<api::Client> conn;
  int64_t now = ::time(nullptr);
  std::size_t seen = 0;
};

TEST_F(NetworkProvider, FlagsPickTheNamespaceOfEveryOperation) {
  net::testsupport::LocalHttpServer http;
  const std::string base = http.Base();
  // Legacy files are loaded over HTTP rather than from the fake service, so the port setting is
  // pointed at this server. The text after the last colon of its base address is the port.
  settings::LegacyFilePort.Set(base.substr(base.rfind(':') + 1));

  struct Flags {
    // The sets below fill these by position: writeable, shared, system, project, remint, editable.
    bool writeable = true, shared = false, system = false, project = false, remint = false,
         editable = false;
  };
  enum Op {
    Fetch,
    Validate,
    List,
    Exists,
    Lock,
    Meta,
    MkDir,
    Delete,
    Share,
    Rename,
    Store,
    Append,
    Address
  };
  struct Row {
    const char* space;
    Flags flags;
    Op op;
    std::string id;
  };
  // For example, remint{true, false, false, false, true} is writeable with remint as its one other
  // flag. `editable` is a project with the editable flag, and the two RO sets leave writeable off.
  const Flags user{}, system{true, false, true}, project{true, false, false, true},
      shared{true, true}, remint{true, false, false, false, true},
      editable{true, false, false, true, false, true}, legacyRO{false, true},
      systemRO{false, false, true};
  // The rows pin down where operations part ways. A remote instance is loaded, listed and locked
  // with "I" ids, yet validated, deleted, shared, renamed and written with "U" ids. A store goes
  // to the system or project space when writeable or editable allows it, and to the user space
  // otherwise.
  const Row rows[] = {
      {"user", user, Fetch, "ULD"},
      {"system", system, Fetch, "SLD"},
      {"project", project, Fetch, "PLD"},
      {"shared", shared, Fetch, "HTTP"},
      {"remint", remint, Fetch, "ILD"},
      {"user", user, Validate, "UCF"},
      {"system", system, Validate, "SCF"},
      {"project", project, Validate, "PCF"},
      {"shared", shared, Validate, "LCF"},
      {"remint", remint, Validate, "UCF"},
      {"user", user, List, "UDR"},
      {"system", system, List, "SDR"},
      {"project", project, List, "PDR"},
      {"shared", shared, List, "LDR"},
      {"remint", remint, List, "IDR"},
      {"user", user, Exists, "UEF"},
      {"remint", remint, Exists, "IEF"},
      {"project", project, Exists, "PEF"},
      {"remint", remint, Lock, "ILF"},
      {"shared", shared, Lock, "LLF"},
      {"remint", remint, Meta, "IMD"},
      {"system", system, Meta, "SMD"},
      {"remint", remint, MkDir, "ICD"},
      {"user", user, MkDir, "UCD"},
      {"remint", remint, Delete, "UDF"},
      {"project", project, Delete, "PDF"},
      {"remint", remint, Share, "USH"},
      {"shared", shared, Share, "LSH"},
      {"remint", remint, Rename, "RFU"},
      {"system", system, Rename, "RFS"},
      {"legacy, read-only", legacyRO, Store, "LSV"},
      {"shared, writeable", shared, Store, "USV"},
      {"system, writeable", system, Store, "SSV"},
      {"system, read-only", systemRO, Store, "USV"},
      {"project, editable", editable, Store, "PSV"},
      {"project, not editable", project, Store, "USV"},
      {"remint", remint, Store, "USV"},
      {"legacy, read-only", legacyRO, Append, "ALF"},
      {"system, writeable", system, Append, "ASF"},
      {"project, editable", editable, Append, "APF"},
      {"project, not editable", project, Append, "AUF"},
      {"legacy, read-only", legacyRO, Address, "LSA"},
      {"system, writeable", system, Address, "SSA"},
      {"project, editable", editable, Address, "PSA"},
      {"remint", remint, Address, "USA"},
  };
  int n = 0;
  for (const Row& r : rows) {
    auto p = NewNetworkUserFileProvider("", r.flags.writeable, r.flags.shared, 0);
    p->system = r.flags.system;
    p->project = r.flags.project;
    p->remint = r.flags.remint;
    p->editable = r.flags.editable;
    p->projectname = "p1";
    p->remintname = "r1";
    // To this clock a cached entry is long past the minute, so the validation rows do send their
    // request.
    p->SetClock([] { return SysClock::time_point(std::chrono::seconds(kFuture)); });
    // A new name per row keeps an entry cached by an earlier row from answering this one.
    const std::string name = "f" + std::to_string(n++) + ".lgo";
    files.Set(NetFile("g", name, "x"));
    (void)Requests();
    // The HTTP server keeps its own log, so its count is taken before the call and compared
    // afterwards.
    const std::size_t httpBefore = http.Requests().size();
    switch (r.op) {
      case Fetch:
        (void)p->GetFileContent("g", name);
        break;
      case Validate: {
        auto rec = NetFile("g", name, "old");
        // A validation is sent for an existing entry, so one is filed first, under the provider's
        // own scope and with content unlike the service's "x".
        ASSERT_TRUE(p->C().PutAt(p->GetCacheContext(), "g/" + name, rec));
        (void)p->GetFileContent("g", name);
        break;
      }
      case List:
        (void)p->DirFromBase("g", "*");
        break;
      case Exists:
        (void)p->Exists("g", name);
        break;
      case Lock:
        (void)p->Lock("g", name);
        break;
      case Meta:
        (void)p->Meta("g", name, {});
        break;
      case MkDir:
        (void)p->MkDir("g", name);
        break;
      case Delete:
        (void)p->Delete("g", name);
        break;
      case Share:
        (void)p->Share("g", name);
        break;
      case Rename:
        (void)p->Rename("g", name, "b");
        break;
      case Store:
        (void)p->SetFileContent("g", name, "abc");
        break;
      // One byte over a block: the first 16384 bytes go as a store and the last one as an append.
      case Append:
        (void)p->SetFileContent("g", name, std::string(16385, 'a'));
        break;
      case Address:
        (void)p->SetLoadAddress("g", name, 2048);
        break;
    }
    std::vector<std::string> ids = Requests();
    if (http.Requests().size() > httpBefore) ids.push_back("HTTP");
    ASSERT_FALSE(ids.empty()) << r.space << " " << r.id;
    // The last id is the one compared, because an append row sends its store first.
    EXPECT_EQ(ids.back(), r.id) << r.space << " op " << int(r.op);
  }
  // The project and instance names travel with their requests.
  EXPECT_EQ(Sent("PDR").back().Payload.substr(32), "g:*:p1");
  // The payload reads folder, pattern, then the extra name.
  EXPECT_EQ(Sent("IDR").back().Payload.substr(32), "g:*:r1");
}

TEST_F(NetworkProvider, ReadsWithinAMinuteCostNothingAndLaterOnesOneValidation) {
  files.Set(NetFile("games", "a.lgo", "print 1"));
  auto p = User();
  auto first = p->GetFileContent("games", "a.lgo");
  ASSERT_TRUE(first) << first.error().Message;
  EXPECT_EQ(first->Content, "print 1");
  // A first read finds no entry and costs one load.
  EXPECT_EQ(Requests(), std::vector<std::string>{"ULD"});

  const std::string entry = Entry("unknown", "games/a.lgo");
  // Exactly 60 seconds old, the greatest age that still counts as fresh; the next step uses 61.
  TouchEntry(entry, now - 60);
  auto again = p->GetFileContent("games", "a.lgo");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Content, "print 1");
  EXPECT_TRUE(Requests().empty());

  // Stale and unchanged: one validation carrying the 16-byte digest, and the cached copy.
  TouchEntry(entry, now - 61);
  auto checked = p->GetFileContent("games", "a.lgo");
  ASSERT_TRUE(checked) << checked.error().Message;
  EXPECT_EQ(checked->Content, "print 1");
  EXPECT_EQ(Requests(), std::vector<std::string>{"UCF"});
  // The raw digest comes first, followed directly by the folder and name.
  EXPECT_EQ(Sent("UCF").back().Payload.substr(32), utils::MD5Raw("print 1") + "games/a.lgo");

  // Stale and changed on the service: the newer record replaces the entry.
  files.Set(NetFile("games", "a.lgo", "print 2"));
  TouchEntry(entry, now - 600);
  auto newer = p->GetFileContent("games", "a.lgo");
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->Content, "print 2");
  // The validation's answer brings the whole new record, so no "ULD" follows it.
  EXPECT_EQ(Requests(), std::vector<std::string>{"UCF"});
  EXPECT_EQ(p->C().Get("unknown", "games/a.lgo").first.Content, "print 2");
  // Filing the new record gave the entry a current time, so this read sends nothing.
  EXPECT_TRUE(p->GetFileContent("games", "a.lgo"));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(NetworkProvider, AnEntryChangedDuringTheReadIsReported) {
  files.Set(NetFile("g", "a.lgo", "print 1"));
  auto p = User();
  ASSERT_TRUE(p->GetFileContent("g", "a.lgo"));
  const std::string entry = Entry("unknown", "g/a.lgo");
  // The clock is read between the two reads of the entry: the entry changes there.
  p->SetClock([entry] {
    std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), {}};
    // The digit of "print 1" is at offset 6, so the text becomes "print 9" and the file keeps its
    // length; comparing sizes alone would not show the change.
    bytes[bytes.find("print 1") + 6] = '9';
    // A seek is required between reading and writing on one file stream, and it also puts the
    // write back at the start.
    f.seekp(0);
    f << bytes;
    // Closed before returning, so the change has reached the file when the provider checks the
    // entry again.
    f.close();
    // The present time keeps the entry fresh, so no validation takes place and the copy read first
    // is what the second read is compared with.
    return SysClock::now();
  });
  auto got = p->GetFileContent("g", "a.lgo");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message, "Possible cache tamper");
  // The validated record is filed again.
  EXPECT_EQ(p->C().Get("unknown", "g/a.lgo").first.Content, "print 1");
  // The second member of Get's result is true when an entry was found.
  EXPECT_TRUE(p->C().Get("unknown", "g/a.lgo").second);
}

TEST_F(NetworkProvider, OnlyAFileAnswerIsCachedOrHandedOut) {
  auto p = User();
  // A load answered with neither FIL nor ERR.
  service.Reply("ULD", {"XYZ", "", true});
  auto odd = p->GetFileContent("g", "a.lgo");
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().Message, FPNotExist);
  EXPECT_FALSE(std::filesystem::exists(Entry("unknown", "g/a.lgo")));

  // A reply naming another file is filed under the requested one, and misses nothing later.
  FileRecord other = NetFile("elsewhere", "b.lgo", "mine");
  // The same request now gets a proper file answer, but its record names elsewhere/b.lgo.
  service.Reply("ULD", {"FIL", other.JSON(), true});
  auto got = p->GetFileContent("g", "a.lgo");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Content, "mine");
  EXPECT_TRUE(std::filesystem::exists(Entry("unknown", "g/a.lgo")));
  EXPECT_FALSE(std::filesystem::exists(Entry("unknown", "elsewhere/b.lgo")));
  (void)Requests();
  // Had the entry been filed under the record's own name, this read would find nothing and send a
  // second load.
  EXPECT_TRUE(p->GetFileContent("g", "a.lgo"));
  EXPECT_TRUE(Requests().empty());

  // A validation answered oddly keeps the cached copy and says so.
  TouchEntry(Entry("unknown", "g/a.lgo"), now - 61);
  // The entry had to be aged first, because a fresh one would be served without a validation.
  service.Reply("UCF", {"XYZ", "", true});
  auto checked = p->GetFileContent("g", "a.lgo");
  ASSERT_FALSE(checked);
  EXPECT_EQ(p->C().Get("unknown", "g/a.lgo").first.Content, "mine");
  // This error carries no message, and the caller gets "i/o error" in its place. The entry is
  // still stale here, since the failed validation wrote nothing.
  service.Reply("UCF", {"ERR", "", true});
  checked = p->GetFileContent("g", "a.lgo");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Message, "i/o error");
  EXPECT_EQ(p->C().Get("unknown", "g/a.lgo").first.Content, "mine");
}

TEST_F(NetworkProvider, WritesGoInPiecesAndReachTheCacheOnlyWhenSent) {
  auto p = User();
  std::string content(40000, '\0');
  // A repeating alphabet shows up pieces put together in the wrong order: 16384 % 26 is 4, so the
  // second piece starts with 'e' rather than 'a'.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(p->SetFileContent("g", "big.bin", content));
  // 40000 is 16384 + 16384 + 7232, which makes one store and two appends.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"USV", "AUF", "AUF"}));
  EXPECT_EQ(Sent("USV").back().Payload.size(), 32 + std::string("g/big.bin:").size() + 16384);
  // The append has one more colon before its data than the store.
  EXPECT_EQ(Sent("AUF")[0].Payload.size(), 32 + std::string("g/big.bin::").size() + 16384);
  EXPECT_EQ(Sent("AUF")[1].Payload.size(), 32 + std::string("g/big.bin::").size() + 7232);
  EXPECT_EQ(files.File("g/big.bin")->Content, content);
  // The read right after makes no request and gives the written content.
  auto back = p->GetFileContent("g", "big.bin");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Content, content);
  EXPECT_TRUE(Requests().empty());

  // Emptying a file is one store of nothing; the cache follows only after it went.
  ASSERT_TRUE(p->SetFileContent("g", "big.bin", ""));
  EXPECT_EQ(Requests(), std::vector<std::string>{"USV"});
  EXPECT_EQ(Sent("USV").back().Payload.substr(32), "g/big.bin:");
  EXPECT_EQ(files.File("g/big.bin")->Content, "");
  EXPECT_EQ(p->GetFileContent("g", "big.bin")->Content, "");

  ASSERT_TRUE(p->SetFileContent("g", "c.bin", "kept"));
  service.Reply("AUF", {"ERR", "disk full", true});
  // 20000 bytes make a store of 16384, which succeeds, and an append of 3616, which gets the error
  // set above.
  auto failed = p->SetFileContent("g", "c.bin", std::string(20000, 'z'));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message, "disk full");
  // The entry keeps the earlier content because the cache is updated after the last piece, which
  // was not accepted.
  EXPECT_EQ(p->C().Get("unknown", "g/c.bin").first.Content, "kept");
}

TEST_F(NetworkProvider, ListingsGiveEntriesAndLoadAddresses) {
  auto p = User();
  ASSERT_TRUE(p->SetCurrentPath("/docs/", false));
  // Covers a blank line, a description with a colon, a folder without a name, a size that is not a
  // number and a last line without a line end.
  files.SetListing(
      "D:sub:0:folder\r\n\r\nF:game#0x0800.bin:0x200:\r\nF:readme:5:my: notes\r\n"
      "D::0:none\r\nF:odd:size:x");
  Listing l = p->Dir("*");
  ASSERT_TRUE(l.Err);
  // Dir stores the folder back without its outer slashes.
  EXPECT_EQ(p->GetCurrentPath(), "docs");
  EXPECT_EQ(Sent("UDR").back().Payload.substr(32), "docs:*");
  // The parent entry and "sub"; the nameless folder is left out.
  ASSERT_EQ(l.Folders.size(), 2u);
  EXPECT_EQ(l.Folders[0].Name, "..");
  EXPECT_EQ(l.Folders[0].Path, "docs");
  EXPECT_EQ(l.Folders[1].Name, "sub");
  EXPECT_EQ(l.Folders[1].Path, "docs/sub");
  EXPECT_EQ(l.Folders[1].Description, "folder");
  ASSERT_EQ(l.Files.size(), 3u);
  EXPECT_EQ(l.Files[0].Name, "game");
  EXPECT_EQ(l.Files[0].Extension, "bin");
  EXPECT_EQ(l.Files[0].Size, 512);
  // The path keeps the address part that the shown name drops.
  EXPECT_EQ(l.Files[0].Path, "docs/game#0x0800.bin");
  EXPECT_EQ(l.Files[1].Name, "readme");
  EXPECT_EQ(l.Files[1].Extension, "");
  EXPECT_EQ(l.Files[1].Description, "my: notes");
  EXPECT_EQ(l.Files[2].Size, 0);
  for (const FileDef& d : l.Files) EXPECT_FALSE(d.Writable);

  files.Set(NetFile("docs", "game#0x0800.bin", "\x01\x02"));
  auto game = p->GetFileContent("docs", "game#0x0800.bin");
  ASSERT_TRUE(game);
  // Reading splits the requested name: 0x0800 becomes the address 2048, the file is called
  // "game.bin", and the full name is kept as the description.
  EXPECT_EQ(game->FileName, "game.bin");
  EXPECT_EQ(game->Address, 2048);
  EXPECT_EQ(game->Description, "game#0x0800.bin");

  // At the top there is no "..".
  ASSERT_TRUE(p->SetCurrentPath("/", false));
  // The service may still list "sub" here, so an empty list and a first folder other than ".."
  // both pass.
  EXPECT_TRUE(p->Dir("*").Folders.empty() || p->Dir("*").Folders[0].Name != "..");
}

TEST_F(NetworkProvider, FoldersExistsAndTraceLines) {
  auto p = User();
  // The folder is set to `from`, ChDir gets `arg` and the result must be `to`. Where `ok` is
  // false, `to` repeats `from`, since a refused move leaves the folder alone.
  struct Step {
    std::string from, arg, to;
    bool ok;
  };
  const Step steps[] = {
      {"", "..", "", false},     {"/", "..", "/", false},  {"a", "..", "", true},
      {"a/b/", "..", "a", true}, {"a/b", "..", "a", true}, {"a", "/x/y", "/x/y", true},
      {"a", "sub", "a", true},   {"a", "", "a", true},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(p->SetCurrentPath(s.from, false));
    const Status st = p->ChDir(s.arg);
    EXPECT_EQ(bool(st), s.ok) << s.from << " " << s.arg;
    if (!st) {
      EXPECT_EQ(st.error().Message, FPAccess);
    }
    EXPECT_EQ(p->GetCurrentPath(), s.to) << s.from << " " << s.arg;
  }

  std::string trace;
  // The sink refers to the local `trace`, so it must be removed before the test returns. The
  // checks up to that removal are EXPECTs, which do not leave the function early.
  log::SetVerboseSink([&](std::string_view t) { trace += t; });
  switches::Verbose = true;
  (void)Requests();
  EXPECT_TRUE(p->Exists("Games/", ""));
  EXPECT_TRUE(Requests().empty());
  files.Set(NetFile("games", "a.lgo", "x"));
  // The provider lowers both parts but keeps the leading slash, as the trace check below shows
  // with "/games"; in the payload the slash is gone.
  EXPECT_TRUE(p->Exists("/Games/", "A.LGO"));
  // Sixteen more bytes lie between the opening 32 and the name, and this check passes over them.
  EXPECT_EQ(Sent("UEF").back().Payload.substr(48), "games/a.lgo");
  EXPECT_FALSE(p->Exists("games", "none.lgo"));
  (void)p->GetFileContent("games", "a.lgo");
  switches::Verbose = false;
  log::SetVerboseSink(nullptr);
  EXPECT_NE(trace.find("user file check /games, a.lgo\nYes\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("user file check games, none.lgo\nNo\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("NFP looking for games/a.lgo\n"), std::string::npos) << trace;

  // Empty names succeed without a request.
  (void)Requests();
  EXPECT_TRUE(p->Delete("g", ""));
  EXPECT_TRUE(p->Lock("g", ""));
  EXPECT_TRUE(p->MkDir("g", ""));
  EXPECT_TRUE(p->Meta("g", "", {}));
  EXPECT_TRUE(p->Rename("g", "", "b"));
  EXPECT_TRUE(p->Share("g", ""));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(NetworkProvider, WithoutAServiceEveryOperationFailsClearly) {
  auto p = User();
  // One provider serves the whole test: it looks the client up on each call, so replacing the
  // client is enough to change its situation.
  api::SetCONN(api::New("127.0.0.1", service.PortText()));  // never attached
  EXPECT_EQ(p->GetFileContent("g", "a.lgo").error().Message, "Not connected");
  EXPECT_EQ(p->SetFileContent("g", "a.lgo", "x").error().Message, "Not connected");
  EXPECT_EQ(p->SetLoadAddress("g", "a.lgo", 1).error().Message, "Not connected");
  EXPECT_EQ(p->Dir("*").Err.error().Message, "Not connected");

  api::SetCONN(nullptr);
  EXPECT_EQ(p->GetFileContent("g", "a.lgo").error().Message, "Not connected");
  EXPECT_EQ(p->Lock("g", "a.lgo").error().Message, "Not connected");
  // Exists returns a bool and cannot carry an error, so a missing client reads as false.
  EXPECT_FALSE(p->Exists("g", "a.lgo"));

  // A service that never answers: "timeout", and nothing cached.
  api::Timings t = api::DefaultTimings();
  // Shortened before the next client is made, so an unanswered request costs about 100 ms instead
  // of the two seconds from SetUp.
  t.Reply = 100ms;
  api::SetDefaultTimings(t);
  auto quiet = api::New("127.0.0.1", service.PortText());
  ASSERT_TRUE(quiet->Attach("tester"));
  api::SetCONN(quiet);
  // The service goes silent after Attach has succeeded, so the load and the store are what run
  // into the limit.
  service.Silent(true);
  EXPECT_EQ(p->GetFileContent("g", "a.lgo").error().Message, "timeout");
  EXPECT_EQ(p->SetFileContent("g", "a.lgo", "x").error().Message, "timeout");
  // The whole cache folder is absent: neither the failed load nor the failed store got as far as
  // filing an entry.
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "/gyroquill/FILECACHE"));
}

TEST_F(NetworkProvider, TheNetworkMountTableIsBuiltWithoutARequest) {
  (void)Requests();
  auto table = BuildNetworkTable();
  auto [user, rest] = table->Resolve("userdata");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->TypeName(), "*files.NetworkUserFileProvider");
  // A name under no other prefix falls to the root mapping, the project. The cast gives access to
  // GetCacheContext, which is declared in the concrete class.
  auto root = std::dynamic_pointer_cast<NetworkUserFileProvider>(table->Resolve("x.lgo").first);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetCacheContext(), "project/rerovar");
  // The "userdata" provider has none of the space flags set, hence "unknown".
  EXPECT_EQ(std::dynamic_pointer_cast<NetworkUserFileProvider>(user)->GetCacheContext(), "unknown");
  // Covers the building, both lookups and the scope queries.
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace gq::files
