#include "core/dialect/logo/exec/proc_builder.h"
#include "core/types/sole_holder.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driver_private.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/types/lower_case.h"
#include "core/types/word_pieces.h"

namespace gq::logo {

namespace {

// Whether a word of the list names the camera turtle ("cam:"), which can change between runs
// of the list without the store changing.
bool NamesCamera(const types::TokenList& list) {
  for (const auto& t : list.Content) {
    if (!t || t->Type != types::TokenType::IDENTIFIER) continue;
    std::string_view text = t->Content;
    if (text.starts_with('-')) text.remove_prefix(1);
    if (text.starts_with('@')) text.remove_prefix(1);
    if (text.size() >= 4 && text[3] == ':' && types::LowerCase(text.substr(0, 3)) == "cam")
      return true;
  }
  return false;
}

// Whether every word of the list was classified as a primitive, a procedure or a value. The
// inputs of any other word come from outside the store (the procedure being defined, the names
// pre-scanned from a workspace being loaded), so a split that counted them is not kept.
bool AllWordsKnown(const LogoDriver& d, const types::TokenList& list) {
  for (const auto& t : list.Content) {
    if (!t || t->Type != types::TokenType::IDENTIFIER) continue;
    const auto it = d.resolveCache.find(t->Content);
    if (it == d.resolveCache.end() || !it->second ||
        it->second->Type == types::TokenType::IDENTIFIER)
      return false;
  }
  return true;
}

}  // namespace

LogoDriver::BlockStatements LogoDriver::SplitBlock(const types::TokenListPtr& body,
                                                   StatementMemo** memoOut) {
  if (memoOut) *memoOut = nullptr;
  if (types::Size(body) == 0) {
    // Nothing to split: every empty block shares one empty line.
    if (!emptyBlockLine_) emptyBlockLine_ = std::make_shared<types::LogoLine>();
    return {emptyBlockLine_, false};
  }
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  const uint64_t generation = resolveCache.Generation();
  const uint64_t writes = Family->procMutex ? Family->procMutex->Writes() : 0;
  // While a definition is entered, splits count the inputs of the procedure being defined.
  StatementMemo::Split* kept = nullptr;
  if (Open.PendingProcName.empty()) {
    if (StatementMemo* memo = StatementMemo::For(*this, *body)) {
      if (memoOut) *memoOut = memo;
      kept = &memo->Splits();
      // A kept list never names the camera: it was checked when kept, and the memo holds only
      // while the list's items are the ones it was made for.
      if (kept->Holds(*this, turtle)) {
        return kept->Statements;
      }
    }
  }
  // A list literal's words typed without blanks ("3+4") are run as the words they stand for.
  const types::TokenListPtr run = types::HasPiecesIn(*body) ? types::WithPiecesSplit(*body) : body;
  if (kept && NamesCamera(*run)) kept = nullptr;
  const uint64_t refused = SplitRefusals();
  BlockStatements out;
  out.Line = std::make_shared<types::LogoLine>();
  out.Line->Statements = SplitMulti(run);
  for (const auto& st : out.Line->Statements) out.ContainsOutput |= StartsWithOutput(st);
  // A split cut short by the depth bound is not the list's split.
  if (kept && SplitRefusals() == refused && AllWordsKnown(*this, *run)) {
    *kept = StatementMemo::Split();
    kept->Set = true;
    kept->ResolveGeneration = generation;
    kept->StoreWrites = writes;
    kept->Turtle = turtle;
    kept->Statements = out;
  }
  return out;
}

std::string ScopeName(std::string_view kind, int64_t depth) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, depth).ptr;
  std::string name;
  name.reserve(3 + kind.size() + static_cast<size_t>(end - digits));
  name.append("__").append(kind).push_back('.');
  name.append(digits, end);
  return name;
}

bool StartsWithOutput(const types::TokenListPtr& statement) {
  if (types::Size(statement) == 0 || !statement->Content.front()) return false;
  const std::string word = types::LowerCase(statement->Content.front()->Content);
  return word == "output" || word == "op";
}

