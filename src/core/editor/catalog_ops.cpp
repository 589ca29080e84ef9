// The catalogue's hot keys and the operations on the selected entry: the file clipboard, delete,
// rename, new folder, browsing, editing, viewing and help.

#include <fmt/format.h>

#include <cstdio>

#include "core/editor/catalog.h"
#include "core/editor/catalog_internal.h"
#include "core/editor/viewer.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "utils/strings.h"

namespace gq::editor {

namespace {

using namespace catalog_detail;

using files::FileDef;

// Adds the letter's ASCII code to a fixed base: 'Q' is 0x51, which gives 0xE081. Pass capitals,
// since a small letter gives another code.
constexpr uint32_t CtrlShift(char upper) { return 0xE030 + static_cast<uint32_t>(upper); }

// The file's own name: a file without an extension is reached without a trailing point.
std::string EntryFileName(const FileDef& r) { return r.NameExt(); }

// A typed name that would leave the folder or name no file.
bool UnusableName(const std::string& name) {
  // Either slash is refused wherever it stands, so "../up" and "a\b" both fail, while "." and ".."
  // hold no slash and need their own tests. An empty name passes here; both callers return on it
  // first.
  return name == "." || name == ".." || name.find('/') != std::string::npos ||
         name.find('\\') != std::string::npos;
}

}  // namespace

// Joins the lines with two empty lines in front and one behind, then turns each \n into \r\n,
// because InfoPopup splits its message at \r\n and would otherwise take the whole help as one
// line.
std::string HelpText() {
  static const char* const lines[] = {
      "Ctrl+Shift+O   Open (browse) into disk image, zip or pakfile.",
      "Ctrl+Shift+N   Rename file.",
      "",
      "Ctrl+Shift+C   Copy (select file for copy)",
      "Ctrl+Shift+X   Cut (select file for cut/move)",
      "Ctrl+Shift+V   Paste (action file copies/moves)",
      "Ctrl+Shift+D   Delete file (do twice)",
      "",
      "Ctrl+Shift+E   Edit file.",
      "Ctrl+Shift+F   Create folder",
      "",
      "Ctrl+Shift+S   Select active drive.",
      "Ctrl+Shift+M   Mount disk in selected drive.",
      "Ctrl+Shift+J   Eject disk from selected drive.",
      "Ctrl+Shift+W   Toggle Write Protect on selected drive.",
      "Ctrl+Shift+A   Swap disks in drive 0 and 1",
      "",
      "Ctrl+Shift+B   Reboot current VM.",
      "Ctrl+Shift+R   Reboot current VM to kelmode.",
  };
  std::string text = "\n\n";
  for (const char* l : lines) text += std::string(l) + "\n";
  text += "\n";
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Puts the hot keys on the listing's editor. Quit and Edit come first; with InsertDisk set the
// method stops there, so the clipboard, folder, drive and restart keys are not bound at all.
// Visible keys get a label in rows 46 and 47, ten columns apart.
void FileCatalog::SetupDiskPicker() {
  using types::W_HALF_H_HALF;
  using types::W_HALF_H_NORMAL;
  // The callback holds this as a plain pointer, so the editor must not run its hooks once the
  // catalogue is gone. The returned reference lets the visible entries chain their position and
  // font.
  auto bind = [this](uint32_t key, const char* label, bool visible,
                     void (FileCatalog::*op)(control::CoreEdit&)) -> CoreEditHook& {
    return edit->RegisterCommand(key, label, visible,
                                 [this, op](control::CoreEdit& e) { (this->*op)(e); });
  };
  bind(CtrlShift('Q'), "Quit", true, &FileCatalog::Exit).SetPos(40, 46).SetFont(W_HALF_H_NORMAL);
  bind(0xE068, "Quit", false, &FileCatalog::Exit);
  bind(CtrlShift('E'), "Edit", false, &FileCatalog::EditFile);
  if (Settings.InsertDisk) return;
  bind(CtrlShift('X'), "Cut", true, &FileCatalog::Cut).SetPos(0, 46).SetFont(W_HALF_H_HALF);
  bind(CtrlShift('C'), "Copy", true, &FileCatalog::Copy).SetPos(10, 46).SetFont(W_HALF_H_HALF);
  bind(CtrlShift('V'), "Paste", true, &FileCatalog::Paste).SetPos(20, 46).SetFont(W_HALF_H_HALF);
  bind(CtrlShift('D'), "Del", true, &FileCatalog::Delete).SetPos(30, 46).SetFont(W_HALF_H_HALF);
  bind(CtrlShift('O'), "Open", true, &FileCatalog::BrowseDisk).SetPos(0, 47).SetFont(W_HALF_H_HALF);
  bind(CtrlShift('N'), "Name", true, &FileCatalog::RenameFile)
      .SetPos(10, 47)
      .SetFont(W_HALF_H_HALF);
  bind(CtrlShift('F'), "Folder", true, &FileCatalog::NewFolder)
      .SetPos(20, 47)
      .SetFont(W_HALF_H_HALF);
  bind(CtrlShift('H'), "Help", true, &FileCatalog::Help).SetPos(30, 47).SetFont(W_HALF_H_HALF);
  // The drive and restart keys that Help names.
  bind(CtrlShift('S'), "Drive", false, &FileCatalog::ToggleDrive);
  bind(CtrlShift('M'), "Mount", false, &FileCatalog::Disk1);
  bind(CtrlShift('J'), "Eject", false, &FileCatalog::EjectDisk1);
  bind(CtrlShift('W'), "WP", false, &FileCatalog::ToggleWP1);
  bind(CtrlShift('A'), "Swap", false, &FileCatalog::Swap);
  bind(CtrlShift('B'), "Reboot", false, &FileCatalog::Reboot);
  bind(CtrlShift('R'), "Kelmode", false, &FileCatalog::RebootKelmode);
}

void FileCatalog::Exit(control::CoreEdit& e) { e.Running = false; }

// Marks the entry for Paste. A file's bytes are read now, so a later change to the source is not
// pasted; a folder is stored as a bare record with Directory set and is read when Paste copies it.
// The list is keyed by path, so marking an entry twice replaces the first mark.
void FileCatalog::Copy(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef rec = SelectedRec(e);
  const std::string folder = FolderText();
  // Saves the cursor line and scroll offset and sets skipReload, so that the listing comes back
  // with the cursor on the same entry. The cycle has already been ended when the pop-up shows.
  auto mark = [&] {
    skipReload = true;
    lastLine = e.Line;
    lastVoffset = e.Voffset;
    EndCycle(e);
  };
  if (IsFolder(rec)) {
    filerecord::FileRecord dir;
    dir.Directory = true;
    CopyList[folder + "/" + rec.Name] = dir;
    mark();
    InfoPopup(e, "Copy", "\r\nAdded dir");
    return;
  }
  auto file = ReadForList(e, rec, folder, "Copy");
  if (!file) return;
  CopyList[folder + "/" + EntryFileName(rec)] = std::move(*file);
  mark();
  InfoPopup(e, "Copy", "\r\nAdded file");
}

// Reads the file into CutList and leaves the source in place; Paste deletes it after writing the
// new file. Folders are refused, so the moves that Paste walks are all files.
void FileCatalog::Cut(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef rec = SelectedRec(e);
  if (IsFolder(rec)) {
    InfoPopup(e, "Copy", "\r\nCan't cut directory - yet");
    return;
  }
  const std::string folder = FolderText();
  auto file = ReadForList(e, rec, folder, "Cut");
  if (!file) return;
  CutList[folder + "/" + EntryFileName(rec)] = std::move(*file);
  EndCycle(e);
  InfoPopup(e, "Cut", "\r\nAdded file");
}

// Serves Copy and Cut. It shows a read error itself, so on an empty result the callers just
// return.
std::optional<filerecord::FileRecord> FileCatalog::ReadForList(control::CoreEdit& e,
                                                               const FileDef& rec,
                                                               const std::string& folder,
                                                               const std::string& title) {
  auto file = files::ReadBytesViaProvider(folder, EntryFileName(rec));
  if (!file) {
    InfoPopup(e, title,
              "\r\nFailed to add file\r\n" + Path + "/" + rec.Name + "." + rec.Extension + "\r\n" +
                  file.error().Message);
    return std::nullopt;
  }
  // Paste names its target after FileName, so a record read without one takes the entry's name and
  // folder.
  if (file->FileName.empty()) {
    file->FileName = EntryFileName(rec);
    file->FilePath = folder;
  }
  return std::move(*file);
}

// Finds a name not yet taken in the current folder by putting a number before the last extension:
// with notes.txt and notes 1.txt present, notes.txt becomes notes 2.txt, and a taken README
// becomes README 1. It tries 1 to 9999 and then returns an empty string, which callers must test
// before they write.
std::string FileCatalog::FreeName(const std::string& name) const {
  if (!files::ExistsViaProvider(Path, name)) return name;
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = stem + " " + std::to_string(n) + ext;
    if (!files::ExistsViaProvider(Path, candidate)) return candidate;
  }
  return {};  // no free number: the paste reports a failure
}

// Writes the marked copies and then the moves into the current folder. A failed write shows a
// pop-up and returns early with both lists still full, so the next Paste walks all the marks again
// from the start.
void FileCatalog::Paste(control::CoreEdit& e) {
  if (CopyList.empty() && CutList.empty()) return;
  const std::string blank(59, ' ');
  // Four blank lines of 59 spaces make the box for the two bars. Both are drawn from the cursor
  // position found after the pop-up, the item bar three rows below the overall one.
  InfoPopup(e, "Paste Progress", blank + "\r\n" + blank + "\r\n" + blank + "\r\n" + blank);
  auto& t = apple2helpers::TEXT(*Int);
  const int64_t x = t.CX.load(), y = t.CY.load();
  auto overall = [&](double f) { DrawProgressBar(t, x, y, "Overall progress:", f, 60); };
  auto item = [&](double f) { DrawProgressBar(t, x, y + 3, "Item progress:", f, 60); };
  // The lists are walked as copies and emptied only when everything went through.
  const auto copies = CopyList;
  const auto moves = CutList;
  // Not zero, since two empty lists have returned above, so the fractions below are defined.
  const double total = static_cast<double>(copies.size() + moves.size());
  double count = 0;
  const std::string folder = FolderText();
  for (const auto& [key, rec] : copies) {
    overall(count / total);
    if (rec.Directory) {
      // A folder never goes into itself or below itself.
      const std::string source = TrimSlashes(key), dest = TrimSlashes(Path);
      // The added slash keeps a neighbour with a longer name apart: the source local/a/sub refuses
      // local/a/sub and local/a/sub/x as targets but accepts local/a/subway.
      const bool inside = dest == source || dest.starts_with(source + "/");
      const Status copied =
          inside ? Status(Fail(std::string(files::ErrCopyIntoItself)))
                 : files::RecursiveCopyViaProvider(key, Path, [&](double f) { item(f); });
      if (!copied) {
        InfoPopup(e, "Paste", "\r\nFailed: " + files::GetFilename(key));
        return;
      }
      item(1);
    } else {
      const std::string dest = FreeName(rec.FileName);
      if (dest.empty()) {
        InfoPopup(e, "Paste", "\r\nFailed: " + rec.FileName);
        return;
      }
      VerboseLog(fmt::format("[copy] Copy {} bytes from {} to {}/{}\n", rec.Content.size(), key,
                             Path, dest));
      item(0);
      if (!files::WriteBytesAsNamed(Path, dest, rec.Content)) {
        InfoPopup(e, "Paste", "\r\nFailed: " + dest);
        return;
      }
      item(0.98);
      if (rec.Address != 0) {
        if (auto st = files::SetLoadAddressViaProvider(Path, dest, rec.Address); !st) {
          VerboseLog("Blurp: " + st.error().Message + "\n");
          InfoPopup(e, "Paste", "\r\nFailed: " + dest);
          return;
        }
      }
      item(1);
    }
    ++count;
    Wait(PastePause);
  }
  for (const auto& [key, rec] : moves) {
    overall(count / total);
    // Counted ahead of the test below, whose continue would otherwise leave the file out of the
    // overall progress.
    ++count;
    std::string dest = rec.FileName;
    VerboseLog(fmt::format("Copy {} bytes to {}/{}\n", rec.Content.size(), Path, dest));
    // A file pasted where it was cut is left alone. This has to come before FreeName: the file's
    // own name is taken there, so the move would write a numbered copy and delete the original.
    if (TrimSlashes(key) == TrimSlashes(folder + "/" + dest)) continue;
    dest = FreeName(dest);
    if (dest.empty()) {
      InfoPopup(e, "Paste", "\r\nFailed: " + rec.FileName);
      return;
    }
    item(0);
    // The new file is written before the source is deleted, so a failed write returns with the
    // source still in place.
    if (!files::WriteBytesAsNamed(Path, dest, rec.Content)) {
      InfoPopup(e, "Paste", "\r\nFailed: " + dest);
      return;
    }
    item(0.5);
    if (!files::DeleteViaProvider(key)) InfoPopup(e, "Cut/Paste", "\r\nFailed: " + dest);
    item(0.98);
    if (rec.Address != 0 && !files::SetLoadAddressViaProvider(Path, dest, rec.Address)) {
      InfoPopup(e, "Cut/Paste", "\r\nFailed: " + dest);
      return;
    }
    item(1);
    Wait(PastePause);
  }
  EndCycle(e);
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) ce->GotoLine(static_cast<int64_t>(recs.size()));
  CopyList.clear();
  CutList.clear();
  InfoPopup(e, "Paste", "\r\nOK");
}

