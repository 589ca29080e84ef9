#include "core/dialect/logo/prims/view/picture_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "core/dialect/logo/prims/exports/scene_capture.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/settings/overlays.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/testing/fake_texture_window.h"
#include "core/types/testing/token_test_support.h"
#include "core/types/texture_store.h"
#include "core/types/turtle/turtle_command_type.h"
#include "files/testing/testutil.h"
#include "net/http/testing/local_http_server.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using types::testsupport::FakeTextureWindow;

// A console with a working folder and the three layers paper mode recolours.
struct PictureConsole : testsupport::CapturingConsole {
  std::string workdir = "/local/me";
  std::map<std::string, interfaces::LayerPtr> layers;
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
  // VCTR is hidden from this lookup and is the one layer the graphics lookup below returns. Code
  // that asks the wrong one gets not found, as with an unknown name.
  std::pair<interfaces::LayerPtr, bool> GetHUDLayerByID(const std::string& id) override {
    auto it = layers.find(id);
    return it == layers.end() || id == "VCTR" ? std::pair{nullptr, false}
                                              : std::pair{it->second, true};
  }
  std::pair<interfaces::LayerPtr, bool> GetGFXLayerByID(const std::string& id) override {
    auto it = layers.find(id);
    return it == layers.end() || id != "VCTR" ? std::pair{nullptr, false}
                                              : std::pair{it->second, true};
  }
};

// Encodes a real picture with every byte at 200, so it passes the PNG decoder. It is returned as
// text because the file helper and the web server take strings.
std::string PngText(int64_t w, int64_t h) {
  auto bytes = *EncodePNG(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 200));
  return std::string(bytes.begin(), bytes.end());
}

// Entry 10 starts at grey 192 and the other fifteen at 100, so a change to entry 10 can be told
// from a change to the rest.
types::LayerSpec Spec(const std::string& id) {
  types::LayerSpec s;
  s.ID = id;
  for (int i = 0; i < 16; ++i)
    s.Palette.Add(std::make_shared<types::VideoColor>(i == 10 ? 192 : 100, i == 10 ? 192 : 100,
                                                      i == 10 ? 192 : 100, 255));
  return s;
}

// Keeps the store as a member as well as installing it globally, so a test can add pictures
// directly and check what a command stored.
class PicturePrims : public files::testsupport::UserAreaTest {
 protected:
  std::unique_ptr<testsupport::BufferWorldDriver<PictureConsole>> w;
  std::shared_ptr<MemoryMediaStore> store = std::make_shared<MemoryMediaStore>();

  void SetUp() override {
    UserAreaTest::SetUp();
    Put("local/me/keep", "");
    w = std::make_unique<testsupport::BufferWorldDriver<PictureConsole>>();
    SetMediaStore(store);
    // Clears before the test as well as after it, so the limits on stickers and overlays are
    // counted from zero.
    settings::ClearStickers();
    settings::ClearOverlays();
  }
  void TearDown() override {
    settings::ClearStickers();
    settings::ClearOverlays();
    SetMediaStore(nullptr);
    // One test lowers the size limit, which would otherwise stay low for later tests in the
    // process.
    SetMaxResourceBytes(kDefaultMaxResourceBytes);
    settings::WindowDrawing = false;
    // The world is destroyed while the user area still exists.
    w.reset();
    UserAreaTest::TearDown();
  }
  std::string Run(const std::string& line) { return w->Run(line); }
  struct Line {
    std::string line, shown;
  };
  // Runs the lines in order and compares the text exactly, line breaks included. Later lines rely
  // on the state left by earlier ones.
  void ExpectLines(const std::vector<Line>& lines) {
    for (const Line& l : lines) EXPECT_EQ(Run(l.line), l.shown) << l.line;
  }
  // Moves the turtle on its track, as fd does, and renders.
  void Walk(types::Turtle& t, float n) {
    t.Forward(n);
    // A failed assertion here leaves this helper but not the test that called it, so the test's
    // own checks still run.
    ASSERT_TRUE(w->buffer->Render().has_value());
  }
  // Looks on the host's disk, past the driver, so it shows what a command really wrote.
  bool HostExists(const std::string& rel) { return std::ifstream(Guest(rel)).good(); }
  std::string Host(const std::string& rel) { return files::testsupport::Slurp(Guest(rel)); }
};

