// The camera commands on the slot's own world: "verire" is the current turtle (anchor point
// [0 50 0]) and "snappy" the camera.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/settings/text.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

using testsupport::Recorded;
using testsupport::RecordedSince;
using testsupport::TrackLength;
using types::TurtleCommandType;
using types::Vec3;

// Adds two probes to the shared world driver: whether a render pass has caught up with a turtle's
// track, and where that turtle was last shown.
struct CameraWorld : testsupport::BufferWorldDriver<testsupport::VectorLayerConsole> {
  // Whether the turtle's last pass replayed every command it has.
  static bool Replayed(types::Turtle& t) {
    // Track and NextTrackIndex must be read under one hold of the turtle's lock, or a pass in
    // between could make them disagree.
    std::lock_guard lock(t.tm);
    return t.NextTrackIndex == static_cast<int64_t>(t.Track.size()) && t.Rendered;
  }
  static Vec3 ShownAt(types::Turtle& t) { return t.LastPose().Position; }
};

TEST(CameraCommands, OrbitsAndPullsRecordOneStepAndRenderIt) {
  struct Case {
    const char* line;
    TurtleCommandType kind;
    float f;
  };
  // Left and right, up and down, in and out share one kind per pair and differ in the sign of the
  // amount. The last two rows check that the short words olt and puo record the same steps as the
  // long ones.
  const Case cases[] = {
      {"orbitleft 10", types::TURTLE_OLR, -10}, {"orbitright 10", types::TURTLE_OLR, 10},
      {"orbitup 10", types::TURTLE_OUD, -10},   {"orbitdown 10", types::TURTLE_OUD, 10},
      {"pullin 5", types::TURTLE_PULL_IO, 5},   {"pullout 5", types::TURTLE_PULL_IO, -5},
      {"olt 2", types::TURTLE_OLR, -2},         {"puo 3", types::TURTLE_PULL_IO, -3},
  };
  // A new world for each row keeps the steps from adding up, so the shown position is compared
  // with an untouched turtle.
  for (const Case& c : cases) {
    CameraWorld w;
    auto verire = w.T("verire");
    const size_t before = TrackLength(*verire);
    const Vec3 shown = w.ShownAt(*verire);
    ASSERT_EQ(w.Run(c.line), "") << c.line;
    EXPECT_EQ(RecordedSince(*verire, before), (std::vector<Recorded>{{c.kind, c.f, 0, {}, {}}}))
        << c.line;
    EXPECT_TRUE(w.Replayed(*verire)) << c.line;
    EXPECT_NE(w.ShownAt(*verire), shown) << c.line;
  }
  // With a prefix the camera records the step instead.
  CameraWorld w;
  // Both track lengths are taken before the run: the camera's must grow by the two steps, the
  // current turtle's must stay as it was. The line also mixes the prefixes cam: and snappy:, which
  // reach the same turtle.
  const size_t before = TrackLength(*w.T("snappy"));
  const size_t mine = TrackLength(*w.T("verire"));
  ASSERT_EQ(w.Run("cam:orbitleft 10 snappy:pullin 4"), "");
  EXPECT_EQ(RecordedSince(*w.T("snappy"), before),
            (std::vector<Recorded>{{types::TURTLE_OLR, -10, 0, {}, {}},
                                   {types::TURTLE_PULL_IO, 4, 0, {}, {}}}));
  EXPECT_EQ(TrackLength(*w.T("verire")), mine);
}

TEST(CameraCommands, AStepTheJailRefusesRecordsNothingAndIsNoError) {
  CameraWorld w;
  auto verire = w.T("verire");
  // The turtle stands at the origin and its anchor is 50 away, so a jail of 5 to each side leaves
  // no room for a pull of 20 or a quarter orbit.
  verire->CreateJail(-5, -5, -5, 5, 5, 5);
  const size_t before = TrackLength(*verire);
  for (const char* line : {"pullin 20", "pullout 20", "orbitleft 90", "orbitup 90"})
    EXPECT_EQ(w.Run(line), "") << line;
  // The display coming up must not add to the track either, so the length is compared exactly.
  EXPECT_EQ(TrackLength(*verire), before);
  // Inside the jail the step goes through.
  EXPECT_EQ(w.Run("pullin 2"), "");
  EXPECT_EQ(TrackLength(*verire), before + 1);
}

