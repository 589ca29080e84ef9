/*
 * Checks the reader and the writer against each other and against fixed texts and messages. Parse
 * followed by Format must give canonical text back byte for byte, while looser text must come out
 * in canonical form or give an equal tree. Helpers rewrite a text into forms that mean the same,
 * such as other line ends, added blank lines or quoted names. The last tests apply them to the
 * default settings files under GQ_DEFAULTS_DIR, which must be there at run time.
 */
#include "encoding/ogdl/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gq::ogdl {
namespace {

// Expects LF line ends: a CR already standing before an LF would be doubled.
std::string Crlf(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const char* const kCamera =
    "init\n"
    "  camera\n"
    "    position\n"
    "      699.84\n"
    "      480\n"
    "      13632\n"
    "    zoom\n"
    "      16\n";

TEST(OgdlText, ReadThenWriteGivesTheSameText) {
  // In the backdrop case "a b" opens at column 3 but counts from inside its quote, column 4, so
  // source, "a b" and child are siblings. A tab inside quotes is written as it is. Backslashes, #
  // and the bytes of é are plain name characters, so C:\path needs no quotes and its \p is not
  // taken as an escape.
  const std::string cases[] = {
      kCamera,
      Crlf(kCamera),
      "init\n  controlprograms\n   \"control,control2,control3,control4\"\n  next\n",
      "init\n  backdrop\n    source\n      backdrop.png\n   \"a b\"\n    child\n",
      "\"top level\"\n  child\nsecond\n",
      "init\n  text\n   \"say \\\"hi\\\" \\\\ \\n\\r\"\n   \"tab\there\"\n   \"it's\"\n",
      "init\n  name\n    caf\xC3\xA9\n    C:\\path\n    #hash\n",
      "",
  };
  for (const std::string& text : cases) {
    const auto graph = Parse(text);
    ASSERT_TRUE(graph) << text << graph.error().Message;
    EXPECT_EQ(Format(*graph), text);
  }
}

TEST(OgdlText, WritesTheIndentedForm) {
  Graph g = NewGraph("init");
  EXPECT_EQ(Format(g), "init\n");

  // A reference from Add lasts until its parent gains another child, so the order of calls
  // matters: list is filled before texts is added, and empty before three. The reference to init
  // holds throughout because the root gains no more children.
  Node& init = g.Root.Children[0];
  Node& list = init.Add("controlprograms");
  list.Add("control,control2");
  Node& texts = init.Add("texts");
  Node& empty = texts.Add("");  // left out; its children take its place
  empty.Add("one");
  empty.Add("two words");
  texts.Add("three");
  init.Add("(x)").Add("y");
  g.LineEnd = "\r\n";
  // With the empty node left out, one and "two words" move up to the level of three. The name (x)
  // opens at column 1 but counts as column 2, so y below it stands at column 4.
  EXPECT_EQ(Format(g),
            "init\r\n"
            "  controlprograms\r\n"
            "   \"control,control2\"\r\n"
            "  texts\r\n"
            "    one\r\n"
            "   \"two words\"\r\n"
            "    three\r\n"
            " \"(x)\"\r\n"
            "    y\r\n");
}

TEST(OgdlText, ReadsLooserForms) {
  struct Case {
    const char* what;
    std::string text;
    std::string canonical;  // the text written back
  };
  // In the shallower line case b stands at column 4 and c at column 2, so c closes b and becomes
  // its sibling under a, and d then goes under c. A line holding just a tab is blank, although a
  // tab before a name is an error. The quoted name at column 0 gets no shift: it counts as column
  // 0 and closes a.
  const Case cases[] = {
      {"names on one line nest, the next deeper line under the last", "a b c\n  d\ne\n",
       "a\n  b\n    c\n      d\ne\n"},
      {"blanks and tabs between names", "a \t b\n", "a\n  b\n"},
      {"blank lines are skipped", "a\n\n   \n\t\n  b\n", "a\n  b\n"},
      {"single quotes and escapes", "a\n  'x \\t\\'y'\n", "a\n \"x \t'y\"\n"},
      {"a shallower line joins the nearest shallower open line", "a\n    b\n  c\n    d\n",
       "a\n  b\n  c\n    d\n"},
      {"CR line ends", "a\r  b\r", "a\n  b\n"},
      {"no final line end", "a\n  b", "a\n  b\n"},
      {"quoted names anywhere on a line", "a \"b c\" d\n", "a\n \"b c\"\n    d\n"},
      {"a quoted name at the left edge is on the top level", "a\n  b\n\"c d\"\n  e\n",
       "a\n  b\n\"c d\"\n  e\n"},
  };
  for (const auto& c : cases) {
    auto graph = Parse(c.text);
    ASSERT_TRUE(graph) << c.what << ": " << graph.error().Message;
    // Parse kept the CR of the CR case, and Format would write it back.
    graph->LineEnd = "\n";
    EXPECT_EQ(Format(*graph), c.canonical) << c.what;
  }
}

TEST(OgdlText, KeepsTheFirstLineEnd) {
  struct Case {
    std::string text;
    std::string line_end;
  };
  // Later line ends are still read but not kept. A text without one leaves the default LF.
  const Case cases[] = {{"a\r\nb\n", "\r\n"}, {"a\nb\r\n", "\n"}, {"a\rb", "\r"}, {"a", "\n"}};
  for (const auto& c : cases) {
    const auto graph = Parse(c.text);
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->LineEnd, c.line_end) << c.text;
  }
}

TEST(OgdlText, MalformedTextGivesErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"a\n  \"open\n", "line 2: unterminated quoted value"},
      {"a\n  'x\\'\n", "line 2: unterminated quoted value"},
      {"\"x\\", "line 1: unterminated quoted value"},
      {"a\r\n\r\n  \"bad \\q\"\r\n", "line 3: bad escape \\q"},
      {"\"x\"y\n", "line 1: text after quoted value"},
      {"a\n\tb\n", "line 2: tab in indentation"},
      {"a\n  \tb\n", "line 2: tab in indentation"},
      {"a,b\n", "line 1: unexpected character ,"},
      {"a\n  f(x)\n", "line 2: unexpected character ("},
      {"it's\n", "line 1: unexpected character '"},
      {"a\"b\"\n", "line 1: unexpected character \""},
  };
  // Nesting is bounded, whether by names on one line or by deeper lines.
  std::string chain;
  // Gives MaxDepth - 1 names, 255 of them. One more, on the same line or on a deeper one, reaches
  // depth 256 and is still accepted.
  for (size_t i = 1; i < MaxDepth; ++i) chain += "a ";
  ASSERT_TRUE(Parse(chain + "a"));
  ASSERT_TRUE(Parse(chain + "\n  b\n"));
  // Both texts reach depth 257 on their second line, first with 257 names on that line, then with
  // 256 on the first line and b below them.
  const Case deep[] = {
      {"x\n" + chain + "a b\n", "line 2: nesting too deep"},
      {chain + "a\n  b\n", "line 2: nesting too deep"},
  };
  for (const auto& c : deep) {
    const auto graph = Parse(c.text);
    ASSERT_FALSE(graph);
    EXPECT_EQ(graph.error().Message, c.message);
  }
  for (const auto& c : cases) {
    const auto graph = Parse(c.text);
    ASSERT_FALSE(graph) << c.text;
    EXPECT_EQ(graph.error().Message, c.message) << c.text;
  }
}

