// The screen modes (full graphics, split screen, text only, text over graphics), the on-screen
// display label, the text font, the width function and the screen handlers (text size and font
// queries, resettext, the prompt switch, redraws).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/console/text_screen_primitives.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/world/vector_buffer.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// The first row of the split screen's text strip.
constexpr int64_t kSplitTop = 40;

// Tells whether mode changes are switched off for this slot. A slot number outside the table
// counts as not switched off, which also keeps the index in range. The graphics, text and overlay
// commands then report success and change nothing.
bool MetaDisabled(interfaces::Interpretable& ent) {
  const int64_t slot = ent.GetMemIndex();
  return slot >= 0 && slot < static_cast<int64_t>(settings::DisableMetaMode.size()) &&
         settings::DisableMetaMode[slot].load();
}

// fs, fullscreen, ss, splitscreen.
class StandardCommandGRAPHICS : public dialect::Command, public LegacyCommand {
 public:
  explicit StandardCommandGRAPHICS(bool split) : Split(split) {}
  // Fixed when the command is built, from its row's flag: true shows a text strip below the
  // graphics, false gives the graphics the full screen.
  const bool Split;
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    if (settings::Verbose.load()) log::Printf("IN SS COMMAND");
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    interfaces::Interpretable& ent = *EntOf(d);
    if (MetaDisabled(ent)) return 0;
    types::WideTextBuffer& s = **text;
    // The strip starts on row 40 whatever the text height, so the cursor lands inside it.
    if (Split && s.CY.load() < kSplitTop) {
      s.CX = s.SX.load();
      // A cursor on row 10 of a window from 0 to 47 moves to row 40. The inner max keeps the upper
      // limit from falling below the lower one, which std::clamp requires.
      s.CY = std::clamp<int64_t>(kSplitTop, s.SY.load(), std::max(s.SY.load(), s.EY.load()));
      s.Repos();
    }
    apple2helpers::VectorLayerEnable(ent, true, Split);
    if (Split) {
      // Counted after the layer switch, so that the page length follows the bounds the selected
      // layer has in split mode.
      settings::Paging.MaxLines = VisibleTextRows(d);
      apple2helpers::ClearToBottom(ent);
    } else {
      // Paging is suppressed while graphics fill the screen; the text and overlay commands set
      // this back to false.
      settings::Paging.Suppress = true;
    }
    return 0;
  }
};

// ts, textscreen.
class StandardCommandTEXT : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  // Returns to a window of full height. The order matters: old cursor and height are read, the
  // window is replaced, the cursor is fitted into it, and the page length is taken after the
  // graphics layer is off.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    interfaces::Interpretable& ent = *EntOf(d);
    if (MetaDisabled(ent)) return 0;
    types::WideTextBuffer& s = **text;
    const int64_t row = s.CY.load();
    // Whole character lines in the old window: 48 rows at two rows per character make 24. The
    // result is not positive when the window is shorter than one character.
    const int64_t lines = (s.EY.load() - s.SY.load() + 1) / s.FontH();
    // The left and right edges are kept, so a narrower layout such as 60 columns survives the
    // return to text.
    s.SetWindow(s.SX.load(), 0, s.EX.load(), types::wideBufferHeight - 1);
    s.CX = s.SX.load();
    // The old row is kept if the old window held at least one line; otherwise row 23 is used.
    // Either is then limited to the new window.
    s.CY = std::clamp<int64_t>(lines > 0 ? row : 23, s.SY.load(), s.EY.load());
    s.Attribute = types::VA_NORMAL;
    s.Repos();
    apple2helpers::VectorLayerEnable(ent, false, false);
    settings::Paging.MaxLines = VisibleTextRows(d);
    settings::Paging.Suppress = false;
    ServicesOf(d).Host->SendUICommand(d, "hide-graphics");
    ServicesOf(d).Host->SendUICommand(d, "show-overlay");
    return 0;
  }
};

// os, overlayscreen.
class StandardCommandOVERLAYSCREEN : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  // Puts text over the graphics without touching the window or the cursor. The line count restarts
  // at zero, so paging begins afresh from here.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    if (MetaDisabled(*EntOf(d))) return 0;
    apple2helpers::VectorLayerEnableFullText(*EntOf(d), true);
    settings::Paging.LineCount = 0;
    settings::Paging.Suppress = false;
    return 0;
  }
};

