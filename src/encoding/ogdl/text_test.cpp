#include "encoding/ogdl/text.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::ogdl {
namespace {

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
    graph->LineEnd = "\n";
    EXPECT_EQ(Format(*graph), c.canonical) << c.what;
  }
}

TEST(OgdlText, KeepsTheFirstLineEnd) {
  struct Case {
    std::string text;
    std::string line_end;
  };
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
  for (size_t i = 1; i < MaxDepth; ++i) chain += "a ";
  ASSERT_TRUE(Parse(chain + "a"));
  ASSERT_TRUE(Parse(chain + "\n  b\n"));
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
  Node* node = &top;
  for (const char* name : names) {
    node->Add(name);
    node = &node->Add(std::string(name) + " deeper");
  }
  g.Root.Add("quoted top \"x\"").Add("y");
  const auto back = Parse(Format(g));
  ASSERT_TRUE(back) << back.error().Message;
  EXPECT_TRUE(*back == g) << Format(*back);
}

}  // namespace
}  // namespace gq::ogdl
