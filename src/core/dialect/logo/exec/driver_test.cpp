/*
 * Builds drivers in memory and checks the state they start with, share, copy and reset. Most tests
 * take a driver from the test helper, change it through its own methods or directly through its
 * shared records, then read the result back, often through a second driver. Procedures are told
 * apart by pointer, so a look-up passes only if it returns the very object that was stored.
 * Several tests depend on order: a look-up made before a change shows whether a later one still
 * gives the old answer.
 */
#include "core/dialect/logo/exec/driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/interfaces/testing/stub_interpretable.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;

// Puts a single command into the table, so that finding "fd" in a new driver shows that the
// registry handed over in the services was really run.
struct Prim : PrimitiveRegistry {
  void RegisterFuncs(LogoDriver&, logo::CommandTable& table) override {
    table.Set("fd", testsupport::SpecOf("fd", false));
  }
};

// A stamp names one content: every write takes a new one, a copy keeps it, and a table moved
// from does not keep the stamp of the records it lost.
TEST(CommandTable, StampChangesWithEveryWriteAndOnlyThen) {
  CommandTable a;
  const uint64_t empty = a.Stamp();
  a.Set("fd", testsupport::SpecOf("fd", false));
  const uint64_t one = a.Stamp();
  EXPECT_NE(one, empty);
  EXPECT_EQ(a.Stamp(), one);                     // reading leaves it
  a.Set("fd", testsupport::SpecOf("fd", true));  // same size, another record
  const uint64_t replaced = a.Stamp();
  EXPECT_NE(replaced, one);

  CommandTable copy = a;
  EXPECT_EQ(copy.Stamp(), replaced);
  copy.Set("bk", testsupport::SpecOf("bk", false));
  EXPECT_NE(copy.Stamp(), a.Stamp());

  // Move construction and, further down, move assignment must both carry the stamp along with the
  // records. The source ends up empty under a different stamp, so nobody comparing stamps can take
  // it for the full table.
  CommandTable moved = std::move(a);
  EXPECT_EQ(moved.Stamp(), replaced);
  EXPECT_TRUE(moved.contains("fd"));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_NE(a.Stamp(), replaced);
  a = std::move(moved);
  EXPECT_EQ(a.Stamp(), replaced);
  EXPECT_NE(moved.Stamp(), replaced);  // NOLINT(bugprone-use-after-move)
  // Here the stamp is the one moved back in, so the erase has to change it just as Set does.
  a.Erase("fd");
  EXPECT_NE(a.Stamp(), replaced);
  EXPECT_FALSE(a.contains("fd"));
}

TEST(LogoDriver, FreshDriverHasTheReservedTurtlesAndIdentity) {
  DriverServices services;
  services.Registry = std::make_shared<Prim>();
  TestDriver d(services);
  EXPECT_EQ(d->GetTurtle(), "verire");
  EXPECT_EQ(d->CoroutineId, "zizedo");
  EXPECT_EQ(d->StackSize(), 0);
  // A new driver already has a current scope although its stack size is 0. The assertion stops the
  // test before the next line would go through a null scope.
  ASSERT_TRUE(d->S);
  EXPECT_EQ(d->S->Turtle, "verire");
  EXPECT_EQ(d->Family->Procs->size(), 2u);
  EXPECT_TRUE(d->Family->Procs->contains("verire"));
  EXPECT_TRUE(d->Family->Procs->contains("snappy"));
  EXPECT_EQ(d->VirtualFunc.size(), 3u);
  EXPECT_TRUE(d->CommandTable.contains("fd"));
  EXPECT_TRUE(RE2::FullMatch(d->ID, "[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}"));
  TestDriver other;
  EXPECT_NE(d->ID, other->ID);
  EXPECT_EQ(d->APIWrite({1}).error().Message, "API not connected");
  EXPECT_EQ(d->APIRead().error().Message, "API not connected");
}

