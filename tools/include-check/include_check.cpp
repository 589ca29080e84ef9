#include "include_check.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace gq::includecheck {

namespace {

// Folders (from the source root) whose files may not reach the headers listed with them, by
// any chain of includes. A header may still arrive through the one header named as its way in
// (a member the driver holds by value), but never on its own.
struct PrivateRule {
  const char* folder;
  std::vector<std::string> headers;
  std::vector<std::pair<std::string, std::string>>
      waysIn;  // header, the header that may include it
};

const std::vector<PrivateRule>& PrivateRules() {
  static const std::vector<std::string> evaluator{
      "core/dialect/logo/exec/driver_private.h", "core/dialect/logo/exec/driverstream_internal.h",
      "core/dialect/logo/exec/driverexec_run.h", "core/dialect/logo/exec/resolve_cache.h"};
  static const std::vector<std::pair<std::string, std::string>> waysIn{
      {"core/dialect/logo/exec/resolve_cache.h", "core/dialect/logo/exec/driver.h"}};
  static const std::vector<PrivateRule> rules{
      {"core/dialect/logo/prims", evaluator, waysIn},
      {"core/dialect/logo/registry", evaluator, waysIn},
      {"core/dialect/logo/workspace", evaluator, waysIn},
      {"core/dialect/logo/socketmode", evaluator, waysIn},
  };
  return rules;
}

bool Under(const fs::path& rel, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), rel.begin(), rel.end()).first == folder.end();
}

// The driver's definition and its private side: product files name them only in the folders
// below; every other one sees the driver through exec/primitive_api.h. Tests and the testing/
// folders may include them to set a driver up.
const std::vector<std::string>& DriverHeaders() {
  static const std::vector<std::string> headers{"core/dialect/logo/exec/driver.h",
                                                "core/dialect/logo/exec/driver_private.h"};
  return headers;
}
const std::vector<fs::path>& DriverFolders() {
  static const std::vector<fs::path> folders{"core/dialect/logo/exec",
                                             "core/dialect/logo/frontend"};
  return folders;
}

bool InTesting(const fs::path& rel) {
  return std::find(rel.begin(), rel.end(), fs::path("testing")) != rel.end();
}

struct Package {
  std::string target;
  fs::path dir;
  std::vector<std::string> deps, privateDeps, testDeps;
  std::set<fs::path> sources;
  bool rooms = false;  // the package also owns its sub-folders
};

struct Include {
  int line;
  std::string path;
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A testing target "<pkg>_testing" stands for the package's testing/ folder.
std::string Base(const std::string& target) {
  const std::string suffix = "_testing";
  if (target.size() > suffix.size() && target.ends_with(suffix))
    return target.substr(0, target.size() - suffix.size());
  return target;
}

std::vector<Package> ReadManifest(const std::string& text) {
  std::vector<Package> packages;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cols;
    std::istringstream row(line);
    for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
    if (cols.size() < 2) continue;
    cols.resize(7);
    Package p{cols[0],           fs::path(cols[1]).lexically_normal(),
              Words(cols[2]),    Words(cols[3]),
              Words(cols[4]),    {},
              cols[6] == "rooms"};
    for (const auto& f : Words(cols[5])) p.sources.insert(fs::path(f).lexically_normal());
    packages.push_back(std::move(p));
  }
  return packages;
}

// The level table of the "Layer rules" section: rows "| <level> | `folder`, `folder` ... |".
// A folder named twice is a fault.
std::map<std::string, int> ReadLevels(const std::string& text, std::vector<std::string>& faults) {
  std::map<std::string, int> levels;
  std::istringstream in(text);
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      inSection = line == "## Layer rules";
      continue;
    }
    if (!inSection || !line.starts_with("|")) continue;
    size_t i = 1;
    while (i < line.size() && line[i] == ' ') ++i;
    size_t digits = i;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits == i) continue;
    const int level = std::stoi(line.substr(i, digits - i));
    const size_t cell = line.find('|', digits);
    if (cell == std::string::npos) continue;
    for (size_t open = line.find('`', cell); open != std::string::npos;
         open = line.find('`', open + 1)) {
      const size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string folder = line.substr(open + 1, close - open - 1);
      if (!levels.emplace(folder, level).second)
        faults.push_back("the level table names `" + folder + "` twice");
      open = close;
    }
  }
  return levels;
}

