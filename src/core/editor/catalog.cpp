// The catalogue's listing cycles, keys, mouse and launching.

#include "core/editor/catalog.h"
#include "core/editor/catalog_internal.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "commandtext/command_text.h"
#include "core/editor/viewer.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/records.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "core/types/screen/wide_text_buffer.h"
#include "files/listing.h"
#include "files/overlays.h"
#include "files/pathspace.h"
#include "files/users.h"
#include "files/zip_provider.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"
#include "utils/accents.h"
#include "utils/escapes.h"
#include "utils/scope_exit.h"
#include "utils/strings.h"

namespace gq::editor {

namespace {

using namespace catalog_detail;

using files::FileDef;
using files::FileType;

constexpr uint32_t kReturn = 13, kSelect = 58150, kEscape = 27, kBack = 58151;
constexpr uint32_t kInterrupt = 57448;  // Ctrl+Shift+grave accent
// OnEditorKeypress stores the repeat code in RepeatKey when a held code comes in and clears it on
// release; the thread started in Do queues it for as long as it is set.
constexpr uint32_t kUpHeld = 58144, kDownHeld = 58145, kUpReleased = 58152, kDownReleased = 58153,
                   kUpRepeat = 58154, kDownRepeat = 58155;

std::mutex servicesLock;
CatalogServices services;

}  // namespace

void SetCatalogServices(CatalogServices s) {
  std::lock_guard lock(servicesLock);
  services = std::move(s);
}

// Returns a copy, so callers use the services without holding the lock.
CatalogServices GetCatalogServices() {
  std::lock_guard lock(servicesLock);
  return services;
}

// ---- Text helpers ----

std::string Pad(std::string_view str, size_t l) {
  // The result is exactly l bytes long, not l characters. With l at 3, "ab" followed by a two-byte
  // letter is cut back to "ab" and filled up with one space.
  if (str.size() > l) {
    size_t cut = l;
    // Back up over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(str[cut]) & 0xC0) == 0x80) --cut;
    str = str.substr(0, cut);
  }
  std::string out(str);
  out.resize(l, ' ');
  return out;
}

bool inList(std::string_view s, const std::vector<std::string>& list) {
  const std::string low = utils::Lower(s);
  return std::ranges::any_of(list, [&](const std::string& e) { return utils::Lower(e) == low; });
}

// One record gives one line, in the order of recs. HasSelected, SelectedRec and FindPrefix depend
// on that, as they use a line number as an index into recs.
std::string ListingLine(const FileDef& rec, bool highContrast) {
  const bool deck = rec.Name.ends_with(".gqp");
  std::string out;
  RuneString codes;
  // These are the colour codes the editor decodes: 0xE114 is 57620, background 4, and the second
  // one picks foreground 14 for a deck, 13 for a folder and 15 for a file.
  codes.Runes.push_back(0xE114);
  codes.Runes.push_back(deck ? 0xE10E : IsFolder(rec) ? 0xE10D : 0xE10F);
  out += codes.String();
  const std::string name = deck ? ReplaceAll(rec.Name, ".gqp", "") : rec.Name;
  out += Pad(utils::tform(name), highContrast ? 40 : 20);
  out += ' ';
  const std::string type = deck ? "gqp" : IsFolder(rec) ? "dir" : rec.Extension;
  out += Pad(type + " ", 4);
  out += Pad(std::to_string(rec.Size), 10);
  out += "\r\n";
  return out;
}

std::string ListingText(const std::vector<FileDef>& recs, bool highContrast) {
  std::string out;
  out.reserve(recs.size() * 44 + 32);
  int64_t count = 0;
  for (const auto& r : recs) {
    out += ListingLine(r, highContrast);
    if (r.Name != "..") ++count;
  }
  // The last two lines have no record behind them, so HasSelected turns them down.
  out += " \r\n";
  out += std::to_string(count) + " file(s)";
  return out;
}

// ---- Catalogue ----

std::shared_ptr<FileCatalog> NewFileCatalog() { return std::make_shared<FileCatalog>(); }

void InstallFileCatalogFactory() {
  control::SetFileCatalogFactory(
      []() -> std::shared_ptr<control::FileCatalog> { return NewFileCatalog(); });
}

std::string FileCatalog::FolderText() const { return TrimSlashes(Path); }

// Builds an absolute path whether or not Path has slashes at its ends: a in the folder games gives
// /games/a, and at the root /a.
std::string FileCatalog::EntryPath(const std::string& name) const {
  const std::string folder = FolderText();
  std::string p = folder.empty() ? "/" + name : "/" + folder + "/" + name;
  return ReplaceAll(p, "//", "/");
}

std::string FileCatalog::EntryFilePath(const FileDef& rec) const {
  return EntryPath(rec.NameExt());
}

bool FileCatalog::HasSelected(const control::CoreEdit& e) const {
  return e.Line >= 0 && e.Line < static_cast<int64_t>(recs.size());
}

// Does no range check: call HasSelected first, as the cursor can stand on the lines below the
// records.
const FileDef& FileCatalog::SelectedRec(const control::CoreEdit& e) const {
  return recs[static_cast<size_t>(e.Line)];
}

// Sleeps in slices of at most 10 ms, so a slot that is shutting down ends the wait early.
void FileCatalog::Wait(std::chrono::milliseconds d) {
  const auto end = Clock::now() + d;
  while (Clock::now() < end) {
    if (Int && SlotDying(*Int)) return;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(10)));
  }
}