// Needs two presses on the same entry. The first stores the path in DelTarget and shows nothing;
// the second finds it equal and deletes. A press on another entry arms that one instead. After a
// failure the target stays armed, so one more press tries again.
void FileCatalog::Delete(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef& rec = SelectedRec(e);
  const std::string target =
      FolderText() + "/" + (rec.Extension.empty() ? rec.Name : EntryFileName(rec));
  if (target != DelTarget) {
    DelTarget = target;
    return;
  }
  if (files::DeleteViaProvider(target)) {
    // Disarmed, so that a new file of the same name takes two presses again.
    DelTarget.clear();
    EndCycle(e);
    InfoPopup(e, "Delete", "\r\nOK.");
  } else {
    InfoPopup(e, "Delete", "\r\nFailed.");
  }
}

// An empty answer ends it without a message. A name typed without an extension takes the old one:
// game.dsk renamed to newgame becomes newgame.dsk, while newgame.po is used as typed. Once a
// rename has been tried, the cycle ends whether it worked or not.
void FileCatalog::RenameFile(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef rec = SelectedRec(e);
  if (IsFolder(rec)) {
    InfoPopup(e, "Copy", "\r\nCan't rename directory - yet");
    return;
  }
  std::string name = InputPopup(e, "RENAME FILE\r\n", "New name");
  if (name.empty()) return;
  if (UnusableName(name)) {
    InfoPopup(e, "RENAME FAILED\r\n", "Invalid name");
    return;
  }
  if (files::GetExt(name).empty()) name += "." + rec.Extension;
  if (auto st = files::RenameViaProvider(FolderText(), EntryFileName(rec), name); !st) {
    InfoPopup(e, "RENAME FAILED\r\n", st.error().Message);
  } else {
    InfoPopup(e, "RENAME OK\r\n", "Rename succeeded");
  }
  EndCycle(e);
}

