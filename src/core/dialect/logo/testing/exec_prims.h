#pragma once
// Test support: a few small primitives, registered through the signature records, that drive the
// executor (a capturing print, sum, make, repeat, if, while, for, output, stop, break, catch,
// throw and friends), and a driver that runs lines with them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/token_list.h"

namespace gq::logo::testsupport {

using ExecOut = std::shared_ptr<std::vector<std::string>>;

inline std::string ExecJoin(const types::TokenList& in) {
  std::string out;
  for (size_t i = 0; i < in.Content.size(); ++i) {
    if (i) out += ' ';
    out += RenderObject(in.Content[i], true);
  }
  return out;
}

// What a capturing show printed: a line for each call, the print forms of its inputs joined by
// blanks.
struct PrintedLines {
  std::vector<std::string> lines;
  std::atomic<size_t> printed{0};  // what another thread may watch
};

// Runs one command line on a driver whose show is captured in out: what it printed, "; "-joined,
// then "!" and the error when it failed. A failed line leaves its scopes for the front end to
// clear, so the driver is reset first.
inline std::string RunCapturedLine(LogoDriver& d, PrintedLines& out, const std::string& line) {
  out.lines.clear();
  out.printed = 0;
  d.Reset();
  auto r = d.RunCommandLines({line});
  std::string s;
  for (const auto& p : out.lines) s += (s.empty() ? "" : "; ") + p;
  if (!r) s += "!" + r.error().Message;
  return s;
}

// Binds show as a command class that keeps its lines in out.
inline void BindCapturingShow(PrimitiveBindings& b, const std::shared_ptr<PrintedLines>& out) {
  class CapturingShow : public LegacyCommand {
   public:
    explicit CapturingShow(std::shared_ptr<PrintedLines> out) : out_(std::move(out)) {}
    Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                            const std::string&) override {
      out_->lines.push_back(ExecJoin(in));
      ++out_->printed;
      return 0;
    }

   private:
    std::shared_ptr<PrintedLines> out_;
  };
  b.CommandClass("StandardCommandSHOW",
                 [out](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                   return std::make_shared<CapturingShow>(out);
                 });
}

