/*
 * Covers making packs from boot files, reopening and refusing archives, and reading the settings
 * back. Packs are written to the guest folder of the fixture's user area unless a test passes its
 * own ArchiveWriter to count or fail the writes. Stored sections are parsed straight from their
 * entries by Section, whereas the getters need the pack mapped into the path space before their
 * first call.
 */
#include "files/kelcontainer.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/overlays.h"
#include "files/testing/testutil.h"
#include "files/userarea.h"
#include "presentation/presentation.h"
#include "re2/re2.h"

namespace gq::files {
namespace {

using filerecord::FileRecord;
using testsupport::Slurp;
using testsupport::TempDir;

// The address matters only for names ending in "bin", so the other files leave it at 0.
FileRecord Boot(const std::string& name, const std::string& content, int64_t address = 0) {
  FileRecord r;
  r.FileName = name;
  r.Content = content;
  r.Address = address;
  return r;
}

std::string EntryBytes(KelContainer& pack, const std::string& name) {
  auto r = pack.GetFileContent("", name);
  // A missing entry becomes a text that names it, so a failed comparison shows what was absent and
  // no empty result is dereferenced.
  return r ? r->Content : "<missing " + name + ">";
}

// A section entry of the pack, parsed.
presentation::Presentation Section(KelContainer& pack, const std::string& section) {
  presentation::Presentation p;
  // The entry name has ".cfg" but the section is loaded under its bare name. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(p.LoadBytes(section, EntryBytes(pack, section + ".cfg")).has_value()) << section;
  return p;
}

// Packs are written back into the guest folder of a fresh user area.
class KelContainerTest : public testsupport::UserAreaTest {};

TEST_F(KelContainerTest, PackFromOneDiskHoldsIdentityBootAndControlSections) {
  auto made = NewKelContainerFromFile({Boot("demo.dsk", "DISK")}, "/demo.pak", "apple2e-en");
  ASSERT_TRUE(made.has_value()) << made.error().Message;
  KelContainer& pack = **made;
  // 16 random bytes make 32 digits.
  EXPECT_TRUE(RE2::FullMatch(pack.kelid, "[0-9a-f]{32}")) << pack.kelid;
  EXPECT_EQ(EntryBytes(pack, "KELID"), pack.kelid);
  EXPECT_EQ(EntryBytes(pack, "demo.dsk"), "DISK");

  auto boot = Section(pack, "boot");
  const std::pair<std::string, std::string> keys[] = {
      {"init.startfile", "demo.dsk"},
      {"init.auxdisk1", "_.nib"},
      {"init.profile", "apple2e-en"},
      {"init.description", "pakfile of demo.dsk"},
  };
  for (const auto& [key, value] : keys)
    EXPECT_EQ(boot.ReadString("boot", key).value_or("?"), value) << key;
  EXPECT_EQ(Section(pack, "control").ReadString("control", "init.controlprograms").value_or("?"),
            "control,control2,control3,control4");

  // The archive reached its path; reopening it keeps the identity and writes nothing.
  const std::string bytes = Slurp(Guest("demo.pak"));
  // An archive without bytes would be given a new identity when opened, so the comparison below
  // needs real content here.
  ASSERT_FALSE(bytes.empty());
  FileRecord archive;
  archive.FileName = "demo.pak";
  archive.FilePath = "/";
  archive.Content = bytes;
  auto reopened = NewKelContainer(archive, "/demo.pak");
  ASSERT_TRUE(reopened.has_value());
  // The second pack gets nothing but the bytes from disk, so an equal identity must have come from
  // the archive.
  EXPECT_EQ((*reopened)->kelid, pack.kelid);
  EXPECT_EQ(EntryBytes(**reopened, "demo.dsk"), "DISK");
  // A new identity or a changed entry would have altered the file.
  EXPECT_EQ(Slurp(Guest("demo.pak")), bytes);
}

TEST_F(KelContainerTest, BootFilesAreStoredUnderTheirEntryNames) {
  auto made = NewKelContainerFromFile({Boot("game.dsk", "G"), Boot("prog.bin", "P", 0x803),
                                       Boot("big.BIN", "B", 0x12345), Boot("data", "D")},
                                      "/multi.pak", "apple2e-en");
  ASSERT_TRUE(made.has_value());
  KelContainer& pack = **made;
  // The address is padded to at least four digits, 0x803 to "0x0803", and a longer one such as
  // 0x12345 is kept whole. "data" has no extension and keeps its name.
  const std::pair<std::string, std::string> stored[] = {
      {"game.dsk", "G"}, {"prog#0x0803.bin", "P"}, {"big#0x12345.bin", "B"}, {"data", "D"}};
  for (const auto& [name, content] : stored) {
    auto r = pack.GetFileContent("", name);
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_EQ(r->Content, content) << name;
  }
  auto boot = Section(pack, "boot");
  EXPECT_EQ(boot.ReadString("boot", "init.startfile").value_or("?"), "game.dsk");
  // The section holds the names as given, with neither the address nor a change of case, so
  // "big.BIN" is found under another spelling than its entry.
  EXPECT_EQ(boot.ReadString("boot", "init.auxdisk1").value_or("?"), "prog.bin");
  EXPECT_EQ(boot.ReadString("boot", "init.auxdisk2").value_or("?"), "big.BIN");
  EXPECT_EQ(boot.ReadString("boot", "init.auxdisk3").value_or("?"), "data");
}

TEST_F(KelContainerTest, NewPackOverAnEmptyArchiveHoldsOnlyItsIdentity) {
  FileRecord archive;
  archive.FileName = "empty.pak";
  // A record without content is accepted as an empty archive and so passes the check that refuses
  // other bytes.
  auto made = NewKelContainer(archive, "/empty.pak");
  ASSERT_TRUE(made.has_value());
  auto listing = (*made)->Dir("*");
  ASSERT_EQ(listing.Files.size(), 1u);
  // The entry is stored as "KELID" and found here in lower case.
  EXPECT_EQ(EntryBytes(**made, "kelid"), (*made)->kelid);
  EXPECT_NE(randomId(16), (*made)->kelid);
  // Three bytes, two digits each.
  EXPECT_EQ(randomId(3).size(), 6u);
}

TEST_F(KelContainerTest, BytesThatAreNotAnArchiveAreRefusedUnwritten) {
  FileRecord archive;
  archive.FileName = "game.pak";
  archive.Content = "a download that went wrong";
  // The writer reports success, so a write made before the refusal would go unnoticed without this
  // count.
  int writes = 0;
  ArchiveWriter counting = [&](const std::string&, const std::string&, std::string_view) -> Status {
    ++writes;
    return {};
  };
  auto made = NewKelContainer(archive, "/game.pak", counting);
  EXPECT_FALSE(made.has_value());
  EXPECT_EQ(writes, 0);
}

TEST_F(KelContainerTest, FailedWriteIsReturned) {
  // The message of the writer has to come through Init and the factory function unchanged.
  ArchiveWriter failing = [](const std::string&, const std::string&, std::string_view) -> Status {
    return Fail("disk full");
  };
  auto made = NewKelContainerFromFile({Boot("demo.dsk", "D")}, "/x.pak", "apple2e-en", failing);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().Message, "disk full");
}

TEST_F(KelContainerTest, GettersReadThroughTheOverlayAndDefaultKeyByKey) {
  auto made = NewKelContainerFromFile({Boot("demo.dsk", "D")}, "/shown.pak", "apple3-en");
  ASSERT_TRUE(made.has_value());
  KelContainer& pack = **made;
  // The sections are put in place before the first getter call, because that call loads the state
  // for good. The empty part between the commas checks that the split keeps it.
  ASSERT_TRUE(pack.SetFileContent("", "control.cfg", "init\n  controlprograms\n    \"a,,b\"\n")
                  .has_value());
  ASSERT_TRUE(pack.SetFileContent("", "video.cfg", "init\n  backdrop\n    source\n      sky.png\n")
                  .has_value());
  ASSERT_TRUE(pack.SetFileContent("", "audio.cfg",
                                  "init\n  music\n    source\n      m.ogg\n    leadin\n      5\n")
                  .has_value());
  // The state is looked up through the path space at "/shown.pak", so the mapping has to exist
  // before any getter runs.
  AddMapping("shown.pak", "", *made);

  EXPECT_EQ(pack.GetStartup(), "demo.dsk");
  EXPECT_EQ(pack.GetAux(), "_.nib");
  // The fallback differs from the stored profile, which shows that the answer came from the pack.
  EXPECT_EQ(pack.GetProfile("apple2e-en"), "apple3-en");
  EXPECT_EQ(pack.GetDescription(), "pakfile of demo.dsk");
  EXPECT_EQ(pack.GetControlFiles(), (std::vector<std::string>{"a", "", "b"}));
  const auto music = pack.GetMusicTrack();
  EXPECT_EQ(music.Source, "m.ogg");
  EXPECT_EQ(music.LeadIn, 5);
  // Only "leadin" was stored: a missing key falls back alone and leaves its neighbours as read.
  EXPECT_EQ(music.FadeIn, 0);
  const auto b = pack.GetBackdrop();
  EXPECT_EQ(b.Source, "sky.png");
  // The video section gives a source and nothing else, so the values from here on are those
  // Backdrop starts with.
  EXPECT_EQ(b.Opacity, 1);
  EXPECT_EQ(b.ZRatio, 0);
  EXPECT_EQ(b.Zoom, 16);
  EXPECT_FALSE(b.CamTrack);

  // The state was read once: later entries are not seen.
  ASSERT_TRUE(
      pack.SetFileContent("", "boot.cfg", "init\n  startfile\n    other.dsk\n").has_value());
  // The entry now names "other.dsk", yet the getter answers from the state it has kept.
  EXPECT_EQ(pack.GetStartup(), "demo.dsk");
}

TEST_F(KelContainerTest, PackNotShownInThePathSpaceGivesEveryDefault) {
  FileRecord archive;
  // No AddMapping follows, so the getters find no sections at this path.
  auto made = NewKelContainer(archive, "/hidden.pak");
  ASSERT_TRUE(made.has_value());
  KelContainer& pack = **made;
  EXPECT_EQ(pack.GetStartup(), "");
  EXPECT_EQ(pack.GetAux(), "");
  // The profile has no built-in default; the caller's argument comes back.
  EXPECT_EQ(pack.GetProfile("apple2e-en"), "apple2e-en");
  EXPECT_EQ(pack.GetDescription(), "");
  EXPECT_EQ(pack.GetControlFiles(),
            (std::vector<std::string>{"control", "control2", "control3", "control4"}));
  EXPECT_EQ(pack.GetMusicTrack().Source, "");
  EXPECT_EQ(pack.GetBackdrop().Zoom, 16);
}

}  // namespace
}  // namespace gq::files