// The name is checked before it is joined to Path, so the new folder lies directly in the current
// one.
void FileCatalog::NewFolder(control::CoreEdit& e) {
  const std::string name = InputPopup(e, "CREATE FOLDER\r\n", "New name");
  if (name.empty()) return;
  if (UnusableName(name)) {
    InfoPopup(e, "MKDIR FAILED\r\n", "Invalid name");
    return;
  }
  if (auto st = files::MkdirViaProvider(Path + "/" + name); !st) {
    InfoPopup(e, "MKDIR FAILED\r\n", st.error().Message);
  } else {
    InfoPopup(e, "MKDIR OK\r\n", "Create succeeded");
  }
  EndCycle(e);
}

// Changes Path and ends the cycle, so that the next cycle lists the new place. For the parent
// entry the last part is cut off: local/games becomes local, and local becomes the empty root
// path. Trailing slashes go first, so that joining a name makes no double slash.
void FileCatalog::BrowseDisk(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef rec = SelectedRec(e);
  if (!IsFolder(rec)) return;
  std::string p = Path;
  while (p.ends_with('/')) p.pop_back();
  if (rec.Name == "..") {
    auto parts = utils::Split(p, '/');
    if (!parts.empty()) parts.pop_back();
    std::string up;
    for (size_t i = 0; i < parts.size(); ++i) up += (i ? "/" : "") + parts[i];
    Path = up;
  } else {
    Path = p + "/" + rec.Name;
    VerboseLog(fmt::format("{} is a disk, pathing into it\n", rec.Name));
  }
  EndCycle(e);
}

