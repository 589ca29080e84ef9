/*
 * Builds small worlds, encodes them as scene documents and reads the JSON back. The fixture holds
 * one world: With puts ready-made vectors straight into a turtle's list and Export encodes and
 * parses, while tests that need the exact bytes call EncodeVectors themselves. Checksums are
 * recomputed here over the document with its checksum text emptied. Other tests cover what a
 * filter keeps, which turtle a failure names, the full sync made from the same world, and the
 * render lock, which must be free again after an export.
 */
#include "core/types/world/scene_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/settings/text.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

using json = nlohmann::ordered_json;

// The keys come in document order because json is the insertion-ordered nlohmann type here. With
// the default type they would be sorted, and the order checks below would prove nothing.
std::vector<std::string> ObjectKeys(const json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// One list serves as x, y and z, so VectorCount matches the length of each. {1.5, -3} gives the
// two points (1.5, 1.5, 1.5) and (-3, -3, -3).
VectorPtr ExportVec(VectorType type, std::vector<float> x) {
  auto v = std::make_shared<Vector>();
  v->Type = type;
  v->X = x;
  v->Y = x;
  v->Z = x;
  v->VectorCount = static_cast<int32_t>(x.size());
  v->RGBA = {0.2f, 0.4f, 0.6f, 1};
  return v;
}

// gtest constructs the fixture anew for each test, so w is assigned again before each body runs.
// Settings are not part of it: a test that changes one has to put it back.
struct SceneExport : ::testing::Test {
  std::shared_ptr<VectorBuffer> w = NewVectorBufferMapped(0, false);

  // A rendered turtle whose list holds the vectors.
  std::shared_ptr<Turtle> With(const std::string& name, std::vector<VectorPtr> vectors) {
    auto t = w->GetTurtleOrCreate(name);
    // The first render runs before the vectors are added, so they join a list that this pass has
    // already dealt with, and it runs before tm is taken below.
    EXPECT_TRUE(w->Render());
    std::lock_guard lock(t->tm);
    for (auto& v : vectors) t->vb->List.push_back(std::move(v));
    return t;
  }
  json Export(const std::string& filter = "", const std::vector<std::string>& source = {}) {
    // A failed encode is reported with its message and gives a null json, so the error is never
    // dereferenced as a document.
    auto doc = w->EncodeVectors(VideoPalette(), filter, "", "", "", source);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().Message);
    return doc ? json::parse(*doc) : json();
  }
};

TEST(SceneDocument, EmptyWorldByteForByte) {
  // A buffer made directly, not through NewVectorBufferMapped, has no turtles here. That is why
  // typeMap is empty, the camera is all zero without a name, and the light has no
  // "specularIntensity".
  auto w = std::make_shared<VectorBuffer>();
  auto doc = w->EncodeVectors(VideoPalette(), "", "", "", "a<b", {});
  ASSERT_TRUE(doc);
  const std::string zero3 = "[0,0,0]";
  const std::string expected =
      R"({"header":{"id":"vectorjs","version":"2.0","mode":"still","checksum":")" +
      ExportChecksum(R"({"header":{"id":"vectorjs","version":"2.0","mode":"still","checksum":"")" +
                     doc->substr(doc->find(R"(,"description")"))) +
      R"(","description":"a\u003cb","bgColor":[0,0,0,0]},"data":{"typeMap":{}},)"
      R"("camera":{"state":{"FOV":0,"Near":0,"Far":0,"Aspect":0,"Eye":[0,0,0],"Target":[0,0,0],)"
      R"("Angle":[0,0,0],"Zoom":0,"PivotLock":false,"Fwd":[0,0,0],"Right":[0,0,0],"Up":[0,0,0],)"
      R"("AnchorPoint":[0,0,0],"ID":"","Space":"","W":"0001-01-01T00:00:00Z"}},)"
      R"("light":{"ambient":[0,0,0,0],"diffuse":[0,0,0,0],"specular":[0,0,0,0],"direction":[0,0,0]}})";
  EXPECT_EQ(*doc, expected);
  EXPECT_TRUE(VerifyExportChecksum(*doc));
  EXPECT_EQ(w->GetSpaceName(), "home");
}

