/*
 * Turns Logo source into LogoProc objects, either from a body that is already tokens, which
 * becomes a single line, or from raw source lines. Raw lines go one at a time through the driver's
 * own command buffer, so a statement may span several of them. That buffer is borrowed: its
 * earlier contents are put back before CreateProc returns, whether it succeeds or fails.
 */
#include "core/dialect/logo/proc_builder.h"

#include "core/dialect/logo/driver.h"
#include "core/types/lower_case.h"

namespace gq::logo {

bool StartsWithOutput(const types::TokenListPtr& statement) {
  if (types::Size(statement) == 0 || !statement->Content.front()) return false;
  const std::string word = types::LowerCase(statement->Content.front()->Content);
  return word == "output" || word == "op";
}

Result<types::LogoProcPtr> CreateBlock(LogoDriver& driver, const std::string& name,
                                       const types::TokenListPtr& body) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = name;
  auto line = std::make_shared<types::LogoLine>();
  line->Statements = driver.SplitMulti(body);
  for (const auto& s : line->Statements) proc->ContainsOutput |= StartsWithOutput(s);
  proc->Lines.push_back(std::move(line));
  proc->LineOffs.push_back(0);
  proc->Turtle = driver.GetTurtle();
  return proc;
}

Result<types::LogoProcPtr> CreateProc(LogoDriver& driver, const std::string& name,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& lines, int64_t* errorLine) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = name;
  proc->Arguments = args;
  proc->RawDef = lines;
  proc->Turtle = driver.GetTurtle();
  proc->PVars = types::NewLogoVarTable();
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
  // Moving from the members leaves them in no promised state, so both are set afresh before the
  // first line is buffered.
  driver.CurrentBuffer = {};
  driver.CurrentStream = types::NewTokenList();
  // The last source line that completed a parsed line; blank lines complete none.
  int64_t lastGood = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto lno = static_cast<int64_t>(i);
    auto [complete, error] = driver.BufferCommands({lines[i]}, true);
    if (error) {
      if (errorLine) *errorLine = lno;
      return std::unexpected(*error);
    }
    // An unfinished line stays pending in the driver, and the next source line continues it.
    if (!complete) continue;
    auto [groupLines, statements] = driver.GetBufferedCommands();
    if (statements.empty()) continue;
    auto line = std::make_shared<types::LogoLine>();
    line->Statements = std::move(statements);
    for (size_t k = 0; k < line->Statements.size(); ++k) {
      const auto& st = line->Statements[k];
      if (types::Size(st) < 2 || !st->Content[0] || !st->Content[1]) continue;
      if (st->Content[0]->Content != "label") continue;
      std::string_view label = st->Content[1]->Content;
      if (label.starts_with('"')) label.remove_prefix(1);
      // The position pairs the source line that completed the group with the statement's index in
      // it; a repeated label keeps its last position.
      proc->Labels[types::LowerCase(label)] = types::LabelPos{lno, static_cast<int64_t>(k)};
    }
    proc->Lines.push_back(std::move(line));
    proc->LineOffs.push_back(lastGood + 1);
    lastGood = lno;
  }
  proc->ContainsOutput = proc->HasOutput();
  // Tokens still pending after the last line mean a group never closed, so the error points just
  // past the last completed one.
  if (types::Size(driver.CurrentStream) > 0) {
    const std::string near = driver.CurrentBuffer.empty() ? "" : driver.CurrentBuffer.front();
    if (errorLine) *errorLine = lastGood + 1;
    return Fail("proc '" + name + "' has unbalanced brackets, near: " + near);
  }
  proc->CalcCheckSum();
  return proc;
}

}  // namespace gq::logo
