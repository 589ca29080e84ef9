// The workspace text: the writer's format, the reader's records and errors, and the comparison
// of two texts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/workspace_gen.h"
#include "core/dialect/logo/workspace/workspace_compare.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/settings/workspace.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "files/testing/testutil.h"
#include "files/users.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using Lines = std::vector<std::string>;

// Fixture with a user manager below the test's home directory, new trigger registries and a
// driver. No user is active until LogIn runs, so by default the text has no SETABOUT or CREATORS
// lines.
class WorkspaceText : public files::testsupport::UserAreaTest {
 protected:
  // Two tests also call this inside a loop to start a round afresh. It renews the registries and
  // the user manager but leaves the driver t as it is, so a test that needs an empty store must
  // replace t itself.
  void SetUp() override {
    UserAreaTest::SetUp();
    // The registries are reached through globals, so triggers of one test would otherwise show up
    // in the text of the next.
    SetTriggerRegistries(nullptr, nullptr);
    files::SetUSERS(files::NewUserManager(home.Path() + "/gyroquill"));
  }
  void TearDown() override {
    SetTriggerRegistries(nullptr, nullptr);
    files::SetUSERS(nullptr);
    UserAreaTest::TearDown();
  }
  // A failed ASSERT here marks the test as failed but returns from this helper alone; the caller
  // runs on.
  void LogIn(const std::string& name) {
    ASSERT_TRUE(files::USERS()->Add(name).has_value());
    ASSERT_TRUE(files::USERS()->Select(name).has_value());
  }
  // Returns the stored record itself, so a test can change it afterwards, as the buried case does.
  // On failure the result is null and the test is marked as failed.
  types::LogoProcPtr Store(const std::string& turtle, const std::string& name, const Lines& args,
                           const Lines& body) {
    auto p = StoreProcForTurtle(d(), turtle, name, args, body);
    EXPECT_TRUE(p.has_value()) << name << ": " << (p ? "" : p.error().Message);
    return p ? *p : nullptr;
  }
  TriggerPtr Trigger(const std::string& owner, const std::string& name, const std::string& kind,
                     const Lines& body) {
    // Kind, mode and argument list are the three words the writer prints after the name: name "f"
    // with kind "flag" comes out as "ON f flag queue []".
    auto made = CreateTrigger(d(), owner, name, {kind, "queue", "[]"}, body);
    EXPECT_FALSE(made.Err.has_value());
    TRIGGERS()->StoreTrigger(d(), made.Trigger);
    return made.Trigger;
  }
  LogoDriver& d() { return *t.d; }

  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    return s;
  }()};
};

// Fixes the layout line by line. The reserved turtles come first in their own order even when
// empty, then the others sorted, so bob follows libby. After the trigger's END stand two empty
// lines: one closes the trigger, one closes the turtle's section.
TEST_F(WorkspaceText, WritesTheSampleText) {
  LogIn("student1");
  Store("verire", "square", {":size"}, {"  repeat 4 [fd :size rt 90]"});
  Trigger("verire", "flag", "flag", {"  fd 20"});
  Store("bob", "hello", {}, {"  print [hi]"});
  const Lines want = {"SETABOUT |What I'm about...|",
                      "",
                      "CREATORS [student1]",
                      "",
                      "NEWTURTLE \"verire",
                      "",
                      "TO square :size",
                      "  repeat 4 [fd :size rt 90]",
                      "END",
                      "",
                      "ON flag flag queue []",
                      "  fd 20",
                      "END",
                      "",
                      "",
                      "NEWTURTLE \"snappy",
                      "",
                      "",
                      "NEWTURTLE \"libby",
                      "",
                      "",
                      "NEWTURTLE \"bob",
                      "",
                      "TO hello",
                      "  print [hi]",
                      "END",
                      ""};
  EXPECT_EQ(GetWorkspaceBody(d()), want);
}