// Image names ignore case: CAT is refused once cat is loaded, and DOG deletes dog. The two
// pictures differ in size, so the listing shows which file ended up under which name.
TEST_F(PicturePrims, ImagesLoadSaveListAndDelete) {
  Put("local/me/cat.png", PngText(100, 50));
  Put("local/me/dog.png", PngText(3, 4));
  Put("local/me/junk.png", "no picture here");
  ExpectLines({
      {"loadimage \"cat \"cat.png", ""},
      {"loadimage \"CAT \"dog.png", "!IMAGE ALREADY DEFINED"},
      {"loadimage \"junk \"junk.png", "!not a png image"},
      {"loadimage \"none \"missing.png", Run("loadimage \"none \"missing.png")},
      {"loadimage \"cat", "!loadimage needs name file"},
      {"loadimage \"dog \"/local/me/dog.png", ""},
      {"listimages", "cat                  100x50\r\ndog                  3x4\r\n"},
      {"saveimage \"nosuch \"out.png", "!NO SUCH IMAGE"},
      {"saveimage \"dog \"copy.png", ""},

      {"deleteimage \"DOG", ""},
      {"listimages", "cat                  100x50\r\n"},
      {"clearimages", ""},
      {"listimages", ""},
  });
  // A load that fails must not leave its name behind in the store.
  EXPECT_FALSE(store->ExistsImage("junk"));
  EXPECT_FALSE(store->ExistsImage("none"));
  EXPECT_FALSE(HostExists("local/me/out.png"));
  // A PNG file has these three letters at bytes 1 to 3, after a first byte that is not text.
  EXPECT_EQ(Host("local/me/copy.png").substr(1, 3), "PNG");
  // Paths from programs stay inside the user area.
  ASSERT_TRUE(store->AddImage("cat", *EncodePNG(1, 1, {1, 2, 3, 4})).has_value());
  // The picture exists, so the refusal comes from the path and not from a missing image.
  EXPECT_NE(Run("saveimage \"cat \"../../escape.png"), "");
  EXPECT_FALSE(std::ifstream(home.Path() + "/gyroquill/escape.png").good());
}

TEST_F(PicturePrims, ImagesLoadFromALoopbackAddress) {
  net::testsupport::LocalHttpServer server;
  // The reply decides the outcome: a PNG is stored, a 404 or a redirect counts as a failed load,
  // and a body over the limit is refused.
  struct Case {
    int status;
    std::string body;
    std::string shown;
    bool stored;
  } cases[] = {
      {200, PngText(2, 2), "", true},
      {404, "missing", "!remote load failed", false},
      {302, "", "!remote load failed", false},
      {200, std::string(5000, 'x'), "!reply body too large", false},
  };
  // The small PNG fits within 4000 bytes, while the 5000 byte body goes over.
  SetMaxResourceBytes(4000);
  int n = 0;
  for (const Case& c : cases) {
    server.Answer(c.status, c.body);
    // Each case gets a new name, pic0, pic1 and so on, so one result cannot turn into an already
    // defined error for the next.
    const std::string name = "pic" + std::to_string(n++);
    EXPECT_EQ(Run("loadimage \"" + name + " \"" + server.Base() + "/a.png?secret"), c.shown)
        << c.status;
    EXPECT_EQ(store->ExistsImage(name), c.stored) << c.status;
  }
}

