#pragma once
// edit, ed and editfile: the full-screen editor over the workspace, a procedure, a buffer that
// another primitive left, or a text file; saving loads the text or writes the file.

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/edit/edit_file_text.h"
#include "core/hardware/control/services.h"

namespace gq::editor {
class CoreEdit;
}

namespace gq::logo {

class PrimitiveBindings;

// True when one entry equals the text byte for byte.
bool inList(const std::string& text, const std::vector<std::string>& list);

class StandardCommandEDIT : public dialect::Command,
                            public LegacyCommand,
                            public control::CoreEditListener {
 public:
  explicit StandardCommandEDIT(bool forceFiles) : ForceFiles(forceFiles) {}

  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& in,
                          const std::string& name) override;
  std::string Syntax() override { return "EDIT"; }

  void OnEditorBegin(control::CoreEdit& edit) override;
  void OnEditorChange(control::CoreEdit&) override {}
  void OnEditorExit(control::CoreEdit& edit) override;
  bool OnEditorKeypress(control::CoreEdit& edit, uint32_t key) override;
  void OnEditorMove(control::CoreEdit&) override {}
  void OnMouseClick(control::CoreEdit& edit, bool left, bool right) override;
  void OnMouseMove(control::CoreEdit& edit, int64_t x, int64_t y) override;

  void UpdateSubTitle(editor::CoreEdit& edit);
  int64_t GetColor(const std::string& prompt, editor::CoreEdit& edit);
  int64_t GetCharacter(const std::string& prompt, editor::CoreEdit& edit);

  // Hot-key actions.
  void EditorExit(editor::CoreEdit& edit);
  void EditorSave(editor::CoreEdit& edit);
  void EditorFind(editor::CoreEdit& edit);
  void EditorToggle4080(editor::CoreEdit& edit);
  void EditorShowKeymap(editor::CoreEdit& edit);

  bool save = false;
  bool textMode = false;
  bool richText = false;
  std::string textFile;
  editor::CoreEdit* edit = nullptr;  // the editor of the current pass
  const bool ForceFiles;
  bool markchanged = false;
  LogoDriver* driver = nullptr;

 private:
  Result<int64_t> Run(LogoDriver& d, const types::TokenList& in);
  // editfile's input, evaluated once before anything is set up.
  types::TokenPtr forced_;
  void AddHooks(editor::CoreEdit& e, bool editable);

  FileTextForm form_;
};

void BindEditPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