// Ends Run and sets Changed, which Do takes as a request for a new listing and not as a selection.
void FileCatalog::EndCycle(control::CoreEdit& e) {
  e.Running = false;
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) ce->Changed = true;
}

// Saves the screen a second time, inside the save made at the start of Do. EndScreen undoes this
// one and ExitRestore the outer one.
void FileCatalog::StartScreen() {
  apple2helpers::MonitorPanel(*Int, true);
  apple2helpers::TextSaveScreen(*Int);
  if (settings::HighContrastUI.load()) {
    apple2helpers::TEXTMAX(*Int);
  } else {
    apple2helpers::TEXTMAXHALF(*Int);
  }
}

void FileCatalog::EndScreen() {
  apple2helpers::TextRestoreScreen(*Int);
  apple2helpers::MonitorPanel(*Int, false);
}

// Called from the repeat thread. A key repeats once it has been down for KeyRepeatStart and
// KeyRepeatInterval has passed since the last repeat; a success moves LastRepeat on, so asking
// more often does not make it faster. RepeatMu guards the two times, which the key handler sets.
std::pair<uint32_t, bool> FileCatalog::GetRepeatKey() {
  const uint32_t key = RepeatKey.load();
  const auto now = Now();
  std::lock_guard lock(RepeatMu);
  if (key != 0 && now - KeyDown >= KeyRepeatStart && now - LastRepeat >= KeyRepeatInterval) {
    LastRepeat = now;
    return {key, true};
  }
  return {0, false};
}

Status FileCatalog::ReadListing() {
  VerboseLog(fmt::format(">>> READING DIR: path=[{}], pattern=[{}]\n", Path, Filter));
  auto listing = files::ReadDirViaProvider(Path, Filter);
  // Err tests true on success, so this returns the failure and leaves the previous records
  // untouched.
  if (!listing.Err) return listing.Err;
  auto byName = [](const FileDef& a, const FileDef& b) {
    return utils::Lower(a.Name) < utils::Lower(b.Name);
  };
  std::stable_sort(listing.Folders.begin(), listing.Folders.end(), byName);
  std::stable_sort(listing.Files.begin(), listing.Files.end(), byName);
  frecs = listing.Files;
  // recs holds just the folders while the hide list is applied; the files go in afterwards, so
  // they cannot be hidden.
  recs = std::move(listing.Folders);
  const auto& hide = Settings.HidePaths;
  if (!hide.empty()) {
    const std::string folder = FolderText();
    std::erase_if(recs, [&](const FileDef& r) {
      if (r.Name == "boot") return true;
      std::string n = r.Name;
      if (n.ends_with('/')) n.pop_back();
      if (n.starts_with('/')) n.erase(0, 1);
      return inList(n, hide) || inList(folder + "/" + n, hide);
    });
  }
  recs.insert(recs.end(), frecs.begin(), frecs.end());
  return {};
}