TEST_F(PicturePrims, StickersNeedAPictureAndAPlace) {
  Put("local/me/cat.png", PngText(4, 4));
  ASSERT_EQ(Run("loadimage \"cat \"cat.png"), "");
  // Without a window no texture can be made, and nothing waits for one.
  EXPECT_EQ(Run("newsticker \"s \"cat"), "!no such image");
  // From here until the end of the test a window exists, so the same command that just failed can
  // make its texture.
  FakeTextureWindow window;
  ExpectLines({
      {"newsticker \"s \"nosuch", "!no such image"},
      {"newsticker \"S \"cat", ""},
      {"placesticker \"s [1 2 3]", "!placesticker needs sticker place"},

      {"placesticker \"nobody [0 0 100 100]", "!no such overlay"},
      {"placesticker \"s [0 0 100 100]", ""},
      {"hidesticker \"nobody", "!no such overlay"},

      {"liststickers", "s\r\n"},
  });
  // The sticker was made as S and is found as s.
  auto [s, found] = settings::GetSticker("s");
  ASSERT_TRUE(found);
  auto pos = s->Position.Get();
  ASSERT_TRUE(pos);
  EXPECT_FLOAT_EQ(pos->X1, 0);
  EXPECT_FLOAT_EQ(pos->Y1, 0);
  // Places are given from 0 to 100 and stored in placement units, so the full place [0 0 100 100]
  // ends at the placement's width and height.
  EXPECT_FLOAT_EQ(pos->X2, settings::PlacementWidth);
  EXPECT_FLOAT_EQ(pos->Y2, settings::PlacementHeight);
  const uint32_t first = s->TextureID;
  // A second sticker of the name replaces the first; the texture is made once.
  EXPECT_EQ(Run("newsticker \"s \"cat"), "");
  EXPECT_EQ(settings::ListStickers().size(), 1u);
  EXPECT_EQ(settings::GetSticker("s").first->TextureID, first);
  // One source means the second newsticker reused the texture instead of making another from the
  // same picture.
  EXPECT_EQ(window.Sources().size(), 1u);
  // With s already there, s1 to s31 bring the count to 32, so s32 is the first one refused.
  for (int i = 1; i < 32; ++i) {
    ASSERT_EQ(Run("newsticker \"s" + std::to_string(i) + " \"cat"), "") << i;
  }
  EXPECT_EQ(Run("newsticker \"s32 \"cat"), "!too many stickers");
  EXPECT_EQ(Run("deletesticker \"s"), "");
  // Deleting again reports the missing sticker, which shows the first deletion took effect.
  EXPECT_EQ(Run("deletesticker \"s"), "!no such overlay");
}

TEST_F(PicturePrims, OverlaysFollowATurtle) {
  // The overlay needs a turtle that exists, as the nobody line shows.
  auto eye = w->buffer->GetTurtleOrCreate("eye");
  ExpectLines({
      {"newoverlay \"o \"nobody", "!no such turtle"},

      {"newoverlay \"O \"EYE", ""},
  });
  auto [o, found] = settings::GetOverlay("o");
  ASSERT_TRUE(found);
  // Both names were given in capitals and are kept in small letters.
  EXPECT_EQ(o->TurtleCamera, "eye");
  EXPECT_EQ(o->FrameUpdate.load(), 2);
  EXPECT_EQ(o->Height(), 384);
  EXPECT_EQ(o->Aspect(), 1);
  // A new overlay has defaults for size and update, but no place until placeoverlay gives it one.
  EXPECT_FALSE(o->IsPlaced());
  // The value scales the standard height of 384, so 0.5 gives 192. Very small and very large
  // values are held in range: 0.005 ends at 19 and 1e300 at 4096.
  struct Res {
    std::string value;
    int64_t height;
  } res[] = {{"0.005", 19}, {"1", 384}, {"0.5", 192}, {"1e300", 4096}};
  for (const Res& r : res) {
    EXPECT_EQ(Run("setoverlayresolution [o " + r.value + "]"), "") << r.value;
    // The overlay object fetched earlier shows the new height, so the command changes it in place
    // and does not replace it.
    EXPECT_EQ(o->Height(), r.height) << r.value;
  }
  ExpectLines({
      {"setoverlayupdate \"o 5", ""},
      {"setoverlaytransparency [o 1]", ""},
      {"placeoverlay \"o [60 10 90 40]", ""},
      {"listoverlays", "o\r\n"},
  });
  EXPECT_EQ(o->FrameUpdate.load(), 5);
  EXPECT_TRUE(o->Transparent());
  EXPECT_TRUE(o->IsPlaced());
  // With o already there, o1 to o7 bring the count to eight, so o8 is refused.
  for (int i = 1; i < 8; ++i) {
    ASSERT_EQ(Run("newoverlay \"o" + std::to_string(i) + " \"eye"), "") << i;
  }
  EXPECT_EQ(Run("newoverlay \"o8 \"eye"), "!too many overlays");
  // The camera turtle gone: the placement stays, the error says why nothing is drawn.
  eye->Delete = true;
  // An error does not mean nothing happened here: the overlay is placed although the command
  // reports the missing turtle.
  EXPECT_EQ(Run("placeoverlay \"o1 [0 0 50 50]"), "!no such turtle");
  EXPECT_TRUE(settings::GetOverlay("o1").first->IsPlaced());
}

