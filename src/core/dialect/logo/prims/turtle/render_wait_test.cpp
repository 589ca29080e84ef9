// Renders that wait across the statements of a walk, on slot 0's real world: every answer and
// every drawing is the one a render after each command gives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/turtle/render_wait.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

// A driver over the whole vocabulary on a fresh slot-0 world, its turtle "verire".
struct WorldDriver {
  std::shared_ptr<types::VectorBuffer> world = types::NewVectorBufferMapped(0, false);
  std::shared_ptr<testsupport::PrintingRegistry> registry =
      std::make_shared<testsupport::PrintingRegistry>();
  std::shared_ptr<types::FakePacingClock> clock = std::make_shared<types::FakePacingClock>();
  LogoDriverPtr d;

  WorldDriver() {
    registry->inner = LanguageRegistry();
    DriverServices s;
    s.Registry = registry;
    s.World = NewBufferTurtleWorld();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SetTurtle("verire");
    d->SleepAccumulator.clock = clock;
  }
  ~WorldDriver() { types::SetVBuffer(nullptr); }

  // What the lines print, "; "-separated, then "error: <message>" when they fail.
  std::string Run(const std::vector<std::string>& lines) {
    registry->out->clear();
    auto r = d->RunCommandLines(lines);
    std::string s;
    for (const auto& p : *registry->out) s += (s.empty() ? "" : "; ") + p;
    if (!r) s += (s.empty() ? "" : "; ") + ("error: " + r.error().Message);
    return s;
  }
  std::shared_ptr<types::Turtle> Verire() { return *world->GetTurtle("verire"); }
};

// The drawing of a turtle, vector by vector.
std::vector<std::string> Drawing(const types::Turtle& t) {
  std::vector<std::string> out;
  if (!t.vb) return out;
  for (const auto& v : t.vb->List) {
    std::string line;
    for (const auto& p : v->Points())
      line += std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + " ";
    out.push_back(line);
  }
  return out;
}

// What a run leaves of the turtle "verire".
struct Outcome {
  std::string shown;
  types::Vec3 position{}, view{};
  std::vector<std::string> drawing;
  size_t commands = 0;
  int64_t renders = 0;
};

Outcome RunOnFreshWorld(const std::vector<std::string>& lines) {
  WorldDriver d;
  Outcome o;
  o.shown = d.Run(lines);
  const auto t = d.Verire();
  o.position = t->LastOrientation.Position;
  o.view = t->LastOrientation.ViewDir;
  o.drawing = Drawing(*t);
  o.commands = t->Track.size();
  o.renders = t->RenderCount;
  return o;
}

// Each program runs once as it stands and once with a statement that reads the turtle after
// every motion, which renders what waits: the prints, the pose and the drawing agree.
TEST(WaitingRenders, AnswersAndDrawingsAreThoseOfARenderAfterEveryCommand) {
  struct Case {
    std::vector<std::string> lines, everyCommand;
    bool fewerPasses = true;
  };
  std::vector<Case> cases = {
      {{"repeat 90 [fd 1 rt 1] print pos print heading"},
       {"repeat 90 [fd 1 ignore pos rt 1 ignore pos] print pos print heading"}},
      {{"repeat 150 [fd 2 rt 0.01 * repcount] print position"},
       {"repeat 150 [fd 2 ignore pos rt 0.01 * repcount ignore pos] print position"}},
      {{"repeat 30 [bk 3 lt 7 up 2 fd 1 rr 3] print vectors print position"},
       {"repeat 30 [bk 3 ignore pos lt 7 ignore pos up 2 ignore pos fd 1 ignore pos rr 3 ignore "
        "pos] print vectors print position"}},
      {{"repeat 20 [fd sum 1 2 rt product 3 4] print pos"},
       {"repeat 20 [fd sum 1 2 ignore pos rt product 3 4 ignore pos] print pos"}},
      {{"make \"s 2 repeat 60 [fd :s rt :s * repcount] print pos"},
       {"make \"s 2 repeat 60 [fd :s ignore pos rt :s * repcount ignore pos] print pos"}},
      {{"repeat 40 [fd 1 rt 2] while heading < 200 [rt 10] print heading print pos"},
       {"repeat 40 [fd 1 ignore pos rt 2 ignore pos] while heading < 200 [rt 10 ignore pos] "
        "print heading print pos"}},
      // Motions of two turtles in one loop: each renders the other's wait first.
      {{"newturtle \"bob", "setturtle \"verire",
        "repeat 30 [rt 9 bob:rt 30 fd 2 bob:fd 10] print heading print pos setturtle \"bob "
        "print heading print pos"},
       {"newturtle \"bob", "setturtle \"verire",
        "repeat 30 [rt 9 ignore pos bob:rt 30 ignore pos fd 2 ignore pos bob:fd 10 ignore pos] "
        "print heading print pos setturtle \"bob print heading print pos"},
       false},
  };
  // A loop of more words than the classifications of words are remembered for: its renders
  // wait all the same.
  {
    std::string many, manyRendered;
    for (int i = 0; i < 300; ++i) {
      many += " rt 0";
      manyRendered += " rt 0 ignore pos";
    }
    cases.push_back({{"repeat 20 [fd 1" + many + " rt 1] print pos print heading"},
                     {"repeat 20 [fd 1 ignore pos" + manyRendered +
                      " rt 1 ignore pos] print pos print heading"}});
  }
  for (const auto& c : cases) {
    const Outcome waited = RunOnFreshWorld(c.lines);
    const Outcome rendered = RunOnFreshWorld(c.everyCommand);
    const std::string& name = c.lines.back();
    EXPECT_EQ(waited.shown, rendered.shown) << name;
    EXPECT_EQ(waited.shown.find("error"), std::string::npos) << waited.shown;
    EXPECT_EQ(waited.position, rendered.position) << name;
    EXPECT_EQ(waited.view, rendered.view) << name;
    EXPECT_EQ(waited.drawing, rendered.drawing) << name;
    EXPECT_EQ(waited.commands, rendered.commands) << name;
    EXPECT_GT(waited.commands, 40u) << name;
    // The renders did wait: far fewer passes than commands.
    if (c.fewerPasses) EXPECT_LT(waited.renders * 4, rendered.renders) << name;
  }
}

