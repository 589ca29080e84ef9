// The compiled form of a stream: made by walking the words as the evaluator's walk does, with
// counts in place of values, so that the steps come out in the walk's order; run over a value
// stack of the driver's.

#include "core/dialect/logo/exec/compiled_expr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexec_run.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/inplace_function.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/words/list_toolkit.h"
#include "core/types/word_pieces.h"

namespace gq::logo {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

namespace {

// Primitives whose calls read their inputs and nothing but the loop they run in, change nothing
// and never wait: a call of one may be made again with the same inputs and give the same.
bool CompiledPure(std::string_view name) {
  static constexpr std::array<std::string_view, 76> kNames = {"abs",         "sum",
                                                              "diff",        "difference",
                                                              "product",     "quotient",
                                                              "intquotient", "remainder",
                                                              "negative",    "int",
                                                              "integer",     "round",
                                                              "sqrt",        "ln",
                                                              "log",         "arccos",
                                                              "cos",         "radarccos",
                                                              "radcos",      "arcsin",
                                                              "radarcsin",   "radsin",
                                                              "sin",         "arctan",
                                                              "radarctan",   "tan",
                                                              "radtan",      "not",
                                                              "true",        "false",
                                                              "emptyp",      "listp",
                                                              "wordp",       "numberp",
                                                              "first",       "second",
                                                              "third",       "last",
                                                              "bf",          "butfirst",
                                                              "bl",          "butlast",
                                                              "item",        "member",
                                                              "memberp",     "count",
                                                              "fput",        "lput",
                                                              "list",        "se",
                                                              "sentence",    "word",
                                                              "uppercase",   "lowercase",
                                                              "repcount",    "fraction",
                                                              "mod",         "equalp",
                                                              "lessp",       "greaterp",
                                                              "lessequalp",  "greaterequalp",
                                                              "max",         "divisorp",
                                                              "power",       "approximatep",
                                                              "emptylist",   "exp",
                                                              "log10",       "minus",
                                                              "modulo",      "ascii",
                                                              "char",        "beforep",
                                                              "afterp",      "pi"};
  // The property-list readers only read the current turtle's table, which no step changes.
  // and, or: truth words in, one out; thing: a variable's value, read when the step runs as the
  // walk would read it there.
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end() || name == "gprop" ||
         name == "plist" || name == "and" || name == "or" || name == "thing";
}

// Primitives that draw from the random generator: steps too, as a run left to the walk gives its
// draws back for the walk to make again.
bool CompiledDraws(std::string_view name) { return name == "random"; }

bool CompiledPrefixed(const std::string& text) {
  return text.empty() || text[0] == '-' || text[0] == '@' || !StreamNoColon(text);
}

const std::string& CompiledTurtle(const LogoDriver& d) {
  return d.S ? d.S->Turtle.Text() : d.turtleId;
}

uint64_t CompiledWrites(const LogoDriver& d) {
  return d.Family->procMutex ? d.Family->procMutex->Writes() : 0;
}

}  // namespace

// Makes the steps of a form: each walk of words as the evaluator walks them, values counted.
class CompiledBuilder {
 public:
  CompiledBuilder(LogoDriver& d, CompiledExpr& form) : d_(d), form_(form) {}

  // The steps of a walk of [begin, end) of list onto a stack that starts empty, and how many
  // values it leaves. head: the walk's first word is the statement's head, called last, as it
  // stands; else a primitive at a glob walk's start takes every value as a group's head does.
  // below: the values under the walk's on the form's one stack.
  bool Walk(const TokenList& list, size_t begin, size_t end, bool glob, bool head, int depth,
            size_t below, size_t& values) {
    std::vector<TokenPtr> ops;
    bool lastIsOp = false;
    size_t v = 0;
    const TokenPtr* words = list.Content.data();
    for (size_t i = end; i-- > begin;) {
      const TokenPtr& word = words[i];
      if (!word) return false;
      const TokenPtr tok = Classify(word);
      if (!tok) return false;
      switch (tok->Type) {
        case TokenType::INTEGER:
        case TokenType::NUMBER:
        case TokenType::BOOLEAN:
        case TokenType::WORD:
        case TokenType::LIST: {
          Flush(lastIsOp, ops, v);
          if (depth == 0 && RunsList(list, begin, i, tok, glob, ops)) {
            // run and its list: the list's expression is steps here.
            if (!RunList(tok, i, below + v)) return false;
            --i;
            ++v;
            break;
          }
          CompiledExpr::Step& s = Add(CompiledExpr::Kind::kSlot);
          if (tok.get() == word.get()) {
            s.slot = &words[i];
          } else {
            s.kind = CompiledExpr::Kind::kToken;
            s.token = tok;
          }
          ++v;
          break;
        }
        case TokenType::FUNCTION: {
          const CommandSpec* spec = tok->ResolvedF.get();
          if (!spec && !procs_) spec = Unresolved(*tok);
          if (spec && spec->Task && depth == 0 && !(i == begin && glob) &&
              AppliesTemplate(tok, *spec, v)) {
            CheckOps(ops, v);
            if (v < 2) return false;
            Applied(tok, *spec, i, ops, lastIsOp);
            --v;
            break;
          }
          if (spec && spec->Task && depth == 0 && !(i == begin && glob) &&
              MapsTemplate(tok, *spec, v)) {
            CheckOps(ops, v);
            if (v < 2) return false;
            Mapped(tok, *spec, i, ops, lastIsOp, below + v - 2);
            --v;
            break;
          }
          // A primitive's word negated (-repcount): the call, then its output's negation. At a
          // group's head it takes every value of the group first, as the group's walk calls it.
          const std::string& text = tok->Content;
          const bool minus = text.size() > 1 && text[0] == '-' &&
                             !CompiledPrefixed(std::string(text, 1)) && spec &&
                             (spec->ArgCount() == 0 || !(i == begin && glob) || depth > 0);
          if (!spec || spec->Task || (CompiledPrefixed(text) && !minus)) return false;
          const bool takes = spec->ArgCount() > 0;
          if (!takes) Flush(lastIsOp, ops, v);
          const bool first = i == begin && glob;
          if (first && head) {
            // The statement's head: its call comes last and gives the statement's outcome.
            if (takes) CheckOps(ops, v);
            size_t needed = static_cast<size_t>(spec->ArgCount());
            if (takes && (spec->AcceptLessParams || v > needed)) needed = v;
            if (v < needed || !ops.empty()) return false;
            CompiledExpr::Step& s = Add(CompiledExpr::Kind::kHead);
            s.token = tok;
            s.spec = spec;
            CallsHeadEntry entry;
            s.direct = CallsHeadEntryOf(d_, *tok, *spec, entry);
            s.headControl = entry.control;
            s.headCommand = entry.command;
            s.headOwn = static_cast<uint8_t>(entry.own);
            values = 0;
            return true;
          }
          if (!CallTakes(*spec)) return false;
          if (takes) CheckOps(ops, v);
          size_t needed = static_cast<size_t>(spec->ArgCount());
          if (first && takes && (spec->AcceptLessParams || v > needed)) needed = v;
          if (v < needed) return false;
          CompiledExpr::Step& s = Add(CompiledExpr::Kind::kCall);
          s.token = tok;
          s.spec = spec;
          s.count = static_cast<uint32_t>(needed);
          if (needed <= 32) {
            for (size_t a = 0; a < needed; ++a) {
              if (CallsInputMisfits(*spec, a, true)) s.listMisfits |= 1u << a;
              if (CallsInputMisfits(*spec, a, false)) s.wordMisfits |= 1u << a;
            }
            s.fitsKnown = true;
          }
          s.greedy = first && takes;
          s.control = TakerOf(d_, *spec);
          s.minus = minus;
          s.negate = s.control && needed == 1 && !s.greedy && !minus && spec->Name == "not";
          const auto* h = s.control ? nullptr : HandlerOf(d_, *spec).target<InPlaceCallHandler>();
          if (h && h->inplace) s.inplace = h;
          if (!s.control && !s.inplace) form_.windows_ = true;
          std::string buf;
          const std::string_view name = minus ? std::string_view(text).substr(1) : text;
          s.lower = name == spec->Name ? spec->Name : StreamLower(name, buf, nullptr);
          form_.calls_ = true;
          v = v - needed + 1;
          break;
        }
        case TokenType::OPERATOR:
        case TokenType::ASSIGNMENT:
        case TokenType::COMPARITOR: {
          const int n = Precedence(tok->Content);
          while (!ops.empty()) {
            if (n >= Precedence(ops.back()->Content)) break;
            if (!Apply(ops, v)) return false;
          }
          ops.push_back(tok);
          lastIsOp = true;
          continue;
        }
        case TokenType::VARIABLE: {
          // A negated variable (-:x) reads the name after its one minus, as the walk does.
          std::string_view name = tok->Content;
          const bool minus = name.starts_with('-');
          if (minus) name.remove_prefix(1);
          if (name.empty() || name.starts_with('-')) return false;
          Flush(lastIsOp, ops, v);
          CompiledExpr::Step& s =
              Add(minus ? CompiledExpr::Kind::kVarNeg : CompiledExpr::Kind::kVar);
          s.token = tok;
          s.key = std::make_unique<types::VarKey>(name);
          ++v;
          break;
        }
        case TokenType::STRING: {
          Flush(lastIsOp, ops, v);
          Add(CompiledExpr::Kind::kFresh).token = tok;
          ++v;
          break;
        }
        case TokenType::STRINGFUNC: {
          Flush(lastIsOp, ops, v);
          StatementMemo* memo = StatementMemo::ForWords(d_, list);
          Add(CompiledExpr::Kind::kToken).token = StreamMemo::QuotedWord(d_, memo, i, tok);
          ++v;
          break;
        }
        case TokenType::DYNAMICKEYWORD:
        case TokenType::DYNAMICFUNCTION:
        case TokenType::IDENTIFIER: {
          if (!Proc(list, begin, i, tok, glob && head, depth, below, ops, lastIsOp, v))
            return false;
          break;
        }
        case TokenType::EXPRESSIONLIST: {
          Flush(lastIsOp, ops, v);
          if (depth == 0) {
            // Where the walk would take over from a call inside: at this group, or after it.
            group_ = Group0{i, below + v, ops, lastIsOp, 0, i, true, 0};
            inner_.clear();
          }
          if (!Group(tok, depth, below + v)) return false;
          ++v;
          break;
        }
        default:
          return false;
      }
      lastIsOp = false;
    }
    while (!ops.empty()) {
      if (!Apply(ops, v)) return false;
    }
    values = v;
    return true;
  }

