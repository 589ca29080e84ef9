/*
 * Runs Logo lines on models through a driver with its own world, and checks both the printed text
 * and the state left behind. That state is the model table, which the whole process shares, and
 * the model a turtle wears. The fixture gives each test a fresh user area and world, and clears
 * the table afterwards so models do not leak into the next test. Errors show up as printed lines
 * that start with an exclamation mark, while an empty result means the command succeeded.
 */
#include "core/dialect/logo/prims/view/model_prims.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_world.h"
#include "files/testing/testutil.h"
#include "net/http/testing/local_http_server.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

// Gives the driver a working folder, so that a bare file name such as shell resolves under
// /local/me.
struct ModelConsole : testsupport::VectorLayerConsole {
  std::string workdir = "/local/me";
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

class ModelPrims : public files::testsupport::UserAreaTest {
 protected:
  std::unique_ptr<testsupport::BufferWorldDriver<ModelConsole>> w;

  void SetUp() override {
    UserAreaTest::SetUp();
    // An empty file makes sure the working folder exists before a command saves into it.
    Put("local/me/keep", "");
    w = std::make_unique<testsupport::BufferWorldDriver<ModelConsole>>();
  }
  void TearDown() override {
    // The world goes first, since its turtles may still wear models, and before the user area it
    // was set up on.
    w.reset();
    types::ClearModels();
    UserAreaTest::TearDown();
  }
  std::string Run(const std::string& line) { return w->Run(line); }
  struct Line {
    std::string line, shown;
  };
  // Printed lines are joined with spaces, so a wrapped list reads as one.
  void ExpectLines(const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      std::string got = Run(l.line);
      // Replaces each line break but one that ends the text: "a\r\nb\r\n" becomes "a b\r\n". The
      // size test is what stops the loop at that last break.
      for (size_t at; (at = got.find("\r\n")) != std::string::npos && at + 2 < got.size();)
        got.replace(at, 2, " ");
      // The closing line break is dropped unless the expected text has one, so show lines can be
      // written without it.
      if (got.ends_with("\r\n") && !l.shown.ends_with("\r\n")) got.resize(got.size() - 2);
      EXPECT_EQ(got, l.shown) << l.line;
    }
  }
  // Gives an empty string both for an unknown turtle and for one without a model.
  std::string ModelOf(const std::string& turtle) {
    auto t = w->T(turtle);
    return t && t->TurtleDefinition ? t->TurtleDefinition->Name : "";
  }
};

TEST_F(ModelPrims, ListsWearsAndRefusesSystemModels) {
  ASSERT_TRUE(types::SetModelByName("Box", std::make_shared<types::TurtleModel>()));
  // A name with a leading underscore can be stored, yet the listings below must leave it out.
  ASSERT_TRUE(types::SetModelByName("_tmp", std::make_shared<types::TurtleModel>()));
  ExpectLines({
      {"show models", "[astronaut box invisible plane shelly spaceship turtle verire]"},
      {"setmodel \"nosuch", "!NO SUCH MODEL"},
      {"setmodel \"Shelly", ""},
      {"setmodel", "!setmodel needs model"},
  });
  // The command was given Shelly, so the lookup ignores case.
  EXPECT_EQ(ModelOf("verire"), "shelly");
  EXPECT_EQ(
      Run("listmodels"),
      "astronaut\r\nbox\r\ninvisible\r\nplane\r\nshelly\r\nspaceship\r\nturtle\r\nverire\r\n");
  ExpectLines({{"resetmodel", ""}});
  EXPECT_EQ(ModelOf("verire"), "verire");
  ExpectLines({
      {"clearmodels show models", "[astronaut invisible plane shelly spaceship turtle verire]"},
  });
  // clearmodels also drops the unlisted model, not just box; the built-in ones stay, as the list
  // above shows.
  EXPECT_FALSE(types::GetModelByName("_tmp"));
}