// A child holds its parent's family record itself, down every generation; what it inherits
// besides is a copy that it may change without touching the parent.
TEST(LogoDriver, InheritedDriversShareTheFamilyAndCopyTheRest) {
  TestDriver d;
  d->SetTurtle("snappy");
  d->SleepInterval = std::chrono::nanoseconds(700);
  d->SetWriter("pipe");
  // Set before the children are made, so that finding no open definition in the child shows they
  // were left out of the copy, not merely unset.
  d->Open.PendingProcName = "square";
  d->Open.PendingTriggerName = "onkey";
  auto child = NewLogoDriverInherit(d.d, false, false, nullptr);
  auto grandchild = NewLogoDriverInherit(child, false, false, nullptr);
  EXPECT_EQ(child->Family, d->Family);
  EXPECT_EQ(grandchild->Family, d->Family);
  EXPECT_NE(child->Stack, d->Stack);
  EXPECT_EQ(child->GetTurtle(), "snappy");
  EXPECT_EQ(child->SleepInterval, std::chrono::nanoseconds(700));
  EXPECT_EQ(child->GetWriter(), "pipe");
  // The open definitions are the console's, on the parent alone.
  EXPECT_FALSE(OpenProcOf(*child));
  EXPECT_FALSE(OpenTriggerOf(*child));

  // Added after both children exist: the grandchild can find it only in a shared store, not in a
  // copy taken at its creation. The upper-case name shows that look-ups ignore case.
  d->AddProc(testsupport::MakeProc(*d.d, "later", {}, {}));
  EXPECT_TRUE(grandchild->GetFuncTurtle("snappy", "LATER"));
  // Sharing works in the other direction too: what the child writes to the error record is read
  // through the parent.
  child->Family->Error->Proc = "seen";
  EXPECT_EQ(d->Family->Error->Proc, "seen");

  child->SleepInterval = std::chrono::nanoseconds(1);
  child->SetWriter("");
  child->SetTurtle("verire");
  child->HaltImmediate = true;
  EXPECT_EQ(d->SleepInterval, std::chrono::nanoseconds(700));
  EXPECT_EQ(d->GetWriter(), "pipe");
  EXPECT_EQ(d->GetTurtle(), "snappy");
  EXPECT_FALSE(d->HaltImmediate);

  // Unrelated drivers are families of their own.
  TestDriver other;
  EXPECT_NE(other->Family, d->Family);
  EXPECT_FALSE(other->GetFuncTurtle("snappy", "later"));
}

TEST(LogoDriver, ProcedureLookUpsSeeEveryChangeOfTheSharedStore) {
  TestDriver d;
  auto child = NewLogoDriverInherit(d.d, false, false, nullptr);
  // The miss comes first on purpose. A look-up that remembered it would go on finding nothing
  // after the procedure is added through the parent.
  EXPECT_FALSE(child->GetProcTurtle("verire", "sq"));
  auto first = testsupport::MakeProc(*d.d, "sq", {"n"}, {});
  d->AddProc(first);
  EXPECT_EQ(child->GetProcTurtle("verire", "sq"), first);
  EXPECT_EQ(child->GetProcTurtle("verire", "SQ"), first);
  // Redefined by the other driver of the family.
  auto second = testsupport::MakeProc(*d.d, "sq", {}, {});
  d->AddProc(second);
  EXPECT_EQ(child->GetProcTurtle("verire", "sq"), second);
  // Erased straight from the table, under the write lock.
  {
    // This edit goes around AddProc, so a look-up that learned of changes from AddProc alone would
    // still return the second procedure. The block releases the lock before the next look-up.
    std::unique_lock lock(*d->Family->procMutex);
    (*d->Family->Procs)["verire"]->erase("sq");
  }
  EXPECT_FALSE(child->GetProcTurtle("verire", "sq"));
  // Another turtle, and a bale, look in their own tables.
  auto libbys = testsupport::MakeProc(*d.d, "sq", {}, {});
  // The turtle is changed before AddProc, so the procedure goes under libby. A look-up for snappy
  // then falls back to it, while a turtle that does not exist gets nothing.
  libbys->Turtle = "libby";
  d->AddProc(libbys);
  EXPECT_EQ(child->GetProcTurtle("snappy", "sq"), libbys);
  EXPECT_FALSE(child->GetProcTurtle("nobody", "sq"));
  auto baled = testsupport::MakeProc(*d.d, "sq", {}, {});
  {
    std::unique_lock lock(*d->Family->procMutex);
    auto& table = (*d->Family->BaleProcs)["kit"];
    table = std::make_shared<types::ProcManager>();
    (*table)["sq"] = baled;
  }
  // The same turtle and name now give the bale's procedure, and clearing the bale brings libby's
  // back, so an answer found under one setting must not be reused under the other.
  child->Bale = "kit";
  EXPECT_EQ(child->GetProcTurtle("snappy", "sq"), baled);
  child->Bale.clear();
  EXPECT_EQ(child->GetProcTurtle("snappy", "sq"), libbys);
}

