#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/testing/vocabulary_driver.h"

namespace gq::logo {
namespace {

using testsupport::DefineProc;

// A procedure to define: its name, inputs and lines.
struct ProcLines {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;
};

// A line and what the capturing driver gives for it.
struct LineWant {
  const char* line;
  const char* want;
};

// Each line gives its answer in two passes, the second taking what the first left.
template <class Driver, size_t N>
void ExpectEachTwice(Driver& c, const LineWant (&cases)[N]) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& k : cases) EXPECT_EQ(c.Run(k.line), k.want) << k.line << " pass " << pass;
  }
}

// Recursions deeper than the records the machine keeps between calls, each statement of a level
// taking its solving state and walk from the machine's spares in another way: a compiled call
// that outputs nothing (the form gives way to the walk), groups and several expressions walked
// around the call, a failure or a throw at the bottom (and a recursion after it), inputs held by
// value and as tokens, locals, a make of the call's output, a list built from the outputs, a
// second call once the first has output. Each runs twice, so that the second run takes
// the spares the first left.
TEST(CallMachineLevels, DeepRecursionsGiveTheSameAnswersHoweverTheirStatementsWait) {
  testsupport::VocabularyDriver c;
  const ProcLines procs[] = {
      {"nout", {"n"}, {"if :n = 0 [stop]", "output 1 + nout :n - 1"}},
      {"grp", {"n"}, {"if :n = 0 [output 0]", "output (1 + grp :n - 1)"}},
      {"grp2", {"n"}, {"if :n = 0 [output 0]", "output 1 + (grp2 :n - 1) * 1"}},
      {"sev", {"n"}, {"if :n = 0 [output 0]", "output (sum 1 sev :n - 1 0)"}},
      {"errs", {"n"}, {"if :n = 0 [output :missing]", "output 1 + errs :n - 1"}},
      {"half", {"n"}, {"if :n = 0 [output 0]", "output 0.5 + half :n - 1"}},
      {"loc",
       {"n"},
       {"local \"q", "make \"q :n * 2", "if :n = 0 [output :q]",
        "output :q - :q + 1 + loc :n - 1"}},
      {"late", {"n"}, {"if :n = 0 [output 0]", "make \"w late :n - 1", "output :w + 1"}},
      {"two", {"n", "k"}, {"if :n = 0 [output :k]", "output 1 + two :n - 1 :k * 1"}},
      {"lst", {"n"}, {"if :n = 0 [output []]", "output sentence lst :n - 1 :n"}},
      {"thr", {"n"}, {"if :n = 0 [throw \"deep]", "output 1 + thr :n - 1"}},
      {"dbl", {"n"}, {"if :n = 0 [output 0]", "output (dbl :n - 1) + (dbl 0) + 1"}},
      // The call is all of the output's input: each level's statement is abandoned as the call
      // takes its place, and that passes up through every level.
      {"tail", {"n", "acc"}, {"if :n = 0 [output :acc]", "output tail :n - 1 fput :n :acc"}},
      {"tailerr", {"n"}, {"if :n = 0 [output :missing]", "output tailerr :n - 1"}},
      {"tailthr", {"n"}, {"if :n = 0 [throw \"deep]", "output tailthr :n - 1"}},
  };
  for (const auto& p : procs) DefineProc(c.d(), p.name, p.args, p.lines);
  const LineWant cases[] = {
      {"make \"r nout 200", "!operation: + has a null operand"},
      {"make \"r grp 200", "200"},
      {"make \"r grp2 200", "200"},
      {"make \"r sev 200", "200"},
      {"make \"r errs 200", "!no such container :missing"},
      {"make \"r half 200", "100"},
      {"make \"r loc 200", "200"},
      {"make \"r late 200", "200"},
      {"make \"r two 200 010", "210"},
      {"make \"r two 200 1e3", "1200"},
      {"make \"r grp 3000", "3000"},
      {"make \"r count lst 3000", "3000"},
      {"make \"r first lst 3000", "1"},
      // Levels left by a throw or a failure, then a deep recursion on the same line.
      {"make \"r 0 catch \"deep [make \"r thr 200] make \"r :r + grp 300", "300"},
      {"catch \"error [make \"r errs 200] make \"r grp 300", "300"},
      {"make \"r dbl 300", "300"},
      {"make \"r (word count tail 2000 [] \"| first tail 2000 [] \"| last tail 2000 [])",
       "2000|1|2000"},
      {"make \"r tailerr 2000", "!no such container :missing"},
      {"make \"r 0 catch \"deep [make \"r tailthr 2000] make \"r :r + count tail 300 []", "300"},
      {"catch \"error [make \"r tailerr 2000] make \"r count tail 300 []", "300"},
  };
  ExpectEachTwice(c, cases);
}