  // A stream's expressions as SolveBegin cuts them, each giving one value.
  bool Several(const TokenList& stream) {
    StreamExpressionSplit split;
    if (!StreamSplitExpressions(d_, stream, split)) return false;
    const size_t parts = split.bounds.size();
    if (parts == 0) return false;
    if (parts == 1) {
      size_t v = 0;
      return Walk(stream, 0, stream.Content.size(), form_.glob_, false, 0, 0, v);
    }
    for (size_t i = parts; i-- > 0;) {
      const auto [b, e] = split.bounds[i];
      if (!Part(stream, b, e, i + 1 == parts)) return false;
    }
    return true;
  }

  // Whether the statement is one expression that starts with a procedure's name.
  bool BareCall(const TokenList& stream) {
    const TokenPtr first = Classify(stream.LPeek());
    if (!first ||
        (first->Type != TokenType::IDENTIFIER && first->Type != TokenType::DYNAMICKEYWORD &&
         first->Type != TokenType::DYNAMICFUNCTION))
      return false;
    StreamExpressionSplit split;
    return StreamSplitExpressions(d_, stream, split) && split.bounds.size() == 1;
  }

  // make's two inputs, the words after the head cut as make's solving cuts them: the value's
  // expression walked first, the name's value on top.
  bool MakeInputs(const TokenList& stream) {
    const size_t n = stream.Content.size();
    if (n < 3) return false;
    TokenList rest;
    rest.Content = stream.Content.Slice(1, n);
    StreamExpressionSplit split;
    if (!StreamSplitExpressions(d_, rest, split) || split.bounds.size() != 2) return false;
    for (size_t i = 2; i-- > 0;) {
      const auto [b, e] = split.bounds[i];
      if (i == 0) {
        form_.nameStep_ = static_cast<uint32_t>(form_.steps_.size());
      } else {
        form_.valueBegin_ = static_cast<uint32_t>(b + 1);
        form_.valueEnd_ = static_cast<uint32_t>(e + 1);
      }
      if (!Part(stream, b + 1, e + 1, i == 1)) return false;
    }
    if (!form_.procs_) return true;
    // One call, in the value's expression and outside groups: what it leaves to walk after it
    // is the rest of that expression alone.
    size_t calls = 0;
    for (size_t k = 0; k < form_.steps_.size(); ++k) {
      // map's calls are more than one: its steps stay with the walk in make's value.
      if (form_.steps_[k].kind == CompiledExpr::Kind::kMap) return false;
      if (form_.steps_[k].kind != CompiledExpr::Kind::kProc) continue;
      if (++calls > 1 || k >= form_.nameStep_) return false;
    }
    return form_.groups_.empty();
  }

 private:
  // One of several expressions, [b, e) of stream, giving one value.
  bool Part(const TokenList& stream, size_t b, size_t e, bool last) {
    if (b >= e) return false;
    const TokenPtr first = Classify(stream.Content[b]);
    if (!first) return false;
    if (!(e - b == 1 || last) || first->Type == TokenType::FUNCTION) {
      // Solved on its own: cut again, it must be the one expression.
      TokenList part;
      part.Content.assign(stream.Content.begin() + static_cast<std::ptrdiff_t>(b),
                          stream.Content.begin() + static_cast<std::ptrdiff_t>(e));
      StreamExpressionSplit again;
      if (!StreamSplitExpressions(d_, part, again) || again.bounds.size() != 1) return false;
    }
    size_t v = 0;
    return Walk(stream, b, e, false, false, 0, 0, v) && v == 1;
  }

  // The word as the walk classifies it; null for one the resolve cache does not keep, whose
  // classification may change within a generation.
  TokenPtr Classify(const TokenPtr& word) {
    const TokenPtr& tok = StreamClassify(d_, word);
    if (word && word->Type == TokenType::IDENTIFIER && !d_.resolveCache.Remembered(word.get()))
      return nullptr;
    return tok;
  }

  CompiledExpr::Step& Add(CompiledExpr::Kind kind) {
    CompiledExpr::Step& s = form_.steps_.emplace_back();
    s.kind = kind;
    return s;
  }

  // An operator applied to the two values on top.
  bool Apply(std::vector<TokenPtr>& ops, size_t& v) {
    if (v < 2) return false;
    // A value put by the step before is the operator's left operand: the top of the stack.
    if (!form_.steps_.empty()) {
      CompiledExpr::Step& last = form_.steps_.back();
      last.fused = last.kind == CompiledExpr::Kind::kSlot ||
                   last.kind == CompiledExpr::Kind::kToken || last.kind == CompiledExpr::Kind::kVar;
    }
    Add(CompiledExpr::Kind::kOp).token = std::move(ops.back());
    ops.pop_back();
    --v;
    return true;
  }
  // The operators waiting while two values are there, as checkOps applies them.
  void CheckOps(std::vector<TokenPtr>& ops, size_t& v) {
    while (v >= 2 && !ops.empty()) Apply(ops, v);
  }
  // Before a value is put, unless an operator was the last word.
  void Flush(bool lastIsOp, std::vector<TokenPtr>& ops, size_t& v) {
    if (!lastIsOp && !ops.empty()) CheckOps(ops, v);
  }

  // not's record for a word that carries none, made by the system and not read (the negation
  // a loop tests): found by its name in the table as the walk finds it, and held while the
  // table keeps its stamp.
  const CommandSpec* Unresolved(const types::Token& tok) {
    if (CompiledPrefixed(tok.Content)) return nullptr;
    std::string buf;
    const auto it = d_.CommandTable.find(StreamLower(tok.Content, buf, nullptr));
    if (it == d_.CommandTable.end() || !it->second || it->second->Name != "not") return nullptr;
    form_.looked_ = true;
    form_.table_ = d_.CommandTable.Stamp();
    return it->second.get();
  }

  // Whether a call of the primitive may be a step: pure, with an output, taking its inputs
  // evaluated, by the handler the plain way calls.
  bool CallTakes(const CommandSpec& spec) {
    if (!spec.Output || spec.ResolveReturn || spec.NoResolve || spec.AdditionalList ||
        spec.Tracked || spec.Greedy)
      return false;
    if (CompiledDraws(spec.Name)) {
      form_.draws_ = true;
    } else if (!CompiledPure(spec.Name)) {
      return false;
    }
    return TakerOf(d_, spec) || static_cast<bool>(HandlerOf(d_, spec));
  }