TEST(OgdlText, AwkwardNamesSurviveWriting) {
  Graph g;
  Node& top = g.Root.Add("top");
  const char* names[] = {"a b", "tab\tx",      "cr\rlf\n", "it's", "\"quoted\"", "a,b",
                         "(p)", "back\\slash", "\\\"",     "ünï",  "-0",         "x"};
  // Each name goes in twice: alone as a leaf, and as the start of a sibling whose blank forces
  // quotes. That sibling holds the next pair, so the names are tried at growing depth.
  Node* node = &top;
  for (const char* name : names) {
    node->Add(name);
    node = &node->Add(std::string(name) + " deeper");
  }
  // A quoted name at column 0 after deep nesting must close all the open nodes, and y must land
  // under it.
  g.Root.Add("quoted top \"x\"").Add("y");
  const auto back = Parse(Format(g));
  ASSERT_TRUE(back) << back.error().Message;
  EXPECT_TRUE(*back == g) << Format(*back);
}

// The text with each line end replaced by the given one.
std::string WithLineEnds(std::string_view text, std::string_view end) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += end;
      // Skips the LF of a CR LF, so the pair becomes one line end instead of two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The lines of an LF text, each without its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a final LF, end is npos and the count is huge, which substr cuts to the rest of the
    // text. A final LF adds no empty last line: "a\nb\n" gives a and b.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Every plain first name of a line in double quotes, one column left of where it stood (at the