// Builds a new editor for the current records. The two positions are in and out: one that fits the
// listing is applied and set to 0, so the next listing starts at the top.
void FileCatalog::BuildEditor(int64_t& restoreLine, int64_t& restoreVoffset) {
  const bool hc = settings::HighContrastUI.load();
  edit = NewCoreEdit(*Int, Title, ListingText(recs, hc), false, true);
  edit->SetEventHandler(this);
  edit->BarBG = 15;
  edit->BarFG = 4;
  edit->SelFG = 4;
  edit->SelBG = 13;
  edit->FGColor = 15;
  edit->BGColor = 4;
  if (!CopyList.empty()) {
    edit->SubTitle = fmt::format("{} files to copy", CopyList.size());
  } else if (!DelTarget.empty()) {
    edit->SubTitle = "Ctrl+D again to delete";
  }
  if (Settings.InsertDisk) {
    edit->Title = "Halvorn Disk Selector";
    edit->SubTitle = "ENTER selects disk";
  }
  SetupDiskPicker();
  const auto n = static_cast<int64_t>(recs.size());
  if (restoreLine > 0 && restoreLine < n) {
    edit->GotoLine(restoreLine);
    restoreLine = 0;
  }
  if (restoreVoffset > 0 && restoreVoffset < n) {
    // Set after GotoLine, which moves the window as it steps.
    edit->Voffset = restoreVoffset;
    restoreVoffset = 0;
  }
  edit->WinX0 = 0;
  edit->WinY0 = 0;
  edit->WinX1 = Settings.FilePick ? 99 : 49;
  edit->WinY1 = 47;
  edit->UseWindow = true;
  edit->SmartOptions = true;
  if (!Settings.FilePick) {
    edit->UserPostDisplay = [this] {
      CheckSelectionThumb(edit->Line);
      apple2helpers::TEXT(*Int).HideCursor();
    };
  }
}

// Undoes the global switches Do has set and drops the pending copy and cut lists. Do runs it
// through a scope guard, so it also follows an exception. LogoSuspendThreads is released last,
// when the screen is back.
void FileCatalog::ExitRestore() {
  settings::DisableOverlays = false;
  CopyList.clear();
  CutList.clear();
  settings::TemporaryMute = false;
  if (Int) {
    const int64_t slot = Int->GetMemIndex();
    if (slot >= 0 && slot < settings::NUMSLOTS) settings::DisableMetaMode[slot] = false;
    apple2helpers::TEXT(*Int).HideCursor();
  }
  if (!settings::IsRemInt.load()) {
    if (auto clock = files::GetBusClock()) clock->ClearRunning();
    VerboseLog("Stop the clock...\n");
  }
  settings::PositionOverlay.Set(nullptr);
  if (Int) apple2helpers::TextRestoreScreen(*Int);
  settings::LogoSuspendThreads = false;
}