namespace {

types::LogoProcPtr BlockOf(LogoDriver::BlockStatements split, std::string name,
                           std::string turtle) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = std::move(name);
  proc->ContainsOutput = split.ContainsOutput;
  proc->Lines.push_back(std::move(split.Line));
  proc->LineOffs.push_back(0);
  proc->Turtle = std::move(turtle);
  return proc;
}

}  // namespace

Result<types::LogoProcPtr> CreateBlock(LogoDriver& driver, const std::string& name,
                                       const types::TokenListPtr& body) {
  LogoDriver::BlockStatements split = driver.SplitBlock(body);
  return BlockOf(std::move(split), name, driver.GetTurtle());
}

types::LogoProcPtr KeptBlockAgain(LogoDriver& driver, const types::TokenListPtr& key,
                                  const types::TokenListPtr& body) {
  for (const LogoDriver::KeptBlockRecord& k : driver.keptBlocks_) {
    if (k.Key != key) continue;
    // A record that calls still run is given to one more only where no call can tell: the
    // records carry no per-call state (a call that makes private variables moves to a record of
    // its own, OwnAppliedBlock), and the caller is not one of its calls, so that the call is
    // never taken for a call of the caller's own procedure.
    if (!types::SoleHolder(k.Proc) && (!driver.S || driver.S->ProcRef == k.Proc)) return nullptr;
    const types::LogoProc& p = *k.Proc;
    if (p.PVars || p.Trace || p.Step || p.Lines.size() != 1 || p.Turtle != driver.GetTurtle())
      return nullptr;
    if (driver.SplitBlock(body).Line != p.Lines.front()) return nullptr;
    return k.Proc;
  }
  return nullptr;
}

void OwnAppliedBlock(LogoScope& scope) {
  const types::LogoProcPtr& held = scope.ProcRef;
  if (!held || held->PVars || held->Name != kAppliedBlockName) return;
  const types::LogoProc& p = *held;
  auto own = std::make_shared<types::LogoProc>();
  own->l = p.l;
  own->Name = p.Name;
  own->Arguments = p.Arguments;
  own->RawDef = p.RawDef;
  own->TypedDef = p.TypedDef;
  own->Lines = p.Lines;
  own->LineOffs = p.LineOffs;
  own->ContainsOutput = p.ContainsOutput;
  own->TailOutputs = p.TailOutputs;
  own->Buried = p.Buried;
  own->SortOrder = p.SortOrder;
  own->Labels = p.Labels;
  own->Trace = p.Trace.load();
  own->Step = p.Step.load();
  own->Turtle = p.Turtle;
  own->NewFlag = p.NewFlag;
  own->PreExisting = p.PreExisting;
  own->AllowSystem = p.AllowSystem;
  own->TakeCheckSum(p);
  scope.ProcRef = std::move(own);
}

void KeepBlock(LogoDriver& driver, const types::TokenListPtr& key, types::LogoProcPtr proc) {
  for (LogoDriver::KeptBlockRecord& k : driver.keptBlocks_) {
    if (k.Key != key) continue;
    k.Proc = std::move(proc);
    return;
  }
  LogoDriver::KeptBlockRecord& slot = driver.keptBlocks_[driver.nextKeptBlock_];
  driver.nextKeptBlock_ = (driver.nextKeptBlock_ + 1) % driver.keptBlocks_.size();
  slot.Key = key;
  slot.Proc = std::move(proc);
}

