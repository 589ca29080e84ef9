/*
 * Drives bales through typed command lines and checks their members, output and bus messages. A
 * Baler fixture owns the driver, a console that can be written from several threads and a
 * subscriber that records errors, removals and updates. Starting a bale lets its members print
 * while the test goes on, so tests poll for lines or flags, and the answer of a line can be mixed
 * with members' output. Run empties the console first, so Printed counts only what came since the
 * latest Run.
 */
#include "core/dialect/logo/prims/agent/bale_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/bale.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

namespace sb = servicebus;
using utils::testing::HoldsFor;
using utils::testing::WaitUntil;

struct BaleConsole : interfaces::StubInterpretable {
  // Members print from worker threads while the test reads, so every access to out takes this
  // lock.
  std::mutex mu;
  std::string out;
  void PutStr(const std::string& text) override {
    std::lock_guard lock(mu);
    out += text;
  }
  // Splits at either line-end character and drops empty lines, so "\r\n" does not add a blank one.
  // Text not yet ended by a line end is left out: "5\r\nTR" gives just "5".
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu);
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
      if (c == '\r' || c == '\n') {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  void Clear() {
    std::lock_guard lock(mu);
    out.clear();
  }
};

struct Baler {
  testsupport::BufferWorldDriver<BaleConsole> w;
  std::shared_ptr<testsupport::RecordingSubscriber> bus =
      std::make_shared<testsupport::RecordingSubscriber>();
  Baler() {
    settings::SuppressHaltWarnings = false;
    // Installed before any line runs; the destructor takes it away again, since the setting is not
    // tied to this driver.
    SetWorkspaceServices(std::make_shared<ConcurrencyWorkspaceServices>());
    for (auto kind : {sb::GeneralError, sb::RemoveTurtle, sb::ClearTurtleTrack, sb::LogoUpdateAll})
      sb::Subscribe(0, kind, bus);
  }
  ~Baler() {
    // Routines are joined before the subscriber and the services go, because a running member may
    // still use both.
    StopAndJoinAllCoroutines(*w.d);
    sb::Unsubscribe(0, bus.get());
    SetWorkspaceServices(nullptr);
  }
  LogoDriver& d() { return *w.d; }
  // Joins the printed lines with a bar after each and adds the error last, so two prints give
  // "5|TRUE|". While a bale is running, the text may hold its members' lines too.
  std::string Run(const std::string& line, const std::string& as = "verire") {
    HaltImmediateOf(d()) = false;
    w.console.Clear();
    w.d->Reset();
    w.d->SetTurtle(as);
    auto r = w.d->RunCommandLines({line});
    std::string s;
    for (const auto& l : w.console.Lines()) s += l + "|";
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  void Define(const std::string& bale, const std::string& name, std::vector<std::string> lines) {
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(StoreProcForBale(d(), bale, name, {}, lines));
  }
  bool Exists(const std::string& name) { return w.buffer->GetTurtle(name).has_value(); }
  // Until the loop's clean-up is done.
  bool Ended(const std::string& bale) {
    // An unknown bale never counts as ended, so a misspelt name shows up as a timeout.
    return WaitUntil([&] {
      auto found = FindBaleExact(d(), bale);
      return found && !found->LoopActive.load();
    });
  }
  // Compares whole lines, so "4" does not match "1 4".
  size_t Printed(const std::string& line) {
    auto lines = w.console.Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

TEST(Bales, NewBaleFilesTemplatesAndNumbersMembers) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"Ants"), "");
  EXPECT_EQ(BaleOf(b.d()), "ants");
  EXPECT_EQ(b.bus->Of(sb::LogoUpdateAll).size(), 1u);
  // The templates are filed whole: no definition stays open (the prompt shows none).
  EXPECT_FALSE(OpenProcOf(b.d()));
  EXPECT_FALSE(OpenTriggerOf(b.d()));
  auto init = GetProcForBale(b.d(), "ants", "init");
  auto main = GetProcForBale(b.d(), "ants", "main");
  ASSERT_TRUE(init && main);
  EXPECT_EQ(init->RawDef.size(), 9u);
  EXPECT_EQ(init->RawDef.front(), "  ; Put bale turtle init code here.");
  EXPECT_EQ(init->RawDef[2], "  ; ");
  EXPECT_EQ(init->RawDef.back(), "  print {\"init turtle}");
  EXPECT_EQ(main->RawDef, (std::vector<std::string>{"  ; Put bale turtle main code here",
                                                    "  ; Any items OUTPUT from init should be ",
                                                    "  ; defined here as PRIVATE vars."}));
  // The second populate goes on from the first: 3 and then 2 members give the numbers 1 to 5, and
  // capital letters reach the same bale.
  ASSERT_EQ(b.Run("populate 3 \"ANTS"), "");
  ASSERT_EQ(b.Run("populate 2 \"ants"), "");
  for (const char* name : {".ants1", ".ants2", ".ants3", ".ants4", ".ants5"})
    EXPECT_TRUE(b.Exists(name)) << name;
  EXPECT_EQ(b.Run("print balecount \"ants print balep \"ants print balep \"Ants"), "5|TRUE|FALSE|");
  EXPECT_EQ(b.Run("print balename print baleindex", ".ants4"), "ants|4|");
  // verire is in no bale. Its empty balename prints a blank line, which Lines drops, so only the
  // index 0 remains.
  EXPECT_EQ(b.Run("print balename print baleindex"), "0|");
  // A procedure only the library turtle has is found for the bale too.
  ASSERT_TRUE(StoreProcForTurtle(b.d(), "libby", "helper", {}, {"output 1"}));
  EXPECT_TRUE(GetProcForBale(b.d(), "ants", "helper"));
}