// Look-ups of more names than the kept ones hold, again and again, each after a redefinition.
TEST(LogoDriver, ProcedureLookUpsOfManyNamesFindEachOne) {
  TestDriver d;
  std::vector<types::LogoProcPtr> procs;
  for (int i = 0; i < 5000; ++i) {
    procs.push_back(testsupport::MakeProc(*d.d, "p" + std::to_string(i), {}, {}));
    d->AddProc(procs.back());
  }
  // The second pass asks for each name again after thousands of others, so an answer pushed out in
  // the meantime has to be found afresh.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 5000; ++i) {
      ASSERT_EQ(d->GetProcTurtle("verire", "p" + std::to_string(i)), procs[static_cast<size_t>(i)])
          << i;
    }
  }
  // Redefining one name must change its answer and leave its neighbour's alone. The names run from
  // p0 to p4999, so p5000 is the first that was never defined.
  auto again = testsupport::MakeProc(*d.d, "p7", {}, {});
  d->AddProc(again);
  EXPECT_EQ(d->GetProcTurtle("verire", "p7"), again);
  EXPECT_EQ(d->GetProcTurtle("verire", "p8"), procs[8]);
  EXPECT_FALSE(d->GetProcTurtle("verire", "p5000"));
}

// A procedure word names the turtle's own procedure, else libby's (both functions), else
// systemlib's; an empty entry of the turtle's own table ends the first search but not the second.
TEST(LogoDriver, NamedProceduresAreTheTurtlesOwnThenTheLibraries) {
  TestDriver d;
  const auto own = testsupport::MakeProc(*d.d, "own", {}, {});
  const auto lib = testsupport::MakeProc(*d.d, "lib", {}, {});
  const auto sys = testsupport::MakeProc(*d.d, "sys", {}, {});
  // The tables are written directly because the cases need null entries and a null table.
  auto& store = *d->Family->Procs;
  const auto table = [](std::initializer_list<std::pair<const std::string, types::LogoProcPtr>> e) {
    return std::make_shared<types::ProcManager>(e);
  };
  store["verire"] = table({{"a", own}, {"b", nullptr}});
  store["snappy"] = nullptr;
  store["libby"] = table({{"a", lib}, {"b", lib}, {"c", lib}, {"e", nullptr}});
  store["systemlib"] = table({{"d", sys}, {"e", sys}});
  struct Case {
    const char* turtle;
    const char* name;
    types::LogoProcPtr proc;
    bool func;
  };
  // "A" matches verire's own "a". "c" is missing there, so libby supplies it with Func true. "b"
  // is null there, which ends the first search: libby's is still found, but with Func false. "e"
  // is null in libby and comes from systemlib. Snappy's null table still reaches libby with Func
  // false, whereas Bob, with no entry in the store, gets nothing even though libby has "a".
  const Case cases[] = {
      {"verire", "A", own, true},  {"verire", "c", lib, true},   {"verire", "b", lib, false},
      {"verire", "d", sys, false}, {"verire", "e", sys, false},  {"verire", "zz", nullptr, false},
      {"snappy", "a", lib, false}, {"Bob", "a", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.turtle) + ":" + c.name);
    const auto found = d->FindNamedProc(c.turtle, c.name);
    EXPECT_EQ(found.Proc, c.proc);
    EXPECT_EQ(found.Func, c.func);
  }
}