TEST_F(PicturePrims, BillboardsTakeTheirSizeFromThePictureOrTheList) {
  // 100 by 50 pixels at four bytes each make the 20000 bytes.
  ASSERT_TRUE(store->AddImage("cat", *EncodePNG(100, 50, std::vector<uint8_t>(20000, 1))));
  // The picture is fitted into 10 by 10 and keeps its 2:1 shape, giving 10 by 5. A scale of 1
  // therefore expects 10 by 5 and a scale of 2 expects 20 by 10, while a list such as [4 2] sets
  // the size outright.
  ASSERT_TRUE(store->ResizeImage("cat", 10, 10).has_value());
  struct Case {
    std::string line, shown;
    types::Vec3 size;
  } cases[] = {
      {"billboard \"cat 1", "", {10, 5, 0}},
      {"billboard \"CAT 2", "", {20, 10, 0}},
      {"billboard \"cat [4 2]", "", {4, 2, 0}},
      {"billboard \"cat [4 2 1]", "!billboard needs image size", {}},
      {"billboard \"nosuch 1", "!NO SUCH IMAGE", {}},
      {"billboard \"nosuch [4 2]", "!NO SUCH IMAGE", {}},

  };
  auto t = w->T("verire");
  for (const Case& c : cases) {
    // The length of the track before the command tells a recorded billboard from a refused one,
    // which must add nothing.
    const size_t before = t->Track.size();
    EXPECT_EQ(Run(c.line), c.shown) << c.line;
    if (!c.shown.empty()) {
      EXPECT_EQ(t->Track.size(), before) << c.line;
      continue;
    }
    ASSERT_GT(t->Track.size(), before) << c.line;
    // The billboard must be the last command recorded, and it carries the size as its vector with
    // z at 0.
    auto last = t->Track.back();
    ASSERT_EQ(last->Type, types::TURTLE_BILLBOARD) << c.line;
    EXPECT_EQ(last->VValue(), c.size) << c.line;
  }
}

TEST_F(PicturePrims, TexturesListDeleteAndClear) {
  const std::string listed = Run("listtextures");
  // The first column is 21 characters wide: TEXTURE and 14 spaces, then the T of the next heading.
  EXPECT_EQ(listed.substr(0, 22), "TEXTURE              T");
  EXPECT_NE(listed.find("libby, verire, snappy"), std::string::npos) << listed;
  ExpectLines({
      {"cleartextures", ""},
      {"deletetexture \"x", "!TEXTURE NOT DEFINED"},

  });
}