TEST_F(ModelPrims, ScaleAndPreModel) {
  ExpectLines({
      {"print modelscale", "1\r\n"},
      {"setmodelscale 2.5 print modelscale", "2.5\r\n"},
      {"setpremodel \"x", "!setpremodel needs commands"},
      {"setpremodel [] print premodel", "\r\n"},
  });
  // An empty list leaves a null pre-model rather than an empty track.
  EXPECT_EQ(w->T("verire")->PreModelCommands, nullptr);
}

TEST_F(ModelPrims, SavesAndLoadsModelFiles) {
  ExpectLines({
      {"savemodel \"shelly \"shell", ""},
      {"savemodel \"shelly", "!savemodel needs model file"},
      {"savemodel \"nosuch \"x", "!NO SUCH MODEL"},
  });
  // The command was given shell without an extension, so .mdl is added on saving. Loading accepts
  // the name with or without it.
  const std::string saved = files::testsupport::Slurp(Guest("local/me/shell.mdl"));
  EXPECT_NE(saved.find("\"immutable\":true"), std::string::npos);
  EXPECT_NE(saved.find("\"name\":\"shelly\""), std::string::npos);
  ExpectLines({
      {"loadmodel \"shell2 \"shell", ""},
      {"loadmodel \"shell2 \"shell", "!MODEL shell2 IS NOT REDEFINABLE"},
      {"loadmodel \"turtle \"shell.mdl", "!MODEL turtle IS NOT REDEFINABLE"},
  });
  auto m = types::GetModelByName("shell2");
  ASSERT_TRUE(m);
  // The table key and the model's own name are separate: the entry is shell2, while the model
  // still calls itself shelly. The immutable flag comes from the file too, which is why the second
  // load into shell2 is refused.
  EXPECT_EQ((*m)->Name, "shelly");
  EXPECT_TRUE((*m)->Immutable);

  // Files from outside go through the reader's checks; a bad one stores nothing.
  Put("local/me/bad.mdl", R"({"commands":[{"commandType":99999}]})");
  // The two bad files fail at different points: this one is not JSON, the other is JSON with a
  // command type the reader rejects.
  Put("local/me/junk.mdl", "not json");
  EXPECT_NE(Run("loadmodel \"bad \"bad"), "");
  EXPECT_NE(Run("loadmodel \"junk \"junk"), "");
  EXPECT_FALSE(types::GetModelByName("bad"));
  EXPECT_FALSE(types::GetModelByName("junk"));
}

TEST_F(ModelPrims, LoadsAModelFromAWebAddress) {
  // The served text is a built-in model written out as JSON, so the loaded copy has a known number
  // of commands to compare with.
  auto text = *types::ModelToJSON(**types::GetModelByName("plane"));
  net::testsupport::LocalHttpServer server;
  server.Answer(200, text);
  EXPECT_EQ(Run("loadmodel \"jet \"" + server.Base() + "/jet.mdl"), "");
  auto m = types::GetModelByName("jet");
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->Commands.size(), (*types::GetModelByName("plane"))->Commands.size());
}

// Redefining a model must reach the turtles that wear it. Three turtles wear m and dan does not,
// so dan shows that the redraw stops at the wearers.
TEST_F(ModelPrims, NewModelRedrawsEveryWearerAndNoOther) {
  ExpectLines({
      {"newturtle \"bob newturtle \"cat newturtle \"dan", ""},
      {"newmodel \"m []", ""},
      {"newmodel \"Turtle []", "!MODEL turtle IS NOT REDEFINABLE"},
      {"newmodel \"m \"", "!newmodel needs name commands"},
      {"newmodel \"m", "!newmodel needs name commands"},
  });
  for (const char* name : {"verire", "bob", "cat"}) ASSERT_EQ(w->Run("setmodel \"m", name), "");
  auto before = w->T("dan")->TurtleDefinition;
  // A tag that no command carries files an empty model, now worn by all three.
  ASSERT_EQ(Run("newmodel \"m \"nosuchtag"), "");
  auto m = *types::GetModelByName("m");
  for (const char* name : {"verire", "bob", "cat"}) {
    // Compares pointers, not contents: a wearer left on the old m would fail even if both models
    // were empty.
    EXPECT_EQ(w->T(name)->TurtleDefinition, m) << name;
  }
  EXPECT_EQ(w->T("dan")->TurtleDefinition, before);
}