TEST(LogoDriver, PoolResetsAReturnedDriver) {
  DriverPool pool(testsupport::SharedLexer(), {});
  auto first = pool.Get();
  ASSERT_TRUE(first);
  first->SetTurtle("other");
  first->CoroutineId = "abc";
  first->HaltImmediate = true;
  OpenProcDefinition(*first, {"square", "verire", {"n"}, {"fd :n"}});
  first->Open.PendingTriggerName = "onkey";
  first->Open.PendingTriggerStatements = {"fd 1"};
  // The pool holds just this driver, so the next Get must return the same object. Otherwise the
  // checks below would pass on a new driver without showing any reset.
  pool.Put(first);
  auto again = pool.Get();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->GetTurtle(), "verire");
  EXPECT_EQ(again->CoroutineId, "zizedo");
  EXPECT_FALSE(again->HaltImmediate);
  EXPECT_FALSE(OpenProcOf(*again));
  EXPECT_FALSE(OpenTriggerOf(*again));
  EXPECT_TRUE(again->Open.PendingTriggerStatements.empty());
}

// A pooled driver taken for a child leaves the family of its last parent for the new one's.
TEST(LogoDriver, PooledChildJoinsItsNewParentsFamily) {
  DriverPool pool(testsupport::SharedLexer(), {});
  TestDriver first, second;
  auto child = NewLogoDriverInherit(first.d, false, false, &pool);
  EXPECT_EQ(child->Family, first->Family);
  ASSERT_EQ(child->GetProcTurtle("verire", "sq"), nullptr);  // keeps a look-up of first's store
  pool.Put(child);
  // Only the second family gets "sq". The reused driver has already missed that name in the first
  // family, so finding it now shows that the old answer went with the old family.
  second->AddProc(testsupport::MakeProc(*second.d, "sq", {}, {}));
  auto reused = NewLogoDriverInherit(second.d, false, false, &pool);
  ASSERT_EQ(reused, child);
  EXPECT_EQ(reused->Family, second->Family);
  EXPECT_TRUE(reused->GetProcTurtle("verire", "sq"));
  EXPECT_FALSE(first->GetProcTurtle("verire", "sq"));
}

TEST(LogoDriver, RegistryFindsDriversById) {
  TestDriver d;
  RegisterDriver(d.d);
  auto [found, ok] = GetDriver(d->ID);
  EXPECT_TRUE(ok);
  EXPECT_EQ(found, d.d);
  DeregisterDriver(d.d);
  EXPECT_FALSE(GetDriver(d->ID).second);
}

TEST(LogoDriver, PositionalSleepEntriesAreKeptPerPosition) {
  TestDriver d;
  // Nothing runs between the two calls, so both stand at the same position: the first makes the
  // entry with the asked time as its target, the second returns that same entry.
  auto [first, existed] = d->GetPSA(std::chrono::milliseconds(2));
  EXPECT_FALSE(existed);
  EXPECT_EQ(first->Target, std::chrono::milliseconds(2));
  auto [second, again] = d->GetPSA(std::chrono::milliseconds(2));
  EXPECT_TRUE(again);
  EXPECT_EQ(first, second);
}

TEST(LogoDriver, TablesOfMissingTurtlesAreNoSuchTurtle) {
  TestDriver d;
  // An empty turtle name is accepted, even with a null callback, while an unknown name is an
  // error.
  EXPECT_TRUE(d->WithGlobals("", nullptr));
  EXPECT_EQ(d->WithGlobals("ghost", nullptr).error().Message, "no such turtle");
  EXPECT_EQ(d->WithProps("ghost", nullptr).error().Message, "no such turtle");
  // Counts only calls that receive a table, so a final 1 means the callback ran once with a
  // non-null one.
  int called = 0;
  EXPECT_TRUE(d->WithProps("snappy", [&](const types::LogoVarTablePtr& t) {
    called += t != nullptr;
    return Status{};
  }));
  EXPECT_EQ(called, 1);
}

TEST(LogoDriver, OutputGoesToTheConsoleAndTheTranscript) {
  struct Host : DriverHost {
    std::string transcript;
    // Appends instead of assigning, so text sent twice would show up as a longer transcript.
    void TsOut(LogoDriver&, const std::string& text) override { transcript += text; }
  };
  auto host = std::make_shared<Host>();
  DriverServices services;
  services.Host = host;
  TestDriver d(services);
  testsupport::CapturingConsole console;
  d->ent = &console;
  // The line ending must reach both the console and the transcript unchanged.
  d->PutStr("hi\r\n");
  EXPECT_EQ(console.out, "hi\r\n");
  EXPECT_EQ(host->transcript, "hi\r\n");
}

}  // namespace
}  // namespace gq::logo
