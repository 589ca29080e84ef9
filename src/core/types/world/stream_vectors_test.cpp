/*
 * Checks how stream vector data is grouped, merged and pruned, and compares the JSON of the
 * records with exact text, so that key order and left-out fields are covered too. StreamVec builds
 * small vectors whose "n" serves as an identity, and StreamLayout reduces a record to those
 * numbers for comparison. The last test encodes a full scene from an empty world after the default
 * models have been built.
 */
#include "core/types/world/stream_vectors.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/types/world/texture_info.h"
#include "core/types/world/vector_buffer.h"
#include "core/types/world/vector_model.h"

namespace gq::types {
namespace {

using json = nlohmann::ordered_json;

// Uses the same numbers for X, Y and Z, so the count matches all three lists. Only the one RGBA
// colour is set; the alternate colours stay empty.
VectorPtr StreamVec(const std::string& turtle, const std::string& tag, int64_t n,
                    std::vector<float> x = {1}) {
  auto v = std::make_shared<Vector>();
  v->Type = VT_LINE;
  v->Source = {turtle, tag};
  v->N = n;
  v->X = x;
  v->Y = x;
  v->Z = x;
  v->VectorCount = static_cast<int32_t>(x.size());
  v->RGBA = {1, 0, 0, 1};
  return v;
}

// Turtle -> tag -> the "n" of each listed vector.
std::map<std::string, std::map<std::string, std::vector<int64_t>>> StreamLayout(
    const JSStreamVectorData& d) {
  std::map<std::string, std::map<std::string, std::vector<int64_t>>> out;
  // A missing table and an emptied one both give an empty layout, so tests that care about the
  // difference look at Vectors or at the JSON.
  if (!d.Vectors) return out;
  for (const auto& [turtle, tags] : *d.Vectors) {
    auto& t = out[turtle];
    for (const auto& [tag, list] : tags) {
      auto& l = t[tag];
      for (const auto& v : list) l.push_back(v.N);
    }
  }
  return out;
}

TEST(StreamVectorData, AddVectorGroupsBySourceAndSharesTheLists) {
  JSStreamVectorData d;
  EXPECT_EQ(*EncodeJSON(d), R"({"vectors":null})");
  auto a = StreamVec("bob", "", 0);
  auto b = StreamVec("bob", "wing", 1);
  auto c = StreamVec("ann", "", 2);
  for (const auto& v : {a, b, c}) d.AddVector(v);
  // The vector's own source is x and y, but AddJSSVector files it under the names it is given, so
  // it lands behind vector 0 of bob.
  d.AddJSSVector("bob", "", NewJSStreamVector(StreamVec("x", "y", 3)));
  using L = decltype(StreamLayout(d));
  EXPECT_EQ(StreamLayout(d), (L{{"ann", {{"", {2}}}}, {"bob", {{"", {0, 3}}, {"wing", {1}}}}}));
  // The lists are the vector's own, not copies, and keep it alive.
  const auto& first = (*d.Vectors)["bob"][""][0];
  EXPECT_EQ(first.X.get(), &a->X);
  EXPECT_EQ(first.RGBA.get(), &a->RGBA);
  EXPECT_EQ(first.RGBA2, nullptr);  // an empty list is absent
  // Counted after the record was built, so the aliases already made are included. Copying one more
  // alias must raise the vector's own count by one, which shows that the list pointer keeps the
  // whole vector alive.
  const long uses = a.use_count();
  {
    auto keep = first.X;
    EXPECT_EQ(a.use_count(), uses + 1);
  }
}

TEST(StreamVectorData, MergeIntoAnEmptyRecordKeepsOrder) {
  JSStreamVectorData from;
  // The numbers are deliberately unsorted, so a merge that sorted them or reversed them would be
  // noticed.
  for (int64_t n : {5, 1, 7}) from.AddVector(StreamVec("bob", "t", n));
  from.AddVector(StreamVec("ann", "", 9));
  JSStreamVectorData into;
  into.Merge(from);
  EXPECT_EQ(StreamLayout(into), StreamLayout(from));
  EXPECT_EQ(*EncodeJSON(into), *EncodeJSON(from));
  // Merging again appends after what is there; an empty record adds nothing.
  into.Merge(from);
  EXPECT_EQ(StreamLayout(into)["bob"]["t"], (std::vector<int64_t>{5, 1, 7, 5, 1, 7}));
  // A record without a table must leave the target as it was: still three vectors from each of the
  // two merges.
  into.Merge(JSStreamVectorData{});
  EXPECT_EQ(StreamLayout(into)["bob"]["t"].size(), 6u);
  // A record merged into itself doubles once.
  into.Merge(into);
  // Ann had one vector, two after the second merge, and four after the self-merge. Reading from
  // the growing list instead of a copy would not stop at four.
  EXPECT_EQ(StreamLayout(into)["ann"][""], (std::vector<int64_t>{9, 9, 9, 9}));
}

TEST(StreamVectorData, RemoveTurtleAndTag) {
  auto filled = [] {
    // Each turtle gets two tags, so removing one tag can be told apart from removing the whole
    // turtle.
    JSStreamVectorData d;
    for (const char* name : {"system", "systemlib", "verire", "bob"}) {
      d.AddVector(StreamVec(name, "a", 0));
      d.AddVector(StreamVec(name, "b", 1));
    }
    return d;
  };
  struct Case {
    std::string name;
    std::vector<std::string> left;
  };
  // The expected names are in sorted order because the table is a sorted map, although bob is
  // added last.
  const Case cases[] = {
      {"!", {"system", "systemlib"}},
      {"*", {}},
      {"bob", {"system", "systemlib", "verire"}},
      {"nobody", {"bob", "system", "systemlib", "verire"}},
  };
  for (const auto& c : cases) {
    auto d = filled();
    d.RemoveTurtle(c.name);
    std::vector<std::string> left;
    // The table has to outlive every removal, even "*", since losing it would change the JSON from
    // an empty object to null.
    ASSERT_TRUE(d.Vectors) << c.name;
    for (const auto& [k, v] : *d.Vectors) left.push_back(k);
    EXPECT_EQ(left, c.left) << c.name;
  }
  auto emptied = filled();
  emptied.RemoveTurtle("*");
  EXPECT_EQ(*EncodeJSON(emptied), R"({"vectors":{}})");

  // Removing from a record that never had a table must not create one.
  JSStreamVectorData none;
  none.RemoveTurtle("*");
  none.RemoveTurtleTag("bob", "a");
  EXPECT_FALSE(none.Vectors);

  auto d = filled();
  d.RemoveTurtleTag("bob", "missing");
  d.RemoveTurtleTag("nobody", "a");
  // An unknown tag or turtle changes nothing; in particular, looking up "nobody" must not add an
  // empty entry.
  EXPECT_EQ(StreamLayout(d), StreamLayout(filled()));
  d.RemoveTurtleTag("bob", "a");
  EXPECT_EQ(StreamLayout(d)["bob"], (std::map<std::string, std::vector<int64_t>>{{"b", {1}}}));
  EXPECT_EQ(StreamLayout(d)["verire"].size(), 2u);
}

TEST(StreamJSON, VectorsByteForByte) {
  auto v = StreamVec("bob", "", 4, {0.2f, -1});
  v->Type = VT_SPHERE;
  v->RGBA.clear();  // no colour list: null
  v->SetColorAlt({0.5f, 0.5f, 0.5f, 1});
  v->TwoSided = true;
  v->Invert = true;
  v->SetTexString("tex:<a>");
  // Size, seed and the other settings left at zero must be missing from the expected text, which
  // holds only style, colours and grid width.
  auto sp = std::make_shared<SpeckleSettings>();
  sp->SpeckleStyle = TSSGrid;
  sp->SpeckleColors = std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{3, 4});
  sp->SpeckleGridW = 2;
  v->SetSpeckle(sp);
  EXPECT_EQ(
      *EncodeJSON(NewJSStreamVector(v)),
      R"({"type":12,"numVectors":2,"rgba":null,"rgbaAlt":[0.5,0.5,0.5,1],"twoSided":true,)"
      R"("x":[0.2,-1],"y":[0.2,-1],"z":[0.2,-1],"speckle":{"speckleStyle":3,"speckleColors":[3,4],)"
      R"("speckleGridW":2},"textString":"tex:\u003ca\u003e","invert":true,"n":4})");
  // Defaults leave out what is empty; absent coordinates are null.
  auto bare = std::make_shared<Vector>();
  EXPECT_EQ(*EncodeJSON(NewJSStreamVector(bare)),
            R"({"type":0,"numVectors":0,"rgba":null,"x":null,"y":null,"z":null,"n":0})");
  // A coordinate that is not finite fails the record.
  EXPECT_FALSE(EncodeJSON(NewJSStreamVector(StreamVec("bob", "", 0, {std::nanf("")}))));
}

TEST(StreamJSON, StateAndModelRecordsByteForByte) {
  JSStreamTurtleState s;
  // The part names are filled in so that the test fails if one of them leaks into the combined
  // record, where only "bob" belongs.
  s.Position = {"ignored", {1, 2, 3}, "home"};
  s.Orientation = {"ignored", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1.5};
  s.Additional.Name = "ignored";
  s.Additional.PenColor = 7;
  // The largest 32-bit unsigned value, which would turn into -1 if it were handled as a signed
  // 32-bit number on the way.
  s.Additional.FillColor = 4294967295u;
  s.Additional.Hidden = true;
  s.Name = "bob";
  EXPECT_EQ(
      *EncodeJSON(s),
      R"({"pos":[1,2,3],"space":"home","fwd":[0,1,0],"up":[0,0,1],"right":[1,0,0],"scale":1.5,)"
      R"("boltons":null,"pencolor":7,"fillcolor":4294967295,"hidden":true,"name":"bob"})");

  auto arrow = std::make_shared<JSStreamOffsetModelState>();
  // Enabled, colour and absolute position keep their defaults, to show that an offset model state
  // writes all its fields, zero or not.
  arrow->ID = arrow->Model = "arrow";
  arrow->Scale = {2, 2, 1};
  arrow->Offset = {0, 3, 0};
  JSStreamTurtleAdditionalState add;
  add.Boltons = {arrow};
  EXPECT_EQ(*EncodeJSON(add),
            R"({"boltons":[{"id":"arrow","model":"arrow","enabled":false,"size":[2,2,1],"color":0,)"
            R"("offset":[0,3,0],"pos":[0,0,0]}],"pencolor":0,"fillcolor":0,"hidden":false})");
  // With name and space empty only the position is left, since both texts are dropped along with
  // their keys.
  EXPECT_EQ(*EncodeJSON(JSStreamTurtlePositionState{"", {0, 0, 0}, ""}), R"({"pos":[0,0,0]})");
  EXPECT_EQ(*EncodeJSON(JSStreamTurtleOrientationState{"t", {}, {}, {}, 0}),
            R"({"name":"t","fwd":[0,0,0],"up":[0,0,0],"right":[0,0,0],"scale":0})");
  EXPECT_EQ(*EncodeJSON(JSStreamTurtleModel{}), "{}");
  EXPECT_EQ(*EncodeJSON(JSStreamTurtleModel{"bob", "turtle"}),
            R"({"name":"bob","model":"turtle"})");
  EXPECT_EQ(*EncodeJSON(JSStreamVisibility{"", false}), R"({"hidden":false})");

  JSStreamModelData m;
  EXPECT_EQ(*EncodeJSON(m), "{}");
  // The model is called "b" but its vector's turtle is "__b", so the two levels of keys can be
  // told apart below.
  m.Data["b"] = VectorList({StreamVec("__b", "", 0)});
  m.Data["a"] = VectorList();
  m.RemoveList = {"old"};
  const auto j = json::parse(*EncodeJSON(m));
  // A model with an empty list is still listed, with null in place of a table.
  EXPECT_EQ(j["data"]["a"]["vectors"], nullptr);
  EXPECT_EQ(j["data"]["b"]["vectors"]["__b"][""].size(), 1u);
  EXPECT_EQ(j["remove"], json::array({"old"}));

  JSStreamLightData l;
  EXPECT_EQ(*EncodeJSON(l),
            R"({"ambient":[0,0,0,0],"diffuse":[0,0,0,0],"specular":[0,0,0,0],"direction":[0,0,0],)"
            R"("position":[0,0,0],"target":[0,0,0],"enabled":false})");
}

TEST(StreamJSON, ModelVectorDataGroupsByEachVectorsSource) {
  VectorModel m{"Arrow", VectorList({StreamVec("__arrow", "", 0), StreamVec("__arrow", "tip", 1)})};
  const auto d = AsJSStreamVectorData(m);
  using L = decltype(StreamLayout(d));
  EXPECT_EQ(StreamLayout(d), (L{{"__arrow", {{"", {0}}, {"tip", {1}}}}}));
}

TEST(FullSync, AnEmptyWorldListsEveryStoredModel) {
  // The default models are built before the encoding, since the payload is expected to list every
  // model in the store.
  BuildDefaultModels();
  auto w = std::make_shared<VectorBuffer>();
  auto p = w->EncodeFullSync(VideoPalette());
  ASSERT_TRUE(p);
  auto text = EncodeJSON(*p);
  ASSERT_TRUE(text);
  const auto j = json::parse(*text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // Parsing into ordered_json keeps the order of the text, so this checks the sequence of keys as
  // well as their presence. Palette, turtles and turtle models are empty and therefore missing.
  EXPECT_EQ(keys, (std::vector<std::string>{"bgColor", "data", "camera", "light", "models"}));
  EXPECT_EQ(j["data"], json::parse(R"({"vectors":null})"));
  EXPECT_EQ(j["camera"]["state"]["W"], "0001-01-01T00:00:00Z");
  EXPECT_FALSE(j["camera"].contains("id"));
  EXPECT_FALSE(j["light"]["enabled"]);
  size_t models = 0;
  ModelStore().Each([&](const std::string& name, const std::shared_ptr<VectorModel>&) {
    ++models;
    EXPECT_TRUE(j["models"]["data"].contains(name)) << name;
  });
  // Each stored name was found above; equal counts then rule out extra entries.
  EXPECT_EQ(j["models"]["data"].size(), models);
  EXPECT_TRUE(j["models"]["data"].contains("arrow"));
  EXPECT_TRUE(j["models"]["data"].contains("anchor"));
  EXPECT_EQ(w->GetSpaceName(), "home");
}

}  // namespace
}  // namespace gq::types
