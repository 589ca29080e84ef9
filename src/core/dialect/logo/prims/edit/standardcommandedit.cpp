/*
 * Runs the full-screen editor for the Logo edit commands on one of three sources: a file, a
 * pending edit buffer or the workspace text. Execute evaluates the input, changes the screen and
 * settings, and restores them by a scope guard. Run then picks the source and loops: each pass
 * builds a new editor, waits for it to end and, if saving was asked for, writes the file, runs the
 * lines or loads the workspace. A failed save starts another pass on the same text with the
 * message as subtitle. Hot keys and listener calls talk to Run only through members such as save,
 * markchanged and textFile.
 */
#include "core/dialect/logo/prims/edit/standardcommandedit.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/dialect/logo/exec/driver_services.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/edit/logo_highlight.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/token.h"
#include "files/filetypes.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "utils/escapes.h"
#include "utils/scope_exit.h"

namespace gq::logo {

using runestring::RuneString;

namespace {

// A hot key is this base plus the letter's code, so Hot('Q') is 57392 + 81 = 57473. The letters
// must be capitals, as in the tables below.
constexpr uint32_t kShiftCtrl = 57392;
constexpr uint32_t Hot(char letter) { return kShiftCtrl + static_cast<uint32_t>(letter); }

// The cast is not checked at run time; it relies on the editors that reach these callbacks being
// the concrete type Run creates.
editor::CoreEdit& Concrete(control::CoreEdit& e) { return static_cast<editor::CoreEdit&>(e); }

// Gives one more piece than there are separators: "a\r\n" becomes "a" and "", and an empty text
// becomes one empty line. A lone "\n" does not split.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t at = text.find("\r\n", from);
    if (at == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 2;
  }
}

std::string Join(const std::vector<std::string>& lines, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += sep;
    out += lines[i];
  }
  return out;
}

// A null token adds no text but keeps its separating space, so positions stay visible in the log
// line that uses this.
std::string ListText(const types::TokenList& in) {
  std::string out;
  for (int64_t i = 0; i < in.Size(); ++i) {
    if (i > 0) out += ' ';
    if (in.Get(i)) out += in.Get(i)->AsString();
  }
  return out;
}

// The result is dropped, so a caller does not learn whether the key was taken.
void PushKey(uint32_t code) { (void)settings::KeyBuffer.PushBelow(code, settings::MaxKeyBuffer); }

// The virtual path editfile opens for a name: in the work folder unless it starts with "/",
// lower-cased.
std::string EditFilePath(interfaces::Interpretable& ent, const std::string& name) {
  // Slashes are trimmed from both ends so that joining yields exactly one between folder and name.
  // With the folder "/logo/", "A.LGO" becomes "/logo/a.lgo" and "/A.LGO" becomes "/a.lgo"; with no
  // folder, "x" becomes "/x".
  std::string w = ent.GetWorkDir();
  while (!w.empty() && w.front() == '/') w.erase(0, 1);
  while (!w.empty() && w.back() == '/') w.pop_back();
  std::string file = name;
  if (!w.empty() && !file.starts_with("/")) file = w + "/" + file;
  if (!file.starts_with("/")) file = "/" + file;
  return types::LowerCase(file);
}

// Must agree with the choices in Run: INVALID there means the whole workspace, and a boolean or
// number means a line to start on, so none of these is a path to check.
bool NamesFile(const types::TokenPtr& value) {
  using types::TokenType;
  return value && !value->AsString().empty() && value->Type != TokenType::INVALID &&
         value->Type != TokenType::BOOLEAN && value->Type != TokenType::INTEGER &&
         value->Type != TokenType::NUMBER;
}

// Where a pass of the editor ended.
struct PassError {
  // Shown as the subtitle of the next pass.
  std::string Message;
  // Zero-based, since it becomes startLine and goes to GotoLine without adjustment.
  int64_t Line = 0;
};

}  // namespace

