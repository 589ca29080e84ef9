// The file primitives run as Logo lines on a driver over a fresh user area: file streams and
// the writer, file management, tables, the file test, the working folder and restart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/settings.h"
#include "core/types/token_table.h"
#include "core/types/turtle/turtle_file.h"
#include "files/file_buffers.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

// The program's host as far as output goes: the writer takes what it is sent.
struct FileHost : WorkspaceHost {
  bool WriteOutput(LogoDriver& d, const std::string& text) override { return RouteOutput(d, text); }
};

// The work folder is a plain string that tests may also set directly, even to a folder that
// setprefix would refuse.
struct Console : testsupport::CapturingConsole {
  std::string workdir;
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

class FilePrims : public files::testsupport::UserAreaTest {
 protected:
  // The services are put together while the fixture is constructed, so the driver exists before
  // SetUp. The test framework builds a new fixture for each test, and with it a new driver,
  // collector and host.
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<FileHost>();
    return s;
  }()};
  Console console;

  void SetUp() override {
    UserAreaTest::SetUp();
    InstallFileChannels();
    // The driver holds a pointer to this fixture's console, which collects the output and answers
    // for the work folder.
    t->ent = &console;
  }
  void TearDown() override {
    (void)types::TurtleFileCloseAll(nullptr);
    (void)types::TurtleEndDribble(nullptr);
    // Reader and writer are dropped once the files and the dribble are closed, and the base
    // TearDown comes last, so files still open are closed while the user area is in place.
    t->SetReader("");
    t->SetWriter("");
    UserAreaTest::TearDown();
  }
  LogoDriver& d() { return *t.d; }

  // What the line printed on the console, then "!" and the error.
  std::string Run(const std::string& line) {
    // Clearing the output and resetting the driver makes each call report its own line alone, and
    // an error from an earlier line does not carry over. Open files, reader and writer do carry
    // over, and many tests open a file in one call and use it in the next.
    console.out.clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s = console.out;
    // The output before the error is kept, so a line that prints and then fails shows both parts,
    // joined by the exclamation mark.
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  std::string Host(const std::string& rel) { return files::testsupport::Slurp(Guest(rel)); }
  bool HostExists(const std::string& rel) { return std::ifstream(Guest(rel)).good(); }
};

TEST_F(FilePrims, NamesResolveInTheWorkFolder) {
  // The empty file is there only to create the folder /local/logo.
  Put("local/logo/keep.txt", "");
  console.workdir = "/local/logo";
  // A bare name gets both the folder and .txt, a name with an extension gets only the folder, and
  // a leading slash leaves out the work folder.
  struct Case {
    std::string name, open;
  } cases[] = {{"data", "/local/logo/data.txt"},
               {"data.csv", "/local/logo/data.csv"},
               {"/data", "/data.txt"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run("open \"" + c.name + " print allopen"), c.open + "\r\n") << c.name;
    // Closing takes the name as typed, so it has to resolve to the same path as the open did.
    EXPECT_EQ(Run("close \"" + c.name), "") << c.name;
  }
}

TEST_F(FilePrims, OpenCloseAndTheOpenFileTable) {
  EXPECT_EQ(Run("open \"new print filelen \"new"), "0\r\n");
  EXPECT_EQ(Run("close \"new"), "");
  EXPECT_TRUE(HostExists("new.txt")) << "closing a new file creates it";
  EXPECT_EQ(Host("new.txt"), "");

  EXPECT_EQ(Run("open \"A.txt"), "");
  // Open files are matched without regard to letter case, so a.txt is the file opened as A.txt,
  // while allopen keeps the case of the first opening.
  EXPECT_EQ(Run("open \"a.txt"), "!file already open");
  EXPECT_EQ(Run("print allopen"), "/A.txt\r\n");
  // The first close on the line succeeds and takes the file out of the table, so the second one
  // finds nothing.
  EXPECT_EQ(Run("close \"a.txt close \"a.txt"), "!file not found");
  EXPECT_EQ(Run("setread \"nothing"), "!file not open");
  EXPECT_EQ(Run("print reader"), "\r\n");
  // Without a reader there is no end to ask about, so eofp fails here and does not answer TRUE or
  // FALSE.
  EXPECT_EQ(Run("print eofp"), "!no reader selected");
}