// Runs the catalogue until something is chosen or it is closed. A round reads the folder unless
// skipReload is set, shows it in a new editor, waits for Run to end and then looks at why it
// ended: a dying slot, ForceExit, Changed, or a selection for ActOnSelection. Handlers steer the
// next round by changing Path, selected or skipReload.
control::CatalogChoice FileCatalog::Do(int64_t gotoline) {
  control::CatalogChoice out;
  if (!Int) return out;
  // The shell leaves the Shift and Ctrl keys to the catalogue, whoever opened it; ExitRestore
  // gives them back.
  if (const int64_t slot = Int->GetMemIndex(); slot >= 0 && slot < settings::NUMSLOTS) {
    settings::DisableMetaMode[slot] = true;
  }
  apple2helpers::TextSaveScreen(*Int);
  settings::LogoSuspendThreads = true;
  settings::TemporaryMute = true;
  settings::DisableOverlays = true;
  settings::VideoSuspended = false;

  auto [gfx, hud] = apple2helpers::GetActiveLayers(*Int);
  const auto savedGfx = gfx;
  const auto savedHud = hud;
  const auto ctrl = hud.find("CTRL");
  const bool hadCtrl = ctrl != hud.end();
  // Read before hud is changed, as ctrl points into that same map.
  const bool ctrlValue = hadCtrl && ctrl->second;
  if (hadCtrl) hud["CTRL"] = false;
  hud.erase("OOSD");
  apple2helpers::LayerActiveTable off;
  for (const char* id :
       {"HGR1", "HGR2", "LOGR", "DLGR", "XGR1", "XGR2", "VCTR", "DHR1", "DHR2", "SHR1"}) {
    off[id] = false;
  }
  apple2helpers::SetActiveLayers(*Int, off, hud);

  if (Path.ends_with(".pak")) Path = files::GetPath(Path);
  if (auto clock = files::GetBusClock(); clock && !settings::IsRemInt.load()) {
    clock->StartClock(clock->ClockTime());
  }
  apple2helpers::TEXT(*Int).HideCursor();

  // Set up after the saves, so that the returns below and an exception go through it. The catch
  // keeps a second exception from leaving the guard during unwinding, which would end the program.
  utils::ScopeExit restore([&, hadCtrl, ctrlValue] {
    try {
      ExitRestore();
      auto h = savedHud;
      if (hadCtrl) h["CTRL"] = ctrlValue;
      h.erase("OOSD");
      apple2helpers::SetActiveLayers(*Int, savedGfx, h);
    } catch (...) {
      // Unwinding already; the first failure is the one to report.
    }
  });

  if (auto users = files::USERS()) {
    if (auto user = users->ActiveUser()) {
      // The active user's space decides the starting folder: the folder of its save, the root for
      // an untitled one, or the old Path if the save is empty.
      const std::string save = user->CurrentSpace().second;
      if (save.starts_with("/untitled")) {
        Path = "/";
      } else if (!save.empty()) {
        Path = files::GetPath(save);
      }
    }
  }
  while (Path.ends_with("//")) Path = ReplaceAll(Path, "//", "/");
  if (Settings.InsertDisk) SelectedDrive = Settings.TargetDisk;
  selected = -1;
  CheckSelectionThumb(-1);
  StartScreen();

  int64_t restoreLine = gotoline;
  int64_t restoreVoffset = 0;
  // Keys typed before the catalogue opened are dropped; a key typed while one listing cycle ends
  // (during a pop-up, say) is for the next.
  bool firstCycle = true;
  while (true) {
    if (Path.starts_with('/')) Path.erase(0, 1);
    if (skipReload) {
      restoreLine = lastLine;
      restoreVoffset = lastVoffset;
    } else {
      if (Status read = ReadListing(); !read) {
        EndScreen();
        out.Failure = read.error();
        return out;
      }
      // A new listing starts a new search, however fast the next key comes.
      searchTerm = RuneString();
    }
    skipReload = false;
    BuildEditor(restoreLine, restoreVoffset);
    edit->KeepTypedKeys = !firstCycle;
    firstCycle = false;

    // Set before the thread starts, as its loop ends as soon as this is false.
    running_ = true;
    repeater_ = std::jthread([this](std::stop_token stop) {
      // An interval of 0 would make the loop spin, so 100 ms stands in.
      const auto period =
          KeyRepeatInterval.count() > 0 ? KeyRepeatInterval : std::chrono::milliseconds(100);
      std::mutex m;
      std::condition_variable_any wake;
      while (running_.load() && !stop.stop_requested()) {
        // Wakes at once when the cycle ends, so joining never waits out a period.
        std::unique_lock lock(m);
        if (wake.wait_for(lock, stop, period, [] { return false; }) || stop.stop_requested()) {
          break;
        }
        // An exception that left the thread function would terminate the program.
        try {
          // The run loop handles the key and redraws, so only its thread touches the editor.
          if (auto [key, ok] = GetRepeatKey(); ok) (void)settings::KeyBuffer.PushBelow(key, 32);
        } catch (...) {
        }
      }
    });
    (void)edit->Run();
    running_ = false;
    // The stop request wakes the wait, and the join makes sure that one round's thread is gone
    // before the next round starts its own.
    repeater_.request_stop();
    if (repeater_.joinable()) repeater_.join();

    if (SlotDying(*Int)) return out;
    if (edit->ForceExit) {
      VerboseLog("Force exit\n");
      apple2helpers::TextRestoreScreen(*Int);
      apple2helpers::MonitorPanel(*Int, false);
      EndScreen();
      if (selected >= 0 && selected < static_cast<int64_t>(recs.size())) {
        out.Path = EntryFilePath(recs[static_cast<size_t>(selected)]);
      }
      return out;
    }
    // Checked before the selection, since a request for a new listing overrides it; selected would
    // be an index into the old records.
    if (edit->Changed) {
      edit->Changed = false;
      selected = -1;
      continue;
    }
    if (ActOnSelection(out) == Acted::Return) return out;
    selected = -1;
    CheckSelectionThumb(-1);
  }
}

