#pragma once
// print, pr, show, type and view: values turned into text and put on the console (or into the
// read-only editor), print wrapped and aligned by the process-wide justification mode.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

// The justification mode print uses: "left" (initial), "right", "center" or "none"; shared by
// every driver. Any other text sets "left".
std::string GetWrapMode();
void SetWrapMode(std::string_view mode);

// The text split into lines of at most width characters at runs of white space (Unicode's, the
// no-break space included); the leading blanks stay on the first line; a longer word stands alone.
std::vector<std::string> wrap(std::string_view text, int64_t width);
// n copies of the character; empty for n <= 0.
std::string fillchar(char32_t ch, int64_t n);
// The leading run of U+0020 characters.
std::string leadingSpaces(std::string_view s);
// The justified form of the text for a window width characters wide, lines ended by CR LF unless
// they fill the width.
std::string JustifyText(std::string_view text, int64_t width, std::string_view mode);

// The most text view hands to the editor in one piece, in bytes.
inline std::atomic<int64_t> MaxViewBytes{64LL << 20};
inline constexpr std::string_view kViewTooLarge = "too much to view";

class StandardCommandSHOW : public dialect::Command, public LegacyCommand {
 public:
  bool PrintMode = false;  // print form, else show form
  bool NoNL = false;       // no space between values and no line end
  bool ViewMode = false;   // the text goes to the read-only editor
  bool Justify = false;    // wrapped and aligned by the justification mode

  StandardCommandSHOW(bool printMode, bool noNL, bool viewMode, bool justify)
      : PrintMode(printMode), NoNL(noNL), ViewMode(viewMode), Justify(justify) {}
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* turtle, const types::TokenList& inputs,
                          const std::string& name) override;
  std::string Syntax() override { return "SHOW"; }

  // Takes each piece of the text as it is made; false stops the writing.
  using Put = std::function<bool(std::string_view)>;
  // Called, when given, where a line fills a row exactly: the screen moves to the next row by
  // itself there, so the text has no line end, but a reader of the text alone needs one.
  using RowEnd = std::function<void()>;
  // Hands the text the command writes for the values, for a window width characters wide, to
  // put in pieces; false when the driver's halt or put stopped it before the end.
  bool Write(LogoDriver& d, const types::TokenList& values, int64_t width, const Put& put,
             const RowEnd& rowEnd = nullptr) const;
  // The whole of that text (as far as a halt let it go).
  std::string Render(LogoDriver& d, const types::TokenList& values, int64_t width) const;
};

// The width of the console's text window in characters of its current size.
int64_t TextWindowChars(LogoDriver& d);

}  // namespace gq::logo