bool inList(const std::string& text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// ---- Listener ----

void StandardCommandEDIT::OnEditorBegin(control::CoreEdit& e) { Concrete(e).Changed = markchanged; }

// The screen is cleared at the end of every pass, also when another one follows at once.
void StandardCommandEDIT::OnEditorExit(control::CoreEdit& e) {
  if (e.Int) apple2helpers::Clearscreen(*e.Int);
}

// Gets the key before any return value is known to the editor; the branches that return true have
// dealt with it here. The colour and inverse keys work only in text mode, as workspace and buffer
// text carries no colours of its own.
bool StandardCommandEDIT::OnEditorKeypress(control::CoreEdit& base, uint32_t key) {
  auto& e = Concrete(base);
  if (key == 27 && e.SelMode) {
    e.SelMode = false;
    return true;
  }
  // These two act without returning, so the key still runs through the tests below.
  if (key == 57353) e.DeleteCurrentLine();
  if (key == 57352) e.Overwrite = !e.Overwrite;
  if (!textMode) return false;
  if (key >= 57600 && key <= 57615) {
    // Each range maps to a value by its distance from the first code: 57605 sets foreground 5,
    // 57621 sets background 5 and 57637 sets shade 5.
    e.InsFGColor = key - 57600;
    return true;
  }
  if (key >= 57616 && key <= 57631) {
    e.InsBGColor = key - 57616;
    return true;
  }
  if (key >= 57632 && key <= 57639) {
    e.Shade = key - 57632;
    return true;
  }
  if (key == 57374) {
    e.ToggleInverse();
    return true;
  }
  return false;
}

// Dragging with the left button held extends a selection. Selecting begins before the cursor
// moves, so the position held until then is where it starts.
void StandardCommandEDIT::OnMouseMove(control::CoreEdit& base, int64_t x, int64_t y) {
  auto& e = Concrete(base);
  if (!e.MBL) return;
  if (!e.SelMode) e.SelectMode(true);
  const int64_t line = y + e.Voffset - 1;
  if (line >= 0 && line < static_cast<int64_t>(e.Content.size())) {
    e.GotoLine(line);
    e.GotoColumn(x + e.Hoffset);
    e.Display();
  }
}

void StandardCommandEDIT::OnMouseClick(control::CoreEdit& base, bool left, bool) {
  auto& e = Concrete(base);
  if (settings::Verbose.load()) std::printf("Mouse Buttons at (%d, %d)\n", left ? 1 : 0, 0);
  if (!left) return;
  if (e.MY == 0) {
    // Clicks outside the text are queued as keys instead of being acted on here, so they take the
    // same way as typing.
    PushKey(57348);
  } else if (e.MY <= 45) {
    const int64_t line = e.MY + e.Voffset - 1;
    if (line < static_cast<int64_t>(e.Content.size())) {
      e.GotoLine(line);
      e.GotoColumn(e.MX + e.Hoffset);
      e.Display();
    }
  } else if (e.Width == 100) {
    // The labels are placed on rows 46 and 47 of a layout 100 columns wide by AddHooks, so at
    // another width their positions would not match the screen.
    for (const control::CoreEditHook* h : e.GetShortcutInfoSmart()) {
      if (h->Hook && h->Contains(e.MX, e.MY)) {
        PushKey(h->Key);
        break;
      }
    }
  }
}

// The subtitle is not derived while drawing, so whatever changes either mode has to call this.
// Insert mode with auto-indent gives "INS,IND". It also replaces an error message left there by a
// failed pass.
void StandardCommandEDIT::UpdateSubTitle(editor::CoreEdit& e) {
  e.SubTitle = std::string(e.Overwrite ? "OVR" : "INS") + (e.AutoIndent ? ",IND" : "");
}

// The result is the chosen colour from 0 to 15; callers treat a negative one as no choice. The
// grid is drawn over the text, so a full redraw is needed either way.
int64_t StandardCommandEDIT::GetColor(const std::string& prompt, editor::CoreEdit& e) {
  std::vector<editor::GridItem> items;
  for (int64_t i = 0; i < 16; ++i) items.push_back({15, i, i, "  "});
  const int64_t c = e.GridChooser(prompt, items, 22, 9, 4, 2);
  e.FullRedraw = true;
  return c;
}

// Offers the 96 codes from 1056 to 1151. The caller puts the result into the text as a character,
// and drops a negative one.
int64_t StandardCommandEDIT::GetCharacter(const std::string& prompt, editor::CoreEdit& e) {
  std::vector<editor::GridItem> items;
  const int64_t bg = settings::HighContrastUI.load() ? 0 : 2;
  for (int32_t ch = 1056; ch <= 1151; ++ch)
    items.push_back({15, bg, ch, RuneString{{ch}}.String()});
  const int64_t c = e.GridChooser(prompt, items, 22, 4, 3, 2);
  e.FullRedraw = true;
  return c;
}

// ---- Hot-key actions ----

void StandardCommandEDIT::EditorExit(editor::CoreEdit& e) {
  // With nothing changed there is nothing to ask. After a failed save Run sets markchanged, which
  // OnEditorBegin copies into Changed, so the question comes up even if no key was typed since.
  if (!e.Changed) {
    e.Running = false;
    return;
  }
  std::map<uint32_t, control::CoreEditHook> choices;
  choices['Y'] = control::CoreEditHook('Y', "Yes", nullptr, true);
  choices['N'] = control::CoreEditHook('N', "No", nullptr, true);
  choices['C'] = control::CoreEditHook('C', "Cancel", nullptr, true);
  const control::CoreEditHook* answer = e.Choice("Save changes?", choices);
  // A machine that stops while asking leaves without saving.
  if (answer && answer->Key == 'C') {
    e.FullRedraw = true;
    return;
  }
  if (answer && answer->Key == 'Y') save = true;
  e.Running = false;
}

// Only records the wish and stops the editor; Run does the writing or loading once the editor's
// loop has returned.
void StandardCommandEDIT::EditorSave(editor::CoreEdit& e) {
  save = true;
  e.Running = false;
  if (textMode && textFile.empty()) {
    auto& t = apple2helpers::TEXT(*e.Int);
    t.GotoXY(0, (e.ReservedTop + e.Height) * e.VSkip);
    t.ClearToBottom();
    // Asked only when text has no file name yet. The name reaches Run through textFile, which is
    // why Run checks the path again before writing.
    std::string name = e.GetCRTLine("Filename (/untitled.txt):");
    if (name.empty()) name = "/untitled.txt";
    textFile = types::LowerCase(name);
  }
}

void StandardCommandEDIT::EditorFind(editor::CoreEdit& e) {
  auto& t = apple2helpers::TEXT(*e.Int);
  // The prompt goes on the first row below the text. VSkip turns editor rows into screen rows: a
  // height of 20 with 1 reserved row and a skip of 2 gives row 42.
  t.GotoXY(0, (e.Height + e.ReservedTop) * e.VSkip);
  t.ClearToBottom();
  const std::string term = e.GetCRTLine("Find (" + e.SearchTerm + "):");
  // An empty answer still searches if there was an earlier term; with neither, nothing happens. A
  // line below zero means no match, and the cursor stays where it is.
  if (!term.empty() || !e.SearchTerm.empty()) {
    const auto [line, column] = e.SearchForward(term);
    if (line >= 0) {
      e.GotoLine(line);
      e.GotoColumn(column);
    } else {
      apple2helpers::BeepError(*e.Int);
    }
  }
  t.GotoXY(0, (e.Height + e.ReservedTop) * e.VSkip);
  t.ClearToBottom();
  e.FullRedraw = true;
}

// Goes by the columns now on screen, not by a stored flag. Mode, reserved rows and skips are
// changed first, so that resetting the dimensions and drawing already see the new values.
void StandardCommandEDIT::EditorToggle4080(editor::CoreEdit& e) {
  if (apple2helpers::GetColumns(*e.Int) == 100) {
    apple2helpers::MODE40(*e.Int);
    e.ReservedBot = 4;
    e.VSkip = e.HSkip = 2;
  } else {
    apple2helpers::TEXTMAX(*e.Int);
    e.ReservedBot = 2;
    e.VSkip = e.HSkip = 1;
  }
  e.ResetDimensions();
  e.FullRedraw = true;
  e.Display();
}

void StandardCommandEDIT::EditorShowKeymap(editor::CoreEdit& e) {
  auto bytes = files::ReadBytesViaProvider("/system/help", "keymap.t");
  // Without the help file the editor just goes on, with nothing drawn and no key awaited.
  if (!bytes) return;
  const auto lines = SplitCrLf(utils::Unescape(bytes->Content));
  const int64_t rows = apple2helpers::GetRows(*e.Int);
  // Centres the map: 20 lines on 48 rows start at row 14. A map taller than the screen starts at
  // row 0.
  const int64_t top = std::max<int64_t>(0, (rows - static_cast<int64_t>(lines.size())) / 2);
  apple2helpers::Gotoxy(*e.Int, 0, top);
  for (const auto& l : lines) apple2helpers::PutStr(*e.Int, l + "\r\n");
  // Polls every 50 ms, and must watch the machine too, or a stopping program would hang here until
  // a key came.
  while (settings::KeyBuffer.Empty()) {
    if (auto vm = e.Int->VM(); vm && vm->IsDying()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The key that closes the map is taken, and the editor drawn anew.
  (void)settings::KeyBuffer.Pop();
  e.FullRedraw = true;
}

// The actions keep a pointer to this command, so it has to outlive the editor. For a view only the
// commands that leave, select, search or change the screen width are added; everything that alters
// text depends on editable.
void StandardCommandEDIT::AddHooks(editor::CoreEdit& e, bool editable) {
  auto act = [this](void (StandardCommandEDIT::*f)(editor::CoreEdit&)) {
    return [this, f](control::CoreEdit& base) { (this->*f)(Concrete(base)); };
  };
  // The function is copied into the hook, so the local table of rows may go away after the loop.
  auto lambda = [](auto f) { return [f](control::CoreEdit& base) { f(Concrete(base)); }; };
  e.RegisterCommand(Hot('Q'), "Quit\xD0\x87", true, act(&StandardCommandEDIT::EditorExit))
      .SetFont(1)
      .SetPos(90, 46);
  e.RegisterCommand(Hot('O'), "Save\xD0\x86", true, act(&StandardCommandEDIT::EditorSave))
      .SetFont(1)
      .SetPos(80, 46);
  if (editable) {
    struct Row {
      char key;
      const char* label;
      int64_t x, y;
      std::function<void(editor::CoreEdit&)> f;
    };
    const std::vector<Row> rows = {
        {'A', "AInd", 0, 46,
         [this](editor::CoreEdit& x) {
           x.AutoIndent = !x.AutoIndent;
           UpdateSubTitle(x);
         }},
        {'K', "Kill", 10, 46, [](editor::CoreEdit& x) { x.CutLine(); }},
        {'U', "Unkill", 20, 46, [](editor::CoreEdit& x) { x.UncutLines(); }},
        {'Y', "Redo", 40, 46, [](editor::CoreEdit& x) { x.Redo(); }},
        {'Z', "Undo", 30, 46, [](editor::CoreEdit& x) { x.Undo(); }},
        {'X', "Cut", 0, 47,
         [](editor::CoreEdit& x) {
           x.CopySelection();
           x.DelSelection();
           x.SelMode = false;
         }},
        {'C', "Copy", 10, 47,
         [](editor::CoreEdit& x) {
           x.CopySelection();
           x.SelMode = false;
         }},
        {'V', "Paste", 20, 47,
         [](editor::CoreEdit& x) {
           if (settings::Verbose.load()) std::printf("EditorPaste\n");
           // The selection goes first, so pasted text replaces it.
           x.DelSelection();
           x.SelMode = false;
           x.Paste();
         }},
        {'R', "Chars", 30, 47,
         [this](editor::CoreEdit& x) {
           const int64_t c = GetCharacter("Character:", x);
           if (c < 0) return;
           if (x.Overwrite) {
             x.CursorOverwriteChar(static_cast<int32_t>(c));
           } else {
             x.CursorInsertChar(static_cast<int32_t>(c));
           }
         }},
        {'H', "KeyHelp", 40, 47, [this](editor::CoreEdit& x) { EditorShowKeymap(x); }},
        {'I', "Ins", 50, 47,
         [this](editor::CoreEdit& x) {
           x.Overwrite = !x.Overwrite;
           UpdateSubTitle(x);
         }},
    };
    for (const auto& r : rows) {
      e.RegisterCommand(Hot(r.key), r.label, true, lambda(r.f)).SetFont(0).SetPos(r.x, r.y);
    }
    // Colours are kept only in rich text files, so the choosers are left out elsewhere.
    if (textMode && richText) {
      e.RegisterCommand(Hot('F'), "FgCol", true, lambda([this](editor::CoreEdit& x) {
                          const int64_t c = GetColor("Foreground:", x);
                          if (c >= 0) x.InsFGColor = c;
                        }))
          .SetFont(0)
          .SetPos(70, 46);
      e.RegisterCommand(Hot('B'), "BgCol", true, lambda([this](editor::CoreEdit& x) {
                          const int64_t c = GetColor("Background:", x);
                          if (c >= 0) x.InsBGColor = c;
                        }))
          .SetFont(0)
          .SetPos(70, 47);
    }
  }
  e.RegisterCommand(Hot('S'), "Select", true,
                    lambda([](editor::CoreEdit& x) { x.SelectMode(!x.SelMode); }))
      .SetFont(0)
      .SetPos(50, 46);
  e.RegisterCommand(Hot('T'), "50/100", true, act(&StandardCommandEDIT::EditorToggle4080))
      .SetFont(0)
      .SetPos(60, 47);
  e.RegisterCommand(Hot('W'), "Where", true, act(&StandardCommandEDIT::EditorFind))
      .SetFont(0)
      .SetPos(60, 46);
}

// ---- The command ----

Result<int64_t> StandardCommandEDIT::Execute(LogoDriver& d, types::Turtle*,
                                             const types::TokenList& in, const std::string&) {
  interfaces::Interpretable* ent = EntOf(d);
  if (!ent) return Fail("no console");
  // Cleared so that the value of an earlier call is not used again. The input is evaluated once,
  // here, and Run reads the stored result; evaluating it again could repeat its side effects.
  forced_ = nullptr;
  if (ForceFiles) {
    auto dialect = ent->GetDialect();
    if (dialect && in.Size() > 0) {
      if (auto got = dialect->ParseTokensForResult(*ent, in)) forced_ = *got;
    } else if (in.Size() > 0) {
      forced_ = in.Get(0);
    }
    // A file the program may not read is refused before the screen changes.
    if (NamesFile(forced_)) {
      if (auto ok = CheckLogoPath(EditFilePath(*ent, forced_->AsString()), false); !ok)
        return std::unexpected(ok.error());
    }
  }
  // Checked before anything is changed: a slot without a monitor layer has no editor.
  if (!apple2helpers::GETHUD(*ent, "MONI")) return Fail("HUD Layer MONI not found");
  driver = &d;
  // The slot indexes the per-slot settings arrays, so a negative index is raised to 0.
  const int64_t slot = std::max<int64_t>(ent->GetMemIndex(), 0);
  // Everything set up here is put back on every way out.
  settings::LogoSuspendThreads = true;
  // The earlier states are kept in locals because the guard has to put back what was there, not a
  // fixed value: a CTRL layer that was already off stays off.
  const bool paper = settings::PaperMode.load();
  if (paper) setPaperMode(d, false);
  auto ctrl = apple2helpers::GETHUD(*ent, "CTRL");
  const bool ctrlActive = ctrl && ctrl->GetActive();
  if (ctrl) ctrl->SetActive(false);
  settings::DisableOverlays = true;
  const bool metaBefore = settings::DisableMetaMode[static_cast<size_t>(slot)].load();
  settings::DisableMetaMode[static_cast<size_t>(slot)] = true;
  const std::string turtleBefore = GetTurtle(d);
  utils::ScopeExit restore([&] {
    try {
      apple2helpers::MonitorPanel(*ent, false);
    } catch (...) {
      // Unwinding already: the first failure is the one to report.
    }
    // Run clears this itself after a normal pass; this call covers an exception thrown out of the
    // editor.
    ent->SetIgnoreSpecial(false);
    if (ctrl) ctrl->SetActive(ctrlActive);
    settings::DisableOverlays = false;
    settings::DisableMetaMode[static_cast<size_t>(slot)] = metaBefore;
    // Running or loading the edited text can select another turtle, so the one from before is
    // chosen again.
    if (!turtleBefore.empty() && GetTurtle(d) != turtleBefore) SetTurtle(d, turtleBefore);
    if (paper) setPaperMode(d, true);
    settings::LogoSuspendThreads = false;
    // The editor was a local of Run's loop and is gone by now, so the pointer must not outlive it.
    edit = nullptr;
  });
  ent->SetBuffer({});
  return Run(d, in);
}

Result<int64_t> StandardCommandEDIT::Run(LogoDriver& d, const types::TokenList& in) {
  interfaces::Interpretable& ent = *EntOf(d);
  textMode = false;
  richText = false;
  // Starts on the line where the last edit ended, unless the input is a number.
  int64_t startLine = settings::LastEditLine.load();
  std::string name;
  bool readOnly = false;
  bool bufferRun = false;
  bool fileExists = false;
  std::string text;

  if (settings::Verbose.load()) std::printf("EDIT [ %s ]\n", ListText(in).c_str());
  if (ForceFiles) {
    types::TokenPtr value = forced_;
    using types::TokenType;
    if (!value || value->AsString().empty()) {
      // An empty input falls into the file branch below under this name, in the work folder.
      value = types::NewToken(TokenType::IDENTIFIER, "untitled.txt");
    }
    if (value->Type == TokenType::INVALID) {
      // the whole workspace
    } else if (value->Type == TokenType::BOOLEAN || value->Type == TokenType::INTEGER ||
               value->Type == TokenType::NUMBER) {
      // Users count lines from 1 and the editor from 0: an input of 12 starts at index 11.
      startLine = value->AsInteger() - 1;
    } else {
      textMode = true;
      textFile = EditFilePath(ent, value->AsString());
    }
  } else if (in.Size() > 0) {
    name = in.Get(0) ? in.Get(0)->AsString() : std::string();
  }

  if (textMode) {
    const std::string ext = types::LowerCase(files::GetExt(textFile));
    if (settings::Verbose.load())
      std::printf("Ext = %s\nfilename = %s\n", ext.c_str(), textFile.c_str());
    // A file that can be launched is program text and is edited plain. The table can refuse a
    // binary type or force plain editing for others.
    richText = !files::IsLaunchable(ext).Ok;
    const auto& info = files::FileInfo();
    if (auto row = info.find(ext); row != info.end()) {
      if (row->second.Binary) return Fail("CANNOT EDIT BINARY FILE");
      if (row->second.EditPlain) richText = false;
    }
    if (auto ok = CheckLogoPath(textFile, false); !ok) return std::unexpected(ok.error());
    // A file the program may not write is shown and never saved.
    if (!CheckLogoPath(textFile, true)) readOnly = true;
    const std::string folder = files::GetPath(textFile);
    const std::string file = files::GetFilename(textFile);
    fileExists = files::ExistsViaProvider(folder, file);
    if (fileExists) {
      auto bytes = files::ReadBytesViaProvider(folder, file);
      if (!bytes) return std::unexpected(bytes.error());
      FileText decoded = DecodeFileText(bytes->Content, richText);
      text = std::move(decoded.Text);
      // The form found while decoding is kept for EncodeFileText, so a save uses the form the file
      // came in. A new file starts from the default one.
      form_ = decoded.Form;
      // Only a file that exists is locked. The lock stays held while failed saves bring the editor
      // back, and without it the text is opened as a view.
      if (!files::LockViaProvider(folder, file)) readOnly = true;
    } else {
      form_ = FileTextForm{};
    }
  } else if (const auto buffer = settings::LogoEditBuffer.Get(); !buffer.empty()) {
    std::vector<std::string> lines;
    for (const auto& entry : buffer) {
      const std::string trimmed = [&] {
        const size_t a = entry.find_first_not_of(" \r\n\t");
        if (a == std::string::npos) return std::string();
        return entry.substr(a, entry.find_last_not_of(" \r\n\t") + 1 - a);
      }();
      if (trimmed.empty()) {
        // A blank entry is kept as it stands, while others are wrapped at 80 and may become
        // several lines.
        lines.push_back(entry);
      } else {
        for (auto& l : wrap(entry, 80)) lines.push_back(std::move(l));
      }
    }
    // The buffer serves one edit only; emptied here, it lets the next edit reach the workspace
    // again. The exchange below clears the no-save mark for the same reason.
    settings::LogoEditBuffer.Set({});
    readOnly = settings::LogoEditNoSave.exchange(false);
    textMode = readOnly;
    bufferRun = true;
    text = Join(lines, "\r\n");
  } else {
    std::vector<std::string> lines;
    if (auto dialect = ent.GetDialect()) lines = dialect->GetWorkspaceBody(false, name);
    // With a name only that part of the workspace is listed, which later decides what loading may
    // erase.
    text = Join(indentLogo(d, lines), "\r\n");
  }

  markchanged = false;
  save = false;
  // Kept outside the loop body's editor so that it can still be read after the editor has ended.
  bool halted = false;
  std::optional<PassError> failed;
  // Every way out is a return. Reaching the bottom means that saving failed, with text and
  // startLine set for the next pass.
  while (true) {
    apple2helpers::MonitorPanel(ent, true);
    apple2helpers::TEXTMAX(ent);
    ent.SetIgnoreSpecial(true);
    const bool editable = !readOnly;
    auto made = editor::NewCoreEdit(ent, "", text, editable, true);
    editor::CoreEdit& e = *made;
    edit = &e;
    e.HighlightBGOnly = true;
    e.ShowSwatch = textMode;
    e.AutoIndent = true;
    // A halt ends the editor as it ends every wait of the program.
    e.StopAsked = [&d, &halted] { return halted = halted || AbortAsked(d); };
    // Bound to this pass's editor, so it is made anew with it and cannot be carried over to the
    // next pass.
    LogoHighlighter logo(d, e);
    if (editable) {
      logo.Install();
      // Rich text keeps the editor's own colour codes.
      if (textMode && richText) {
        e.UserProcessHighlight = nullptr;
        e.UserRecombine = nullptr;
        e.UserDecodeKeepsText = false;
      }
    }
    UpdateSubTitle(e);
    // Comes after UpdateSubTitle, which would otherwise overwrite the message.
    if (failed) e.SubTitle = failed->Message;
    const std::string mode = readOnly ? "VIEW" : "EDIT";
    e.BarBG = textMode ? 6 : 3;
    e.BarFG = 15;
    e.BGColor = 0;
    e.FGColor = 15;
    if (textMode) {
      e.Title = mode + (richText && !bufferRun ? " (RICH TEXT) File: " : " (PLAIN TEXT) File: ") +
                textFile;
    } else {
      e.SelBG = 2;
      e.Title = mode + " (Logo)";
    }
    e.SmartOptions = true;
    AddHooks(e, editable);
    e.Parent = this;
    if (textMode && richText && editable) {
      e.ShowColor = true;
      e.ShowOverwrite = true;
    }
    e.SetEventHandler(this);
    // Zero or less, as from an input of 0, leaves the cursor where the new editor has it.
    if (startLine > 0) e.GotoLine(startLine);

    const int64_t ran = e.Run();
    // Stored before looking at how the pass ended, so a cancelled edit is remembered too.
    settings::LastEditLine = e.Line;
    ent.SetIgnoreSpecial(false);
    // A negative result means the editor was stopped rather than left. Nothing is saved then, and
    // only a halt is passed on as an error.
    if (ran < 0) {
      if (fileExists)
        (void)files::UnlockViaProvider(files::GetPath(textFile), files::GetFilename(textFile));
      if (halted) return std::unexpected(ErrHalt);
      return 0;
    }
    // Left without saving: the text is dropped and the workspace stays as it was.
    if (!save) {
      if (fileExists)
        (void)files::UnlockViaProvider(files::GetPath(textFile), files::GetFilename(textFile));
      return 0;
    }

    failed.reset();
    if (textMode) {
      std::vector<RuneString> lines;
      // Rich text is written from the full content with its colour codes; plain text is taken
      // without them.
      if (richText && !bufferRun) {
        lines = e.Content.ToVector();
      } else {
        lines = e.GetRawContent();
      }
      const std::string folder = files::GetPath(textFile);
      const std::string file = files::GetFilename(textFile);
      const std::string bytes = EncodeFileText(lines, form_, richText && !bufferRun);
      // The path may have been typed only when saving, after the first check, so it is checked
      // here again.
      Status wrote = CheckLogoPath(textFile, true);
      if (wrote) wrote = files::WriteBytesViaProvider(folder, file, bytes);
      if (!wrote) {
        // Nothing is lost: the editor opens again on the same text.
        failed = PassError{wrote.error().Message, e.Line};
      } else {
        (void)files::UnlockViaProvider(folder, file);
        return 0;
      }
    } else if (bufferRun) {
      const auto lines = SplitCrLf(e.GetText());
      auto dialect = ent.GetDialect();
      // All lines are checked before the first one runs, so a syntax error anywhere means that
      // nothing has been executed. The index of the bad line is where the editor opens again.
      for (size_t i = 0; dialect && i < lines.size() && !failed; ++i) {
        if (auto ok = dialect->SyntaxValid(lines[i]); !ok) {
          failed = PassError{ok.error().Message, static_cast<int64_t>(i)};
        }
      }
      if (dialect && !failed) {
        dialect->SaveState();
        const int64_t slot = std::max<int64_t>(ent.GetMemIndex(), 0);
        settings::LogoSuppressDefines[static_cast<size_t>(slot)] = true;
        // Lifts the suppression on every way out of this block, including an exception from a line
        // being run.
        utils::ScopeExit quiet(
            [slot] { settings::LogoSuppressDefines[static_cast<size_t>(slot)] = false; });
        // Lines run in order and stop at the first error; the ones before it have already taken
        // effect.
        for (size_t i = 0; i < lines.size() && !failed; ++i) {
          if (auto ok = dialect->Parse(ent, lines[i]); !ok) {
            failed = PassError{ok.error().Message, static_cast<int64_t>(i)};
          }
        }
      }
    } else {
      const std::string joined = Join(SplitCrLf(e.GetText()), "\n");
      // An unnamed edit showed the whole workspace, so a procedure deleted from the text may go. A
      // named one showed only a part, and erasing would take what was never on screen.
      const LoadResult loaded =
          LoadWorkspaceNew(d, joined, false, true,
                           name.empty() ? LCMEraseProcsAndMissingIgnoreSystem : LCMEraseNone);
      if (loaded.Err) {
        failed = PassError{loaded.Err->Message, loaded.Details ? loaded.Details->Line : e.Line};
      }
    }
    // Reached by buffer and workspace edits only, as a written file returns earlier. The workspace
    // is published and saved only once everything has gone through.
    if (!failed) {
      ServicesOf(d).Host->PublishWorkspace(d, false);
      ServicesOf(d).Host->SaveSpace(d);
      return 0;
    }
    apple2helpers::BeepError(ent);
    // Taken from the editor before it is destroyed at the end of this pass. save must be cleared,
    // or leaving the next pass by Quit and "No" would still save; markchanged makes that Quit ask
    // at all.
    text = e.GetText();
    save = false;
    markchanged = true;
    startLine = failed->Line;
  }
}

namespace {
// One class serves both kinds of edit command. The row's ForceFiles flag makes the input a file or
// line number instead of a workspace name, and such a command is not tracked.
LegacyCommandPtr MakeEdit(PrimitiveBuild&, const PrimitiveRow& row) {
  auto cmd = std::make_shared<StandardCommandEDIT>(row.HasFlag("ForceFiles"));
  cmd->Track = !row.HasFlag("ForceFiles");
  return cmd;
}
}  // namespace

// The string has to match the class name given in the primitive rows, since that is how a row
// finds this factory.
void BindEditPrimitives(PrimitiveBindings& b) { b.CommandClass("StandardCommandEDIT", MakeEdit); }

}  // namespace gq::logo
