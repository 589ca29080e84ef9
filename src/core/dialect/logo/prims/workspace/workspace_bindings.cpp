// The procedure and evaluation handlers of the workspace family (copydef, assemble, eraselocal,
// eraseprivate, eval, runprimitive, run, gofrom) and the binding of every workspace primitive.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/proc_tidy.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/undo.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// Gives a null token when the call had fewer inputs, so one null check covers a missing input. It
// is static because the result is a reference that must outlive the call.
const TokenPtr& WsArg(const TokenList& in, size_t i) {
  static const TokenPtr none;
  return i < in.Content.size() ? in.Content[i] : none;
}

// Either the List pointer or the LIST type is enough, so a token that passes may still have a null
// List. A missing input counts as no list.
bool WsIsList(const TokenPtr& t) { return t && (t->List || t->Type == TokenType::LIST); }

// Stores the source's arguments and raw lines under the new name for the current turtle, even when
// the source belongs to another: the test copies libby's lib. The space is saved only after the
// store has succeeded.
R CopydefHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                 const TokenList& in) {
  const auto& from = WsArg(in, 0);
  const auto& to = WsArg(in, 1);
  if (!from || !to) return Fail("not enough arguments");
  auto source = GetProcTurtle(d, GetTurtle(d), from->Content);
  if (!source) return Fail("no such proc");
  auto stored = StoreProcForTurtle(d, GetTurtle(d), to->Content, source->Arguments, source->RawDef);
  if (!stored) return std::unexpected(stored.error());
  ServicesOf(d).Host->SaveSpace(d);
  return TokenPtr{};
}

// Makes a procedure without inputs from the statements tracked for the current turtle, one body
// line for each. A refused definition is neither published nor saved.
R AssembleHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                  const TokenList& in) {
  const auto& name = WsArg(in, 0);
  if (!name) return Fail("not enough arguments");
  const std::string turtle = GetTurtle(d);
  const int64_t n = ServicesOf(d).World->TrackSize(turtle);
  std::vector<std::string> lines;
  for (const auto& stmt : ServicesOf(d).World->StatementContexts(turtle, n)) {
    auto list = types::NewToken(TokenType::LIST, "");
    list->List = stmt ? stmt : types::NewTokenList();
    std::string text = DumpObjectStruct(list, false);
    // Cuts off the outer brackets of the dump: [fd 10] has 7 characters, and the 5 from position 1
    // are fd 10. The size test keeps the subtraction from wrapping below zero on a shorter text.
    lines.push_back(text.size() >= 2 ? text.substr(1, text.size() - 2) : "");
  }
  auto stored = StoreProcForTurtle(d, turtle, name->Content, {}, lines);
  if (!stored) return std::unexpected(stored.error());
  ServicesOf(d).Host->PublishWorkspace(d, false);
  ServicesOf(d).Host->SaveSpace(d);
  return TokenPtr{};
}

// eraselocal and eraseprivate, told apart by the calling name.
R EraseLocalHandler(LogoDriver& d, types::Turtle*, const std::string& called, const TokenList&,
                    const TokenList& in) {
  const auto& name = WsArg(in, 0);
  if (!name) return Fail("not enough arguments");
  const auto& scope = GetProcScope(d);
  // Without a running procedure there is nothing to erase, and the call succeeds silently: at top
  // level eraselocal "x prints nothing.
  if (!scope || !scope->ProcRef || scope->RunsImmediate()) return TokenPtr{};
  const bool priv = called == "eraseprivate";
  const auto table = priv ? scope->ProcRef->PVars : scope->Vars();
  const std::string key = types::LowerCase(name->Content);
  // A missing table reads as a null value and takes the error path, which is why Erase below can
  // use table without a check of its own.
  const auto held = table ? table->Get(key) : Result<TokenPtr>(TokenPtr{});
  if (!held || !*held) {
    return Fail((priv ? "no such private variable " : "no such local variable ") + name->Content);
  }
  table->Erase(key);
  return TokenPtr{};
}

// The values of the list: the first alone when firstOnly, else one value as itself and several
// as a list of them.
PrimTask WsEvalListTask(LogoDriver& d, types::TokenListPtr list, bool firstOnly) {
  auto values = co_await SolveStreamExprTask(d, std::move(list), false);
  if (!values) co_return std::unexpected(std::move(values.error()));
  const int64_t n = types::Size(*values);
  if (firstOnly) co_return n > 0 ? (*values)->Content.front() : TokenPtr{};
  // One value comes back bare and several stay together: [1 + 2] gives 3, [1 2] gives [1 2], and
  // [] gives [].
  if (n == 1) co_return (*values)->Content.front();
  auto out = types::NewToken(TokenType::LIST, "");
  out->List = n > 0 ? *values : types::NewTokenList();
  co_return out;
}

