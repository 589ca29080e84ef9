/*
 * Checks key paths and typed access on a Graph, both on one parsed from text and on graphs built
 * by writes. Sample supplies the parsed tree for the read and refusal tests; the write tests start
 * from NewGraph or an empty Graph and look at the result through Format, the typed reads or the
 * nodes themselves. Values are kept as node names, so numbers are checked as text as well as by
 * value.
 */
#include "encoding/ogdl/graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "encoding/ogdl/text.h"

namespace gq::ogdl {
namespace {

// The tree the read tests address. Child 0 of init is camera and child 1 is memory, which lets
// init[1] stand for init.memory. The node named empty has no child, so it is a key without a
// value.
Graph Sample() {
  auto graph = Parse(
      "init\n"
      "  camera\n"
      "    position\n"
      "      699.84\n"
      "      480\n"
      "      -13632\n"
      "    zoom\n"
      "      16\n"
      "    name\n"
      "     \"main view\"\n"
      "    empty\n"
      "  memory\n"
      "    locks\n"
      "      lock0\n"
      "        address\n"
      "          49152\n"
      "      lock1\n"
      "        address\n"
      "          0x10\n");
  EXPECT_TRUE(graph);
  return *graph;
}

TEST(OgdlGraph, TypedReadsByKeyPath) {
  const Graph g = Sample();
  struct Case {
    const char* path;
    std::string text;  // ReadString, or the error
    bool text_ok;
    int64_t integer;  // ReadInt when it succeeds
    bool int_ok;
    double number;  // ReadFloat when it succeeds
    bool float_ok;
  };
  // A path ending in a name reads that node's child 0, and one ending in a selector reads the
  // selected node's own name, so position and position[0] both give 699.84. In
  // init[1].locks[0].address[0] the selectors pick memory, lock0 and the value node 49152. A
  // number must take up the whole name: 0x10 reads as text but neither as 16 nor as 0, and 699.84
  // is not cut down to an integer.
  const Case cases[] = {
      {"init.camera.zoom", "16", true, 16, true, 16, true},
      {"init.camera.position[0]", "699.84", true, 0, false, 699.84, true},
      {"init.camera.position[2]", "-13632", true, -13632, true, -13632, true},
      {"init.camera.position", "699.84", true, 0, false, 699.84, true},
      {"init.camera.name", "main view", true, 0, false, 0, false},
      {"init.memory.locks.lock0.address", "49152", true, 49152, true, 49152, true},
      {"init.memory.locks.lock1.address", "0x10", true, 0, false, 0, false},
      {"init.memory.locks[1].address", "0x10", true, 0, false, 0, false},
      {"init[1].locks[0].address[0]", "49152", true, 49152, true, 49152, true},
      {"init.camera.position[3]", "no value at init.camera.position[3]", false, 0, false, 0, false},
      {"init.camera.empty", "no value at init.camera.empty", false, 0, false, 0, false},
      {"init.camera.missing", "no value at init.camera.missing", false, 0, false, 0, false},
      {"camera.zoom", "no value at camera.zoom", false, 0, false, 0, false},
  };
  for (const auto& c : cases) {
    const auto text = g.ReadString(c.path);
    ASSERT_EQ(text.has_value(), c.text_ok) << c.path;
    // On failure the text column holds the error message, which repeats the path as given.
    EXPECT_EQ(text ? *text : text.error().Message, c.text) << c.path;
    const auto integer = g.ReadInt(c.path);
    ASSERT_EQ(integer.has_value(), c.int_ok) << c.path;
    if (integer) {
      EXPECT_EQ(*integer, c.integer) << c.path;
    }
    const auto number = g.ReadFloat(c.path);
    ASSERT_EQ(number.has_value(), c.float_ok) << c.path;
    if (number) {
      EXPECT_EQ(*number, c.number) << c.path;
    }
  }
  // A value that is present but has another form is quoted in the error, unlike an absent one.
  EXPECT_EQ(g.ReadInt("init.camera.position[0]").error().Message,
            "init.camera.position[0] is not an integer: 699.84");
  EXPECT_EQ(g.ReadFloat("init.camera.name").error().Message,
            "init.camera.name is not a number: main view");
}

// Get answers a malformed path with none, as it does for an absent node, so the message of
// ReadString is what tells the two apart. Refused writes must leave the graph as it was, hence the
// copy compared at the end. The long index does not fit in 64 bits and counts as malformed, not as
// a missing child.
TEST(OgdlGraph, MalformedPathsAreRefused) {
  Graph g = Sample();
  const Graph before = g;
  for (const char* path :
       {"", ".", "init.", ".init", "init..camera", "init[", "init[]", "init[x]", "init[-1]",
        "init[0]x", "init]", "[0]", "init.[0]", "init[1", "init[99999999999999999999999]"}) {
    EXPECT_EQ(g.Get(path), nullptr) << path;
    const auto read = g.ReadString(path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().Message, std::string("bad key path: ") + path);
    EXPECT_FALSE(g.WriteInt(path, 1)) << path;
    EXPECT_FALSE(g.Create(path)) << path;
  }
  EXPECT_EQ(g, before);
}

TEST(OgdlGraph, WritesCreateNodesAndReadBack) {
  Graph g = NewGraph("init");
  ASSERT_TRUE(g.WriteFloat("init.camera.position[0]", 699.84));
  ASSERT_TRUE(g.WriteFloat("init.camera.position[1]", 480));
  // Negative zero compares equal to 0, so its sign is checked by the text -0 and by signbit at the
  // end.
  ASSERT_TRUE(g.WriteFloat("init.camera.position[2]", -0.0));
  ASSERT_TRUE(g.WriteFloat("init.camera.zoom", 16));
  ASSERT_TRUE(g.WriteInt("init.input.mouse", 3));
  ASSERT_TRUE(g.WriteString("init.control.controlprograms", "control,control2"));
  ASSERT_TRUE(g.WriteString("init.description", "pakfile of demo"));
  ASSERT_TRUE(g.WriteInt("init.input.mouse", -7));  // replaces the value in place
  // Nodes stand in the order they were first written. The value of controlprograms is on level 3,
  // column 6, but its comma forces quotes, which open at column 5.
  EXPECT_EQ(Format(g),
            "init\n"
            "  camera\n"
            "    position\n"
            "      699.84\n"
            "      480\n"
            "      -0\n"
            "    zoom\n"
            "      16\n"
            "  input\n"
            "    mouse\n"
            "      -7\n"
            "  control\n"
            "    controlprograms\n"
            "     \"control,control2\"\n"
            "  description\n"
            "   \"pakfile of demo\"\n");
  const auto back = Parse(Format(g));
  ASSERT_TRUE(back);
  // Graph equality takes in LineEnd too, which is an LF on both sides here.
  EXPECT_EQ(*back, g);
  EXPECT_EQ(back->ReadInt("init.input.mouse").value(), -7);
  EXPECT_EQ(back->ReadString("init.description").value(), "pakfile of demo");
  EXPECT_TRUE(std::signbit(back->ReadFloat("init.camera.position[2]").value()));
}

TEST(OgdlGraph, FloatsWriteInTheShortestExactText) {
  struct Case {
    double value;
    const char* text;
  };
  // The sum 0.1 + 0.2 needs 17 significant digits to read back to the same double, while 16 is
  // written without a decimal point.
  const Case cases[] = {
      {699.84, "699.84"},
      {16, "16"},
      {0.7777777, "0.7777777"},
      {1.777777778, "1.777777778"},
      {-0.5, "-0.5"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    Graph g = NewGraph("init");
    ASSERT_TRUE(g.WriteFloat("init.v", c.value));
    EXPECT_EQ(g.ReadString("init.v").value(), c.text);
    EXPECT_EQ(g.ReadFloat("init.v").value(), c.value) << c.text;
  }
  // NaN differs from itself, so the equality check of the table can't cover it.
  Graph g = NewGraph("init");
  ASSERT_TRUE(g.WriteFloat("init.v", std::nan("")));
  EXPECT_TRUE(std::isnan(g.ReadFloat("init.v").value()));
}

TEST(OgdlGraph, SelectorsPadAndValuesKeepTheirChildren) {
  Graph g;
  // Index 2 in a missing list makes three children: two padding nodes with empty names, then c.
  ASSERT_TRUE(g.WriteString("init.list[2]", "c"));
  const Node* list = g.Get("init.list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Children.size(), 3u);
  EXPECT_EQ(list->Children[0].Name, "");
  EXPECT_EQ(g.ReadString("init.list[2]").value(), "c");
  // The padding is lost in the text, so reading it back would give c as child 0, not child 2.
  EXPECT_EQ(Format(g), "init\n  list\n    c\n");

  // Child 0 is a padding node, and init.list without a selector addresses the same node as its
  // value. Writing "a" there renames the node and leaves the child added here in place.
  auto node = g.Create("init.list[0]");
  ASSERT_TRUE(node);
  (*node)->Add("kept");
  ASSERT_TRUE(g.WriteString("init.list", "a"));
  EXPECT_EQ(g.ReadString("init.list[0]").value(), "a");
  EXPECT_EQ(g.Get("init.list[0]")->Children.size(), 1u);

  // A name picks the first child of that name.
  Graph twins;
  twins.Root.Add("k").Add("1");
  twins.Root.Add("k").Add("2");
  EXPECT_EQ(twins.ReadString("k").value(), "1");
  // A path must start with a name, so the second k can't be reached by its position under the
  // root.
  EXPECT_EQ(twins.ReadString("[1]").error().Message, "bad key path: [1]");
}

}  // namespace
}  // namespace gq::ogdl
