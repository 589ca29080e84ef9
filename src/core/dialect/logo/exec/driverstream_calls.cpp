// Calling primitives and procedures: the input-counting collector, and the calls that take their
// inputs from the top of the value stack, run the callee for the addressed turtle and push its
// output.

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/inplace_function.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/settings/workspace.h"
#include "core/types/lower_case.h"
#include "core/types/sole_holder.h"
#include "core/types/word_pieces.h"

namespace gq::logo {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

namespace {

bool CallsIsInfix(const TokenPtr& t) {
  if (!t) return false;
  switch (t->Type) {
    case TokenType::OPERATOR:
    case TokenType::ASSIGNMENT:
    case TokenType::COMPARITOR:
    case TokenType::LOGOASSIGN:
      return true;
    default:
      return false;
  }
}

const CommandSpec* CallsFindSpec(LogoDriver& d, const TokenPtr& classified,
                                 std::string_view fname) {
  if (classified && classified->ResolvedF) return classified->ResolvedF.get();
  std::string buf;
  const auto it = d.CommandTable.find(StreamLower(fname, buf, nullptr));
  return it == d.CommandTable.end() ? nullptr : it->second.get();
}

// The same for a classified word whose prefixes are split off only when it carries no record.
const CommandSpec* CallsFindWordSpec(LogoDriver& d, const types::Token& classified) {
  if (classified.ResolvedF) return classified.ResolvedF.get();
  std::string buf;
  const auto it =
      d.CommandTable.find(StreamLower(StreamSplitCtx(d, classified.Content).fname, buf, nullptr));
  return it == d.CommandTable.end() ? nullptr : it->second.get();
}

// The inputs a procedure word still needs: its definition, the one being defined, or the
// pre-scan of a workspace being loaded.
int64_t CallsProcInputs(LogoDriver& d, const std::string& text) {
  const StreamCtx c = StreamSplitCtx(d, text);
  // The current turtle's name as it is held, and the word itself when it has no prefix.
  const std::string& turtle = c.explicitTurtle ? c.turtle : (d.S ? d.S->Turtle.Text() : d.turtleId);
  std::string nameBuf;
  const std::string& name = c.fname.size() == text.size() ? text : nameBuf.assign(c.fname);
  if (auto proc = d.GetProcTurtle(turtle, name))
    return static_cast<int64_t>(proc->Arguments.size());
  if (!d.Open.PendingProcName.empty() && types::EqualsFold(name, d.Open.PendingProcName)) {
    return static_cast<int64_t>(d.Open.PendingProcArgs.size());
  }
  const std::string lower = types::LowerCase(name);
  return settings::PreScanProcs.Read([&](const settings::PreScanTable& table) -> int64_t {
    const auto t = table.find(turtle);
    if (t == table.end()) return 0;
    const auto p = t->second.find(lower);
    return p == t->second.end() ? 0 : static_cast<int64_t>(p->second);
  });
}

const char* CallsCategoryWord(ArgCat cat) {
  if (cat == CatNumber) return "number";
  if (cat == CatString) return "word";
  if (cat == CatBoolean) return "boolean";
  return nullptr;
}

}  // namespace

TokenPtr StreamQuotedWord(LogoDriver&, const TokenPtr& quoted) {
  return types::NewToken(TokenType::IDENTIFIER, quoted->Content);
}

Status StreamSplitExpressions(LogoDriver& d, const TokenList& stream, StreamExpressionSplit& out,
                              size_t start, int64_t wanted, StreamWordsMemoSlot* slot) {
  StreamWordsMemoSlot own;
  if (!slot) slot = &own;
  // The cut nests for a primitive that takes one more list, on the native stack.
  if (NativeStackLeft() < kNativeStackMargin) {
    NoteSplitRefused();
    return Fail(std::string(kStackExceeded));
  }
  if (StreamMemo::FindCut(d, stream, start, wanted, out, *slot)) return {};
  const bool fresh = out.bounds.empty();
  const size_t n = stream.Content.size();
  int64_t needed = 1;
  size_t bufStart = start;
  size_t i = start;
  const auto reached = [&] {
    return wanted >= 0 && static_cast<int64_t>(out.bounds.size()) >= wanted;
  };
  // The classification of the word at bufStart. Nothing runs while the stream is cut, so the
  // classification made when the word was reached is the one a second look would give.
  const types::Token* head = nullptr;
  while (i < n && !reached()) {
    const TokenPtr& own = stream.Content[i];
    const TokenPtr& cls = StreamClassify(d, own);
    if (i == bufStart) head = cls.get();
    const TokenType kind = cls ? cls->Type : TokenType::INVALID;
    switch (kind) {
      case TokenType::KEYWORD:
      case TokenType::FUNCTION: {
        const CommandSpec* spec = CallsFindWordSpec(d, *cls);
        if (!spec) {
          out.position = i;
          return Fail(fmt::format("i don't know how to {}", StreamSplitCtx(d, cls->Content).fname));
        }
        if (spec->Greedy) {
          needed = static_cast<int64_t>(n);
        } else {
          needed += spec->ArgCount();
        }
        break;
      }
      case TokenType::OPERATOR:
      case TokenType::ASSIGNMENT:
      case TokenType::COMPARITOR:
      case TokenType::LOGOASSIGN:
        needed += 2;
        break;
      case TokenType::DYNAMICKEYWORD:
      case TokenType::DYNAMICFUNCTION:
      case TokenType::IDENTIFIER:
        needed += CallsProcInputs(d, cls->Content);
        break;
      default:
        break;
    }
    int64_t carry = needed - 1;
    if (needed == 1) {
      // A primitive that takes one more list once its inputs are complete.
      if (head && (head->Type == TokenType::FUNCTION || head->Type == TokenType::KEYWORD)) {
        const CommandSpec* spec = CallsFindWordSpec(d, *head);
        if (spec && spec->AdditionalList && i + 1 < n && stream.Content[i + 1] &&
            stream.Content[i + 1]->Type == TokenType::LIST) {
          TokenList inner;
          inner.RefuseMemos();
          inner.Content.assign(stream.Content.begin() + static_cast<std::ptrdiff_t>(bufStart),
                               stream.Content.begin() + static_cast<std::ptrdiff_t>(i + 1));
          StreamExpressionSplit counted;
          if (auto s = StreamSplitExpressions(d, inner, counted, 1, -1); !s) return s;
          if (static_cast<int64_t>(counted.bounds.size()) == spec->ArgCount()) ++i;
        }
      }
      if (i + 1 < n && CallsIsInfix(stream.Content[i + 1])) {
        carry = 0;
      } else {
        out.bounds.emplace_back(bufStart, i + 1);
        bufStart = i + 1;
        carry = 1;
      }
    }
    needed = carry;
    ++i;
  }
  if (bufStart < i) out.bounds.emplace_back(bufStart, i);
  out.position = i;
  if (wanted >= 0 && static_cast<int64_t>(out.bounds.size()) < wanted)
    return Fail("not enough arguments");
  if (fresh) StreamMemo::KeepCut(d, stream, start, wanted, out, *slot);
  return {};
}

StatementCollector::Collected LogoDriver::StreamCollectRight(const types::TokenListPtr& stream,
                                                             int64_t start, int64_t wanted) {
  StatementCollector::Collected out;
  static const TokenList kNone;
  const TokenList& list = stream ? *stream : kNone;
  StreamExpressionSplit split;
  auto done = StreamSplitExpressions(*this, list, split,
                                     static_cast<size_t>(std::max<int64_t>(start, 0)), wanted);
  split.bounds.ForEach([&](const StreamBounds::Range& range) {
    auto expr = types::NewTokenList();
    expr->Content.assign(list.Content.begin() + static_cast<std::ptrdiff_t>(range.first),
                         list.Content.begin() + static_cast<std::ptrdiff_t>(range.second));
    out.Statements.push_back(std::move(expr));
  });
  out.Position = static_cast<int64_t>(split.position);
  if (!done) out.Err = done.error();
  return out;
}

Status LogoDriver::CallBuiltinFunction(const TokenPtr& name, TokenList& vstack, TokenList* ostack,
                                       bool glob) {
  if (!name) return Fail("i don't know how to ");
  const StreamCtx c = StreamSplitCtx(*this, name->Content);
  const CommandSpec* spec = CallsFindSpec(*this, name, c.fname);
  if (!spec) return Fail("i don't know how to " + std::string(c.fname));
  return CallBuiltin(name, *spec, vstack, ostack, glob, nullptr);
}

namespace {

// The primitive's usage line from help; a line that names no input says nothing an error could use.
std::optional<std::string> CallsUsage(LogoDriver& d, const std::string& fname) {
  auto usage = d.services.Host->SearchHelpUsage(d, fname);
  if (usage && (usage->empty() || types::LowerCase(*usage) == "none")) return std::nullopt;
  return usage;
}

// Too few inputs on the stack for the primitive, with its usage line when help has one.
[[gnu::noinline, gnu::cold]] Status CallsNotEnough(LogoDriver& d, std::string_view fname) {
  const std::string fn(fname);
  if (auto usage = CallsUsage(d, fn)) return Fail(fmt::format("{} needs {}", fn, *usage));
  return Fail(fmt::format("not enough inputs to {}", fn));
}

// Whether the error says what an input was expected to be: the word "expect" (or a word it
// begins) in any letter case. An error that also tells of something unexpected names the fault
// itself, which the usage line would hide.
bool CallsAboutInputs(const std::string& message) {
  const std::string lower = types::LowerCase(message);
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (lower.find("unexpected") != std::string::npos) return false;
  for (size_t at = lower.find("expect"); at != std::string::npos;
       at = lower.find("expect", at + 1)) {
    if (at == 0 || !isLetter(lower[at - 1])) return true;
  }
  return false;
}

// A handler's error, with the usage line of the primitive for one about its inputs.
[[gnu::noinline, gnu::cold]] Status CallsHandlerFailed(LogoDriver& d, const CommandSpec& spec,
                                                       const std::string& fname, gq::Error error) {
  if (!spec.OwnErrors && CallsAboutInputs(error.Message)) {
    if (auto usage = CallsUsage(d, fname)) return Fail(fmt::format("{} needs {}", fname, *usage));
  }
  return std::unexpected(std::move(error));
}

// The names of a call, in strings of their own (the word may not outlive the call): kept, the
// word as the messages give it, and lower, the lower-cased name the handler is called by. The
// record's name serves when the word is that name.
struct CallsNames {
  CallsNames(const std::string& fname, const CommandSpec& spec)
      : kept(SameText(fname, spec.Name) ? spec.Name : keptBuf.assign(fname)),
        lower(&kept == &spec.Name ? spec.Name : StreamLower(fname, lowerBuf, nullptr)) {}
  CallsNames(const CallsNames&) = delete;
  CallsNames& operator=(const CallsNames&) = delete;
  std::string keptBuf, lowerBuf;
  const std::string& kept;
  const std::string& lower;
};

// CallsNames for the frame of a task, which every level of a recursion through the primitive
// holds: the texts of their own are made only for a word that is not the record's name.
struct CallsTaskNames {
  CallsTaskNames(const std::string& fname, const CommandSpec& spec) {
    if (SameText(fname, spec.Name)) {
      kept = lower = &spec.Name;
      return;
    }
    own = std::make_unique<Own>();
    kept = &own->kept.assign(fname);
    lower = &StreamLower(fname, own->lower, nullptr);
  }
  struct Own {
    std::string kept, lower;
  };
  std::unique_ptr<Own> own;
  const std::string* kept;
  const std::string* lower;
};

// A word that names its primitive as it stands: resolved to it, no negation, no builtin mark and
// no turtle before it.
bool CallsPlainWord(const types::Token& name, const CommandSpec& spec) {
  if (name.ResolvedF.get() != &spec) return false;
  const std::string& text = name.Content;
  return !text.empty() && text[0] != '-' && text[0] != '@' && StreamNoColon(text);
}

}  // namespace

Status CallsFailedAs(LogoDriver& d, const CommandSpec& spec, const std::string& fname,
                     gq::Error error) {
  const CallsNames names(fname, spec);
  return CallsHandlerFailed(d, spec, names.kept, std::move(error));
}

types::TokenPtr LogoDriver::RunMarked(const TokenPtr& list) {
  for (const RunMarkedCopy& m : runMarked_) {
    // Held here, neither token is changed in place; the copy is handed out again once it is
    // back to being held here alone.
    if (m.From == list && types::SoleHolder(m.Copy) && m.Copy->List == list->List) return m.Copy;
  }
  TokenPtr copy = types::CopySharingList(list);
  copy->Executable = true;
  RunMarkedCopy& slot = runMarked_[nextRunMarked_];
  nextRunMarked_ = (nextRunMarked_ + 1) % runMarked_.size();
  slot.From = list;
  slot.Copy = copy;
  return copy;
}

namespace {

// The handler on the gathered inputs. A control function gets the call's own inputs, which it may
// take from, and no copy of them; a tracked call keeps its inputs as the tracking shows them.
[[gnu::always_inline]] inline Result<TokenPtr> CallsRunHandler(
    LogoDriver& d, const CommandSpec& spec, types::Turtle* target, const std::string& lname,
    const std::string& fnameKept, TokenList& inputs, bool tracked) {
  static const TokenList kNoLeft;
  if (!spec.Handler) return Fail("i don't know how to " + fnameKept);
  return CallsGuarded([&]() -> Result<TokenPtr> {
    if (!tracked) {
      if (TakingFunction* control = TakerOf(d, spec)) return RunTaking(d, *control, inputs);
    }
    return HandlerOf(d, spec)(d, target, lname, kNoLeft, inputs);
  });
}

// The call's output, pushed or given back as the record says.
[[gnu::always_inline]] inline Status CallsFinish(LogoDriver& d, const CommandSpec& spec,
                                                 Result<TokenPtr>& result,
                                                 const std::string& fnameKept, bool negate,
                                                 TokenList& vstack, TokenPtr* outValue) {
  if (!result) return CallsHandlerFailed(d, spec, fnameKept, std::move(result.error()));
  if (!spec.Output) return {};
  TokenPtr out = std::move(*result);
  if (!out) return {};
  if (spec.ResolveReturn && out->Type == TokenType::LIST && types::Size(out->List) > 0 &&
      !out->Executable) {
    // The output may be shared (a variable's value, say): mark a copy. The copy shares the list,
    // which nothing changes in place while it is shared, so a list run again keeps its identity.
    out = d.RunMarked(out);
  }
  if (negate) {
    if (auto s = StreamNegate(d, out); !s) return s;
  }
  if (outValue) {
    *outValue = std::move(out);
  } else {
    StreamPush(vstack, std::move(out));
  }
  return {};
}

}  // namespace

namespace {

// The current turtle when a plain word's call may run for it as it stands: live, unrestricted, no
// system turtle and no context to track (the world tracks contexts only for the rows that record
// turtle commands). Null sends the call down the general path.
[[gnu::always_inline]] inline const TurtleLookup* CallsPlainTurtle(LogoDriver& d,
                                                                   const CommandSpec& spec) {
  if (spec.Tracked && d.services.World->TracksContext()) return nullptr;
  const std::string& current = d.S ? d.S->Turtle.Text() : d.turtleId;
  if (StreamSystemTurtle(current)) return nullptr;
  const TurtleLookup& found = d.LookupTurtleNow(current);
  return found.Live && !found.Restricted ? &found : nullptr;
}

// What input i of the primitive must be and v is not ("list", or the word of a category that
// takes no list); null when it fits or the primitive gives no category for it.
const char* CallsMisfit(const CommandSpec& spec, size_t i, const types::Token& v) {
  if (i >= spec.RightArgs.size()) return nullptr;
  // A reporter that takes its words unevaluated cuts and checks them itself: the second word of
  // "oncetrue 1 = 1 [a]" is the operator, not its action.
  if (spec.NoResolve && !spec.Greedy) return nullptr;
  const ArgCat cat = spec.RightArgs[i];
  const bool isList = v.Type == TokenType::LIST;
  if ((cat == CatList || cat == CatOptList) && !isList) return "list";
  return isList ? CallsCategoryWord(cat) : nullptr;
}

// The inputs leave the top of the value stack in one cut, the top one first, as pops would take
// them; a refused input leaves the stack as if the pops had stopped after it.
Status CallsTakeInputs(const CommandSpec& spec, std::string_view fname, TokenList& vstack,
                       size_t count, TokenList& inputList) {
  auto& values = vstack.Content;
  const size_t top = values.size();
  TokenPtr* from = values.MutableData() + (top - count);
  for (size_t i = 0; i < count; ++i) {
    TokenPtr& v = from[count - 1 - i];
    if (!v) continue;
    if (const char* word = CallsMisfit(spec, i, *v)) {
      values.resize(top - i - 1);
      return Fail(fmt::format("Argument {} of {} expects {}", i + 1, fname, word));
    }
    // The list starts empty and is this call's alone.
    StreamPush(inputList, std::move(v));
  }
  values.resize(top - count);
  return {};
}

// Whether every input is of its category; the general path reports the first that is not.
bool CallsInputsFit(const CommandSpec& spec, const TokenPtr* inputs, size_t count) {
  const size_t checked = std::min(count, spec.RightArgs.size());
  for (size_t i = 0; i < checked; ++i) {
    if (inputs[i] && CallsMisfit(spec, i, *inputs[i])) return false;
  }
  return true;
}

}  // namespace

Result<TokenPtr> CallsOutOfMemory() { return Fail("out of memory"); }

bool CallsInputMisfits(const CommandSpec& spec, size_t i, bool isList) {
  static const types::TokenPtr kList = [] {
    auto t = types::NewToken(TokenType::LIST, "");
    t->List = types::NewTokenList();
    return t;
  }();
  static const types::TokenPtr kWord = types::NewToken(TokenType::WORD, "a");
  return CallsMisfit(spec, i, isList ? *kList : *kWord) != nullptr;
}

bool CallsStackInputsFit(const CommandSpec& spec, const TokenList& vstack, size_t count) {
  const TokenPtr* from = vstack.Content.data() + (vstack.Content.size() - count);
  for (size_t i = 0; i < count; ++i) {
    const TokenPtr& v = from[count - 1 - i];
    if (!v || CallsMisfit(spec, i, *v)) return false;
  }
  return true;
}

namespace {

// The handler of a plain word's primitive on its gathered inputs, for the current turtle found.
// The turtle's record is held from before anything runs that could drop the look-up's.
Status CallsRunPlain(LogoDriver& d, const types::Token& name, const CommandSpec& spec,
                     TakingFunction* control, types::Turtle* target, TokenList& inputs,
                     TokenList& vstack, TokenPtr* outValue) {
  const CallsNames names(name.Content, spec);
  if (control) {
    Result<TokenPtr> result = CallsGuarded([&] { return RunTaking(d, *control, inputs); });
    return CallsFinish(d, spec, result, names.kept, false, vstack, outValue);
  }
  static const TokenList kNoLeft;
  if (!spec.Handler) return Fail("i don't know how to " + names.kept);
  Result<TokenPtr> result =
      CallsGuarded([&] { return HandlerOf(d, spec)(d, target, names.lower, kNoLeft, inputs); });
  return CallsFinish(d, spec, result, names.kept, false, vstack, outValue);
}

// A function object called where its inputs lie, as CallsRunPlain calls its handler: the same name
// for it and for the messages, the halt checks around the call, its output as CallsFinish gives it.
Status CallsInPlace(LogoDriver& d, const types::Token& name, const CommandSpec& spec,
                    const InPlaceCallHandler& handler, TokenPtr* inputs, size_t count,
                    TokenPtr& out) {
  const CallsNames names(name.Content, spec);
  Result<TokenPtr> result = CallsGuarded([&]() -> Result<TokenPtr> {
    if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    if (static_cast<int64_t>(count) > handler.function->GetMaxParams())
      handler.function->SetAllowMoreParams(true);
    auto output = handler.inplace->CallInPlace(inputs, count, names.lower);
    if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    return output;
  });
  TokenList unused;
  return CallsFinish(d, spec, result, names.kept, false, unused, &out);
}

// The record of the turtle a handler other than a control function runs for.
std::shared_ptr<types::Turtle> CallsTarget(TakingFunction* control, const TurtleLookup& found) {
  return control ? nullptr : found.Turtle;
}

// As CallsTakeInputs, for inputs that fit already: the top count values moved off the stack
// into list, in call order (the top one last).
void CallsMoveFitInputs(types::TokenVector& values, size_t count, TokenList& list) {
  const size_t top = values.size();
  TokenPtr* from = values.MutableData() + (top - count);
  for (size_t i = count; i-- > 0;) StreamPush(list, std::move(from[i]));
  values.resize(top - count);
}

// A plain word's primitive with inputs off the value stack: the general path's steps without the
// split, the turtle switch and the tracking.
[[gnu::noinline]] Status CallsPlainWithInputs(LogoDriver& d, const types::Token& name,
                                              const CommandSpec& spec, const TurtleLookup& found,
                                              TokenList& vstack, TokenList* ostack, bool glob,
                                              TokenPtr* outValue) {
  TakingFunction* control = TakerOf(d, spec);
  const std::shared_ptr<types::Turtle> target = CallsTarget(control, found);
  int64_t needed = spec.ArgCount();
  if (ostack && !ostack->Content.empty()) {
    if (auto s = d.checkOps(vstack, *ostack, false); !s) return s;
  }
  if (glob && (spec.AcceptLessParams || vstack.Size() > needed)) needed = vstack.Size();
  if (vstack.Size() < needed) return CallsNotEnough(d, name.Content);
  const size_t count = static_cast<size_t>(needed);
  if (count > 0 && CallsStackInputsFit(spec, vstack, count)) {
    auto& values = vstack.Content;
    const size_t top = values.size();
    TokenPtr* from = values.MutableData() + (top - count);
    // Only a function object's handler is called in place; a command's is not looked at.
    const InPlaceCallHandler* inplace =
        control || !spec.Output ? nullptr : HandlerOf(d, spec).target<InPlaceCallHandler>();
    if (inplace && !inplace->inplace) inplace = nullptr;
    if (!inplace) {
      // Any other handler gets a list of the call's own: the inputs move off the stack into it,
      // in call order, with no window sharing them.
      ScratchLease lease(d);
      CallsMoveFitInputs(values, count, lease.list);
      return CallsRunPlain(d, name, spec, control, target.get(), lease.list, vstack, outValue);
    }
    // A function called in place gets the slots themselves, the top of the stack turned over
    // into call order.
    std::reverse(from, from + count);
    TokenPtr out;
    // Made in place, not assigned: a status costs a move otherwise.
    Status done = CallsInPlace(d, name, spec, *inplace, from, count, out);
    values.resize(top - count);
    if (!done) return done;
    if (out) {
      if (outValue) {
        *outValue = std::move(out);
      } else {
        StreamPush(vstack, std::move(out));
      }
    }
    return {};
  }
  // A refused input: the general way reports it and leaves the stack as the pops would.
  ScratchLease lease(d);
  if (count > 0) {
    if (auto s = CallsTakeInputs(spec, name.Content, vstack, count, lease.list); !s) return s;
  }
  return CallsRunPlain(d, name, spec, control, target.get(), lease.list, vstack, outValue);
}

}  // namespace

namespace {

// A call on the general path between its start and its end: its inputs, its names as the handler
// and the messages after it use them, the turtle it runs for and the context it tracks.
struct CallsGeneral {
  explicit CallsGeneral(LogoDriver& d) : d_(d) {}
  // A handler that throws skips CallsEnd: the context, which points at this call's inputs, must
  // not outlive them.
  ~CallsGeneral() {
    if (tracks) d_.services.World->SetPendingCtx(rare->tracked, "", nullptr);
  }
  CallsGeneral(const CallsGeneral&) = delete;
  CallsGeneral& operator=(const CallsGeneral&) = delete;
  LogoDriver& d_;
  std::optional<ScratchLease> lease;
  TokenList none;
  std::shared_ptr<types::Turtle> target;
  const std::string* lname = nullptr;
  const std::string* fnameKept = nullptr;
  bool negate = false;
  bool tracks = false;
  // What few calls need, made at the first need: the frame of a primitive's task, which every
  // level of a recursion through it holds, keeps one word for it.
  struct Rare {
    explicit Rare(LogoDriver& d) : turtleSwitch(d) {}
    std::string lowerBuf, keptBuf, tracked;  // a name not in lower case; a tracked call's turtle
    StreamTurtleSwitch turtleSwitch;         // another turtle current for the call
  };
  std::unique_ptr<Rare> rare;  // last: another turtle's switch ends first
  Rare& More() {
    if (!rare) rare = std::make_unique<Rare>(d_);
    return *rare;
  }
  TokenList& Inputs() { return lease ? lease->list : none; }
};

// Whether a tracked call keeps no context. Most names share no first letter and length with any
// word of the set, which a table tells without making and hashing a string.
bool FilteredWord(std::string_view fname) {
  static const std::array<uint64_t, 256> kLengths = [] {
    std::array<uint64_t, 256> lengths{};
    for (const auto& w : filterWords) {
      if (!w.empty() && w.size() < 64)
        lengths[static_cast<unsigned char>(w[0])] |= 1ull << w.size();
    }
    return lengths;
  }();
  if (!fname.empty() && fname.size() < 64 &&
      !(kLengths[static_cast<unsigned char>(fname[0])] & (1ull << fname.size())))
    return false;
  return filterWords.contains(std::string(fname));
}

// Everything before the handler runs: the turtle, the inputs off the stack, the tracked context
// and the turtle switch. Nothing after it reads name, the split or the current turtle's name: the
// handler may drop the token from the resolve cache or change the current scope.
Status CallsStart(LogoDriver& d, const TokenPtr& name, const CommandSpec& spec, TokenList& vstack,
                  TokenList* ostack, bool glob, CallsGeneral& call) {
  const StreamCtx c = StreamSplitCtx(d, name->Content);
  const std::string& current = d.S ? d.S->Turtle.Text() : d.turtleId;
  const std::string& turtle = c.explicitTurtle ? c.turtle : current;
  const bool allowSystem = d.S && d.S->AllowSystem;
  if (StreamSystemTurtle(turtle) && !allowSystem) return Fail("no such turtle " + turtle);
  const TurtleLookup& found = d.LookupTurtle(turtle);
  if (!found.Live) return Fail("no such turtle " + turtle);
  const bool restricted = found.Restricted;
  call.target = found.Turtle;
  const bool isCurrent = &turtle == &current || turtle == current;
  const std::string_view fname = c.fname;
  if (restricted) {
    if (!isCurrent) return Fail("turtle is restricted and cannot exec commands on others");
    if (!d.services.World->Allows(turtle, std::string(fname)) && turtle == d.CommandContext)
      return Fail("restricted");
  }

  int64_t needed = spec.ArgCount();
  if (ostack) {
    if (auto s = d.checkOps(vstack, *ostack, needed == 0); !s) return s;
  }
  if (glob && needed > 0 && (spec.AcceptLessParams || vstack.Size() > needed))
    needed = vstack.Size();
  if (vstack.Size() < needed) return CallsNotEnough(d, fname);
  // A call that takes no input needs no scratch list of the driver.
  const size_t takes = needed > 0 ? static_cast<size_t>(needed) : 0;
  if (takes > 0) {
    call.lease.emplace(d);
    if (auto s = CallsTakeInputs(spec, fname, vstack, takes, call.lease->list); !s) return s;
  }

  // The name as the handler gets it, in a string of its own: the word may not outlive the call.
  // The record's own name serves when the word is that name (it lives as long as the record).
  call.lname = fname == spec.Name ? &spec.Name : &StreamLower(fname, call.More().lowerBuf, nullptr);
  call.negate = c.negate;
  call.tracks = spec.Tracked && d.services.World->TracksContext();
  if (call.tracks) {
    const std::string& tracked = call.More().tracked = turtle;
    if (FilteredWord(fname)) {
      d.services.World->SetPendingCtx(tracked, "", nullptr);
    } else {
      d.services.World->SetPendingCtx(tracked, std::string(fname), &call.Inputs());
    }
  }
  // The name the messages after the call use, in a string of its own too; the lowered one
  // serves when the name is written in lower case already.
  call.fnameKept = *call.lname == fname ? call.lname : &call.More().keptBuf.assign(fname);
  if (!isCurrent) call.More().turtleSwitch.To(turtle);
  return {};
}

// Everything after the handler ran: the previous turtle back, the tracked context ended, and the
// output pushed or given back.
Status CallsEnd(LogoDriver& d, const CommandSpec& spec, CallsGeneral& call,
                Result<TokenPtr>& result, TokenList& vstack, TokenPtr* outValue) {
  if (call.rare) call.rare->turtleSwitch.Restore();
  if (call.tracks) {
    d.services.World->SetPendingCtx(call.rare->tracked, "", nullptr);
    call.tracks = false;
  }
  return CallsFinish(d, spec, result, *call.fnameKept, call.negate, vstack, outValue);
}

}  // namespace

namespace {

// Whether the words after the head may go to the primitive as they stand, as StreamCallPlainWords
// takes them; inputs is then their window on the stream, and found the current turtle. A handler
// that only reads its inputs (kept) gets the window the stream's memo keeps, when it has one;
// else the window is made in own.
bool CallsPlainWordsFit(LogoDriver& d, const TokenPtr& name, const CommandSpec& spec,
                        const TokenList& stream, bool kept, TokenList& own,
                        const TokenList*& inputs, const TurtleLookup*& found) {
  if (!CallsPlainWord(*name, spec)) return false;
  found = CallsPlainTurtle(d, spec);
  if (!found) return false;
  const size_t count = stream.Content.size() - 1;
  const int64_t wanted = spec.ArgCount();
  if (wanted > 0 && static_cast<int64_t>(count) < wanted && !spec.AcceptLessParams) return false;
  inputs = &own;
  if (wanted > 0 && count > 0) {
    if (!CallsInputsFit(spec, stream.Content.data() + 1, count)) return false;
    if (StatementMemo* memo = kept ? StatementMemo::ForWords(d, stream) : nullptr) {
      inputs = &memo->AfterHead(stream);
    } else {
      own.Content = stream.Content.Slice(1, stream.Content.size());
    }
  }
  return true;
}

}  // namespace

namespace {

// The end of a task's call, out of its frame.
[[gnu::noinline]] Status CallsFinishTaken(LogoDriver& d, const CommandSpec& spec,
                                          Result<TokenPtr>& result, const std::string& kept,
                                          TokenPtr* outValue) {
  TokenList none;
  return CallsFinish(d, spec, result, kept, false, none, outValue);
}

}  // namespace

bool StreamCallPlainWords(LogoDriver& d, const TokenPtr& name, const CommandSpec& spec,
                          const TokenList& stream, TokenPtr* outValue, Status& done) {
  TokenList inputs;
  const TokenList* window = nullptr;
  const TurtleLookup* found = nullptr;
  // The handler may change its inputs: they are its own.
  if (!CallsPlainWordsFit(d, name, spec, stream, false, inputs, window, found)) return false;
  TakingFunction* control = TakerOf(d, spec);
  const std::shared_ptr<types::Turtle> target = CallsTarget(control, *found);
  TokenList none;
  done = CallsRunPlain(d, *name, spec, control, target.get(), inputs, none, outValue);
  return true;
}

EvalTask<Status> LogoDriver::CallPlainWordsTask(const TokenPtr& name, const CommandSpec& spec,
                                                const TokenList& stream, TokenPtr* outValue,
                                                bool& taken) {
  TokenList own;
  const TokenList* inputs = nullptr;
  const TurtleLookup* found = nullptr;
  taken = CallsPlainWordsFit(*this, name, spec, stream, true, own, inputs, found);
  if (!taken) co_return Status{};
  const CallsTaskNames names(name->Content, spec);
  Result<TokenPtr> result = co_await AwaitPrimTask(spec, *names.lower, *inputs);
  co_return CallsFinishTaken(*this, spec, result, *names.kept, outValue);
}

bool LogoDriver::CallPlainInPlace(const TokenPtr& name, const CommandSpec& spec,
                                  const TokenList& stream, TokenPtr* outValue, Status& done) {
  TokenList own;
  const TokenList* inputs = nullptr;
  const TurtleLookup* found = nullptr;
  if (!spec.Plain || !CallsPlainWordsFit(*this, name, spec, stream, true, own, inputs, found))
    return false;
  // At the bound the task's way reports it.
  if (StackSize() + waitingPrims_ >= kMaxScopes) return false;
  // The halt is seen before and after the work, as around an awaited task.
  const CallsNames names(name->Content, spec);
  Result<TokenPtr> result = CallsGuarded([&]() -> Result<TokenPtr> {
    if (HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    auto output = spec.Plain(*this, names.lower, *inputs);
    if (HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    return output;
  });
  TokenList none;
  done = CallsFinish(*this, spec, result, names.kept, false, none, outValue);
  return true;
}

Status LogoDriver::CallBuiltin(const TokenPtr& name, const CommandSpec& spec, TokenList& vstack,
                               TokenList* ostack, bool glob, TokenPtr* outValue) {
  // A primitive named by a plain word, for a live, unrestricted current turtle and no context
  // tracking: nothing to split or switch. Every other case takes the general path below, which
  // the checks here leave as they found it.
  if (CallsPlainWord(*name, spec)) {
    if (const TurtleLookup* found = CallsPlainTurtle(*this, spec)) {
      if (spec.ArgCount() > 0)
        return CallsPlainWithInputs(*this, *name, spec, *found, vstack, ostack, glob, outValue);
      // No operators waiting (a primitive read with none, or one inside an input): nothing to
      // apply.
      if (ostack && !ostack->Content.empty()) {
        if (auto s = checkOps(vstack, *ostack, true); !s) return s;
      }
      TakingFunction* control = TakerOf(*this, spec);
      const std::shared_ptr<types::Turtle> target = CallsTarget(control, *found);
      TokenList none;
      return CallsRunPlain(*this, *name, spec, control, target.get(), none, vstack, outValue);
    }
  }

  CallsGeneral call(*this);
  if (auto s = CallsStart(*this, name, spec, vstack, ostack, glob, call); !s) return s;
  Result<TokenPtr> result = CallsRunHandler(*this, spec, call.target.get(), *call.lname,
                                            *call.fnameKept, call.Inputs(), call.tracks);
  return CallsEnd(*this, spec, call, result, vstack, outValue);
}

namespace {

// A condition's truth as the if family takes it: the two words comparisons give, told without
// folding their case, then the integer value.
bool CallsTruth(const TokenPtr& c) {
  const types::Token& t = *c;
  if (t.Type == TokenType::BOOLEAN && !t.List) {
    const std::string& text = t.Content;
    if (text.size() == 4 && text[0] == 'T' && text[1] == 'R' && text[2] == 'U' && text[3] == 'E')
      return true;
    if (text.size() == 5 && text[0] == 'F' && text.compare(1, 4, "ALSE") == 0) return false;
  }
  return types::ConditionTruth(c);
}

// if or ifelse on a condition that is no list and list inputs, in a procedure's scope, which
// keeps the test in its slot: the chosen list, marked to run, is the call's output. False, with
// nothing done, for any other case, which the primitive itself takes.
bool CallsHeadIf(LogoDriver& d, TokenList& vstack, size_t count) {
  auto& values = vstack.Content;
  if (count != 2 && count != 3) return false;
  const TokenPtr* v = values.data();
  const TokenPtr& cond = v[count - 1];
  if (!cond || cond->List || cond->Type == TokenType::LIST) return false;
  for (size_t i = 0; i + 1 < count; ++i) {
    if (!v[i] || v[i]->Type != TokenType::LIST) return false;
  }
  int8_t* slot = IfTestSlot(d);
  if (!slot) return false;
  const bool truth = CallsTruth(cond);
  *slot = truth ? 1 : 0;
  const TokenPtr* chosen = truth ? &v[count - 2] : count == 3 ? &v[0] : nullptr;
  TokenPtr out;
  if (chosen && (*chosen)->List) {
    out =
        types::Size((*chosen)->List) > 0 && !(*chosen)->Executable ? d.RunMarked(*chosen) : *chosen;
  } else {
    // No list to run: an empty one, the same every time, as the primitive gives.
    static const TokenPtr kNone = [] {
      auto t = types::NewToken(TokenType::LIST, "");
      t->List = types::NewTokenList();
      return t;
    }();
    out = kNone;
  }
  // The output takes the first input's slot; the input leaves with out.
  if (TokenPtr* slots = values.SoleBack(count)) [[likely]] {
    slots[0].swap(out);
    for (size_t i = 1; i < count; ++i) values.DropBackSole();
    return true;
  }
  values.resize(1);
  values.MutableData()[0].swap(out);
  return true;
}

// output's one value handed back from inside a procedure; false, with nothing done, where the
// primitive says why it cannot.
bool CallsHeadOutput(LogoDriver& d, TokenList& vstack, size_t count) {
  auto& values = vstack.Content;
  if (count != 1 || !values.data()[0]) return false;
  // The value moves out of a slot the stack alone uses, which is then dropped in place.
  const auto take = [&values]() __attribute__((always_inline)) {
    if (TokenPtr* slot = values.SoleBack(1)) [[likely]] {
      TokenPtr value = std::move(*slot);
      values.DropBackSole();
      return value;
    }
    return values.TakeBack();
  };
  // Most often the procedure's scope is the top one, which tells both at once.
  if (d.StackSize() >= 2 && !d.Stack->Top()->Virtual) [[likely]] {
    d.ReturnFromTopProc(take());
    return true;
  }
  if (!InsideProcedure(d)) return false;
  d.ReturnFromProc(take());
  return true;
}

}  // namespace

namespace {

// CallsHead's call of the primitive's own function or handler, for a head whose work the call
// does not make itself: out of line, so that if and output take none of its frame.
[[gnu::noinline]] bool CallsHeadCalled(LogoDriver& d, const TokenPtr& name, const CommandSpec& spec,
                                       const CallsHeadEntry& entry, const TurtleLookup& found,
                                       TokenList& vstack, size_t count, Status& done) {
  if (!CallsStackInputsFit(spec, vstack, count)) [[unlikely]]
    return false;
  auto& values = vstack.Content;
  // Held for the handler, which may run Logo code that lets go of the caller's word. Its own
  // text, lower-cased already, is the name the handler is called by.
  const TokenPtr held = name;
  const std::string& lname = held->Content;
  static const TokenList kNoLeft;
  Result<TokenPtr> result;
  if (entry.control) {
    // The stack holds the call's inputs and nothing else: turned into call order, it is the
    // list the function takes them from.
    TokenPtr* from = values.MutableData();
    std::reverse(from, from + count);
    result = CallsGuarded([&] { return RunTaking(d, *entry.control, vstack); });
    values.resize(0);
  } else {
    ScratchLease lease(d);
    CallsMoveFitInputs(values, count, lease.list);
    const std::shared_ptr<types::Turtle> target = found.Turtle;
    result = CallsGuarded([&]() -> Result<TokenPtr> {
      if (entry.command) return (*entry.command)(d, target.get(), lname, kNoLeft, lease.list);
      return HandlerOf(d, spec)(d, target.get(), lname, kNoLeft, lease.list);
    });
  }
  Status finished = CallsFinish(d, spec, result, lname, false, vstack, nullptr);
  if (!finished || !done) [[unlikely]]
    done = std::move(finished);
  return true;
}

}  // namespace

bool CallsHead(LogoDriver& d, const TokenPtr& name, const CommandSpec& spec,
               const CallsHeadEntry& entry, TokenList& vstack, Status& done) {
  // Only what can differ from call to call is checked here: the word, the turtle and the kinds
  // of the inputs. Anything else goes the plain way, which gives its errors.
  const size_t count = vstack.Content.size();
  const TurtleLookup* found = name->ResolvedF.get() == &spec ? CallsPlainTurtle(d, spec) : nullptr;
  if (!found || count < static_cast<size_t>(spec.ArgCount())) [[unlikely]]
    return false;
  // A success is left as it stands: assigning one costs a call of the status's assignment.
  if (entry.own == CallsHeadEntry::Own::kIf) {
    if (CallsHeadIf(d, vstack, count)) {
      if (!done) [[unlikely]]
        done = {};
      return true;
    }
  } else if (entry.own == CallsHeadEntry::Own::kOutput) {
    if (CallsHeadOutput(d, vstack, count)) {
      if (!done) [[unlikely]]
        done = {};
      return true;
    }
  }
  return CallsHeadCalled(d, name, spec, entry, *found, vstack, count, done);
}

bool CallsHeadEntryOf(LogoDriver& d, const types::Token& word, const CommandSpec& spec,
                      CallsHeadEntry& entry) {
  // The entry is the driver's own, kept on a form of this driver's memo.
  if (spec.Task || spec.NoResolve || spec.Greedy || !spec.Handler || !CallsPlainWord(word, spec))
    return false;
  std::string buf;
  if (StreamLower(word.Content, buf, nullptr) != word.Content) return false;
  entry.control = TakerOf(d, spec);
  if (entry.control) {
    if ((spec.Name == "if" || spec.Name == "ifelse") && spec.Output && spec.ResolveReturn)
      entry.own = CallsHeadEntry::Own::kIf;
    return true;
  }
  const CommandContextFunc& handler = HandlerOf(d, spec);
  // A function called in place takes its inputs where they lie: the plain way does that.
  if (const auto* h = handler.target<InPlaceCallHandler>(); h && h->inplace && spec.Output)
    return false;
  entry.command = handler.target<CommandObjectHandler>();
  if (entry.command && (spec.Name == "output" || spec.Name == "op") && !spec.Output)
    entry.own = CallsHeadEntry::Own::kOutput;
  return true;
}

LogoDriver::PrimAwait::PrimAwait(LogoDriver& d, const CommandSpec& spec, const std::string& name,
                                 const TokenList& inputs)
    : d_(d) {
  // The waiting task counts against the scope bound: a recursion through it that makes no scope
  // still ends with "stack exceeded" instead of using up the memory.
  if (d.StackSize() + d.waitingPrims_ >= kMaxScopes) {
    early_ = std::make_unique<gq::Error>(gq::Error{std::string(kStackExceeded)});
    return;
  }
  if (d.HaltImmediate.load(std::memory_order_relaxed)) {
    early_ = std::make_unique<gq::Error>(ErrHalt);
    return;
  }
  // A result too large to build is the program's error, as CallsGuarded makes it.
  try {
    task_.emplace(spec.Task(d, name, inputs));
  } catch (const std::bad_alloc&) {
    early_ = std::make_unique<gq::Error>(CallsOutOfMemory().error());
    return;
  } catch (const std::length_error&) {
    early_ = std::make_unique<gq::Error>(CallsOutOfMemory().error());
    return;
  }
  ++d.waitingPrims_;
  counted_ = true;
}

Result<TokenPtr> LogoDriver::PrimAwait::await_resume() {
  if (!task_) return std::unexpected(std::move(*early_));
  --d_.waitingPrims_;
  counted_ = false;
  Result<TokenPtr> result;
  try {
    result = task_->await_resume();
  } catch (const std::bad_alloc&) {
    result = CallsOutOfMemory();
  } catch (const std::length_error&) {
    result = CallsOutOfMemory();
  }
  if (d_.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  return result;
}

bool StreamOkOrInto(Status s, gq::Error& slot) {
  if (s) return true;
  slot = std::move(s.error());
  return false;
}

std::unexpected<gq::Error> StreamRaised(gq::Error& slot) {
  return std::unexpected(std::move(slot));
}

EvalTask<Status> LogoDriver::CallBuiltinTask(TokenPtr name, const CommandSpec& spec,
                                             TokenList& vstack, TokenList* ostack, bool glob,
                                             TokenPtr* outValue) {
  CallsGeneral call(*this);
  if (!StreamOkOrInto(CallsStart(*this, name, spec, vstack, ostack, glob, call), callError_))
    co_return StreamRaised(callError_);
  Result<TokenPtr> result = co_await AwaitPrimTask(spec, *call.lname, call.Inputs());
  co_return CallsEnd(*this, spec, call, result, vstack, outValue);
}

Status LogoDriver::CallUserFunction(const TokenPtr& name, TokenList& vstack, TokenList* ostack,
                                    bool /*glob*/) {
  if (!name) return Fail("i don't know how to ");
  const StreamCtx c = StreamSplitCtx(*this, name->Content);
  const std::string turtle = c.explicitTurtle ? c.turtle : GetTurtle();
  // The turtle is checked before the procedure, so that a missing turtle is named as such.
  if (!LookupTurtle(turtle).Exists || (StreamSystemTurtle(turtle) && !(S && S->AllowSystem))) {
    return Fail("no such turtle " + turtle);
  }
  auto proc = GetProcTurtle(turtle, std::string(c.fname));
  if (!proc) return Fail("i don't know how to " + std::string(c.fname));
  return RunEvalTask(CallUserTask(name, proc, vstack, ostack));
}

namespace {

// The rare turns of a procedure call, out of line.
[[gnu::noinline, gnu::cold]] Status CallsNoSuchTurtle(const std::string& turtle) {
  return Fail("no such turtle " + turtle);
}

[[gnu::noinline, gnu::cold]] Status CallsNotEnoughInputs(std::string_view fname) {
  return Fail("not enough inputs to " + std::string(fname));
}

// The operators before the inputs, applied out of line; false, with the error in slot, when
// one fails.
[[gnu::noinline]] bool CallsOpsApplied(LogoDriver& d, TokenList& vstack, TokenList& ostack,
                                       gq::Error& slot) {
  Status applied = d.checkOps(vstack, ostack);
  if (applied) return true;
  slot = std::move(applied.error());
  return false;
}

// The call's failure passed on, built out of line.
[[gnu::noinline]] Status CallsRaised(gq::Error& e) { return Status(std::unexpect, std::move(e)); }

// The call's failure moved into out, and the result left empty for the next call.
[[gnu::noinline]] void CallsRaisedInto(Status& out, Result<TokenPtr>& result) {
  std::destroy_at(&out);
  std::construct_at(&out, std::unexpect, std::move(result.error()));
  std::destroy_at(&result);
  std::construct_at(&result, TokenPtr{});
}

}  // namespace

EvalTask<Status> LogoDriver::CallUserTask(const TokenPtr& name, const types::LogoProcPtr& proc,
                                          TokenList& vstack, TokenList* ostack, bool outputTail) {
  // The task is chosen here, so that the frame each level of a recursion holds has no room for
  // the other.
  const std::string& text = name->Content;
  if (!text.empty() && (text[0] == '-' || text[0] == '@' || !StreamNoColon(text))) {
    return CallUserPrefixedTask(name, proc, vstack, ostack);
  }
  return CallMachineTask(name, proc, vstack, ostack, outputTail);
}

bool LogoDriver::MachineEnter(const types::Token& name, const types::LogoProcPtr& proc,
                              TokenList& vstack, TokenList* ostack, bool outputTail) {
  // No prefixes: the procedure runs for the current turtle as it stands.
  if (StreamSystemTurtle(S ? S->Turtle.Text() : turtleId) && !(S && S->AllowSystem)) {
    callError_ = std::move(CallsNoSuchTurtle(S ? S->Turtle.Text() : turtleId).error());
    return false;
  }
  const int64_t wanted = static_cast<int64_t>(proc->Arguments.size());
  if (wanted > 0 && ostack) {
    if (!CallsOpsApplied(*this, vstack, *ostack, callError_)) return false;
  }
  if (vstack.Size() < wanted) {
    callError_ = std::move(CallsNotEnoughInputs(name.Content).error());
    return false;
  }
  // A call that is the output's only value may take its caller's place; the scope it makes reads
  // the flag. The scope takes the inputs from the top of the stack.
  ProcRun run;
  bool started = false;
  {
    const run_detail::ClearOnExit clear{outputTail_};
    outputTail_ = outputTail && vstack.Content.size() == static_cast<size_t>(wanted) &&
                  (!ostack || ostack->Content.empty());
    started = ProcStartOnStack(proc, vstack, static_cast<size_t>(wanted), run, machineResult_);
  }
  // A scope that took its caller's place leaves the stack as deep as it was: its level would stop
  // before its first statement, with nothing to hand back, and tell the caller its statement is
  // gone. Without a halt, a break or a way past the body's end, that is told here instead.
  if (started && StackSize() == run.target && machineLive_ != 0 && !HaltImmediate.load() &&
      NoCBreakWatched() && CanExec()) {
    // Only the top level's compiled form calls with that level's values and its own procedure.
    MachineLevel& caller = MachineTop();
    if (caller.phase == MachineLevel::Phase::kFormCall && caller.results == &vstack &&
        &caller.form.proc == &proc) {
      unwinding_ = true;
      MachineTookPlace(caller);
      return true;
    }
  }
  MachineLevel& l = MachinePush(&proc, &vstack);
  l.run = run;
  if (!started) {
    l.phase = MachineLevel::Phase::kLeave;
    return true;
  }
  const bool halted = HaltImmediate.load();
  l.armed = l.run.target == 0 || halted;
  // A scope pushed above the target has a statement under its cursor (ProcEntered looked); one
  // that took its caller's place is looked at here.
  if (StackSize() > l.run.target && !halted) [[likely]] {
    l.phase = MachineLevel::Phase::kCycle;
  } else {
    l.phase =
        RunBegins(machineResult_) ? MachineLevel::Phase::kCycle : MachineLevel::Phase::kFinish;
  }
  return true;
}

namespace {

// Whether walking the word alone only puts its value, as SolveInputsTask puts a one-word input.
bool CallsOneWordPuts(const TokenPtr& t) {
  switch (t ? t->Type : TokenType::INVALID) {
    case TokenType::INTEGER:
    case TokenType::NUMBER:
    case TokenType::BOOLEAN:
    case TokenType::WORD:
    case TokenType::LIST:
    case TokenType::STRINGFUNC:
    case TokenType::VARIABLE:
      return true;
    default:
      return false;
  }
}

bool CallsIsAssign(const TokenPtr& t) {
  return t && t->Type != TokenType::LIST && t->Content.size() == 2 && t->Content[0] == ':' &&
         t->Content[1] == '=';
}

// The words split into their expressions, when a level may walk them where they stand: words
// typed without blanks and assignments take the general solving.
bool CallsSplitForLevel(LogoDriver& d, const TokenList& words, StreamWordsMemoSlot& memo,
                        StreamExpressionSplit& split) {
  StatementMemo* peek = StatementMemo::Peek(d, words);
  if (peek ? peek->HasPieces(words) : types::HasPiecesIn(words)) return false;
  for (const TokenPtr& t : words.Content) {
    if (CallsIsAssign(t)) return false;
  }
  return StreamSplitExpressions(d, words, split, 0, -1, &memo).has_value();
}

}  // namespace

bool LogoDriver::CallsRunLevelFits(const EvalWalk& w, const types::Token& tok,
                                   const CommandSpec& spec, bool glob) {
  const bool catches = spec.Name == "catch", maps = !catches && spec.Name == "map";
  if ((!catches && !maps && spec.Name != "run") || !CallsPlainWord(tok, spec) ||
      !CallsPlainTurtle(*this, spec))
    return false;
  if (catches) return CatchLevelFits(w, glob);
  if (maps) return MapLevelFits(w, glob);
  // The input alone on top, no operator waiting for it; at the bound or a halt, the task's way
  // gives the error.
  const auto& values = w.vstack.Content;
  if (values.empty() || !w.ops->Content.empty() || (glob && values.size() != 1)) return false;
  if (StackSize() + waitingPrims_ >= kMaxScopes || HaltImmediate.load(std::memory_order_relaxed))
    return false;
  const TokenPtr& input = values.back();
  if (!input || input->Type != TokenType::LIST || !input->List) return false;
  const TokenList& list = *input->List;
  if (list.Content.empty() || !list.Content.front() ||
      list.Content.front()->Type == TokenType::WORD)
    return false;
  const TokenPtr& head = StreamClassify(*this, list.Content.front());
  if (!head || head->Type == TokenType::FUNCTION || !ShouldReturnValue(input->List)) return false;
  StreamWordsMemoSlot memo;
  StreamExpressionSplit split;
  if (!CallsSplitForLevel(*this, list, memo, split)) return false;
  return split.bounds.size() == 1 && split.bounds[0].first == 0 &&
         split.bounds[0].second == list.Content.size();
}

void LogoDriver::CallsRunLevel(EvalWalk& w) {
  // The list is held by the level (in its solving's split), and run's record marks the level.
  const CommandSpec& spec = *w.levelName->ResolvedF;
  if (spec.Name == "catch") {
    CatchLevelEnter(w);
    return;
  }
  if (spec.Name == "map") {
    MapLevelEnter(w);
    return;
  }
  const TokenPtr input = w.vstack.Content.TakeBack();
  MachineLevel& l = MachinePush(nullptr, &w.vstack);
  l.walkOnly = true;
  // The values first, then the solving and the walk: they go back in the reverse order.
  l.results = TakeScratch();
  SolveState& s = MachineSolve(l);
  s.plan.headSpec = &spec;
  s.split = input->List;
  // Counted as run's waiting task would be; MachinePop gives the count back.
  ++waitingPrims_;
  const TokenList& list = *s.split;
  MachineWalkOn(l, list, 0, list.Content.size(), *l.results, nullptr);
}

bool LogoDriver::CallsMakeLevel(MachineLevel& l) {
  SolvePlan& plan = l.solve->plan;
  const CommandSpec* spec = plan.headSpec;
  if (plan.next != SolvePlan::Next::kAwaitAll || !spec || spec->Name != "make" || !spec->Task ||
      !spec->Plain || !plan.stream || plan.stream->Content.empty())
    return false;
  const TokenList& stream = *plan.stream;
  const TokenPtr& head = StreamClassify(*this, stream.Content.front());
  if (!head || head->Content != spec->Name) return false;
  // The words after the head as make's task would get them.
  TokenList own;
  const TokenList* window = nullptr;
  const TurtleLookup* found = nullptr;
  if (!CallsPlainWordsFit(*this, head, *spec, stream, true, own, window, found) || window == &own)
    return false;
  if (StackSize() + waitingPrims_ >= kMaxScopes || HaltImmediate.load(std::memory_order_relaxed))
    return false;
  // A name word, then one expression walked where it stands.
  const TokenList& in = *window;
  const size_t n = in.Content.size();
  if (n < 2) return false;
  StreamWordsMemoSlot memo;
  StreamExpressionSplit split;
  if (!CallsSplitForLevel(*this, in, memo, split) || split.bounds.size() != 2 ||
      split.bounds[0] != StreamBounds::Range{0, 1} || split.bounds[1] != StreamBounds::Range{1, n})
    return false;
  if (!CallsOneWordPuts(StreamClassify(*this, in.Content[0]))) return false;
  const TokenPtr& valueHead = StreamClassify(*this, in.Content[1]);
  if (!valueHead || valueHead->Type == TokenType::FUNCTION) return false;

  // The statement's task never started: the level above takes its place.
  plan.sub.reset();
  MachineLevel& m = MachinePush(nullptr, nullptr);
  m.walkOnly = true;
  m.results = TakeScratch();
  MachineSolve(m).plan.headSpec = spec;
  ++waitingPrims_;
  MachineWalkOn(m, in, 1, n, *m.results, &memo);
  return true;
}

Status LogoDriver::CallsRunLevelEnd() {
  MachineLevel& l = MachineTop();
  const CommandSpec& spec = *l.solve->plan.headSpec;
  TokenList& values = *l.results;
  Result<TokenPtr> result;
  Status walked = l.st.Take();
  if (spec.Name == "make") {
    // The expression's last value, then the name's, as make's task solves them.
    Status s = std::move(walked);
    TokenPtr value = s && !values.Content.empty() ? values.Content.back() : TokenPtr{};
    values.Content.clear();
    if (s && HaltImmediate.load(std::memory_order_relaxed)) s = std::unexpected(ErrHalt);
    if (s) {
      if (value) StreamPush(values, std::move(value));
      EvalWalk& walk = *l.walks->walk;
      const TokenList& in = walk.expr;
      const TokenPtr& name = StreamClassify(*this, in.Content[0]);
      if (name->Type == TokenType::VARIABLE) {
        s = PushVariable(name, values, StreamWordsMemo(*this, in, walk.memo), 0);
      } else if (name->Type == TokenType::STRINGFUNC) {
        StreamPush(values,
                   StreamMemo::QuotedWord(*this, StreamWordsMemo(*this, in, walk.memo), 0, name));
      } else {
        StreamPush(values, name);
      }
    }
    if (s) {
      TokenPtr* both = values.Content.MutableData();
      std::reverse(both, both + values.Content.size());
      s = MakeFromValues(*this, values);
    }
    if (HaltImmediate.load(std::memory_order_relaxed)) s = std::unexpected(ErrHalt);
    if (!s) result = std::unexpected(std::move(s.error()));
    MachineEndWalk(l);
    values.Content.clear();
    MachinePop();
    TokenList none;
    TokenPtr discard;
    return CallsFinish(*this, spec, result, spec.Name, false, none, &discard);
  }
  // run's output as its task gives it: the first value, or the failure, or the halt.
  TokenList& vstack = *l.vstack;
  if (!walked) {
    result = std::unexpected(std::move(walked.error()));
  } else if (HaltImmediate.load(std::memory_order_relaxed)) {
    result = std::unexpected(ErrHalt);
  } else if (!values.Content.empty()) {
    result = values.Content.back();
  }
  MachineEndWalk(l);
  values.Content.clear();
  MachinePop();
  return CallsFinish(*this, spec, result, spec.Name, false, vstack, nullptr);
}

Status LogoDriver::CallsRouteFinish(const CommandSpec& spec, Result<TokenPtr>& result,
                                    const std::string& fname, TokenList& vstack) {
  return CallsFinish(*this, spec, result, fname, false, vstack, nullptr);
}

namespace {

// The run's last return is the call's output, which goes to the caller's values: nothing reads it
// again before the caller's statement ends, which writes it anew. Let go of here, the output is
// the values' own, and an operator that takes it may make its result in the output's record.
[[gnu::always_inline]] inline void MachineHandOver(types::TokenPtr& last, const TokenPtr& value) {
  if (last == value) last.reset();
}

}  // namespace

Status LogoDriver::MachineLeave() {
  MachineLevel& l = MachineTop();
  if (l.walkOnly) {
    if (MapLevelOn(l)) return MapLevelEnd();
    if (l.solve && l.solve->plan.headSpec) return CallsRunLevelEnd();
    // A walk's level: its values are on its list already.
    Status out = l.st.Take();
    MachineEndWalk(l);
    MachinePop();
    return out;
  }
  if (!l.proc) {
    if (CatchLevelOn(l)) return CatchLevelEnd();
    // A run's level: its outcome is already the run's.
    MachinePop();
    return {};
  }
  return MachineLeaveCall(l);
}

[[gnu::always_inline]] inline Status LogoDriver::MachineLeaveCall(MachineLevel& l) {
  Status out;
  Result<TokenPtr>& result = machineResult_;
  TokenList* vstack = l.vstack;
  if (!vstack) [[unlikely]] {
    // The caller gave its values back while the call ran (MachineFormNext): once this level is
    // gone they are leased again, the last list as before.
    TokenPtr value;
    if (!result) {
      out = CallsRaised(result.error());
      result = TokenPtr{};
    } else if (*result) {
      if ((*l.proc)->ContainsOutput) {
        value = std::move(*result);
        MachineHandOver(LastReturn, value);
      } else {
        result->reset();
      }
    }
    MachinePop();
    MachineLevel& caller = MachineTop();
    caller.results = TakeScratch();
    if (value) caller.results->Push(std::move(value));
    return out;
  }
  if (!result) {
    CallsRaisedInto(out, result);
  } else if (*result) {
    if ((*l.proc)->ContainsOutput) {
      if (vstack->Content.capacity() == 0) MachineLendValues(*vstack);
      MachineHandOver(LastReturn, *result);
      vstack->Push(std::move(*result));
    }
    // A token the values took leaves the result empty already.
    if (*result) result->reset();
  }
  MachinePop();
  return out;
}

types::TokenListPtr LogoDriver::CallTakeArgs(TokenList& vstack, int64_t wanted) {
  // The input list is one of the driver's spares when one is free; it goes back emptied.
  types::TokenListPtr args;
  if (!spares_.Args.empty()) {
    args = std::move(spares_.Args.back());
    spares_.Args.pop_back();
  } else {
    args = types::NewTokenList();
  }
  args->Content.reserve(static_cast<size_t>(wanted));
  for (int64_t i = 0; i < wanted; ++i) args->Push(vstack.Pop());
  return args;
}

EvalTask<Status> LogoDriver::CallUserPrefixedTask(const TokenPtr& name,
                                                  const types::LogoProcPtr& proc, TokenList& vstack,
                                                  TokenList* ostack) {
  // One status for every step: each local of a task takes room in its frame.
  Status st;
  const StreamCtx c = StreamSplitCtx(*this, name->Content);
  // Only read before the call, which may change the scope that holds it.
  const std::string& current = S ? S->Turtle.Text() : turtleId;
  const std::string& turtle = c.explicitTurtle ? c.turtle : current;
  if (c.explicitTurtle) {
    if (!LookupTurtle(turtle).Exists || (StreamSystemTurtle(turtle) && !(S && S->AllowSystem))) {
      co_return CallsNoSuchTurtle(turtle);
    }
  } else if (StreamSystemTurtle(turtle) && !(S && S->AllowSystem)) {
    co_return CallsNoSuchTurtle(turtle);
  }
  const int64_t wanted = static_cast<int64_t>(proc->Arguments.size());
  if (wanted > 0 && ostack) {
    if (st = checkOps(vstack, *ostack); !st) co_return std::move(st);
  }
  if (vstack.Size() < wanted) co_return CallsNotEnoughInputs(c.fname);
  types::TokenListPtr args = CallTakeArgs(vstack, wanted);
  const bool negate = c.negate;
  Result<TokenPtr> result;
  if (turtle != current) {
    // Another turtle is current for the length of the call.
    StreamTurtleSwitch turtleSwitch(*this);
    turtleSwitch.To(turtle);
    const types::TokenListPtr own = args;
    co_await RunProcTask(proc, own, nullptr).Into(result);
    turtleSwitch.Restore();
  } else {
    co_await RunProcTask(proc, args, &args).Into(result);
  }
  if (args) SpareArgs(args);
  if (!result) co_return std::unexpected(std::move(result.error()));
  if (!proc->ContainsOutput) co_return Status{};
  TokenPtr out = std::move(*result);
  if (!out) co_return Status{};
  if (negate) {
    if (st = StreamNegate(*this, out); !st) co_return std::move(st);
  }
  vstack.Push(std::move(out));
  co_return Status{};
}

}  // namespace gq::logo
