#pragma once
// What makes the full-screen editor Logo-aware: a line decoder that colours tokens, its encoder,
// the indent of a new line, re-indentation after Return and the closing line ("end", "]").

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hardware/control/services.h"
#include "runestring/runestring.h"

namespace gq::editor {
class CoreEdit;
}

namespace gq::logo {

class LogoDriver;

// Two spaces a level; empty for 0 or less.
std::string spacesForIndentLevel(int64_t level);
// The run of spaces at the start of the text.
std::string indent(const std::string& text);
// The level after one line: brackets count, and "to" or "end" as the first token set it.
int64_t ModifyIndent(LogoDriver& d, const std::string& text, int64_t level);

// The editor callbacks of one edit pass, bound to the driver and the editor.
class LogoHighlighter {
 public:
  LogoHighlighter(LogoDriver& d, editor::CoreEdit& edit) : d_(d), edit_(edit) {}

  control::HRec ProcessHighlight(int64_t line, const runestring::RuneString& text);
  runestring::RuneString Recombine(int64_t line, const control::HRec& rec) const;
  int64_t IndentForLineF(int64_t line, const runestring::RuneString& chars);
  void UpdateIndents();
  void EOLFunc(editor::CoreEdit& edit, int64_t line);
  // Installs the five callbacks in the editor.
  void Install();
  // The colour of a word by what the workspace and the primitive table make of it.
  int32_t KeywordColour(const std::string& word);

 private:
  // What one line does to the indent level, found once per distinct text.
  struct Shape {
    bool Reset = false;       // the line sets the level (to, end) before Delta
    int64_t Value = 0;        // the level it sets
    int64_t Delta = 0;        // brackets after the reset
    bool FirstClose = false;  // the first token closes a bracket: the line itself moves out
    bool Margin = false;      // an "end": the line sits at the margin
  };
  const Shape& ShapeOf(const std::string& trimmed);
  const Shape& ModifyShapeOf(const std::string& text);

  LogoDriver& d_;
  editor::CoreEdit& edit_;
  std::unordered_map<std::string, Shape> shapes_;
  std::unordered_map<std::string, Shape> modifyShapes_;
};

}  // namespace gq::logo