// A procedure erased or redefined by its own run, at the bottom of a recursion, from a nested
// list, a catch or a make of a call's output: every level still running finishes its statements
// from the body it started with, and the next call finds what the store holds by then.
TEST(CallMachineLevels, ProceduresChangedWhileTheyRunFinishTheirOwnBodies) {
  const struct {
    ProcLines proc;
    const char* line;
    const char* want;
    const char* after;  // the same line once the run is over
  } cases[] = {
      {{"ge", {"n"}, {"if :n = 0 [erase \"ge output 0]", "output 1 + ge :n - 1"}},
       "make \"r ge 300",
       "300",
       "!i don't know how to ge"},
      {{"rd",
        {"n"},
        {"if :n = 0 [define \"rd [[n] [output 100]] output 0]", "output 1 + rd :n - 1"}},
       "make \"r rd 300",
       "300",
       "100"},
      {{"ce",
        {"n"},
        {"catch \"x [if :n = 0 [erase \"ce throw \"x]]", "if :n = 0 [output 0]",
         "output 1 + ce :n - 1"}},
       "make \"r ce 300",
       "300",
       "!i don't know how to ce"},
      {{"rp",
        {"n"},
        {"repeat 1 [if :n = 0 [erase \"rp]]", "if :n = 0 [output 0]", "output 1 + rp :n - 1"}},
       "make \"r rp 300",
       "300",
       "!i don't know how to rp"},
      {{"mk",
        {"n"},
        {"if :n = 0 [output 0]", "make \"v 1 + mk :n - 1", "if :n = 2 [erase \"mk]", "output :v"}},
       "make \"r mk 300",
       "300",
       "!i don't know how to mk"},
      {{"st", {"n"}, {"if :n = 0 [erase \"st stop]", "(st :n - 1)", "make \"r :r * 10 + :n"}},
       "make \"r 0 st 3",
       "123",
       "!i don't know how to st"},
  };
  for (const auto& k : cases) {
    testsupport::VocabularyDriver c;
    for (int pass = 0; pass < 2; ++pass) {
      DefineProc(c.d(), k.proc.name, k.proc.args, k.proc.lines);
      EXPECT_EQ(c.Run(k.line), k.want) << k.line << " pass " << pass;
      EXPECT_EQ(c.Run(k.line), k.after) << k.line << " pass " << pass;
    }
  }
}

// Statuses of several levels share one spare record for their errors: each gives back exactly the
// error it was given (its text and identity), a success put over an error leaves none, and a
// record given back and taken again holds nothing of the error before.
TEST(CallMachineLevels, StatusesGiveBackTheErrorEachWasGiven) {
  static const char identity = 0;
  const auto fail = [](const char* text, const void* id = nullptr) -> Status {
    return std::unexpected(gq::Error{text, id});
  };
  MachineStatus a;
  MachineStatus b;
  EXPECT_TRUE(a.Ok());
  EXPECT_TRUE(a.Take().has_value());

  a.Put(fail("first failure, long enough for the heap", &identity));
  b.Put(fail("second"));
  EXPECT_FALSE(a.Ok());
  Status took = a.Take();
  EXPECT_TRUE(a.Ok());
  ASSERT_FALSE(took.has_value());
  EXPECT_EQ(took.error(), (gq::Error{"first failure, long enough for the heap", &identity}));
  // a's record is the spare now: c takes it, with none of a's error left in it.
  MachineStatus c;
  c.Put(fail("third"));
  const struct {
    MachineStatus* st;
    gq::Error want;
  } held[] = {{&b, {"second", nullptr}}, {&c, {"third", nullptr}}};
  for (const auto& h : held) {
    Status s = h.st->Take();
    ASSERT_FALSE(s.has_value()) << h.want.Message;
    EXPECT_EQ(s.error(), h.want);
    EXPECT_TRUE(h.st->Take().has_value()) << h.want.Message;
  }

  // A success over an error that was never taken, and an error over an error.
  a.Put(fail("dropped", &identity));
  a.Put(Status{});
  EXPECT_TRUE(a.Ok());
  EXPECT_TRUE(a.Take().has_value());
  a.Put(fail("older", &identity));
  a.Put(fail("newer"));
  took = a.Take();
  ASSERT_FALSE(took.has_value());
  EXPECT_EQ(took.error(), (gq::Error{"newer", nullptr}));
}