TEST_F(WorkspaceText, WriterEdgeCases) {
  // One writer call: setup fills the driver, flags choose what is written, and want is the whole
  // text. Setups run later, inside the loop, so each one acts on that round's driver and user
  // manager.
  struct Case {
    std::string name;
    std::function<void()> setup;
    WorkspaceTextFlags flags;
    Lines want;
  };
  WorkspaceTextFlags varsOnly;
  varsOnly.Procs = false;
  varsOnly.Vars = true;
  varsOnly.Title = false;
  WorkspaceTextFlags hide;
  hide.Title = false;
  hide.HideSystem = true;
  WorkspaceTextFlags noTitle;
  noTitle.Title = false;
  // What three empty turtles give: three lines each, the heading, the empty line after it and the
  // one that closes the section. Cases that fill verire take this list from its fourth line on
  // (begin() + 3) and write verire's section themselves.
  const Lines reserved = {"NEWTURTLE \"verire", "", "", "NEWTURTLE \"snappy", "", "",
                          "NEWTURTLE \"libby",  "", ""};
  // Both lists are taken by value, so joining them leaves reserved unchanged for the following
  // cases.
  const auto with = [&](Lines head, Lines tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  std::vector<Case> cases = {
      {"empty, active user", [&] { LogIn("ann"); }, kSavedText,
       with({"SETABOUT |What I'm about...|", "", "CREATORS [ann]", ""}, reserved)},
      {"hidden and system turtles",
       [&] {
         // The names starting with "__" or "." stay out of the text whatever the flags; the two
         // system turtles stay in here because HideSystem is off.
         for (const char* t : {"__tmp", ".x", "system", "systemlib"}) Store(t, "p", {}, {"fd 1"});
       },
       noTitle,
       with(reserved, {"NEWTURTLE \"system", "", "TO p", "fd 1", "END", "", "NEWTURTLE \"systemlib",
                       "", "TO p", "fd 1", "END", ""})},
      {"system turtles hidden",
       [&] {
         // The same kind of turtles with HideSystem on: the match is by the prefix "system", so
         // systemlib goes as well.
         for (const char* t : {"system", "systemlib"}) Store(t, "p", {}, {"fd 1"});
       },
       hide, reserved},
      {"buried procedure and no inputs",
       [&] {
         // The flag is set on the stored record after storing. With flags.Buried left at its
         // default, b vanishes whole, without a BURY line, and a without inputs is headed "TO a"
         // with no trailing blank.
         Store("verire", "b", {}, {"fd 1"})->Buried = true;
         Store("verire", "a", {}, {"fd 2"});
       },
       noTitle,
       with({"NEWTURTLE \"verire", "", "TO a", "fd 2", "END", ""},
            Lines(reserved.begin() + 3, reserved.end()))},
      {"two trigger kinds",
       [&] {
         // The keyp trigger is stored first but written second, since the order comes from the
         // registry's list of kinds. Between them stand two empty lines: one ends the first
         // trigger, one separates the next block.
         Trigger("verire", "k", "keyp", {"fd 1"});
         Trigger("verire", "f", "flag", {"fd 2"});
       },
       noTitle,
       with({"NEWTURTLE \"verire", "", "ON f flag queue []", "fd 2", "END", "", "",
             "ON k keyp queue []", "fd 1", "END", "", ""},
            Lines(reserved.begin() + 3, reserved.end()))},
      {"procs off, vars on",
       [&] {
         // With procedures off, a and p must not appear, yet the bale still gets its heading and
         // two empty lines. Turtles without variables keep their plain three lines.
         Store("verire", "a", {}, {"fd 2"});
         ASSERT_TRUE(StoreProcForBale(d(), "flock", "p", {}, {"fd 1"}).has_value());
         d().SetVar("size", types::NewToken(types::TokenType::NUMBER, "10"), true);
       },
       varsOnly,
       with({"NEWTURTLE \"verire", "", "MAKE \"size 10", ""},
            with(Lines(reserved.begin() + 3, reserved.end()), {"NEWBALE \"flock", "", ""}))},
      {"no active user, title asked", [] {}, kSavedText, reserved},
  };
  for (auto& c : cases) {
    // The fixture has already built a driver for the first case, so the driver is replaced at the
    // end of each round and the rest is renewed here at the start.
    SetUp();
    c.setup();
    EXPECT_EQ(GetWorkspaceBody(d(), c.flags), c.want) << c.name;
    // The last case asks for the title with nobody logged in and expects no header lines at all,
    // so no active user may be left over.
    files::USERS()->ClearActive();
    t = testsupport::TestDriver{[] {
      DriverServices s;
      s.Collector = std::make_shared<testsupport::ArityCollector>();
      return s;
    }()};
  }
}

TEST_F(WorkspaceText, UpdateCreatorsAddsTheUserOnce) {
  // Nobody is logged in yet, so there is no record to change and the call has to fail instead of
  // making one.
  EXPECT_EQ(UpdateCreators(d()).error().Message, "no user selected");
  LogIn("ann");
  struct Case {
    std::string creators;  // Logo list, or empty for none
    std::string want;
  };
  // The four ways through the update: no list makes one with the user; a match that ignores case
  // keeps the spelling "ANN"; a missing user is added at the end; a leading quote is stripped
  // first, so "ann with its quote counts as present.
  for (const Case& c : std::vector<Case>{{"", "[ann]"},
                                         {"[ANN bob]", "[ANN bob]"},
                                         {"[bob cy]", "[bob cy ann]"},
                                         {"[\"ann]", "[ann]"}}) {
    auto user = files::USERS()->ActiveUser();
    // Parsing gives a token list whose first element is the bracketed list; that token becomes the
    // creators. Null stands for a user without any list.
    user->Creators = c.creators.empty() ? nullptr : (*d().Parse(c.creators))->Content[0];
    ASSERT_TRUE(UpdateCreators(d()).has_value());
    EXPECT_EQ(DumpObjectStruct(std::const_pointer_cast<types::Token>(user->Creators), false),
              c.want)
        << c.creators;
  }
}

// A description holding a line break or a bar is written so that the header line reads back.
TEST_F(WorkspaceText, HeaderDescriptionStaysOneLine) {
  LogIn("ann");
  files::USERS()->ActiveUser()->SpaceDescription =
      types::NewToken(types::TokenType::IDENTIFIER, "two\r\nlines | bar");
  const Lines text = GetWorkspaceBody(d());
  // The CR LF pair turns into one blank and the bar is dropped, which leaves the blanks on either
  // side of it: "lines | bar" becomes "lines  bar" with two.
  EXPECT_EQ(text[0], "SETABOUT |two lines  bar|");
  EXPECT_EQ(WorkspaceToProcs(d(), text).Description, "two lines  bar");
  // Writing works on a copy, so the user's own description keeps its line break and bar.
  EXPECT_EQ(files::USERS()->ActiveUser()->SpaceDescription->Content, "two\r\nlines | bar");
}

// Flattens a read result into one string, so that two reads compare in one check. A procedure
// gives owner/name#rank(inputs,body lines) and a trigger owner!name#rank, with the rank taken from
// its action: "bob/b#2(0,0) ".
std::string Dump(const WorkspaceRead& r) {
  std::string out;
  for (const auto& [owner, table] : r.Procs) {
    for (const auto& [name, p] : table) {
      out += owner + "/" + name + "#" + std::to_string(p->SortOrder) + "(" +
             std::to_string(p->Arguments.size()) + "," + std::to_string(p->RawDef.size()) + ") ";
    }
  }
  for (const auto& [owner, table] : r.Triggers) {
    for (const auto& [name, t] : table)
      out += owner + "!" + name + "#" + std::to_string(t->Action->SortOrder) + " ";
  }
  return out;
}

TEST_F(WorkspaceText, GeneratedWorkspacesRoundTrip) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // The driver lives on through all seeds, so the store may still hold procedures of earlier
    // rounds. That is why the count below is checked against a lower bound and not an exact
    // number.
    SetUp();
    testsupport::WorkspaceGen gen(seed);
    gen.Fill(d(), 25, {"verire", "libby", "bob", "systemx"}, {"flock"});
    Trigger("bob", "go", "keyp", gen.Body());
    // A bale's trigger belongs in the bale registry; stored through TRIGGERS() it would be missing
    // from the NEWBALE section.
    auto baleTrigger = CreateTrigger(d(), "flock", "tick", {"flag", "once", "[]"}, gen.Body());
    ASSERT_FALSE(baleTrigger.Err.has_value());
    BALETRIGGERS()->StoreTrigger(d(), baleTrigger.Trigger);
    const Lines first = GetWorkspaceBody(d());
    auto read = WorkspaceToProcs(d(), first);
    ASSERT_FALSE(read.Err.has_value()) << seed << ": " << read.Err->Message;
    size_t count = 0;
    for (const auto& [owner, table] : read.Procs) count += table.size();
    EXPECT_GE(count, 20u) << seed;
    for (const auto& [owner, table] : read.Procs) {
      for (const auto& [name, p] : table) {
        // GetProcTurtleOnly looks up turtles, so procedures read for a "bale:" owner are left out
        // of the identity check.
        const auto stored =
            owner.starts_with("bale:") ? nullptr : GetProcTurtleOnly(d(), owner, name);
        if (!stored) continue;
        // Compares pointers: reading an unchanged definition back must yield the stored record
        // itself, not an equal copy, and the flags must say that it is not new.
        EXPECT_EQ(p, stored) << seed << " " << name;
        EXPECT_FALSE(p->NewFlag);
        EXPECT_TRUE(p->PreExisting);
        EXPECT_EQ(p->Arguments, stored->Arguments);
        EXPECT_EQ(p->RawDef, stored->RawDef);
      }
    }
    // Ranks follow the text: 2, 3, 4 ... in every section.
    for (const auto& [owner, table] : read.Procs) {
      std::vector<int64_t> ranks;
      for (const auto& [name, p] : table) ranks.push_back(p->SortOrder);
      // Procedures and triggers of one owner share a single sequence, so their ranks are pooled
      // before sorting. An owner with two procedures and one trigger must give 2, 3, 4; a gap or a
      // repeated rank fails.
      for (const auto& [name, tr] : read.Triggers[owner]) ranks.push_back(tr->Action->SortOrder);
      std::sort(ranks.begin(), ranks.end());
      for (size_t i = 0; i < ranks.size(); ++i)
        EXPECT_EQ(ranks[i], static_cast<int64_t>(i + 2)) << owner;
    }
    // The records read into a fresh store write the same text again.
    testsupport::TestDriver fresh{[] {
      DriverServices s;
      s.Collector = std::make_shared<testsupport::ArityCollector>();
      return s;
    }()};
    // A fresh driver alone is not enough: the triggers stored above sit in the global registries,
    // so these are emptied before the second read.
    SetTriggerRegistries(nullptr, nullptr);
    auto again = WorkspaceToProcs(*fresh.d, first);
    ASSERT_FALSE(again.Err.has_value()) << again.Err->Message;
    for (const auto& [owner, table] : again.Procs) {
      for (const auto& [name, p] : table) {
        // The fresh store holds nothing to match, so here each procedure counts as new, the
        // reverse of the read above.
        EXPECT_TRUE(p->NewFlag);
        if (owner.starts_with("bale:")) {
          // The key loses its prefix of five characters, "bale:flock" giving "flock", and the
          // bale's table is made when its first procedure arrives.
          auto& table = (*fresh.d->Family->BaleProcs)[owner.substr(5)];
          if (!table) table = std::make_shared<types::ProcManager>();
          (*table)[types::LowerCase(name)] = p;
        } else {
          StoreProcForTurtlePB(*fresh.d, owner, name, p);
        }
      }
    }
    for (const auto& [owner, table] : again.Triggers) {
      for (const auto& [name, tr] : table)
        (owner.starts_with("bale:") ? BALETRIGGERS() : TRIGGERS())->StoreTrigger(*fresh.d, tr);
    }
    // Holds because the writer sorts by rank and the reader ranks by position, so the order
    // survives the trip. Nobody is logged in, so no header lines take part.
    EXPECT_EQ(GetWorkspaceBody(*fresh.d), first) << seed;
    EXPECT_TRUE(again.Triggers["bale:flock"].contains("tick")) << seed;
    // Read with every line still ending in CR, the text gives the same records.
    Lines crlf = first;
    for (auto& l : crlf) l += '\r';
    EXPECT_EQ(Dump(WorkspaceToProcs(d(), crlf)), Dump(read)) << seed;
    auto crRead = WorkspaceToProcs(d(), crlf);
    for (const auto& [owner, table] : crRead.Procs) {
      for (const auto& [name, p] : table) {
        if (!owner.starts_with("bale:") && GetProcTurtleOnly(d(), owner, name)) {
          // The CR must be gone before definitions are compared, or each stored procedure would
          // look changed and come back as new.
          EXPECT_FALSE(p->NewFlag) << name;
        }
      }
    }
  }
}

