#pragma once
// The full-screen text editor of a slot's text screen. A document is a list of lines of code
// points that may carry colour codes (foreground U+E100..U+E10F, background U+E110..U+E11F,
// shade U+E120..U+E127, inverse toggle U+E200, and 6 followed by a raw foreground value); every
// operation on characters decodes the lines it touches into an HRec and encodes them back.
//
// One thread uses an editor at a time: its user builds it and then calls Run, which calls the
// operations here for each key. Nothing locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/hardware/control/services.h"

namespace gq::editor {

using control::CoreEditHook;
using control::CoreEditListener;
using control::HRec;
using control::TextLines;
using interfaces::Interpretable;
using runestring::RuneString;

inline constexpr int64_t kMaxColumn = 1023;
inline constexpr uint32_t kFGCode = 57600;
inline constexpr uint32_t kBGCode = 57616;
inline constexpr uint32_t kShadeCode = 57632;
inline constexpr uint32_t kInverseCode = 57856;

struct CoreEditColors {
  int64_t BarBG = 15;
  int64_t BarFG = 0;
  int64_t SelFG = 0;
  int64_t SelBG = 15;
  int64_t FGColor = 15;
  int64_t BGColor = 0;
};

// One undo snapshot; its lines share storage with the document they were taken from.
struct EditorLineChange {
  TextLines Lines;
  int64_t Line = 0;
  int64_t Column = 0;
  int64_t Hoffset = 0;
  int64_t Voffset = 0;
};

// One entry of the grid chooser.
struct GridItem {
  int64_t FG = 15;
  int64_t BG = 0;
  int64_t ID = 0;
  std::string Label;
};

class CoreEdit : public control::CoreEdit {
 public:
  using CoreEditFunc = std::function<void(control::CoreEdit&)>;

  // ---- Document ----
  void SetText(const std::string& text) override;
  std::string GetText() const;
  const TextLines& GetContent() const { return Content; }
  std::vector<RuneString> GetRawContent() const;
  int64_t GetLineLength(int64_t line) const;
  void Empty();
  void InsertLine(int64_t n);
  void InsertLineString(int64_t n, const std::string& text);
  void DeleteCurrentLine();
  void CutLine();
  void UncutLines();

  // ---- Cursor ----
  int64_t GetLine() const { return Line; }
  int64_t GetColumn() const { return Column; }
  // One step each; false when the step could not move.
  bool CursorLeft();
  bool CursorRight();
  bool CursorUp();
  bool CursorDown();
  void CursorHome();
  void CursorEnd();
  void CursorPageUp() override;
  void CursorPageDown() override;
  bool WordLeft();
  bool WordRight();
  void GotoLine(int64_t target);
  void GotoColumn(int64_t target);
  void CheckSel();

  // ---- Editing ----
  void CursorInsertChar(int32_t ch);
  void CursorOverwriteChar(int32_t ch);
  void CursorBackspace();
  void CursorCarriageReturn();
  void CursorTab() {}
  void SetFGColor(int64_t c) { InsFGColor = c; }
  void SetBGColor(int64_t c) { InsBGColor = c; }
  int64_t GetFGColor() const { return InsFGColor; }
  int64_t GetBGColor() const { return InsBGColor; }
  void SetShade(int64_t s) { Shade = s & 7; }
  int64_t GetShade() const { return Shade; }
  int64_t GetIndentLevel(int64_t line, const RuneString& chars) const;
  HRec ProcessHighlight(int64_t line, const RuneString& text) const;
  RuneString Recombine(int64_t line, const HRec& rec) const;

  // ---- Undo ----
  void Push();
  void Pop();
  void Undo();
  void Redo();
  EditorLineChange NewEditorCopy() const;

  // ---- Selection, clipboard and search ----
  void SelectMode(bool on);
  bool InSelection(int64_t line, int64_t column) const;
  void CopySelection();
  void DelSelection();
  void Paste();
  void PasteFancy();
  std::pair<RuneString, int64_t> RawTextPos(const RuneString& lineBreak) const;
  std::pair<int64_t, int64_t> SearchForward(const std::string& term);
  void ReplaceAll(const std::string& oldText, const std::string& newText);
  bool FindNextPrefix(const RuneString& prefix);
  void FindNextStart(int64_t index, int32_t ch);
  int64_t CountLinesToTop(const std::string& pattern) const;

