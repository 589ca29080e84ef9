/*
 * Runs the manager and picker entry points against a fake catalogue and fake file services, with
 * no real file system behind them. The fixture installs both through the global setters; the fake
 * then records how it was configured at the moment it runs, upsets the shared flags and returns a
 * scripted choice. The tests compare those records and the flags afterwards. Answers and the
 * failure switch are copied when the catalogue is made, on the first call after a reset, so a test
 * sets them before that call.
 */
#include "core/hardware/control/catalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/settings.h"

namespace gq::control {
namespace {

// Keeps the flags in memory and builds patterns that differ by form, so a recorded filter tells
// which pattern call supplied it.
class FakeFiles : public ControlFiles {
 public:
  Result<std::string> ReadBytesViaProvider(const std::string&, const std::string&) override {
    return Fail("unused");
  }
  std::string GetPatternAll() override { return "*.(lgo|dsk)"; }
  std::string GetPatternCustom(const std::vector<std::string>& extensions) override {
    std::string joined;
    // The bar goes only between entries: "png" and "jpg" give "*.(png|jpg)".
    for (const auto& e : extensions) joined += (joined.empty() ? "" : "|") + e;
    return "*.(" + joined + ")";
  }
  std::vector<std::string> GetExtensionsDisk() override { return {"dsk", "po"}; }
  bool System() override { return system; }
  void SetSystem(bool on) override { system = on; }
  bool Project() override { return project; }
  void SetProject(bool on) override { project = on; }

  // Public so that a test can set them before a call and read them after it.
  bool system = false;
  bool project = false;
};

// Notes what it was set up with when it runs, and answers from a script of choices; on each run
// it flips the file-system flags and EBOOT the way a browsing catalogue may.
class FakeCatalog : public FileCatalog {
 public:
  struct Run {
    int64_t Start;
    std::string Title;
    std::string Filter;
    FileCatalogSettings Settings;
    bool MetaDisabled;
    Interpretable* Int;
  };

  explicit FakeCatalog(std::shared_ptr<FakeFiles> files) : files_(std::move(files)) {}

  CatalogChoice Do(int64_t start) override {
    // Recorded before anything is flipped, so the entry shows the state the caller prepared.
    Runs.push_back({start, Title, Filter, Settings, settings::DisableMetaMode[0].load(), Int});
    // The flags are changed before the throw, so a caller that restores them only on a normal
    // return is caught.
    if (Fails) {
      files_->SetSystem(!files_->System());
      settings::EBOOT = !settings::EBOOT.load();
      throw Abort("catalogue failed");
    }
    // The key repeat timing is checked here because it matters while the catalogue is running.
    EXPECT_EQ(KeyRepeatStart.count(), 1000);
    EXPECT_EQ(KeyRepeatInterval.count(), 100);
    files_->SetSystem(!files_->System());
    files_->SetProject(!files_->Project());
    settings::EBOOT = !settings::EBOOT.load();
    // Each run uses up one answer; once the script is empty a default choice is returned.
    CatalogChoice choice = Answers.empty() ? CatalogChoice{} : Answers.front();
    if (!Answers.empty()) Answers.erase(Answers.begin());
    return choice;
  }

  std::vector<Run> Runs;
  std::vector<CatalogChoice> Answers;
  bool Fails = false;

 private:
  std::shared_ptr<FakeFiles> files_;
};

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCatalogs();
    SetControlFiles(files);
    // The factory counts its calls and keeps the newest catalogue, which lets tests prove reuse
    // and read the recorded runs.
    SetFileCatalogFactory([this] {
      ++made;
      catalog = std::make_shared<FakeCatalog>(files);
      catalog->Answers = answers;
      catalog->Fails = fails;
      return catalog;
    });
    settings::EBOOT = false;
    settings::SlotInterrupt = false;
    settings::DisableMetaMode[0] = false;
  }
  // The settings are process-wide, so the layer masks that one test sets are zeroed here for the
  // next.
  void TearDown() override {
    ResetCatalogs();
    SetControlFiles(nullptr);
    SetFileCatalogFactory(nullptr);
    settings::LayerState = 0;
    settings::ActiveState = 0;
  }

  std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
  std::shared_ptr<FakeCatalog> catalog;
  std::vector<CatalogChoice> answers;
  bool fails = false;
  int made = 0;
  interfaces::StubInterpretable slot;
};

// Both forms are expected to hide the same paths, and the comparison is sensitive to their order.
const std::vector<std::string> kHidden = {
    "FILECACHE",           "system",          "fs", "boot", "appleii/media",
    "appleii/cobblestows", "appleii/spectrum"};