// osd: the value's print form on the on-screen display, until noosd.
class StandardCommandOSD : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  // Several inputs are shown as one list. The value is checked first, then the slot, then the
  // display layer, so a missing layer gives an error and not a silent loss of the text.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value) return Fail("EXPECT EXPRESSION");
    if (!EntOf(d)) return Fail("no console");
    if (!apple2helpers::GETHUD(*EntOf(d), "OOSD")) return Fail("HUD Layer OOSD not found");
    apple2helpers::OSDShowNoHide(*EntOf(d), ServicesOf(d).Host->DumpObjectStruct(d, value, true));
    return 0;
  }
};

class StandardCommandNOOSD : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  // Hides the panel that osd leaves showing, after the same slot and layer checks.
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    if (!EntOf(d)) return Fail("no console");
    if (!apple2helpers::GETHUD(*EntOf(d), "OOSD")) return Fail("HUD Layer OOSD not found");
    apple2helpers::OSDPanel(*EntOf(d), false);
    return 0;
  }
};

// settextfont: one of the machine's fonts by number; another number changes nothing.
class StandardCommandTEXTFONT : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value || IsListToken(value)) return Fail("I NEED A VALUE");
    const int64_t n = value->AsInteger();
    // A missing slot or a negative slot number falls back to slot 0.
    const int64_t slot = EntOf(d) ? std::max<int64_t>(EntOf(d)->GetMemIndex(), 0) : 0;
    if (slot >= static_cast<int64_t>(settings::AuxFonts.size())) return 0;
    const auto fonts = settings::AuxFonts[slot].Get();
    // With three fonts listed, 0 to 2 are accepted; 3 or -1 ends here with success and the current
    // font stays.
    if (n < 0 || n >= static_cast<int64_t>(fonts.size())) return 0;
    // The number is recorded before the file is read. The font data and the refresh flag change
    // only if slot services exist and the load succeeds.
    settings::TextFontId = n;
    if (auto services = interfaces::GetSlotServices()) {
      if (auto font = services->LoadFromFile(fonts[static_cast<size_t>(n)])) {
        settings::DefaultFont[slot].Set(*font);
        // The new font data alone does not ask for a redraw; this flag does.
        settings::ForceTextVideoRefresh = true;
      }
    }
    return 0;
  }
};

// width: characters a line of the "TEXT" window at its current size.
class StandardFunctionWIDTH : public ConsoleFunction {
 public:
  StandardFunctionWIDTH() : ConsoleFunction("XPOS", 0, "XPOS word list") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    auto text = TextLayerScreen(d);
    if (!text) return std::unexpected(text.error());
    const types::WideTextBuffer& s = **text;
    // Divided as doubles, so a window that isn't a whole number of characters wide gives a
    // fraction. Cells 10 to 89 at two per character give 40; 81 cells would give 40.5.
    return Float64Token(static_cast<double>(s.EX.load() - s.SX.load() + 1) /
                        static_cast<double>(s.FontW()));
  }
};

// Reads the size code from the "TEXT" layer itself, whereas commands that go through ConsoleText
// work on the selected layer, so the two can differ when another layer is selected.
Result<TokenPtr> TextSizeHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                 const types::TokenList&, const types::TokenList&) {
  auto text = TextLayerScreen(d);
  if (!text) return std::unexpected(text.error());
  return IntToken(static_cast<int64_t>((*text)->Font.load()));
}

// The font number is one setting shared by all slots, although settextfont loads the font data for
// a single slot.
Result<TokenPtr> TextFontHandler(LogoDriver&, types::Turtle*, const std::string&,
                                 const types::TokenList&, const types::TokenList&) {
  return IntToken(settings::TextFontId.load());
}

Result<TokenPtr> TypeFontHandler(LogoDriver& d, types::Turtle* handed, const std::string&,
                                 const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // Held until the return, so the font face is read under the turtle's lock.
  std::lock_guard lock(types::id::Lock(*(*t)));
  return IntToken(types::shapes::FontFace(**t));
}

