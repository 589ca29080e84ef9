/*
 * Shows a text in a core editor used as a viewer and, independently of that, draws a progress bar.
 * NewViewer builds the editor and makes the Viewer its listener; Do then sets the colours, binds
 * the quit key and runs the editor. While it runs, the mouse callbacks turn a screen row into a
 * document line through LineAtRow and move the cursor there.
 */
#include "core/editor/viewer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/switches.h"
#include "core/types/screen/wide_text_buffer.h"
#include "utils/scope_exit.h"

namespace gq::editor {

namespace {

constexpr uint32_t kQuitKey = 57473;  // Ctrl+Shift+Q
constexpr uint32_t kBarFull = 1129;
constexpr uint32_t kBarEmpty = 1060;

// The document line under mouse row y (below the header), or -1.
int64_t LineAtRow(const control::CoreEdit& e, int64_t y) {
  if (y <= 0 || y >= 46) return -1;
  const int64_t line = y + e.Voffset - 1;
  return line < static_cast<int64_t>(e.Content.size()) ? line : -1;
}

}  // namespace

std::unique_ptr<Viewer> NewViewer(Interpretable& slot, const std::string& title,
                                  const std::string& text) {
  auto v = std::make_unique<Viewer>();
  v->Int = &slot;
  v->edit = NewCoreEdit(slot, title, text, false, false);
  // The listener is passed by address, so the Viewer lives on the heap and must outlast the
  // editor's run.
  v->edit->SetEventHandler(v.get());
  return v;
}

void Viewer::Do() {
  const auto [gfx, hud] = apple2helpers::GetActiveLayers(*Int);
  utils::ScopeExit restore(
      [&, gfx = gfx, hud = hud] { apple2helpers::SetActiveLayers(*Int, gfx, hud); });
  edit->BarBG = 15;
  edit->BarFG = 0;
  edit->BGColor = 0;
  edit->FGColor = 15;
  edit->RegisterCommand(kQuitKey, "Quit", true, [this](control::CoreEdit& e) { Quit(e); });
  (void)edit->Run();
}

void Viewer::Quit(control::CoreEdit& e) {
  e.Running = false;
  // Changed is reached through the derived editor type, hence the cast; any other
  // control::CoreEdit is only stopped.
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) ce->Changed = false;
}

void Viewer::OnEditorExit(control::CoreEdit&) { apple2helpers::Clearscreen(*Int); }

void Viewer::OnMouseMove(control::CoreEdit& e, int64_t x, int64_t y) {
  if (settings::Verbose.load())
    std::printf("Mouse at (%lld, %lld)\n", static_cast<long long>(x), static_cast<long long>(y));
  if (const int64_t line = LineAtRow(e, y); line >= 0) {
    if (auto* ce = dynamic_cast<CoreEdit*>(&e)) ce->GotoLine(line);
    e.Display();
  }
  e.MouseMoved = true;
}

void Viewer::OnMouseClick(control::CoreEdit& e, bool left, bool) {
  if (!left) return;
  const int64_t line = LineAtRow(e, e.MY);
  if (line < 0) return;
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) ce->GotoLine(line);
  (void)settings::KeyBuffer.PushBelow(13, 32);
}

void DrawProgressBar(types::WideTextBuffer& t, int64_t x, int64_t y, const std::string& label,
                     double fraction, int64_t width) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  t.GotoXY(x, y);
  t.PutStr(label);
  t.GotoXY(x, y + 1);
  t.PutStr(fmt::format("{:3d}%", static_cast<int>(100 * fraction)));
  const int64_t cells = std::max<int64_t>(0, width - 4);
  // Rounded down: width 30 leaves 26 cells, of which 0.5 fills 13 and 0.99 fills 25.
  const auto filled = static_cast<int64_t>(static_cast<double>(cells) * fraction);
  for (int64_t i = 0; i < cells; ++i) t.Put(i < filled ? kBarFull : kBarEmpty, false);
}

}  // namespace gq::editor
