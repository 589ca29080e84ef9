#pragma once
// What the presenters use of the editor, the file catalogue and the file system. The editor and
// the catalogue are built elsewhere and installed once at start-up as factories; the file system
// as a ControlFiles service. Without a factory the presenter cannot run and aborts.
//
// The editor and the catalogue run on the caller's thread and call back on it; nothing here
// locks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/control/text_lines.h"
#include "core/interfaces/forward.h"
#include "runestring/runestring.h"

namespace gq::control {

using interfaces::Interpretable;
using runestring::RuneString;

// ---- File system ----

class ControlFiles {
 public:
  virtual ~ControlFiles() = default;
  // The bytes of folder + "/" + file through the mount table.
  virtual Result<std::string> ReadBytesViaProvider(const std::string& folder,
                                                   const std::string& file) = 0;
  // Catalogue patterns and the disk-image extensions.
  virtual std::string GetPatternAll() = 0;
  virtual std::string GetPatternCustom(const std::vector<std::string>& extensions) = 0;
  virtual std::vector<std::string> GetExtensionsDisk() = 0;
  // The file system's system and project flags.
  virtual bool System() = 0;
  virtual void SetSystem(bool on) = 0;
  virtual bool Project() = 0;
  virtual void SetProject(bool on) = 0;
};

// ---- Full-screen editor ----

// One displayed line: the shown characters and one colour value (foreground + 16 x background)
// per character; both of one length.
struct HRec {
  RuneString Data;
  RuneString Colour;
};

class CoreEdit;

// A clickable rectangle of cells, bounds inclusive.
struct CoreEditZone {
  int64_t X0 = 0;
  int64_t Y0 = 0;
  int64_t X1 = 0;
  int64_t Y1 = 0;
  bool Contains(int64_t x, int64_t y) const { return X0 <= x && x <= X1 && Y0 <= y && y <= Y1; }
};

// A hot key: its label's zone in the footer, the key and the action.
struct CoreEditHook : CoreEditZone {
  uint32_t Key = 0;
  std::string Description;
  std::function<void(CoreEdit&)> Hook;
  bool Visible = false;
  int64_t X = 0;
  int64_t Y = 0;
  // Text size of the label (types::TextSize).
  uint64_t Font = 1;

  CoreEditHook() = default;
  CoreEditHook(uint32_t key, std::string description, std::function<void(CoreEdit&)> hook,
               bool visible)
      : Key(key), Description(std::move(description)), Hook(std::move(hook)), Visible(visible) {}
  // Places the label at cell (x, y); the zone covers the label and the description.
  CoreEditHook& SetPos(int64_t x, int64_t y);
  CoreEditHook& SetFont(uint64_t font) {
    Font = font;
    return *this;
  }
  // The key's label ("^C", "F2", Shift glyph and "^Q", ...) and the description.
  std::pair<std::string, std::string> GetShortcutInfo() const;
};

// Editor events; the editor calls them on the slot's thread.
class CoreEditListener {
 public:
  virtual ~CoreEditListener() = default;
  virtual void OnEditorBegin(CoreEdit& edit) = 0;
  virtual void OnEditorChange(CoreEdit& edit) = 0;
  virtual void OnEditorExit(CoreEdit& edit) = 0;
  // True when the key was used; otherwise the editor handles it.
  virtual bool OnEditorKeypress(CoreEdit& edit, uint32_t key) = 0;
  virtual void OnEditorMove(CoreEdit& edit) = 0;
  virtual void OnMouseClick(CoreEdit& edit, bool left, bool right) = 0;
  virtual void OnMouseMove(CoreEdit& edit, int64_t x, int64_t y) = 0;
};

// The editor's state as its clients set and read it, and the operations they call. Line and
// Column are the cursor in document lines and columns; Voffset and Hoffset the scroll offsets;
// Height the number of text rows shown; MX and MY the mouse's text cell.
class CoreEdit {
 public:
  virtual ~CoreEdit() = default;

  // Runs until Running is cleared: 0, or -1 when the slot no longer serves this interpreter.
  virtual int64_t Run() = 0;
  // Redraws the screen.
  virtual void Display() = 0;
  // Replaces the lines with those of text.
  virtual void SetText(const std::string& text) = 0;
  virtual void CursorPageUp() = 0;
  virtual void CursorPageDown() = 0;

  std::string SubTitle;
  bool CursorScrollWindow = false;
  bool CursorHidden = false;
  std::function<HRec(int64_t line, const RuneString& text)> UserProcessHighlight;
  std::function<RuneString(int64_t line, const HRec& shown)> UserRecombine;
  int BarBG = 0;
  int BarFG = 0;
  int FGColor = 15;
  int BGColor = 0;
  int SelBG = 0;
  int SelFG = 0;
  // Not owned; outlives the run.
  CoreEditListener* EventHandler = nullptr;
  std::map<uint32_t, CoreEditHook> Hooks;
  bool Running = false;

  int64_t Line = 0;
  int64_t Column = 0;
  int64_t Voffset = 0;
  int64_t Hoffset = 0;
  int64_t Height = 0;
  TextLines Content;
  int64_t MX = 0;
  int64_t MY = 0;
  bool MouseMoved = false;
  // The slot the editor shows on; not owned.
  Interpretable* Int = nullptr;
};

// NewCoreEdit (slot, title, text, two flags).
using CoreEditFactory = std::function<std::unique_ptr<CoreEdit>(
    Interpretable& slot, const std::string& title, const std::string& text, bool, bool)>;

// ---- File catalogue ----

struct FileCatalogSettings {
  bool FilePick = false;
  bool BootstrapDisk = false;
  bool InsertDisk = false;
  int64_t TargetDisk = 0;
  std::string Pattern;
  std::string Title;
  std::string Path;
  std::vector<std::string> DiskExtensions;
  std::vector<std::string> HidePaths;
};

struct CatalogChoice {
  // -1 when nothing was chosen.
  int64_t Index = -1;
  std::string Path;
  std::optional<Error> Failure;
};

class FileCatalog {
 public:
  virtual ~FileCatalog() = default;
  // Runs the catalogue from the start index until the user leaves it.
  virtual CatalogChoice Do(int64_t start) = 0;

  std::string Path;
  std::string Title;
  std::string Filter;
  // Not owned.
  Interpretable* Int = nullptr;
  FileCatalogSettings Settings;
  std::chrono::milliseconds KeyRepeatStart{0};
  std::chrono::milliseconds KeyRepeatInterval{0};
};

using FileCatalogFactory = std::function<std::shared_ptr<FileCatalog>()>;

// Installs a service (nullptr or an empty factory removes it). Safe from any thread.
void SetControlFiles(std::shared_ptr<ControlFiles> files);
std::shared_ptr<ControlFiles> GetControlFiles();
void SetCoreEditFactory(CoreEditFactory factory);
CoreEditFactory GetCoreEditFactory();
void SetFileCatalogFactory(FileCatalogFactory factory);
FileCatalogFactory GetFileCatalogFactory();

}  // namespace gq::control