// Decides by folder flag and extension what to do with the chosen record. Return ends Do; Continue
// shows the catalogue again, with Path possibly pointing elsewhere. The order of the cases
// matters: the later ones rely on the earlier ones having returned.
FileCatalog::Acted FileCatalog::ActOnSelection(control::CatalogChoice& out) {
  // Reached with -1 when the catalogue was closed by Escape at the root or by the interrupt key.
  if (selected < 0 || selected >= static_cast<int64_t>(recs.size())) {
    VerboseLog("Fallout here\n");
    EndScreen();
    return Acted::Return;
  }
  const FileDef rec = recs[static_cast<size_t>(selected)];
  std::string type = rec.Extension.empty() ? files::GetExt(rec.Name) : rec.Extension;
  type = utils::Lower(type);
  const auto& table = files::FileInfo();
  const auto row = table.find(type);
  const bool launchable = row != table.end() && !Settings.FilePick;
  VerboseLog(fmt::format("rr.Extension = [{}]\n", type));
  const std::string filePath = EntryFilePath(rec);

  // In pick mode nothing is launchable, so a chosen file comes out here as the result; otherwise
  // the type has no table entry.
  if (!launchable && !IsFolder(rec)) {
    std::fprintf(stderr, "file selection: %s\n", filePath.c_str());
    if (Settings.FilePick) {
      edit->Running = false;
      EndScreen();
      out.Path = filePath;
      return Acted::Return;
    }
    InfoPopup(*edit, "Unsupported FileType", "\r\nNo handler for this filetype.");
    return Acted::Continue;
  }
  if (!IsFolder(rec) && rec.Extension == "sng") {
    auto song = patterndeck::tracker::NewSong(120, patterndeck::mock::NewMockDriver(0xC400));
    if (!song->Load(EntryPath(rec.Name + ".sng"))) return Acted::Continue;
    // The name becomes part of a command line, so one that cannot be written as a Logo word is
    // refused before anything is registered or queued.
    auto word = commandtext::LogoWordLiteral(rec.Name);
    if (!word) {
      InfoPopup(*edit, "Launch", "\r\nThis file name cannot be launched.");
      return Acted::Continue;
    }
    if (auto add = GetCatalogServices().AddMusic) (void)add(rec.Name, song);
    Int->SetInstantCommand("tracker " + *word);
    edit->Running = false;
    EndScreen();
    out.Path = filePath;
    return Acted::Return;
  }
  if (!IsFolder(rec) && rec.Extension == "zip") {
    auto file = files::ReadBytesViaProvider(Path, rec.Name + ".zip");
    if (!file) return Acted::Continue;  // the listing stays where it was
    const std::string folder = FolderText();
    const std::string z = (folder.empty() ? "" : folder) + "/" + rec.Name + ".zip";
    // The archive is read into memory and mapped under its own path. The next round then lists it
    // like a folder, because Path points to it.
    auto record = std::make_shared<filerecord::FileRecord>(std::move(*file));
    files::AddMapping(z, "", files::NewZipProvider(record, z));
    Path = z;
    return Acted::Continue;
  }
  if (IsFolder(rec) && rec.Name.ends_with(".gqp") && !Settings.FilePick) {
    // A selected user loads the gyrodeck as a space of theirs; without one, load takes no deck
    // folder, so the deck's main file is loaded from it.
    std::string target = EntryPath(rec.Name);
    auto users = files::USERS();
    if (!users || !users->ActiveUser()) {
      const std::string main = ReplaceAll(rec.Name, ".gqp", "") + ".lgo";
      // Deck /x/foo.gqp is loaded as /x/foo.gqp/foo.lgo, provided that file exists; otherwise the
      // folder itself is named.
      if (files::ExistsViaProvider(target, main)) target += "/" + main;
    }
    auto word = commandtext::LogoWordLiteral(target);
    if (!word) {
      InfoPopup(*edit, "Launch", "\r\nThis file name cannot be launched.");
      return Acted::Continue;
    }
    RuneString text;
    text.Append("load " + *word + "\r");
    Int->SetPasteBuffer(text);
    running_ = false;
    edit->Running = false;
    EndScreen();
    out.Path = filePath;
    return Acted::Return;
  }
  if (IsFolder(rec)) return Acted::Continue;
  if (files::IsDiskImage(rec.Extension)) {
    Disk1(*edit);
    return Acted::Continue;
  }
  if (rec.Extension == "cfg" || rec.Extension == "ini") {
    EditFile(*edit);
    return Acted::Continue;
  }
  // row is valid here: a file without a table entry has already left through the unsupported
  // branch, and folders have returned too.
  const files::FileMeta& meta = row->second;
  if (!meta.Dialect.empty()) return DialectLaunch(rec, meta, out);
  if (meta.Binary) return Acted::Continue;

  auto file = files::ReadBytesViaProvider(Path, rec.Name + "." + rec.Extension);
  // A file that cannot be read is shown as empty text.
  const std::string text = file ? utils::Unescape(file->Content) : std::string();
  apple2helpers::TextSaveScreen(*Int);
  apple2helpers::TEXTMAX(*Int);
  auto viewer = NewViewer(*Int, "Reader: " + rec.Name + "." + rec.Extension, text);
  viewer->Do();
  apple2helpers::TextRestoreScreen(*Int);
  if (settings::HighContrastUI.load()) {
    apple2helpers::TEXTMAX(*Int);
  } else {
    apple2helpers::TEXTMAXHALF(*Int);
  }
  return Acted::Continue;
}