// The machine's levels lie in chunks that double in size, the large ones mapped on their own: a
// recursion through many chunks (past each chunk's first and last level, into mapped ones) gives
// the answers a shallow one gives, on the way down and back up, and so does one after the chunks
// past the first few went back, and one that fails at its bottom.
TEST(CallMachineLevels, RecursionsThroughManyChunksOfLevels) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "down", {"n"}, {"if :n = 0 [output []]", "output fput :n down :n - 1"});
  DefineProc(c.d(), "deep", {"n"}, {"if :n = 0 [output :missing]", "output 1 + deep :n - 1"});
  const LineWant cases[] = {
      {"make \"l down 20000 make \"r (word count :l \"| first :l \"| last :l)", "20000|20000|1"},
      // Depths about the last levels of chunks and the first of the next.
      {"make \"r count down 95", "95"},
      {"make \"r count down 96", "96"},
      {"make \"r count down 97", "97"},
      {"make \"r item 16321 down 16352", "32"},
      {"make \"r item 16322 down 16353", "32"},
      {"make \"r 0 catch \"error [make \"r deep 17000] make \"r count down 300", "300"},
  };
  ExpectEachTwice(c, cases);
}

// A statement run again is run by the form its memo keeps, without the solving the first run took:
// each line runs its procedure's statements several times, and every pass gives the answer, the
// failure or the way out of the body that the first gave. Outputs and stops from blocks inside
// the body, a value a statement leaves unused, a failure (and one that catch takes), calls the
// kept form makes, and a procedure defined again between runs.
TEST(CallMachineLevels, StatementsRunAgainByTheirKeptFormsGiveTheFirstRunsAnswers) {
  testsupport::VocabularyDriver c;
  const ProcLines procs[] = {
      {"acc", {"n"}, {"make \"s 0", "repeat :n [make \"s :s + repcount]", "output :s"}},
      {"find",
       {"l"},
       {"repeat count :l [if (item repcount :l) = \"x [output repcount]]", "output 0"}},
      {"cnt", {}, {"make \"i 0", "while [\"true] [make \"i :i + 1 if :i = 5 [stop]]"}},
      {"lefty", {}, {"1 + 2"}},
      {"bad", {"n"}, {"make \"s :n", "output :s + :nothing"}},
      {"inc", {"x"}, {"output :x + 1"}},
      {"twice", {"x"}, {"if :x < 0 [output 0]", "output inc inc :x"}},
      {"calls", {"n"}, {"make \"t 0", "repeat :n [make \"t :t + twice repcount]", "output :t"}},
      {"base", {}, {"output 1"}},
      {"uses", {}, {"output 10 + base"}},
  };
  for (const auto& p : procs) DefineProc(c.d(), p.name, p.args, p.lines);
  const LineWant cases[] = {
      {"make \"r 0 repeat 3 [make \"r :r + acc 4]", "30"},
      {"make \"r 0 repeat 3 [make \"r :r + find [a b x c]]", "9"},
      {"make \"r 0 repeat 3 [make \"r :r + find [a b c]]", "0"},
      {"make \"r 0 repeat 3 [cnt make \"r :r + :i]", "15"},
      {"make \"r 0 repeat 3 [lefty]", "!you don't say what to do with 3"},
      {"make \"r 0 repeat 3 [make \"r bad 2]", "!no such container :nothing"},
      {"make \"r 0 repeat 3 [make \"r :r + calls 3]", "36"},
      {"make \"r 0 repeat 3 [make \"r :r + catch \"error [bad 1]]",
       "!operation: + has a null operand"},
      {"make \"r 0 repeat 3 [make \"r :r + uses]", "33"},
  };
  ExpectEachTwice(c, cases);
  // The kept forms of uses hold the call of base only while the store is as it was.
  EXPECT_EQ(c.Run("make \"r uses"), "11");
  DefineProc(c.d(), "base", {}, {"output 2"});
  EXPECT_EQ(c.Run("make \"r uses"), "12");
  EXPECT_EQ(c.Run("make \"r 0 repeat 2 [make \"r :r + uses]"), "24");
}

