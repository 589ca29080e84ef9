#pragma once
// The help viewer: hypertext help files shown read-only in the full-screen editor, with
// headings, bullets, colour codes and links, keyboard and mouse navigation between links and a
// back stack. A controller lives for one Do; its links and stack go with it.
//
// Mark-up of a shown line: 0xE100-0xE10F and 0xE110-0xE11F set the foreground and background
// colour for the rest of the line without taking a column; two or more leading "=" make a
// heading (colour 13); a leading "*" is a bullet glyph; "[[target|label]]" or "[[target]]" is a
// link (colour 14, inverted while the cursor or pointed position is on it). A link not closed on
// its line shows nothing from its "[[" on.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/control/services.h"

namespace gq::control {

inline constexpr const char* helpMissingText = "Oh, where oh where did my little help go!";
inline constexpr int helpHeadingColour = 13;
inline constexpr int helpLinkColour = 14;
inline constexpr int32_t helpBulletGlyph = 1117;
inline constexpr uint32_t helpQuitKey = 0xE081;

struct HelpItem {
  std::string Label;
  int64_t Line = 0;
  int64_t X0 = 0;
  int64_t X1 = 0;
  std::string Target;

  bool IsPresent(int64_t line, int64_t column) const {
    return line == Line && X0 <= column && column <= X1;
  }
};

struct HelpPos {
  int64_t Voffset = 0;
  int64_t Hoffset = 0;
  int64_t Line = 0;
  int64_t Column = 0;
  std::string Filename;
  TextLines Content;
};

// A link found at a position, its place in its line's list and that list's length.
struct LinkHit {
  HelpItem Item;
  int64_t Index = 0;
  int64_t Count = 0;
};

// The text of a help file, and the read error when it could not be read (the text is then
// helpMissingText).
struct HelpText {
  std::string Text;
  Status Err;
};

class HelpController : public CoreEditListener {
 public:
  HelpController(std::string title, std::string helpbase, std::string defaultfile);

  HelpText LoadText(const std::string& name) const;
  // Runs the viewer on the slot until it quits.
  void Do(Interpretable& slot);

  void NewStack(const std::string& text, const std::string& filename);
  void Push();
  void Pop();
  // -1 for first or last line means the first or last line the editor shows.
  std::optional<HelpItem> NextLink(int64_t line, int64_t column, int64_t first, int64_t last);
  std::optional<HelpItem> PrevLink(int64_t line, int64_t column, int64_t first, int64_t last);
  std::optional<LinkHit> LinkAtPos(int64_t line, int64_t column) const;
  HRec ProcessHighlight(int64_t line, const RuneString& text);
  RuneString Recombine(int64_t line, const HRec& shown) const;
  void HelpQuitFunc(CoreEdit& edit);

  void OnEditorBegin(CoreEdit& edit) override;
  void OnEditorChange(CoreEdit& edit) override;
  void OnEditorExit(CoreEdit& edit) override;
  bool OnEditorKeypress(CoreEdit& edit, uint32_t key) override;
  void OnEditorMove(CoreEdit& edit) override;
  void OnMouseClick(CoreEdit& edit, bool left, bool right) override;
  void OnMouseMove(CoreEdit& edit, int64_t x, int64_t y) override;

  // State, for the tracker's own help and for tests.
  CoreEdit* Editor() const { return edit_.get(); }
  const std::string& Filename() const { return filename_; }
  const std::vector<HelpPos>& Stack() const { return stack_; }
  std::pair<int64_t, int64_t> Pointed() const { return {mouseLine_, mouseCol_}; }
  void SetPointed(int64_t line, int64_t column) {
    mouseLine_ = line;
    mouseCol_ = column;
  }

 private:
  void FollowLinkAt(int64_t line, int64_t column);
  void StepLink(bool down);

  std::unique_ptr<CoreEdit> edit_;
  std::string title_;
  std::string helpbase_;
  std::string defaultfile_;
  std::string filename_;
  std::map<int64_t, std::vector<HelpItem>> links_;
  int64_t mouseLine_ = 0;
  int64_t mouseCol_ = 0;
  std::vector<HelpPos> stack_;
};

// Opens the help system ("Help System", first document "quickhelp", folder from HelpBase).
void HelpPresent(Interpretable& slot);

}  // namespace gq::control
