// Checks that every package includes only headers of the packages it declares.
//
// The manifest (written by CMake) holds one line per package: target, folder, public, private
// and test dependencies, its source files, and "rooms" when the package owns its sub-folders. The package's sources and the headers of its
// folder are checked; a source of a package may include headers of the package itself, of
// its public and private dependencies, and of whatever those export publicly. A test source
// (name ending in _test.cpp, _test_util.h or _testutil.h) may also include its test dependencies and the
// testing/ folders of the packages it may reach. Includes in quotes that name no package folder
// (system or generated headers) are not checked.
//
// Within a package, some folders may not include some of its headers: the Logo primitives see the
// driver through its primitive API and public surface only, never the evaluator's private headers.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders (from the source root) whose files may not include the headers listed with them.
struct PrivateRule {
  const char* folder;
  std::vector<std::string> headers;
};

const std::vector<PrivateRule>& PrivateRules() {
  static const std::vector<std::string> evaluator{
      "core/dialect/logo/exec/driver_private.h", "core/dialect/logo/exec/driverstream_internal.h",
      "core/dialect/logo/exec/driverexec_run.h", "core/dialect/logo/exec/eval_task.h",
      "core/dialect/logo/exec/resolve_cache.h"};
  static const std::vector<PrivateRule> rules{
      {"core/dialect/logo/prims", evaluator},
      {"core/dialect/logo/registry", evaluator},
  };
  return rules;
}

// The rule that forbids the file (a path under src) to include inc, or none.
const PrivateRule* ForbiddingRule(const fs::path& file, const fs::path& src, const std::string& inc) {
  const fs::path rel = file.lexically_relative(src);
  for (const auto& rule : PrivateRules()) {
    const fs::path folder(rule.folder);
    if (std::mismatch(folder.begin(), folder.end(), rel.begin(), rel.end()).first != folder.end()) continue;
    if (std::find(rule.headers.begin(), rule.headers.end(), inc) != rule.headers.end()) return &rule;
  }
  return nullptr;
}

struct Package {
  std::string target;
  fs::path dir;
  std::vector<std::string> deps, privateDeps, testDeps;
  std::set<fs::path> sources;
  bool rooms = false;  // the package also owns its sub-folders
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

class Checker {
 public:
  explicit Checker(std::vector<Package> packages) : packages_(std::move(packages)) {
    for (size_t i = 0; i < packages_.size(); ++i) {
      byTarget_[packages_[i].target] = i;
      byDir_[packages_[i].dir.string()] = i;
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
  const Package* Owner(const std::string& include, const fs::path& src, bool& testing) const {
    fs::path dir = (src / include).parent_path();
    testing = false;
    for (fs::path d = dir; d.string().size() > src.string().size(); d = d.parent_path()) {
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

  int CheckAll(const fs::path& src) const {
    int faults = 0;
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
        faults += CheckFile(file, src, p, isTest ? test : lib, isTest);
      }
    }
    return faults;
  }

 private:
  // The package's files: its folder's, and with rooms those of sub-folders that are neither
  // testing/ folders nor packages of their own.
  std::vector<fs::path> Files(const Package& p) const {
    std::vector<fs::path> out;
    if (!p.rooms) {
      for (const auto& e : fs::directory_iterator(p.dir))
        if (e.is_regular_file()) out.push_back(e.path());
      return out;
    }
    for (auto it = fs::recursive_directory_iterator(p.dir); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_directory()) {
        if (it->path().filename() == "testing" || byDir_.count(it->path().string()) > 0)
          it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) out.push_back(it->path());
    }
    return out;
  }

  int CheckFile(const fs::path& file, const fs::path& src, const Package& p,
                const std::set<std::string>& allowed, bool isTest) const {
    std::ifstream in(file);
    int faults = 0, lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      const auto start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, 8, "#include") != 0) continue;
      const auto open = line.find('"', start);
      const auto close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      const std::string inc = line.substr(open + 1, close - open - 1);
      if (const PrivateRule* rule = ForbiddingRule(file, src, inc)) {
        std::printf("%s:%d: files under %s may not include \"%s\", a private header of the evaluator\n",
                    file.string().c_str(), lineNo, rule->folder, inc.c_str());
        ++faults;
        continue;
      }
      bool testing = false;
      const Package* owner = Owner(inc, src, testing);
      if (owner == nullptr) continue;
      bool ok = allowed.count(owner->target) > 0 && (!testing || isTest || owner == &p);
      if (!ok) {
        std::printf("%s:%d: %s includes \"%s\" of %s, which it does not declare\n",
                    file.string().c_str(), lineNo, p.target.c_str(), inc.c_str(),
                    owner->target.c_str());
        ++faults;
      }
    }
    return faults;
  }

  std::vector<Package> packages_;
  std::map<std::string, size_t> byTarget_;
  std::map<std::string, size_t> byDir_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: include-check MANIFEST SRC_DIR\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "include-check: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<Package> packages;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cols;
    std::istringstream row(line);
    for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
    if (cols.size() < 2) continue;
    cols.resize(7);
    Package p{cols[0], fs::path(cols[1]).lexically_normal(), Words(cols[2]), Words(cols[3]),
              Words(cols[4]), {}, cols[6] == "rooms"};
    for (const auto& f : Words(cols[5])) p.sources.insert(fs::path(f).lexically_normal());
    packages.push_back(std::move(p));
  }
  const fs::path src = fs::absolute(argv[2]).lexically_normal();
  const int faults = Checker(std::move(packages)).CheckAll(src);
  if (faults > 0) {
    std::printf("%d include(s) outside the declared dependencies or private to the evaluator\n", faults);
    return 1;
  }
  std::printf("every include is declared\n");
  return 0;
}
