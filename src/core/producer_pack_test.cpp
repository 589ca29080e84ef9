#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/producer.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "core/vm.h"
#include "files/kelcontainer.h"
#include "files/overlays.h"
#include "files/provider.h"
#include "files/testing/testutil.h"
#include "log/log.h"
#include "presentation/presentation.h"

namespace gq::core {
namespace {

using testsupport::TestInterpreter;

// Collects the verbose output while alive.
class VerboseCapture {
 public:
  VerboseCapture() {
    settings::Verbose = true;
    log::SetVerboseSink([this](std::string_view text) {
      std::lock_guard lock(mu_);
      text_ += text;
    });
  }
  ~VerboseCapture() {
    log::SetVerboseSink(nullptr);
    settings::Verbose = false;
  }
  std::string Text() const {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

class PackBootTest : public testsupport::ProducerTest {
 protected:
  void SetUp() override {
    ProducerTest::SetUp();
    // Overlays outlive a test, so every pack gets a folder of its own.
    static std::atomic<int> counter{0};
    folder = "pk" + std::to_string(++counter);
    path = "/" + folder + "/demo.pak";
    std::filesystem::create_directories(Guest(folder));
    settings::VMLaunch[0].Set(nullptr);
    settings::ResetState[0].Set(nullptr);
    settings::SlotRestart = false;
    settings::IsPakBoot = false;
    settings::Pakfile[0].Set("");
    settings::SpecName[0].Set("before");
    settings::SpecFile[0].Set("apple2e-en.yaml");
    settings::PureBootSmartVolume[0].Set("smart.po");
    settings::MusicTrack[0].Set("before.ogg");
    settings::BackdropFile[0].Set("before.png");
  }
  void TearDown() override {
    log::SetVerboseSink(nullptr);
    ProducerTest::TearDown();
  }

  // Writes the pack with one boot file into the user's folder, replaces or adds section files,
  // and shows the pack's entries at its path as the catalogue does once it is opened.
  std::shared_ptr<files::KelContainer> PutPack(
      const std::string& start, const std::map<std::string, std::string>& sections = {},
      bool mount = true) {
    filerecord::FileRecord boot;
    boot.FileName = start.empty() ? "demo.lgo" : start;
    boot.Content = "content";
    auto made = files::NewKelContainerFromFile({boot}, path, "apple2e-en");
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().Message);
    if (!made) return nullptr;
    for (const auto& [name, text] : sections) {
      EXPECT_TRUE((*made)->SetFileContent("", name, text).has_value()) << name;
    }
    if (mount) files::AddMapping(folder + "/demo.pak", "", *made);
    return *made;
  }

  std::string folder;
  std::string path;
};

#define ASSERT_OK(status)                              \
  do {                                                 \
    const auto s_ = (status);                          \
    ASSERT_TRUE(s_.has_value()) << s_.error().Message; \
  } while (0)

// A boot section naming the start file and, when given, the profile.
std::string BootSection(const std::string& start, const std::string& profile = "") {
  presentation::Presentation state;
  state.WriteString("boot", "init.startfile", start);
  if (!profile.empty()) state.WriteString("boot", "init.profile", profile);
  return state.GetBytes("boot");
}

struct LaunchCase {
  std::string start;
  // The pending launch record CommandResetOverride stores, or the restart record.
  std::optional<std::string> launchDialect, launchCommand;
  std::optional<std::string> resetDialect, resetCommand;
  bool restart = true;
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.start; }

// A test name from the start file name.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.start.empty() ? "empty" : info.param.start;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class PackLaunchTest : public PackBootTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(PackLaunchTest, StartFileTypeChoosesTheLaunch) {
  const LaunchCase& c = GetParam();
  PutPack(c.start, {{"boot.cfg", BootSection(c.start)}});
  VerboseCapture out;
  ASSERT_OK(p->BootStrap(path));