class Checker {
 public:
  Checker(std::vector<Package> packages, std::map<std::string, int> levels, fs::path src)
      : packages_(std::move(packages)), levels_(std::move(levels)), src_(std::move(src)) {
    for (size_t i = 0; i < packages_.size(); ++i) {
      byTarget_[packages_[i].target] = i;
      byDir_[packages_[i].dir.string()] = i;
    }
  }

  void CheckAll(std::vector<std::string>& faults) {
    CheckLevels(faults);
    for (const auto& p : packages_) {
      std::set<std::string> lib{p.target}, test;
      for (const auto& list : {p.deps, p.privateDeps})
        for (const auto& d : list) PublicClosure(d, lib);
      test = lib;
      for (const auto& d : p.testDeps) PublicClosure(d, test);
      for (const auto& file : Files(p)) {
        const std::string ext = file.extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        // A source that is not the package's own belongs to another target (a program's main).
        if (ext == ".cpp" && p.sources.count(file.lexically_normal()) == 0) continue;
        const std::string name = file.filename().string();
        const bool isTest = name.ends_with("_test.cpp") || name.ends_with("_test_util.h") ||
                            name.ends_with("_testutil.h");
        CheckFile(file, p, isTest ? test : lib, isTest, faults);
      }
    }
  }

 private:
  std::string Folder(const Package& p) const {
    return p.dir.lexically_relative(src_).generic_string();
  }

  std::optional<int> LevelOf(const Package& p) const {
    auto it = levels_.find(Folder(p));
    if (it == levels_.end()) return std::nullopt;
    return it->second;
  }

  // Every package has a level, every folder of the table is a package, and no package declares
  // one of a higher level among the dependencies of its library. Its tests are programs of their
  // own that nothing links, so their dependencies may come from any level.
  void CheckLevels(std::vector<std::string>& faults) const {
    std::set<std::string> folders;
    for (const auto& p : packages_) {
      folders.insert(Folder(p));
      if (!LevelOf(p))
        faults.push_back(p.target + " (`" + Folder(p) + "`) has no row in the level table");
    }
    for (const auto& [folder, level] : levels_)
      if (folders.count(folder) == 0)
        faults.push_back("the level table names `" + folder + "`, which is no package");
    for (const auto& p : packages_) {
      const auto own = LevelOf(p);
      if (!own) continue;
      for (const auto& list : {p.deps, p.privateDeps}) {
        for (const auto& d : list) {
          auto it = byTarget_.find(Base(d));
          if (it == byTarget_.end()) continue;
          const auto theirs = LevelOf(packages_[it->second]);
          if (theirs && *theirs > *own)
            faults.push_back(p.target + " (level " + std::to_string(*own) + ") depends on " + d +
                             " (level " + std::to_string(*theirs) + "), which is above it");
        }
      }
    }
  }

  // Targets reachable through public dependencies, the start included.
  void PublicClosure(const std::string& target, std::set<std::string>& into) const {
    std::vector<std::string> work{Base(target)};
    while (!work.empty()) {
      std::string t = work.back();
      work.pop_back();
      if (!into.insert(t).second) continue;
      auto it = byTarget_.find(t);
      if (it == byTarget_.end()) continue;
      for (const auto& d : packages_[it->second].deps) work.push_back(Base(d));
    }
  }

  // The package that owns an include path, and whether it names its testing/ folder.
  const Package* Owner(const std::string& include, bool& testing) const {
    fs::path dir = (src_ / include).parent_path();
    testing = false;
    for (fs::path d = dir; d.string().size() > src_.string().size(); d = d.parent_path()) {
      if (d.filename() == "testing") testing = true;
      auto it = byDir_.find(d.string());
      if (it != byDir_.end()) {
        // The package's own folder and its testing/ folder belong to it, and its rooms.
        const Package& p = packages_[it->second];
        if (d == dir || (testing && d == dir.parent_path()) || p.rooms) return &p;
        return nullptr;
      }
    }
    return nullptr;
  }