// A driver with the whole vocabulary whose host keeps the trace lines.
struct TracingHost : DriverHost {
  std::string transcript;
  void TsOut(LogoDriver&, const std::string& text) override { transcript += text; }
};

struct TracingDriver : testsupport::VocabularyDriver {
  explicit TracingDriver(std::shared_ptr<TracingHost> h = std::make_shared<TracingHost>())
      : VocabularyDriver([&] {
          DriverServices s = testsupport::VocabularyServices();
          s.Host = h;
          return s;
        }()),
        host(std::move(h)) {}
  std::shared_ptr<TracingHost> host;
};

// A call's output is taken once, by the expression that made the call: a list run whose call's
// output is ignored, or that ends with a loop that ignores one, gives no value, and the outputs of
// nested calls reach their own callers. Each runs twice, so that the second run takes the scopes
// the first gave back.
TEST(CallMachineLevels, ACallsOutputIsTakenOnceByItsCaller) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "five", {}, {"output 5"});
  DefineProc(c.d(), "dbl", {"x"}, {"output :x * 2"});
  DefineProc(c.d(), "quiet", {"x"}, {"ignore dbl :x"});
  const LineWant cases[] = {
      {"make \"r run [five]", "5"},
      {"make \"r run [ignore five]", "!not enough inputs to make"},
      {"make \"r run [ignore dbl 3 ignore dbl 4]", "!not enough inputs to make"},
      {"make \"r run [repeat 2 [ignore five]]", "!not enough inputs to make"},
      {"make \"r quiet 4", "!not enough inputs to make"},
      {"make \"r dbl dbl 5", "20"},
      {"make \"r (word dbl 1 run [dbl 2] dbl 3)", "246"},
      {"make \"r five + run [five]", "10"},
      {"quiet 1 make \"r five", "5"},
  };
  ExpectEachTwice(c, cases);
}

// output leaves its procedure from wherever it stands in it: the body itself, a list that if,
// ifelse, repeat, while, run or catch runs, a recursion's bottom, and a call nested in an output.
// Outside every procedure it fails, from a typed line or a list run there, and the line stops.
TEST(CallMachineLevels, OutputLeavesItsProcedureFromAnyBlockInIt) {
  testsupport::VocabularyDriver c;
  const ProcLines procs[] = {
      {"top", {}, {"output 7"}},
      {"inif", {"x"}, {"if :x > 0 [output 1]", "output 2"}},
      {"inrep", {}, {"repeat 3 [if repcount = 2 [output repcount]]", "output 0"}},
      {"inrun", {}, {"run [output 4]", "output 0"}},
      {"incatch", {}, {"catch \"x [output 6]", "output 0"}},
      {"nested", {}, {"output 10 + inif 1"}},
      {"inwhile", {"n"}, {"while [:n < 10] [make \"n :n + 1 if :n = 5 [output :n]]", "output 0"}},
      {"deep", {"n"}, {"if :n = 0 [repeat 2 [output 100]]", "output 1 + deep :n - 1"}},
      {"choose", {"x"}, {"ifelse :x [output \"yes] [output \"no]"}},
  };
  for (const auto& p : procs) DefineProc(c.d(), p.name, p.args, p.lines);
  const LineWant cases[] = {
      {"make \"r top", "7"},
      {"make \"r inif 5", "1"},
      {"make \"r inif 0", "2"},
      {"make \"r inrep", "2"},
      {"make \"r inrun", "4"},
      {"make \"r incatch", "6"},
      {"make \"r nested", "11"},
      {"make \"r inwhile 0", "5"},
      {"make \"r deep 300", "400"},
      {"make \"r word choose \"true choose \"false", "yesno"},
      {"make \"r run [top]", "7"},
      {"make \"r 1 output 3 make \"r 2", "!output can only be used inside a procedure"},
      {"make \"r 1 run [output 3] make \"r 2", "!output can only be used inside a procedure"},
      {"make \"r 1 repeat 2 [output 3] make \"r 2", "!output can only be used inside a procedure"},
  };
  ExpectEachTwice(c, cases);
}