TEST(SceneDocument, ChecksumIsSaltedSha224OverTheBlankedDocument) {
  auto w = std::make_shared<VectorBuffer>();
  auto doc = *w->EncodeVectors(VideoPalette(), "", "me", "T", "d", {"fd 10"});
  const auto j = json::parse(doc);
  const std::string sum = j["header"]["checksum"];
  ASSERT_EQ(sum.size(), 56u);
  EXPECT_EQ(sum.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string blank = doc;
  // Erasing the 56 digits leaves "checksum":"", the form the digest is taken over. The first match
  // is the header's own value, since the header is written ahead of the other sections.
  blank.replace(blank.find(sum), sum.size(), "");
  EXPECT_EQ(ExportChecksum(blank), sum);
  EXPECT_EQ(JSSalt().size(), 32u);

  // One changed byte, a changed checksum or another salt no longer verifies.
  std::string changed = doc;
  // Offset 3 in "fd 10" is the 1, so the source becomes "fd 20". The document is still valid JSON
  // of the same length, and only the digest can tell the difference.
  changed[changed.find("fd 10") + 3] = '2';
  EXPECT_FALSE(VerifyExportChecksum(changed));
  std::string wrongSum = doc;
  // The replacement is another hexadecimal digit that surely differs from the first one, so the
  // checksum stays well formed but wrong.
  wrongSum[wrongSum.find(sum)] = sum[0] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(VerifyExportChecksum(wrongSum));
  EXPECT_TRUE(VerifyExportChecksum(doc));
  // Verifying uses the salt in force at that moment, so a document written under the old salt
  // stops matching as soon as the setting changes.
  settings::VectorExportSalt.Set("another salt");
  EXPECT_FALSE(VerifyExportChecksum(doc));
  auto other = *w->EncodeVectors(VideoPalette(), "", "me", "T", "d", {"fd 10"});
  EXPECT_TRUE(VerifyExportChecksum(other));
  // The setting outlives this test. Setting it to empty selects the built-in salt again, so later
  // tests do not run with this one.
  settings::VectorExportSalt.Set("");
  EXPECT_NE(other, doc);
}

TEST_F(SceneExport, HeaderKeysAndSource) {
  VideoPalette palette;
  // Palette channels are written as fractions of 255: 255, 0, 51, 255 becomes 1, 0, 0.2, 1.
  palette.Add(std::make_shared<VideoColor>(255, 0, 51, 255));
  auto doc = *w->EncodeVectors(palette, "", "me", "My <title>", "", {"to sq", "end"});
  const auto j = json::parse(doc);
  EXPECT_EQ(ObjectKeys(j),
            (std::vector<std::string>{"header", "data", "camera", "light", "palette", "source"}));
  // The searched text runs on into "source", so it also pins that the palette holds one colour and
  // that the source follows directly.
  EXPECT_NE(doc.find(R"("palette":[[1,0,0.2,1]],"source")"), std::string::npos);
  EXPECT_EQ(ObjectKeys(j["header"]),
            (std::vector<std::string>{"id", "version", "mode", "checksum", "creator", "title",
                                      "description", "bgColor", "hasSource"}));
  EXPECT_NE(doc.find(R"("title":"My \u003ctitle\u003e")"), std::string::npos);
  EXPECT_EQ(j["source"], json::array({"to sq", "end"}));
  EXPECT_EQ(j["header"]["hasSource"], true);
  EXPECT_TRUE(VerifyExportChecksum(doc));

  // An export without source or creator leaves those keys out entirely, while an empty description
  // is still written.
  const auto plain = Export();
  EXPECT_FALSE(plain.contains("source"));
  EXPECT_FALSE(plain["header"].contains("hasSource"));
  EXPECT_FALSE(plain["header"].contains("creator"));
  EXPECT_EQ(plain["header"]["description"], "");
}

TEST_F(SceneExport, VectorsByKindSortedAsTextAtSinglePrecision) {
  With("bob", {ExportVec(VT_TRIANGLE_LINE, {0.2f}), ExportVec(VT_CIRCLE, {1.5f, -3}),
               ExportVec(VT_TRIANGLE_LINE, {7})});
  auto doc = *w->EncodeVectors(VideoPalette(), "", "", "", "", {});
  const auto j = json::parse(doc);
  EXPECT_EQ(ObjectKeys(j["data"]["typeMap"]), (std::vector<std::string>{"10", "5"}));
  EXPECT_NE(
      doc.find(
          R"("typeMap":{"10":[{"type":10,"numVectors":2,"rgba":[0.2,0.4,0.6,1],"x":[1.5,-3],)"),
      std::string::npos);
  // The second {"type":5 right after the first vector shows that both vectors of the kind share
  // one array, in the order they were added.
  EXPECT_NE(
      doc.find(
          R"("5":[{"type":5,"numVectors":1,"rgba":[0.2,0.4,0.6,1],"x":[0.2],"y":[0.2],"z":[0.2]},)"
          R"({"type":5)"),
      std::string::npos);
  // The exported vector has no "n".
  EXPECT_FALSE(j["data"]["typeMap"]["5"][0].contains("n"));
  // The same scene gives the same document.
  EXPECT_EQ(*w->EncodeVectors(VideoPalette(), "", "", "", "", {}), doc);
}

TEST_F(SceneExport, PendingCommandsAreRenderedAndTheFilterKeepsTheCamera) {
  With("bob", {ExportVec(VT_POINT, {1})});
  auto verire = *w->GetTurtle("verire");
  // The forward is only queued, after the last explicit render. Finding the line from y 0 to y 30
  // in the export therefore shows that encoding renders pending work itself.
  verire->AddCommand(TURTLE_FD, 30, 0);
  auto all = Export();
  ASSERT_TRUE(all["data"]["typeMap"].contains("1"));  // verire's line, drawn by the export
  EXPECT_EQ(all["data"]["typeMap"]["1"][0]["y"], json::parse("[0,30]"));
  EXPECT_TRUE(all["data"]["typeMap"].contains("3"));
  EXPECT_EQ(all["camera"]["name"], "snappy");
  EXPECT_EQ(all["light"]["specularIntensity"], 1);

  // Filtering to bob drops kind 1, which was verire's line, but the camera and light sections must
  // equal those of the full export.
  auto onlyBob = Export("bob");
  EXPECT_EQ(ObjectKeys(onlyBob["data"]["typeMap"]), (std::vector<std::string>{"3"}));
  EXPECT_EQ(onlyBob["camera"], all["camera"]);
  EXPECT_EQ(onlyBob["light"], all["light"]);
  // The filter is exact: other letters match nobody.
  EXPECT_TRUE(Export("BOB")["data"]["typeMap"].empty());
  // The order setting still lists all of the world's turtles, so exporting with a filter has not
  // narrowed it.
  EXPECT_EQ(settings::TurtleOrder.Get(), w->GetTurtleIDs());
}

TEST_F(SceneExport, LibbyNeverContributesAndTheFirstLightWins) {
  auto libby = *w->GetTurtle("libby");
  {
    std::lock_guard lock(libby->tm);
    // The point makes libby's list non-empty. Without it, the missing kind "3" below would prove
    // nothing.
    libby->vb->List.push_back(ExportVec(VT_POINT, {1}));
  }
  auto bob = With("bob", {});
  bob->IsLight = true;
  // bob gets a new config copied from the default, so changing Ambient affects him alone. The four
  // values differ from one another, so a swapped channel would show.
  bob->Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  bob->Lighting->Ambient = {0.25, 0.5, 0.75, 1};
  const auto j = Export();
  EXPECT_FALSE(j["data"]["typeMap"].contains("3"));
  // bob comes before the camera turtle in render order.
  EXPECT_EQ(j["light"]["ambient"], json::parse("[0.25,0.5,0.75,1]"));
}

TEST_F(SceneExport, FailuresNameTheTurtle) {
  // JSON has no number for NaN, so encoding has to fail, and the message says whose vector held
  // it.
  auto bob = With("bob", {ExportVec(VT_LINE, {1, std::nanf("")})});
  auto doc = w->EncodeVectors(VideoPalette(), "", "", "", "", {});
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message, "turtle bob has a number that is not finite");
  // A turtle left out by the filter does not stop the export.
  EXPECT_TRUE(w->EncodeVectors(VideoPalette(), "verire", "", "", "", {}));

  auto ann = w->GetTurtleOrCreate("ann");
  // A NaN distance already fails while the turtle renders, before any number is written, so the
  // message differs. Only its start is compared, because the rest comes from the render. The "ann"
  // filter keeps bob's NaN from ending the export first.
  ann->AddCommand(TURTLE_FD, std::nanf(""), 0);
  doc = w->EncodeVectors(VideoPalette(), "ann", "", "", "", {});
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message.rfind("turtle ann did not render: ", 0), 0u) << doc.error().Message;

  // A camera with a position that is not finite is named as well.
  auto snappy = *w->GetTurtle("snappy");
  {
    std::lock_guard lock(snappy->tm);
    // The filter below names only verire, but the camera section is written whatever the filter
    // is, so a bad camera position still stops the export.
    snappy->LastOrientation.Position[0] = std::nan("");
  }
  doc = w->EncodeVectors(VideoPalette(), "verire", "", "", "", {});
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message, "turtle snappy has a number that is not finite");
}

