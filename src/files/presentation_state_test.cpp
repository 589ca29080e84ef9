#include "files/presentation_state.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/switches.h"
#include "files/internal_provider.h"
#include "files/pathspace.h"
#include "files/testing/testutil.h"
#include "files/userarea.h"
#include "files/zip_provider.h"
#include "presentation/presentation.h"
#include "utils/digest.h"

namespace gq::files {
namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;
using testsupport::TempDir;

constexpr std::string_view kVideo = "init\n  video\n    font\n      7\n";

// HOME points at a fresh user area; the guest folder is the root and "/boot" is the program's
// own embedded volume.
class PresentationFilesTest : public testsupport::UserAreaTest {};

TEST_F(PresentationFilesTest, DefaultsHoldTheSevenEmbeddedSections) {
  auto p = NewPresentationStateDefault(nullptr, "/some/where");
  EXPECT_EQ(p->Filepath, "/some/where");
  EXPECT_EQ(p->G.size(), 7u);
  EXPECT_FALSE(p->G.contains("boot"));
  EXPECT_EQ(p->ReadString("control", "init.controlprograms").value_or(""),
            "control,control2,control3,control4");
}

TEST_F(PresentationFilesTest, OpeningReadsOnlyTheKnownSectionsPresent) {
  home.Put("gyroquill/guest/st/video.cfg", std::string(kVideo));
  home.Put("gyroquill/guest/st/extra.cfg", "init\n  x\n    1\n");
  auto p = OpenPresentationState("/st/");
  EXPECT_EQ(p->Filepath, "/st/");
  ASSERT_EQ(p->G.size(), 1u);
  EXPECT_EQ(p->ReadInt("video", "init.video.font").value_or(-1), 7);

  auto empty = OpenPresentationState("/nothing");
  EXPECT_TRUE(empty->G.empty());
}

TEST_F(PresentationFilesTest, SoftOpenLaysTheFolderOverTheDefaults) {
  home.Put("gyroquill/guest/st/video.cfg", std::string(kVideo));
  auto p = OpenPresentationStateSoft(nullptr, "st");
  ASSERT_TRUE(p.has_value());
  auto defaults = NewPresentationStateDefault(nullptr, "st");
  EXPECT_EQ((*p)->Filepath, "st");
  EXPECT_EQ((*p)->G.size(), 7u);
  EXPECT_EQ((*p)->GetBytes("video"), std::string(kVideo));
  for (const std::string s : {"palette", "control", "camera", "audio", "input", "hardware"}) {
    EXPECT_EQ((*p)->GetBytes(s), defaults->GetBytes(s)) << s;
  }
}

TEST_F(PresentationFilesTest, SoftOpenKeepsTheDefaultOfASectionItCannotTake) {
  // video is taken; camera does not parse and audio cannot be read, so both stay as shipped.
  home.Put("gyroquill/guest/st/video.cfg", std::string(kVideo));
  home.Put("gyroquill/guest/st/camera.cfg", "init\n\tcamera\n");
  fs::create_directories(Guest("st/audio.cfg"));
  auto defaults = NewPresentationStateDefault(nullptr, "st");
  for (const bool verbose : {false, true}) {
    settings::Verbose.store(verbose);
    auto p = OpenPresentationStateSoft(nullptr, "st");
    settings::Verbose.store(false);
    ASSERT_TRUE(p.has_value()) << verbose;
    EXPECT_EQ((*p)->G.size(), 7u) << verbose;
    EXPECT_EQ((*p)->GetBytes("video"), std::string(kVideo)) << verbose;
    for (const std::string s : {"camera", "audio", "palette", "control", "input", "hardware"}) {
      EXPECT_EQ((*p)->GetBytes(s), defaults->GetBytes(s)) << s << " " << verbose;
    }
  }
}

TEST_F(PresentationFilesTest, SoftOpenOfAFolderWithoutSectionsIsNotFound) {
  home.Put("gyroquill/guest/st/readme.txt", "x");
  for (const std::string folder : {"/st", "/missing"}) {
    auto p = OpenPresentationStateSoft(nullptr, folder);
    ASSERT_FALSE(p.has_value()) << folder;
    EXPECT_EQ(p.error().Message, "Not found");
  }
}

TEST_F(PresentationFilesTest, UnreadableSectionIsSkippedAndNotCounted) {
  // A folder under a section's name exists but cannot be read as a file.
  fs::create_directories(Guest("st/video.cfg"));
  ASSERT_TRUE(ExistsViaProvider("/st", "video.cfg"));
  EXPECT_TRUE(OpenPresentationState("/st")->G.empty());
  EXPECT_FALSE(OpenPresentationStateSoft(nullptr, "/st").has_value());
}

// Whatever keeps the user's folder from holding a section of its own (no folder, an empty one,
// a section that cannot be read as a file), the state is exactly the embedded defaults.
TEST_F(PresentationFilesTest, LoadDefaultStateWithoutOwnSectionsIsTheDefaults) {
  const std::string dir = home.Path() + "/gyroquill/settings/default";
  const auto defaults = NewPresentationStateDefault(nullptr, "/settings/default");
  const std::vector<std::function<void()>> setups = {
      [] {},
      [&] { fs::create_directories(dir); },
      [&] { fs::create_directories(dir + "/video.cfg"); },
  };
  for (size_t i = 0; i < setups.size(); ++i) {
    fs::remove_all(dir);
    setups[i]();
    auto p = LoadDefaultState(nullptr);
    EXPECT_EQ(p->Filepath, defaults->Filepath) << i;
    ASSERT_EQ(p->G.size(), defaults->G.size()) << i;
    for (const auto& [section, graph] : defaults->G) {
      EXPECT_EQ(p->GetBytes(section), defaults->GetBytes(section)) << i << " " << section;
    }
  }
}

TEST_F(PresentationFilesTest, LoadDefaultStateGivesTheDefaultsWithoutWritingThem) {
  auto p = LoadDefaultState(nullptr);
  EXPECT_EQ(p->Filepath, "/settings/default");
  const std::string dir = home.Path() + "/gyroquill/settings/default/";
  ASSERT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));
  auto defaults = NewPresentationStateDefault(nullptr, "");
  ASSERT_EQ(p->G.size(), defaults->G.size());
  for (const auto& [section, graph] : defaults->G) {
    EXPECT_EQ(p->GetBytes(section), defaults->GetBytes(section)) << section;
  }

  // The user's own change is what the next start reads.
  home.Put("gyroquill/settings/default/video.cfg", std::string(kVideo));
  auto again = LoadDefaultState(nullptr);
  EXPECT_EQ(again->GetBytes("video"), std::string(kVideo));
  // The sections the user left alone are still the defaults.
  for (const auto& [section, graph] : defaults->G) {
    if (section != "video") EXPECT_EQ(again->GetBytes(section), defaults->GetBytes(section));
  }
  EXPECT_EQ(Slurp(dir + "video.cfg"), std::string(kVideo));
}