// Builds the command first and returns if the name cannot be quoted, so a refusal leaves dialect,
// screen and restart flag as they were. After that fp and non-immediate logo files start through a
// slot restart, and immediate logo files run as an instant command in the current slot.
FileCatalog::Acted FileCatalog::DialectLaunch(const FileDef& rec, const files::FileMeta& meta,
                                              control::CatalogChoice& out) {
  const std::string filePath = EntryFilePath(rec);
  const int64_t slot = Int->GetMemIndex();
  auto refuse = [&] {
    InfoPopup(*edit, "Launch", "\r\nThis file name cannot be launched.");
    return Acted::Continue;
  };
  Result<std::string> command = Fail("no dialect");
  std::string name = filePath;
  if (meta.Dialect == "fp") {
    if (rec.Extension.empty() && name.ends_with('.')) name.pop_back();
    if (meta.Launcher.empty()) {
      command = commandtext::BasicStringLiteral(EntryPath(rec.Name));
      if (command) command = "run " + *command + "\r\n";
    } else {
      command = commandtext::FillLauncher(meta.Launcher, name);
    }
  } else if (meta.Dialect == "logo") {
    if (meta.Launcher.empty()) {
      command = commandtext::LogoWordLiteral(EntryPath(rec.Name));
      if (command) command = "load " + *command + "\r\n";
    } else {
      command = commandtext::FillLauncher(meta.Launcher, filePath);
    }
  } else {
    return Acted::Continue;
  }
  if (!command) return refuse();

  auto dialect = Int->GetDialect();
  const std::string current = dialect ? dialect->GetShortName() : std::string();
  if (meta.Dialect != current) {
    if (slot >= 0 && slot < settings::NUMSLOTS) {
      settings::SlotZPEmu[slot] = true;
      settings::PBState[slot] = false;
    }
    apple2helpers::SelectHUD(*Int, "TEXT");
    apple2helpers::TEXT40(*Int);
  }
  auto launch = [&](const std::string& dialectName) {
    auto cfg = std::make_shared<settings::VMLauncherConfig>();
    cfg->RunCommand = *command;
    cfg->Dialect = dialectName;
    // The configuration is in place before SlotRestart is raised, so whoever sees the flag finds
    // it.
    if (slot >= 0 && slot < settings::NUMSLOTS) settings::VMLaunch[slot].Set(cfg);
    settings::SlotRestart = true;
  };
  if (meta.Dialect == "fp") {
    apple2helpers::TextRestoreScreen(*Int);
    apple2helpers::MonitorPanel(*Int, false);
    launch("fp");
    out.Index = selected;
    out.Path = name;
    return Acted::Return;
  }
  if (meta.Immediate) {
    edit->Running = false;
    running_ = false;
    // Run once the catalogue has returned: the slot is still inside the line that opened it.
    Int->SetInstantCommand(*command);
    out.Index = selected;
    out.Path = filePath;
    return Acted::Return;
  }
  launch("logo");
  out.Index = selected;
  out.Path = filePath;
  return Acted::Return;
}