// Runs the language's editor in place of the listing and sets the screen up again afterwards.
// Folders, and types outside the text extensions, return before the editor is looked up.
void FileCatalog::EditFile(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef rec = SelectedRec(e);
  if (IsFolder(rec)) {
    InfoPopup(e, "Copy", "\r\nCan't edit directory - yet");
    return;
  }
  if (!inList(rec.Extension, files::GetExtensionsText())) {
    VerboseLog("Not editable\n");
    return;
  }
  // The language's editor on the absolute path, run here and now: the slot is inside the line
  // that opened the catalogue, so a line handed to it would wait until the catalogue ends. The
  // work folder stays as it is.
  const auto editFile = GetCatalogServices().EditFile;
  if (!editFile) {
    InfoPopup(e, "Edit", "\r\nNo editor in this language.");
    return;
  }
  const int64_t slot = Int->GetMemIndex();
  // The slot number is an array index below, so a number out of range skips both saving and
  // restoring the meta key switch.
  const bool valid = slot >= 0 && slot < settings::NUMSLOTS;
  const bool meta = valid && settings::DisableMetaMode[slot].load();
  const Status ran = editFile(*Int, EntryPath(EntryFileName(rec)));
  // An interrupt raised while the editor ran is dropped here instead of carrying over into the
  // catalogue.
  settings::SlotInterrupt = false;
  apple2helpers::MonitorPanel(*Int, true);
  auto& t = apple2helpers::TEXT(*Int);
  t.FGColor = static_cast<uint64_t>(edit ? edit->FGColor & 15 : 15);
  t.BGColor = static_cast<uint64_t>(edit ? edit->BGColor & 15 : 0);
  apple2helpers::TEXTMAX(*Int);
  if (valid) settings::DisableMetaMode[slot] = meta;
  // Shown last, so that the pop-up is drawn on the restored text screen.
  if (!ran) InfoPopup(e, "Edit", "\r\n" + ran.error().Message);
  // The editor drew over the listing, and the file may have changed.
  EndCycle(e);
}