// A read made ahead gives the taking call what a read of its own would: the defaults, with the
// user's own section where there is one, and the user's folder made without a file in it.
TEST_F(PresentationFilesTest, AReadAheadGivesWhatTheReadItStandsForGives) {
  const std::string dir = home.Path() + "/gyroquill/settings/default/";
  for (const bool own : {false, true}) {
    fs::remove_all(dir);
    if (own) home.Put("gyroquill/settings/default/video.cfg", std::string(kVideo));
    const auto direct = LoadDefaultState(nullptr);
    fs::remove_all(dir);
    if (own) home.Put("gyroquill/settings/default/video.cfg", std::string(kVideo));

    auto ahead = ReadDefaultStateAhead();
    ASSERT_TRUE(ahead.Started()) << own;
    const auto taken = LoadDefaultState(nullptr);
    EXPECT_EQ(taken->Filepath, direct->Filepath) << own;
    ASSERT_EQ(taken->G.size(), direct->G.size()) << own;
    for (const auto& [section, graph] : direct->G) {
      EXPECT_EQ(taken->GetBytes(section), direct->GetBytes(section)) << own << " " << section;
    }
    EXPECT_EQ(taken->GetBytes("video") == std::string(kVideo), own);
    ASSERT_TRUE(fs::is_directory(dir)) << own;
    EXPECT_EQ(fs::is_empty(dir), !own);
  }
}

// A read ahead serves one later read of the area it was made for: a read for another user area
// reads its own, and a read whose handle was dropped is forgotten, so the user's change made
// afterwards is what the next read finds.
TEST_F(PresentationFilesTest, AReadAheadServesOnlyItsOwnAreaWhileItsHandleLasts) {
  {
    auto ahead = ReadDefaultStateAhead();
    ASSERT_TRUE(ahead.Started());
    ahead.Finish();
    utils::testsupport::ScopedHome other;
    other.Put("gyroquill/settings/default/video.cfg", std::string(kVideo));
    ForgetUDProvider();
    ASSERT_TRUE(SetupUserArea().has_value());
    EXPECT_EQ(LoadDefaultState(nullptr)->GetBytes("video"), std::string(kVideo));
    ForgetUDProvider();
  }
  ASSERT_TRUE(SetupUserArea().has_value());
  {
    auto ahead = ReadDefaultStateAhead();
    ASSERT_TRUE(ahead.Started());
    ahead.Finish();
  }
  home.Put("gyroquill/settings/default/video.cfg", std::string(kVideo));
  EXPECT_EQ(LoadDefaultState(nullptr)->GetBytes("video"), std::string(kVideo));
}

// One read is pending at a time, and a handle that started none withdraws nothing when dropped.
// A verbose start reads nothing ahead.
TEST_F(PresentationFilesTest, OneReadAheadIsPendingAtATime) {
  settings::Verbose.store(true);
  EXPECT_FALSE(ReadDefaultStateAhead().Started());
  settings::Verbose.store(false);

  auto first = ReadDefaultStateAhead();
  ASSERT_TRUE(first.Started());
  {
    auto second = ReadDefaultStateAhead();
    EXPECT_FALSE(second.Started());
  }
  EXPECT_FALSE(ReadDefaultStateAhead().Started());
  // Moved, the handle still holds the read; the one moved from holds none.
  auto moved = std::move(first);
  EXPECT_TRUE(moved.Started());
  EXPECT_FALSE(first.Started());  // NOLINT(bugprone-use-after-move)
  (void)LoadDefaultState(nullptr);
  EXPECT_TRUE(ReadDefaultStateAhead().Started());
}