  const auto launch = settings::VMLaunch[0].Get();
  if (c.launchCommand) {
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->Dialect, *c.launchDialect);
    EXPECT_EQ(launch->RunCommand, *c.launchCommand);
    EXPECT_EQ(launch->WorkingDir, path + "/");
  } else {
    EXPECT_FALSE(launch) << launch->RunCommand;
  }
  const auto reset = settings::ResetState[0].Get();
  if (c.resetCommand) {
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->Dialect, *c.resetDialect);
    EXPECT_EQ(reset->Command, *c.resetCommand);
    EXPECT_EQ(reset->WorkDir, path);
    EXPECT_FALSE(reset->IsControl);
    EXPECT_NE(out.Text().find("Launching command: " + *c.resetCommand + "\n"), std::string::npos);
    EXPECT_NE(out.Text().find("Requesting controlled restart of slot 0\n"), std::string::npos);
    const auto e = scope.Services->LastInterpreter();
    ASSERT_TRUE(e);
    for (const std::string& call : std::vector<std::string>{
             "Halt", "Halt6502 0", "Bootstrap logo silent", "SetWorkDir " + path}) {
      EXPECT_TRUE(e->Called(call)) << call;
    }
  } else {
    EXPECT_FALSE(reset);
  }
  EXPECT_EQ(settings::SlotRestart.load(), c.restart);
  ASSERT_TRUE(p->GetVM(0));
  EXPECT_TRUE(p->GetVM(0)->IsDying());
  EXPECT_NE(out.Text().find("BOOTSTRAP for " + path + "\n"), std::string::npos) << out.Text();
  EXPECT_NE(out.Text().find("Starting " + c.start + "\n"), std::string::npos) << out.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, PackLaunchTest,
                         ::testing::Values(
                             // A Logo file is loaded, not run as a procedure.
                             LaunchCase{"demo.lgo", "logo", "LOAD \"demo.lgo", {}, {}},
                             LaunchCase{"my demo.lgo", "logo", "LOAD |my demo.lgo|", {}, {}},
                             LaunchCase{"notes.txt", {}, {}, "logo", "editfile |notes.txt|"},
                             LaunchCase{"title.png", "fp", "PRINT CHR$(4);\"BRUN title\"", {}, {}},
                             LaunchCase{
                                 "my title.png", "fp", "PRINT CHR$(4);\"BRUN my title\"", {}, {}},
                             LaunchCase{"song.xyz", {}, {}, {}, {}, false}),
                         CaseName<LaunchCase>);

// A second boot before the reboot service has rebuilt the slot meets the stopped machine.
TEST_F(PackBootTest, SecondBootBeforeTheRestartStillLaunches) {
  PutPack("demo.lgo", {{"boot.cfg", BootSection("demo.lgo")}});
  ASSERT_OK(p->BootStrap(path));
  settings::VMLaunch[0].Set(nullptr);
  ASSERT_OK(p->BootStrap(path));
  const auto launch = settings::VMLaunch[0].Get();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->RunCommand, "LOAD \"demo.lgo");
}

struct RefusedCase {
  std::string start;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.start; }

class PackRefusedTest : public PackBootTest, public ::testing::WithParamInterface<RefusedCase> {};