TEST_F(SceneExport, FullSyncListsTurtlesTheirModelsAndRenderedVectors) {
  auto verire = *w->GetTurtle("verire");
  verire->AddCommand(TURTLE_FD, 30, 0);
  // The forward is still pending here, so the position (0, 30, 0) below shows that the sync
  // renders before it reads the turtles.
  auto p = w->EncodeFullSync(VideoPalette());
  ASSERT_TRUE(p);
  std::vector<std::string> names;
  for (const auto& t : p->Turtles) names.push_back(t.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"verire", "snappy"}));
  ASSERT_EQ(p->TurtleModels.size(), 2u);
  EXPECT_EQ(p->TurtleModels[0].Name, "verire");
  EXPECT_EQ(p->TurtleModels[0].Model, "verire");
  EXPECT_EQ(p->Turtles[0].Position.Position, (Vec3{0, 30, 0}));
  EXPECT_EQ(p->Turtles[0].Position.Space, "home");
  ASSERT_EQ(p->Turtles[0].Additional.Boltons.size(), 2u);
  EXPECT_EQ(p->Turtles[0].Additional.Boltons[1]->ID, "anchor");
  ASSERT_TRUE(p->Data && p->Data->Vectors);
  // Only the vectors up to the render cursor: the line, not the figure drawn after it.
  const auto& lines = (*p->Data->Vectors)["verire"][""];
  ASSERT_EQ(static_cast<int64_t>(lines.size()), verire->NextVectorIndex);
  EXPECT_EQ(lines[0].Type, VT_LINE);
  EXPECT_EQ(p->Camera.ID, "snappy");
  EXPECT_EQ(p->Light.SpecularIntensity, 1);
  EXPECT_FALSE(p->Light.Enabled);
  // This overload writes the sync, not the scene document: it has no header and so no checksum,
  // and the camera carries its id directly.
  auto text = EncodeJSON(*p);
  ASSERT_TRUE(text);
  const auto j = json::parse(*text);
  EXPECT_EQ(ObjectKeys(j), (std::vector<std::string>{"bgColor", "data", "camera", "light", "models",
                                                     "turtles", "turtleModels"}));
  EXPECT_EQ(j["camera"]["id"], "snappy");
  EXPECT_EQ(ObjectKeys(j["turtles"][0]),
            (std::vector<std::string>{"pos", "space", "fwd", "up", "right", "scale", "boltons",
                                      "pencolor", "fillcolor", "hidden", "name"}));
}

}  // namespace
}  // namespace gq::types

