#pragma once
// The file catalogue: one folder of the path space at a time as the lines of a read-only editor
// (line i is entry i; columns 0 to 49 hold the list, 50 to 99 the information panel), with type-
// ahead, the mouse, a held-key repeat, file clipboard operations and launching.
//
// Threads: Do runs on the slot's thread. Each listing cycle starts a repeat thread that hands
// repeated keys to the run loop through the key buffer, so keys are handled and the screen drawn
// on the slot's thread alone; the repeat thread is stopped and joined when its cycle ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/editor/core_edit.h"
#include "core/errors/error.h"
#include "filerecord/filerecord.h"
#include "files/filetypes.h"
#include "files/provider.h"

namespace gq::patterndeck::tracker {
class Trackable;
}
namespace gq::types {
class WideTextBuffer;
}

namespace gq::editor {

// What the catalogue asks of the program around it. Each has an inert default.
struct CatalogServices {
  // Registers a loaded song under a name (the Logo music store); by default nothing is stored.
  std::function<Status(const std::string& name,
                       std::shared_ptr<patterndeck::tracker::Trackable> song)>
      AddMusic;
  // Opens the file (an absolute path) in the slot language's editor and returns once the editor
  // closes; by default there is none.
  std::function<Status(Interpretable& slot, const std::string& path)> EditFile;
};
void SetCatalogServices(CatalogServices services);
CatalogServices GetCatalogServices();

class FileCatalog : public control::FileCatalog, public CoreEditListener {
 public:
  using Clock = std::chrono::steady_clock;

  control::CatalogChoice Do(int64_t gotoline) override;

  // ---- Listener ----
  void OnEditorBegin(control::CoreEdit&) override {}
  void OnEditorChange(control::CoreEdit&) override {}
  void OnEditorExit(control::CoreEdit&) override {}
  bool OnEditorKeypress(control::CoreEdit& e, uint32_t key) override;
  void OnEditorMove(control::CoreEdit& e) override;
  void OnMouseClick(control::CoreEdit& e, bool left, bool right) override;
  void OnMouseMove(control::CoreEdit& e, int64_t x, int64_t y) override;

  std::pair<uint32_t, bool> GetRepeatKey();
  void StartScreen();
  void EndScreen();

  // ---- Panel and pop-ups ----
  void CheckSelectionThumb(int64_t line);
  void ShowInfoGraphicAndText(const std::string& cover, const std::string& filename,
                              const std::string& title, const std::string& desc,
                              const std::vector<std::string>& creators);
  void InfoPopup(control::CoreEdit& e, const std::string& title, const std::string& message);
  void InfoPopupLong(control::CoreEdit& e, const std::string& title, const std::string& message) {
    InfoPopup(e, title, message);
  }
  bool YesNoPopup(control::CoreEdit& e, const std::string& title, const std::string& message);
  std::string InputPopup(control::CoreEdit& e, const std::string& title,
                         const std::string& message);

  // ---- Operations ----
  void SetupDiskPicker();
  void Exit(control::CoreEdit& e);
  void Copy(control::CoreEdit& e);
  void Cut(control::CoreEdit& e);
  // The selected file's record for the copy or cut list, named as the list keeps it; none, with
  // a pop-up under the title, when it cannot be read.
  std::optional<filerecord::FileRecord> ReadForList(control::CoreEdit& e, const files::FileDef& rec,
                                                    const std::string& folder,
                                                    const std::string& title);
  void Paste(control::CoreEdit& e);
  void Delete(control::CoreEdit& e);
  void RenameFile(control::CoreEdit& e);
  void NewFolder(control::CoreEdit& e);
  void BrowseDisk(control::CoreEdit& e);
  void EditFile(control::CoreEdit& e);
  void ViewFile(control::CoreEdit& e);
  void Help(control::CoreEdit& e);

  // ---- Drives, reboot and packs ----
  void GetVolumes(control::CoreEdit& e);
  void ToggleDrive(control::CoreEdit& e);
  void ToggleWP1(control::CoreEdit& e);
  void EjectSP(control::CoreEdit& e);
  void Swap(control::CoreEdit& e);
  // Mounts the selected disk image in the selected drive (its files then at /disk0/ or
  // /disk1/) and shows the drives; ejects the selected drive's disk.
  void Disk1(control::CoreEdit& e);
  void EjectDisk1(control::CoreEdit& e);
  void SaveDisk1(control::CoreEdit&) {}
  void SaveDisk2(control::CoreEdit&) {}
  void Reboot(control::CoreEdit& e);
  void RebootKelmode(control::CoreEdit& e);
  void CreateKelafile(control::CoreEdit& e);