TEST_F(FilePrims, TheWriterTakesPrintedTextUntilItIsDropped) {
  EXPECT_EQ(Run("open \"out setwrite \"out print [hello there] type 42"), "");
  EXPECT_EQ(Run("print writepos"), "") << "the position went into the file too";
  EXPECT_EQ(Run("setwrite \""), "");
  // hello there and its line end are 13 bytes, and 42 from type, which adds no line end, makes 15.
  // That 15 is what print writepos sends to the file, right behind the 42.
  EXPECT_EQ(Host("out.txt"), "hello there\r\n4215\r\n");
  EXPECT_EQ(Run("print allopen"), "\r\n") << "dropping the writer closed the file";
  EXPECT_EQ(Run("print \"screen"), "screen\r\n");
}

TEST_F(FilePrims, ReadingPositionsAndTheEnd) {
  Put("ten.txt", "0123456789");
  Put("three.txt", "abc");
  EXPECT_EQ(Run("open \"ten setread \"ten"), "");
  // Positions wrap round the ten bytes: 15 lands on 5 and 10 on 0, -3 counts back from the end to
  // 7, and 3.7 loses its fraction.
  for (const auto& [set, got] : std::vector<std::pair<std::string, std::string>>{
           {"15", "5"}, {"12", "2"}, {"10", "0"}, {"-3", "7"}, {"3.7", "3"}}) {
    EXPECT_EQ(Run("setreadpos " + set + " print readpos"), got + "\r\n") << set;
  }
  EXPECT_EQ(Run("setread \""), "");
  EXPECT_EQ(Run("print allopen"), "\r\n");
  // Dropping the reader closed the file, and its content is the same as before.
  EXPECT_EQ(Host("ten.txt"), "0123456789");

  // A byte read at the end leaves the reader selected.
  EXPECT_EQ(Run("open \"three setread \"three setreadpos 2 print eofp"), "FALSE\r\n");
  DriverFileSettings files(d());
  // Five bytes are asked for at position 2 of abc, so the single byte left comes back together
  // with the error. A caller has to take the data even when Err is set.
  auto read = types::TurtleFileReadData(files, 5);
  EXPECT_EQ(std::string(read.Data.begin(), read.Data.end()), "c");
  ASSERT_TRUE(read.Err);
  EXPECT_EQ(read.Err->Message, "end of file");
  EXPECT_EQ(Run("print eofp print reader"), "TRUE\r\n/three.txt\r\n");
}

TEST_F(FilePrims, AFileOnlyReadIsNotWrittenBack) {
  Put("shared.txt", "old");
  EXPECT_EQ(Run("open \"shared"), "");
  // The file changes on disk while it is open here. A close that wrote back the text read at
  // opening would destroy the other program's change.
  Put("shared.txt", "changed by another program");
  EXPECT_EQ(Run("close \"shared"), "");
  EXPECT_EQ(Host("shared.txt"), "changed by another program");
}

TEST_F(FilePrims, WritingBeforeTheEndOverwrites) {
  Put("w.txt", "abcdef");
  // Position 2 is the c of abcdef, so X and Y replace c and d and the length stays six. The final
  // setwrite with an empty name closes the file, which puts the change on disk.
  EXPECT_EQ(Run("open \"w setwrite \"w setwritepos 2 type \"XY setwrite \""), "");
  EXPECT_EQ(Host("w.txt"), "abXYef");
}

TEST_F(FilePrims, DribbleCopiesPrintedText) {
  Put("old.txt", "previous content");
  // Dribbling into an existing file replaces what it held, so nothing of the previous content is
  // left at the end.
  EXPECT_EQ(Run("dribble \"old print \"one"), "one\r\n");
  EXPECT_EQ(Run("print dribblep"), "TRUE\r\n");
  EXPECT_EQ(Run("close \"old"), "") << "closing the dribble file ends dribbling";
  EXPECT_EQ(Run("nodribble"), "!not dribbling");
  // The TRUE printed by dribblep is in the file too, because that line ran while dribbling was
  // still on.
  EXPECT_EQ(Host("old.txt"), "one\r\nTRUE\r\n");
}

