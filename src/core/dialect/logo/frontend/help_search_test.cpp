// The help text the boot volume ships: an entry for every primitive, in the layout that the help
// search, the help command and the executor's usage lines read.

#include "core/dialect/logo/frontend/help_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/lower_case.h"
#include "kelbrin/assets/assets.h"

namespace gq::logo {
namespace {

// Serves the boot volume's files from the embedded assets, each unpacked once.
struct ShippedBootFiles {
  ShippedBootFiles() {
    SetBootFileReader([files = std::make_shared<std::map<std::string, std::string>>()](
                          const std::string& path) -> Result<std::string> {
      if (!path.starts_with("/boot/")) return Fail("file not found: " + path);
      if (auto kept = files->find(path); kept != files->end()) return kept->second;
      auto embedded = assets::Asset("bootsystem" + path);
      if (!embedded) return std::unexpected(embedded.error());
      return files->emplace(path, *embedded).first->second;
    });
  }
  ~ShippedBootFiles() { SetBootFileReader(nullptr); }
};

std::vector<std::string> HelpWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The entries of the shipped text, each its lines from the title on.
std::vector<std::vector<std::string>> HelpEntries() {
  std::vector<std::vector<std::string>> entries;
  for (const auto& line : slurpHelp("help.txt")) {
    if (line == "###") {
      entries.emplace_back();
    } else if (!entries.empty()) {
      entries.back().push_back(line);
    }
  }
  std::erase_if(entries, [](const auto& e) {
    return std::all_of(e.begin(), e.end(), [](auto& l) { return l.empty(); });
  });
  return entries;
}

// The keys the user sees for a row: its name and its aliases, hidden twins left out.
std::vector<std::string> VisibleKeys(const PrimitiveRow& row) {
  std::vector<std::string> keys{types::LowerCase(std::string(row.Name))};
  for (const auto& alias : HelpWords(std::string(row.Aliases))) {
    if (!alias.starts_with('~')) keys.push_back(types::LowerCase(alias));
  }
  return keys;
}

// The inputs an inputs line names: "none", or words, a bracketed group counting as one.
size_t NamedInputs(const std::string& line) {
  if (line == "none") return 0;
  size_t count = 0;
  int depth = 0;
  bool inWord = false;
  for (char c : line) {
    if (c == '[' && depth++ == 0) ++count;
    if (c == ']') --depth;
    const bool wordChar = c != ' ' && c != '[' && c != ']';
    if (depth == 0 && wordChar && !inWord) ++count;
    inWord = depth == 0 && wordChar;
  }
  return count;
}

TEST(ShippedHelp, EveryPrimitiveIsFoundUnderEachOfItsNames) {
  ShippedBootFiles boot;
  std::vector<std::string> missing;
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    for (const auto& key : VisibleKeys(*row)) {
      const auto entry = searchHelp(key);
      const auto title =
          entry.empty() ? std::vector<std::string>{} : HelpWords(types::LowerCase(entry[0]));
      if (std::find(title.begin(), title.end(), key) == title.end()) missing.push_back(key);
    }
  }
  EXPECT_TRUE(missing.empty()) << "no entry titled with: " << ::testing::PrintToString(missing);
}

TEST(ShippedHelp, EntriesKeepTheLayoutAndEachNameHasOneEntry) {
  ShippedBootFiles boot;
  const auto entries = HelpEntries();
  ASSERT_FALSE(entries.empty());
  std::map<std::string, std::string> titled;
  for (const auto& e : entries) {
    SCOPED_TRACE(e.front());
    // title, blank, category, blank, inputs, blank, output, blank, description[, blank, examples]
    ASSERT_GE(e.size(), 9u);
    for (size_t blank : {1, 3, 5, 7}) EXPECT_EQ(e[blank], "");
    for (size_t filled : {0, 2, 4, 6, 8}) EXPECT_FALSE(e[filled].empty());
    EXPECT_NE(e[8], "No description yet.");
    if (e.size() > 9) {
      EXPECT_EQ(e[9], "");
      ASSERT_GE(e.size(), 11u);
      for (size_t i = 10; i < e.size(); ++i) EXPECT_FALSE(e[i].empty());
    }
    // The search gives the first entry with a name, so a name in two titles hides the second.
    for (const auto& word : HelpWords(types::LowerCase(e.front()))) {
      auto [at, added] = titled.emplace(word, e.front());
      EXPECT_TRUE(added) << word << " is also in the title " << at->second;
    }
  }
}

TEST(ShippedHelp, InputsLinesNameAsManyInputsAsThePrimitiveTakes) {
  ShippedBootFiles boot;
  // The row that files a key last is the one a call reaches.
  std::map<std::string, const PrimitiveRow*> filed;
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    for (const auto& key : VisibleKeys(*row)) filed[key] = row;
  }
  std::map<std::string, std::string> usage;
  for (const auto& e : HelpEntries()) {
    for (const auto& word : HelpWords(types::LowerCase(e.front())))
      usage.emplace(word, e.size() > 4 ? e[4] : "");
  }
  for (const auto& [key, row] : filed) {
    ASSERT_TRUE(usage.contains(key)) << key;
    EXPECT_EQ(NamedInputs(usage[key]), row->Inputs.size()) << key << ": " << usage[key];
  }
  EXPECT_EQ(NamedInputs("none"), 0u);
  EXPECT_EQ(NamedInputs("[source target]"), 1u);
  EXPECT_EQ(NamedInputs("table [row column] value"), 3u);
}