namespace gq::types {
namespace {

// The export renders a leader under the render lock: the partner it carries is rendered in the
// same exclusive pass rather than by a pass that would wait for the lock the export holds.
TEST_F(SceneExport, PartnersOfARenderedTurtleAreRenderedInTheSamePass) {
  auto lead = w->GetTurtleOrCreate("lead");
  auto rider = w->GetTurtleOrCreate("rider");
  rider->AddCommandV(TURTLE_SPOS, {0, 0, 20});
  ASSERT_TRUE(w->Render());
  // rider starts hovering while 20 away from lead along z, and that offset has to survive lead's
  // move: with lead at (10, 0, 0), rider belongs at x 10 and z 20.
  rider->Hover(lead);
  ASSERT_TRUE(w->Render());
  lead->AddCommand(TURTLE_PENUP, 0, 0);
  lead->AddCommandV(TURTLE_SPOS, {10, 0, 0});
  // No explicit render follows lead's new commands, so the pass inside the export has to bring
  // both turtles up to date.
  ASSERT_TRUE(w->EncodeVectors(VideoPalette(), "", "", "", "", {}));
  EXPECT_TRUE(lead->Rendered);
  EXPECT_TRUE(rider->Rendered);
  const Vec3 at = rider->LastPose().Position;
  EXPECT_NEAR(at[0], 10, 1e-9);
  EXPECT_NEAR(at[2], 20, 1e-9);
  // The render lock is free again.
  EXPECT_TRUE(VBLock().try_lock());
  // A successful try_lock has taken the lock, so it is given back for whatever renders next.
  VBLock().unlock();
}

}  // namespace
}  // namespace gq::types