  // The package's files: its folder's, and with rooms those of sub-folders that are neither
  // testing/ folders nor packages of their own.
  std::vector<fs::path> Files(const Package& p) const {
    std::vector<fs::path> out;
    if (!p.rooms) {
      for (const auto& e : fs::directory_iterator(p.dir))
        if (e.is_regular_file()) out.push_back(e.path());
      return out;
    }
    for (auto it = fs::recursive_directory_iterator(p.dir);
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory()) {
        if (it->path().filename() == "testing" || byDir_.count(it->path().string()) > 0)
          it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) out.push_back(it->path());
    }
    return out;
  }

  // The quoted includes of a file, read once.
  const std::vector<Include>& Includes(const fs::path& file) {
    auto [it, fresh] = includes_.try_emplace(file.string());
    if (!fresh) return it->second;
    std::ifstream in(file);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      const auto start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, 8, "#include") != 0) continue;
      const auto open = line.find('"', start);
      const auto close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      it->second.push_back({lineNo, line.substr(open + 1, close - open - 1)});
    }
    return it->second;
  }

  // Follows the includes of a file under a private rule through every header of the tree they
  // name, and reports each include of a forbidden header on the way, with the chain that reaches
  // it, unless it is that header's way in.
  void CheckPrivate(const fs::path& file, const PrivateRule& rule,
                    std::vector<std::string>& faults) {
    struct Step {
      std::string header;
      int parent;  // index of the step that included it; -1 for the file's own includes
      int line;    // the line of the file's own include that begins the chain
    };
    std::vector<Step> steps;
    std::set<std::string> seen;
    auto reach = [&](const std::string& header, int parent, int line) {
      const std::string includer = parent < 0 ? "" : steps[parent].header;
      const bool forbidden =
          std::find(rule.headers.begin(), rule.headers.end(), header) != rule.headers.end();
      const bool wayIn = std::find(rule.waysIn.begin(), rule.waysIn.end(),
                                   std::make_pair(header, includer)) != rule.waysIn.end();
      if (forbidden && !wayIn) {
        std::string chain;
        for (int s = parent; s >= 0; s = steps[s].parent) chain = steps[s].header + " -> " + chain;
        faults.push_back(file.string() + ":" + std::to_string(line) + ": files under " +
                         rule.folder + " may not reach \"" + header +
                         "\", a private header of the evaluator" +
                         (parent < 0 ? "" : " (through " + chain + header + ")"));
      }
      if (seen.insert(header).second) steps.push_back({header, parent, line});
    };
    for (const auto& inc : Includes(file)) reach(inc.path, -1, inc.line);
    for (size_t i = 0; i < steps.size(); ++i) {
      const fs::path path = src_ / steps[i].header;
      if (!fs::is_regular_file(path)) continue;
      const int line = steps[i].line;
      for (const auto& inc : Includes(path)) reach(inc.path, static_cast<int>(i), line);
    }
  }

  void CheckFile(const fs::path& file, const Package& p, const std::set<std::string>& allowed,
                 bool isTest, std::vector<std::string>& faults) {
    const fs::path rel = file.lexically_relative(src_);
    for (const auto& rule : PrivateRules())
      if (Under(rel, rule.folder)) CheckPrivate(file, rule, faults);
    const bool driverFolder = std::any_of(DriverFolders().begin(), DriverFolders().end(),
                                          [&](const fs::path& f) { return Under(rel, f); });
    if (!isTest && !driverFolder && !InTesting(rel)) {
      for (const auto& inc : Includes(file)) {
        if (std::find(DriverHeaders().begin(), DriverHeaders().end(), inc.path) ==
            DriverHeaders().end())
          continue;
        faults.push_back(file.string() + ":" + std::to_string(inc.line) +
                         ": only core/dialect/logo/exec and core/dialect/logo/frontend include \"" +
                         inc.path + "\"; other files use the driver through primitive_api.h");
      }
    }
    for (const auto& inc : Includes(file)) {
      bool testing = false;
      const Package* owner = Owner(inc.path, testing);
      if (owner == nullptr) continue;
      if (allowed.count(owner->target) > 0 && (!testing || isTest || owner == &p)) continue;
      faults.push_back(file.string() + ":" + std::to_string(inc.line) + ": " + p.target +
                       " includes \"" + inc.path + "\" of " + owner->target +
                       ", which it does not declare");
    }
  }

  std::vector<Package> packages_;
  std::map<std::string, int> levels_;
  fs::path src_;
  std::map<std::string, size_t> byTarget_;
  std::map<std::string, size_t> byDir_;
  std::map<std::string, std::vector<Include>> includes_;
};

}  // namespace

std::vector<std::string> CheckTree(const std::string& manifest, const std::string& architecture,
                                   const fs::path& src) {
  std::vector<std::string> faults;
  auto levels = ReadLevels(architecture, faults);
  if (levels.empty()) {
    faults.push_back("the architecture document has no level table under \"## Layer rules\"");
    return faults;
  }
  Checker(ReadManifest(manifest), std::move(levels), fs::absolute(src).lexically_normal())
      .CheckAll(faults);
  return faults;
}

}  // namespace gq::includecheck