// A plain call takes its inputs from the top of the caller's values in call order: one, three,
// more than a scope holds in its own slots, words and lists, the outputs of other calls. An input
// that a caller's variable also holds stays the caller's when the callee makes its input anew,
// and a call's output that a variable still holds is not changed by an operator that takes it.
// A traced call's line lists the inputs in call order too.
TEST(CallMachineLevels, PlainCallsTakeTheirInputsInCallOrder) {
  TracingDriver c;
  const ProcLines procs[] = {
      {"one", {"a"}, {"output :a"}},
      {"three", {"a", "b", "c"}, {"output (word :a \"| :b \"| :c)"}},
      {"five", {"a", "b", "c", "d", "e"}, {"output (word :a :b :c :d :e)"}},
      {"sub3", {"a", "b", "c"}, {"output :a - :b - :c"}},
      {"ends", {"a", "b"}, {"output word first :a last :b"}},
      {"zero", {"a", "b"}, {"make \"a 0", "make \"b 0", "output :a + :b"}},
      {"keep", {}, {"output :g"}},
  };
  for (const auto& p : procs) DefineProc(c.d(), p.name, p.args, p.lines);
  const LineWant cases[] = {
      {"make \"r one 7", "7"},
      {"make \"r three 1 \"w 3", "1|w|3"},
      {"make \"r five 1 2 3 4 5", "12345"},
      {"make \"r sub3 10 3 2", "5"},
      {"make \"r sub3 one 10 one 3 one 2", "5"},
      {"make \"r one one one 4", "4"},
      {"make \"r ends [p q] [r s]", "ps"},
      {"make \"r 1 + sub3 10 3 2", "6"},
      {"make \"v 5 make \"r (zero :v :v) + :v", "5"},
      {"make \"g 5 make \"r (keep) + 1 make \"r word :r :g", "65"},
      {"make \"g 5 make \"r 1 + keep make \"r word :r :g", "65"},
  };
  ExpectEachTwice(c, cases);
  c.d().GetProcTurtle(c.d().GetTurtle(), "three")->Trace = true;
  c.d().GetProcTurtle(c.d().GetTurtle(), "five")->Trace = true;
  EXPECT_EQ(c.Run("make \"r three 1 \"w 3"), "1|w|3");
  EXPECT_EQ(c.Run("make \"r 0 + five 1 2 3 4 5"), "12345");
  EXPECT_NE(c.host->transcript.find("(three 1 w 3)"), std::string::npos) << c.host->transcript;
  EXPECT_NE(c.host->transcript.find("(five 1 2 3 4 5)"), std::string::npos) << c.host->transcript;
}

// Calls that end without a value: a procedure with no statements (it ends as it starts, shallow
// and under a deep recursion), one that stops, and one that outputs only on some paths, so that a
// value the call never gave is never handed to its caller.
TEST(CallMachineLevels, CallsThatEndWithoutAValueLeaveTheirCallersAsTheyWere) {
  testsupport::VocabularyDriver c;
  const ProcLines procs[] = {
      {"empty", {}, {}},
      {"emptyin", {"x"}, {}},
      {"deepe", {"n"}, {"if :n = 0 [output 0]", "empty", "emptyin :n", "output 1 + deepe :n - 1"}},
      {"sil", {"n"}, {"if :n = 0 [stop]", "sil :n - 1"}},
      {"some", {"n"}, {"if :n > 0 [output :n]"}},
      {"usesome", {"n"}, {"if :n = 0 [output some 1]", "output 1 + usesome :n - 1"}},
  };
  for (const auto& p : procs) DefineProc(c.d(), p.name, p.args, p.lines);
  const LineWant cases[] = {
      {"empty make \"r 5", "5"},       {"emptyin 3 make \"r 6", "6"},
      {"make \"r deepe 200", "200"},   {"make \"r deepe 3", "3"},
      {"sil 200 make \"r 7", "7"},     {"make \"r some 4", "4"},
      {"make \"r usesome 200", "201"}, {"make \"r 1 + some 0", "!operation: + has a null operand"},
  };
  ExpectEachTwice(c, cases);
}

}  // namespace

}  // namespace gq::logo