// A driver over the whole vocabulary whose usage lines come from the help text.
struct HelpDriver {
  struct Host : DriverHost {
    std::optional<std::string> SearchHelpUsage(LogoDriver&, const std::string& name) override {
      return searchHelpUsage(name);
    }
  };
  std::unique_ptr<testsupport::TestDriver> t;
  testsupport::CapturingConsole console;
  HelpDriver() {
    auto reg = NewPrimitiveRegistry(LanguageBindings());
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Host = std::make_shared<Host>();
    s.Collector = std::make_shared<StatementCollector>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
    t->d->ent = &console;
  }
  ~HelpDriver() { t->d->ent = nullptr; }
  std::string Error(const std::string& line) {
    auto r = t->d->RunCommandLines({line});
    t->d->Reset();
    return r ? std::string() : r.error().Message;
  }
};

TEST(ShippedHelp, HelpFindsAnEntryByNameAndByAlias) {
  ShippedBootFiles boot;
  const auto byName = searchHelp("forward");
  ASSERT_GE(byName.size(), 9u);
  EXPECT_EQ(byName[0], "forward fd");
  EXPECT_EQ(searchHelp("FD"), byName);
  EXPECT_EQ(searchHelpUsage("fd"), std::optional<std::string>("distance"));
  EXPECT_EQ(searchHelp("bk"), searchHelp("back"));

  HelpDriver f;
  EXPECT_EQ(f.Error("help \"fd"), "");
  // Printed line by line; a long description wraps at the text width.
  EXPECT_TRUE(f.console.out.starts_with("forward fd\r\n\r\n" + byName[2] + "\r\n\r\ndistance\r\n"))
      << f.console.out;
  f.console.out.clear();
  EXPECT_EQ(f.Error("help \"forwardly"), "");
  EXPECT_EQ(f.console.out, "no help found for forwardly\r\n");
}

TEST(ShippedHelp, MissingInputsAreNamedFromTheInputsLine) {
  ShippedBootFiles boot;
  HelpDriver f;
  EXPECT_EQ(f.Error("print sum 1"), "sum needs number1 number2");
  EXPECT_EQ(f.Error("print item 1"), "item needs position thing");
}

TEST(ShippedHelp, TheIntroductionIsShipped) {
  ShippedBootFiles boot;
  const auto intro = slurpHelp("intro.txt");
  ASSERT_FALSE(intro.empty());
  EXPECT_EQ(intro.front(), "Welcome to Gyroquill");
}

}  // namespace
}  // namespace gq::logo