// left edge it stays there), with backslashes and quotes escaped.
std::string QuotedNames(const std::string& text) {
  std::string out;
  for (const std::string& line : Lines(text)) {
    const size_t column = line.find_first_not_of(' ');
    // Blank lines and lines already quoted are copied as they are.
    if (column == std::string::npos || line[column] == '"') {
      out += line + "\n";
      continue;
    }
    // The column stays unsigned, so column 0 is kept apart to avoid wrapping below zero. "
    // camera" at column 2 becomes one space and "camera" in quotes, which the reader counts as
    // column 2 again. The rest of the line becomes a single name, so the input must hold one name
    // per line without trailing blanks.
    out += std::string(column > 0 ? column - 1 : 0, ' ') + '"';
    for (const char c : line.substr(column)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\"\n";
  }
  return out;
}

// A blank line, a line of spaces and one of blanks after every line.
std::string WithBlankLines(const std::string& text) {
  std::string out;
  // The last added line has a tab in its indentation, which the reader accepts because no name
  // follows it.
  for (const std::string& line : Lines(text)) out += line + "\n\n      \n  \t \n";
  return out;
}

std::string DefaultFile(const std::string& section) {
  // Binary mode keeps the line ends as stored, which the byte for byte comparison needs. A file
  // that can't be opened gives an empty string, so callers check for that.
  std::ifstream in(std::string(GQ_DEFAULTS_DIR) + "/" + section + ".cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OgdlText, ReadsTheDefaultSettingsAndTheirEditedForms) {
  for (const char* section :
       {"audio", "camera", "control", "hardware", "input", "palette", "video"}) {
    const std::string text = DefaultFile(section);
    ASSERT_FALSE(text.empty()) << section;
    const auto graph = Parse(text);
    ASSERT_TRUE(graph) << section << ": " << graph.error().Message;
    // The files are in the written form: writing what was read gives each file again.
    EXPECT_EQ(Format(*graph), text) << section;
    // Lines splits at LF alone, so the helpers built on it get this copy; a CR left at the end of
    // a line would end up inside the quoted names.
    const std::string lf = WithLineEnds(text, "\n");
    struct Form {
      const char* what;
      std::string text;
    };
    const Form forms[] = {
        {"LF", lf},
        {"CR", WithLineEnds(text, "\r")},
        {"no final line end", lf.substr(0, lf.size() - 1)},
        {"blank lines", WithBlankLines(lf)},
        {"quoted names", QuotedNames(lf)},
        {"trailing blanks", WithLineEnds(text, " \t\r\n")},
    };
    for (const Form& form : forms) {
      const auto edited = Parse(form.text);
      ASSERT_TRUE(edited) << section << ", " << form.what << ": " << edited.error().Message;
      // Compares the roots and not the graphs, since LineEnd differs between the forms.
      EXPECT_TRUE(edited->Root == graph->Root) << section << ", " << form.what;
    }
  }
}

TEST(OgdlText, ReadsEditedValuesAndNamesTheLineOfDamage) {
  const std::string palette = WithLineEnds(DefaultFile("palette"), "\n");
  const std::string path = "init.video.textpalette.color1.rgba[0]";
  ASSERT_EQ(Parse(palette)->ReadInt(path), 227);
  const std::vector<std::string> lines = Lines(palette);
  ASSERT_EQ(lines[17], "          227");
  // Replaces one line and keeps the number of lines, so the line numbers after it stay the same.
  const auto joined = [&](size_t at, const std::string& line) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i == at ? line : lines[i]) + "\n";
    return out;
  };
  EXPECT_EQ(Parse(joined(17, "          12"))->ReadInt(path), 12);
  // The quote opens at column 9 so that the value still counts as column 10. Quoting is not kept
  // in the node, so "12" reads as an integer too.
  EXPECT_EQ(Parse(joined(17, "         \"12\""))->ReadInt(path), 12);
  struct Case {
    size_t line;
    std::string text, message;
  };
  // The damage lies at different depths of the file, so the reader must count correctly across all
  // the good lines before it.
  const Case cases[] = {
      {17, "        \t227", "line 18: tab in indentation"},
      {500, "   \"open", "line 501: unterminated quoted value"},
      {1142, "          2,3", "line 1143: unexpected character ,"},
  };
  for (const auto& c : cases) {
    const auto damaged = Parse(joined(c.line, c.text));
    ASSERT_FALSE(damaged) << c.message;
    EXPECT_EQ(damaged.error().Message, c.message);
  }
}

}  // namespace
}  // namespace gq::ogdl