// A read counts as ahead for the next taking call only while it is pending for the user area and
// verbose switch that call would read with.
TEST_F(PresentationFilesTest, AReadIsAheadOnlyForTheCallThatWouldTakeIt) {
  EXPECT_FALSE(DefaultStateReadAhead());
  {
    auto ahead = ReadDefaultStateAhead();
    ASSERT_TRUE(ahead.Started());
    ahead.Finish();
    EXPECT_TRUE(DefaultStateReadAhead());
    settings::Verbose.store(true);
    EXPECT_FALSE(DefaultStateReadAhead());
    settings::Verbose.store(false);
    {
      utils::testsupport::ScopedHome other;
      ForgetUDProvider();
      ASSERT_TRUE(SetupUserArea().has_value());
      EXPECT_FALSE(DefaultStateReadAhead());
      ForgetUDProvider();
    }
    ASSERT_TRUE(SetupUserArea().has_value());
    EXPECT_TRUE(DefaultStateReadAhead());
    (void)LoadDefaultState(nullptr);
    EXPECT_FALSE(DefaultStateReadAhead());
  }
  // A dropped handle withdraws its read.
  {
    auto ahead = ReadDefaultStateAhead();
    ASSERT_TRUE(ahead.Started());
  }
  EXPECT_FALSE(DefaultStateReadAhead());
}

TEST_F(PresentationFilesTest, SaveToFolderWritesEverySectionAndCreatesTheFolder) {
  presentation::Presentation p;
  p.WriteString("video", "init.backdrop.source", "sky.png");
  p.WriteInt("extra", "init.n", 3);
  ASSERT_TRUE(SavePresentationStateToFolder(p, "saved\\one").has_value());
  EXPECT_EQ(Slurp(Guest("saved/one/video.cfg")), p.GetBytes("video"));
  EXPECT_EQ(Slurp(Guest("saved/one/extra.cfg")), p.GetBytes("extra"));

  // Reading back sees the known section only.
  auto back = OpenPresentationState("/saved/one");
  EXPECT_EQ(back->G.size(), 1u);
  EXPECT_EQ(back->ReadString("video", "init.backdrop.source").value_or(""), "sky.png");
}

TEST_F(PresentationFilesTest, SaveToFolderReturnsTheFailedWrite) {
  presentation::Presentation p;
  p.WriteInt("video", "init.n", 1);
  auto saved = SavePresentationStateToFolder(p, "/a/../b");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().Message, "Access is denied");
}

TEST_F(PresentationFilesTest, SaveIntoAPackStoresTopLevelEntries) {
  std::string written;
  auto pack =
      NewZipProvider(std::make_shared<filerecord::FileRecord>(), "/p.pak",
                     [&](const std::string&, const std::string&, std::string_view bytes) -> Status {
                       written = bytes;
                       return {};
                     });
  presentation::Presentation p;
  p.WriteString("boot", "init.startfile", "demo.dsk");
  p.WriteInt("camera", "init.n", 2);
  ASSERT_TRUE(SavePresentationState(p, *pack).has_value());
  EXPECT_FALSE(written.empty());
  for (const std::string s : {"boot", "camera"}) {
    auto entry = pack->GetFileContent("", s + ".cfg");
    ASSERT_TRUE(entry.has_value()) << s;
    EXPECT_EQ(entry->Content, p.GetBytes(s));
  }

  auto failing = NewZipProvider(std::make_shared<filerecord::FileRecord>(), "/q.pak",
                                [](const std::string&, const std::string&,
                                   std::string_view) -> Status { return Fail("disk full"); });
  auto saved = SavePresentationState(p, *failing);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().Message, "disk full");
}

TEST_F(PresentationFilesTest, OutdatedPaletteIsReplacedAndAUsersOwnIsKept) {
  const std::string file = home.Put("gyroquill/settings/default/palette.cfg", "old palette");
  const std::string mine = "init\n  palette\n    mine\n";

  CheckPaletteCfg();  // no outdated digests known: nothing changes
  EXPECT_EQ(Slurp(file), "old palette");

  const std::string outdated = utils::MD5Hex("old palette");
  const std::string_view list[] = {outdated};
  ReplaceOutdatedPalette(list);
  auto embedded = EmbeddedAssets()->Asset("bootsystem/boot/defaults/palette.cfg");
  ASSERT_TRUE(embedded.has_value());
  EXPECT_EQ(Slurp(file), *embedded);

  home.Put("gyroquill/settings/default/palette.cfg", mine);
  ReplaceOutdatedPalette(list);
  EXPECT_EQ(Slurp(file), mine);
}

}  // namespace
}  // namespace gq::files
