#pragma once
// The include check: every package includes only headers of the packages it declares, no
// package declares one of a higher level, and the Logo primitives reach none of the evaluator's
// private headers, directly or through other headers.
//
// Inputs are the package manifest that CMake writes (one line per package: target, folder,
// public, private and test dependencies, its source files, and "rooms" when the package owns
// its sub-folders), the architecture document whose "Layer rules" section holds the level table,
// and the source root. A source of a package may include headers of the package itself, of its
// public and private dependencies, and of whatever those export publicly. A test source (name
// ending in _test.cpp, _test_util.h or _testutil.h) may also include its test dependencies and
// the testing/ folders of the packages it may reach. Includes in quotes that name no package
// folder (system or generated headers) are not checked.

#include <filesystem>
#include <string>
#include <vector>

namespace gq::includecheck {

// One line per fault, each naming the file (and line) or the package at fault; none when the
// tree keeps every rule.
std::vector<std::string> CheckTree(const std::string& manifest, const std::string& architecture,
                                   const std::filesystem::path& src);

}  // namespace gq::includecheck