  // ---- State ----
  std::unique_ptr<CoreEdit> edit;
  std::vector<files::FileDef> recs;
  std::vector<files::FileDef> frecs;
  int64_t selected = -1;
  std::atomic<uint32_t> RepeatKey{0};
  // The repeat thread reads the key's times while the run loop sets them.
  std::mutex RepeatMu;
  Clock::time_point KeyDown{};
  Clock::time_point LastRepeat{};
  bool skipReload = false;
  int64_t lastLine = 0;
  int64_t lastVoffset = 0;
  Clock::time_point lastTime{};
  RuneString searchTerm;
  std::map<std::string, filerecord::FileRecord> CopyList;
  std::map<std::string, filerecord::FileRecord> CutList;
  std::string DelTarget;
  int64_t SelectedDrive = 0;
  // The drive the SmartPort volume was mounted in; -1 for none.
  int64_t SmartPortDrive = -1;

  // The clock of type-ahead and key repeat, and the waits of pop-ups and pastes; tests shorten
  // them.
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };
  std::chrono::milliseconds PopupHold{2000};
  std::chrono::milliseconds PastePause{50};
  std::chrono::milliseconds KelmodePause{50};

  // Texts of the last pop-ups shown, newest last (title, message); the last kShownKept only.
  static constexpr size_t kShownKept = 64;
  std::vector<std::pair<std::string, std::string>> Shown;

 private:
  enum class Acted { Continue, Return };
  Acted ActOnSelection(control::CatalogChoice& out);
  Acted DialectLaunch(const files::FileDef& rec, const files::FileMeta& meta,
                      control::CatalogChoice& out);
  Status ReadListing();
  void BuildEditor(int64_t& restoreLine, int64_t& restoreVoffset);
  void ExitRestore();
  void EndCycle(control::CoreEdit& e);
  void Wait(std::chrono::milliseconds d);
  bool HasSelected(const control::CoreEdit& e) const;
  const files::FileDef& SelectedRec(const control::CoreEdit& e) const;
  std::string FolderText() const;
  std::string EntryPath(const std::string& name) const;
  std::string EntryFilePath(const files::FileDef& rec) const;
  std::string FreeName(const std::string& name) const;
  void StepLine(bool up);
  bool FindPrefix(const RuneString& term);
  void Note(const std::string& title, const std::string& message);

  std::atomic<bool> running_{false};
  std::jthread repeater_;
  files::Listing lastListing_;
  bool gotListing_ = false;
};

std::shared_ptr<FileCatalog> NewFileCatalog();
// Installs NewFileCatalog as the machine services' catalogue factory.
void InstallFileCatalogFactory();

// Pack from the volumes slot 0 booted from (see the .cpp); returns the pack path.
Result<std::string> CreateKelafileFromState(Interpretable& slot, const std::string& target);

// ---- Text helpers ----

// str padded with spaces to l bytes, or cut to at most l bytes at a character boundary and then
// padded.
std::string Pad(std::string_view str, size_t l);
bool inList(std::string_view s, const std::vector<std::string>& list);
// One listing line (colour codes, name, type, size, CR LF).
std::string ListingLine(const files::FileDef& rec, bool highContrast);
// The whole listing: the entries, a blank line and the count line.
std::string ListingText(const std::vector<files::FileDef>& recs, bool highContrast);
// Greedy word wrap at byte widths.
std::vector<std::string> wrap(std::string_view text, int64_t lineWidth);

struct GQPInfo {
  std::string desc;
  std::vector<std::string> creators;
  Status err;
};
// The description and creators of a project's main Logo file.
GQPInfo extractGQPInfo(const std::string& snapPath, const std::string& title);
// The same over the file's text.
GQPInfo ParseGQPInfo(std::string_view content);
// Writes msg wrapped from row sl in columns offs..offs+max; the row after the last line.
int64_t txtOut(int64_t offs, int64_t max, int64_t sl, types::WideTextBuffer& txt,
               const std::string& msg, bool nocenter);
// The help text of the catalogue's keys.
std::string HelpText();

}  // namespace gq::editor