TEST_F(WorkspaceText, ReaderErrors) {
  // One text that must fail. The message and the details are checked apart, because their line
  // numbers need not agree.
  struct Case {
    Lines text;
    std::string error;
    int64_t line;
    std::string details;
  };
  const std::vector<Case> cases = {
      {{"to", "to b", "end"}, "unmatched end/to at line 1", 0, "previous proc not ended"},
      {{"to", "on x flag queue []"}, "unmatched end/on at line 1", 0, "previous proc not ended"},
      {{"newturtle \"a", "end"}, "unmatched end/to at line 1", 1, "unmatched end/to pair"},
      {{"to", "end"}, "unmatched end/to at line 1", 1, "unmatched end/to pair"},
      {{"", "to a", "fd 1"}, "unmatched end/to at line 2", 1, "unmatched end/to"},
      {{"to a", "end", "newturtle \"x", "make \"x 1"},
       "unexpected code outside proc def, at line: [make \"x 1] 3",
       3,
       "unexpected code outside proc def"},
      {{"on x flag", "fd 1", "end"}, "invalid trigger params", 0 - 1, "invalid trigger params"},
      {{"to a", "fd 1", "print [a", "end"},
       "proc 'a' has unbalanced brackets, near: print [a",
       0,
       "proc 'a' has unbalanced brackets, near: print [a"},
      {{"\v"},
       "unexpected code outside proc def, at line: [\v] 0",
       0,
       "unexpected code outside proc def"},
  };
  for (const auto& c : cases) {
    auto r = WorkspaceToProcs(d(), c.text);
    ASSERT_TRUE(r.Err.has_value()) << c.error;
    EXPECT_EQ(r.Err->Message, c.error);
    ASSERT_TRUE(r.Details.has_value());
    EXPECT_EQ(r.Details->Line, c.line) << c.error;
    EXPECT_EQ(r.Details->Message, c.details) << c.error;
    // A failed read must leave nothing behind: no description, an empty pre-scan table, and the
    // driver back on verire even where the text had moved on to another turtle with "newturtle".
    EXPECT_EQ(r.Description, "");
    EXPECT_TRUE(settings::PreScanProcs.Get().empty()) << c.error;
    EXPECT_EQ(d().GetTurtle(), "verire");
  }
}

