/*
 * Runs CheckTree over small source trees described as data. Each entry of Cases() gives the
 * packages, level rows and files of one tree; the fixture writes the files under a temporary
 * folder, builds the manifest and architecture text in memory, and hands all three to CheckTree.
 * The test then compares the returned faults with the expected pieces by count and by position. A
 * new scenario therefore needs only a new entry, whose name also becomes part of the test name.
 */
#include "include_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace gq::includecheck {
namespace {

// One row of the manifest. The strings are written into tab-separated fields as they stand, so a
// tab inside one would shift the fields after it. With rooms set, the package also owns sources in
// folders below its own.
struct Pkg {
  std::string target, folder, deps, privateDeps, testDeps;
  bool rooms = false;
};

// The path is relative to the tree's src folder and uses the same form as the include lines.
struct File {
  std::string path, text;
};

struct Case {
  std::string name;
  std::vector<Pkg> packages;
  // Each row ends with its own newline, so cases can append rows to kLevels. An empty string
  // leaves out the whole section, not only the rows.
  std::string levels;  // the rows of the level table
  std::vector<File> files;
  std::vector<std::string>
      faults;  // a piece of each fault expected, in order; none for a clean tree
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kLogo = "core/dialect/logo";
// These two end in a slash, unlike kLogo, so a file name is appended to them directly.
const std::string kPrims = kLogo + "/prims/arith/";
const std::string kExec = kLogo + "/exec/";

// Two plain packages and the dialect in rooms, one level each.
std::vector<Pkg> Plain(std::string lowDeps = "", std::string lowTestDeps = "") {
  // The values follow the field order of Pkg: target, folder, deps, privateDeps, testDeps, rooms.
  // Since high already depends on low, Plain("high") adds the opposite edge, which runs from level
  // 1 up to level 2.
  return {{"low", "low", lowDeps, "", lowTestDeps},
          {"high", "high", "low", "", ""},
          {"logo", kLogo, "low", "", "", true}};
}
// Rows name packages by folder, not by target: the target logo appears here as core/dialect/logo.
const std::string kLevels = "| 1 | `low` |\n| 2 | `high`, `core/dialect/logo` |\n";

const std::vector<Case>& Cases() {
  // Expected faults stand in the order CheckTree returns them, not the order of the files: the
  // second case lists workspace first but expects socketmode first. Leading newlines in a file's
  // text move the reported line, so two of them before the include give s.h:3. One include can
  // break two rules and then needs two entries, as driver_private.h does there.
  static const std::vector<Case> cases{
      {"DeclaredIncludesDownwardsPass",
       Plain(),
       kLevels,
       {{"low/a.h", ""},
        {"high/b.cpp", "#include \"high/b.h\"\n#include \"low/a.h\"\n#include <vector>\n"},
        {"high/b.h", ""},
        {kPrims + "p.cpp", "#include \"" + kExec + "primitive_api.h\"\n"},
        {kExec + "primitive_api.h", ""},
        {kExec + "driver.h", "#include \"" + kExec + "resolve_cache.h\"\n"},
        {kExec + "resolve_cache.h", ""},
        {kExec + "driver_private.h", ""}},
       {}},
      {"DriverHeadersOutsideExecAndFrontendFail",
       Plain(),
       kLevels,
       {{kLogo + "/workspace/w.cpp", "#include \"" + kExec + "driver.h\"\n"},
        {kLogo + "/socketmode/s.h", "\n\n#include \"" + kExec + "driver_private.h\"\n"},
        {kExec + "driver.h", ""},
        {kExec + "driver_private.h", ""}},
       {kLogo + "/socketmode/s.h:3: files under core/dialect/logo/socketmode may not reach",
        kLogo +
            "/socketmode/s.h:3: only core/dialect/logo/exec and core/dialect/logo/frontend "
            "include \"" +
            kExec + "driver_private.h\"",
        kLogo +
            "/workspace/w.cpp:1: only core/dialect/logo/exec and core/dialect/logo/frontend "
            "include \"" +
            kExec + "driver.h\"; other files use the driver through primitive_api.h"}},
      {"FrontendTestsAndTestingMayIncludeTheDriver",
       Plain(),
       kLevels,
       {{kLogo + "/frontend/f.cpp", "#include \"" + kExec + "driver.h\"\n"},
        {kPrims + "p_test.cpp", "#include \"" + kExec + "driver.h\"\n"},
        {kLogo + "/testing/driver_util.h", "#include \"" + kExec + "driver.h\"\n"},
        {kExec + "driver.h", ""}},
       {}},
      {"UndeclaredIncludeFails",
       Plain(),
       kLevels,
       {{"low/a.cpp", "#include \"high/b.h\"\n"}, {"high/b.h", ""}},
       {"low/a.cpp:1: low includes \"high/b.h\" of high, which it does not declare"}},
      {"DependencyOnAHigherLevelFails",
       Plain("high"),
       kLevels,
       {{"low/a.cpp", "#include \"high/b.h\"\n"}, {"high/b.h", ""}},
       {"low (level 1) depends on high (level 2), which is above it"}},
      {"TestsMayDependOnAnyLevel",
       Plain("", "high"),
       kLevels,
       {{"low/a_test.cpp", "#include \"high/b.h\"\n"}, {"high/b.h", ""}},
       {}},
      {"PackageWithoutALevelFails",
       Plain(),
       "| 1 | `low` |\n| 2 | `high` |\n",
       {},
       {"logo (`core/dialect/logo`) has no row in the level table"}},
      {"RowNamingNoPackageFails",
       Plain(),
       kLevels + "| 3 | `gone` |\n",
       {},
       {"the level table names `gone`, which is no package"}},
      {"FolderNamedTwiceFails",
       Plain(),
       kLevels + "| 3 | `low` |\n",
       {},
       {"the level table names `low` twice"}},
      {"PrivateHeaderIncludedDirectlyFails",
       Plain(),
       kLevels,
       {{kPrims + "p.cpp", "\n#include \"" + kExec + "driver_private.h\"\n"},
        {kExec + "driver_private.h", ""}},
       {kPrims + "p.cpp:2: files under core/dialect/logo/prims may not reach \"" + kExec +
            "driver_private.h\", a private header of the evaluator",
        kPrims + "p.cpp:2: only core/dialect/logo/exec and core/dialect/logo/frontend include"}},
      {"PrivateHeaderReachedThroughHeadersFails",
       Plain(),
       kLevels,
       {{kPrims + "p.h", "#include \"" + kExec + "statement.h\"\n"},
        {kExec + "statement.h", "#include \"" + kExec + "memo.h\"\n"},
        {kExec + "memo.h", "#include \"" + kExec + "driverstream_internal.h\"\n"},
        {kExec + "driverstream_internal.h", ""}},
       {"(through " + kExec + "statement.h -> " + kExec + "memo.h -> " + kExec +
        "driverstream_internal.h)"}},
      {"WayInCoversOnlyItsOwnHeader",
       Plain(),
       kLevels,
       {{kLogo + "/registry/rows_test.cpp",
         "#include \"" + kExec + "driver.h\"\n#include \"" + kExec + "cache_user.h\"\n"},
        {kExec + "driver.h", "#include \"" + kExec + "resolve_cache.h\"\n"},
        {kExec + "cache_user.h", "#include \"" + kExec + "resolve_cache.h\"\n"},
        {kExec + "resolve_cache.h", "#include \"" + kExec + "driverexec_run.h\"\n"},
        {kExec + "driverexec_run.h", ""}},
       {"(through " + kExec + "cache_user.h -> " + kExec + "resolve_cache.h)",
        "may not reach \"" + kExec + "driverexec_run.h\""}},
      {"ExecMayIncludeItsPrivateHeaders",
       Plain(),
       kLevels,
       {{kExec + "run.cpp", "#include \"" + kExec + "driver_private.h\"\n"},
        {kExec + "driver_private.h", ""}},
       {}},
      {"MissingLevelTableFails", Plain(), "", {}, {"no level table"}},
  };
  return cases;
}

class IncludeCheck : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // A parameterized test name holds a slash, as in ReportsEachFault/UndeclaredIncludeFails.
    // Replacing it with an underscore keeps the tree in a single folder directly under the
    // temporary one.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    root_ = fs::temp_directory_path() / ("include_check_" + name);
    // A run that ended before TearDown may have left files here, and they would mix with the files
    // of this case.
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<std::string> Run(const Case& c) {
    const fs::path src = root_ / "src";
    for (const auto& f : c.files) {
      // An output stream does not create folders, so they must exist first. The stream is a
      // temporary that closes at the end of its statement, which puts the text on disk before
      // CheckTree runs.
      fs::create_directories((src / f.path).parent_path());
      std::ofstream(src / f.path) << f.text;
    }
    std::string manifest;
    for (const auto& p : c.packages) {
      const fs::path dir = src / p.folder;
      // Some cases have no files at all, yet their packages still need a folder on disk.
      fs::create_directories(dir);
      std::string sources;
      for (const auto& f : c.files) {
        const fs::path path = src / f.path;
        // Only .cpp files are listed as sources in the manifest; headers are present just in the
        // tree.
        if (path.extension() != ".cpp") continue;
        // A plain package owns only the files directly in its folder. With rooms,
        // core/dialect/logo also owns core/dialect/logo/prims/arith/p.cpp. The added slash keeps
        // out a sibling folder whose name merely starts the same way.
        const bool own =
            path.parent_path() == dir || (p.rooms && path.string().starts_with(dir.string() + "/"));
        if (own) sources += path.string() + " ";
      }
      // Seven fields: target, folder, three dependency lists, sources, and the rooms mark. Empty
      // fields keep their tabs, so the positions stay fixed.
      manifest += p.target + "\t" + dir.string() + "\t" + p.deps + "\t" + p.privateDeps + "\t" +
                  p.testDeps + "\t" + sources + "\t" + (p.rooms ? "rooms" : "") + "\n";
    }
    // The row under Threads is a decoy shaped like a level row. Were it read as part of the level
    // table, high would be named twice and the clean cases would report a fault.
    std::string doc = "# Architecture\n\n## Layer rules\n\n| Level | Packages |\n|---|---|\n" +
                      c.levels + "\n## Threads\n\n| 7 | `high` |\n";
    if (c.levels.empty()) doc = "# Architecture\n\n## Threads\n";
    return CheckTree(manifest, doc, src);
  }

  fs::path root_;
};

TEST_P(IncludeCheck, ReportsEachFault) {
  const Case& c = GetParam();
  const auto faults = Run(c);
  std::string all;
  for (const auto& f : faults) all += f + "\n";
  // This must stop the test on a mismatch, because the loop below indexes both lists with the same
  // i. The joined text shows every fault returned.
  ASSERT_EQ(faults.size(), c.faults.size()) << all;
  // A substring match lets a case spell out only the part that matters, such as the chain of
  // headers after "through".
  for (size_t i = 0; i < faults.size(); ++i)
    EXPECT_NE(faults[i].find(c.faults[i]), std::string::npos) << faults[i];
}

// GoogleTest accepts only unique names made of letters, digits and underscores here, which limits
// what Case::name may hold.
INSTANTIATE_TEST_SUITE_P(Trees, IncludeCheck, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace gq::includecheck