  // A call of the procedure a plain word names, at i of list, for the form's turtle: a step when
  // the procedure outputs and the walk could take over after the call whatever it gives (a
  // group holds no other call, and the call is the group's last step).
  bool Proc(const TokenList& list, size_t begin, size_t i, const TokenPtr& tok, bool whole,
            int depth, size_t below, std::vector<TokenPtr>& ops, bool lastIsOp, size_t& v) {
    if (!procs_) return false;
    const std::string& text = tok->Content;
    if (CompiledPrefixed(text)) return false;
    types::LogoProcPtr proc = d_.GetProcTurtle(form_.turtle_, text);
    // A statement that is one call may call a procedure that outputs nothing.
    const bool statement = bare_ && depth == 0 && i == begin;
    if (!proc || !(proc->ContainsOutput || statement)) return false;
    const size_t n = proc->Arguments.size();
    if (n == 0) {
      Flush(lastIsOp, ops, v);
    } else {
      CheckOps(ops, v);
    }
    if (v < n) return false;
    CompiledExpr::Point before, after;
    if (depth == 0) {
      before = CompiledExpr::Point{i + 1, 0, ops, lastIsOp};
      after = CompiledExpr::Point{i, 0, ops, false};
    } else {
      ++group_.procs;
      if (depth > 1 || !group_.paren) ++group_.deep;
      if (group_.deep > 0 && group_.procs > 1) return false;
      before =
          CompiledExpr::Point{group_.at + 1, below + v - group_.base, group_.ops, group_.lastIsOp};
      after = CompiledExpr::Point{group_.after, 0, group_.ops, false};
      if (depth == 1 && group_.paren) {
        // Where the group's own walk would take over, should the group be one of several calls.
        CompiledExpr::Inner in;
        in.group = &list;
        in.base = group_.base;
        in.before = CompiledExpr::Point{i + 1, 0, ops, lastIsOp};
        in.after = CompiledExpr::Point{i, 0, ops, false};
        inner_.emplace_back(form_.steps_.size(), std::move(in));
      }
    }
    CompiledExpr::Step& s = Add(CompiledExpr::Kind::kProc);
    // A word of its own: the classified one holds the procedure, whose lines hold this form.
    s.token = types::NewToken(TokenType::IDENTIFIER, text);
    s.count = static_cast<uint32_t>(n);
    s.proc = proc;
    s.point = static_cast<uint32_t>(form_.points_.size());
    s.tail = whole && depth == 0 && i == begin + 1 && IsOutput(list.Content[begin]);
    form_.points_.push_back(std::move(before));
    form_.points_.push_back(std::move(after));
    form_.procs_ = true;
    v = v - n + 1;
    return true;
  }

  bool IsOutput(const TokenPtr& word) {
    const TokenPtr& t = StreamClassify(d_, word);
    if (!t || t->Type != TokenType::FUNCTION || !t->ResolvedF) return false;
    return t->ResolvedF->Name == "output" || t->ResolvedF->Name == "op";
  }

  // Whether the list at i is the one input of a plain run before it, which the machine would run
  // as a level of its own: one expression headed by a procedure that outputs, no operator
  // waiting for run's output, and run not the head of the walk.
  bool RunsList(const TokenList& list, size_t begin, size_t i, const TokenPtr& tok, bool glob,
                const std::vector<TokenPtr>& ops) {
    if (!procs_ || i == begin || !ops.empty() || !tok->List) return false;
    if (glob && i - 1 == begin) return false;
    const TokenPtr word = Classify(list.Content[i - 1]);
    if (!word || word->Type != TokenType::FUNCTION || CompiledPrefixed(word->Content)) return false;
    const CommandSpec* spec = word->ResolvedF.get();
    if (!spec || spec->Name != "run") return false;
    const TokenList& g = *tok->List;
    if (g.Content.empty() || !g.Content.front() || types::HasPiecesIn(g)) return false;
    for (const TokenPtr& w : g.Content) {
      if (!w || (w->Type != TokenType::LIST && w->Content == ":=")) return false;
    }
    const TokenPtr head = Classify(g.Content.front());
    if (!head ||
        (head->Type != TokenType::DYNAMICKEYWORD && head->Type != TokenType::DYNAMICFUNCTION))
      return false;
    if (!d_.ShouldReturnValue(tok->List)) return false;
    StreamExpressionSplit split;
    if (!StreamSplitExpressions(d_, g, split) || split.bounds.size() != 1 ||
        split.bounds[0].second != g.Content.size())
      return false;
    run_ = word;
    return true;
  }

  // The steps of run's list (RunsList), which give its one value: its call is the last step and
  // carries run's record, so that it counts against the scope bound and ends as run's does. The
  // walk takes over before the call at the list, after it past run.
  bool RunList(const TokenPtr& tok, size_t i, size_t below) {
    const TokenList& g = *tok->List;
    group_ = Group0{i, below, {}, false, 0, i - 1, false, 0};
    inner_.clear();
    size_t v = 0;
    const size_t mark = form_.steps_.size();
    if (!Walk(g, 0, g.Content.size(), false, false, 1, below, v) || v != 1) return false;
    if (form_.steps_.size() == mark || form_.steps_.back().kind != CompiledExpr::Kind::kProc)
      return false;
    CompiledExpr::Step& call = form_.steps_.back();
    call.spec = run_->ResolvedF.get();
    call.via = run_;
    form_.groups_.push_back(tok->List);
    // run's word is read for the current turtle, as a primitive's call is.
    form_.calls_ = true;
    return true;
  }

  // Whether the word at i is apply of the literal template the last step puts, one of names and
  // a body, which the machine calls as a procedure.
  bool AppliesTemplate(const TokenPtr& tok, const CommandSpec& spec, size_t v) {
    if (!procs_ || spec.Name != "apply" || spec.ArgCount() != 2 || v < 2 ||
        CompiledPrefixed(tok->Content) || form_.steps_.empty())
      return false;
    const CompiledExpr::Step& last = form_.steps_.back();
    const TokenPtr* held = last.kind == CompiledExpr::Kind::kSlot    ? last.slot
                           : last.kind == CompiledExpr::Kind::kToken ? &last.token
                                                                     : nullptr;
    if (!held || !*held || (*held)->Type != TokenType::LIST || !(*held)->List) return false;
    const auto& parts = (*held)->List->Content;
    return parts.size() == 2 && parts[0] && parts[0]->Type == TokenType::LIST &&
           types::Size(parts[0]->List) > 0 && parts[1] && parts[1]->Type == TokenType::LIST;
  }

  // apply's call (AppliesTemplate) on the two values on top: the walk takes over before it at
  // apply, with both values, and its end is apply's.
  void Applied(const TokenPtr& tok, const CommandSpec& spec, size_t i,
               const std::vector<TokenPtr>& ops, bool lastIsOp) {
    CompiledExpr::Step& s = Add(CompiledExpr::Kind::kProc);
    s.token = tok;
    s.count = 2;
    s.spec = &spec;
    s.via = tok;
    s.apply = true;
    s.point = static_cast<uint32_t>(form_.points_.size());
    form_.points_.push_back(CompiledExpr::Point{i + 1, 0, ops, lastIsOp});
    form_.points_.push_back(CompiledExpr::Point{i, 0, ops, false});
    form_.procs_ = true;
    form_.calls_ = true;
  }

  // Whether the word at i is map of the literal template the last step puts, one call of a
  // procedure on the item ([name ?]), whose calls the machine makes one item at a time.
  bool MapsTemplate(const TokenPtr& tok, const CommandSpec& spec, size_t v) {
    if (!procs_ || spec.Name != "map" || spec.ArgCount() != 2 || v < 2 ||
        tok->ResolvedF.get() != &spec || CompiledPrefixed(tok->Content) || form_.steps_.empty())
      return false;
    const CompiledExpr::Step& last = form_.steps_.back();
    const TokenPtr* held = last.kind == CompiledExpr::Kind::kSlot    ? last.slot
                           : last.kind == CompiledExpr::Kind::kToken ? &last.token
                                                                     : nullptr;
    if (!held || !*held || (*held)->Type != TokenType::LIST || !(*held)->List) return false;
    const TokenList& words = *(*held)->List;
    const int inputs = MapRouteCallInputs(words);
    if (inputs < 0 || CompiledPrefixed(words.Content.front()->Content)) return false;
    const TokenPtr head = Classify(words.Content.front());
    if (!head || (head->Type != TokenType::IDENTIFIER && head->Type != TokenType::DYNAMICKEYWORD &&
                  head->Type != TokenType::DYNAMICFUNCTION))
      return false;
    mapProc_ = d_.GetProcTurtle(form_.turtle_, words.Content.front()->Content);
    mapInputs_ = static_cast<uint32_t>(inputs);
    mapName_ = words.Content.front()->Content;
    return mapProc_ && mapProc_->Arguments.size() == mapInputs_;
  }

  // map's call (MapsTemplate) on the two values on top, with under values below them: the walk
  // takes over before it at map, with both values, until its first call.
  void Mapped(const TokenPtr& tok, const CommandSpec& spec, size_t i,
              const std::vector<TokenPtr>& ops, bool lastIsOp, size_t under) {
    CompiledExpr::Step& s = Add(CompiledExpr::Kind::kMap);
    s.token = types::NewToken(TokenType::IDENTIFIER, mapName_);
    s.count = mapInputs_;
    s.spec = &spec;
    s.via = tok;
    s.proc = std::exchange(mapProc_, nullptr);
    s.point = static_cast<uint32_t>(form_.points_.size());
    form_.points_.push_back(CompiledExpr::Point{i + 1, 0, ops, lastIsOp});
    form_.points_.push_back(CompiledExpr::Point{i, 0, ops, false});
    // The steps after it: each is where a call goes on, the one before it map's record.
    CompiledExpr::Step& next = Add(CompiledExpr::Kind::kMapNext);
    next.count = static_cast<uint32_t>(under);
    next.spec = &spec;
    next.via = tok;
    Add(CompiledExpr::Kind::kMapLast).count = static_cast<uint32_t>(under);
    form_.procs_ = true;
    form_.calls_ = true;
  }