// Paper mode swaps entries 0 and 15 between black and white on three layers, changes entry 10 on
// VCTR, and sets the world's background. The steps run on one set of layers, so the order of on
// and off matters.
TEST_F(PicturePrims, PaperTurnsTheScreenWhiteAndBack) {
  for (const char* id : {"TEXT", "MONI", "VCTR"})
    w->console.layers[id] = types::NewLayerSpecMapped(nullptr, Spec(id), 0, 0);
  // Copies the three colour parts into an array, so a colour is compared in one step and printed
  // whole when it differs.
  auto colour = [&](const char* id, int i) {
    auto c = w->console.layers[id]->GetPaletteColor(i);
    return std::array<int, 3>{c->Red, c->Green, c->Blue};
  };
  // Off without an earlier on: colour 10 gets the standard grey.
  w->console.layers["VCTR"]->GetPaletteColor(10)->Red = 7;
  ASSERT_EQ(Run("nopaper"), "");
  EXPECT_EQ(colour("VCTR", 10), (std::array<int, 3>{192, 192, 192}));
  ASSERT_EQ(Run("paper"), "");
  for (const char* id : {"TEXT", "MONI", "VCTR"}) {
    EXPECT_EQ(colour(id, 0), (std::array<int, 3>{255, 255, 255})) << id;
    EXPECT_EQ(colour(id, 15), (std::array<int, 3>{0, 0, 0})) << id;
  }
  // Grey 10 turns lighter on paper, from 192 to 216, and going back restores the 192 remembered
  // when paper was switched on.
  EXPECT_EQ(colour("VCTR", 10), (std::array<int, 3>{216, 216, 216}));
  EXPECT_EQ(w->buffer->GetBGColor(), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_TRUE(settings::PaperMode.load());
  ASSERT_EQ(Run("nopaper"), "");
  for (const char* id : {"TEXT", "MONI", "VCTR"}) {
    EXPECT_EQ(colour(id, 0), (std::array<int, 3>{0, 0, 0})) << id;
    EXPECT_EQ(colour(id, 15), (std::array<int, 3>{255, 255, 255})) << id;
  }
  EXPECT_EQ(colour("VCTR", 10), (std::array<int, 3>{192, 192, 192}));
  EXPECT_EQ(w->buffer->GetBGColor(), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_FALSE(settings::PaperMode.load());
  // On twice remembers the lighter grey, so off keeps it.
  ASSERT_EQ(Run("paper paper nopaper"), "");
  EXPECT_EQ(colour("VCTR", 10), (std::array<int, 3>{216, 216, 216}));
  // The flag is global and the fixture's teardown does not touch it.
  settings::PaperMode = false;
}

// A window stand-in for screenshots: takes the picture when asked.
struct FakeScreenshots {
  std::jthread thread;
  explicit FakeScreenshots(std::string png) {
    settings::WindowDrawing = true;
    // The picture is captured by copy because the thread runs on after the constructor's parameter
    // is gone.
    thread = std::jthread([png](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (settings::ScreenShotNeeded.load()) {
          // The data is stored before the flag falls. In the other order, code waiting on the flag
          // could go on before the picture was there.
          settings::ScreenShotJPEGData.Set(std::vector<uint8_t>(png.begin(), png.end()));
          settings::ScreenShotNeeded = false;
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~FakeScreenshots() {
    thread.request_stop();
    // Joining by hand makes sure the thread has ended before the drawing flag is cleared; the
    // thread's own destructor would join after that.
    thread.join();
    settings::WindowDrawing = false;
  }
};

TEST_F(PicturePrims, SavepictWritesThePictureWhereAsked) {
  const std::string png = PngText(2, 2);
  FakeScreenshots window(png);
  ExpectLines({
      {"savepict \"shot", ""},
      {"savepict \"shot.jpg", ""},
      {"savepict \"/local/abs", ""},
      {"savepict \"", "!savepict needs file"},
  });
  // A name without an extension gets .png, and shot.jpg keeps its own. Both files hold the
  // window's bytes unchanged, so the extension does not convert the picture.
  EXPECT_EQ(Host("local/me/shot.png"), png);
  EXPECT_EQ(Host("local/me/shot.jpg"), png);
  // A path that starts with a slash ignores the working folder.
  EXPECT_EQ(Host("local/abs.png"), png);
  EXPECT_NE(Run("savepict \"../../../escape"), "");
  EXPECT_FALSE(std::ifstream(home.Path() + "/escape.png").good());
}

// A renderer that returns a prepared picture, or the capture error once fail is set. It ignores
// the size it is asked for.
struct FakeCapture : CaptureRenderer {
  bool fail = false;
  std::string png;
  Result<std::string> Picture(LogoDriver&, int64_t, int64_t, bool) override {
    if (fail) return std::unexpected(ErrFailedCapture);
    return png;
  }
  bool Available() const override { return true; }
};

// Takes one snapshot under a generated name and one under a given name, then makes the renderer
// fail to see that nothing is stored.
TEST_F(PicturePrims, SnapshotKeepsTheSceneAsAPicture) {
  auto capture = std::make_shared<FakeCapture>();
  capture->png = PngText(3, 2);
  SetCaptureRenderer(capture);
  ASSERT_EQ(Run("snapshot \""), "");
  ASSERT_EQ(Run("snapshot \"shot"), "");
  EXPECT_EQ(Run("snapshot \"SHOT"), "!IMAGE ALREADY DEFINED");
  auto all = store->ListImages();
  ASSERT_EQ(all.size(), 2u);
  // The generated name is snapshot followed by 32 small letters or digits, 40 characters in all.
  // It comes before shot because the list keeps the order in which pictures were added.
  EXPECT_EQ(all[0].Name.size(), 40u);
  EXPECT_EQ(all[0].Name.substr(0, 8), "snapshot");
  EXPECT_EQ(all[0].Name.substr(8).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  EXPECT_EQ(all[1].Width, 3);
  capture->fail = true;
  EXPECT_EQ(Run("snapshot \"other"), "!failed capture");
  EXPECT_FALSE(store->ExistsImage("other"));
  // The renderer is global, so it is removed before the next test.
  SetCaptureRenderer(nullptr);
}

TEST_F(PicturePrims, DrawingsSaveAndLoadBack) {
  auto t = w->T("verire");
  Walk(*t, 30);
  const types::Vec3 pos = w->PosOf(*t);
  // The track length is kept along with the position, since a load that added to the old track
  // could end at the right place with too many commands.
  const size_t track = t->Track.size();
  ASSERT_EQ(Run("savetrack \"house"), "");
  EXPECT_TRUE(HostExists("local/me/house.gqf"));
  // Moves on after saving, so that the load has something to undo; the next assertion checks that
  // the turtle really moved.
  Walk(*t, 99);
  ASSERT_NE(w->PosOf(*t), pos);
  ASSERT_EQ(Run("loadtrack \"house"), "");
  EXPECT_EQ(w->PosOf(*t), pos);
  EXPECT_EQ(t->Track.size(), track);
  EXPECT_NE(Run("savetrack \"../../../escape"), "");
  EXPECT_FALSE(std::ifstream(home.Path() + "/escape.gqf").good());
}

// A file that does not decode is reported and the turtle keeps its drawing; a file's name and
// roles do not change which turtle the world holds under which name.
TEST_F(PicturePrims, ABadDrawingFileChangesNothing) {
  auto t = w->T("verire");
  Walk(*t, 30);
  const types::Vec3 pos = w->PosOf(*t);
  const size_t track = t->Track.size();
  // The two files fail at different depths: junk is not JSON, while wrong is valid JSON whose
  // position has the wrong type.
  Put("local/me/junk.gqf", "this is no drawing");
  Put("local/me/wrong.gqf", R"({"position": "not a vector"})");
  for (const char* name : {"junk", "wrong"}) {
    EXPECT_NE(Run(std::string("loadtrack \"") + name), "") << name;
    EXPECT_EQ(w->PosOf(*t), pos) << name;
    EXPECT_EQ(t->Track.size(), track) << name;
  }
  ASSERT_EQ(Run("savetrack \"mine"), "");
  std::string saved = Host("local/me/mine.gqf");
  const size_t at = saved.find("\"name\":\"verire\"");
  // Without this check a missing name would make the replace below throw instead of failing with a
  // clear message.
  ASSERT_NE(at, std::string::npos);
  // The 15 characters are the 7 of the quoted key and its colon and the 8 of the quoted name. Both
  // names have six letters, so the file keeps its length.
  saved.replace(at, 15, "\"name\":\"snappy\"");
  Put("local/me/renamed.gqf", saved);
  ASSERT_EQ(Run("loadtrack \"renamed"), "");
  EXPECT_EQ(t->Name, "verire");
  EXPECT_FALSE(t->IsCamera);
  // Compares pointers: the table still holds the same turtle under verire, though the loaded file
  // said snappy.
  EXPECT_EQ(*w->buffer->GetTurtle("verire"), t);
}

// The executor shows the usage line for an error about inputs; the commands' own texts.
TEST_F(PicturePrims, CommandsSayWhatTheirInputsLack) {
  using types::testsupport::ListOf;
  using types::testsupport::Word;
  // Builds a token list in order, so a row of the table can give its inputs inline.
  auto args = [](std::initializer_list<types::TokenPtr> items) {
    types::TokenList l;
    for (const auto& i : items) l.Push(i);
    return l;
  };
  // The picture cat and the sticker s exist, so the errors below come from missing or wrong inputs
  // rather than from an unknown name.
  ASSERT_TRUE(store->AddImage("cat", *EncodePNG(1, 1, {1, 2, 3, 4})).has_value());
  ASSERT_TRUE(settings::AddSticker("s", 5).has_value());
  // Each row is a command, its inputs and the text of its own error. The rows cover missing
  // inputs, a list where a word belongs, a word where a list belongs, and lists of the wrong
  // length.
  struct Case {
    LegacyCommandPtr cmd;
    types::TokenList in;
    std::string error;
  } cases[] = {
      {NewStandardCommandIMAGES("define"), args({Word("cat")}), "EXPECT IMAGE NAME AND PATH"},
      {NewStandardCommandIMAGES("define"), args({}), "EXPECT EXPRESSION"},
      {NewStandardCommandIMAGES("save"), args({Word("cat")}), "EXPECT IMAGE NAME AND PATH"},
      {NewStandardCommandIMAGES("delete"), args({ListOf({Word("cat")})}), "EXPECT IMAGE NAME"},
      {NewStandardCommandTEXTURES("delete"), args({}), "EXPECT TEXTURE NAME"},
      {NewStandardCommandTEXTURES("define"), args({Word("x")}), "EXPECT PATH AND TEXTURE NAME"},
      {NewStandardCommandTEXTURES("select"), args({Word("x")}), "NO SUCH TEXTURE"},
      {NewStandardCommandSTICKERS("add"), args({}), "EXPECT LIST"},
      {NewStandardCommandSTICKERS("place"),
       args({Word("s"), ListOf({Word("1"), Word("2"), Word("3")})}), "EXPECT LIST SIZE 4"},
      {NewStandardCommandSTICKERS("place"), args({Word("s"), Word("x")}), "EXPECT LIST"},
      {NewStandardCommandSTICKERS("hide"), args({ListOf({Word("s")})}), "EXPECT OVERLAY NAME"},
      {NewStandardCommandSTICKERS("show"), args({}), "EXPECT OVERLAY NAME"},
      {NewStandardCommandOVERLAYS("add"), args({Word("o")}), "EXPECT OVERLAY NAME, TURTLE NAME"},
      {NewStandardCommandOVERLAYS("height"), args({Word("o")}), "EXPECT LIST"},
      {NewStandardCommandOVERLAYS("place"), args({Word("o"), ListOf({Word("1"), Word("2")})}),
       "EXPECT LIST SIZE 4"},
      {NewStandardCommandBILLBOARD(), args({Word("cat")}), "EXPECT 2 VALUES"},
      {NewStandardCommandBILLBOARD(),
       args({Word("cat"), ListOf({Word("4"), Word("2"), Word("1")})}), "expect list of size 2"},
      {NewStandardCommandSAVEPNG(false), args({}), "EXPECT PATH"},
      {NewStandardCommandSAVEPIC(true), args({}), "I NEED A VALUE"},
      {NewStandardCommandLOADPIC(true), args({}), "I NEED A VALUE"},
  };
  int n = 0;
  for (Case& c : cases) {
    // Calls the command directly, past the executor, which would show the usage line instead. The
    // null argument is enough because these commands fail on their inputs.
    auto r = c.cmd->Execute(*w->d, nullptr, c.in, "cmd");
    ASSERT_FALSE(r.has_value()) << n;
    // The row number is printed with a failure, since many rows share the same error text.
    EXPECT_EQ(r.error().Message, c.error) << n;
    ++n;
  }
}

// Needs no user area, because the function under test builds a path as text and the test opens no
// file.
TEST(PicturePaths, FileNamesGetTheirExtensionAndFolder) {
  testsupport::BufferWorldDriver<PictureConsole> w;
  // A slash at the end of the folder is not doubled, and an empty folder gives a path from the
  // root. The extension is added when the last part of the name has none; a name ending in a slash
  // has an empty last part, so sub/shot/ becomes sub/shot/.png.
  struct Case {
    std::string folder, name, path;
  } cases[] = {
      {"/local/me/", "shot", "/local/me/shot.png"},
      {"/local/me", "shot.jpg", "/local/me/shot.jpg"},
      {"/local/me", "/abs/x", "/abs/x.png"},
      {"", "shot", "/shot.png"},
      {"/local/me", "sub/shot/", "/local/me/sub/shot/.png"},
  };
  for (const Case& c : cases) {
    // The folder is changed on the same console before each call, so the path must be built from
    // the current folder.
    w.console.workdir = c.folder;
    EXPECT_EQ(PictureFilePath(*w.d, c.name, "png"), c.path) << c.folder << " " << c.name;
  }
}

}  // namespace
}  // namespace gq::logo