namespace {

// The block record of the kept split for the kind, made in place of the oldest record when none
// is kept for it. One record serves the list's scopes at every depth, a recursion through the
// list included: the record holds nothing of a run, and a scope shows its name with its depth.
const types::LogoProcPtr& KeptBlock(StatementMemo::Split& kept, std::string_view kind,
                                    const std::string& turtle) {
  for (const StatementMemo::Block& b : kept.Blocks) {
    if (b.Proc && SameText(b.Kind, kind)) return b.Proc;
  }
  StatementMemo::Block& slot = kept.Blocks[kept.NextBlock];
  kept.NextBlock = (kept.NextBlock + 1) % kept.Blocks.size();
  std::string name = ScopeName(kind, 0);
  name.pop_back();
  slot.Proc = BlockOf(kept.Statements, std::move(name), turtle);
  slot.Proc->ShownByDepth = true;
  slot.Kind.assign(kind);
  return slot.Proc;
}

}  // namespace

const types::LogoProcPtr& LogoDriver::BlockFor(std::string_view kind, int64_t depth,
                                               const types::TokenListPtr& body) {
  const std::string& turtle = S ? S->Turtle.Text() : turtleId;
  // A list run again finds its split and records on its memo without copying the split.
  if (types::Size(body) != 0 && Open.PendingProcName.empty()) [[likely]] {
    if (StatementMemo* memo = StatementMemo::For(*this, *body)) {
      StatementMemo::Split& kept = memo->Splits();
      if (kept.Holds(*this, turtle)) [[likely]]
        return KeptBlock(kept, kind, turtle);
    }
  }
  StatementMemo* memo = nullptr;
  BlockStatements split = SplitBlock(body, &memo);
  // Records are kept with the list's split while the split is the one kept; a split kept anew
  // drops them.
  if (memo && memo->Splits().Set && memo->Splits().Statements.Line == split.Line)
    return KeptBlock(memo->Splits(), kind, turtle);
  // Not kept: held until the next call, named with its depth.
  unkeptBlock_ = BlockOf(std::move(split), ScopeName(kind, depth), std::string(turtle));
  return unkeptBlock_;
}

namespace {

types::LogoProcPtr NewProc(LogoDriver& driver, const std::string& name,
                           const std::vector<std::string>& args,
                           const std::vector<std::string>& lines) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = name;
  proc->Arguments = args;
  proc->RawDef = lines;
  proc->Turtle = driver.GetTurtle();
  proc->PVars = types::NewLogoVarTable();
  return proc;
}

// Files one complete bracket group as the procedure's next parsed line, with its labels.
void AddGroup(types::LogoProc& proc, std::vector<types::TokenListPtr> statements, int64_t lno,
              int64_t offset) {
  auto line = std::make_shared<types::LogoLine>();
  line->Statements = std::move(statements);
  for (size_t k = 0; k < line->Statements.size(); ++k) {
    const auto& st = line->Statements[k];
    if (types::Size(st) < 2 || !st->Content[0] || !st->Content[1]) continue;
    if (st->Content[0]->Content != "label") continue;
    std::string_view label = st->Content[1]->Content;
    if (label.starts_with('"')) label.remove_prefix(1);
    proc.Labels[types::LowerCase(label)] = types::LabelPos{lno, static_cast<int64_t>(k)};
  }
  proc.Lines.push_back(std::move(line));
  proc.LineOffs.push_back(offset);
}

void Finish(types::LogoProc& proc) {
  proc.ContainsOutput = proc.HasOutput();
  proc.TailOutputs = proc.ContainsOutput && proc.CanOutputInTail();
}

}  // namespace

void AddLexedWord(LexedWords& words, const types::Token& token) {
  std::string text = token.Content;
  if (token.Type == types::TokenType::COMMENT) text.erase(text.find_last_not_of(" \t\r") + 1);
  words.emplace_back(token.Type, std::move(text));
}

