/*
 * Tests Parse mainly by comparison: the same text goes through Parse and YAML::Load, and
 * ExpectSameTree walks both results together. What that walk does not look at has tests of its
 * own: node identity behind aliases, collection style, and the wording and position of errors. The
 * comparison covers both a table of small texts and the YAML files among the program's assets.
 */
#include "encoding/yaml/loader.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>

#include "kelbrin/assets/assets.h"

namespace gq::yaml {
namespace {

// Walks both trees side by side: kind, tag, scalar text, and every item and entry in order.
// Aliases are followed, so the documents compared here hold no cycles.
void ExpectSameTree(const YAML::Node& got, const YAML::Node& want, const std::string& path) {
  // The kinds must agree before anything else is read, because the switch below follows the kind
  // of want and reads got in the same way. A failed ASSERT leaves this call alone; the callers go
  // on with the next item.
  ASSERT_EQ(got.Type(), want.Type()) << path;
  EXPECT_EQ(got.Tag(), want.Tag()) << path;
  switch (want.Type()) {
    case YAML::NodeType::Scalar:
      EXPECT_EQ(got.Scalar(), want.Scalar()) << path;
      break;
    case YAML::NodeType::Sequence:
      // Equal sizes are required first, so that the loop does not index past the end of got.
      ASSERT_EQ(got.size(), want.size()) << path;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ExpectSameTree(got[i], want[i], path + "[" + std::to_string(i) + "]");
      }
      break;
    case YAML::NodeType::Map: {
      ASSERT_EQ(got.size(), want.size()) << path;
      // Entries are paired by position and not looked up by key. With "z: 1, a: 2, z: 3" a lookup
      // could not tell the two z entries apart, and a change of order would go unnoticed.
      auto g = got.begin();
      std::size_t i = 0;
      for (auto w = want.begin(); w != want.end(); ++w, ++g, ++i) {
        // The path names the place of a mismatch: in "a: [1, 2]" the second item is
        // "{0}.value[1]".
        const std::string at = path + "{" + std::to_string(i) + "}";
        // Keys get the full comparison too, as a key may itself be a sequence or a mapping.
        ExpectSameTree(g->first, w->first, at + ".key");
        ExpectSameTree(g->second, w->second, at + ".value");
      }
      break;
    }
    // A Null node has no content beyond the kind and tag compared above.
    default:
      break;
  }
}

// YAML::Load gives the expected tree and throws on malformed text, so texts passed here must be
// valid at least in their first document. The trace adds the text to each failure, since the paths
// start out empty.
void ExpectLoadsAsYamlCpp(const std::string& text) {
  SCOPED_TRACE(text);
  const auto got = Parse(text);
  ASSERT_TRUE(got) << got.error().Message;
  ExpectSameTree(*got, YAML::Load(text), "");
}

TEST(Parse, BuildsTheTreeYamlCppBuilds) {
  const char* cases[] = {
      // empty documents
      "",
      "# only a comment\n",
      "---\n",
      "--- # note\n...\n",
      // scalars: nulls, strings that look like nulls, numbers and flags stay text
      "~",
      "a: ~\nb: null\nc: Null\nd: NULL\ne:\nf: nul\ng: NuLL\n",
      "a: '~'\nb: \"null\"\nc: ''\nd: \"\"\n",
      "a: 12\nb: 0x1F\nc: -1.5e3\nd: true\ne: off\nf: .inf\n",
      "plain text with  spaces and : colon-free # and a comment\n",
      // quoting and escapes
      "a: 'it''s'\nb: \"tab\\tnew\\nline \\u00e9 \\x41 \\\" \\\\\"\nc: \"ünï €\"\n",
      "a: \"two\n  lines\"\nb: 'one\n\n  break'\n",
      // multi-line plain scalars
      "a: first\n  second\n\n  third\nb: x\n",
      // block scalars with chomping and indentation indicators
      "a: |\n  line 1\n   line 2\n\nb: >\n  folded\n  text\n\n  para\n"
      "c: |-\n  strip\n\nd: |+\n  keep\n\n",
      "a: |2\n    two more\n  base\nb: >-\n  x\n",
      // sequences: block, flow, indentless, nested, empty
      "- a\n- b\n-\n- - c\n  - d\n- []\n- {}\n",
      "a: !!seq []\nb: !t {}\nc: &e []\nd: *e\ne: [[], {}, [[]]]\n",
      "k:\n- a\n- b\nl: [x, [y, z], {p: q}, ]\n",
      "[a: b, c]\n",
      // mappings: nested, flow, keys of every kind, repeated keys in document order
      "a:\n  b:\n    c: d\n  e: {f: g, h: [i]}\n",
      "? [a, b]\n: seq key\n? {c: d}\n: map key\n~: null key\n1: number key\n",
      "{[1, 2]: x, {y: z}: w}\n",
      "z: 1\na: 2\nz: 3\nm: 4\n",
      "? |\n  block key\n: v\n",
      // anchors, aliases and tags
      "a: &x [1, 2]\nb: *x\nc: &s text\nd: *s\ne: &n\nf: *n\n",
      "a: &x one\nb: *x\na2: &x two\nc: *x\n",
      "base: &b {k: v}\n<<: *b\n",
      "--- !machine\nname: x\n",
      "a: !foo bar\nb: !!str 12\nc: !<tag:x.org,1:y> z\n"
      "d: !!map {k: v}\ne: !!seq [1]\nf: ! tagged\n",
      "%TAG !e! tag:example.com,2000:\n---\na: !e!thing v\n",
      "a: !!str\nb: !!null null\n",
      // comments everywhere
      "# head\na: 1 # tail\n# between\nb: [1, # in flow\n  2]\n",
      // only the first document counts
      "a: 1\n---\nb: 2\n",
      "--- first\n--- second\n",
      "a: 1\n---\nb: [unclosed\n",
      // unicode and a byte order mark
      "\xEF\xBB\xBFkey: value\n",
      "ключ: значение\n日本: [語]\n",
  };
  // A text that fails to parse ends its own comparison, and the remaining ones still run.
  for (const char* text : cases) ExpectLoadsAsYamlCpp(text);
}

TEST(Parse, RealProfilesAndFontsLoadAsYamlCpp) {
  // Counts the files compared, because a folder without any .yaml file would otherwise let the
  // test pass without checking anything.
  int compared = 0;
  for (const char* folder : {"profile", "fonts"}) {
    const auto names = assets::AssetDir(folder);
    ASSERT_TRUE(names) << names.error().Message;
    for (const std::string& name : *names) {
      if (!name.ends_with(".yaml")) continue;
      const auto text = assets::Asset(std::string(folder) + "/" + name);
      ASSERT_TRUE(text) << text.error().Message;
      ExpectLoadsAsYamlCpp(*text);
      ++compared;
    }
  }
  EXPECT_GT(compared, 1);
}

// The method is() asks whether two handles share one node, so an equal copy would not satisfy it.
TEST(Parse, AliasesAreTheAnchoredNode) {
  const auto doc = Parse("a: &x [1]\nb: *x\nc: &y {k: &z v}\nd: [*y, *z]\n");
  ASSERT_TRUE(doc) << doc.error().Message;
  EXPECT_TRUE((*doc)["a"].is((*doc)["b"]));
  EXPECT_TRUE((*doc)["d"][0].is((*doc)["c"]));
  // The anchor z sits inside the collection anchored as y, and both must be found after that
  // collection has closed.
  EXPECT_TRUE((*doc)["d"][1].is((*doc)["c"]["k"]));
  EXPECT_FALSE((*doc)["a"].is((*doc)["c"]));

  // An alias inside its own anchor's collection makes the tree refer to itself.
  const auto cyclic = Parse("&a [x, *a]");
  ASSERT_TRUE(cyclic) << cyclic.error().Message;
  // Size and identity are checked directly, since ExpectSameTree would recurse without end on this
  // tree.
  ASSERT_EQ(cyclic->size(), 2u);
  EXPECT_TRUE((*cyclic)[1].is(*cyclic));
}

// Style needs a separate test because ExpectSameTree compares kind, tag and content but not style.
TEST(Parse, CollectionsKeepTheirStyle) {
  const auto doc = Parse("f: [1]\nm: {k: v}\ne: []\nb:\n  - 1\nbm:\n  k: v\n");
  ASSERT_TRUE(doc) << doc.error().Message;
  for (const char* key : {"f", "m", "e"}) {
    EXPECT_EQ((*doc)[key].Style(), YAML::EmitterStyle::Flow) << key;
  }
  EXPECT_EQ((*doc).Style(), YAML::EmitterStyle::Block);
  EXPECT_EQ((*doc)["b"].Style(), YAML::EmitterStyle::Block);
  EXPECT_EQ((*doc)["bm"].Style(), YAML::EmitterStyle::Block);
}

TEST(Parse, ErrorsGiveLineColumnAndProblem) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"name: [x", "line 2, column 1: did not find expected ',' or ']'"},
      {"a: b: c", "line 1, column 5: mapping values are not allowed in this context"},
      {"a: 1\nb: [1,\n  2\nc: 3\n", "line 4, column 2: did not find expected ',' or ']'"},
      {"a:\n  - 1\n - 2\n", "line 3, column 2: did not find expected key"},
      {"a: 'open\n", "line 2, column 1: found unexpected end of stream"},
      {"a: \"bad \\q escape\"\n", "line 1, column 9: found unknown escape character"},
      {"a: *missing\n", "line 1, column 4: found undefined alias"},
      {"a: 1\n\tb: 2\n", "line 2, column 1: found a tab character that violates indentation"},
      {"x: &a\n  - *b\n", "line 2, column 5: found undefined alias"},
      {"ok: 1\nbad: \xC3\x28\n", "line 2, column 7: invalid trailing UTF-8 octet"},
      {"%YAML 2.0\n--- a\n", "line 1, column 1: found incompatible YAML document"},
      {"a: |\n  x\n b\n", "line 3, column 2: did not find expected key"},
      {"{a: 1", "line 2, column 1: did not find expected ',' or '}'"},
      {"- a\nb: c\n", "line 2, column 1: did not find expected '-' indicator"},
  };
  for (const auto& c : cases) {
    const auto got = Parse(c.text);
    // Stops here on an unexpected success, because error() may be read only when there is no
    // value.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message, c.error) << c.text;
  }
}

}  // namespace
}  // namespace gq::yaml
