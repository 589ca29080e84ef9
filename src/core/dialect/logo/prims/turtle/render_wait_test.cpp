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
#include "core/types/turtle/turtle_motion.h"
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

  // What the lines print, "; "-separated, then "error: <message>" when they fail. Lines that
  // define procedures run first, each on its own, so that the others split by their inputs.
  std::string Run(const std::vector<std::string>& given) {
    std::vector<std::string> lines;
    for (const auto& line : given) {
      if (!line.starts_with("define ")) {
        lines.push_back(line);
      } else if (auto defined = d->RunCommandLines({line}); !defined) {
        return "error: " + defined.error().Message;
      }
    }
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

// A line that defines the procedure name with the inputs (names without colons) and lines.
std::string Proc(const std::string& name, const std::string& inputs,
                 const std::vector<std::string>& lines) {
  std::string body;
  for (const auto& l : lines) body += " [" + l + "]";
  return "define \"" + name + " [[" + inputs + "]" + body + "]";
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
  // Calls of procedures whose statements move: a statement headed by a call leaves what waits
  // to the procedure's statements.
  {
    const std::vector<std::string> procs = {Proc("s1", "d", {"fd :d rt 1"}),
                                            Proc("s2", "d", {"bk :d lt 3"})};
    const std::vector<std::string> rendered = {
        Proc("s1", "d", {"fd :d ignore pos rt 1 ignore pos"}),
        Proc("s2", "d", {"bk :d ignore pos lt 3 ignore pos"})};
    const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
      lines.insert(lines.end(), more.begin(), more.end());
      return lines;
    };
    const std::vector<std::string> spin = {Proc("spin", "k", {"s1 :k", "s2 :k * 2", "s1 sum :k 1"}),
                                           "repeat 40 [spin 1] print pos print heading"};
    cases.push_back({with(procs, spin), with(rendered, spin)});
    // Recursion, output, stop and a caught error through the calls.
    const std::vector<std::string> more = {
        Proc("r", "n", {"s1 2", "if :n > 0 [r :n - 1]", "s2 1"}),
        Proc("g", "d", {"s1 :d", "output :d * 2"}),
        Proc("st", "d", {"s1 :d", "if :d > 3 [stop]", "s2 :d"}),
        Proc("bad", "d", {"s1 :d", "fd :d"}),
        "r 30 repeat 10 [s2 g 1] repeat 8 [st repcount] catch \"error [bad \"x] print pos print "
        "heading"};
    cases.push_back({with(procs, more), with(rendered, more), false});
  }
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
      // After calls whose statements moved: the reporters, a variable, a fence.
      {{Proc("s", "d", {"fd :d"}), Proc("t", "a", {"rt :a"}),
        "s 30 t 90 s 40 print heading print pos print towards [0 0]"},
       "90; 40 30; 233.130102354"},
      {{Proc("s", "d", {"fd :d"}), Proc("t", "a", {"rt :a"}), "t 90 s 40 make \"p pos print :p"},
       "40 0"},
      {{Proc("s", "d", {"fd :d"}), Proc("t", "a", {"t2 :a"}), Proc("t2", "a", {"rt :a"}),
        "repeat 3 [t 10 s 1] print heading"},
       "30"},
      {{Proc("s", "d", {"fd :d"}), "s 100 s 80 fence catch \"error [s 100] print ypos"}, "180"},
      // Refused only where the move starts from the rendered pose.
      {{Proc("s", "d", {"fd :d"}), "fence s 50 s 40 s 50 print ypos"},
       "error: TURTLE OUT OF BOUNDS"},
      {{Proc("s", "d", {"fd :d"}), "fence s 50 s 40 s 5 print ypos"}, "95"},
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

// A loop of calls renders once for many calls, not once for each: 20 procedures of one move and
// one turn, called 10 times each.
TEST(WaitingRenders, CallsInALoopRenderTogether) {
  WorldDriver d;
  std::vector<std::string> lines, spin;
  for (int i = 1; i <= 20; ++i) {
    lines.push_back(Proc("s" + std::to_string(i), "d", {"fd :d rt 1"}));
    spin.push_back("s" + std::to_string(i) + " :k");
  }
  lines.push_back(Proc("spin", "k", spin));
  lines.push_back("repeat 10 [spin 1] print heading");
  const size_t before = d.Verire()->Track.size();
  EXPECT_EQ(d.Run(lines), "200");
  const auto t = d.Verire();
  ASSERT_EQ(t->Track.size() - before, 400u);
  // The first pass of spin classifies its words as it goes, and renders at each call; every
  // later pass renders a bound's worth of commands at once, and once as its repeat's block ends.
  EXPECT_LE(t->RenderCount, 20 + 10 + 400 / static_cast<int64_t>(types::kMaxWaitingCommands) + 6);
  EXPECT_EQ(t->NextTrackIndex, static_cast<int64_t>(t->Track.size()));
}

// A paced or traced statement headed by a call renders what waits, as every paced or traced
// statement does; a traced procedure's line shows after what was drawn before it.
TEST(WaitingRenders, PacedAndTracedCallsRenderAtOnce) {
  const std::vector<std::string> procs = {Proc("s", "d", {"fd :d"}),
                                          Proc("spin", "", {"s 1", "s 1", "s 1"})};
  for (const std::string& how : {"paced", "traced", "plain"}) {
    WorldDriver d;
    if (how == "paced") d.d->SleepInterval = std::chrono::milliseconds(1);
    std::vector<std::string> lines = procs;
    if (how == "traced") lines.push_back("trace \"s");
    lines.push_back("repeat 10 [spin]");
    const size_t before = d.Verire()->Track.size();
    EXPECT_EQ(d.Run(lines).find("error"), std::string::npos) << how;
    const auto t = d.Verire();
    ASSERT_EQ(t->Track.size() - before, 30u) << how;
    if (how == "plain") {
      EXPECT_LT(t->RenderCount, 30) << how;
    } else {
      EXPECT_GE(t->RenderCount, 30) << how;
    }
  }
}

// At most kMaxWaitingCalls statements headed by a call pass while a render waits.
TEST(WaitingRenders, CallsWhileARenderWaitsAreBounded) {
  WorldDriver d;
  EXPECT_EQ(d.Run({"fd 1"}), "");
  const auto t = d.Verire();
  const int64_t before = t->RenderCount;
  types::ArmRenderWait(true);
  types::motion::RecordCommand(*t, types::TURTLE_FD, 1, 0);
  ASSERT_TRUE(types::LetRenderWait(*t));
  for (size_t i = 1; i < types::kMaxWaitingCalls; ++i) {
    types::HoldRenderWaitForCall();
    ASSERT_TRUE(types::RenderWaiting()) << i;
    EXPECT_FALSE(types::RenderWaitArmed());
  }
  EXPECT_EQ(t->RenderCount, before);
  types::HoldRenderWaitForCall();
  EXPECT_FALSE(types::RenderWaiting());
  EXPECT_EQ(t->RenderCount, before + 1);
  EXPECT_EQ(t->NextTrackIndex, static_cast<int64_t>(t->Track.size()));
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
