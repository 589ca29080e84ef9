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

// Each line runs once as it stands and once with a statement that reads the turtle after every
// motion, which renders what waits: the prints, the pose and the drawing agree.
TEST(WaitingRenders, AnswersAndDrawingsAreThoseOfARenderAfterEveryCommand) {
  struct Case {
    std::string line, everyCommand;
  };
  const std::vector<Case> cases = {
      {"repeat 90 [fd 1 rt 1] print pos print heading",
       "repeat 90 [fd 1 ignore pos rt 1 ignore pos] print pos print heading"},
      {"repeat 150 [fd 2 rt 0.01 * repcount] print position",
       "repeat 150 [fd 2 ignore pos rt 0.01 * repcount ignore pos] print position"},
      {"repeat 30 [bk 3 lt 7 up 2 fd 1 rr 3] print vectors print position",
       "repeat 30 [bk 3 ignore pos lt 7 ignore pos up 2 ignore pos fd 1 ignore pos rr 3 ignore "
       "pos] print vectors print position"},
      {"repeat 20 [fd sum 1 2 rt product 3 4] print pos",
       "repeat 20 [fd sum 1 2 ignore pos rt product 3 4 ignore pos] print pos"},
      {"make \"s 2 repeat 60 [fd :s rt :s * repcount] print pos",
       "make \"s 2 repeat 60 [fd :s ignore pos rt :s * repcount ignore pos] print pos"},
  };
  for (const auto& c : cases) {
    WorldDriver waited, rendered;
    const std::string shown = waited.Run({c.line});
    EXPECT_EQ(shown, rendered.Run({c.everyCommand})) << c.line;
    EXPECT_EQ(shown.find("error"), std::string::npos) << shown;
    const auto a = waited.Verire(), b = rendered.Verire();
    EXPECT_EQ(a->LastOrientation.Position, b->LastOrientation.Position) << c.line;
    EXPECT_EQ(a->LastOrientation.ViewDir, b->LastOrientation.ViewDir) << c.line;
    EXPECT_EQ(Drawing(*a), Drawing(*b)) << c.line;
    EXPECT_EQ(a->Track.size(), b->Track.size()) << c.line;
    // The renders did wait: far fewer passes than commands.
    EXPECT_LT(a->RenderCount * 4, b->RenderCount) << c.line;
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
      {{"rt 10 while [heading < 50] [rt 10] print heading"}, "50"},
      {{"repeat 4 [rt 5] print (list heading 0)"}, "20 0"},
      {{"rt 30", "print heading"}, "30"},
      {{"fd 10 rt 90 fd \"x", "print heading print ypos"}, "error: fd doesn't like x as input"},
      {{"fd 7 rt 90 catch \"error [fd \"x] print ypos print heading"}, "7; 90"},
      {{"repeat 2 [fd 4 rt 90] if heading = 180 [print ypos]"}, "4"},
      {{"rt 20 wait 0 print heading"}, "20"},
  };
  for (const auto& c : cases) {
    WorldDriver d;
    const std::string shown = d.Run(c.lines);
    if (c.shown.starts_with("error: ")) {
      EXPECT_NE(shown.find("error"), std::string::npos) << c.lines[0] << ": " << shown;
    } else {
      EXPECT_EQ(shown, c.shown) << c.lines[0];
    }
    // A run leaves nothing waiting: the window sees what was drawn.
    EXPECT_FALSE(types::RenderWaiting()) << c.lines[0];
    const auto t = d.Verire();
    EXPECT_TRUE(t->Rendered) << c.lines[0];
    EXPECT_EQ(t->NextTrackIndex, static_cast<int64_t>(t->Track.size())) << c.lines[0];
  }
}

// A move of another turtle renders what waits first; a waiting render holds at most
// kMaxWaitingCommands commands; a paced driver and a fenced turtle render every command.
TEST(WaitingRenders, OtherTurtlesTheBoundPacingAndFencesRenderAtOnce) {
  {
    WorldDriver d;
    EXPECT_EQ(
        d.Run({"newturtle \"bob",
               "rt 90 ask \"verire [rt 45] fd 10 print heading ask \"verire [print heading]"}),
        "90; 45");
    EXPECT_TRUE((*d.world->GetTurtle("bob"))->Rendered);
    EXPECT_TRUE(d.Verire()->Rendered);
  }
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
