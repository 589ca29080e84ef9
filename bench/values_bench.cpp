// Costs of the values the executor touches on every step, each beside plain baselines measured in
// the same run, and of one printed character.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/decimal/decimal.h"
#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace {

using gq::decimal::Decimal;
using namespace gq::types;

// --- baselines --------------------------------------------------------------------------------

void BM_Baseline_Int64Add(benchmark::State& state) {
  int64_t a = 2, b = 3;
  for (auto _ : state) {
    // The barriers make the compiler treat a and b as changed on each pass; without them it could
    // fold the sum to 5 and time an empty loop.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    int64_t c = a + b;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Baseline_Int64Add);

void BM_Baseline_DoubleAdd(benchmark::State& state) {
  double a = 1.5, b = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    double c = a + b;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Baseline_DoubleAdd);

// Two 64-bit integers, 16 bytes together: a plain value to set beside the copies of tokens and
// lists.
struct Pair16 {
  int64_t A, B;
};

void BM_Baseline_Struct16Copy(benchmark::State& state) {
  Pair16 src{1, 2};
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    Pair16 dst = src;
    benchmark::DoNotOptimize(dst);
  }
}
BENCHMARK(BM_Baseline_Struct16Copy);

// --- tokens -----------------------------------------------------------------------------------

void BM_NewToken_Integer(benchmark::State& state) {
  // The returned token is dropped at the end of each pass, so the time covers releasing it as well
  // as making it.
  for (auto _ : state) benchmark::DoNotOptimize(NewToken(TokenType::INTEGER, "42"));
}
BENCHMARK(BM_NewToken_Integer);

void BM_NewToken_Word(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NewToken(TokenType::WORD, "forward"));
}
BENCHMARK(BM_NewToken_Word);

void BM_Copy_Token(benchmark::State& state) {
  TokenPtr token = NewToken(TokenType::WORD, "forward");
  for (auto _ : state) benchmark::DoNotOptimize(Copy(token));
}
BENCHMARK(BM_Copy_Token);

// Builds a list of n word tokens, w0 to w(n-1), which keeps the items distinct; Words(3) holds w0,
// w1 and w2. Zero gives an empty list. Callers build it before their timed loop.
TokenListPtr Words(int64_t n) {
  TokenListPtr list = NewTokenList();
  for (int64_t i = 0; i < n; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'w');
    list->Push(NewToken(TokenType::WORD, name));
  }
  return list;
}

void BM_Copy_List10(benchmark::State& state) {
  TokenListPtr list = Words(10);
  for (auto _ : state) benchmark::DoNotOptimize(Copy(list));
}
BENCHMARK(BM_Copy_List10);

void BM_AsInteger_Integer(benchmark::State& state) {
  TokenPtr token = NewToken(TokenType::INTEGER, "42");
  for (auto _ : state) {
    benchmark::DoNotOptimize(token);
    benchmark::DoNotOptimize(token->AsInteger());
  }
}
BENCHMARK(BM_AsInteger_Integer);

void BM_AsNumeric_Number(benchmark::State& state) {
  TokenPtr token = NewToken(TokenType::NUMBER, "3.25");
  for (auto _ : state) {
    benchmark::DoNotOptimize(token);
    benchmark::DoNotOptimize(token->AsNumeric());
  }
}
BENCHMARK(BM_AsNumeric_Number);

void BM_Equals_Word(benchmark::State& state) {
  TokenPtr a = NewToken(TokenType::WORD, "forward");
  // Same length and the same first six letters, so neither a length check nor an early mismatch
  // can settle the comparison; it has to reach the last letter.
  TokenPtr b = NewToken(TokenType::WORD, "forwarx");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(Equals(a, b));
  }
}
BENCHMARK(BM_Equals_Word);