// ---- Keys ----

bool FileCatalog::FindPrefix(const RuneString& term) {
  // Letters match without case, whatever case the keyboard sends. One letter searches from the
  // line below the cursor.
  const std::string prefix = utils::Lower(term.String());
  // A longer term starts at the cursor's own line, so typing on can keep the match just found:
  // with the cursor on 3, "a" looks from 4, and "ab" then looks from the line that "a" found.
  const int64_t from = term.Length() == 1 ? edit->Line + 1 : edit->Line;
  for (int64_t l = std::max<int64_t>(0, from); l < static_cast<int64_t>(recs.size()); ++l) {
    const auto& r = recs[static_cast<size_t>(l)];
    // The name is put through the same steps as in ListingLine, so the search sees what the user
    // sees.
    std::string shown = r.Name.ends_with(".gqp") ? ReplaceAll(r.Name, ".gqp", "") : r.Name;
    if (utils::Lower(utils::tform(shown)).starts_with(prefix)) {
      edit->GotoLine(l);
      return true;
    }
  }
  return false;
}

void FileCatalog::StepLine(bool up) {
  auto& e = *edit;
  const auto lines = static_cast<int64_t>(e.Content.size());
  if (e.CursorScrollWindow) {
    if (up) {
      if (e.Voffset > 0) --e.Voffset;
    } else if (e.Voffset < lines - e.Height) {
      ++e.Voffset;
    }
    e.Line = e.Voffset;
  } else if (up) {
    if (e.Line > 0) e.CursorUp();
  } else {
    e.CursorDown();
  }
  if (e.SelMode) {
    e.SelEndLine = e.Line;
    e.SelEndCol = e.Column;
  }
}