TEST_F(WorkspaceText, ReaderKeysAndKeywords) {
  // An empty text is a valid workspace with nothing in it, not an error.
  auto empty = WorkspaceToProcs(d(), {});
  EXPECT_FALSE(empty.Err.has_value());
  EXPECT_TRUE(empty.Procs.empty() && empty.Triggers.empty() && empty.Description.empty());

  // Inside a definition only "end" ends it: body lines may begin with any keyword.
  auto r = WorkspaceToProcs(d(), {"To a :n",
                                  "  on flag flag queue []",
                                  "setabout |x|",
                                  "creators [q]",
                                  "newturtle \"x",
                                  "newbale \"y",
                                  "end ; done",
                                  "to b",
                                  "",
                                  "End",
                                  "newbale [flock concurrent]",
                                  "TO c",
                                  "END",
                                  "newbale [flock consecutive]",
                                  "to d",
                                  "end",
                                  "newbale \"\"herd",
                                  "to e",
                                  "end",
                                  "setabout |Hi there|"});
  ASSERT_FALSE(r.Err.has_value()) << r.Err->Message;
  ASSERT_TRUE(r.Procs["verire"].contains("a"));
  // The body runs up to the bare "End", in whatever case. "end ; done" has more on its line and so
  // stays in the body, along with the "to b" after it and the empty line.
  EXPECT_EQ(r.Procs["verire"]["a"]->RawDef,
            (Lines{"  on flag flag queue []", "setabout |x|", "creators [q]", "newturtle \"x",
                   "newbale \"y", "end ; done", "to b", ""}));
  // A concurrent bale's key carries a star, so the two flock sections stay apart: c lands under
  // "bale:*flock" and d under "bale:flock".
  EXPECT_TRUE(r.Procs["bale:*flock"].contains("c"));
  EXPECT_TRUE(r.Procs["bale:flock"].contains("d"));
  EXPECT_TRUE(r.Procs["bale:herd"].contains("e"));
  // The record holds the plain bale name; the "bale:" prefix belongs to the key of the result.
  // Both quotes before herd are gone.
  EXPECT_EQ(r.Procs["bale:herd"]["e"]->Turtle, "herd");
  // A SETABOUT counts wherever it stands outside a definition, here on the last line; the
  // "setabout |x|" inside a's body does not.
  EXPECT_EQ(r.Description, "Hi there");

  // Two sections of one turtle: the second's definitions.
  auto twice =
      WorkspaceToProcs(d(), {"newturtle \"bob", "to a", "end", "newturtle \"bob", "to b", "end"});
  // The second section replaces the first instead of adding to it: a is gone, and b has rank 2
  // because the ranks start over.
  EXPECT_EQ(Dump(twice), "bob/b#2(0,0) ");

  // The pre-scan holds the input counts while procedures are built, and is emptied afterwards.
  auto later = WorkspaceToProcs(d(), {"to first", "  second 1 2", "end", "to second :a :b", "end"});
  ASSERT_FALSE(later.Err.has_value());
  EXPECT_TRUE(settings::PreScanProcs.Get().empty());
}