// A printed line that fills the 50-column window's row exactly has no line end on the screen,
// which moves to the next row by itself; the writer's file and the dribble file get one.
TEST_F(FilePrims, ARowFilledExactlyEndsItsLineInTheFiles) {
  // Two letters and twelve groups of a blank and abc make 2 + 12 * 4 = 50 characters. The z then
  // starts the next row, and the blank before it is not printed.
  std::string row = "ab";
  for (int i = 0; i < 12; ++i) row += " abc";
  ASSERT_EQ(row.size(), 50u);
  const std::string print = "print [" + row + " z]";
  EXPECT_EQ(Run(print), row + "z\r\n");
  EXPECT_EQ(Run("open \"out setwrite \"out " + print + " setwrite \""), "");
  EXPECT_EQ(Host("out.txt"), row + "\r\nz\r\n");
  EXPECT_EQ(Run("dribble \"log " + print + " nodribble"), row + "z\r\n");
  EXPECT_EQ(Host("log.txt"), row + "\r\nz\r\n");
}

TEST_F(FilePrims, CloseAllClosesEveryFileAndNamesTheFailure) {
  // The folder goes away while the file is open: the write fails when the file is closed.
  Put("gone/keep", "");
  // Three files are open, and only the last one lies in the folder that is about to vanish.
  EXPECT_EQ(Run("open \"a open \"b open \"/gone/nope"), "");
  std::filesystem::remove_all(Guest("gone"));
  // One failure does not stop the others: a.txt and b.txt are still created, and the table ends up
  // empty although closeall returns an error.
  const std::string failed = Run("closeall");
  EXPECT_TRUE(failed.starts_with("!/gone/nope.txt: ")) << failed;
  EXPECT_NE(failed.find(" /gone/"), std::string::npos) << "the Logo path is shown: " << failed;
  EXPECT_EQ(failed.find(home.Path()), std::string::npos) << "no host path is shown: " << failed;
  EXPECT_EQ(Run("print allopen"), "\r\n");
  EXPECT_TRUE(HostExists("a.txt"));
  EXPECT_TRUE(HostExists("b.txt"));
}