// Consuming a list from its front, one token at a time; the time is per token.
void BM_Shift_PerToken(benchmark::State& state) {
  const int64_t n = state.range(0);
  TokenListPtr source = Words(n);
  for (auto _ : state) {
    state.PauseTiming();
    TokenListPtr list = NewTokenList();
    // Shifting empties the list, so each pass needs a full one. Taking the content from source is
    // done with the clock stopped, and source itself is never shifted, so it still has n items for
    // the next pass.
    list->Content = source->Content;
    state.ResumeTiming();
    // The loop ends on the first Shift that yields nothing, so a pass makes n + 1 calls while n
    // items are counted.
    while (list->Shift()) {
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Shift_PerToken)->Arg(1000)->Arg(10000);

// The same through a read position.
void BM_Reader_PerToken(benchmark::State& state) {
  const int64_t n = state.range(0);
  TokenListPtr list = Words(n);
  for (auto _ : state) {
    // Reading moves only the reader's position and leaves the list whole, so a new reader per pass
    // is enough and the clock never has to stop, unlike in the Shift benchmark.
    TokenReader reader(list);
    while (reader.Next()) {
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Reader_PerToken)->Arg(1000)->Arg(10000);

// butfirst: every item but the first, as a new list.
void BM_ButFirst(benchmark::State& state) {
  TokenListPtr list = Words(state.range(0));
  // The range starts at index 1 and ends at the size, so a list of 1000 gives 999 items. No item
  // count is set, so the time is for the whole call and the two sizes can be compared to see how
  // it grows.
  for (auto _ : state) benchmark::DoNotOptimize(SubList(list, 1, list->Size()));
}
BENCHMARK(BM_ButFirst)->Arg(1000)->Arg(10000);

// fput onto an accumulator whose earlier stages all stay alive, as a recursion building a list
// does; the time is per put.
void BM_FPut_Chain(benchmark::State& state) {
  const int64_t n = state.range(0);
  TokenPtr item = NewToken(TokenType::INTEGER, "7");
  for (auto _ : state) {
    std::vector<TokenListPtr> stages{NewTokenList()};
    // One slot for the empty starting list and one for each put, 2001 for n = 2000, so the vector
    // never reallocates during the puts.
    stages.reserve(static_cast<size_t>(n) + 1);
    for (int64_t i = 0; i < n; ++i) {
      TokenListPtr next = NewTokenList();
      // as_const makes this a call on a const Content, so the earlier stage stays as it was and
      // the longer list goes into next. The stages hold 0 to 1999 items before their puts; copying
      // each in full would move 1,999,000 items per pass, which is the cost this benchmark would
      // reveal. Releasing all the stages at the end of a pass is timed too.
      next->Content = std::as_const(stages.back()->Content).WithFront(item);
      stages.push_back(std::move(next));
    }
    benchmark::DoNotOptimize(stages.back());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FPut_Chain)->Arg(2000);

// --- decimals ---------------------------------------------------------------------------------

Decimal D(const char* text) { return *Decimal::Parse(text); }

// Parses both operands once, outside the loop, then times op alone. The text must be a valid
// decimal because D dereferences the parse result directly. Op is a template parameter, so the
// lambda can be inlined instead of adding an indirect call to such a short operation.
template <class Op>
void DecimalBinary(benchmark::State& state, const char* a, const char* b, Op op) {
  Decimal x = D(a), y = D(b);
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(op(x, y));
  }
}

void BM_Decimal_Add_2_3(benchmark::State& s) {
  DecimalBinary(s, "2", "3", [](auto& x, auto& y) { return x.Add(y); });
}
// The operands have different numbers of decimal places, so they must be brought to a common
// scale: 15 tenths plus 20 tenths is 35 tenths, or 3.5. The 2 + 3 case has no such step.
void BM_Decimal_Add_1p5_2(benchmark::State& s) {
  DecimalBinary(s, "1.5", "2", [](auto& x, auto& y) { return x.Add(y); });
}
void BM_Decimal_Add_10_1(benchmark::State& s) {
  DecimalBinary(s, "10", "1", [](auto& x, auto& y) { return x.Add(y); });
}
// The digits multiply to 25 × 4 = 100 with one decimal place, so the product is a whole 10 with a
// trailing zero in its raw form.
void BM_Decimal_Mul_2p5_4(benchmark::State& s) {
  DecimalBinary(s, "2.5", "4", [](auto& x, auto& y) { return x.Mul(y); });
}
// The quotient 3.333... never ends, so the division has to stop at its precision limit instead of
// finishing early with an exact result.
void BM_Decimal_Div_10_3(benchmark::State& s) {
  DecimalBinary(s, "10", "3", [](auto& x, auto& y) { return x.Div(y); });
}
void BM_Decimal_Less_1p5_2(benchmark::State& s) {
  DecimalBinary(s, "1.5", "2", [](auto& x, auto& y) { return x < y; });
}
BENCHMARK(BM_Decimal_Add_2_3);
BENCHMARK(BM_Decimal_Add_1p5_2);
BENCHMARK(BM_Decimal_Add_10_1);
BENCHMARK(BM_Decimal_Mul_2p5_4);
BENCHMARK(BM_Decimal_Div_10_3);
BENCHMARK(BM_Decimal_Less_1p5_2);

void BM_Decimal_Text_3p25(benchmark::State& state) {
  Decimal x = D("3.25");
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(x.Text());
  }
}
BENCHMARK(BM_Decimal_Text_3p25);

void BM_Decimal_FromDouble_0p1(benchmark::State& state) {
  // 0.1 has no exact binary form, so the double holds only a near value. The 3.25 used in the
  // opposite direction below is exact, being 13/4.
  double v = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(Decimal::FromDouble(v));
  }
}
BENCHMARK(BM_Decimal_FromDouble_0p1);

void BM_Decimal_ToDouble_3p25(benchmark::State& state) {
  Decimal x = D("3.25");
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(x.ToDouble());
  }
}
BENCHMARK(BM_Decimal_ToDouble_3p25);

// --- one pass of  make "s :s + repcount  -------------------------------------------------------

// The number token of an arithmetic result, the way the evaluator makes it.
TokenPtr NumberToken(const Decimal& value) { return NewNumberToken(value); }

void BM_NewNumberToken(benchmark::State& state) {
  Decimal value(42);
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(NewNumberToken(value));
  }
}
BENCHMARK(BM_NewNumberToken);