TEST_F(WorkspaceText, ReadingAgainFindsStoredTriggers) {
  Trigger("verire", "f", "flag", {"fd 1"});
  const Lines text = GetWorkspaceBody(d());
  auto first = WorkspaceToProcs(d(), text);
  ASSERT_FALSE(first.Err.has_value());
  // The first read reports the trigger as new and as pre-existing at once. After that record is
  // stored, the same text must find it again, return the same pointer and clear NewFlag.
  auto t = first.Triggers["verire"]["f"];
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Action->NewFlag);
  EXPECT_TRUE(t->Action->PreExisting);
  TRIGGERS()->StoreTrigger(d(), t);
  auto second = WorkspaceToProcs(d(), text);
  EXPECT_EQ(second.Triggers["verire"]["f"], t);
  EXPECT_FALSE(t->Action->NewFlag);
}

TEST_F(WorkspaceText, ComparesTwoTexts) {
  // True means equal, and two empty lists are equal; a list that is just the beginning of the
  // other is not.
  EXPECT_TRUE(StringSliceCompare({}, {}));
  EXPECT_FALSE(StringSliceCompare({"a"}, {"a", "b"}));
  const Lines old = {"newturtle \"a",
                     "to p :x",
                     "fd 1",
                     "end",
                     "to q",
                     "end",
                     "on t flag queue []",
                     "fd 1",
                     "end",
                     "newturtle \"gone",
                     "to r",
                     "end"};
  // Out and Triggers may keep an entry for an owner without differences, so the loops check that
  // each table is empty instead of the maps themselves.
  auto self = CompareBuffers(d(), old, old);
  EXPECT_FALSE(self.Err.has_value());
  EXPECT_TRUE(self.RemTurtles.empty() && self.RemProcs.empty() && self.RemTriggers.empty());
  for (const auto& [owner, table] : self.Out) EXPECT_TRUE(table.empty()) << owner;
  for (const auto& [owner, table] : self.Triggers) EXPECT_TRUE(table.empty()) << owner;

  // Only the inputs of p change: p is reported.
  const Lines changed = {"newturtle \"a",   "to p :x :y", "fd 1", "end",
                         "newturtle \"new", "to s",       "end"};
  // The new text drops q, the trigger t and the whole turtle gone, gives p a second input and adds
  // a turtle. A turtle that disappears is reported by name in RemTurtles; what is missing from a
  // turtle that stays is listed under its owner.
  auto diff = CompareBuffers(d(), old, changed);
  EXPECT_EQ(diff.RemTurtles, Lines{"gone"});
  EXPECT_EQ(diff.RemProcs["a"], Lines{"q"});
  EXPECT_EQ(diff.RemTriggers["a"], Lines{"t"});
  ASSERT_TRUE(diff.Out["a"].contains("p"));
  EXPECT_EQ(diff.Out["a"]["p"]->Arguments, (Lines{":x", ":y"}));
  EXPECT_TRUE(diff.Out["new"].contains("s"));

  auto bad = CompareBuffers(d(), old, {"end"});
  ASSERT_TRUE(bad.Err.has_value());
  EXPECT_EQ(bad.Err->Message, "unmatched end/to at line 0");
  EXPECT_TRUE(bad.Out.empty());
}

