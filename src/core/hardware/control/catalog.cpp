/*
 * Shows a file catalogue for a machine slot and returns what was chosen. Each public call builds a
 * settings form, as a manager or a picker, and hands it to Run, which prepares the slot's panel,
 * switches the shared settings over, runs the panel and restores them. A slot keeps its panel and
 * last index between calls in a table behind a mutex, so the next catalogue opens where the last
 * one ended.
 */
#include "core/hardware/control/catalog.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"
#include "utils/scope_exit.h"

namespace gq::control {

namespace {

using namespace std::chrono_literals;

struct SlotCatalog {
  std::shared_ptr<FileCatalog> filepanel;
  // Handed to the panel as its starting position; -1 means there is none yet.
  int64_t lastindex = -1;
};

// Guards only the table; a catalogue runs unlocked.
std::mutex tableLock;
std::array<SlotCatalog, settings::NUMSLOTS> catalogs;

const std::vector<std::string>& HiddenPaths() {
  static const std::vector<std::string> paths = {
      "FILECACHE",           "system",          "fs", "boot", "appleii/media",
      "appleii/cobblestows", "appleii/spectrum"};
  return paths;
}

std::shared_ptr<ControlFiles> FilesOrStop() {
  auto files = GetControlFiles();
  if (!files) throw Abort("no file system installed");
  return files;
}

int SlotIndex(Interpretable& slot) {
  const int64_t index = slot.GetMemIndex();
  // Checked before anything is indexed, since the slot number is used on both the table and the
  // per-slot settings arrays.
  if (index < 0 || index >= settings::NUMSLOTS) settings::AbortBadSlot(index);
  return static_cast<int>(index);
}

// The slot's catalogue, made on first use, set up for the form given.
std::shared_ptr<FileCatalog> Prepare(Interpretable& slot, int index,
                                     const FileCatalogSettings& form) {
  std::shared_ptr<FileCatalog> panel;
  {
    std::lock_guard guard(tableLock);
    panel = catalogs[static_cast<size_t>(index)].filepanel;
  }
  if (!panel) {
    auto factory = GetFileCatalogFactory();
    if (!factory) throw Abort("no file catalogue installed");
    // The factory runs outside the lock, so two callers may both build a panel. The second look at
    // the entry keeps whichever was stored first, and the other is dropped.
    panel = factory();
    std::lock_guard guard(tableLock);
    auto& entry = catalogs[static_cast<size_t>(index)];
    if (entry.filepanel) {
      panel = entry.filepanel;
    } else {
      entry.filepanel = panel;
    }
  }
  // Set on every call, not just the first, because manager and picker share one panel per slot and
  // would otherwise see each other's title, filter and mode.
  panel->Settings = form;
  panel->Path = form.Path;
  panel->Title = form.Title;
  panel->Filter = form.Pattern;
  panel->Int = &slot;
  panel->KeyRepeatStart = 1000ms;
  panel->KeyRepeatInterval = 100ms;
  return panel;
}

CatalogChoice Run(Interpretable& slot, const FileCatalogSettings& form) {
  const int index = SlotIndex(slot);
  auto panel = Prepare(slot, index, form);
  // Fetched before any setting is changed, so an abort here leaves nothing to restore.
  auto files = FilesOrStop();

  // Saved before the panel runs, so that restore can put back these values whatever the panel
  // changes.
  const bool system = files->System();
  const bool project = files->Project();
  const bool eboot = settings::EBOOT.load();

  int64_t start = -1;
  {
    std::lock_guard guard(tableLock);
    start = catalogs[static_cast<size_t>(index)].lastindex;
  }
  CatalogChoice choice;
  {
    // Put back on every way out: a catalogue that fails must not leave Escape dead or the file
    // system in the catalogue's mode for the rest of the run.
    settings::DisableMetaMode[index] = true;
    settings::DisableMouseCursorScroll = true;
    utils::ScopeExit restore([&] {
      settings::DisableMetaMode[index] = false;
      settings::DisableMouseCursorScroll = false;
      files->SetSystem(system);
      files->SetProject(project);
      settings::EBOOT = eboot;
      settings::SlotInterrupt = false;
    });
    // Runs without the table lock, which would otherwise block the other slots for as long as the
    // catalogue is open.
    choice = panel->Do(start);
    std::lock_guard guard(tableLock);
    // Stored even when it is -1, so leaving without a choice also clears the remembered position.
    // If Do throws, the earlier index stays.
    catalogs[static_cast<size_t>(index)].lastindex = choice.Index;
  }

  if (choice.Index != -1) {
    settings::LayerState = 0;
    settings::ActiveState = 0;
  }
  return choice;
}

std::string SingleSlashes(std::string path) {
  // Searches again from the same position, so longer runs collapse too: "a///b" becomes "a//b" and
  // then "a/b". Moving on past the new slash would leave a double one behind.
  for (auto at = path.find("//"); at != std::string::npos; at = path.find("//", at)) {
    path.replace(at, 2, "/");
  }
  return path;
}

}  // namespace

FileCatalogSettings ManagerSettings() {
  auto files = FilesOrStop();
  FileCatalogSettings form;
  form.FilePick = false;
  form.BootstrapDisk = true;
  form.Pattern = files->GetPatternAll();
  form.Title = "File Manager";
  form.DiskExtensions = files->GetExtensionsDisk();
  form.HidePaths = HiddenPaths();
  return form;
}

FileCatalogSettings PickerSettings(const std::vector<std::string>& extensions) {
  auto files = FilesOrStop();
  FileCatalogSettings form;
  form.FilePick = true;
  form.BootstrapDisk = false;
  form.Pattern = files->GetPatternCustom(extensions);
  form.Title = "File Picker";
  form.HidePaths = HiddenPaths();
  return form;
}

// The form is built before Run starts, so a missing file system aborts before the slot number is
// checked.
int64_t CatalogPresent(Interpretable& slot) { return Run(slot, ManagerSettings()).Index; }

std::string CatalogPresentCustomExts(Interpretable& slot,
                                     const std::vector<std::string>& extensions) {
  return SingleSlashes(Run(slot, PickerSettings(extensions)).Path);
}

void ResetCatalogs() {
  std::lock_guard guard(tableLock);
  // A catalogue still running holds its own reference to the panel and survives this, but stores
  // its index in the fresh entry when it ends.
  for (auto& entry : catalogs) entry = SlotCatalog{};
}

}  // namespace gq::control