  // A parenthesised group, which gives its first value: walked whole, as its own solving would.
  bool Group(const TokenPtr& tok, int depth, size_t below) {
    if (depth + 1 >= CompiledExpr::kGroupDepth || !tok->List) return false;
    const TokenList& g = *tok->List;
    const size_t n = g.Content.size();
    if (n == 0 || types::HasPiecesIn(g)) return false;
    for (const TokenPtr& w : g.Content) {
      if (w && w->Type != TokenType::LIST && w->Content == ":=") return false;
    }
    const TokenPtr head = Classify(g.Content[0]);
    if (!head) return false;
    if (head->Type != TokenType::FUNCTION) {
      StreamExpressionSplit split;
      if (!StreamSplitExpressions(d_, g, split) || split.bounds.size() != 1) return false;
    }
    size_t v = 0;
    const size_t mark = form_.steps_.size();
    if (!Walk(g, 0, n, true, false, depth + 1, below, v) || v != 1) return false;
    const auto calls = std::count_if(
        form_.steps_.begin() + static_cast<std::ptrdiff_t>(mark), form_.steps_.end(),
        [](const CompiledExpr::Step& s) { return s.kind == CompiledExpr::Kind::kProc; });
    if (calls > 0 && (calls > 1 || form_.steps_.back().kind != CompiledExpr::Kind::kProc)) {
      // Several calls, or steps after the call: the group's own walk takes over from a call
      // inside it, each of them directly in the group.
      if (depth != 0 || group_.deep > 0 || inner_.size() != static_cast<size_t>(calls))
        return false;
      const uint32_t outer = static_cast<uint32_t>(form_.points_.size());
      form_.points_.push_back(CompiledExpr::Point{group_.after, 0, group_.ops, false});
      for (auto& [step, in] : inner_) {
        in.end = static_cast<uint32_t>(form_.steps_.size());
        in.outer = outer;
        form_.inners_.push_back(std::move(in));
        form_.steps_[step].inner = static_cast<uint32_t>(form_.inners_.size());
      }
    }
    if (depth == 0) inner_.clear();
    form_.groups_.push_back(tok->List);
    return true;
  }

 public:
  bool procs_ = false;  // procedure calls may be steps: a whole statement in the machine
  bool bare_ = false;   // the statement is one procedure call, with no primitive at its head

 private:
  TokenPtr run_;  // the word of the run RunsList found
  // What MapsTemplate found: the template's procedure, its inputs and its name.
  types::LogoProcPtr mapProc_;
  uint32_t mapInputs_ = 0;
  std::string mapName_;