// Opens the file in a second editor whose own loop holds up the catalogue until Ctrl+Shift+Q
// clears its Running flag. The panel, text window and meta key switch are put back whether or not
// the file could be read.
void FileCatalog::ViewFile(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const FileDef rec = SelectedRec(e);
  if (IsFolder(rec)) {
    InfoPopup(e, "View", "\r\nCan't view directory as text - yet");
    return;
  }
  if (!inList(rec.Extension, files::GetExtensionsText())) {
    VerboseLog("Not editable\n");
    return;
  }
  const int64_t slot = Int->GetMemIndex();
  const bool valid = slot >= 0 && slot < settings::NUMSLOTS;
  const bool meta = valid && settings::DisableMetaMode[slot].load();
  if (auto file = files::ReadBytesViaProvider(Path, EntryFileName(rec))) {
    auto view = NewCoreEdit(*Int, "Viewer: " + EntryFileName(rec), file->Content, false, false);
    view->BGColor = 4;
    view->FGColor = 14;
    view->BarBG = 14;
    view->BarFG = 4;
    view->RegisterCommand(CtrlShift('Q'), "Quit", true,
                          [](control::CoreEdit& v) { v.Running = false; });
    (void)view->Run();
  }
  apple2helpers::MonitorPanel(*Int, true);
  apple2helpers::TEXTMAX(*Int);
  if (valid) settings::DisableMetaMode[slot] = meta;
}

// InfoPopup returns by itself after its hold time, so a key is read here and thrown away to keep
// the help up until the reader presses one.
void FileCatalog::Help(control::CoreEdit& e) {
  InfoPopup(e, "HELP\r\n", HelpText());
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) (void)ce->GetCRTKey();
}

}  // namespace gq::editor
