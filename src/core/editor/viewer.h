#pragma once
// A read-only full-screen view of a text with one hot key to quit and the mouse moving the cursor
// line, and a labelled progress bar for long file operations.

#include <cstdint>
#include <memory>
#include <string>

#include "core/editor/core_edit.h"

namespace gq::types {
class WideTextBuffer;
}

namespace gq::editor {

class Viewer : public CoreEditListener {
 public:
  std::unique_ptr<CoreEdit> edit;
  Interpretable* Int = nullptr;

  // Shows the text until the user quits; the slot's layers come back on every way out.
  void Do();
  void Quit(control::CoreEdit& e);

  void OnEditorBegin(control::CoreEdit&) override {}
  void OnEditorChange(control::CoreEdit&) override {}
  void OnEditorExit(control::CoreEdit& e) override;
  bool OnEditorKeypress(control::CoreEdit&, uint32_t) override { return false; }
  void OnEditorMove(control::CoreEdit&) override {}
  void OnMouseClick(control::CoreEdit& e, bool left, bool right) override;
  void OnMouseMove(control::CoreEdit& e, int64_t x, int64_t y) override;
};

std::unique_ptr<Viewer> NewViewer(Interpretable& slot, const std::string& title,
                                  const std::string& text);

// The label at (x, y); below it the percentage in four cells and a bar of width - 4 cells.
// The fraction is clamped to 0..1.
void DrawProgressBar(types::WideTextBuffer& t, int64_t x, int64_t y, const std::string& label,
                     double fraction, int64_t width);

}  // namespace gq::editor