inline void RegisterExecPrims(LogoDriver& d, const ExecOut& out) {
  using types::TokenList;
  using types::TokenPtr;
  using R = Result<TokenPtr>;
  const auto none = [] { return R(TokenPtr{}); };
  FilePrimitiveRow(d.CommandTable, Hnd("print", "pr", "A", kNoOutput),
                   [out, none](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                               const TokenList& in) {
                     out->push_back(ExecJoin(in));
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("sum", "", "NN", kOutputs),
                   [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) -> R {
                     decimal::Decimal total;
                     for (const auto& t : in.Content) {
                       auto next = total.Add(types::AsDecimal(t));
                       if (!next) return std::unexpected(next.error());
                       total = *next;
                     }
                     return types::NewNumberToken(types::TokenType::NUMBER, total);
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("list", "", "AA", kOutputs, RegOp::FunctionRAL),
                   [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) -> R { return ListOfTokens(in.Content); });
  FilePrimitiveRow(d.CommandTable, Hnd("make", "", "WA", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) {
                     dr.SetVar(in.Content[0]->Content, in.Content[1], false);
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("local", "", "W", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) {
                     dr.SetVarLocal(in.Content[0]->Content,
                                    types::NewToken(types::TokenType::WORD, ""));
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("repcount", "", "", kOutputs),
                   [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> R { return IntToken(dr.LoopCount()); });
  FilePrimitiveRow(d.CommandTable, Hnd("seven", "", "", kOutputs),
                   [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> R { return IntToken(7); });
  FilePrimitiveRow(
      d.CommandTable, Hnd("half", "", "", kOutputs),
      [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) -> R {
        return types::NewToken(types::TokenType::NUMBER, "0.5");
      });
  FilePrimitiveRow(
      d.CommandTable, Hnd("word", "", "", kOutputs),
      [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&, const TokenList&) -> R {
        return types::NewToken(types::TokenType::WORD, "hello");
      });
  FilePrimitiveRow(d.CommandTable, Hnd("repeat", "", "NL", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) -> R {
                     const int64_t n = in.Content[0]->AsInteger();
                     if (n <= 0) return none();
                     if (auto s = dr.CreateRepeatBlockScope(n, in.Content[1]->List); !s) {
                       return std::unexpected(s.error());
                     }
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("if", "", "AL", kOutputs),
                   [none](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) -> R {
                     if (in.Content[0]->AsInteger() != 0) return in.Content[1];
                     return none();
                   });
  FilePrimitiveRow(
      d.CommandTable, Hnd("while", "", "LL", kNoOutput),
      [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
             const TokenList& in) -> R {
        auto v = dr.SolveStreamExpr(in.Content[0]->List, false);
        if (!v) return std::unexpected(v.error());
        if (types::Size(*v) == 0 || (*v)->Content[0]->AsInteger() == 0) return none();
        if (auto s = dr.CreateWhileBlockScope(in.Content[0]->List, in.Content[1]->List); !s) {
          return std::unexpected(s.error());
        }
        return none();
      });
  // for [var start end step] [body]
  FilePrimitiveRow(
      d.CommandTable, Hnd("for", "", "LL", kNoOutput),
      [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
             const TokenList& in) -> R {
        const auto& ctl = in.Content[0]->List;
        auto v = dr.SolveStreamExpr(types::SubList(ctl, 1, types::Size(ctl)), false);
        if (!v) return std::unexpected(v.error());
        const auto& vals = (*v)->Content;
        const decimal::Decimal start = vals[0]->AsDecimal(), end = vals[1]->AsDecimal();
        const decimal::Decimal step = vals.size() > 2 ? vals[2]->AsDecimal()
                                      : end < start   ? decimal::Decimal(-1)
                                                      : decimal::Decimal(1);
        const std::string name = ctl->Content[0]->Content;
        if (step.Sign() > 0 ? start > end : start < end) return none();
        dr.SetVarLocal(name, types::NewNumberToken(types::TokenType::NUMBER, start));
        if (auto s = dr.CreateForBlockScope(name, end, step, in.Content[1]->List); !s) {
          return std::unexpected(s.error());
        }
        return none();
      });
  FilePrimitiveRow(d.CommandTable, Hnd("foreach", "", "WLL", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) -> R {
                     const auto& items = in.Content[1]->List;
                     if (types::Size(items) == 0) return none();
                     dr.SetVarLocal(in.Content[0]->Content, items->Content[0]);
                     if (auto s = dr.CreateForEachBlockScope(
                             in.Content[0]->Content, types::SubList(items, 1, types::Size(items)),
                             in.Content[2]->List);
                         !s) {
                       return std::unexpected(s.error());
                     }
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("output", "op", "A", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) {
                     dr.ReturnFromProc(in.Content[0]);
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("stop", "", "", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList&) {
                     dr.ReturnFromProcLegacy(nullptr);
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("break", "", "", kNoOutput),
                   [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> R {
                     if (auto s = dr.ReturnFromLoop(nullptr); !s) return std::unexpected(s.error());
                     return TokenPtr{};
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("throw", "", "A", kNoOutput),
                   [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) -> R { return Fail(in.Content[0]->Content); });
  FilePrimitiveRow(d.CommandTable, Hnd("catch", "", "AL", kNoOutput),
                   [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) -> R {
                     auto r = dr.ExecCatch(in.Content[0]->Content, in.Content[1]->List);
                     if (!r) return std::unexpected(r.error());
                     return TokenPtr{};
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("try", "", "LL", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList& in) -> R {
                     if (auto s = dr.CreateCustomScope("try", types::Copy(in.Content[0]->List));
                         !s) {
                       return std::unexpected(s.error());
                     }
                     (void)SetScopeErrorHandler(dr, types::Copy(in.Content[1]->List));
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("run", "", "L", kOutputs),
                   [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList& in) -> R {
                     auto block = CreateBlock(dr, "__run.temp", in.Content[0]->List);
                     if (!block) return std::unexpected(block.error());
                     return dr.ExecProcVirtual(*block, types::NewTokenList());
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("error", "", "", kOutputs),
                   [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> R {
                     return types::NewToken(types::TokenType::WORD,
                                            dr.LastErr ? dr.LastErr->Message : "");
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("halt", "", "", kNoOutput),
                   [none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList&) {
                     dr.HaltImmediate = true;
                     return none();
                   });
  // Gets the rest of its statement unevaluated and prints the tokens' texts.
  FilePrimitiveRow(d.CommandTable, Hnd("raw", "", "A", kNoOutput, RegOp::FunctionGNR),
                   [out, none](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                               const TokenList& in) {
                     std::string line;
                     for (const auto& t : in.Content)
                       line += (line.empty() ? "" : "|") + t->Content;
                     out->push_back(line);
                     return none();
                   });
  // Prints its calling name and how many inputs it received.
  FilePrimitiveRow(d.CommandTable, Hnd("Probe", "probe2", "NL", kNoOutput),
                   [out, none](LogoDriver&, types::Turtle*, const std::string& name,
                               const TokenList&, const TokenList& in) {
                     out->push_back(name + "/" + std::to_string(in.Size()));
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("ignore", "", "A", kNoOutput),
                   [none](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                          const TokenList&) { return none(); });
  FilePrimitiveRow(d.CommandTable, Hnd("whoami", "", "", kNoOutput),
                   [out, none](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                               const TokenList&) {
                     out->push_back(dr.GetTurtle());
                     return none();
                   });
  FilePrimitiveRow(d.CommandTable, Hnd("depth", "", "", kOutputs),
                   [](LogoDriver& dr, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> R { return IntToken(dr.StackSize()); });
  FilePrimitiveRow(d.CommandTable, Hnd("fails", "", "", kNoOutput),
                   [](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                      const TokenList&) -> R { return Fail("this input expects a number"); });
}

// Defines a procedure of the driver's current turtle; each text is one source line.
inline void DefineProc(LogoDriver& d, const std::string& name, const std::vector<std::string>& args,
                       const std::vector<std::string>& lines) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = name;
  proc->Arguments = args;
  proc->Turtle = d.GetTurtle();
  // Calls of the procedure inside its own body count its inputs, as while a definition is typed.
  d.Open.PendingProcName = name;
  d.Open.PendingProcArgs = args;
  int64_t offset = 0;
  for (const auto& text : lines) {
    auto line = std::make_shared<types::LogoLine>();
    line->Statements = d.SplitMulti(*d.Parse(text));
    for (const auto& s : line->Statements) proc->ContainsOutput |= StartsWithOutput(s);
    proc->Lines.push_back(line);
    proc->LineOffs.push_back(offset++);
  }
  proc->ContainsOutput |= proc->HasOutput();
  proc->RawDef = lines;
  proc->TailOutputs = proc->ContainsOutput && proc->CanOutputInTail();
  d.Open.PendingProcName.clear();
  d.Open.PendingProcArgs.clear();
  d.AddProc(proc);
  d.resolveCache.clear();
}

struct ExecRegistry : PrimitiveRegistry {
  ExecOut out = std::make_shared<std::vector<std::string>>();
  void RegisterFuncs(LogoDriver& d, CommandTable&) override { RegisterExecPrims(d, out); }
};

// A driver with the test primitives; Run runs one line to completion.
struct ExecDriver {
  std::shared_ptr<ExecRegistry> registry = std::make_shared<ExecRegistry>();
  TestDriver t;

  explicit ExecDriver(DriverServices services = {})
      : t(WithRegistry(std::move(services), registry)) {}
  static DriverServices WithRegistry(DriverServices s, std::shared_ptr<ExecRegistry> r) {
    s.Registry = std::move(r);
    if (!s.Collector) s.Collector = std::make_shared<StatementCollector>();  // the executor's own
    return s;
  }
  LogoDriver* operator->() const { return t.d.get(); }
  LogoDriver& operator*() const { return *t.d; }

  Result<types::TokenPtr> Run(const std::string& line) { return t->RunCommandLines({line}); }
  // Everything printed, one entry per print, joined by "; ".
  std::string Printed() const {
    std::string s;
    for (const auto& p : *registry->out) s += (s.empty() ? "" : "; ") + p;
    return s;
  }
  // Defines a procedure of the current turtle; each text is one source line.
  void Define(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& lines) {
    DefineProc(*t.d, name, args, lines);
  }
};

// A line run on its own: every print it makes, joined by "; ", and its error (empty: none).
struct LineCase {
  std::string line;
  std::string printed;
  std::string error;
};

// Runs each line on the driver and checks its prints and error; the driver is reset after each.
inline void RunLineCases(ExecDriver& d, const std::vector<LineCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    d.registry->out->clear();
    auto r = d.Run(c.line);
    EXPECT_EQ(d.Printed(), c.printed);
    EXPECT_EQ(r ? std::string() : r.error().Message, c.error);
    d->Reset();
  }
}

}  // namespace gq::logo::testsupport