PrimTask WsEvalTask(LogoDriver& d, const std::string&, const TokenList& in) {
  const auto& list = WsArg(in, 0);
  if (!WsIsList(list)) co_return Fail("expect list");
  co_return co_await WsEvalListTask(d, types::Copy(list->List), false);
}

// The names of primitives call the primitive even where a procedure has the name. A copy is
// retyped: the list itself may be a procedure's body, run again later.
PrimTask WsRunPrimitiveTask(LogoDriver& d, const std::string&, const TokenList& in) {
  const auto& list = WsArg(in, 0);
  if (!WsIsList(list)) co_return Fail("expect list");
  auto copy = types::Copy(list->List);
  // Nested lists wait on this explicit stack, so deep nesting needs no recursive calls. The raw
  // pointers stay good because copy owns the whole tree and the walk changes token types, not the
  // lists.
  std::vector<types::TokenList*> todo{copy.get()};
  while (!todo.empty()) {
    types::TokenList* l = todo.back();
    todo.pop_back();
    for (auto& t : l->Content) {
      if (!t) continue;
      if (t->List) todo.push_back(t->List.get());
      // Variable references such as :l and words that name no primitive keep their type. The table
      // is searched by the lower-case name, so FD and fd both match.
      if (t->Type == TokenType::IDENTIFIER && t->Content.find(':') == std::string::npos &&
          CommandTableOf(d).contains(types::LowerCase(t->Content))) {
        t->Type = TokenType::FUNCTION;
      }
    }
  }
  co_return co_await WsEvalListTask(d, std::move(copy), true);
}

// The first value of the list's code; the code's procedure calls are levels of the call machine,
// so that a recursion through run holds no nested solving at each level.
PrimTask WsRunValueTask(LogoDriver& d, types::TokenListPtr list) {
  // The solver works on the list by reference, so the hold in this coroutine's frame keeps the
  // tokens alive while the task is suspended, even if the code gives the variable a new list
  // meanwhile.
  TokenList values;
  Status done = co_await SolveValuesTask(d, *list, false, values);
  // The halt flag is looked at before the solver's own result, so a break is reported as ErrHalt
  // even when solving failed or gave a value.
  if (HaltImmediateOf(d)) co_return std::unexpected(ErrHalt);
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return values.Size() > 0 ? values.Content.front() : TokenPtr{};
}

// Runs a list that yields no value as the body of a temporary procedure without inputs. An output
// inside it ends the enclosing procedure: in the tests, through runs [output 5] and so outputs 5.
PrimTask WsRunBlockTask(LogoDriver& d, types::TokenListPtr list) {
  auto proc = CreateBlockWithOutput(d, "__run.temp", list);
  if (!proc) co_return Fail("EXPECT LIST OR WORD");
  auto out = co_await ExecProcVirtualTask(d, std::move(proc), types::NewTokenList());
  if (HaltImmediateOf(d)) co_return std::unexpected(ErrHalt);
  co_return std::move(out);
}

// A coroutine of its own, because WsRunTask is a plain function that must return a task even when
// it refuses.
PrimTask WsRunRefused() { co_return Fail("EXPECT LIST OR WORD"); }

// The task is chosen here: the frame each level of a recursion through run holds has room for
// one way only.
PrimTask WsRunTask(LogoDriver& d, const std::string&, const TokenList& in) {
  // The input list is read only before a task is returned. The tasks take their list by value, so
  // they hold no reference to in when they are resumed.
  const auto& input = WsArg(in, 0);
  if (!input) return WsRunRefused();
  types::TokenListPtr list;
  if (input->List) {
    // The list itself is taken, not a copy, so a change its code makes to it shows in the next
    // run: [sum change 4 5] gives 6, then 101.
    list = input->List;
  } else {
    list = types::NewTokenList();
    list->Push(types::Copy(input));
  }
  // A list that starts with a plain WORD token is dumped to text and parsed again, so its tokens
  // get the types the parser gives to code. If parsing fails, the list is used as it stands.
  if (types::Size(list) > 0 && list->Content.front() &&
      list->Content.front()->Type == TokenType::WORD) {
    auto wrapped = types::NewToken(TokenType::LIST, "");
    wrapped->List = list;
    if (auto parsed = ParseText(d, DumpObjectStruct(wrapped, true))) list = *parsed;
  }
  // Code that yields a value is evaluated for it here: an output from the virtual scope would
  // end the enclosing procedure (or, at top level, the whole line) instead.
  if (ShouldReturnValue(d, list)) return WsRunValueTask(d, std::move(list));
  return WsRunBlockTask(d, std::move(list));
}