// The pre-scan table is process-wide: a read waits while another holds the code-update lock.
TEST_F(WorkspaceText, ReadsHoldTheCodeUpdateLock) {
  std::atomic<bool> done{false};
  // Taken before the thread starts, so the reader cannot slip through first. The reader has a
  // driver of its own, which shows that the lock is shared by the process and not kept per driver.
  std::unique_lock hold(CodeUpdateMutex());
  std::jthread reader([&] {
    testsupport::TestDriver other;
    (void)WorkspaceToProcs(*other.d, {"to a", "end"});
    done = true;
  });
  EXPECT_TRUE(
      utils::testing::HoldsFor([&] { return !done.load(); }, std::chrono::milliseconds(50)));
  // Must come before the join: the reader waits for this lock, so joining first would block
  // forever.
  hold.unlock();
  reader.join();
  EXPECT_TRUE(done.load());
}

// Keeps what arrives on the bus in order of arrival: line lists together with their request type,
// and procedure details. Requests with another payload are acknowledged and dropped.
struct BusRecorder : servicebus::ServiceBusSubscriber {
  std::vector<std::pair<int, std::vector<std::string>>> texts;
  std::vector<servicebus::LogoProcDetails> procs;
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    if (const auto* lines = r.Payload.Get<std::vector<std::string>>())
      texts.push_back({r.Type, *lines});
    if (const auto* p = r.Payload.Get<servicebus::LogoProcDetails>()) procs.push_back(*p);
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
};