// Models built from lists while other turtles move: the build runs on a scratch turtle of the
// world's table, which the movers' render passes walk and render.
TEST_F(ModelPrims, ModelsAreBuiltWhileOtherTurtlesMove) {
  const std::vector<std::string> movers = {"bob", "cat", "dan", "eve"};
  for (const auto& name : movers) {
    ASSERT_EQ(Run("newturtle \"" + name), "");
    // The worker sets moved as its last step, so a worker that stopped early leaves no yes for the
    // check below.
    ASSERT_EQ(w->Run("newworker [repeat 2000 [fd 1 rt 7] make \"moved \"yes]", name), "");
  }
  // Each of the 300 rounds builds two models, the named m and an unnamed one from the setmodel
  // list, while the four movers run.
  ASSERT_EQ(Run("make \"n 3 repeat 300 [newmodel \"m [fd :n rt 90 fd :n] setmodel [fd :n]]"), "");
  // The movers must be finished before their variables are read.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return GetAllCoroutineIds(*w->d).empty(); }));
  for (const auto& name : movers) EXPECT_EQ(w->Run("print :moved", name), "yes\r\n") << name;
  auto m = types::GetModelByName("m");
  ASSERT_TRUE(m && *m);
  EXPECT_FALSE((*m)->Commands.empty());
  StopAndJoinAllCoroutines(*w->d);
}

// A picture whose corners differ: top-left red, top-right green, bottom-left blue, bottom-right
// white, the rest grey.
std::vector<uint8_t> CornerPicture(int64_t w, int64_t h) {
  // Fills all four bytes of a pixel with 100, alpha included, which is why the middle sample below
  // reads 100 100 100 100.
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 100);
  auto set = [&](int64_t x, int64_t y, std::array<uint8_t, 4> c) {
    // Rows run from the top, four bytes a pixel. In a 100 by 50 picture the bottom right corner is
    // (49 * 100 + 99) * 4 = 19996, the last four of 20000 bytes.
    std::copy(c.begin(), c.end(), px.begin() + (y * w + x) * 4);
  };
  set(0, 0, {255, 0, 0, 255});
  set(w - 1, 0, {0, 255, 0, 255});
  set(0, h - 1, {0, 0, 255, 255});
  set(w - 1, h - 1, {255, 255, 255, 255});
  return *EncodePNG(w, h, px);
}

// Sample positions run from 0 to 100 on both axes whatever the picture's size, with y going up: [0
// 100] is the top left. Positions outside are held at the edge, so [-20 150] reads that same
// corner.
TEST_F(ModelPrims, ImagesAndSamples) {
  auto store = std::make_shared<MemoryMediaStore>();
  SetMediaStore(store);
  ASSERT_TRUE(store->AddImage("p", CornerPicture(100, 50)));
  ASSERT_TRUE(store->AddImage("q", CornerPicture(3, 4)));
  ExpectLines({
      {"show images", "[[p 100 50] [q 3 4]]"},
      {"show sample \"p [0 100]", "[255 0 0 255]"},
      {"show sample \"P [-20 150]", "[255 0 0 255]"},
      // The far edges read the last column and row.
      {"show sample \"p [100 100]", "[0 255 0 255]"},
      {"show sample \"p [0 0]", "[0 0 255 255]"},
      {"show sample \"p [100 0]", "[255 255 255 255]"},
      {"show sample \"p [50 50]", "[100 100 100 100]"},
      {"show sample \"nosuch [0 0]", "!NO SUCH IMAGE"},
      {"show sample \"p [1 2 3]", "!sample needs image position"},
  });
  EXPECT_NE(Run("show sample \"\" [0 0]"), "[0 0 0 0]");
  // The media store is global, so it is taken out again before the next test.
  SetMediaStore(nullptr);
}

}  // namespace
}  // namespace gq::logo