TEST(CameraCommands, PullsAndOrbitDistancesStopAtTheAnchor) {
  CameraWorld w;
  struct Case {
    const char* line;
    Vec3 at;
  };
  // The rows run in one world and build on each other along the y axis, with the anchor at 50.
  // From 0, pullin 5 gives 5 and pullout 15 gives -10; distances of 20 and 80 give 50 - 20 = 30
  // and 50 - 80 = -30; pullin 200 has 80 to go and stops at 50.
  for (const Case& c : {Case{"pullin 5", {0, 5, 0}}, Case{"pullout 15", {0, -10, 0}},
                        Case{"setorbitdistance 20", {0, 30, 0}},
                        Case{"setorbitdistance 80", {0, -30, 0}}, Case{"pullin 200", {0, 50, 0}}}) {
    ASSERT_EQ(w.Run(c.line), "") << c.line;
    const Vec3 at = w.ShownAt(*w.T("verire"));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], c.at[i], 1e-3) << c.line << " axis " << i;
  }
  // The turtle now sits on its anchor, so the distance left is exactly 0.
  EXPECT_EQ(w.Run("print orbitdistance"), "0\r\n");
}

TEST(CameraCommands, ZoomAndViewPlanesReadBack) {
  CameraWorld w;
  auto verire = w.T("verire");
  const size_t before = TrackLength(*verire);
  ASSERT_EQ(w.Run("setzoom 150"), "");
  // The command takes percent and records a factor: 150 becomes 1.5, and the reporter turns it
  // back into 150.
  EXPECT_EQ(RecordedSince(*verire, before),
            (std::vector<Recorded>{{types::TURTLE_SET_ZOOM, 1.5f, 0, {}, {}}}));
  EXPECT_EQ(w.Run("print zoom"), "150\r\n");
  // Zoom belongs to a turtle: setting the camera's to 250 must leave the current turtle's at 150.
  ASSERT_EQ(w.Run("snappy:setzoom 250"), "");
  EXPECT_EQ(w.Run("print snappy:zoom"), "250\r\n");
  EXPECT_EQ(w.Run("print zoom"), "150\r\n");

  struct Case {
    const char* line;
    const char* fov;
    const char* near;
    const char* far;
  };
  // Values that would break the projection change nothing and are no error.
  const Case cases[] = {
      {"setviewfov 45 setviewnear 5 setviewfar 5000", "45", "5", "5000"},
      {"setviewnear 0", "45", "5", "5000"},
      {"setviewnear -1", "45", "5", "5000"},
      {"setviewfov 0", "45", "5", "5000"},
      {"setviewfov -10", "45", "5", "5000"},
      {"setviewfov 180", "45", "5", "5000"},
      {"setviewfar 5", "45", "5", "5000"},
      {"setviewfar 2", "45", "5", "5000"},
      {"setviewnear 5000", "45", "5", "5000"},
      {"setviewfov 179.5 setviewnear 4999 setviewfar 6000", "179.5", "4999", "6000"},
  };
  // The rows share one world. The first sets 45, 5 and 5000, and the refused rows after it must
  // still read those back. In the last row the order counts: near 4999 is accepted because far is
  // still 5000, and only then does far move to 6000.
  for (const Case& c : cases) {
    ASSERT_EQ(w.Run(c.line), "") << c.line;
    EXPECT_EQ(w.Run("print viewfov"), std::string(c.fov) + "\r\n") << c.line;
    EXPECT_EQ(w.Run("print viewnear"), std::string(c.near) + "\r\n") << c.line;
    EXPECT_EQ(w.Run("print viewfar"), std::string(c.far) + "\r\n") << c.line;
  }
}