// Whatever reads the turtle right after a motion whose render waits reads it rendered.
TEST(WaitingRenders, EveryReaderSeesTheRenderedPose) {
  struct Case {
    std::vector<std::string> lines;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {{"rt 90 print heading"}, "90"},
      {{"repeat 3 [fd 5] print ypos"}, "15"},
      {{"rt 45 make \"h heading print :h"}, "45"},
      {{"repeat 4 [rt 5] print (list heading 0)"}, "20 0"},
      {{"rt 30", "print heading"}, "30"},
      // A failed statement ends its line; the next line reads what was drawn before it.
      {{"fd 10 rt 90 fd \"x", "print heading print ypos"}, "90; 10"},
      {{"fd 7 rt 90 catch \"error [fd \"x] print ypos print heading"}, "7; 90"},
      {{"repeat 2 [fd 4 rt 90] if heading = 180 [print ypos]"}, "4"},
      {{"rt 20 wait 0 print heading"}, "20"},
      {{"repeat 3 [rt 10] print run [heading]"}, "30"},
      // The test of a while loop, tested in place and by the run loop.
      {{"rt 10 while heading < 50 [rt 10] print heading"}, "50"},
      {{"rt 10 while run [heading < 50] [rt 10] print heading"}, "50"},
  };
  for (const auto& c : cases) {
    WorldDriver d;
    EXPECT_EQ(d.Run(c.lines), c.shown) << c.lines[0];
    // A run leaves nothing waiting: the window sees what was drawn.
    EXPECT_FALSE(types::RenderWaiting()) << c.lines[0];
    const auto t = d.Verire();
    EXPECT_TRUE(t->Rendered) << c.lines[0];
    EXPECT_EQ(t->NextTrackIndex, static_cast<int64_t>(t->Track.size())) << c.lines[0];
  }
}

// A waiting render holds at most kMaxWaitingCommands commands; a paced driver and a fenced
// turtle render every command.
TEST(WaitingRenders, TheBoundPacingAndFencesRenderAtOnce) {
  {
    WorldDriver d;
    EXPECT_EQ(d.Run({"repeat 640 [fd 1]"}), "");
    const auto t = d.Verire();
    EXPECT_GE(t->RenderCount, static_cast<int64_t>(640 / types::kMaxWaitingCommands));
    EXPECT_LE(t->RenderCount, static_cast<int64_t>(640 / types::kMaxWaitingCommands) + 4);
  }
  {
    WorldDriver d;
    d.d->SleepInterval = std::chrono::milliseconds(1);
    EXPECT_EQ(d.Run({"repeat 20 [fd 1 rt 1]"}), "");
    EXPECT_GE(d.Verire()->RenderCount, 40);
  }
  {
    WorldDriver d;
    EXPECT_EQ(d.Run({"fence repeat 20 [fd 1 rt 1]"}), "");
    EXPECT_GE(d.Verire()->RenderCount, 40);
  }
}

}  // namespace
}  // namespace gq::logo