  // The outermost group being walked: its word, the values under it, the operators waiting and
  // the calls in it.
  struct Group0 {
    size_t at = 0;
    size_t base = 0;
    std::vector<TokenPtr> ops;
    bool lastIsOp = false;
    int procs = 0;
    size_t after = 0;    // where the walk goes on once the group's call has run
    bool paren = false;  // a parenthesised group (not run's list)
    int deep = 0;        // calls in groups inside it, or in run's list
  } group_;
  // The calls directly in the outermost group, by their steps, and where its walk takes over.
  std::vector<std::pair<size_t, CompiledExpr::Inner>> inner_;
  LogoDriver& d_;
  CompiledExpr& form_;
};

std::unique_ptr<CompiledExpr> CompiledExpr::Make(LogoDriver& d, const TokenList& stream, bool glob,
                                                 const CommandSpec* head) {
  auto form = std::make_unique<CompiledExpr>();
  form->glob_ = glob;
  if (stream.Content.empty() || !d.Open.PendingProcName.empty()) return form;
  CompiledBuilder build(d, *form);
  bool made = false;
  const TokenPtr* first = nullptr;
  if (head) {
    // SolveHead took the head as it stands only for a word without prefixes.
    first = &StreamClassify(d, stream.LPeek());
    if (!*first || CompiledPrefixed((*first)->Content)) return form;
    if (head->NoResolve && !(glob && Makes(*head))) return form;
    form->context_ = true;
  }
  form->stream_ = &stream;
  // Most words make one step: the steps are not moved while they are added.
  form->steps_.reserve(stream.Content.size() + 2);
  form->turtle_ = CompiledTurtle(d);
  form->writes_ = CompiledWrites(d);
  if (head && head->NoResolve) {
    build.procs_ = true;
    made = build.MakeInputs(stream);
    form->makes_ = made && form->procs_;
    if (made) {
      CompiledExpr::Step& s = form->steps_.emplace_back();
      s.kind = Kind::kMake;
      s.token = *first;
      s.spec = head;
      // The write is for the current turtle as it stands, as a plain word's call is.
      form->calls_ = true;
    }
  } else if (glob && head) {
    size_t v = 0;
    build.procs_ = true;
    made = build.Walk(stream, 0, stream.Content.size(), true, true, 0, 0, v);
  } else if (glob && !head && build.BareCall(stream)) {
    // A procedure called by the statement's first word: the call is the last step.
    size_t v = 0;
    build.procs_ = true;
    build.bare_ = true;
    made = build.Walk(stream, 0, stream.Content.size(), true, false, 0, 0, v);
  } else {
    made = build.Several(stream);
  }
  if (!made) {
    form->points_.clear();
    form->inners_.clear();
    form->procs_ = false;
    form->steps_.clear();
    form->groups_.clear();
    return form;
  }
  if (form->procs_) {
    form->words_.push_back(stream.Content);
    for (const types::TokenListPtr& g : form->groups_) form->words_.push_back(g->Content);
  }
  form->usable_ = true;
  return form;
}

bool CompiledExpr::Makes(const CommandSpec& spec) {
  return spec.NoResolve && spec.Plain && !spec.Output && spec.Name == "make";
}

namespace {

[[gnu::noinline, gnu::cold]] Status CompiledHalted() { return std::unexpected(ErrHalt); }

// The access a borrowed variable read left open, ended however the step ends.
struct CompiledPeek {
  const types::LogoVarTable* open = nullptr;
  CompiledPeek() = default;
  CompiledPeek(const CompiledPeek&) = delete;
  CompiledPeek& operator=(const CompiledPeek&) = delete;
  ~CompiledPeek() {
    if (open) open->EndPeek();
  }
};

// The end of run's or apply's call once the call it stands for has run: a failure as the
// primitive's call gives it (apply's when the procedure gave no value), and a list output marked
// as run's output marks it.
[[gnu::noinline]] void RunCallEnded(LogoDriver& d, const CompiledExpr::Step& s, TokenList& out,
                                    size_t expect, Status& done) {
  const bool map = s.kind == CompiledExpr::Kind::kMap || s.kind == CompiledExpr::Kind::kMapNext;
  if (done && (s.apply || map) && out.Content.size() != expect) done = Fail("value expected");
  if (!done) {
    done = CallsFailedAs(d, *s.spec, map ? s.via->Content : s.spec->Name, std::move(done.error()));
    return;
  }
  if (map) return;
  if (!s.spec->ResolveReturn || out.Content.size() != expect || expect == 0) return;
  TokenPtr& value = out.Content.MutableData()[expect - 1];
  if (value && value->Type == TokenType::LIST && types::Size(value->List) > 0 && !value->Executable)
    value = d.RunMarked(value);
}

// A primitive's call on the count values on top of the stack, as the plain way makes it: the
// inputs turned into call order where they lie, a function object called on them in place, any
// other handler on a window of them. Null when the call fails or gives nothing.
// not on a truth word as a comparison gives it, with no halt due: the other truth word, in
// the input's place, as the primitive gives it. False, with nothing done, for any other input.
bool CompiledNegate(LogoDriver& d, TokenList& vstack) {
  auto& values = vstack.Content;
  if (values.empty() || d.HaltImmediate.load(std::memory_order_relaxed)) return false;
  TokenPtr& top = values.MutableData()[values.size() - 1];
  if (!top || top->List || top->Type != TokenType::BOOLEAN) return false;
  static const TokenPtr kTrue = types::NewToken(TokenType::BOOLEAN, "TRUE");
  static const TokenPtr kFalse = types::NewToken(TokenType::BOOLEAN, "FALSE");
  // Compared with the sizes known, not as C strings (which measure the literal each time).
  const std::string& text = top->Content;
  if (text.size() == 4 && std::memcmp(text.data(), "TRUE", 4) == 0) {
    top = kFalse;
  } else if (text.size() == 5 && std::memcmp(text.data(), "FALSE", 5) == 0) {
    top = kTrue;
  } else {
    return false;
  }
  return true;
}

// How a primitive's step ended: its output in its inputs' place; refused, with nothing done (an
// input of the wrong kind); or failed or gave nothing, its inputs gone and the call's result in
// failed.
enum class CompiledCalled : uint8_t { kOut, kRefused, kFailed };

// Calls the step's primitive on its inputs at the top of vstack, as the plain way calls it for a
// plain word and the current turtle, and leaves its output in their place.
[[gnu::always_inline]] inline CompiledCalled CompiledCall(LogoDriver& d,
                                                          const CompiledExpr::Step& s,
                                                          types::Turtle* target, TokenList& vstack,
                                                          Result<TokenPtr>* failed) {
  const size_t count = s.count;
  if (count == 0 && s.control) [[likely]] {
    // A reporter of the loop or a constant: nothing to take off the stack.
    TokenList none;
    Result<TokenPtr> result = CallsGuarded([&] { return RunTaking(d, *s.control, none); });
    if (!result || !*result) [[unlikely]] {
      if (failed) *failed = std::move(result);
      return CompiledCalled::kFailed;
    }
    StreamPush(vstack, std::move(*result));
    return CompiledCalled::kOut;
  }
  auto& values = vstack.Content;
  if (s.fitsKnown) [[likely]] {
    // As CallsStackInputsFit asks, from what the form found of the primitive's inputs.
    const TokenPtr* given = values.data() + (values.size() - count);
    for (size_t i = 0; i < count; ++i) {
      const TokenPtr& v = given[count - 1 - i];
      if (!v) return CompiledCalled::kRefused;
      const uint32_t refused = v->Type == TokenType::LIST ? s.listMisfits : s.wordMisfits;
      if ((refused >> i) & 1u) return CompiledCalled::kRefused;
    }
  } else if (!CallsStackInputsFit(*s.spec, vstack, count)) {
    return CompiledCalled::kRefused;
  }
  const size_t top = values.size();
  TokenPtr* from = count == 0 ? nullptr : values.SoleBack(count);
  if (!from) from = values.MutableData() + (top - count);
  std::reverse(from, from + count);
  Result<TokenPtr> result = CallsGuarded([&]() -> Result<TokenPtr> {
    if (s.inplace) {
      if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
      if (static_cast<int64_t>(count) > s.inplace->function->GetMaxParams())
        s.inplace->function->SetAllowMoreParams(true);
      auto output = s.inplace->inplace->CallInPlace(from, count, s.lower);
      if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
      return output;
    }
    static const TokenList kNoLeft;
    TokenList inputs;
    inputs.Content = values.Slice(top - count, top);
    return s.control ? RunTaking(d, *s.control, inputs)
                     : HandlerOf(d, *s.spec)(d, target, s.lower, kNoLeft, inputs);
  });
  if (!result || !*result) [[unlikely]] {
    if (failed) {
      values.resize(std::min(values.size(), top - count));
      *failed = std::move(result);
    }
    return CompiledCalled::kFailed;
  }
  if (count != 0 && values.size() == top) {
    // The output takes the slot of its first input, and the others go: nothing to push.
    if (TokenPtr* slots = values.SoleBack(count); slots == from) [[likely]] {
      *slots = std::move(*result);
      for (size_t i = 1; i < count; ++i) values.DropBackSole();
      return CompiledCalled::kOut;
    }
    if (count > 1) values.resize(top - count + 1);
    if (TokenPtr* slot = values.SoleBack(1)) {
      *slot = std::move(*result);
      return CompiledCalled::kOut;
    }
    values.resize(top - count);
  } else {
    values.resize(top - count);
  }
  StreamPush(vstack, std::move(*result));
  return CompiledCalled::kOut;
}

// The current turtle as the primitives' steps after a call find it, looked up once for the steps
// that follow one another with no Logo code between them; dropped by any step that may run some.
struct CompiledTurtleNow {
  const TurtleLookup* found = nullptr;
  bool looked = false;
  void Drop() { looked = false; }
};

// The current turtle when a primitive's step, once a procedure has been called, may be made here
// as the walk's call of its plain word makes it: the word as it was found (not negated), and the
// turtle live, unrestricted and untracked. Null sends the call the walk's own way.
const TurtleLookup* CompiledCallPlainNow(LogoDriver& d, const CompiledExpr::Step& s,
                                         CompiledTurtleNow& now) {
  if (s.token->ResolvedF.get() != s.spec || s.minus) return nullptr;
  if (s.spec->Tracked && d.services.World->TracksContext()) return nullptr;
  if (!now.looked) [[unlikely]] {
    now.looked = true;
    now.found = nullptr;
    const std::string& current = CompiledTurtle(d);
    if (!StreamSystemTurtle(current)) {
      const TurtleLookup& found = d.LookupTurtleNow(current);
      if (found.Live && !found.Restricted) now.found = &found;
    }
  }
  return now.found;
}

}  // namespace

[[gnu::always_inline]] inline void CompiledExpr::Finish(LogoDriver& d, bool direct, TokenList& out,
                                                        TokenList& vstack, Status& st) {
  if (direct && out.Content.size() < 2 && !d.HaltImmediate.load(std::memory_order_relaxed))
      [[likely]] {
    if (!st) [[unlikely]]
      st = {};
    return;
  }
  st = d.SolveFinish(direct, out, vstack);
}

void CompiledExpr::operator delete(CompiledExpr* form, std::destroying_delete_t) {
  if (form->lent_ != 0) {
    form->lent_ |= kOrphan;
    return;
  }
  Free(form);
}

void CompiledExpr::Free(const CompiledExpr* form) {
  CompiledExpr* own = const_cast<CompiledExpr*>(form);
  own->~CompiledExpr();
  ::operator delete(own);
}

CompiledHold::operator std::shared_ptr<const CompiledExpr>() && {
  const CompiledExpr* form = std::exchange(form_, nullptr);
  if (!form) return nullptr;
  if (!(form->lent_ & CompiledExpr::kOrphan)) {
    std::shared_ptr<const CompiledExpr> shared = form->shared_from_this();
    --form->lent_;
    return shared;
  }
  // Let go of by its memo: the shared hold gives the borrow back when it goes.
  return std::shared_ptr<const CompiledExpr>(form, [](const CompiledExpr* f) {
    if (--f->lent_ == CompiledExpr::kOrphan) CompiledExpr::Free(f);
  });
}

bool CompiledExpr::Run(LogoDriver& d, TokenList& out, Status& st) const {
  if (!procs_) return Exec<false>(d, out, st, 0, nullptr) != Ran::kWalk;
  // Its calls are levels of the machine that solves the statement, which keeps the run.
  LogoDriver::MachineLevel* level = std::exchange(d.formLevel_, nullptr);
  if (!level || !out.Content.empty()) return false;
  return Exec<true>(d, out, st, 0, &level->form) != Ran::kWalk;
}

void CompiledExpr::Resume(LogoDriver& d, CompiledRun& run, TokenList& out, Status& st) {
  // As the walk goes on after a call.
  run.next = CompiledRun::Next::kNone;
  run.proc.reset();
  run.waiting.Release();
  const CompiledExpr& form = *run.form;
  if (const Step& called = form.steps_[run.pc - 1]; called.spec) [[unlikely]]
    RunCallEnded(d, called, out, run.expect, st);
  if (d.HaltImmediate.load(std::memory_order_relaxed)) {
    Status halted = CompiledHalted();
    if (form.makes_) [[unlikely]]
      halted = form.AsMakes(d, std::move(halted));
    st = SolveFailed(true, out, halted);
    return;
  }
  if (!st) {
    if (form.makes_) [[unlikely]]
      st = form.AsMakes(d, std::move(st));
    // As a failed direct solving ends: no values, the failure left where it lies.
    out.Content.clear();
    return;
  }
  if (out.Content.size() != run.expect) {
    if (form.makes_) [[unlikely]] {
      form.MakeAfterNoOutput(d, run, out, st);
      return;
    }
    if (const Step& called = form.steps_[run.pc - 1]; called.inner) [[unlikely]] {
      form.InnerWalk(d, run, called, false, out, st);
      return;
    }
    // No output: the walk goes on after the call (run.point).
    run.next = CompiledRun::Next::kWalk;
    return;
  }
  form.Exec<true>(d, out, st, run.pc, &run);
}

bool CompiledExpr::ResumeAbandoned(LogoDriver& d, CompiledRun& run, TokenList& out) {
  const CompiledExpr& form = *run.form;
  // A primitive's call end, a halt and make's write each have their say over the error.
  if (form.makes_ || form.steps_[run.pc - 1].spec ||
      d.HaltImmediate.load(std::memory_order_relaxed))
    return false;
  run.next = CompiledRun::Next::kNone;
  run.proc.reset();
  run.waiting.Release();
  out.Content.clear();
  return true;
}

Status CompiledExpr::GroupHeadCall(LogoDriver& d, const Step& s, TokenList& vstack) {
  types::TokenVector& values = vstack.Content;
  // The steps leave the group's values on top: none of them is a procedure's.
  const size_t count = std::min<size_t>(s.count, values.size());
  ScratchLease group(d);
  const size_t top = values.size();
  TokenPtr* own = values.MutableData();
  for (size_t i = top - count; i < top; ++i) StreamPush(group.list, std::move(own[i]));
  values.resize(top - count);
  Status r = d.CallBuiltin(s.token, *s.spec, group.list, &EvalNoOps(), true, nullptr);
  if (!r) return r;
  // The group gives its first value.
  if (group.list.Size() > 0) StreamPush(vstack, std::move(group.list.Content.front()));
  return r;
}

Status CompiledExpr::WalkToEnd(LogoDriver& d, EvalWalk& w, const std::vector<TokenPtr>& ops) {
  std::optional<ScratchLease> waiting;
  if (!ops.empty()) {
    waiting.emplace(d);
    w.ops = &waiting->list;
    for (const TokenPtr& op : ops) StreamPush(*w.ops, op);
  }
  Status r = d.WalkRun(w);
  while (r && w.pending) {
    Status waited = RunEvalTask(std::move(*w.pending));
    r = d.WalkResumed(w, std::move(waited));
  }
  if (r && d.HaltImmediate.load(std::memory_order_relaxed)) r = CompiledHalted();
  return r;
}

CompiledExpr::Ran CompiledExpr::InnerWalk(LogoDriver& d, CompiledRun& run, const Step& s,
                                          bool before, TokenList& out, Status& st) const {
  // The group's values so far, on a list of their own, walked on from the call as the group's
  // solving walks its words; its calls run to their end here.
  const Inner& in = inners_[s.inner - 1];
  const Point& p = before ? in.before : in.after;
  run.next = CompiledRun::Next::kNone;
  types::TokenVector& values = out.Content;
  ScratchLease group(d);
  TokenPtr* own = values.MutableData();
  for (size_t i = in.base; i < values.size(); ++i) StreamPush(group.list, std::move(own[i]));
  values.resize(std::min(values.size(), in.base));
  EvalWalk w(*in.group, 0, in.group->Content.size(), true, group.list);
  w.next = p.next;
  w.lastIsOp = p.lastIsOp;
  Status r = WalkToEnd(d, w, p.ops);
  if (!r) {
    st = SolveFailed(true, out, r);
    return Ran::kDone;
  }
  if (group.list.Size() == 0) {
    // No value: the walk goes on after the group.
    run.next = CompiledRun::Next::kWalk;
    run.point = in.outer;
    return Ran::kWait;
  }
  // The group gives its first value.
  StreamPush(out, std::move(group.list.Content.front()));
  return Exec<true>(d, out, st, in.end, &run);
}

[[gnu::noinline, gnu::cold]] Status CompiledExpr::AsMakes(LogoDriver& d, Status failed) const {
  if (!makes_ || failed) return failed;
  const Step& m = steps_.back();
  return CallsFailedAs(d, *m.spec, m.token->Content, std::move(failed.error()));
}

[[gnu::noinline]] bool CompiledExpr::PushVarAsWalk(LogoDriver& d, const Step& s, TokenList& vstack,
                                                   bool direct, TokenList& out, Status& st) const {
  if (Status r = d.PushVariable(s.token, vstack, nullptr, 0); !r) {
    Status failed = AsMakes(d, std::move(r));
    st = SolveFailed(direct, out, failed);
    return false;
  }
  return true;
}

void CompiledExpr::MakeAfterNoOutput(LogoDriver& d, CompiledRun& run, TokenList& out,
                                     Status& st) const {
  // The value's expression walked on from the call as make's solving walks it (nothing is left
  // to call in it), giving its first value.
  const Point& p = points_[run.point];
  EvalWalk w(*stream_, valueBegin_, valueEnd_, false, out);
  w.next = p.next;
  Status r = WalkToEnd(d, w, p.ops);
  if (!r) {
    Status failed = AsMakes(d, std::move(r));
    st = SolveFailed(true, out, failed);
    return;
  }
  types::TokenVector& values = out.Content;
  if (values.size() > 1) {
    TokenPtr first = values.TakeBack();
    values.clear();
    StreamPush(out, std::move(first));
  }
  Exec<true>(d, out, st, nameStep_, &run);
}

types::LogoProcPtr CompiledExpr::MapProcOf(LogoDriver& d, const Step& m) const {
  // The procedure found when the form was made while no procedure changed, else as the walk of
  // the item's expression finds it now.
  const std::string& turtle = CompiledTurtle(d);
  if (d.Family->procMutex && CompiledWrites(d) == writes_ && SameText(turtle, turtle_)) [[likely]] {
    if (types::LogoProcPtr proc = m.proc.lock()) return proc;
  }
  types::LogoProcPtr proc = d.GetProcTurtle(turtle, m.token->Content);
  if (!proc || proc->Arguments.size() != m.count) return nullptr;
  return proc;
}

void CompiledExpr::MapCall(LogoDriver& d, size_t k, size_t after, const TokenPtr& item,
                           types::LogoProcPtr proc, TokenList& vstack, CompiledRun* run,
                           const std::shared_ptr<types::Turtle>& target) const {
  // The item's value for each ?, as a call's inputs are put; map counts against the scope bound
  // while its calls run, as its level would.
  const Step& m = steps_[k];
  for (uint32_t a = 0; a < m.count; ++a) StreamPush(vstack, MapRouteValue(item));
  AwaitCall(d, *run, m, std::move(proc), after, vstack.Content.size() - m.count + 1, false, true,
            target);
}

void CompiledExpr::AwaitCall(LogoDriver& d, CompiledRun& run, const Step& s,
                             types::LogoProcPtr proc, size_t pc, size_t expect, bool tail,
                             bool held, const std::shared_ptr<types::Turtle>& target) const {
  run.pc = static_cast<uint32_t>(pc);
  run.expect = static_cast<uint32_t>(expect);
  run.tail = tail;
  run.proc = std::move(proc);
  run.name = s.token.get();
  run.point = s.point + 1;
  run.next = CompiledRun::Next::kCall;
  if (held) run.waiting.Hold(d.waitingPrims_);
  if (!run.form) run.form.Borrow(*this);
  if (windows_ && !run.target) run.target = target;
}

Status CompiledExpr::MapEnd(LogoDriver& d, const Step& m, TokenList& vstack, size_t under,
                            size_t skip) {
  // map's output from the outputs above the skip values over under, as its level gives it.
  types::TokenVector& held = vstack.Content;
  std::vector<TokenPtr> outputs;
  outputs.reserve(held.size() - under - skip);
  TokenPtr* own = held.MutableData();
  for (size_t i = under + skip; i < held.size(); ++i) outputs.push_back(std::move(own[i]));
  held.resize(under);
  Result<TokenPtr> result = ListkitListToken(std::move(outputs));
  if (d.HaltImmediate.load(std::memory_order_relaxed)) result = std::unexpected(ErrHalt);
  return d.CallsRouteFinish(*m.spec, result,
                            SameText(m.via->Content, m.spec->Name) ? m.spec->Name : m.via->Content,
                            vstack);
}

bool CompiledExpr::MapRest(LogoDriver& d, size_t k, size_t at, TokenList& vstack,
                           Status& st) const {
  // Each item's expression walked where it stands, as map's level walks it, its calls run to
  // their end here; the first failure, the halt or a missing value ends map.
  const Step& m = steps_[k];
  const size_t under = steps_[k + 1].count;
  types::TokenVector& held = vstack.Content;
  MapRoutePlan plan;
  plan.items = held[under]->List;
  plan.expr = held[under + 1];
  plan.flat = true;
  plan.count = plan.items->Content.size();
  CompiledWaiting waiting;
  waiting.Hold(d.waitingPrims_);
  Status failed;
  for (size_t i = at; i < plan.count && failed; ++i) {
    if (d.HaltImmediate.load(std::memory_order_relaxed)) {
      failed = CompiledHalted();
      break;
    }
    Result<types::TokenListPtr> copy =
        plan.items->Content[i] ? MapRouteItem(plan, i) : Fail("value expected");
    if (!copy) {
      failed = std::unexpected(std::move(copy.error()));
      break;
    }
    TokenList values;
    EvalWalk w(**copy, 0, (*copy)->Content.size(), false, values);
    Status r = WalkToEnd(d, w, {});
    if (r && (values.Content.empty() || !values.Content.back())) r = Fail("value expected");
    if (!r) {
      failed = std::move(r);
      break;
    }
    StreamPush(vstack, values.Content.back());
  }
  waiting.Release();
  if (failed) {
    st = MapEnd(d, m, vstack, under, 2);
    return st.has_value();
  }
  held.resize(under);
  Result<TokenPtr> result = std::unexpected(std::move(failed.error()));
  if (d.HaltImmediate.load(std::memory_order_relaxed)) result = std::unexpected(ErrHalt);
  st = d.CallsRouteFinish(*m.spec, result,
                          SameText(m.via->Content, m.spec->Name) ? m.spec->Name : m.via->Content,
                          vstack);
  return false;
}

template <bool kProcs>
CompiledExpr::Ran CompiledExpr::Exec(LogoDriver& d, TokenList& out, Status& st, size_t pc,
                                     CompiledRun* run) const {
  // called: a procedure has been called, so nothing may be run again; a step that fails gives
  // the walk's own error.
  const bool called = kProcs && pc != 0;
  std::shared_ptr<types::Turtle> target;
  if (called) {
    target = run->target;
  } else {
    if (d.HaltImmediate.load(std::memory_order_relaxed)) return Ran::kWalk;
    if (calls_) {
      if (looked_ && d.CommandTable.Stamp() != table_) [[unlikely]]
        return Ran::kWalk;
      // The calls run for the current turtle as it stands, as a plain word's call does.
      const std::string& current = CompiledTurtle(d);
      if (StreamSystemTurtle(current)) return Ran::kWalk;
      const TurtleLookup& found = d.LookupTurtleNow(current);
      if (!found.Live || found.Restricted) return Ran::kWalk;
      if (windows_) target = found.Turtle;
    }
    if constexpr (kProcs) {
      if (makes_) {
        // As make's call by its word decides before its inputs are solved: anything but the
        // plain call, or the scope bound, is the walk's, as nothing can be left to it later.
        const Step& m = steps_.back();
        if (m.token->ResolvedF.get() != m.spec ||
            (m.spec->Tracked && d.services.World->TracksContext()) ||
            d.StackSize() + d.waitingPrims_ >= kMaxScopes || NativeStackLeft() < kNativeStackMargin)
            [[unlikely]]
          return Ran::kWalk;
      }
    }
    if (context_) {
      // As SolveHead makes it for a primitive at the stream's start.
      const std::string& current = CompiledTurtle(d);
      if (!SameText(d.CommandContext, current)) d.CommandContext = current;
    }
  }
  // A run left to the walk gives back what it drew, so that the walk draws the same.
  std::optional<RandomDrawsKept> kept;
  if (draws_ && !called) [[unlikely]]
    kept.emplace();
  const bool direct = kProcs || out.Content.empty();
  std::optional<ScratchLease> lease;
  if (!direct) lease.emplace(d);
  TokenList& vstack = direct ? out : lease->list;
  CompiledTurtleNow turtleNow;
  for (size_t k = pc, n = steps_.size(); k < n; ++k) {
    const Step& s = steps_[k];
    switch (s.kind) {
      case Kind::kSlot:
        if (s.fused && *s.slot &&
            StreamOpOnTopFast(*steps_[k + 1].token, **s.slot, nullptr, vstack.Content)) {
          ++k;
          break;
        }
        StreamPush(vstack, *s.slot);
        break;
      case Kind::kToken:
        if (s.fused && StreamOpOnTopFast(*steps_[k + 1].token, *s.token, nullptr, vstack.Content)) {
          ++k;
          break;
        }
        StreamPush(vstack, s.token);
        break;
      case Kind::kFresh:
        StreamPush(vstack, types::NewToken(TokenType::WORD, s.token->Content));
        break;
      case Kind::kVarNeg: {
        // The value's negation, as the walk's read of the negated word makes it; anything else
        // is the walk's, or its error once a call has run.
        if (called) {
          turtleNow.Drop();
          if (!PushVarAsWalk(d, s, vstack, direct, out, st)) return Ran::kDone;
          break;
        }
        TokenPtr value = d.GetVarValue(*s.key);
        if (!value || value->Type == TokenType::RUNTIMEEXPR || !StreamNegate(d, value)) goto walk;
        StreamPush(vstack, std::move(value));
        break;
      }
      case Kind::kVar: {
        {
          // The value where it is held: an operand worked with the top takes no copy of it. The
          // driver's spare stays for the next read when this one leaves it unused; nothing run
          // before the read is done reads a variable.
          TokenPtr& spare = d.wholeSpare_;
          CompiledPeek peek;
          const TokenPtr* held = d.PeekVarValue(*s.key, spare, peek.open);
          if (held && *held && (*held)->Type != TokenType::RUNTIMEEXPR) [[likely]] {
            // A value made for this read alone may lend its record to the result.
            TokenPtr* own = held == &spare ? &spare : nullptr;
            const bool worked =
                s.fused && StreamOpOnTopFast(*steps_[k + 1].token, **held, own, vstack.Content);
            if (!worked) StreamPush(vstack, own ? std::move(spare) : *held);
            if (worked) ++k;
            break;
          }
        }
        TokenPtr value = d.GetVarValue(*s.key);
        if (!value || value->Type == TokenType::RUNTIMEEXPR) [[unlikely]] {
          if (!called) goto walk;
          turtleNow.Drop();
          if (!PushVarAsWalk(d, s, vstack, direct, out, st)) return Ran::kDone;
          break;
        }
        if (s.fused && StreamOpOnTopFast(*steps_[k + 1].token, *value, &value, vstack.Content)) {
          ++k;
          break;
        }
        StreamPush(vstack, std::move(value));
        break;
      }
      case Kind::kOp:
        if (StreamOpInPlace(*s.token, vstack.Content)) [[likely]]
          break;
        turtleNow.Drop();
        if (Status r = d.resolveOp(s.token, vstack); !r) [[unlikely]] {
          if (!called) goto walk;
          Status failed = AsMakes(d, std::move(r));
          st = SolveFailed(direct, out, failed);
          return Ran::kDone;
        }
        break;
      case Kind::kCall: {
        if (called) {
          Status r;
          CompiledCalled ran = CompiledCalled::kRefused;
          Result<TokenPtr> result;
          if (const TurtleLookup* found = CompiledCallPlainNow(d, s, turtleNow)) [[likely]] {
            if (s.negate && CompiledNegate(d, vstack)) break;
            // Held from before the call, as the plain way holds it for a handler given it.
            std::shared_ptr<types::Turtle> now;
            if (!s.control && !s.inplace) {
              now = found->Turtle;
              turtleNow.Drop();
            }
            ran = CompiledCall(d, s, now.get(), vstack, &result);
          }
          if (ran != CompiledCalled::kOut) turtleNow.Drop();
          if (ran == CompiledCalled::kOut) [[likely]] {
            if (!d.HaltImmediate.load(std::memory_order_relaxed)) [[likely]]
              break;
            r = CompiledHalted();
          } else if (ran == CompiledCalled::kFailed) {
            // As the plain way ends the call: its failure named as the word names it, or no
            // output at all.
            if (!result) r = CallsFailedAs(d, *s.spec, s.token->Content, std::move(result.error()));
          } else {
            // Through the walk's own call, which gives its error as the walk would. A group's
            // head takes its group's values alone, as the group's own solving holds them.
            r = s.greedy ? GroupHeadCall(d, s, vstack)
                         : d.CallBuiltin(s.token, *s.spec, vstack, &EvalNoOps(), false, nullptr);
          }
          if (r && d.HaltImmediate.load(std::memory_order_relaxed)) r = CompiledHalted();
          if (!r) {
            Status failed = AsMakes(d, std::move(r));
            st = SolveFailed(direct, out, failed);
            return Ran::kDone;
          }
          break;
        }
        if (s.negate && CompiledNegate(d, vstack)) break;
        if (CompiledCall(d, s, target.get(), vstack, nullptr) != CompiledCalled::kOut) goto walk;
        if (s.minus) [[unlikely]] {
          // As the call of the negated word ends: a number's negation, else the walk's error.
          if (!StreamNegate(d, vstack.Content.MutableAt(vstack.Content.size() - 1))) goto walk;
        }
        break;
      }
      case Kind::kProc: {
        if constexpr (!kProcs) goto walk;
        if (d.HaltImmediate.load(std::memory_order_relaxed)) [[unlikely]] {
          if (!called) goto walk;
          Status halted = CompiledHalted();
          st = SolveFailed(direct, out, halted);
          return Ran::kDone;
        }
        // run's list, as the call machine's level of run would take it.
        if (s.spec && (s.via->ResolvedF.get() != s.spec ||
                       (s.spec->Tracked && d.services.World->TracksContext()) ||
                       d.StackSize() + d.waitingPrims_ >= kMaxScopes)) [[unlikely]] {
          // run's own way gives its answer: the bound's error, or a primitive run stands for.
          if (!called) goto walk;
          run->next = CompiledRun::Next::kWalk;
          run->point = s.point;
          return Ran::kWait;
        }
        if (s.apply) {
          // The procedure apply would build for these values, on their place.
          types::LogoProcPtr made;
          types::TokenListPtr args;
          types::TokenVector& held = vstack.Content;
          const size_t top = held.size();
          // The template, walked last, is on top.
          if (top < 2 || !ApplyProcCall(d, held[top - 1], held[top - 2], made, args)) [[unlikely]] {
            if (!called) goto walk;
            run->next = CompiledRun::Next::kWalk;
            run->point = s.point;
            return Ran::kWait;
          }
          held.resize(top - 2);
          // The first input on top, as a call's inputs are put.
          const types::TokenVector& inputs = args->Content;
          for (size_t a = inputs.size(); a-- > 0;) StreamPush(vstack, inputs[a]);
          // Whatever the procedure gives, apply gives a value or fails.
          AwaitCall(d, *run, s, std::move(made), k + 1, top - 1, false, true, target);
          return Ran::kWait;
        }
        types::LogoProcPtr proc;
        const std::string& turtle = CompiledTurtle(d);
        if (d.Family->procMutex && CompiledWrites(d) == writes_ && SameText(turtle, turtle_))
            [[likely]]
          proc = s.proc.lock();
        if (!proc) [[unlikely]] {
          // Redefined, erased, or another turtle's: the walk decides, from here once a call ran.
          if (!called) goto walk;
          proc = d.GetProcTurtle(turtle, s.token->Content);
          if (!proc || proc->Arguments.size() != s.count) {
            if (s.inner) return InnerWalk(d, *run, s, true, out, st);
            run->next = CompiledRun::Next::kWalk;
            run->point = s.point;
            return Ran::kWait;
          }
        }
        const size_t values = vstack.Content.size();
        if (values < s.count) [[unlikely]] {
          if (!called) goto walk;
          if (s.inner) return InnerWalk(d, *run, s, true, out, st);
          run->next = CompiledRun::Next::kWalk;
          run->point = s.point;
          return Ran::kWait;
        }
        const size_t expect = values - s.count + (proc->ContainsOutput ? 1 : 0);
        const bool tail = s.tail && proc->TailOutputs && d.S && d.S->ProcRef == proc;
        // make's call, and run's list, count against the scope bound as their tasks would.
        AwaitCall(d, *run, s, std::move(proc), k + 1, expect, tail, makes_ || s.spec, target);
        return Ran::kWait;
      }
      case Kind::kMap: {
        if constexpr (!kProcs) goto walk;
        if (d.HaltImmediate.load(std::memory_order_relaxed)) [[unlikely]] {
          if (!called) goto walk;
          Status halted = CompiledHalted();
          st = SolveFailed(direct, out, halted);
          return Ran::kDone;
        }
        // As map's level of the call machine takes the call: else map's own way, from the walk.
        types::TokenVector& held = vstack.Content;
        const size_t top = held.size();
        MapRoutePlan plan;
        types::LogoProcPtr proc;
        if (s.via->ResolvedF.get() != s.spec ||
            (s.spec->Tracked && d.services.World->TracksContext()) ||
            d.StackSize() + d.waitingPrims_ >= kMaxScopes || top < 2 || !held[top - 1] ||
            !held[top - 2] || !held[top - 1]->List ||
            MapRouteCallInputs(*held[top - 1]->List) != static_cast<int>(s.count) ||
            !MapRoutePlanOf(d, held[top - 1], held[top - 2], plan) || !plan.flat ||
            !plan.sublists.empty() || plan.withRest || !plan.items->Content.front() ||
            !(proc = MapProcOf(d, s))) [[unlikely]] {
          if (!called) goto walk;
          run->next = CompiledRun::Next::kWalk;
          run->point = s.point;
          return Ran::kWait;
        }
        TokenPtr item = plan.items->Content.front();
        if (plan.items->Content.size() == 1) {
          // One item: the values hold nothing of map's while its call runs.
          held.resize(top - 2);
          MapCall(d, k, k + 2, item, std::move(proc), vstack, run, target);
          return Ran::kWait;
        }
        // The items stay under the template while the calls run: a word's, made once.
        if (held[top - 2]->List != plan.items) {
          TokenPtr items = types::NewToken(TokenType::LIST, "");
          items->List = plan.items;
          held.MutableAt(top - 2) = std::move(items);
        }
        MapCall(d, k, k + 1, item, std::move(proc), vstack, run, target);
        return Ran::kWait;
      }
      case Kind::kMapNext: {
        // The outputs so far above the items and the template: the next item's call, the last
        // one's with the items and the template gone from the values.
        const Step& m = steps_[k - 1];
        types::TokenVector& held = vstack.Content;
        const size_t under = s.count;
        const types::TokenList& items = *held[under]->List;
        const size_t done = held.size() - under - 2;
        if (done < items.Content.size()) {
          types::LogoProcPtr proc = items.Content[done] ? MapProcOf(d, m) : nullptr;
          if (!proc) [[unlikely]] {
            if (Status r; !MapRest(d, k - 1, done, vstack, r)) {
              st = SolveFailed(direct, out, r);
              return Ran::kDone;
            }
            ++k;
            break;
          }
          TokenPtr item = items.Content[done];
          if (done + 1 < items.Content.size()) {
            MapCall(d, k - 1, k, item, std::move(proc), vstack, run, target);
            return Ran::kWait;
          }
          TokenPtr* own = held.MutableData();
          std::move(own + under + 2, own + held.size(), own + under);
          held.resize(held.size() - 2);
          MapCall(d, k - 1, k + 1, item, std::move(proc), vstack, run, target);
          return Ran::kWait;
        }
        if (Status r = MapEnd(d, m, vstack, under, 2); !r) {
          st = SolveFailed(direct, out, r);
          return Ran::kDone;
        }
        ++k;
        break;
      }
      case Kind::kMapLast: {
        // Every output above the values under map's inputs: map's output in their place.
        if (Status r = MapEnd(d, steps_[k - 2], vstack, s.count, 0); !r) {
          st = SolveFailed(direct, out, r);
          return Ran::kDone;
        }
        break;
      }
      case Kind::kMake: {
        if (called) {
          // The whole assignment, as make's own call makes it on these values.
          types::TokenVector& values = vstack.Content;
          TokenPtr* own = values.MutableData();
          std::reverse(own, own + values.size());
          Status r = MakeFromValues(d, vstack);
          values.clear();
          if (d.HaltImmediate.load(std::memory_order_relaxed)) r = CompiledHalted();
          if (!r) {
            Status failed = AsMakes(d, std::move(r));
            st = SolveFailed(direct, out, failed);
            return Ran::kDone;
          }
          Finish(d, direct, out, vstack, st);
          return Ran::kDone;
        }
        // make's common write, a word naming a variable some table holds, as its plain call
        // makes it first; every other turn (a list of names, a new variable, the scope or native
        // stack bound, a tracked world) is the walk's, which reads the inputs again.
        if (s.token->ResolvedF.get() != s.spec ||
            (s.spec->Tracked && d.services.World->TracksContext()))
          goto walk;
        if (d.StackSize() + d.waitingPrims_ >= kMaxScopes || NativeStackLeft() < kNativeStackMargin)
            [[unlikely]]
          goto walk;
        types::TokenVector& values = vstack.Content;
        if (values.size() != 2 || d.HaltImmediate.load(std::memory_order_relaxed)) goto walk;
        TokenPtr* own = values.MutableData();
        const TokenPtr& name = own[1];
        if (!name || !own[0] || name->Type == TokenType::LIST) goto walk;
        if (!ReplaceNamed(d, *name, own[0])) goto walk;
        values.clear();
        if (d.HaltImmediate.load(std::memory_order_relaxed)) [[unlikely]] {
          Status halted = CompiledHalted();
          st = SolveFailed(direct, out, halted);
          return Ran::kDone;
        }
        Finish(d, direct, out, vstack, st);
        return Ran::kDone;
      }
      case Kind::kHead: {
        // The statement's own call: its outcome is the statement's, whatever it is. A call that
        // may run Logo code holds its word, as the form may go while it runs (CallsHead holds it
        // for the handler it calls).
        Status done;
        if (kept) [[unlikely]]
          kept->Close();
        if (d.HaltImmediate.load(std::memory_order_relaxed)) [[unlikely]] {
          done = CompiledHalted();
        } else if (!s.direct ||
                   !CallsHead(d, s.token, *s.spec,
                              CallsHeadEntry{s.headControl, s.headCommand,
                                             static_cast<CallsHeadEntry::Own>(s.headOwn)},
                              vstack, done)) {
          const TokenPtr head = s.token;
          done = d.CallBuiltin(head, *s.spec, vstack, &EvalNoOps(), true, nullptr);
        }
        if (done && d.HaltImmediate.load(std::memory_order_relaxed)) done = CompiledHalted();
        if (!done) {
          st = SolveFailed(direct, out, done);
          return Ran::kDone;
        }
        // The head is the last step; what it ran may have let this form go.
        Finish(d, direct, out, vstack, st);
        return Ran::kDone;
      }
    }
  }
  Finish(d, direct, out, vstack, st);
  return Ran::kDone;
walk:
  // Nothing a step did is seen: its values go and the walk starts over.
  if (kept) [[unlikely]]
    kept->GiveBack();
  if (direct) out.Content.clear();
  return Ran::kWalk;
}

bool LogoDriver::SolveCompiled(const TokenList& stream, bool glob, TokenList& out,
                               const CommandSpec* head, Status& st) {
  if (StepExecMode != stepDisabled || !Open.PendingProcName.empty()) return false;
  StatementMemo* memo = StatementMemo::ForWords(*this, stream);
  if (!memo) return false;
  const CompiledExpr* form = memo->Compiled(*this, glob);
  if (!form) form = memo->KeepCompiled(*this, glob, CompiledExpr::Make(*this, stream, glob, head));
  if (!form->Usable()) return false;
  return form->Run(*this, out, st);
}

}  // namespace gq::logo