// Each pass reads s, adds the pass number and stores the sum back, so the work depends on the pass
// before: s goes 0, 1, 3, 6 and is n(n+1)/2 after n passes. The values therefore grow with the
// iteration count. s must be set before the loop because the result of Get is dereferenced without
// a check.
void BM_MakeSumPass(benchmark::State& state) {
  LogoVarTablePtr vars = NewLogoVarTable();
  (void)vars->Set("s", NewToken(TokenType::INTEGER, "0"));
  TokenPtr name = NewToken(TokenType::WORD, "s");
  int64_t repcount = 0;
  for (auto _ : state) {
    ++repcount;
    TokenPtr s = *vars->Get(name->Content);
    TokenPtr count = NumberToken(Decimal(repcount));
    // Both operands go through AsDecimal, as stored values are tokens. Add returns a wrapped
    // result, which is unwrapped here before the new token is made.
    Decimal sum = *s->AsDecimal().Add(count->AsDecimal());
    (void)vars->Set(name->Content, NumberToken(sum));
  }
}
BENCHMARK(BM_MakeSumPass);

void BM_VarGet(benchmark::State& state) {
  LogoVarTablePtr vars = NewLogoVarTable();
  (void)vars->Set("s", NewToken(TokenType::INTEGER, "0"));
  for (auto _ : state) benchmark::DoNotOptimize(vars->Get("s"));
}
BENCHMARK(BM_VarGet);

void BM_VarSet(benchmark::State& state) {
  LogoVarTablePtr vars = NewLogoVarTable();
  TokenPtr value = NewToken(TokenType::INTEGER, "0");
  // The first pass creates the entry and later ones replace it with the same token, so the table
  // stays at one name and the time is that of an overwrite.
  for (auto _ : state) benchmark::DoNotOptimize(vars->Set("s", value));
}
BENCHMARK(BM_VarSet);

// --- the print path ---------------------------------------------------------------------------

// A slot with the console screens of a machine, built the way the console tests build it.
class Console : public gq::apple2helpers::testsupport::ConsoleTest {
 public:
  // googletest leaves TestBody pure virtual; the empty body makes the fixture a concrete class
  // that a benchmark can construct itself. No test runner is involved, so Start has to be called
  // by hand before the slot is used.
  void TestBody() override {}
  void Start() {
    prefix = "bench.";
    // These two settings are global and are not restored, so they remain off for the benchmarks
    // that run later in the process.
    gq::settings::Paging.Enabled = false;
    gq::settings::Verbose = false;
    for (const char* id : {"TEXT", "TXT2", "MONI", "OOSD", "CTRL"}) AddHUD(id);
    // The screen is looked up by name, so it must have been added by the loop above first.
    slot->HUD["TEXT"]->SetActive(true);
  }
  // The reference is into the fixture, so the Console must outlive its use.
  gq::interfaces::Interpretable& Slot() { return *slot; }
};

void BM_PrintChar_NoScroll(benchmark::State& state) {
  Console console;
  console.Start();
  auto& slot = console.Slot();
  int64_t n = 0;
  for (auto _ : state) {
    gq::apple2helpers::RealPut(slot, 'A', false);
    // n is raised before the test, so the first clear comes after 640 characters and not on the
    // first pass. At 40 columns that is 16 rows.
    if (++n % 640 == 0) {  // a few rows: the window never scrolls
      state.PauseTiming();
      gq::apple2helpers::RealPut(slot, 12, false);  // home and clear, outside the timing
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PrintChar_NoScroll);

void BM_PrintChar_Scroll(benchmark::State& state) {
  Console console;
  console.Start();
  auto& slot = console.Slot();
  // Sixty returns before the timing bring the cursor to the bottom of the window, so each timed
  // return has to scroll.
  for (int i = 0; i < 60; ++i) gq::apple2helpers::RealPut(slot, 13, false);
  for (auto _ : state) gq::apple2helpers::RealPut(slot, 13, false);
}
BENCHMARK(BM_PrintChar_Scroll);

// One 40-character line printed through the string path; the time is per character.
void BM_PrintLine_PerChar(benchmark::State& state) {
  Console console;
  console.Start();
  auto& slot = console.Slot();
  const std::string line(40, 'A');
  int64_t n = 0;
  for (auto _ : state) {
    gq::apple2helpers::PutStr(slot, line);
    // Sixteen lines of 40 characters make 640, the same amount between clears as in the
    // single-character benchmark.
    if (++n % 16 == 0) {
      state.PauseTiming();
      gq::apple2helpers::RealPut(slot, 12, false);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_PrintLine_PerChar);

}  // namespace

// Expands to this program's main function, so it must appear just once in the executable.
BENCHMARK_MAIN();