// A start file that cannot be launched safely is refused before anything is stopped or written.
TEST_P(PackRefusedTest, RefusedStartFileStopsAndChangesNothing) {
  const RefusedCase& c = GetParam();
  auto e = std::make_shared<TestInterpreter>(ram);
  auto vm = PlaceBareVM(e);
  PutPack("x.lgo",
          {{"boot.cfg", c.start.empty() ? "init\n  profile\n    apple3\n" : BootSection(c.start)}});

  auto booted = p->BootStrap(path);
  ASSERT_FALSE(booted.has_value());
  if (!c.error.empty()) {
    EXPECT_EQ(booted.error().Message, c.error);
  } else {
    // The refusal names the text that could not be passed on.
    EXPECT_NE(booted.error().Message.find(c.start.substr(0, c.start.rfind('.'))), std::string::npos)
        << booted.error().Message;
  }

  // A bare slot that is stopped leaves the table; this one is still there.
  EXPECT_EQ(p->GetVM(0), vm);
  EXPECT_TRUE(e->Calls().empty()) << e->Calls().front();
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "smart.po");
  EXPECT_EQ(settings::SpecName[0].Get(), "before");
  EXPECT_FALSE(settings::VMLaunch[0].Get());
  EXPECT_FALSE(settings::ResetState[0].Get());
  EXPECT_FALSE(settings::SlotRestart.load());
  EXPECT_FALSE(settings::IsPakBoot.load());
  EXPECT_FALSE(p->GetPState(0));
  EXPECT_TRUE(p->PendingControlPrograms().second.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackRefusedTest,
    ::testing::Values(RefusedCase{"", "Invalid Cobblestow"},
                      RefusedCase{"a\"b.png", ""},      // breaks out of the BRUN string
                      RefusedCase{"x|y.lgo", ""},       // breaks out of the Logo word
                      RefusedCase{"my|notes.txt", ""},  // breaks out of the launcher's bars
                      RefusedCase{"../up.lgo", ""}, RefusedCase{"bad\x01.lgo", ""}),
    CaseName<RefusedCase>);

// A pack that nothing has opened yet is shown at its path by the boot itself, so its sections
// are found.
TEST_F(PackBootTest, PackNotYetOpenedIsShownAtItsPath) {
  PutPack("demo.lgo", {{"boot.cfg", BootSection("demo.lgo", "apple2-plus")}}, /*mount=*/false);
  ASSERT_FALSE(files::hasOverlay(path).has_value());
  ASSERT_OK(p->BootStrap(path));
  const auto over = files::hasOverlay(path);
  ASSERT_TRUE(over.has_value());
  EXPECT_TRUE(over->Rest.empty());
  EXPECT_EQ(settings::SpecFile[0].Get(), "apple2-plus.yaml");
  const auto launch = settings::VMLaunch[0].Get();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->RunCommand, "LOAD \"demo.lgo");
}

// A pack file replaced on disk since it was booted is read again: its overlay is dropped and the
// new one shown, so the next boot launches the new start file.
TEST_F(PackBootTest, ReplacedPackIsReadAgain) {
  PutPack("demo.lgo", {{"boot.cfg", BootSection("demo.lgo")}}, /*mount=*/false);
  ASSERT_OK(p->BootStrap(path));
  ASSERT_EQ(settings::VMLaunch[0].Get()->RunCommand, "LOAD \"demo.lgo");
  const auto first = files::hasOverlay(path)->Provider;

  PutPack("other.lgo", {{"boot.cfg", BootSection("other.lgo")}}, /*mount=*/false);
  settings::VMLaunch[0].Set(nullptr);
  ASSERT_OK(p->BootStrap(path));
  const auto launch = settings::VMLaunch[0].Get();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->RunCommand, "LOAD \"other.lgo");
  EXPECT_NE(files::hasOverlay(path)->Provider, first);

  // An unchanged pack keeps its overlay.
  const auto second = files::hasOverlay(path)->Provider;
  ASSERT_OK(p->BootStrap(path));
  EXPECT_EQ(files::hasOverlay(path)->Provider, second);
}

// A ".pak" that is not an archive is refused and left exactly as it was.
TEST_F(PackBootTest, PackThatIsNotAnArchiveIsRefusedUntouched) {
  const std::string file = Guest(folder + "/demo.pak");
  { std::ofstream(file, std::ios::binary) << "half a download"; }
  auto e = std::make_shared<TestInterpreter>(ram);
  auto vm = PlaceBareVM(e);
  EXPECT_FALSE(p->BootStrap(path).has_value());
  EXPECT_EQ(files::testsupport::Slurp(file), "half a download");
  EXPECT_FALSE(files::hasOverlay(path).has_value());
  EXPECT_EQ(p->GetVM(0), vm);
  EXPECT_FALSE(settings::IsPakBoot.load());
}

