/*
 * Looks up help text by scanning boot files line by line. A file is read whole, cut into views at
 * its line feeds and stripped of carriage returns; results are copied out before the text goes
 * away. searchHelp compares in lower case but returns the original spelling, and searchHelpUsage
 * picks one line from its result.
 */
#include "core/dialect/logo/frontend/help_search.h"

#include <string_view>

#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

std::string_view HelpTrimCR(std::string_view s) {
  while (!s.empty() && s.front() == '\r') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

// The views point into text, which must outlive them. "a\n" gives two lines, "a" and an empty one.
std::vector<std::string_view> HelpLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool HelpTitleMatches(const std::string& line, const std::string& term) {
  // Lets a term with spaces match a whole title, such as "forward fd"; the loop below compares
  // single words.
  if (line == term) return true;
  std::string_view rest = line;
  while (!rest.empty()) {
    const size_t sp = rest.find(' ');
    if (rest.substr(0, sp) == term) return true;
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  return false;
}

}  // namespace

std::vector<std::string> searchHelp(const std::string& term) {
  const std::string wanted = types::LowerCase(term);
  auto text = ReadBootFile("/boot/help.txt");
  if (!text) return {};
  std::vector<std::string> found;
  bool nextLineTitle = false, collect = false;
  for (std::string_view raw : HelpLines(*text)) {
    const std::string_view kept = HelpTrimCR(raw);
    const std::string line = types::LowerCase(kept);
    if (!collect && line == "###") {
      nextLineTitle = true;
      continue;
    }
    if (nextLineTitle && HelpTitleMatches(line, wanted)) {
      collect = true;
      nextLineTitle = false;
    } else if (collect && line == "###") {
      break;
    }
    // Runs in the same pass as the match, so the title is the first line collected.
    if (collect) found.emplace_back(kept);
    // Blank lines keep the wait for a title going; any other line ends it, so words in a
    // description never match.
    if (!line.empty()) nextLineTitle = false;
  }
  return found;
}

std::optional<std::string> searchHelpUsage(const std::string& term) {
  auto entry = searchHelp(term);
  // Index 4 is the inputs line, after title, blank, category and blank.
  if (entry.size() < 5) return std::nullopt;
  return entry[4];
}

std::vector<std::string> slurpHelp(const std::string& file) {
  // The file is named inside the boot folder, with or without its leading "/".
  std::string_view name = file;
  while (name.starts_with('/')) name.remove_prefix(1);
  auto text = ReadBootFile("/boot/" + std::string(name));
  if (!text) return {};
  std::vector<std::string> out;
  for (std::string_view line : HelpLines(*text)) out.emplace_back(HelpTrimCR(line));
  return out;
}

}  // namespace gq::logo