TEST_F(WorkspaceText, TheHostPublishesTheText) {
  auto rec = std::make_shared<BusRecorder>();
  for (auto kind :
       {servicebus::LogoUpdateAll, servicebus::LogoUpdateAllSave, servicebus::LogoUpdateProc}) {
    servicebus::Subscribe(0, kind, rec);
  }
  Store("verire", "a", {}, {"fd 1"});
  WorkspaceHost host;
  host.PublishWorkspace(d(), true);
  host.PublishWorkspace(d(), false);
  // With this flag set the third publish must send nothing, so three calls leave two texts. It is
  // a process-wide setting and is cleared again at once, before a failing check could leave it on
  // for other tests.
  settings::SuppressLogoUpdateAll = true;
  host.PublishWorkspace(d(), false);
  settings::SuppressLogoUpdateAll = false;
  host.PublishProc(d(), "a", "verire");
  for (auto kind :
       {servicebus::LogoUpdateAll, servicebus::LogoUpdateAllSave, servicebus::LogoUpdateProc}) {
    // Done before the first ASSERT, which would leave the function on failure and keep the
    // recorder subscribed for later tests.
    servicebus::UnsubscribeType(0, kind);
  }
  ASSERT_EQ(rec->texts.size(), 2u);
  EXPECT_EQ(rec->texts[0].first, servicebus::LogoUpdateAllSave);
  // The second argument of PublishWorkspace picks the message: true sends the saving kind, false
  // the plain one. The checks follow straight after the calls, so they rely on delivery being done
  // when a publish returns.
  EXPECT_EQ(rec->texts[1].first, servicebus::LogoUpdateAll);
  EXPECT_EQ(rec->texts[0].second, GetWorkspaceBody(d()));
  ASSERT_EQ(rec->procs.size(), 1u);
  EXPECT_EQ(rec->procs[0], (servicebus::LogoProcDetails{"a", "verire"}));
}

}  // namespace
}  // namespace gq::logo