TEST_F(PackBootTest, UnreadablePackIsReturnedAndChangesNothing) {
  auto e = std::make_shared<TestInterpreter>(ram);
  auto vm = PlaceBareVM(e);
  auto booted = p->BootStrap("/" + folder + "/missing.pak");
  ASSERT_FALSE(booted.has_value());
  EXPECT_EQ(booted.error().Message, "File Not Found");
  EXPECT_EQ(p->GetVM(0), vm);
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "smart.po");
  EXPECT_FALSE(settings::IsPakBoot.load());
}

// With no launch for its start file a pack still brings its profile, state, control programs,
// music and backdrop; pack-relative sources are placed under the pack.
TEST_F(PackBootTest, UnknownStartFileStillTakesProfileStateControlsMusicAndBackdrop) {
  PutPack("readme.xyz", {{"boot.cfg", BootSection("readme.xyz")},
                         {"control.cfg", "init\n  controlprograms\n    \"control,control2\"\n"},
                         {"audio.cfg",
                          "init\n  music\n    source\n      m.ogg\n    leadin\n      5\n"
                          "    fadein\n      2\n"},
                         {"video.cfg",
                          "init\n  backdrop\n    source\n      sky.png\n    opacity\n      0.5\n"
                          "    zoom\n      8\n    zrat\n      0.25\n    camtrack\n      1\n"}});
  PlaceBareVM(std::make_shared<TestInterpreter>(ram));
  ASSERT_OK(p->BootStrap(path));

  // A bare slot that is stopped leaves the table.
  EXPECT_FALSE(p->GetVM(0));
  EXPECT_FALSE(settings::SlotRestart.load());
  EXPECT_EQ(settings::SpecName[0].Get(), "apple2e-en");
  EXPECT_EQ(settings::SpecFile[0].Get(), "apple2e-en.yaml");
  EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), "");
  EXPECT_EQ(settings::MusicTrack[0].Get(), folder + "/demo.pak/m.ogg");
  EXPECT_EQ(settings::MusicLeadin[0].load(), 5);
  EXPECT_EQ(settings::MusicFadein[0].load(), 2);
  EXPECT_EQ(settings::BackdropFile[0].Get(), folder + "/demo.pak/sky.png");
  EXPECT_EQ(settings::BackdropOpacity.load(), 0.5);
  EXPECT_EQ(settings::BackdropZoom.load(), 8);
  EXPECT_EQ(settings::BackdropZoomRatio.load(), 0.25);
  EXPECT_TRUE(settings::BackdropTrack.load());
  EXPECT_TRUE(settings::IsPakBoot.load());
  EXPECT_EQ(settings::Pakfile[0].Get(), path);

  auto state = std::dynamic_pointer_cast<presentation::Presentation>(p->GetPState(0));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->ReadString("audio", "init.music.source").value_or(""), "m.ogg");
  EXPECT_EQ(p->GetPresentationSource(0), path);
  const auto [pending_path, pending] = p->PendingControlPrograms();
  EXPECT_EQ(pending_path, path);
  EXPECT_EQ(pending, (std::vector<std::string>{"control", "control2"}));
}

TEST_F(PackBootTest, ProfileAndAbsoluteSourcesAreTakenAsTheyAre) {
  PutPack("readme.xyz", {{"boot.cfg", BootSection("readme.xyz", "apple2-plus")},
                         {"video.cfg", "init\n  backdrop\n    source\n      /boot/sky.png\n"}});
  PlaceBareVM(std::make_shared<TestInterpreter>(ram));
  ASSERT_OK(p->BootStrap(path));
  EXPECT_EQ(settings::SpecName[0].Get(), "apple2-plus");
  EXPECT_EQ(settings::SpecFile[0].Get(), "apple2-plus.yaml");
  EXPECT_EQ(settings::BackdropFile[0].Get(), "/boot/sky.png");
  EXPECT_EQ(settings::BackdropOpacity.load(), 1);
  EXPECT_EQ(settings::BackdropZoom.load(), 16);
  // No music source: the music settings stay.
  EXPECT_EQ(settings::MusicTrack[0].Get(), "before.ogg");
}