TEST(Bales, PrimitiveErrors) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"ants"), "");
  struct Case {
    const char* line;
    const char* out;
  };
  // Spelling matters in the messages: startbale reports NoBale in lower case, balesyncp as typed.
  // An empty list prints a blank line, which the fixture drops, hence the empty answer for
  // balemembers.
  for (const Case& c : {
           Case{"newbale \"verire", "!name already in use"},
           Case{"newbale \"systemx", "!bale names beginning with system are reserved"},
           Case{"populate 1 \"nobale", "!no such bale nobale"},
           Case{"startbale \"NoBale 2", "!no such bale nobale"},
           Case{"depopulate \"nobale 1", "!no such bale nobale"},
           Case{"print baleactivep \"nobale", "!no such bale nobale"},
           Case{"print balesyncp \"NoBale", "!No such bale NoBale"},
           Case{"print balecount \"nobale", "0|"},
           Case{"print balemembers \"nobale", ""},
           Case{"print balep \"nobale", "FALSE|"},
           Case{"stopbale \"nobale pausebale \"nobale balesync \"nobale", ""},
           Case{"print bales", "ants|"},
       }) {
    EXPECT_EQ(b.Run(c.line), c.out) << c.line;
  }
  // The refused name must not have left a bale behind.
  EXPECT_FALSE(FindBaleExact(b.d(), "systemx"));
}