Result<types::LogoProcPtr> CreateProc(LogoDriver& driver, const std::string& name,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& lines, int64_t* errorLine,
                                      LexedWords* words, const std::atomic<bool>* stop,
                                      const std::vector<types::TokenListPtr>* lexed,
                                      bool checksum) {
  if (lexed && lexed->size() != lines.size()) lexed = nullptr;
  const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  auto proc = NewProc(driver, name, args, lines);
  // The buffer is the driver's; the caller's lines are set aside and come back on every way out.
  struct BufferAside {
    LogoDriver& d;
    std::vector<std::string> lines = std::move(d.CurrentBuffer);
    types::TokenListPtr stream = std::move(d.CurrentStream);
    ~BufferAside() {
      d.CurrentBuffer = std::move(lines);
      d.CurrentStream = std::move(stream);
    }
  } aside{driver};
  driver.CurrentBuffer = {};
  driver.CurrentStream = types::NewTokenList();
  // The last source line that completed a parsed line; blank lines complete none.
  int64_t lastGood = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto lno = static_cast<int64_t>(i);
    const size_t held = driver.CurrentStream->Content.size();
    if (stopped()) return std::unexpected(ErrHalt);
    // A line read when typed that holds a whole bracket group by itself, with nothing held before
    // it, is its own group: it goes straight to the split.
    if (const types::TokenListPtr typed = lexed ? (*lexed)[i] : nullptr;
        typed && held == 0 && CountBrackets(*typed).Balanced()) {
      if (words) words->reserve(words->size() + typed->Content.size());
      for (const auto& t : typed->Content) {
        if (!t) continue;
        t->SetOffset(0);
        if (words) AddLexedWord(*words, *t);
      }
      if (stopped()) return std::unexpected(ErrHalt);
      // Its folded tokens are made afresh: they are split as they are, not copied once more.
      std::vector<types::TokenListPtr> statements =
          driver.SplitMultiTaking(driver.CrunchLists(typed));
      if (statements.empty()) continue;
      AddGroup(*proc, std::move(statements), lno, lastGood + 1);
      lastGood = lno;
      continue;
    }
    auto [complete, error] =
        driver.BufferCommands({lines[i]}, true, stop, lexed ? (*lexed)[i] : types::TokenListPtr());
    if (error) {
      if (errorLine) *errorLine = lno;
      return std::unexpected(*error);
    }
    // The line's tokens are the ones the buffer took after those it held.
    if (words) {
      const auto& stream = driver.CurrentStream->Content;
      for (size_t k = held; k < stream.size(); ++k) {
        if (stream[k]) AddLexedWord(*words, *stream[k]);
      }
    }
    if (!complete) continue;
    if (stopped()) return std::unexpected(ErrHalt);
    auto [groupLines, statements] = driver.GetBufferedCommands();
    if (statements.empty()) continue;
    AddGroup(*proc, std::move(statements), lno, lastGood + 1);
    lastGood = lno;
  }
  if (stopped()) return std::unexpected(ErrHalt);
  Finish(*proc);
  if (types::Size(driver.CurrentStream) > 0) {
    const std::string near = driver.CurrentBuffer.empty() ? "" : driver.CurrentBuffer.front();
    if (errorLine) *errorLine = lastGood + 1;
    return Fail("proc '" + name + "' has unbalanced brackets, near: " + near);
  }
  if (checksum) proc->CalcCheckSum();
  return proc;
}

types::LogoProcPtr CreateProcFromGroup(LogoDriver& driver, const std::string& name,
                                       const std::vector<std::string>& lines,
                                       std::vector<types::TokenListPtr> statements) {
  auto proc = std::make_shared<types::LogoProc>();
  FillProcFromGroup(driver, *proc, name, lines, std::move(statements));
  return proc;
}

void FillProcFromGroup(LogoDriver& driver, types::LogoProc& proc, const std::string& name,
                       const std::vector<std::string>& lines,
                       std::vector<types::TokenListPtr> statements) {
  proc.Name = name;
  proc.RawDef = lines;
  proc.Turtle = driver.GetTurtle();
  proc.PVars = types::NewLogoVarTable();
  if (!statements.empty()) {
    AddGroup(proc, std::move(statements), static_cast<int64_t>(lines.size()) - 1, 0);
  }
  Finish(proc);
  proc.CalcCheckSum();
}

}  // namespace gq::logo