// With one slot there is no slot for a control program: the pending list is consumed unstarted.
TEST_F(PackBootTest, PendingControlProgramsAreConsumedWithoutASlotForThem) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "control.apl present" : "no program file");
    std::map<std::string, std::string> sections = {
        {"boot.cfg", BootSection("readme.xyz")},
        {"control.cfg", "init\n  controlprograms\n    \"control,control2\"\n"}};
    if (present) sections["control.apl"] = "10 PRINT 1";
    PutPack("readme.xyz", sections);
    PlaceBareVM(std::make_shared<TestInterpreter>(ram));
    ASSERT_OK(p->BootStrap(path));
    settings::SlotRestart = false;

    p->StartPendingControlPrograms();
    const auto [pending_path, pending] = p->PendingControlPrograms();
    EXPECT_EQ(pending_path, "");
    EXPECT_TRUE(pending.empty());
    EXPECT_FALSE(settings::VMLaunch[0].Get());
    EXPECT_FALSE(settings::SlotRestart.load());
  }
}

TEST_F(PackBootTest, PresentationStateAccessors) {
  auto first = std::make_shared<presentation::Presentation>();
  p->SetPState(0, first, "/a.pak");
  p->SetPresentationSource(0, "/b.pak");
  EXPECT_EQ(p->GetPState(0), first);
  EXPECT_EQ(p->GetPresentationSource(0), "/b.pak");

  p->ClearPState(0);
  EXPECT_EQ(p->GetPState(0), nullptr);
  EXPECT_EQ(p->GetPresentationSource(0), "/b.pak");

  // Slot numbers outside the table change and answer nothing.
  p->SetPState(1, first, "/c.pak");
  p->SetPresentationSource(-1, "/c.pak");
  EXPECT_EQ(p->GetPState(1), nullptr);
  EXPECT_EQ(p->GetPresentationSource(1), "");
  EXPECT_EQ(p->GetPresentationSource(0), "/b.pak");
}

struct PilotrigCase {
  std::string name;
  void (Producer::*op)();
  std::vector<std::string> calls;
  std::string printed;
};

TEST_F(PackBootTest, PilotrigOperationsActOnlyOnPilotrigs) {
  const PilotrigCase cases[] = {
      {"pause", &Producer::PausePilotrigs, {"StopTheWorld"}, "Stop slot 0\n"},
      {"resume", &Producer::ResumePilotrigs, {"ResumeTheWorld"}, "Resume slot 0\n"},
      {"start",
       &Producer::StartPilotrigs,
       {"SetDisabled false", "ResumeTheWorld"},
       ">>> Resuming control program in slot 0\n"},
  };
  for (const auto& c : cases) {
    for (const bool pilotrig : {false, true}) {
      SCOPED_TRACE(c.name + (pilotrig ? " pilotrig" : " plain"));
      auto e = std::make_shared<TestInterpreter>(ram);
      e->pilotrig_ = pilotrig;
      PlaceBareVM(e);
      e->ClearCalls();
      VerboseCapture out;
      ((*p).*c.op)();
      EXPECT_EQ(e->Calls(), pilotrig ? c.calls : std::vector<std::string>{});
      EXPECT_EQ(out.Text(), pilotrig ? c.printed : "");
    }
  }
}

TEST_F(PackBootTest, StopPilotrigsStopsOnlyAPilotrigMachine) {
  for (const bool pilotrig : {false, true}) {
    SCOPED_TRACE(pilotrig ? "pilotrig" : "plain");
    auto e = std::make_shared<TestInterpreter>(ram);
    e->pilotrig_ = pilotrig;
    auto vm = PlaceBareVM(e);
    p->StopPilotrigs();
    // A bare slot that is stopped leaves the table.
    EXPECT_EQ(p->GetVM(0), pilotrig ? nullptr : vm);
  }
  // No machine at all: nothing to do.
  p->StopPilotrigs();
  p->PausePilotrigs();
  p->StartPendingControlPrograms();
}

}  // namespace
}  // namespace gq::core