// Manager, picker, manager again: the third run would expose any picker setting left behind in the
// shared catalogue.
TEST_F(CatalogTest, ManagerAndPickerEachRunWithTheirOwnSettings) {
  answers = {{2, "/a.lgo", {}}, {-1, "", {}}, {-1, "", {}}};
  EXPECT_EQ(CatalogPresent(slot), 2);
  CatalogPresentCustomExts(slot, {"png", "jpg"});
  CatalogPresent(slot);
  ASSERT_EQ(made, 1);  // one catalogue for the slot, reused
  ASSERT_EQ(catalog->Runs.size(), 3u);

  // Runs 0 and 2 are the manager's, before and after the picker.
  for (size_t i : {0u, 2u}) {
    const auto& run = catalog->Runs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(run.Title, "File Manager");
    EXPECT_EQ(run.Filter, "*.(lgo|dsk)");
    EXPECT_EQ(run.Int, &slot);
    EXPECT_FALSE(run.Settings.FilePick);
    EXPECT_TRUE(run.Settings.BootstrapDisk);
    EXPECT_FALSE(run.Settings.InsertDisk);
    EXPECT_EQ(run.Settings.TargetDisk, 0);
    EXPECT_EQ(run.Settings.Title, "File Manager");
    EXPECT_EQ(run.Settings.Path, "");
    EXPECT_EQ(run.Settings.DiskExtensions, (std::vector<std::string>{"dsk", "po"}));
    EXPECT_EQ(run.Settings.HidePaths, kHidden);
  }
  // The picker opened after the manager shows the picker's title and pattern.
  const auto& pick = catalog->Runs[1];
  EXPECT_EQ(pick.Title, "File Picker");
  EXPECT_EQ(pick.Filter, "*.(png|jpg)");
  EXPECT_TRUE(pick.Settings.FilePick);
  EXPECT_FALSE(pick.Settings.BootstrapDisk);
  EXPECT_EQ(pick.Settings.Pattern, "*.(png|jpg)");
  EXPECT_TRUE(pick.Settings.DiskExtensions.empty());
  EXPECT_EQ(pick.Settings.HidePaths, kHidden);
}

// The last index is shared by both forms: the manager's 3 is where the picker opens, and the
// picker's 5 is where the manager opens. The cancelled run gives -1, which becomes the next start.
TEST_F(CatalogTest, OpensAtTheEntryLastChosen) {
  answers = {{3, "", {}}, {5, "/x//y.png", {}}, {-1, "", Error{"cancelled"}}, {-1, "", {}}};
  CatalogPresent(slot);
  EXPECT_EQ(CatalogPresentCustomExts(slot, {"png"}), "/x/y.png");
  EXPECT_EQ(CatalogPresent(slot), -1);
  CatalogPresent(slot);
  std::vector<int64_t> starts;
  for (const auto& run : catalog->Runs) starts.push_back(run.Start);
  EXPECT_EQ(starts, (std::vector<int64_t>{-1, 3, 5, -1}));
}

// The saved flags must come back whatever the choice. The layer masks start at 1 and differ by
// outcome: index -1 leaves them alone, index 4 clears them to 0.
TEST_F(CatalogTest, RunRestoresFlagsAndClearsInterrupt) {
  struct Case {
    int64_t index;
    uint64_t layerAfter;
  };
  for (const Case& c : {Case{-1, 0b1}, Case{4, 0}}) {
    SCOPED_TRACE(c.index);
    // Drops the catalogue of the previous case, so that the next call makes one with the new
    // answer.
    ResetCatalogs();
    answers = {{c.index, "", {}}};
    // The two flags start with opposite values, so putting both back to one fixed value would
    // fail.
    files->system = true;
    files->project = false;
    settings::EBOOT = true;
    settings::SlotInterrupt = true;
    settings::LayerState = 0b1;
    settings::ActiveState = 0b1;
    CatalogPresent(slot);
    EXPECT_TRUE(catalog->Runs.back().MetaDisabled);
    EXPECT_FALSE(settings::DisableMetaMode[0].load());
    EXPECT_TRUE(files->system);
    EXPECT_FALSE(files->project);
    EXPECT_TRUE(settings::EBOOT.load());
    EXPECT_FALSE(settings::SlotInterrupt.load());
    EXPECT_EQ(settings::LayerState.load(), c.layerAfter);
    EXPECT_EQ(settings::ActiveState.load(), c.layerAfter);
  }
}

// The exception has to reach the caller, yet the flags are restored and the interrupt is cleared
// on the way out.
TEST_F(CatalogTest, FailedRunStillRestoresFlags) {
  fails = true;
  files->system = true;
  files->project = false;
  settings::EBOOT = true;
  settings::SlotInterrupt = true;
  EXPECT_THROW(CatalogPresent(slot), Abort);
  EXPECT_TRUE(catalog->Runs.back().MetaDisabled);
  EXPECT_FALSE(settings::DisableMetaMode[0].load());
  EXPECT_TRUE(files->system);
  EXPECT_FALSE(files->project);
  EXPECT_TRUE(settings::EBOOT.load());
  EXPECT_FALSE(settings::SlotInterrupt.load());
}

// Three slashes are the telling case: replacing each "//" once would turn "/a///b" into "/a//b",
// so the result must be reduced until no pair is left.
TEST_F(CatalogTest, PathSlashesAreSingled) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"/a/b.png", "/a/b.png"}, {"//a//b.png", "/a/b.png"}, {"/a///b", "/a/b"}};
  for (const auto& [got, want] : cases) {
    answers = {{1, got, {}}};
    ResetCatalogs();
    EXPECT_EQ(CatalogPresentCustomExts(slot, {"png"}), want) << got;
  }
}

}  // namespace
}  // namespace gq::control
