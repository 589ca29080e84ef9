// The multi-line command buffer: lines are collected until every bracket kind balances.

#include <utility>
#include <vector>

#include "core/dialect/logo/exec/driver.h"

namespace gq::logo {

BracketDepths CountBrackets(const types::TokenList& tokens) {
  BracketDepths depths;
  for (const auto& t : tokens.Content) {
    if (!t) continue;
    const int64_t step = t->Type == types::TokenType::OBRACKET   ? 1
                         : t->Type == types::TokenType::CBRACKET ? -1
                                                                 : 0;
    if (step == 0) continue;
    const std::string& s = t->Content;
    if (s == "[" || s == "]") depths.Square += step;
    if (s == "(" || s == ")") depths.Paren += step;
    if (s == "{" || s == "}") depths.Curly += step;
    if (s == "-{" || s == "}-") depths.Runtime += step;
  }
  return depths;
}

std::pair<bool, std::optional<gq::Error>> LogoDriver::BufferCommands(
    const std::vector<std::string>& lines, bool ignorePartial, const std::atomic<bool>* stop,
    const types::TokenListPtr& lexed) {
  const int64_t before = static_cast<int64_t>(CurrentBuffer.size());
  CurrentBuffer.insert(CurrentBuffer.end(), lines.begin(), lines.end());
  // The brackets the stream leaves open: a list literal that goes on over lines keeps its words
  // as on one line.
  std::vector<bool> open;
  for (const auto& t : CurrentStream->Content) {
    if (t && t->Type == types::TokenType::OBRACKET) open.push_back(t->Content == "[");
    if (t && t->Type == types::TokenType::CBRACKET && !open.empty()) open.pop_back();
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lexing a line depends on the brackets open before it, and on nothing else.
    auto tokens = lexed && lines.size() == 1 && open.empty() ? Result<types::TokenListPtr>(lexed)
                                                             : ParseBuffered(lines[i], &open, stop);
    if (!tokens) return {true, tokens.error()};
    for (const auto& t : (*tokens)->Content) {
      t->SetOffset(before + static_cast<int64_t>(i));
      CurrentStream->Push(t);
    }
  }
  const BracketDepths depths = CountBrackets(*CurrentStream);
  const auto [square, paren, curly, runtime] = depths;
  const bool complete = depths.Balanced();
  const bool strict = !ignorePartial;
  const char* error = nullptr;
  if (strict && square > 0)
    error = "missing ]";
  else if (strict && paren > 0)
    error = "missing )";
  else if (strict && curly > 0)
    error = "missing }";
  else if (square < 0)
    error = "missing [";
  else if (paren < 0)
    error = "missing (";
  else if (curly < 0)
    error = "missing {";
  else if (runtime < 0)
    error = "missing -{";
  else if (strict && runtime > 0)
    error = "missing }-";
  if (error) return {complete, gq::Error{error}};
  return {complete, std::nullopt};
}

std::pair<std::vector<std::string>, std::vector<types::TokenListPtr>>
LogoDriver::GetBufferedCommands() {
  std::vector<std::string> lines = std::move(CurrentBuffer);
  CurrentBuffer = {};
  // The folded list is made of fresh tokens: once the stream is let go, it alone holds them
  // unless the lines' tokens came from elsewhere (a definition's lexed lines).
  types::TokenListPtr folded = CrunchLists(std::exchange(CurrentStream, types::NewTokenList()));
  auto statements = SplitMultiTaking(std::move(folded));
  return {std::move(lines), std::move(statements)};
}

bool LogoDriver::SplitWholeLine(const std::string& text, std::vector<std::string>& lines,
                                std::vector<types::TokenListPtr>& statements) {
  if (!CurrentBuffer.empty() || !CurrentStream->Content.empty()) return false;
  std::vector<bool> open;
  auto tokens = ParseBuffered(text, &open);
  if (!tokens || !CountBrackets(**tokens).Balanced()) return false;
  for (const auto& t : (*tokens)->Content) t->SetOffset(0);
  lines.assign(1, text);
  statements = SplitMultiTaking(CrunchListsTaking(std::move(*tokens)));
  return true;
}

}  // namespace gq::logo