// Enters the procedure through a new scope and lets the go primitive move to the label; the scope
// must exist first, since the label is looked for inside it. It gives no inputs, so a procedure
// that needs some, like g in the tests, is refused.
R GofromHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                const TokenList& in) {
  const auto& name = WsArg(in, 0);
  const auto& label = WsArg(in, 1);
  if (!name || !label) return Fail("not enough arguments");
  auto proc = GetProcTurtle(d, GetTurtle(d), name->Content);
  if (!proc) return Fail("I don't know how to " + name->Content);
  if (auto entered = CreateProcScope(d, proc, types::NewTokenList()); !entered) {
    return std::unexpected(entered.error());
  }
  // go is called through its entry in the command table. A missing entry, an empty one and one
  // without a plain handler all end as label not found.
  const auto go = CommandTableOf(d).find("go");
  if (go == CommandTableOf(d).end() || !go->second || !go->second->Handler)
    return Fail("label not found");
  TokenList args;
  args.Push(types::NewToken(TokenType::IDENTIFIER, label->Content));
  auto moved = go->second->Handler(d, nullptr, "go", TokenList{}, args);
  if (!moved) return std::unexpected(moved.error());
  return TokenPtr{};
}

// fork: the current gyrodeck copied under the (lower-cased) name and made current.
R ForkHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList& in) {
  const auto& name = WsArg(in, 0);
  if (!name || WsIsList(name)) return Fail("EXPECT SPACE NAME");
  if (auto st = ForkWorkspace(d, types::LowerCase(name->Content)); !st)
    return std::unexpected(st.error());
  return TokenPtr{};
}

R TidyHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
              const TokenList& in) {
  const auto& name = WsArg(in, 0);
  if (!name) return Fail("not enough arguments");
  auto proc = GetProcTurtle(d, GetTurtle(d), name->Content);
  if (!proc) return Fail("No such proc " + name->Content);
  TidyProc(d, proc, wsprims::TidyWidth(WsArg(in, 1)));
  ServicesOf(d).Host->PublishWorkspace(d, false);
  return TokenPtr{};
}

// One width serves the procedures and both trigger registries, and the workspace is published
// once, after all three are done.
R TidyAllHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                 const TokenList& in) {
  const int64_t width = wsprims::TidyWidth(WsArg(in, 0));
  TidyAll(d, width);
  TRIGGERS()->TidyAll(d, width);
  BALETRIGGERS()->TidyAll(d, width);
  ServicesOf(d).Host->PublishWorkspace(d, false);
  return TokenPtr{};
}

R AutosaveHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                  const TokenList&) {
  auto list = AutoSaveList(d);
  if (!list) return std::unexpected(list.error());
  // The last entry is the result. An empty list gives an empty word, since back on an empty vector
  // is undefined.
  return types::NewToken(TokenType::WORD, list->empty() ? std::string() : list->back());
}

R RevertHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                const TokenList&) {
  if (auto st = Revert(d); !st) return std::unexpected(st.error());
  return TokenPtr{};
}

template <class T>
LegacyCommandPtr WsPlain(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}
template <class T>
LegacyFunctionPtr WsPlainFn(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

}  // namespace

namespace wsprims {

// Turns an optional input into a usable width: a missing input, text without a number and NaN give
// the default, 80 in the tests, and the rest is held between 10 and 1000.
int64_t TidyWidth(const TokenPtr& t) {
  if (!t) return kTidyWidth;
  const char* text = t->Content.c_str();
  char* end = nullptr;
  // Clamped as a double: a width past the range of an integer has no integer to cast to.
  const double asked = std::strtod(text, &end);
  // end stays at text when no number was read, as for abc. NaN must leave here, because clamp
  // would let it through and casting it to an integer is undefined.
  if (end == text || std::isnan(asked)) return kTidyWidth;
  // The cast drops the fraction, so 40.9 gives 40; -5 is raised to 10, and 1e999, which strtod
  // reads as infinity, comes down to 1000.
  return static_cast<int64_t>(
      std::clamp(asked, static_cast<double>(kMinTidyWidth), static_cast<double>(kMaxTidyWidth)));
}

}  // namespace wsprims