TEST(CameraCommands, NonFiniteAmountsAreRefusedAndChangeNothing) {
  CameraWorld w;
  auto verire = w.T("verire");
  const size_t before = TrackLength(*verire);
  // 1e400 is already infinite as a double. 1e300 is finite as a double but not in single
  // precision, so it checks the narrower test on its own.
  for (const char* line : {"setzoom 1e400", "setviewfov 1e400", "setviewnear 1e400",
                           "setviewfar 1e400", "orbitleft 1e400", "orbitup -1e400", "pullin 1e400",
                           "setorbitdistance 1e400", "setviewpoint [1 1e400 3]",
                           "orv [[0 1 0] 1e400]", "orv [[0 1e400 0] 10]", "setzoom 1e300"}) {
    EXPECT_EQ(w.Run(line), "!I NEED A FINITE NUMBER") << line;
  }
  EXPECT_EQ(TrackLength(*verire), before);
  // These are the values the turtle had before the refused lines, read back to show that none of
  // them took effect.
  EXPECT_EQ(w.Run("print viewfov print viewnear print viewfar print viewpoint"),
            "60\r\n12\r\n30000\r\n0 0 -30\r\n");
}

TEST(CameraCommands, ViewPointAndOrbitVector) {
  CameraWorld w;
  auto verire = w.T("verire");
  ASSERT_EQ(w.Run("setviewpoint [1 2 3]"), "");
  EXPECT_EQ(w.Run("print viewpoint"), "1 2 3\r\n");
  struct Case {
    const char* line;
    const char* shown;
  };
  for (const Case& c : {Case{"setviewpoint [1 2]", "!I NEED A LIST [x,y,z]"},
                        Case{"setviewpoint 7", "!I NEED A LIST [x,y,z]"},
                        Case{"setviewpoint", "!setviewpoint needs point"},
                        Case{"orv [[0 0 0] 90]", "!vector has zero length"},
                        // "expect vector, number", shown with the usage line.
                        Case{"orv [[0 1 0] [90]]", "!orv needs [axis angle]"},
                        Case{"orv 90", "!orv needs [axis angle]"},
                        Case{"orv [[0 1] 90]", "!orv needs [axis angle]"},
                        Case{"orv [[0 1 0] 90 1]", "!orv needs [axis angle]"}}) {
    // Measured again for each row, so a failing line that records a step is caught on that line.
    const size_t before = TrackLength(*verire);
    EXPECT_EQ(w.Run(c.line), c.shown) << c.line;
    EXPECT_EQ(TrackLength(*verire), before) << c.line;
  }
  // Neither the malformed points nor the failed orbits may have moved the point set at the start.
  EXPECT_EQ(w.Run("print viewpoint"), "1 2 3\r\n");

  // The axis and angle may come as one list or as two inputs; both spellings must record the same
  // single step.
  for (const char* line : {"orv [[0 1 0] 90]", "orbitvector [0 1 0] 90"}) {
    const size_t before = TrackLength(*verire);
    ASSERT_EQ(w.Run(line), "") << line;
    EXPECT_EQ(RecordedSince(*verire, before),
              (std::vector<Recorded>{{types::TURTLE_ORBIT_CUSTOM, 90, 0, {0, 1, 0}, {}}}))
        << line;
    EXPECT_TRUE(w.Replayed(*verire)) << line;
  }
}

// The messages themselves, before the screen form adds the usage line.
TEST(CameraCommands, OrbitVectorInputErrors) {
  CameraWorld w;
  auto verire = w.T("verire");
  // Taking the handler from the command table skips the screen form, so the error arrives as the
  // handler made it.
  const auto& orv = w.d->CommandTable.at("orv")->Handler;
  for (const char* text : {"[[0 1 0] [90]]", "90", "[[0 1] 90]", "[[0 1 0] 90 1]"}) {
    auto parsed = Parse(*w.d, std::string("[") + text + "]");
    ASSERT_TRUE(parsed && (*parsed)->Size() == 1) << text;
    types::TokenList in;
    in.Push((*parsed)->Get(0));
    auto out = orv(*w.d, verire.get(), "orv", {}, in);
    ASSERT_FALSE(out) << text;
    EXPECT_EQ(out.error().Message, "expect vector, number") << text;
  }
}