// Writes that will be refused are refused when they are asked for, before any text is taken.
TEST_F(FilePrims, RefusedWritesFailAtOpenSetwriteAndDribble) {
  home.Put("outside/keep.txt", "");
  home.Put("gyroquill/settings/kept.txt", "settings text");
  // The link lies in the user area, but its target is a folder beside that area.
  std::filesystem::create_directory_symlink(home.Path() + "/outside", Guest("outlink"));
  // The cases build on each other. kept is opened for reading, stays open when it is refused as
  // the writer, shows up in allopen for that reason, and is closed by the last case.
  struct Case {
    std::string line, result;
  } cases[] = {
      {"open \"/settings/new", "!Access is denied"},
      {"open \"/outlink/new", "!Access is denied"},
      {"dribble \"/settings/new", "!Access is denied"},
      {"dribble \"/outlink/new", "!Access is denied"},
      {"open \"/nodir/new", "!open /nodir/new.txt: No such file or directory"},
      // Reading a settings file is no write; writing into it is.
      {"open \"/settings/kept setread \"/settings/kept print eofp", "FALSE\r\n"},
      {"setwrite \"/settings/kept", "!Access is denied"},
      {"print writer", "\r\n"},
      {"print allopen", "/settings/kept.txt\r\n"},
      {"close \"/settings/kept", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.result) << c.line;
  // The refusals must leave nothing behind, neither at the link's target nor in the settings
  // folder, and the kept file must come through its open and close unchanged.
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "/outside/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "/gyroquill/settings/new.txt"));
  EXPECT_EQ(files::testsupport::Slurp(home.Path() + "/gyroquill/settings/kept.txt"),
            "settings text");
}

// A link the user made inside the user area leads nowhere outside it, whichever primitive reads.
TEST_F(FilePrims, LinksOutOfTheUserAreaAreNotFollowed) {
  home.Put("outside/secret.txt", "host secret");
  home.Put("outside/prog.lgo", "to secret\r\nend");
  // Two links lead out, one to a folder and one to a single file, and inlink.txt stays inside.
  // That way a check of the folders alone or of the last element alone would be noticed.
  std::filesystem::create_directory_symlink(home.Path() + "/outside", Guest("outlink"));
  std::filesystem::create_symlink(home.Path() + "/outside/secret.txt", Guest("passlink.txt"));
  Put("own.txt", "mine");
  std::filesystem::create_symlink(Guest("own.txt"), Guest("inlink.txt"));
  // The listing names inlink.txt and own.txt but neither of the outward links, so files does not
  // show what the other primitives refuse to read.
  struct Case {
    std::string line, result;
  } cases[] = {
      {"show readfile \"/outlink/secret", "!Access is denied"},
      {"show readfile \"/passlink", "!Access is denied"},
      {"open \"/passlink", "!Access is denied"},
      {"pofile \"/outlink/secret.txt", "!Access is denied"},
      {"load \"/outlink/prog", "!Access is denied"},
      {"import \"/outlink/prog.lgo", "!Access is denied"},
      {"print filep \"/outlink/secret.txt", "FALSE\r\n"},
      {"print filep \"/passlink.txt", "FALSE\r\n"},
      {"setprefix \"/outlink", "!prefix not valid"},
      {"copyfile \"/passlink.txt \"/copy.txt", "!Access is denied"},
      {"movefile \"/outlink/secret.txt \"/", "!Access is denied"},
      {"show files",
       "[[boot environments examples fs settings turtorials] [inlink.txt own.txt]]\r\n"},
      // A link that stays inside reads as the file it names.
      {"show readfile \"/inlink", "[mine]\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.result) << c.line;
  EXPECT_FALSE(HostExists("copy.txt"));
  // The move is asked to put secret.txt into the root, so a copy made before the refusal would be
  // found there.
  EXPECT_FALSE(HostExists("secret.txt")) << "a refused move copies nothing";
  EXPECT_EQ(files::testsupport::Slurp(home.Path() + "/outside/secret.txt"), "host secret");
  // setprefix refuses this folder, so the test sets it on the console directly. The listing then
  // comes out empty and gives no error.
  console.workdir = "/outlink";
  EXPECT_EQ(Run("show files"), "[[] []]\r\n");
}

// Every primitive that reads or writes a file a program names passes the one path check: the
// host's root is refused by each, nothing of it is shown, and nothing is made there.
TEST_F(FilePrims, EveryFileDoorRefusesTheHostRoot) {
  const std::string outside = home.Path() + "/outside";
  // There is one file for each type the primitives read, so a refusal cannot be confused with a
  // file that is simply not there.
  const std::vector<std::string> kinds = {"txt", "lgo", "tbl", "zon", "dct", "db",  "grd", "png",
                                          "tag", "mdl", "obj", "wav", "sng", "trk", "ins"};
  for (const auto& ext : kinds) home.Put("outside/secret." + ext, "host secret");
  const std::string fs = "/fs" + outside;
  // The procedure, the turtle, the dictionary and the database exist so that the lines using them
  // are not turned down for a missing object before they reach the path.
  ASSERT_EQ(d().RunCommandLines({"to p", "end"}).has_value(), true);
  t.world->AddTurtle("verire");
  ASSERT_EQ(Run("newdictionary \"d newdatabase \"b"), "");
  const std::vector<std::string> readers = {
      "pofile \"" + fs + "/secret.txt",
      "show readfile \"" + fs + "/secret.txt",
      "open \"" + fs + "/secret.txt",
      "setread \"" + fs + "/secret.txt",
      "print filelen \"" + fs + "/secret.txt",
      "load \"" + fs + "/secret",
      "import \"" + fs + "/secret.lgo",
      "editfile \"" + fs + "/secret.txt",
      "setprefix \"" + fs,
      "setpath \"" + fs,
      "loadtable \"t \"" + fs + "/secret.tbl",
      "loadzone \"z \"" + fs + "/secret.zon",
      "loaddictionary \"" + fs + "/secret.dct \"d",
      "loaddatabase \"" + fs + "/secret.db \"b",
      "loadplot \"" + fs + "/secret.grd \"g",
      "loadimage \"i \"" + fs + "/secret.png",
      "loadtag \"t \"" + fs + "/secret.tag",
      "loadmodel \"m \"" + fs + "/secret.obj",
      "loadsound \"s \"" + fs + "/secret.wav",
      "loadmusic \"s \"" + fs + "/secret.sng",
      "loadtrack \"" + fs + "/secret.trk",
      "setinstrument \"" + fs + "/secret.ins",
  };
  // savetable and savezone name things this test never creates. Their handlers check the path
  // before they look anything up, so the denial still comes first.
  const std::vector<std::string> writers = {
      "export \"" + fs + "/new",
      "saveproc \"p \"" + fs + "/new",
      "saveturtle \"" + fs + "/new",
      "dribble \"" + fs + "/new.txt",
      "setwrite \"" + fs + "/new.txt",
      "copyfile \"/own.txt \"" + fs + "/new.txt",
      "copyfile \"" + fs + "/secret.txt \"/copy.txt",
      "movefile \"/own.txt \"" + fs,
      "renamefile \"" + fs + "/secret.txt \"new.txt",
      "createdir \"" + fs + "/newdir",
      "erasefile \"" + fs + "/secret.txt",
      "savetable \"t \"" + fs + "/new.tbl",
      "savezone \"z \"" + fs + "/new.zon",
      "savedictionary \"d \"" + fs + "/new.dct",
      "savedatabase \"b \"" + fs + "/new.db",
      "saveplot \"" + fs + "/new.grd \"g",
      "saveimage \"i \"" + fs + "/new.png",
      "savetag \"t \"" + fs + "/new.tag",
      "savemodel \"m \"" + fs + "/new.obj",
      "savemusic \"s \"" + fs + "/new.sng",
      "savepict \"" + fs + "/new.png",
      "savepng [8 8] \"" + fs + "/new.png",
      "savetrack \"" + fs + "/new.trk",
      "saveturtlevectors \"" + fs + "/new.txt",
      "saveon \"tr \"" + fs + "/new.txt",
  };
  Put("own.txt", "mine");
  for (const auto* group : {&readers, &writers}) {
    for (const std::string& line : *group) {
      const std::string out = Run(line);
      // Only the end of the result is compared, so a line may print something before it is
      // refused; the next check makes sure that this is not the file's text.
      EXPECT_TRUE(out.ends_with("!Access is denied")) << line << " -> " << out;
      EXPECT_EQ(out.find("host secret"), std::string::npos) << line;
    }
  }
  // The same through a relative name in the root and with the mount's letters in another case.
  for (const std::string line :
       {"pofile \"fs" + outside + "/secret.txt", "pofile \"/FS" + outside + "/secret.txt",
        "pofile \"//fs" + outside + "/secret.txt"}) {
    EXPECT_EQ(Run(line), "!Access is denied") << line;
  }
  // The tests answer as for a file that is not there.
  EXPECT_EQ(Run("print filep \"" + fs + "/secret.txt"), "FALSE\r\n");
  // With the work folder itself on the host's root, the listing must be empty. The folder is
  // cleared afterwards so that it does not affect later names.
  console.workdir = fs;
  EXPECT_EQ(Run("show files"), "[[] []]\r\n");
  console.workdir.clear();
  // The folder must hold exactly as many entries as were put there, one for each kind, which would
  // show a stray new file or an erased one. The two reads below would show an overwritten one.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(outside))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), kinds.size()) << "nothing was made, moved or erased outside";
  EXPECT_EQ(files::testsupport::Slurp(outside + "/secret.txt"), "host secret");
  EXPECT_EQ(Host("own.txt"), "mine");
  EXPECT_FALSE(HostExists("copy.txt"));
}

// A link in the user area whose target does not exist yet is refused like one whose target
// exists outside: no writer creates that target.
TEST_F(FilePrims, WritesThroughDanglingLinksStayInTheUserArea) {
  const std::string outside = home.Path() + "/outside";
  // The outside folder has to exist, so that a write which followed a link could really create its
  // target and the test would notice.
  home.Put("outside/.keep");
  ASSERT_EQ(d().RunCommandLines({"to p", "end"}).has_value(), true);
  Put("src.txt", "mine");
  // Each link carries the name the primitive arrives at with its default extension, so export of e
  // meets e.lgo and savetable to t meets t.tbl. A link under another name would not be touched at
  // all.
  struct Case {
    std::string link, line;
  } cases[] = {
      {"e.lgo", "export \"e"},        {"s.lgo", "saveproc \"p \"s"},
      {"d.txt", "dribble \"d"},       {"c.txt", "copyfile \"src.txt \"c.txt"},
      {"t.tbl", "savetable \"t \"t"}, {"w.txt", "open \"w setwrite \"w print \"x setwrite \""},
  };
  auto table = TableCreate(1, 1, 1);
  ASSERT_TRUE(table.has_value());
  // The variable holds a real table, so the refusal of savetable cannot come from a missing one.
  d().SetVar("t", *table, true);
  for (const auto& c : cases) {
    // Creating the link does not need the target, so at this point it points at a name that does
    // not exist.
    std::filesystem::create_symlink(outside + "/" + c.link, Guest(c.link));
    const std::string out = Run(c.line);
    EXPECT_TRUE(out.ends_with("!Access is denied")) << c.line << " -> " << out;
    (void)Run("nodribble");
    EXPECT_FALSE(std::filesystem::exists(outside + "/" + c.link)) << c.line;
  }
  // A link whose target would be made inside the user area is written through.
  std::filesystem::create_symlink(Guest("made.lgo"), Guest("in.lgo"));
  EXPECT_EQ(Run("saveproc \"p \"in"), "");
  EXPECT_TRUE(HostExists("made.lgo"));
}

// A file over the read cap is reported as too large, not as missing.
TEST_F(FilePrims, AFileOverTheCapIsTooLarge) {
  const std::string big = Put("big.txt");
  // One byte more than 256 << 20, that is 268435457 bytes. Resizing sets the length without
  // writing that much data.
  std::filesystem::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse
  // load adds .lgo to the name and the other lines use big.txt, so a second oversized file is
  // needed.
  std::filesystem::resize_file(Put("big.lgo"), (std::uintmax_t{256} << 20) + 1);
  for (const std::string line :
       {"open \"big", "show readfile \"big", "pofile \"big.txt", "load \"big"}) {
    EXPECT_EQ(Run(line), "!file too large") << line;
  }
}

// A new file takes its name as typed; an existing one is found and kept whatever the case.
TEST_F(FilePrims, NewFilesKeepTheLetterCaseTyped) {
  Put("lower.txt", "old");
  EXPECT_EQ(Run("open \"MixedCase.TXT setwrite \"MixedCase.TXT type \"x setwrite \""), "");
  EXPECT_EQ(Host("MixedCase.TXT"), "x");
  // Looking for the lower-case name shows that the typed name was not folded when the file was
  // created.
  EXPECT_FALSE(HostExists("mixedcase.txt"));
  EXPECT_EQ(Run("dribble \"Session.Log print \"y nodribble"), "y\r\n");
  EXPECT_EQ(Host("Session.Log"), "y\r\n");
  // LOWER finds lower.txt, and writing starts at the end of an existing file, so the plus sign
  // follows old. The last check shows that no second file was made in the typed case.
  EXPECT_EQ(Run("open \"LOWER setwrite \"LOWER type \"+ setwrite \""), "");
  EXPECT_EQ(Host("lower.txt"), "old+");
  EXPECT_FALSE(HostExists("LOWER.txt"));
}

TEST_F(FilePrims, ExportAndSaveprocRefuseTheSettings) {
  EXPECT_EQ(Run("export \"/settings/x"), "!Access is denied");
  // The procedure must exist, so that saveproc fails for its path and not for an unknown name.
  EXPECT_EQ(d().RunCommandLines({"to p", "end"}).has_value(), true);
  EXPECT_EQ(Run("saveproc \"p \"/settings/x"), "!Access is denied");
  EXPECT_EQ(Run("saveproc \"p \"/boot/x"), "!Access is denied");
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "/gyroquill/settings/x.lgo"));
  // The same command succeeds in the root of the user area and adds .lgo by itself, so the
  // refusals above are due to the folders.
  EXPECT_EQ(Run("saveproc \"p \"/mine"), "");
  EXPECT_TRUE(HostExists("mine.lgo"));
}

TEST_F(FilePrims, WriterApiWithoutConnectionPrintsOnTheScreen) {
  // api can be selected without a connection. The text then falls back to the screen, and the
  // writer's name stays api all the same.
  EXPECT_EQ(Run("setwrite \"api print \"here"), "here\r\n");
  EXPECT_EQ(Run("print writer"), "api\r\n");
  EXPECT_EQ(Run("setread \"webtext"), "!read of webtext not permitted");
  EXPECT_EQ(Run("webtext print writer"), "api\r\n") << "webtext does nothing in this program";
}

TEST_F(FilePrims, ReadFileSplitsLines) {
  Put("lines.txt", "one\r\ntwo\n");
  // Both kinds of line end split the text, and what follows the last one counts as a line as well:
  // one, two and an empty third. Hence the blank before the bracket and the count of 3.
  EXPECT_EQ(Run("show readfile \"lines"), "[one two ]\r\n");
  EXPECT_EQ(Run("print count readfile \"lines"), "3\r\n");
  EXPECT_EQ(Run("show readfile \""), "!readfile needs file");
}

TEST_F(FilePrims, PathsStayInsideTheUserArea) {
  // Reading, writing, creating and erasing are each tried once. A ".." element is refused wherever
  // it stands, so erasefile fails before anything looks for the file.
  for (const std::string line :
       {"open \"../x", "dribble \"/settings/x", "readfile \"/fs/etc/passwd", "createdir \"/boot/x",
        "erasefile \"a/../../b"}) {
    EXPECT_EQ(Run(line), "!Access is denied") << line;
  }
}

TEST_F(FilePrims, FilesListsFoldersAndFilesWithoutTheParent) {
  Put("work/games/x.lgo", "");
  Put("work/a.lgo", "");
  // A file without an extension has to be listed too, which a pattern such as *.* could miss.
  Put("work/README", "");
  console.workdir = "/work";
  EXPECT_EQ(Run("show files"), "[[games] [README a.lgo]]\r\n");
  EXPECT_EQ(Run("listfiles"), "[games]\r\n README \r\n a.lgo \r\n");
  // The inner folder does have a parent, yet the first list is empty, because the ".." entry is
  // left out.
  console.workdir = "/work/games";
  EXPECT_EQ(Run("show files"), "[[] [x.lgo]]\r\n");
}

TEST_F(FilePrims, MoveRenameAndCopy) {
  Put("local/a.txt", "A");
  Put("local/backup/keep", "");
  // The slash at the end is trimmed before the file's name is joined on, so the target is
  // /local/backup/a.txt.
  EXPECT_EQ(Run("movefile \"/local/a.txt \"/local/backup/"), "");
  EXPECT_EQ(Host("local/backup/a.txt"), "A");
  EXPECT_FALSE(HostExists("local/a.txt"));
  // A missing source has to give some error; its wording is left open.
  EXPECT_NE(Run("movefile \"/local/missing.txt \"/local/backup/"), "");

  EXPECT_EQ(Run("copyfile \"/local/backup/a.txt \"/local/c.txt"), "");
  // The new name is given without a folder, and the file stays in /local.
  EXPECT_EQ(Run("renamefile \"/local/c.txt \"b.txt"), "");
  EXPECT_EQ(Host("local/b.txt"), "A");
  // These names would lead to another folder or to a folder itself. Each is refused before the
  // disk is touched, so b.txt is still there after the loop.
  for (const std::string bad : {"../x", "a/b", "..", "."}) {
    EXPECT_EQ(Run("renamefile \"/local/b.txt \"" + bad), "!invalid file name") << bad;
  }
  EXPECT_TRUE(HostExists("local/b.txt"));
}

TEST_F(FilePrims, PrefixAndPath) {
  Put("games/x", "");
  console.workdir = "/games";
  EXPECT_EQ(Run("setprefix \"/missing"), "!prefix not valid");
  // The failed setprefix has not changed the folder.
  EXPECT_EQ(Run("print prefix"), "/games\r\n");
  EXPECT_EQ(Run("setpath \"/missing"), "!path not found");
  EXPECT_EQ(Run("setpath \"/boot print path"), "/boot\r\n");
  // With no description to show, about gives the empty word, so only the line end is printed.
  EXPECT_EQ(Run("show about"), "\r\n");
}

TEST_F(FilePrims, TablesSaveAndLoadIntoAnotherName) {
  auto table = TableCreate(2, 3, 1);
  ASSERT_TRUE(table.has_value());
  (*table)->TableData()->Data[4] = types::NewToken(types::TokenType::IDENTIFIER, "x");
  d().SetVar("t", *table, true);
  EXPECT_EQ(Run("savetable \"t \"tab"), "");
  EXPECT_TRUE(HostExists("tab.tbl"));
  EXPECT_EQ(Run("loadtable \"u \"tab"), "");
  auto loaded = d().GetVar("u").Value;
  ASSERT_TRUE(loaded);
  // The two fallbacks differ on purpose in effect: if both encodings failed, "?" and "!" would
  // still not compare equal and the test would fail.
  EXPECT_EQ(EncodeTableToken(loaded).value_or("?"), EncodeTableToken(*table).value_or("!"));
  EXPECT_EQ(Run("savetable \"none \"tab"), "!no such table none");
  // n exists but holds a number, so the error is about its type and not about a missing name.
  EXPECT_EQ(Run("make \"n 3 savetable \"n \"tab"), "!var is not a table");
}

TEST_F(FilePrims, FilepAsksInTheWorkFolderWithoutAddingAnExtension) {
  Put("projects/demo.lgo", "");
  console.workdir = "/projects";
  EXPECT_EQ(Run("print filep \"demo.lgo"), "TRUE\r\n");
  // No extension is tried, so demo is not taken for demo.lgo; the leading slash in the next line
  // asks in the root and not in the work folder.
  EXPECT_EQ(Run("print filep \"demo"), "FALSE\r\n");
  EXPECT_EQ(Run("print filep \"/demo.lgo"), "FALSE\r\n");
}

TEST_F(FilePrims, SavingAnUnknownZoneFails) {
  // The zone is looked up before the file is written, so this error comes from the zone store and
  // not from the path.
  EXPECT_EQ(Run("savezone \"z \"zone"), "!zone not found");
  EXPECT_EQ(Run("show fileselect [lgo]"), "\r\n") << "no catalog: nothing chosen";
}

// The confirmation reads lines until one begins with y or n; it gives up on a reader's end.
TEST_F(FilePrims, RestartConfirmationLoop) {
  std::vector<std::string> lines = {"maybe", "", "yes"};
  size_t next = 0;
  // Once the lines are used up the script answers empty strings, which look just like an empty
  // line.
  auto script = [&] { return next < lines.size() ? lines[next++] : std::string(); };
  EXPECT_EQ(AskRestart(d(), script), RestartAnswer::Yes);
  // All three lines were read: maybe and the empty line count as no answer, and the question is
  // not printed again for them.
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(console.out, "Do you want to restart? (y/n)\r\n") << "asked once";
  lines = {"N"};
  next = 0;
  EXPECT_EQ(AskRestart(d(), script), RestartAnswer::No);

  // An empty file as the reader is at its end from the start. Now an empty line means that nothing
  // more will come, whereas without a reader it was merely skipped.
  Put("answers.txt", "");
  EXPECT_EQ(Run("open \"answers setread \"answers"), "");
  lines = {};
  EXPECT_EQ(AskRestart(d(), script), RestartAnswer::Gone);
  d().HaltImmediate = true;
  // This reader would answer maybe for ever, so the halt flag is the one thing that ends the loop.
  EXPECT_EQ(AskRestart(d(), [] { return std::string("maybe"); }), RestartAnswer::Gone);
  d().HaltImmediate = false;
}

TEST_F(FilePrims, RestartWithoutAUserAsksNothingAndRequestsTheBoot) {
  // The flags start at the opposite of what is expected afterwards, so the checks below show that
  // restart itself changed them.
  settings::CleanBootRequested = false;
  settings::BootCheckDone = true;
  settings::LastEditLine = 7;
  // The file is open as the writer and not yet on disk when restart runs, so its presence
  // afterwards shows that the streams were closed properly.
  EXPECT_EQ(Run("open \"pending setwrite \"pending restart"), "");
  EXPECT_TRUE(settings::CleanBootRequested.load());
  EXPECT_TRUE(settings::BlueScreen.load());
  EXPECT_EQ(settings::MetaKey.load(), 2154656u);
  EXPECT_FALSE(settings::BootCheckDone.load());
  EXPECT_EQ(settings::LastEditLine.load(), 0);
  EXPECT_EQ(d().GetWriter(), "");
  EXPECT_TRUE(HostExists("pending.txt")) << "open files are closed and written";
  // The boot request and the meta key are process-wide, so they are cleared for whatever runs
  // next.
  settings::CleanBootRequested = false;
  settings::MetaKey = 0;
}

}  // namespace
}  // namespace gq::logo