// Clears ForceTextWidth however the reset ends.
struct ForcedWidth {
  ForcedWidth() { settings::ForceTextWidth = true; }
  // Sets false and does not restore an earlier value, so an inner instance would end the forcing
  // for an outer one too.
  ~ForcedWidth() { settings::ForceTextWidth = false; }
  // Copying is ruled out because the copy's destructor would clear the flag while the first object
  // is still in use.
  ForcedWidth(const ForcedWidth&) = delete;
  ForcedWidth& operator=(const ForcedWidth&) = delete;
};

// Restores colours and cursor directly on the screen, then runs the width and font commands by
// name, so that their own side effects happen as well.
Result<TokenPtr> ResetTextHandler(LogoDriver& d, types::Turtle* turtle, const std::string&,
                                  const types::TokenList&, const types::TokenList&) {
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  types::WideTextBuffer& s = **text;
  s.FGColor = 15;
  s.BGColor = 0;
  s.SetCursorChar(0);
  s.Repos();
  // Lives to the end of the function and so covers both commands run below.
  ForcedWidth forced;
  // Looks the command up in the driver's table and calls its handler with one integer input. A
  // name that is absent or has no handler is skipped, and a handler's error is dropped, so
  // resettext still succeeds.
  auto run = [&](const char* name, int64_t value) {
    const auto& table = CommandTableOf(d);
    const auto it = table.find(std::string(name));
    if (it == table.end() || !it->second || !it->second->Handler) return;
    types::TokenList right;
    right.Push(IntToken(value));
    (void)it->second->Handler(d, turtle, name, types::TokenList{}, right);
  };
  run("setwidth", 60);
  run("settextfont", 0);
  return TokenPtr{};
}

Result<TokenPtr> PromptHandler(LogoDriver&, types::Turtle*, const std::string& name,
                               const types::TokenList&, const types::TokenList&) {
  // The name used in the call decides: "noprompt" sets the flag, and any other name bound to this
  // handler would clear it.
  settings::ZizedoSuspended = name == "noprompt";
  return TokenPtr{};
}

// Renders in two passes, each marking its own group before rendering. Render results are dropped,
// and without a vector buffer nothing happens.
Result<TokenPtr> RedrawHandler(LogoDriver&, types::Turtle*, const std::string&,
                               const types::TokenList&, const types::TokenList&) {
  if (auto world = types::VBuffer()) {
    world->MarkAllRendersSys(false);
    (void)world->Render();
    world->MarkAllRenders(false);
    (void)world->Render();
  }
  return TokenPtr{};
}

// Forces the turtle's whole track to be drawn again. A hidden track is left alone, with its flags
// unchanged.
Result<TokenPtr> RedrawTrackHandler(LogoDriver& d, types::Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::Turtle& turtle = **t;
  if (types::motion::HideTrack(turtle)) return TokenPtr{};
  types::track::FullRender(turtle) = true;
  types::track::ForceSync(turtle) = true;
  // These three flags must be set before RenderFor, which otherwise would run with the track still
  // marked as rendered.
  types::track::Rendered(turtle) = false;
  (void)RenderFor(turtle);
  return TokenPtr{};
}

}  // namespace

// Ties the classes and handlers to the names that the primitive rows use.
void BindScreenModePrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandGRAPHICS",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   // One class serves both graphics modes; the row's flag picks the mode for each
                   // instance.
                   return std::make_shared<StandardCommandGRAPHICS>(row.HasFlag("Split"));
                 })
      .CommandClass("StandardCommandTEXT", MakeCommandOf<StandardCommandTEXT>)
      .CommandClass("StandardCommandOVERLAYSCREEN", MakeCommandOf<StandardCommandOVERLAYSCREEN>)
      .CommandClass("StandardCommandOSD", MakeCommandOf<StandardCommandOSD>)
      .CommandClass("StandardCommandNOOSD", MakeCommandOf<StandardCommandNOOSD>)
      .CommandClass("StandardCommandTEXTFONT", MakeCommandOf<StandardCommandTEXTFONT>)
      .FunctionClass("StandardFunctionWIDTH",
                     [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionWIDTH>();
                     })
      .Plain("textsize", TextSizeHandler)
      .Plain("textfont", TextFontHandler)
      .Plain("typefont", TypeFontHandler)
      .Plain("resettext", ResetTextHandler)
      .Plain("noprompt", PromptHandler)
      .Plain("redraw", RedrawHandler)
      .Plain("redrawtrack", RedrawTrackHandler);
}

}  // namespace gq::logo
