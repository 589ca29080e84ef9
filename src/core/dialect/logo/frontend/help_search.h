#pragma once
// The help search over the boot volume's "help.txt": entries separated by lines "###", each
// opening (after blank lines) with a title line of the primitive's name and aliases. The file is
// read anew on every search.

#include <optional>
#include <string>
#include <vector>

namespace gq::logo {

// The lines of the first entry whose title line is the term or holds it as a word (letter case
// ignored), from the title line up to the next separator; empty when none matches or the file
// cannot be read.
std::vector<std::string> searchHelp(const std::string& term);
// The fifth line of the entry (its inputs line), when it has one.
std::optional<std::string> searchHelpUsage(const std::string& term);
// The lines of a file of the boot volume ("/boot" + file), blank lines included; empty when it
// cannot be read.
std::vector<std::string> slurpHelp(const std::string& file);

}  // namespace gq::logo
