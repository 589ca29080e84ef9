// The cursor handlers (backspace and the cursor moves, the text attributes, a random text
// colour), cursorchar, r and the cursor function.

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/console/text_screen_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/settings.h"
#include "core/types/screen/wide_text_buffer.h"
#include "random/thread_random.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

int64_t RandomCursorColour(int64_t low, int64_t high) { return random::ThreadRandomIn(low, high); }

// One character left; at the window's left edge to the last character of the line above,
// unless the cursor is on the window's top line. False when it did not move.
bool CursorBack(types::WideTextBuffer& s) {
  // Steps are in cells, and a character may take several: at size 5 it is 2 by 2, so a move left
  // from column 16 ends at 14.
  const int64_t fw = s.FontW();
  const int64_t fh = s.FontH();
  if (s.CX.load() - fw >= s.SX.load()) {
    s.CX = s.CX.load() - fw;
    return true;
  }
  // This is tested before either coordinate is written, so a refused move leaves the cursor
  // exactly where it was.
  if (s.CY.load() - fh < s.SY.load()) return false;
  s.CY = s.CY.load() - fh;
  // The column is that of the last whole character: with a right edge of 89 and two-cell
  // characters, 89 + 1 - 2 = 88. In a window narrower than one character the left edge is used.
  s.CX = std::max(s.SX.load(), s.EX.load() + 1 - fw);
  return true;
}

// One handler serves all the moves and attributes and tells them apart by the name it was called
// with. An unknown name fails before Repos runs.
Result<TokenPtr> CursorMoveHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                   const types::TokenList&, const types::TokenList&) {
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  types::WideTextBuffer& s = **text;
  if (name == "backspace") {
    // Erasing depends on the move: at the window's top-left the cursor stays, and filling there
    // would wipe the character under it.
    if (CursorBack(s)) {
      const int64_t x = s.CX.load();
      const int64_t y = s.CY.load();
      // The corners are inclusive, hence the - 1: at size 5 with the cursor moved to (14, 4),
      // cells (14, 4) to (15, 5) are blanked in the current colours.
      s.FillSkip(false, x, y, x + s.FontW() - 1, y + s.FontH() - 1, U' ', s.Attribute.load(),
                 s.FGColor.load(), s.BGColor.load(), s.Shade.load());
    }
  } else if (name == "cursorleft" || name == "cl") {
    CursorBack(s);
  } else if (name == "cursorright" || name == "cr") {
    s.CursorRight();
  } else if (name == "cursorup" || name == "cu") {
    // On the window's top line the cursor stays put; it neither wraps nor scrolls.
    if (s.CY.load() - s.FontH() >= s.SY.load()) s.CY = s.CY.load() - s.FontH();
  } else if (name == "cursordown" || name == "cd") {
    s.CursorDown();
  } else if (name == "cursorhome" || name == "ch") {
    // Only the column changes, so this is the start of the current line and not the top of the
    // window.
    s.CX = s.SX.load();
  } else if (name == "flash") {
    s.Attribute = types::VA_BLINK;
  } else if (name == "inverse") {
    s.Attribute = types::VA_INVERSE;
  } else if (name == "normal") {
    s.Attribute = types::VA_NORMAL;
  } else if (name == "randomtextcolor" || name == "randtc") {
    s.FGColor = static_cast<uint64_t>(RandomCursorColour(1, 15));
  } else {
    return Fail("unimplemented function: " + name);
  }
  s.Repos();
  return TokenPtr{};
}

Result<TokenPtr> CursorCharHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList&) {
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  uint64_t code = (*text)->GetCursorChar();
  // A code of 0 means that no character was set, and the default then depends on the font: 1068
  // for font 0 or below, 1150 for the others.
  if (code == 0) code = settings::TextFontId.load() <= 0 ? 1068 : 1150;
  return CharWordOf(static_cast<char32_t>(code));
}

Result<TokenPtr> RowsHandler(LogoDriver& d, types::Turtle*, const std::string&,
                             const types::TokenList&, const types::TokenList&) {
  // The buffer is fetched only for its error, so that a missing console is reported instead of a
  // row count.
  if (auto text = ConsoleText(d); !text) return std::unexpected(text.error());
  return IntToken(VisibleTextRows(d));
}

// cursor: the cursor's character column and line in the window.
class StandardFunctionCURSORPOS : public ConsoleFunction {
 public:
  StandardFunctionCURSORPOS() : ConsoleFunction("POS", 0, "POS word list") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    const types::WideTextBuffer& s = **text;
    // Relative to the window and in characters: with the cursor at cell (20, 6), the window at
    // (10, 0) and 2 by 2 characters this gives 5 3. Integer division drops a part character.
    return ListOfInts(
        {(s.CX.load() - s.SX.load()) / s.FontW(), (s.CY.load() - s.SY.load()) / s.FontH()});
  }
};

}  // namespace

void BindTextCursorPrimitives(PrimitiveBindings& b) {
  // The branch names inside CursorMoveHandler must match the names that the commands are called
  // by.
  b.Plain("backspace", CursorMoveHandler)
      .Plain("cursorchar", CursorCharHandler)
      .Plain("r", RowsHandler)
      .FunctionClass("StandardFunctionCURSORPOS",
                     [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionCURSORPOS>();
                     });
}

}  // namespace gq::logo
