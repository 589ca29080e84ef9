/*
 * Carries out the text-cursor commands by comparing Mode with each known name in turn. Execute
 * first checks that the current turtle exists, then hands the single input to a helper, sets the
 * wrap mode, or works on the console's text buffer directly. The helpers check their input before
 * they fetch the buffer or turtle, so a refused value changes nothing. Hiding and showing the
 * cursor also update a per-slot setting shared with the prompt, and saved screens live on a stack
 * inside the buffer itself.
 */
#include "core/dialect/logo/prims/console/standardcommandcursor.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/turtle/turtle_track.h"
#include "utils/utf8.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// The first code point of the text; 0 for empty text.
char32_t FirstRune(const std::string& text) {
  if (text.empty()) return 0;
  size_t pos = 0;
  return utils::DecodeRune(text, pos);
}

// Only the first code point of the word is used, so "abc" sets a. Lists and empty words are
// refused.
Status SetCursorChar(LogoDriver& d, const TokenPtr& value) {
  if (!value || IsListToken(value) || value->Content.empty()) return Fail("EXPECT CHAR");
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  (*text)->SetCursorChar(FirstRune(value->Content));
  return {};
}

// Takes the corners as left, top, right, bottom, in cells and not in characters.
Status SetTextWindow(LogoDriver& d, const TokenPtr& value) {
  if (!IsListToken(value) || !value->List || value->List->Size() != 4) return Fail("EXPECT LIST");
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  // Held inside the buffer, so that clearing or scrolling the window stays bounded by it.
  int64_t v[4];
  for (int i = 0; i < 4; ++i) {
    const auto& item = value->List->Get(i);
    // Even positions are columns and odd ones rows, each held to the last valid index: [0 0 1e9
    // 1e9] becomes 0 0 99 47. An absent item counts as 0.
    const int64_t limit = (i % 2 == 0 ? types::wideBufferWidth : types::wideBufferHeight) - 1;
    v[i] = std::clamp<int64_t>(item ? item->AsInteger() : 0, 0, limit);
  }
  types::WideTextBuffer& screen = **text;
  screen.SetWindow(v[0], v[1], v[2], v[3]);
  screen.Repos();
  return {};
}

void SaveText(types::WideTextBuffer& screen) {
  screen.SaveState();
  // A setting of zero or less counts as 1, so the screen just saved is kept and the cast to an
  // unsigned size cannot wrap.
  const auto limit = static_cast<size_t>(std::max<int64_t>(1, settings::TextStateLimit.load()));
  screen.States.Update([limit](auto& stack) {
    // The newest copy is at the back, so the surplus is cut from the front: with a limit of 3, a
    // fourth save drops the first.
    if (stack.size() > limit) stack.erase(stack.begin(), stack.end() - limit);
  });
}

Status OrientationOrder(LogoDriver& d, types::Turtle* handed, const TokenPtr& value) {
  if (!value || value->Content.empty()) return Fail("EXPECT ORDER");
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // The order is stored in lower case, so XYZ and xyz leave the same entry on the track.
  types::track::AddCommandS(**t, types::TURTLE_ORIENTATION_ORDER, types::LowerCase(value->Content));
  (void)RenderFor(**t);
  return {};
}

}  // namespace

Result<int64_t> StandardCommandCURSOR::Execute(LogoDriver& d, types::Turtle* turtle,
                                               const types::TokenList& inputs,
                                               const std::string& name) {
  // Runs ahead of the mode test, so even the justification modes, which use no turtle, fail when
  // there is none.
  if (!ServicesOf(d).World->Globals(GetTurtle(d))) return Fail(std::string(kNoSuchTurtle));
  const TokenPtr value = OneValue(inputs);
  if (Mode == "leftjustify") {
    SetWrapMode("left");
  } else if (Mode == "rightjustify") {
    SetWrapMode("right");
  } else if (Mode == "centerjustify") {
    SetWrapMode("center");
  } else if (Mode == "nojustify") {
    SetWrapMode("none");
  } else if (Mode == "setchar") {
    if (auto s = SetCursorChar(d, value); !s) return std::unexpected(s.error());
  } else if (Mode == "textwindow") {
    if (auto s = SetTextWindow(d, value); !s) return std::unexpected(s.error());
  } else if (Mode == "orientationorder") {
    if (auto s = OrientationOrder(d, turtle, value); !s) return std::unexpected(s.error());
  } else if (Mode == "hide" || Mode == "show" || Mode == "textsave" || Mode == "textrestore") {
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    types::WideTextBuffer& screen = **text;
    // The prompt keeps the cursor as it was last hidden or shown.
    const int64_t slot = EntOf(d) ? EntOf(d)->GetMemIndex() : 0;
    // Without an entity the index is 0. An index outside the array is ignored, and the buffer's
    // own cursor is still hidden or shown.
    auto promptHidden = [&](bool hidden) {
      if (slot >= 0 && slot < static_cast<int64_t>(settings::PromptCursorHidden.size()))
        settings::PromptCursorHidden[static_cast<size_t>(slot)] = hidden;
    };
    if (Mode == "hide") {
      screen.HideCursor();
      promptHidden(true);
    } else if (Mode == "show") {
      screen.ShowCursor();
      promptHidden(false);
    }
    if (Mode == "textsave")
      SaveText(screen);
    else if (Mode == "textrestore")
      screen.RestoreState();
  } else {
    return Fail("unimplemented call: " + name);
  }
  return 0;
}

}  // namespace gq::logo