// Ties names to code in two ways: a class name gets a maker that receives the table row, and a
// primitive's own name gets its handler. Makers read flags and modes from the row, so one class
// can serve several primitives with different settings.
void BindWorkspacePrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandPO", WsPlain<StandardCommandPO>)
      .CommandClass("StandardCommandPON", WsPlain<StandardCommandPON>)
      .CommandClass("StandardCommandPOPS",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      // Both constructor arguments are bool, so swapping them would still compile:
                      // vars comes first, then procs.
                      return std::make_shared<StandardCommandPOPS>(row.HasFlag("vars"),
                                                                   row.HasFlag("procs"));
                    })
      .CommandClass("StandardCommandPOTS",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandPOTS>(row.HasFlag("needproc"));
                    })
      .CommandClass("StandardCommandPOFILE", WsPlain<StandardCommandPOFILE>)
      .CommandClass("StandardCommandLISTVARS",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      // The mode is copied into a string that the command owns, so it does not
                      // depend on the row later.
                      return std::make_shared<StandardCommandLISTVARS>(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandEDITNAME",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandEDITNAME>(row.HasFlag("Multi"));
                    })
      .CommandClass("StandardCommandCLEARHISTORY", WsPlain<StandardCommandCLEARHISTORY>)
      .CommandClass("StandardCommandERASE", WsPlain<StandardCommandERASE>)
      .CommandClass("StandardCommandERASENAME",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandERASENAME>(row.HasFlag("Shared"),
                                                                        row.HasFlag("All"));
                    })
      .CommandClass("StandardCommandBURY", WsPlain<StandardCommandBURY>)
      .CommandClass("StandardCommandUNBURY", WsPlain<StandardCommandUNBURY>)
      .CommandClass("StandardCommandBURYALL", WsPlain<StandardCommandBURYALL>)
      .CommandClass("StandardCommandUNBURYALL", WsPlain<StandardCommandUNBURYALL>)
      .CommandClass("StandardCommandBURYNAME", WsPlain<StandardCommandBURYNAME>)
      .CommandClass("StandardCommandUNBURYNAME", WsPlain<StandardCommandUNBURYNAME>)
      .CommandClass("StandardCommandSAVE",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSAVE>(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandUSERSELECT",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandUSERSELECT>(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandLOAD", WsPlain<StandardCommandLOAD>)
      .CommandClass("StandardCommandWORKSPACES",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandWORKSPACES>(std::string(row.Mode));
                    })
      .CommandClass("StandardCommandSPACES",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandSPACES>(std::string(row.Mode));
                    })
      .FunctionClass("StandardFunctionSPACES", WsPlainFn<StandardFunctionSPACES>)
      .FunctionClass("StandardFunctionUSERSELECT",
                     [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr {
                       // The mode also fixes the input count in the constructor: isuser takes one
                       // input, the other modes take none.
                       return std::make_shared<StandardFunctionUSERSELECT>(std::string(row.Mode));
                     })
      .Plain("fork", ForkHandler)
      .Plain("tidy", TidyHandler)
      .Plain("tidyall", TidyAllHandler)
      .Plain("autosave", AutosaveHandler)
      .Plain("revert", RevertHandler)
      .FunctionClass("StandardFunctionPRIMITIVEP", WsPlainFn<StandardFunctionPRIMITIVEP>)
      .FunctionClass("StandardFunctionPROCP", WsPlainFn<StandardFunctionPROCP>)
      .FunctionClass("StandardFunctionPROCS", WsPlainFn<StandardFunctionPROCS>)
      .FunctionClass("StandardFunctionPROCTEXT", WsPlainFn<StandardFunctionPROCTEXT>)
      .FunctionClass("StandardFunctionVARS",
                     [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr {
                       return std::make_shared<StandardFunctionVARS>(std::string(row.Mode));
                     })
      .Plain("copydef", CopydefHandler)
      .Plain("assemble", AssembleHandler)
      .Plain("eraselocal", EraseLocalHandler)
      .Plain("eraseprivate", EraseLocalHandler)
      .Plain("eval", SuspendingHandler{&WsEvalTask})
      .Plain("runprimitive", SuspendingHandler{&WsRunPrimitiveTask})
      .Plain("run", SuspendingHandler{&WsRunTask})
      .Plain("gofrom", GofromHandler);
}

}  // namespace gq::logo
