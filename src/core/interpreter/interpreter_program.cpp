// The line-program engine's bookkeeping: calls and returns with saved contexts, loops, named
// data, token-list splitting, index expressions and conditional triggers.

#include <utility>

#include "core/interfaces/call_stack.h"
#include "core/interfaces/producable.h"
#include "core/interpreter/interpreter.h"
#include "core/types/code_ref.h"
#include "core/types/lower_case.h"
#include "core/types/retro/variable.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/token_map.h"
#include "log/log.h"

namespace gq::interpreter {

using types::EntityState;
using types::TokenType;

namespace {

// The sub-index a called target starts with.
constexpr int64_t kCalledSubIndex = -66;

// Starts a split with one empty part already in place, so the splitters below can append through
// back() at once. Splitting an empty list therefore yields one empty part and not zero parts.
types::TokenListArray OnePart() {
  types::TokenListArray out;
  out.Content.emplace_back();
  return out;
}

bool TypeIn(TokenType t, const std::vector<TokenType>& types) {
  for (auto k : types)
    if (k == t) return true;
  return false;
}

}  // namespace

// ---- Calls and returns ----

void Interpreter::PushCall(const CodeRef& target, AlgorithmPtr program, EntityState state,
                           bool isolate, const std::string& prefix, const types::TokenList& stack,
                           DialecterPtr dialect, bool returnHere) {
  // The state is read once, so the choice of counter, the saved state and the saved program all
  // rest on the same value. In a state other than the two running ones the call is silently
  // dropped: nothing is pushed and no error is reported.
  const EntityState now = State.load();
  if (now != EntityState::RUNNING && now != EntityState::DIRECTRUNNING) return;
  const bool direct = now == EntityState::DIRECTRUNNING;
  // A reference and not a copy: it names the live counter, so assigning the target further down
  // moves PC or LPC itself. The return position must be copied out of it before that.
  CodeRef& counter = direct ? LPC : PC;
  auto entry = std::make_shared<interfaces::StackEntry>();
  // A plain call resumes after the calling statement, while a trigger call resumes at the
  // statement it interrupted, which has yet to run.
  entry->PC = std::make_shared<CodeRef>(returnHere ? counter : GetNextStatement(counter));
  entry->Code = direct ? DirectAlgorithm : Code;
  entry->State = now;
  // Locals, DataMap and CreatedTokens are saved as they stand, without a deep copy here. SetData
  // relies on this for DataMap: it writes into the saved table, and the caller sees the change
  // once the entry is popped.
  entry->Locals = Local;
  entry->IsolateVars = IsolateVars;
  entry->VarPrefix = VarPrefix;
  entry->TokenStack = TokenStack;
  entry->CurrentDialect = Dialect;
  entry->DataMap = DataMap;
  entry->CreatedTokens = CreatedTokens;
  entry->LoopVariable = LoopVariable;
  entry->LoopStep = static_cast<float>(LoopStep);
  // Loops stay on one stack shared by all call levels. Only its height is saved, which later tells
  // which loops belong to the callee and may be trimmed on return.
  entry->LoopStackSize = static_cast<int64_t>(LoopStack.Size());
  entry->Registers = Registers;
  entry->CurrentSub = CurrentSubroutine;
  Stack->Push(entry);

  counter = target;
  counter.SubIndex = kCalledSubIndex;
  if (direct) {
    DirectAlgorithm = std::move(program);
  } else {
    Code = std::move(program);
  }
  State.store(state);
  IsolateVars = false;
  VarPrefix = prefix;
  // The callee gets its own list built from the argument, so pushing or taking tokens leaves the
  // caller's list as it was.
  TokenStack = std::make_shared<types::TokenList>(stack);
  // Unless isolating, the callee works on a copy of the registers (they are held by value).
  (void)isolate;
  // A new table rather than a cleared one, because the entry just pushed still refers to the old
  // one. Clearing in place would wipe the caller's data. The same holds for CreatedTokens on the
  // next line.
  DataMap = std::make_shared<types::TokenMap>();
  CreatedTokens = std::make_shared<types::TokenList>();
  // A null dialect means that the callee goes on in the caller's dialect.
  if (dialect) Dialect = std::move(dialect);
  LoopStep = 0;
}

void Interpreter::Call(const CodeRef& target, AlgorithmPtr program, EntityState state, bool isolate,
                       const std::string& prefix, const types::TokenList& stack,
                       DialecterPtr dialect) {
  PushCall(target, std::move(program), state, isolate, prefix, stack, std::move(dialect), false);
}

void Interpreter::CallTrigger(const CodeRef& target, AlgorithmPtr program, EntityState state,
                              bool isolate, const std::string& prefix,
                              const types::TokenList& stack, DialecterPtr dialect) {
  PushCall(target, std::move(program), state, isolate, prefix, stack, std::move(dialect), true);
}

// Unwinds one saved context, and perhaps more. trimLoops drops the loops opened since the call;
// restorePosition also brings back the counter and program, which is what sets Return apart from
// Pop.
Status Interpreter::PopEntry(bool trimLoops, bool restorePosition) {
  // Iterative: an entry with no created tokens returns again while the stack is not empty.
  while (true) {
    auto popped = Stack->Pop();
    if (!popped) return std::unexpected(popped.error());
    const auto& entry = *popped;
    if (trimLoops) {
      // With a saved height of 2 and four loops now on the stack, indexes 3 and 2 are removed in
      // that order and the caller's two loops remain.
      while (static_cast<int64_t>(LoopStack.Size()) > entry->LoopStackSize)
        LoopStack.Remove(static_cast<int64_t>(LoopStack.Size()) - 1);
    }
    if (restorePosition) {
      // The state in force before the restore picks the counter to write, so this block has to
      // come before State is overwritten with the saved value.
      const bool running = State.load() == EntityState::RUNNING;
      if (entry->PC) (running ? PC : LPC) = *entry->PC;
      (running ? Code : DirectAlgorithm) = entry->Code;
    }
    State.store(entry->State);
    if (entry->Locals != Local) Local = entry->Locals;
    DataMap = entry->DataMap;
    IsolateVars = entry->IsolateVars;
    VarPrefix = entry->VarPrefix;
    TokenStack = entry->TokenStack ? std::make_shared<types::TokenList>(*entry->TokenStack)
                                   : std::make_shared<types::TokenList>();
    if (TokenStack) TokenStack->Open = true;
    if (entry->CurrentDialect) Dialect = entry->CurrentDialect;
    Registers = entry->Registers;
    CreatedTokens = entry->CreatedTokens;
    LoopVariable = entry->LoopVariable;
    LoopStep = entry->LoopStep;
    CurrentSubroutine = entry->CurrentSub;
    LPC.SubIndex = Stack->Size();
    {
      std::lock_guard lock(mu_);
      // TriggerLevel is the stack height from before the trigger's call. If a trigger fires at
      // height 1, its call makes it 2; a subroutine inside it goes to 3 and back to 2, which keeps
      // the flag, and the handler's own return to 1 clears it.
      if (triggers_.InTrigger && triggers_.TriggerLevel >= Stack->Size())
        triggers_.InTrigger = false;
    }
    // Repeats only for returns that restore the position, so Pop always removes exactly one entry.
    // CreatedTokens and LPC are tested after the restore, so they describe the context just
    // returned to, not the one left.
    const bool again = restorePosition && (!CreatedTokens || CreatedTokens->Content.empty()) &&
                       LPC.Line == -1 && Stack->Size() > 0;
    if (!again) return {};
  }
}

Status Interpreter::Return(bool trimLoops) {
  if (!Stack || Stack->Size() == 0)
    return Fail("Attempt to return when not in subroutine/function");
  return PopEntry(trimLoops, true);
}

// The value is stored after the unwinding and whatever its outcome; the returned status tells
// whether there was a call to leave.
Status Interpreter::ReturnFromProc(TokenPtr value) {
  auto st = Return(true);
  CallReturnToken = std::move(value);
  return st;
}

// Forgets the latest call but lets execution go on where it is: the saved variables, dialect and
// state come back, the counter and program do not.
Status Interpreter::Pop(bool trimLoops) {
  if (!Stack || Stack->Size() == 0) return Fail("RETURN WITHOUT GOSUB ERROR");
  return PopEntry(trimLoops, false);
}

Status Interpreter::CallUserFunction(const std::string&, const types::TokenList&) {
  if (State.load() == EntityState::FUNCTIONRUNNING) return Fail("Function in Function Error");
  return {};
}

// ---- Loops ----

int64_t Interpreter::IndexOfLoop(const std::string& name) {
  for (int64_t i = static_cast<int64_t>(LoopStack.Size()) - 1; i >= 0; --i) {
    if (auto s = LoopStack.Get(i); s && s->VarName == name) return i;
  }
  return -1;
}

// Like IndexOfLoop, but stops at the height saved by the latest call, so a subroutine does not
// find its caller's loops. With a saved height of 2, only indexes 2 and up are looked at.
int64_t Interpreter::IndexOfLoopFromBase(const std::string& name) {
  const int64_t base =
      Stack && Stack->Size() > 0 ? Stack->Get(Stack->Size() - 1)->LoopStackSize : 0;
  for (int64_t i = static_cast<int64_t>(LoopStack.Size()) - 1; i >= base; --i) {
    if (auto s = LoopStack.Get(i); s && s->VarName == name) return i;
  }
  return -1;
}

// Gives the index of the last loop that belongs to the caller, one below the first index the
// current call may use. A saved height of 2 gives 1; without a call the result is -1.
int64_t Interpreter::GetLoopBase() {
  if (!Stack || Stack->Size() == 0) return -1;
  return Stack->Get(Stack->Size() - 1)->LoopStackSize - 1;
}
int64_t Interpreter::LoopBase() { return GetLoopBase(); }

// Case is ignored, and a name that is not recognised, the empty one included, counts as a string.
types::VariableType Interpreter::VariableTypeFromString(const std::string& text) {
  const std::string t = types::LowerCase(text);
  if (t == "boolean") return types::VT_BOOLEAN;
  if (t == "integer") return types::VT_INTEGER;
  if (t == "float") return types::VT_FLOAT;
  if (t == "expression") return types::VT_EXPRESSION;
  return types::VT_STRING;
}

// ---- Named data ----

TokenPtr Interpreter::GetData(const std::string& name) {
  const std::string key = types::LowerCase(name);
  if (DataMap && DataMap->Contains(key)) return DataMap->Get(key);
  if (Stack) {
    for (int64_t i = Stack->Size() - 1; i >= 0; --i) {
      const auto& m = Stack->Get(i)->DataMap;
      if (m && m->Contains(key)) return m->Get(key);
    }
  }
  return nullptr;
}

bool Interpreter::ExistsData(const std::string& name) { return GetData(name) != nullptr; }

// Picks the table in a fixed order: the current one if local is set or it already has the name,
// then the nearest caller that has it, then the outermost caller. Updating an existing name thus
// changes it where GetData would find it.
void Interpreter::SetData(const std::string& name, TokenPtr token, bool local) {
  const std::string key = types::LowerCase(name);
  // Stores a copy, so later changes to the caller's token do not reach the table.
  auto copy = token ? types::Copy(token) : nullptr;
  if (!DataMap) DataMap = std::make_shared<types::TokenMap>();
  if (local || DataMap->Contains(key)) {
    DataMap->Put(key, copy);
    return;
  }
  if (Stack) {
    for (int64_t i = Stack->Size() - 1; i >= 0; --i) {
      const auto& m = Stack->Get(i)->DataMap;
      if (m && m->Contains(key)) {
        m->Put(key, copy);
        return;
      }
    }
    if (Stack->Size() > 0) {
      // Entry 0 holds the table of the outermost program, so a new non-local name set two calls
      // deep survives both returns.
      auto& bottom = Stack->Get(0)->DataMap;
      if (!bottom) bottom = std::make_shared<types::TokenMap>();
      bottom->Put(key, copy);
      return;
    }
  }
  DataMap->Put(key, copy);
}

// ---- Token lists ----

types::TokenListArray Interpreter::SplitOnToken(const types::TokenList& tokens,
                                                const types::Token& sep) {
  auto out = OnePart();
  for (const auto& t : tokens.Content) {
    if (t && t->Type == sep.Type && t->Content == sep.Content) {
      out.Content.emplace_back();
    } else {
      out.Content.back().Content.push_back(t);
    }
  }
  return out;
}

types::TokenListArray Interpreter::SplitOnTokenType(const types::TokenList& tokens,
                                                    types::TokenType type) {
  auto out = OnePart();
  for (const auto& t : tokens.Content) {
    if (t && t->Type == type) {
      out.Content.emplace_back();
    } else {
      out.Content.back().Content.push_back(t);
    }
  }
  return out;
}

// Unlike the two splits above, the matching token is kept and opens the new part. A match at the
// very start leaves an empty first part.
types::TokenListArray Interpreter::SplitOnTokenTypeList(const types::TokenList& tokens,
                                                        const std::vector<TokenType>& types) {
  auto out = OnePart();
  for (const auto& t : tokens.Content) {
    if (t && TypeIn(t->Type, types)) out.Content.emplace_back();
    out.Content.back().Content.push_back(t);
  }
  return out;
}

// Same as SplitOnTokenTypeList, except that a match opens a new part only when the current one has
// content, so a list that begins with a match gets no empty first part.
types::TokenListArray Interpreter::SplitOnTokenStartsWith(const types::TokenList& tokens,
                                                          const std::vector<TokenType>& types) {
  auto out = OnePart();
  for (const auto& t : tokens.Content) {
    if (t && TypeIn(t->Type, types) && !out.Content.back().Content.empty())
      out.Content.emplace_back();
    out.Content.back().Content.push_back(t);
  }
  return out;
}

types::TokenListArray Interpreter::SplitOnTokenWithBrackets(const types::TokenList& tokens,
                                                            const types::Token& sep) {
  auto out = OnePart();
  int64_t depth = 0;
  const std::string want = types::LowerCase(std::string(sep.Content));
  for (const auto& t : tokens.Content) {
    // The depth is tested before this token can change it, so only separators outside brackets
    // split. An empty separator content matches any token of that type; otherwise case is ignored.
    if (t && depth == 0 && t->Type == sep.Type &&
        (want.empty() || types::LowerCase(std::string(t->Content)) == want)) {
      out.Content.emplace_back();
      continue;
    }
    out.Content.back().Content.push_back(t);
    if (!t) continue;
    // A function token counts as an opening bracket itself, since its closing bracket comes as a
    // separate token. In "f 2 , ) , 3" the first comma is at depth 1 and stays, the second is at
    // depth 0 and splits.
    if (t->Type == TokenType::FUNCTION || t->Type == TokenType::OBRACKET ||
        t->Type == TokenType::PLUSFUNCTION) {
      ++depth;
    } else if (t->Type == TokenType::CBRACKET) {
      --depth;
    }
  }
  return out;
}

// Turns a bracketed list such as (1, 2) into {1, 2}. The first index that does not evaluate to a
// number fails the whole call.
Result<std::vector<int64_t>> Interpreter::IndicesFromTokens(const types::TokenList& tokens,
                                                            const std::string& open,
                                                            const std::string& close) {
  const auto& c = tokens.Content;
  // The shortest valid form is an opening bracket, one token and a closing bracket, so "()" is
  // refused here. This also makes front() and back() valid below.
  if (c.size() < 3) return Fail("INVALID INDEX EXPRESSION");
  if (!c.front() || c.front()->Type != TokenType::OBRACKET || c.front()->Content != open ||
      !c.back() || c.back()->Type != TokenType::CBRACKET || c.back()->Content != close) {
    return Fail("SYNTAX ERROR");
  }
  types::TokenList inner;
  inner.Content.assign(c.begin() + 1, c.end() - 1);
  types::Token comma;
  comma.Type = TokenType::SEPARATOR;
  comma.Content = ",";
  std::vector<int64_t> out;
  // Splitting with regard to brackets keeps the commas of a nested call together, so an index with
  // a function of two arguments still counts as one.
  for (auto& part : SplitOnTokenWithBrackets(inner, comma).Content) {
    if (part.Content.size() == 1 && part.Content[0] &&
        part.Content[0]->Type == TokenType::VARIABLE) {
      // A lone variable x is evaluated as x + 0, so the parser sees an expression and not just a
      // name. The tokens are added to the split part, not to the caller's list.
      part.Content.push_back(types::NewToken(TokenType::OPERATOR, "+"));
      part.Content.push_back(types::NewToken(TokenType::NUMBER, "0"));
    }
    auto value = ParseTokensForResult(part);
    if (!value || !*value ||
        ((*value)->Type != TokenType::INTEGER && (*value)->Type != TokenType::NUMBER)) {
      return Fail("INVALID INDEX EXPRESSION");
    }
    out.push_back(types::AsInteger(*value));
  }
  return out;
}

// ---- Triggers ----

bool Interpreter::TestTriggers() {
  LineTrigger fired;
  size_t index = 0;
  bool found = false;
  {
    std::lock_guard lock(mu_);
    if (triggers_.InTrigger) return false;
  }
  // Works on a copy and without holding mu_, because evaluating a condition runs interpreter code,
  // and PopEntry takes the same lock.
  const auto list = GetTriggers().Content;
  auto producer = GetProducer();
  for (size_t i = 0; i < list.size() && !found; ++i) {
    const LineTrigger& t = list[i];
    if (t.Done) continue;
    // A negative slot means that the condition is tried in slots 0 to 7 until one gives a non-zero
    // value; otherwise only the named slot is asked.
    const int64_t from = t.Slot < 0 ? 0 : t.Slot, to = t.Slot < 0 ? 7 : t.Slot;
    for (int64_t slot = from; slot <= to && !found; ++slot) {
      // Without a producer, or with no interpreter in that slot, the condition is evaluated by
      // this interpreter instead.
      interfaces::InterpretablePtr target = producer ? producer->GetInterpreter(slot) : nullptr;
      auto value =
          target ? target->ParseTokensForResult(t.Condition ? *t.Condition : types::TokenList{})
                 : ParseTokensForResult(t.Condition ? *t.Condition : types::TokenList{});
      if (value && *value && types::AsInteger(*value) != 0) {
        found = true;
        fired = t;
        index = i;
      }
    }
  }
  if (!found) return false;
  {
    std::lock_guard lock(mu_);
    // The height has to be recorded before CallTrigger pushes its entry; PopEntry compares against
    // it to see when the handler has returned.
    triggers_.TriggerLevel = Stack ? Stack->Size() : 0;
    triggers_.InTrigger = true;
    // The index comes from the copy taken earlier, so it is checked against the live table, which
    // may have become shorter meanwhile. Removing the entry makes each trigger fire once.
    if (index < triggers_.Content.size()) {
      triggers_.Content.erase(triggers_.Content.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  CodeRef target{fired.TargetLine, 0, 0, 0};
  // The handler runs in the same program, state, variable prefix and dialect as the interrupted
  // code, with a copy of its token stack.
  CallTrigger(target, Code, State.load(), false, VarPrefix,
              TokenStack ? *TokenStack : types::TokenList{}, Dialect);
  log::Verbosef("!!! Triggered: [%lld][%s] -> %lld\n", static_cast<long long>(fired.Slot),
                fired.Condition ? TokenListAsString(*fired.Condition).c_str() : "",
                static_cast<long long>(fired.TargetLine));
  return true;
}

}  // namespace gq::interpreter
