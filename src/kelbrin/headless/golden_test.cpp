// Golden console scripts: each file of golden/ boots the console, types its lines and compares
// the screen (and, when given, the console's output) with the text the script holds. One CTest
// case per file, named after it.
//
// Script lines:
//   # ...            a comment
//   > text           types the text and Return, and waits until the line has run
//   ? text           types the text and Return, and waits until a reader asks for a line
//   ~ keys           types keys without Return; <up> <down> <left> <right> <home> <end> <tab>
//                    <esc> <del> <wordleft> <wordright> <paste> <ret> name keys, <lt> is "<"
//   = clipboard text the text the next paste key reads; <ret> in it is a carriage return
//   --- screen       the rest, up to the next "---" line, is the screen, row by row
//   --- transcript   the rest, up to the next "---" line, is the console's output
//
// With GQ_GOLDEN_UPDATE set in the environment, each script's sections are rewritten from what
// the console shows instead, to be reviewed and committed deliberately.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings/key_codes.h"
#include "files/testing/testutil.h"
#include "kelbrin/headless/headless_console.h"

namespace gq::logo::headless {
namespace {

struct Script {
  std::string head;  // the text before the first section
  std::vector<std::string> steps;
  std::optional<std::string> screen, transcript;
};

const std::map<std::string, uint32_t>& KeyNames() {
  static const std::map<std::string, uint32_t> names = {{"up", settings::kKeyUp},
                                                        {"down", settings::kKeyDown},
                                                        {"left", settings::kKeyLeft},
                                                        {"right", settings::kKeyRight},
                                                        {"home", settings::kKeyHome},
                                                        {"end", settings::kKeyEnd},
                                                        {"tab", settings::kKeyTab},
                                                        {"esc", settings::kKeyEscape},
                                                        {"del", settings::kKeyBackspace},
                                                        {"paste", settings::kKeyPaste},
                                                        {"wordleft", settings::kKeyWordLeft},
                                                        {"wordright", settings::kKeyWordRight},
                                                        {"ret", settings::kKeyReturn},
                                                        {"lt", '<'}};
  return names;
}

// The codes of a key line; an unknown key name fails the test.
std::vector<uint32_t> Codes(const std::string& text) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      const std::string name = close == std::string::npos ? "" : text.substr(i + 1, close - i - 1);
      const auto it = KeyNames().find(name);
      if (it != KeyNames().end()) {
        codes.push_back(it->second);
        i = close + 1;
        continue;
      }
      ADD_FAILURE() << "unknown key <" << name << "> in " << text;
    }
    codes.push_back(static_cast<unsigned char>(text[i]));
    ++i;
  }
  return codes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Script ParseScript(const std::string& text) {
  Script script;
  std::istringstream in(text);
  std::string line;
  std::string* section = nullptr;
  while (std::getline(in, line)) {
    if (line.starts_with("--- ")) {
      const std::string kind = line.substr(4);
      if (kind == "screen") {
        section = &script.screen.emplace();
      } else if (kind == "transcript") {
        section = &script.transcript.emplace();
      } else {
        ADD_FAILURE() << "unknown section " << line;
      }
      continue;
    }
    if (section) {
      *section += line + "\n";
      continue;
    }
    script.head += line + "\n";
    if (!line.empty() && line[0] != '#') script.steps.push_back(line);
  }
  return script;
}

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(GQ_GOLDEN_DIR)) {
    if (entry.path().extension() == ".golden") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenScript : public files::testsupport::UserAreaTest,
                     public ::testing::WithParamInterface<std::string> {};

TEST_P(GoldenScript, LeavesItsText) {
  const auto path = std::filesystem::path(GQ_GOLDEN_DIR) / (GetParam() + ".golden");
  const Script script = ParseScript(ReadFile(path));
  ASSERT_TRUE(script.screen || script.transcript) << "the script shows nothing to compare";

  HeadlessOptions options;
  options.LineTimeout = std::chrono::seconds(10);
  auto booted = HeadlessConsole::Boot(options);
  ASSERT_TRUE(booted.has_value()) << booted.error().Message;
  HeadlessConsole& console = **booted;

  for (const auto& step : script.steps) {
    Settled settled = Settled::Idle;
    if (step.starts_with("> ")) {
      settled = console.TypeLine(step.substr(2));
    } else if (step.starts_with("? ")) {
      ASSERT_EQ(console.TypeLine(step.substr(2)), Settled::Asking) << "no reader asks: " << step;
    } else if (step.starts_with("~ ")) {
      settled = console.TypeKeys(Codes(step.substr(2)));
    } else if (step.starts_with("= clipboard ")) {
      std::string text = step.substr(12);
      for (size_t at = text.find("<ret>"); at != std::string::npos;
           at = text.find("<ret>", at + 1)) {
        text.replace(at, 5, "\r");
      }
      console.SetClipboard(text);
    } else {
      ADD_FAILURE() << "unknown step: " << step;
    }
    ASSERT_EQ(settled, Settled::Idle) << "step did not finish: " << step;
  }
  const std::string screen = JoinLines(console.Screen());
  const std::string transcript = console.Transcript();
  if (std::getenv("GQ_GOLDEN_UPDATE")) {
    // Regenerates the script's sections from what the console shows now.
    std::string text = script.head;
    if (script.screen) text += "--- screen\n" + screen;
    if (script.transcript) text += "--- transcript\n" + transcript;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return;
  }
  if (script.screen) EXPECT_EQ(screen, *script.screen);
  if (script.transcript) EXPECT_EQ(transcript, *script.transcript);
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenScript, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace gq::logo::headless
