/*
 * Changes the text window of the running slot: its column layout, character size, contents and
 * cursor. Each command checks its input first, if it takes one, then asks ConsoleText for the
 * screen, edits the buffer's fields and calls Repos or a screen helper. Cursor and window fields
 * count screen cells, not characters, so the font's cell size enters wherever a character position
 * is given. The paging line count in settings is shared state, which the width and cursor commands
 * bring back in line with the cursor. The binding function at the end ties the classes and the
 * reset handler to their names.
 */
#include "core/dialect/logo/prims/console/console_primitives.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// Selects one of five fixed layouts by the input's text, which must match exactly. Another value
// leaves the window as it is, but the steps after the loop still run and the command succeeds.
class StandardCommandSETTEXTWIDTH : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value || IsListToken(value)) return Fail("I NEED A VALUE");
    // ConsoleText fails when there is no slot, so EntOf can be dereferenced from here on.
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    interfaces::Interpretable& ent = *EntOf(d);
    const auto vctr = apple2helpers::GETGFX(ent, "VCTR");
    // Read before the layout is applied, this decides whether the split view is set up again
    // afterwards.
    const bool graphics = vctr && vctr->GetActive();

    struct Layout {
      const char* text;
      int64_t sx, sy, ex, ey;
      uint64_t size;
    };
    // The cells from sx to ex, both included, must hold the named number of characters. For 40
    // they run from 10 to 89, which is 80 cells at two per character; for 60 they run from 20 to
    // 79, one cell each.
    static constexpr Layout kLayouts[] = {{"40", 10, 0, 89, 47, 5},
                                          {"50", 0, 0, 99, 47, 5},
                                          {"60", 20, 0, 79, 47, 1},
                                          {"80", 10, 0, 89, 47, 1},
                                          {"100", 0, 0, 99, 47, 1}};
    for (const Layout& l : kLayouts) {
      if (value->Content != l.text) continue;
      // The size changes (clearing the window) only when the current one is of another width.
      apple2helpers::TEXTCUSTOM(ent, l.sx, l.sy, l.ex, l.ey, l.size, [&](types::WideTextBuffer& s) {
        const auto f = static_cast<uint64_t>(s.Font.load());
        // Sizes 4 and 5 count as one width, 0 and 1 as the other. With font 4 and a request for 40
        // the answer is false; with font 0 it is true.
        return l.size == 5 ? (f != 4 && f != 5) : (f != 0 && f != 1);
      });
      break;
    }
    if (graphics) {
      types::WideTextBuffer& screen = **text;
      screen.CX = screen.SX.load();
      // Row 40 is where the split screen's text strip starts. The cursor has to be there before
      // ClearToBottom runs, so that the clearing concerns the strip.
      screen.CY = std::clamp<int64_t>(40, screen.SY.load(), screen.EY.load());
      screen.Repos();
      apple2helpers::ClearToBottom(ent);
      apple2helpers::VectorLayerEnable(ent, true, true);
      settings::Paging.LineCount = 0;
    }
    ent.SaveCPOS();
    return 0;
  }
};

// Stores the size code directly and leaves the window's edges alone, unlike the width command. A
// code of -3 is stored as 0 and 40 as 15.
class StandardCommandSETTEXTSIZE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value || !value->IsIn({TokenType::BOOLEAN, TokenType::INTEGER, TokenType::NUMBER})) {
      return Fail("I NEED A VALUE");
    }
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    // Codes beyond the sixteen sizes are kept out: every size computation reads this code.
    const int64_t code = std::clamp<int64_t>(value->AsInteger(), 0, 15);
    (*text)->Font = static_cast<types::TextSize>(code);
    (*text)->Repos();
    return 0;
  }
};

class StandardCommandCLS : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    types::WideTextBuffer& screen = **text;
    // Normal attribute is set before clearing, so neither the clear nor the text after it runs
    // with an earlier inverse or blinking setting.
    screen.Attribute = types::VA_NORMAL;
    apple2helpers::Clearscreen(*EntOf(d));
    if (auto layer = apple2helpers::GetSelectedHUD(*EntOf(d))) {
      const auto [x0, y0, x1, y1] = layer->GetBounds();
      // Bounds whose top and bottom rows are equal are ignored, and the cursor then stays where
      // Clearscreen left it.
      if (y0 != y1) {
        // In split screen the visible strip's first row, not the window's.
        screen.CX = std::clamp<int64_t>(x0, screen.SX.load(), screen.EX.load());
        screen.CY = std::clamp<int64_t>(y0, screen.SY.load(), screen.EY.load());
      }
    }
    screen.Repos();
    return 0;
  }
};

// Takes a column and a row counted in characters from the window's top left corner, as one list or
// as two inputs that OneValue joins. Items after the second are ignored.
class StandardCommandSETCURSOR : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value) return Fail("I NEED A VALUE");
    if (!IsListToken(value) || !value->List || value->List->Size() < 2 || !value->List->Get(0) ||
        !value->List->Get(1)) {
      return Fail("I NEED 2 VALUES");
    }
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    types::WideTextBuffer& screen = **text;
    // Positions far outside the screen stay outside (writes there are ignored) without overflow.
    constexpr int64_t kFar = 1'000'000;
    const int64_t x = std::clamp<int64_t>(value->List->Get(0)->AsInteger(), -kFar, kFar);
    const int64_t y = std::clamp<int64_t>(value->List->Get(1)->AsInteger(), -kFar, kFar);
    // Column 5 with characters two cells wide in a window starting at cell 10 gives cell 20.
    screen.CX = x * screen.FontW() + screen.SX.load();
    screen.CY = y * screen.FontH() + screen.SY.load();
    screen.Repos();
    int64_t top = 0;
    if (auto layer = apple2helpers::GetSelectedHUD(*EntOf(d))) top = layer->GetBounds()[1];
    // Paging counts from the visible top row, so a cursor on row 45 under a top of 40 gives 5.
    settings::Paging.LineCount = screen.CY.load() - top;
    EntOf(d)->SaveCPOS();
    return 0;
  }
};

// Leaves the whole reset to the workspace host; the empty token means that there is no output.
Result<TokenPtr> ResetHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                              const types::TokenList&, const types::TokenList&) {
  if (auto s = ServicesOf(d).Host->ResetWorld(d, name); !s) return std::unexpected(s.error());
  return TokenPtr{};
}

}  // namespace

void BindConsolePrimitives(PrimitiveBindings& b) {
  BindWaitPrimitives(b);
  b.CommandClass("StandardCommandSETTEXTWIDTH", MakeCommandOf<StandardCommandSETTEXTWIDTH>)
      .CommandClass("StandardCommandSETTEXTSIZE", MakeCommandOf<StandardCommandSETTEXTSIZE>)
      .CommandClass("StandardCommandCLS", MakeCommandOf<StandardCommandCLS>)
      .CommandClass("StandardCommandSETCURSOR", MakeCommandOf<StandardCommandSETCURSOR>)
      .Plain("reset", ResetHandler);
}

}  // namespace gq::logo