TEST(CameraCommands, FollowIsForCameraTurtles) {
  CameraWorld w;
  struct Case {
    const char* line;
    const char* shown;
  };
  // The rows are one session and their order matters: each followp reads the state left by the
  // rows before it. A name in capitals finds the turtle too, and nofollow is no error when nothing
  // is followed or when the turtle is no camera.
  for (const Case& c :
       {Case{"follow \"verire", "!I AM NOT A CAMERA TURTLE"},
        Case{"snappy:follow [a]", "!I NEED A VALUE"},
        Case{"snappy:follow \"nobody", "!no such turtle"},
        Case{"print snappy:followp", "FALSE\r\n"}, Case{"snappy:follow \"VERIRE", ""},
        Case{"print snappy:followp", "TRUE\r\n"}, Case{"snappy:nofollow", ""},
        Case{"print snappy:followp", "FALSE\r\n"}, Case{"snappy:nofollow nofollow", ""},
        Case{"cam:fo \"verire", ""}, Case{"print cam:followp", "TRUE\r\n"}, Case{"cam:nfo", ""}}) {
    EXPECT_EQ(w.Run(c.line), c.shown) << c.line;
  }
  // The camera is published at once.
  auto snappy = w.T("snappy");
  // The followed turtle is moved away from the origin before the follow begins.
  ASSERT_EQ(w.Run("pu fd 100"), "");
  ASSERT_EQ(w.Run("snappy:follow \"verire"), "");
  EXPECT_TRUE(w.Replayed(*snappy));
  // Naming itself only ends the follow.
  ASSERT_EQ(w.Run("snappy:follow \"snappy"), "");
  EXPECT_EQ(w.Run("print snappy:followp"), "FALSE\r\n");
}

// Refused names come first, so that the camera is shown to stay with snappy before the role is
// really moved.
TEST(CameraCommands, SetViewMovesTheCameraRoleToALiveTurtle) {
  CameraWorld w;
  EXPECT_EQ(w.Run("setview \"nobody"), "!no such turtle");
  EXPECT_EQ(w.Run("print viewturtle"), "snappy\r\n");
  // A turtle marked for deletion is no turtle: the next purge would take the camera with it.
  w.buffer->GetTurtleOrCreate("joe")->Delete = true;
  EXPECT_EQ(w.Run("setview \"joe"), "!no such turtle");
  // Compared in the buffer itself, not just through the viewturtle reporter.
  EXPECT_EQ(w.buffer->GetCamera(), w.T("snappy"));

  auto verire = w.T("verire");
  ASSERT_EQ(w.Run("setview \"Verire"), "");
  EXPECT_EQ(w.Run("print viewturtle"), "verire\r\n");
  EXPECT_EQ(w.buffer->GetCamera(), verire);
  EXPECT_TRUE(w.Replayed(*verire));
  // The setting holds the turtle's own name in lower case, although the command was given
  // "Verire".
  EXPECT_EQ(settings::LogoMainCamera.Get(), "verire");
  EXPECT_EQ(w.Run("sv \"snappy"), "");
  EXPECT_EQ(w.Run("print viewturtle"), "snappy\r\n");
}

TEST(CameraCommands, CamControlSwitchesTheSlotsMouseCamera) {
  CameraWorld w;
  // The switch is read in the same line that sets it, so it must take effect at once.
  EXPECT_EQ(w.Run("nocamcontrol print camcontrolp"), "FALSE\r\n");
  EXPECT_EQ(w.Run("camcontrol print camcontrolp"), "TRUE\r\n");
}

// The view planes and the eye point are written while render passes on other threads read them.
TEST(CameraCommands, ViewSettingsAreWrittenUnderTheTurtlesLock) {
  CameraWorld w;
  auto snappy = w.T("snappy");
  std::atomic<bool> done{false};
  // The reader clears Rendered before each pass so that the camera does not count as already drawn
  // while the main thread changes its view.
  std::thread reader([&] {
    while (!done.load()) {
      snappy->Rendered = false;
      (void)w.buffer->Render();
    }
  });
  for (int i = 0; i < 40; ++i) {
    // The far value puts a 9 before n, so the planes stay in order all the way: near 30 with far
    // 930 at the start, near 69 with far 969 at the end.
    const std::string n = std::to_string(30 + i);
    ASSERT_EQ(w.Run("cam:setviewfov " + n + " cam:setviewnear " + n + " cam:setviewfar 9" + n +
                    " cam:setviewpoint [1 2 " + n + "]"),
              "");
  }
  // The flag must be set before the join, since the reader loops until it sees it.
  done = true;
  reader.join();
  // The last round has i = 39, so the angle is 30 + 39 = 69.
  EXPECT_EQ(w.Run("print cam:viewfov"), "69\r\n");
}

}  // namespace
}  // namespace gq::logo