TEST(Bales, MembersRunInitOnceThenMainWithPrivateVariables) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"herd"), "");
  // The output list is read as name and value pairs that become the member's private variables, so
  // member 2 gets speed 2 and colour 5. The last name, odd, has no value and must do no harm.
  b.Define("herd", "init", {"output (list \"speed baleindex \"colour 5 \"odd)"});
  b.Define("herd", "main", {"print (list balename baleindex :speed :colour)"});
  // Capital letters: the loop finds the bale all the same.
  // The members print while these lines run: their lines are left out of each answer.
  auto ownLines = [](const std::string& out) {
    std::string kept;
    for (size_t at = 0; at < out.size();) {
      const size_t bar = out.find('|', at);
      const size_t end = bar == std::string::npos ? out.size() : bar + 1;
      if (out.compare(at, 5, "herd ") != 0) kept += out.substr(at, end - at);
      at = end;
    }
    return kept;
  };
  ASSERT_EQ(ownLines(b.Run("startbale \"Herd [3 2]")), "");
  // Two prints from each member show that main is run again in later passes, with the variables
  // from init still there.
  ASSERT_TRUE(WaitUntil([&] {
    return b.Printed("herd 1 1 5") >= 2 && b.Printed("herd 2 2 5") >= 2 &&
           b.Printed("herd 3 3 5") >= 2;
  }));
  EXPECT_EQ(ownLines(b.Run(
                "print baleactivep \"herd print baleindexp \"herd 2 print baleindexp \"herd 9")),
            "TRUE|TRUE|FALSE|");
  // stopbale returns once the last pass has ended (whose lines it may show): nothing of the bale
  // prints after it.
  (void)b.Run("stopbale \"herd");
  EXPECT_FALSE(FindBaleExact(b.d(), "herd")->Passing.load());
  const size_t printed = b.w.console.Lines().size();
  // The count must stay put for 50 ms, which gives a pass that wrongly continued time to print.
  EXPECT_TRUE(HoldsFor([&] { return b.w.console.Lines().size() == printed; },
                       std::chrono::milliseconds(50)));
  EXPECT_EQ(b.Run("print baleactivep \"herd"), "FALSE|");
  // stopbale waits for the pass but not for the clean-up, so the turtles are checked only after
  // the loop has ended.
  ASSERT_TRUE(b.Ended("herd"));
  for (const char* name : {".herd1", ".herd2", ".herd3"}) EXPECT_FALSE(b.Exists(name)) << name;
  auto removed = b.bus->Texts(sb::RemoveTurtle);
  // The order in which members are removed is not promised, so the names are sorted.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".herd1", ".herd2", ".herd3"}));
  // Their tracks are cleared on the window side and the render order lists them no more.
  auto cleared = b.bus->Texts(sb::ClearTurtleTrack);
  for (const char* name : {".herd1", ".herd2", ".herd3"}) {
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), name), 1) << name;
    const auto order = settings::TurtleOrder.Get();
    EXPECT_EQ(std::count(order.begin(), order.end(), name), 0) << name;
  }
  // Numbering starts at 1 again once the bale is empty.
  ASSERT_EQ(b.Run("populate 1 \"herd"), "");
  EXPECT_TRUE(b.Exists(".herd1"));
}

TEST(Bales, AFailingMemberLeavesAndTheOthersGoOn) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"flock"), "");
  b.Define("flock", "init", {"output []"});
  // Member 2 fails on an unknown word and member 3 rests, so 1 and 4 must carry on alone.
  b.Define("flock", "main",
           {"if baleindex = 2 [nosuchthing]", "if baleindex = 3 [rest]", "print baleindex"});
  ASSERT_EQ(b.Run("startbale \"flock 4"), "");
  // Three prints each from the survivors mean that passes continued after the other two had left.
  ASSERT_TRUE(WaitUntil([&] { return b.Printed("4") >= 3 && b.Printed("1") >= 3; }));
  EXPECT_FALSE(b.Exists(".flock2"));
  EXPECT_FALSE(b.Exists(".flock3"));
  const auto errors = b.bus->Texts(sb::GeneralError);
  ASSERT_EQ(errors.size(), 1u);  // the one that rested leaves quietly
  EXPECT_TRUE(errors[0].starts_with("#Error: i don't know how to nosuchthing")) << errors[0];
  EXPECT_TRUE(errors[0].ends_with("(in bale member flock/2)")) << errors[0];
  // The members go on printing their index while the line runs: its own answer is one line of
  // what it printed, the others are theirs.
  const std::string printed = b.Run("print balemembers \"flock");
  std::vector<std::string> lines;
  // Takes the text before each bar; anything after the last bar is not collected.
  for (size_t from = 0, bar; (bar = printed.find('|', from)) != std::string::npos; from = bar + 1) {
    lines.push_back(printed.substr(from, bar - from));
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "1 4"), 1) << printed;
  for (const auto& line : lines) {
    EXPECT_TRUE(line == "1 4" || line == "1" || line == "4") << printed;
  }
}

TEST(Bales, AModeOtherThanConsecutiveDropsEveryMember) {
  Baler b;
  // The mode is accepted here; it is refused only when the members are run.
  ASSERT_EQ(b.Run("newbale [odd concurrent]"), "");
  ASSERT_EQ(b.Run("startbale \"odd 2"), "");
  // One error for each of the two members, as each fails on its own.
  ASSERT_TRUE(WaitUntil([&] { return b.bus->Of(sb::GeneralError).size() == 2; }));
  for (const auto& text : b.bus->Texts(sb::GeneralError))
    EXPECT_NE(text.find("invalid bale execute method"), std::string::npos) << text;
  // Losing every member does not end the bale: it is empty but still active.
  EXPECT_EQ(b.Run("print balecount \"odd print baleactivep \"odd"), "0|TRUE|");
}