  // ---- Screen and run loop ----
  int64_t Run() override;
  void Done() { Running = false; }
  void SetEventHandler(CoreEditListener* listener) { EventHandler = listener; }
  // The editor's own handling of one key: hot keys, then the key table.
  void OnEditorKeypress(uint32_t code);
  CoreEditHook& RegisterCommand(uint32_t key, const std::string& description, bool visible,
                                CoreEditFunc action);
  std::vector<std::pair<std::string, std::string>> GetShortcutInfo(
      const std::map<uint32_t, CoreEditHook>* hooks = nullptr) const;
  std::vector<const CoreEditHook*> GetShortcutInfoSmart(
      const std::map<uint32_t, CoreEditHook>* hooks = nullptr) const;
  void Display() override;
  void DisplayHeader();
  void DisplayContent();
  void DisplayFooter();
  void PositionCursor();
  void ResetDimensions();
  void CheckPalette();
  void CheckContrast();
  void ToggleInverse() { std::swap(FGColor, BGColor); }
  void SetFont(int64_t font);
  bool InitMouse();
  bool ReadMouse();
  bool CheckScroll();
  // Prompts; each ends at once (0, empty text, no hook, -1) while the machine is dying.
  uint32_t GetCRTKey();
  std::string GetCRTLine(const std::string& prompt);
  std::string PromptString(const std::string& prompt, const std::string& fallback);
  const CoreEditHook* Choice(const std::string& prompt,
                             const std::map<uint32_t, CoreEditHook>& hooks);
  int64_t GridChooser(const std::string& prompt, const std::vector<GridItem>& items, int64_t hm,
                      int64_t vm, int64_t iw, int64_t ih);
  int64_t ShowKeymap(const std::string& prompt, int64_t hm, int64_t vm);

  // ---- Fields (those of the interface come first, in its base) ----
  bool ForceExit = false;
  bool AutoIndent = false;
  bool Mutable = true;
  int64_t Width = 0;
  int64_t ReservedBot = 2;
  bool Highlight = false;
  bool HighlightBGOnly = false;
  std::string Title;
  int64_t ReservedRight = 0;
  int64_t ReservedTop = 1;
  int64_t ReservedLeft = 0;
  bool MouseHidden = false;
  int64_t Tabstop = 0;
  int64_t Shade = 0;
  int64_t InsFGColor = 0;
  int64_t InsBGColor = 0;
  bool ShowColor = false;
  bool ShowOverwrite = false;
  bool Overwrite = false;
  int64_t Inverse = 0;
  std::string SearchTerm;
  bool Changed = false;
  int64_t LastCutLine = -1;
  std::vector<RuneString> CutBuffer;
  void* Parent = nullptr;
  int64_t SelStartCol = 0;
  int64_t SelStartLine = 0;
  int64_t SelEndCol = 0;
  int64_t SelEndLine = 0;
  bool SelMode = false;
  bool SelRect = false;
  std::vector<EditorLineChange> UndoBuffer;
  int64_t UndoPointer = 0;
  bool UndoIgnore = false;
  bool ShowSwatch = false;
  bool MBL = false;
  bool MBR = false;
  std::function<int64_t(int64_t line, const RuneString& chars)> UserIndent;
  std::function<void()> UserUpdateIndent;
  std::function<void()> UserPostDisplay;
  // Asked while the editor or one of its prompts waits for a key: true ends the wait, and Run
  // then puts the screen back and answers -1, so that a halt reaches an open editor.
  std::function<bool()> StopAsked;
  bool Stopped() const { return StopAsked && StopAsked(); }
  std::function<void(CoreEdit& edit, int64_t line)> UserEOLFunc;
  // The user decoder only colours: its characters are the stored line's, so searches and
  // motions read the line as it is stored instead of decoding it.
  bool UserDecodeKeepsText = false;
  int64_t VSkip = 1;
  int64_t HSkip = 1;
  bool lastHCMode = false;
  CoreEditColors RealColors{0, 0, 0, 0, 0, 0};
  bool FullRedraw = false;
  bool SmartOptions = false;
  int64_t WinX0 = 0;
  int64_t WinY0 = 0;
  int64_t WinX1 = 99;
  int64_t WinY1 = 47;
  bool UseWindow = false;
  bool Pasting = false;
  // Run leaves the keys already typed in the key buffer instead of dropping them: set for an
  // editor that follows another on the same screen, so a key typed between them is not lost.
  bool KeepTypedKeys = false;

 private:
  friend std::unique_ptr<CoreEdit> NewCoreEdit(Interpretable& slot, const std::string& title,
                                               const std::string& text, bool mutableText,
                                               bool highlight);
  HRec Decode(int64_t line) const;
  // The decoded characters of a line, without colours where the decoder allows.
  RuneString LineText(int64_t line) const;
  void Store(int64_t line, const HRec& rec);
  bool LineExists(int64_t line) const {
    return line >= 0 && line < static_cast<int64_t>(Content.size());
  }
  int64_t LineCount() const { return static_cast<int64_t>(Content.size()); }
  void Restore(const EditorLineChange& snap);
  void ClampCursorLine();
  int64_t InsertAttribute() const;
  void SetLiveColors(const CoreEditColors& c);
  CoreEditColors LiveColors() const;
  void ApplyWindow();
  void FillRow();
  void DrawHookRow(const std::vector<std::pair<std::string, std::string>>& pairs);
  std::string ReadClipboardCapped();

  bool started_ = false;  // RealColors holds the colours of a run
};

// Builds an editor on the slot's selected text screen.
std::unique_ptr<CoreEdit> NewCoreEdit(Interpretable& slot, const std::string& title,
                                      const std::string& text, bool mutableText, bool highlight);

// Installs NewCoreEdit as the machine services' editor factory.
void InstallCoreEditFactory();

// The colours of the high-contrast setting.
inline constexpr CoreEditColors kHighContrastColors{0, 15, 15, 0, 0, 15};

}  // namespace gq::editor
