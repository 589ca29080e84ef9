/*
 * Runs the export primitives as Logo lines through a driver, with a fake renderer and a recording
 * world behind it, and checks the files, error texts and global flags that result. The Exports
 * fixture installs the fake in SetUp and resets process-wide settings in TearDown, because the
 * capture code reads its renderer and flags from globals. Some tests call the capture functions
 * directly to reach the window path, where a thread answers ScreenShotNeeded as a window would.
 * The Share fixture adds a local HTTP server and points the share settings at it, so that replies
 * and silence can be scripted.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/exports/scene_capture.h"
#include "core/dialect/logo/prims/exports/share_upload.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/settings/exports.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/testing/testutil.h"
#include "net/http/testing/local_http_server.h"
#include "utils/scope_exit.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace exports_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A world that writes its "vectorjs" document as a marker and keeps what it was asked for.
class ExportWorld : public testsupport::TurtleTestWorld {
 public:
  // Grows by one per EncodeVectors call, so an empty list proves that a refused share never got as
  // far as encoding.
  std::vector<VectorsDocument> docs;
  Result<std::string> EncodeVectors(const VectorsDocument& doc) override {
    docs.push_back(doc);
    // The filter goes into the marker, so a document for one turtle and one with an empty filter
    // can be told apart in the saved file or the request body.
    return std::string("{\"vectors\":\"") + doc.Filter + "\"}";
  }
};

// A software renderer: a picture is "PNG <w>x<h>"; meshes are what the test gives. It notes how
// many captures ran at once and whether the capture flag was up while it drew.
class FakeRenderer : public CaptureRenderer {
 public:
  // Keyed by group, as in "FFFFFF:tex/1"; the key later becomes part of the model's file name.
  std::map<std::string, encoding::STLMesh> meshes;
  // Atomic because one test runs captures from several threads at once.
  std::atomic<int> calls{0}, running{0}, mostAtOnce{0};
  std::atomic<bool> sawCaptureFlag{false}, sawSTLFlag{false};
  // How long Picture stays between Enter and Leave. A longer time makes it likelier that captures
  // which are not held apart overlap and show up in mostAtOnce.
  std::chrono::milliseconds draw{0};
  bool fail = false;

  bool Available() const override { return true; }
  Result<std::string> Picture(LogoDriver&, int64_t w, int64_t h, bool) override {
    Enter();
    sawCaptureFlag = settings::FauxGLCaptureInProgress.load();
    std::this_thread::sleep_for(draw);
    // Leave comes before the failure check, so a failing capture still lowers the running count.
    Leave();
    if (fail) return Fail("raster failed");
    return "PNG " + std::to_string(w) + "x" + std::to_string(h);
  }
  Result<std::map<std::string, encoding::STLMesh>> Meshes(LogoDriver&, bool mono) override {
    Enter();
    sawSTLFlag = settings::STLInProgress.load();
    Leave();
    if (!mono) return meshes;
    // Mono puts the vertices of the groups one after another under a single key: two groups of one
    // triangle each give six vertices.
    std::map<std::string, encoding::STLMesh> one;
    for (const auto& [k, m] : meshes)
      one["FFFFFF"].Vertices.insert(one["FFFFFF"].Vertices.end(), m.Vertices.begin(),
                                    m.Vertices.end());
    if (meshes.empty()) one.clear();
    return one;
  }

 private:
  void Enter() {
    ++calls;
    const int now = ++running;
    // Raises the maximum to now unless another thread has already stored one as high. A failed
    // exchange reloads seen, so the loop ends once the stored value is at least now.
    int seen = mostAtOnce.load();
    while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() { --running; }
};

// Three vertices, one triangle lying at height z. The file size checks count on there being
// exactly one per group.
encoding::STLMesh Triangle(float z) {
  encoding::STLMesh m;
  m.Vertices = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
  return m;
}

// The full vocabulary over the test world, a console and the user area under a fresh HOME.
class Exports : public files::testsupport::UserAreaTest {
 protected:
  // Shared with the driver through DriverServices, so a test can read what was recorded after a
  // command has run.
  std::shared_ptr<ExportWorld> world = std::make_shared<ExportWorld>();
  std::shared_ptr<testsupport::PrintingRegistry> registry =
      std::make_shared<testsupport::PrintingRegistry>();
  std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
  testsupport::CapturingConsole console;
  LogoDriverPtr d;

  void SetUp() override {
    UserAreaTest::SetUp();
    // The printing registry wraps the full vocabulary, so it has to be given its inner registry
    // before the driver uses it.
    registry->inner = LanguageRegistry();
    world->Add("verire");
    world->Add("snappy");
    world->Add("libby");
    DriverServices s;
    s.Registry = registry;
    s.World = world;
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SetTurtle("verire");
    // The driver gets the console's plain address. The console is declared before d and is
    // therefore destroyed after the fixture has let go of the driver.
    d->ent = &console;
    SetCaptureRenderer(renderer);
    // With no window drawing, CapturePNGData goes to the renderer; the tests of the window path
    // raise this flag themselves.
    settings::WindowDrawing = false;
    settings::STLBacking = false;
  }
  void TearDown() override {
    // After a null, the next use makes a plain CaptureRenderer, so the fake does not reach into
    // later tests.
    SetCaptureRenderer(nullptr);
    settings::WindowDrawing = false;
    // A capture that gave up waiting for the window leaves this raised, and a later test would see
    // it.
    settings::ScreenShotNeeded = false;
    settings::STLBacking = false;
    UserAreaTest::TearDown();
  }

  // Gives an empty string on success and "error: " with the message otherwise, so one comparison
  // covers both the outcome and the wording.
  std::string Run(const std::string& line) {
    auto r = d->RunCommandLines({line});
    return r ? std::string() : "error: " + r.error().Message;
  }
  // Where STLExportFolder puts a model when no user is active: straight under gyroquill in the
  // home folder.
  std::string ModelFolder(const std::string& name) const {
    return home.Path() + "/gyroquill/" + name;
  }
};

TEST_F(Exports, SavePNGWritesTheCaptureInTheWorkFolder) {
  // The name comes without an extension and the file gets ".png"; "small.png" below already has it
  // and gets no second one.
  EXPECT_EQ(Run("savepng [640 480] \"shot"), "");
  EXPECT_EQ(files::testsupport::Slurp(Guest("shot.png")), "PNG 640x480");
  EXPECT_EQ(Run("savepng [32 16 7] \"small.png"), "") << "a third number is ignored";
  EXPECT_EQ(files::testsupport::Slurp(Guest("small.png")), "PNG 32x16");
  // Up while the renderer drew and down again afterwards: SoftwarePicture puts back the value it
  // found.
  EXPECT_TRUE(renderer->sawCaptureFlag.load());
  EXPECT_FALSE(settings::FauxGLCaptureInProgress.load());
}

// The first two lines fail on the number of list items, the others on the size itself. Each must
// be refused before the renderer is reached, which is why the call count stays 0 and no file
// appears. The 1e300 line makes sure that a number far beyond int64_t ends as a refusal too.
TEST_F(Exports, SavePNGRefusesBadSizes) {
  struct Case {
    std::string line, error;
  };
  for (const Case& c :
       std::vector<Case>{{"savepng [640] \"shot", "error: EXPECT LIST"},
                         {"savepng [1 2 3 4] \"shot", "error: EXPECT LIST"},
                         {"savepng [0 480] \"shot", "error: picture size out of range"},
                         {"savepng [-640 480] \"shot", "error: picture size out of range"},
                         // 40 GB of pixels is never asked of the renderer.
                         {"savepng [100000 100000] \"shot", "error: picture size out of range"},
                         {"savepng [1e300 2] \"shot", "error: picture size out of range"}}) {
    EXPECT_EQ(Run(c.line), c.error) << c.line;
  }
  EXPECT_EQ(renderer->calls.load(), 0);
  EXPECT_FALSE(fs::exists(Guest("shot.png")));
}

TEST_F(Exports, WithoutRendererOrWindowTheCaptureSaysSoAtOnce) {
  // A null leads to a plain CaptureRenderer, which reports that it is not available; with no
  // window drawing either, nothing can take the picture.
  SetCaptureRenderer(nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("savepng [64 64] \"shot"), "error: software capture not available");
  EXPECT_EQ(Run("savestl \"ship"), "error: software capture not available");
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience);
  EXPECT_FALSE(settings::ScreenShotNeeded.load()) << "no wait for a window that is not there";
}

// The width and height a PNG's header names.
std::pair<uint32_t, uint32_t> PNGSize(const std::string& png) {
  // The signature takes 8 bytes, the header chunk's length and type another 8; the width is at 16
  // and the height at 20, so anything under 24 bytes cannot hold both.
  if (png.size() < 24) return {0, 0};
  auto be = [&](size_t at) {
    // The step through uint8_t matters where char is signed: a byte such as 0x80 would otherwise
    // be sign-extended and spoil the higher bits.
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  return {be(16), be(20)};
}

// The window's picture, 20 by 10, is scaled to the size asked for.
TEST_F(Exports, AWindowTakesThePictureWhenNoRendererDrawsAtTheSizeAsked) {
  SetCaptureRenderer(nullptr);
  settings::WindowDrawing = true;
  // Red on the left half, blue on the right.
  std::vector<uint8_t> rgba;
  // Four bytes per pixel, row by row: 20 x 10 x 4 = 800 bytes for EncodePNG.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool left = x < 10;
      rgba.insert(rgba.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
    }
  }
  auto shot = EncodePNG(20, 10, rgba);
  ASSERT_TRUE(shot.has_value());
  std::atomic<bool> damaged{false};
  // Answers requests the way a window does. The thread uses shot and damaged by reference; it is
  // declared after them, so even an early return from a failed ASSERT stops and joins it before
  // they are gone.
  std::jthread window([&shot, &damaged](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (settings::ScreenShotNeeded.load()) {
        // The data must be in place before the flag falls, because WindowPicture reads it as soon
        // as it sees the flag down.
        settings::ScreenShotJPEGData.Set(damaged ? std::vector<uint8_t>{'W', 'I', 'N'} : *shot);
        settings::ScreenShotNeeded = false;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  // These cover shrinking, the window's own size, which is handed back without scaling, and a
  // change of shape: 40x5 doubles the width and halves the height.
  for (auto [w, h] : {std::pair{8, 4}, std::pair{20, 10}, std::pair{40, 5}}) {
    auto png = CapturePNGData(*d, w, h, false);
    ASSERT_TRUE(png.has_value()) << png.error().Message;
    EXPECT_EQ(PNGSize(*png), (std::pair{uint32_t(w), uint32_t(h)})) << w << "x" << h;
  }
  // Changed between captures, when no request is pending. The next answer is three bytes that are
  // no PNG, so AtSize cannot read a header from them.
  damaged = true;
  auto broken = CapturePNGData(*d, 10, 10, false);
  ASSERT_FALSE(broken.has_value()) << "a picture that does not decode is no picture";
  EXPECT_EQ(broken.error().Message, "failed capture");
  window.request_stop();
  window.join();
  settings::WindowDrawing = false;
}

TEST_F(Exports, AHaltEndsTheWaitForTheWindow) {
  SetCaptureRenderer(nullptr);
  settings::WindowDrawing = true;
  d->HaltImmediate = true;
  // A wait far longer than the test's patience: only the halt can end it in time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WindowPicture(*d, utils::testing::kPatience * 2).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience);
  // Lowered by hand because the ended wait leaves it raised; otherwise the last check could not
  // tell that the CapturePNGData call raised it again.
  settings::ScreenShotNeeded = false;
  // The halt is still set, so this ends at once too, and the window's failure is the answer: there
  // is no second try with the renderer.
  auto png = CapturePNGData(*d, 10, 10, false);
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error().Message, "failed capture");
  EXPECT_TRUE(settings::ScreenShotNeeded.load()) << "the window still takes the picture later";
}

TEST_F(Exports, CapturesRunOneAtATimeAndRestoreTheirFlag) {
  renderer->draw = 20ms;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    // The results are dropped; only the renderer's counters matter here.
    threads.emplace_back([this] { (void)CaptureCanvasData(*d, 8, 8, false); });
  }
  // Destroying a jthread joins it, so all four captures have ended before the counters are read.
  threads.clear();
  EXPECT_EQ(renderer->calls.load(), 4);
  // One at a time, though four threads asked at once. Four drawings of 20 ms end long before the
  // ten-second limit on the lock, so none is turned away as busy and all four are counted.
  EXPECT_EQ(renderer->mostAtOnce.load(), 1);
  // A failing picture must pass its own message on and still lower the capture flag.
  renderer->fail = true;
  auto failed = CapturePNGData(*d, 8, 8, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message, "raster failed");
  EXPECT_FALSE(settings::FauxGLCaptureInProgress.load());
}

TEST_F(Exports, SaveSTLWritesOneFilePerGroup) {
  // The second key has a slash, which would name a subfolder; SafeKey turns it into "_", while the
  // colon stays as it is.
  renderer->meshes = {{"FFFFFF:nil", Triangle(0)}, {"FFFFFF:tex/1", Triangle(1)}};
  EXPECT_EQ(Run("savestl \"ship"), "");
  EXPECT_TRUE(renderer->sawSTLFlag.load());
  EXPECT_FALSE(settings::STLInProgress.load());
  const std::string folder = ModelFolder("ship.mdl");
  for (const char* file : {"model_color_FFFFFF:nil.stl", "model_color_FFFFFF:tex_1.stl"}) {
    const std::string path = folder + "/" + file;
    ASSERT_TRUE(fs::exists(path)) << path;
    // A binary STL has an 84-byte head and 50 bytes per triangle: 134 bytes for one, and 184 for
    // the two that share the mono file below.
    EXPECT_EQ(fs::file_size(path), 84u + 50u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // WriteSTLModels sets the mode itself, so the result does not depend on the umask of the test
    // run.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "models are not executable";
  }
  EXPECT_EQ(settings::STLExportBase.Get(), "ship.mdl");

  EXPECT_EQ(Run("savestl \""), "");
  EXPECT_TRUE(fs::exists(ModelFolder("model.mdl/model_color_FFFFFF:nil.stl"))) << "an empty name";

  EXPECT_EQ(Run("savestlmono \"ship"), "");
  const std::string mono = folder + "/model_color_mono.stl";
  ASSERT_TRUE(fs::exists(mono));
  EXPECT_EQ(fs::file_size(mono), 84u + 2 * 50u) << "every triangle in the one model";
}

TEST_F(Exports, SaveSTLStaysInsideTheUserArea) {
  renderer->meshes = {{"FFFFFF:nil", Triangle(0)}};
  // The command succeeds instead of refusing: the name is reduced to a single element, and the
  // model lands in a folder under gyroquill.
  EXPECT_EQ(Run("savestl \"../../../escape"), "");
  EXPECT_FALSE(fs::exists(home.Path() + "/../escape.mdl"));
  EXPECT_FALSE(fs::exists(home.Path() + "/escape.mdl"));
  size_t models = 0;
  // The walk looks at the whole tree, so the test need not know what the name was turned into.
  for (const auto& e : fs::recursive_directory_iterator(home.Path() + "/gyroquill")) {
    // The comparison adds 0 or 1, so a total of 1 means that exactly one model was written, and
    // inside the area.
    models += e.path().filename() == "model_color_FFFFFF:nil.stl";
  }
  EXPECT_EQ(models, 1u);

  // A link in the model folder to a file that does not exist yet makes nothing outside.
  home.Put("outside/.keep");
  const std::string folder = ModelFolder("ship.mdl");
  fs::create_directories(folder);
  fs::create_symlink(home.Path() + "/outside/made.stl", folder + "/model_color_FFFFFF:nil.stl");
  // Any error text will do; what counts is that the command fails and the link's target is never
  // created.
  EXPECT_NE(Run("savestl \"ship"), "");
  EXPECT_FALSE(fs::exists(home.Path() + "/outside/made.stl"));
}

TEST_F(Exports, SaveSTLReportsFailures) {
  // The renderer succeeds but has no groups; CaptureSTLDataMulti treats an empty map as a failed
  // export.
  renderer->meshes = {};
  EXPECT_EQ(Run("savestl \"ship"), "error: STL Export failed");
  EXPECT_FALSE(settings::STLInProgress.load());
  // A file where the folder must go: the write failure is the answer, not a silent success.
  renderer->meshes = {{"FFFFFF:nil", Triangle(0)}};
  home.Put("gyroquill/blocked.mdl", "x");
  EXPECT_NE(Run("savestl \"blocked"), "");
}

// A slash in the key becomes "_" and its dots stay, so "../up" gives "m_.._up.stl", whereas a
// slash in the template is refused. "100%%_%s.stl" shows that "%%" does not count as the one text,
// and the last line that a "%" with nothing after it is refused.
TEST(STLFileNames, TemplateTakesExactlyOneText) {
  struct Case {
    std::string tmpl, key, expected;  // "" expected: refused
  };
  for (const Case& c : std::vector<Case>{{"model_color_%s.stl", "mono", "model_color_mono.stl"},
                                         {"%s", "FFFFFF:nil", "FFFFFF:nil"},
                                         {"100%%_%s.stl", "a", "100%_a.stl"},
                                         {"m_%s.stl", "../up", "m_.._up.stl"},
                                         {"m_%s_%s.stl", "a", ""},
                                         {"m.stl", "a", ""},
                                         {"m_%d.stl", "a", ""},
                                         {"m_%n%s.stl", "a", ""},
                                         {"dir/%s.stl", "a", ""},
                                         {"m_%s%", "a", ""}}) {
    auto name = STLFileName(c.tmpl, c.key);
    if (c.expected.empty()) {
      EXPECT_FALSE(name.has_value()) << c.tmpl;
    } else {
      ASSERT_TRUE(name.has_value()) << c.tmpl;
      EXPECT_EQ(*name, c.expected);
    }
  }
}

// The lines share one driver and run in order, so nostlbacking meets a mode that the line before
// it switched on.
TEST_F(Exports, STLBackingMode) {
  testsupport::TurtleWorldDriver t(LanguageRegistry());
  EXPECT_EQ(t.Run("print stlbackingp"), "FALSE");
  EXPECT_EQ(t.Run("stlbacking print stlbackingp"), "TRUE");
  EXPECT_EQ(t.Run("nostlbacking print stlbackingp"), "FALSE");
}

// Three turtles are in the world and "verire" is the current one, so the filter must name it
// alone. With no active user the creator is "guest" and the title "unknown".
TEST_F(Exports, SaveTurtleVectorsWritesOnlyTheCurrentTurtle) {
  EXPECT_EQ(Run("saveturtlevectors \"mine"), "");
  ASSERT_EQ(world->docs.size(), 1u);
  EXPECT_EQ(world->docs[0].Filter, "verire");
  EXPECT_EQ(world->docs[0].Creator, "guest");
  EXPECT_EQ(world->docs[0].Title, "unknown");
  EXPECT_EQ(files::testsupport::Slurp(Guest("mine.jsw")), "{\"vectors\":\"verire\"}");
}

// ---- sharing ----

class Share : public Exports {
 protected:
  net::testsupport::LocalHttpServer server;
  // Read when the fixture is built, before SetUp changes the settings, so TearDown can put the
  // earlier values back.
  std::string baseWas = settings::ShareServiceBase.Get();
  int64_t portWas = settings::ShareUploadPort.load();

  void SetUp() override {
    Exports::SetUp();
    // The server's address is the base; its port stands in for the service's.
    const std::string base = server.Base();
    // The scheme has a colon of its own, so the port is found from the end: a base ending in
    // ":8080" is cut before that colon, and 8080 becomes the port.
    const size_t colon = base.rfind(':');
    settings::ShareServiceBase.Set(base.substr(0, colon));
    settings::ShareUploadPort = std::stoll(base.substr(colon + 1));
  }
  void TearDown() override {
    settings::ShareServiceBase.Set(baseWas);
    settings::ShareUploadPort = portWas;
    Exports::TearDown();
  }
  // The profanity message is "refused", so a refusal over words cannot be mistaken for a failure
  // of the upload.
  Result<std::string> Upload(const std::string& title, const std::string& desc,
                             std::vector<std::string> sources = {}) {
    ShareRequest r;
    r.Title = title;
    r.Description = desc;
    r.Sources = std::move(sources);
    r.ProfanityMessage = "refused";
    return UploadShare(*d, r);
  }
};

// Each line offends in one place only: description, description, sources, title. Together they
// show that case does not matter, that a match inside a longer word counts ("shitake"), and that
// procedure text is searched as well.
TEST_F(Share, OffensiveWordsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string title, desc;
    std::vector<std::string> sources;
  };
  for (const Case& c : std::vector<Case>{{"ship", "a BASTARD of a ship", {}},
                                         {"ship", "shitake soup", {}},
                                         {"ship", "clean", {"to go", "print \"prickly", "end"}},
                                         {"WANKER", "clean", {}}}) {
    auto link = Upload(c.title, c.desc, c.sources);
    ASSERT_FALSE(link.has_value()) << c.desc;
    EXPECT_EQ(link.error().Message, "refused");
  }
  // The bus entry point makes the same check but answers in its own words.
  auto bus = ShareVectors(*d, false, "ann", "ship", "Twat", "", "");
  ASSERT_FALSE(bus.has_value());
  EXPECT_EQ(bus.error().Message, "@Share failed (profanity)");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(world->docs.empty());
}

// With status 201 or 500 the body itself is the error message, even when empty. With 200 the body
// must decode as an object: a missing key still gives a link, one that ends in "pict=", while a
// key with "/" or "&" is refused. The "url" in the reply is ignored, and the link is built from
// the configured base.
TEST_F(Share, TheReplyDecidesTheOutcome) {
  const std::string base = settings::ShareServiceBase.Get();
  struct Case {
    int status;
    std::string body;
    std::string link;   // on success
    std::string error;  // on failure; "*" any decoding error
  };
  for (const Case& c :
       std::vector<Case>{{201, "made it", "", "made it"},
                         {500, "", "", ""},
                         {200, "", "", "*"},
                         {200, "[1,2]", "", "*"},
                         {200, "{}", base + ":9876/?pict=", ""},
                         {200, R"({"key":"Ab-9_z","url":"http://elsewhere:1/x"})",
                          base + ":9876/?pict=Ab-9_z", ""},
                         {200, R"({"key":"../../x"})", "", "share failed: bad key"},
                         {200, R"({"key":"a&b=c"})", "", "share failed: bad key"}}) {
    server.Answer(c.status, c.body);
    auto link = Upload("ship", "fine");
    if (!c.link.empty()) {
      ASSERT_TRUE(link.has_value()) << c.body << ": " << link.error().Message;
      EXPECT_EQ(*link, c.link);
      continue;
    }
    ASSERT_FALSE(link.has_value()) << c.status << " " << c.body;
    // The decoder's wording is left open; the test only asks for some text that does not come from
    // the key check.
    if (c.error == "*") {
      EXPECT_FALSE(link.error().Message.empty());
      EXPECT_FALSE(link.error().Message.starts_with("share failed")) << link.error().Message;
    } else {
      EXPECT_EQ(link.error().Message, c.error) << c.status << " " << c.body;
    }
  }
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/api/v1/upload");
  EXPECT_EQ(requests[0].ContentType, "application/json");
  EXPECT_EQ(requests[0].Body, "{\"vectors\":\"\"}") << "every turtle goes into a share";
}

TEST_F(Share, AnUnansweredUploadEndsAtItsTimeOut) {
  const int64_t transferWas = settings::ShareTransferTimeoutMs.load();
  // Puts the usual time-out back on each way out of the test, so the short one does not slow or
  // break later uploads.
  utils::ScopeExit restore([&] { settings::ShareTransferTimeoutMs = transferWas; });
  settings::ShareTransferTimeoutMs = 200;
  server.Hang();
  const auto start = std::chrono::steady_clock::now();
  auto link = Upload("ship", "fine");
  // Far below the usual time-out the upload would otherwise wait for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(transferWas) / 2);
  EXPECT_FALSE(link.has_value());
}

TEST_F(Share, SharevectorsPrintsTheLink) {
  server.Answer(200, R"({"key":"k1"})");
  EXPECT_EQ(Run("sharevectors"), "");
  // The link names port 9876 although the upload went to the local server's port: ShareUploadPort
  // has no say in the link.
  EXPECT_EQ(console.out, settings::ShareServiceBase.Get() + ":9876/?pict=k1");
  ASSERT_EQ(world->docs.size(), 1u);
  EXPECT_EQ(world->docs[0].Creator, "guest");
  EXPECT_TRUE(world->docs[0].Description.empty()) << "no user: no description";
  EXPECT_FALSE(settings::FauxGLCaptureInProgress.load());
}

TEST_F(Share, SharevectorsRefusesInItsOwnWords) {
  // A procedure body is part of what is shared.
  ASSERT_TRUE(StoreProcForTurtle(*d, "verire", "go", {}, {"print \"whore"}).has_value());
  // The primitive answers in capitals, where ShareVectors says "@Share failed (profanity)" for the
  // same cause.
  EXPECT_EQ(Run("sharevectors"), "error: SHARE FAILED (PROFANITY)");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace exports_test
}  // namespace gq::logo