TEST(Bales, MembershipChanges) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"m populate 5 \"m suspendbalemember \"m 2"), "");
  EXPECT_EQ(b.Run("print balecount \"m"), "5|");  // suspended members are counted
  ASSERT_EQ(b.Run("depopulate \"m 2"), "");
  // Removal starts at the lowest number and passes over suspended members: from 1 to 5 with 2
  // suspended, taking two removes 1 and 3.
  EXPECT_EQ(b.Run("print balemembers \"m"), "2 4 5|");
  // A negative count and an unknown member change nothing and are not errors.
  ASSERT_EQ(b.Run("depopulate \"m -1 stopbalemember \"m 99 suspendbalemember \"m 99"), "");
  EXPECT_EQ(b.Run("print balemembers \"m"), "2 4 5|");
  ASSERT_EQ(b.Run("stopbalemember \"m 4"), "");
  EXPECT_FALSE(b.Exists(".m4"));
  // Asking for more than there are removes what can be removed: 5 goes, and the suspended 2 stays.
  ASSERT_EQ(b.Run("depopulate \"m 10"), "");
  EXPECT_EQ(b.Run("print balemembers \"m"), "2|");
  EXPECT_TRUE(b.Exists(".m2"));
  // Once resumed, member 2 can be removed like the others.
  ASSERT_EQ(b.Run("resumebalemember \"m 2 depopulate \"m 1"), "");
  EXPECT_EQ(b.Run("print balecount \"m"), "0|");
}

TEST(Bales, AMemberCallingItsOwnBaleNeverWaitsForThePass) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"self"), "");
  b.Define("self", "init", {"output []"});
  b.Define("self", "main",
           {"print (list \"active baleactivep \"self balepausedp \"self)",
            "if baleindex = 1 [populate 1 \"self pausebale \"self]",
            "print (list \"count balecount \"self)"});
  ASSERT_EQ(b.Run("startbale \"self [2 2]"), "");
  // The changes wait for the end of the pass; the pass then finds the bale paused.
  auto self = FindBaleExact(b.d(), "self");
  // Waits for the loop to have come to rest in its pause, so the counts below can no longer
  // change.
  ASSERT_TRUE(WaitUntil([&] { return self->Stopped.load(); }));
  // Both members print this once, so exactly one pass ran, and the pause asked for by member 1 was
  // not seen within it. These counts must come before the next Run, which empties the console.
  EXPECT_EQ(b.Printed("active TRUE FALSE"), 2u);
  EXPECT_EQ(b.Printed("active TRUE TRUE"), 0u);
  // Still 2, although member 1 had just asked for one more: inside a pass the member list is
  // fixed.
  EXPECT_EQ(b.Printed("count 2"), 2u);
  // The delayed changes have now been made: 2 members plus 1, and the bale is paused.
  EXPECT_EQ(b.Run("print balecount \"self print balepausedp \"self"), "3|TRUE|");
  ASSERT_EQ(b.Run("stopbale \"self"), "");
  EXPECT_TRUE(b.Ended("self"));
}

TEST(Bales, TheHaltStopsEveryBale) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"h"), "");
  b.Define("h", "init", {"output []"});
  // A step that never ends also means a pass that never ends, so nothing that waits for the pass
  // could stop this bale.
  b.Define("h", "main", {"forever [make \"x 1]"});
  // Suspended before the start: once the members' endless steps run, a change from the console
  // waits for the pass, which only the halt ends.
  ASSERT_EQ(b.Run("populate 3 \"h suspendbalemember \"h 3 startbale \"h 2"), "");
  ASSERT_TRUE(WaitUntil([&] { return b.Run("print baleactivep \"h") == "TRUE|"; }));
  // The members' steps never end by themselves: the halt ends them.
  HaltWorkspace(b.d());
  EXPECT_EQ(b.Run("print baleactivep \"h"), "FALSE|");
  // The halt settles only once the loop has cleaned up.
  EXPECT_FALSE(FindBaleExact(b.d(), "h")->LoopActive.load());
  EXPECT_FALSE(b.Exists(".h1"));
  EXPECT_TRUE(b.Exists(".h3"));  // a suspended member's turtle stays
}