bool FileCatalog::OnEditorKeypress(control::CoreEdit& e, uint32_t ch) {
  switch (ch) {
    case kReturn:
    case kSelect: {
      if (!HasSelected(e)) return false;
      selected = e.Line;
      CheckSelectionThumb(selected);
      const FileDef& rec = SelectedRec(e);
      // Plain folders are opened right here and leave no selection. A deck ends Run with selected
      // set, so ActOnSelection launches it, but in pick mode it opens like a plain folder.
      if (IsFolder(rec) && (!rec.Name.ends_with(".gqp") || Settings.FilePick)) {
        selected = -1;
        BrowseDisk(e);
      } else {
        e.Running = false;
      }
      return true;
    }
    case kEscape:
    case kBack: {
      if (Path.empty() || Path == "/") {
        // At the root there is no parent, so the catalogue closes; selected at -1 tells Do that
        // nothing was chosen.
        e.Running = false;
        selected = -1;
        CheckSelectionThumb(-1);
        return true;
      }
      std::string p = Path;
      if (!p.ends_with('/')) p += '/';
      std::vector<std::string> parts = utils::Split(p, '/');
      VerboseLog(fmt::format("parts = [{}]\n", fmt::join(parts, ",")));
      // Two parts go, the last folder name and the empty piece behind the closing slash: a/b/
      // becomes a/.
      if (parts.size() >= 2) parts.resize(parts.size() - 2);
      Path = fmt::format("{}", fmt::join(parts, "/")) + "/";
      EndCycle(e);
      return true;
    }
    case kInterrupt:
      e.Running = false;
      return true;
    case kUpHeld:
    case kDownHeld:
      RepeatKey = ch == kUpHeld ? kUpRepeat : kDownRepeat;
      {
        const auto now = Now();
        std::lock_guard lock(RepeatMu);
        // Both times start now, so the first repeat waits for KeyRepeatStart.
        KeyDown = LastRepeat = now;
      }
      return OnEditorKeypress(e, RepeatKey.load());
    case kUpReleased:
    case kDownReleased:
      RepeatKey = 0;
      return false;
    case kUpRepeat:
    case kDownRepeat:
      StepLine(ch == kUpRepeat);
      return true;
    default:
      break;
  }
  if (ch >= 32 && ch <= 126) {
    const auto now = Now();
    if (now - lastTime > std::chrono::seconds(1)) searchTerm = RuneString();
    searchTerm.Runes.push_back(static_cast<int32_t>(ch));
    const int64_t line = e.Line;
    const int64_t voffset = e.Voffset;
    if (!FindPrefix(searchTerm)) {
      edit->GotoLine(0);
      edit->Voffset = 0;
      if (!FindPrefix(searchTerm)) {
        edit->GotoLine(line);
        edit->Voffset = voffset;
      }
    }
    lastTime = now;
  }
  return false;
}

void FileCatalog::OnEditorMove(control::CoreEdit& e) { CheckSelectionThumb(e.Line); }

void FileCatalog::OnMouseMove(control::CoreEdit& e, int64_t x, int64_t y) {
  VerboseLog(fmt::format("Mouse at ({}, {})\n", x, y));
  e.MouseMoved = true;
}

void FileCatalog::OnMouseClick(control::CoreEdit& e, bool left, bool right) {
  auto* ce = dynamic_cast<CoreEdit*>(&e);
  if (!ce) return;
  const auto lines = static_cast<int64_t>(e.Content.size());
  if ((left || right) && e.MY >= 1 && e.MY <= 45) {
    const int64_t line = e.Voffset + e.MY - 1;
    if (line < 0 || line >= lines) return;
    if (left) {
      // A click on the line under the cursor acts like Return and goes through the key queue; a
      // click elsewhere just moves the cursor, so a launch from there takes two clicks.
      if (line == e.Line) {
        (void)settings::KeyBuffer.PushBelow(13, 32);
      } else {
        ce->GotoLine(line);
        CheckSelectionThumb(line);
      }
      e.Display();
    } else {
      ce->GotoLine(line);
      (void)settings::KeyBuffer.PushBelow(57488, 32);
    }
    return;
  }
  if (left && e.MY >= 46) {
    for (const CoreEditHook* hook : ce->GetShortcutInfoSmart()) {
      // Shortcuts below the listing are queued as their key too, so the hook is not run from
      // inside the mouse handler.
      if (hook->Contains(e.MX, e.MY) && hook->Hook) {
        (void)settings::KeyBuffer.PushBelow(hook->Key, 32);
        return;
      }
    }
  }
}

}  // namespace gq::editor