TEST(Bales, ConsoleChangesWhileManyMembersRunOnFourWorkers) {
  Baler b;
  ASSERT_EQ(b.Run("newbale \"big"), "");
  b.Define("big", "init", {"output [n 0]"});
  b.Define("big", "main", {"make \"n :n + 1", "make \"total baleindex"});
  // 200 members on 4 workers, so the changes below arrive while passes are under way.
  ASSERT_EQ(b.Run("startbale \"big [200 4]"), "");
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(b.Run("populate 2 \"big"), "");
    ASSERT_EQ(b.Run("suspendbalemember \"big " + std::to_string(i)), "");
    // Suspends 1 to 20 and stops 101 to 120, so the two ranges never meet.
    ASSERT_EQ(b.Run("stopbalemember \"big " + std::to_string(100 + i)), "");
    ASSERT_EQ(b.Run(i % 2 ? "nobalesync \"big" : "balesync \"big"), "");
  }
  // 200 members, plus 20 times 2 added, less 20 stopped, make 220. The 20 suspended ones are still
  // counted.
  EXPECT_EQ(b.Run("print balecount \"big"), "220|");
  ASSERT_EQ(b.Run("stopbale \"big"), "");
  ASSERT_TRUE(b.Ended("big"));
  // Stopping the bale empties its list, the suspended members included.
  EXPECT_EQ(b.Run("print balecount \"big"), "0|");
}

// A member's recursion goes as deep as the main driver's: the deepest the scope bound allows
// returns, one level more fails the member with "stack exceeded".
TEST(BaleDepth, AMemberRecursesAsDeepAsTheScopeBoundAllows) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a million levels under the race checker take too long; the depth is no race";
#endif
  Baler b;
  ASSERT_EQ(b.Run("newbale \"deep"), "");
  // down n adds 1 on each return, so it outputs n after n + 1 nested calls: 1048573 takes 1048574
  // levels.
  ASSERT_TRUE(StoreProcForBale(b.d(), "deep", "down", {"n"},
                               {"if :n = 0 [output 0]", "output 1 + down :n - 1"}));
  b.Define("deep", "init", {"output []"});
  // The rest makes the member leave after one print, so the long recursion is not repeated in a
  // second pass.
  b.Define("deep", "main", {"print down 1048573", "rest"});
  ASSERT_EQ(b.Run("startbale \"deep 1"), "");
  // Over a million nested calls can outlast the usual polling time, hence the limit of five
  // minutes.
  ASSERT_TRUE(WaitUntil([&] { return b.Printed("1048573") == 1; }, std::chrono::minutes(5)));
  ASSERT_EQ(b.Run("stopbale \"deep"), "");
  ASSERT_TRUE(b.Ended("deep"));
  // Must be empty here also for the second half, which takes the first error it finds to be that
  // of the other bale.
  EXPECT_TRUE(b.bus->Texts(sb::GeneralError).empty());

  ASSERT_EQ(b.Run("newbale \"over"), "");
  ASSERT_TRUE(StoreProcForBale(b.d(), "over", "down", {"n"},
                               {"if :n = 0 [output 0]", "output 1 + down :n - 1"}));
  b.Define("over", "init", {"output []"});
  // One level more than above, which has to fail the member and not the whole process.
  b.Define("over", "main", {"print down 1048574"});
  ASSERT_EQ(b.Run("startbale \"over 1"), "");
  ASSERT_TRUE(
      WaitUntil([&] { return !b.bus->Texts(sb::GeneralError).empty(); }, std::chrono::minutes(5)));
  ASSERT_EQ(b.Run("stopbale \"over"), "");
  ASSERT_TRUE(b.Ended("over"));
  const auto errors = b.bus->Texts(sb::GeneralError);
  // Exactly one error: the member that failed is dropped and not run again.
  ASSERT_EQ(errors.size(), 1u);
  // Compared in lower case, so the capitals of the message do not matter.
  EXPECT_NE(types::LowerCase(errors[0]).find("stack exceeded"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace gq::logo
