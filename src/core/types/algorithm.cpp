#include "core/types/algorithm.h"

#include <algorithm>

#include "core/types/token_list.h"
#include "utils/digest.h"

namespace gq::types {

namespace {

// Kinds that the listing separates from the text before them by one space.
bool SpacedInListing(TokenType type) {
  switch (type) {
    case TokenType::FUNCTION:
    case TokenType::CBRACKET:
    case TokenType::OBRACKET:
    case TokenType::NUMBER:
    case TokenType::VARIABLE:
    case TokenType::STRING:
    case TokenType::LOGIC:
    case TokenType::OPERATOR:
    case TokenType::KEYWORD:
    case TokenType::COMPARITOR:
    case TokenType::ASSIGNMENT:
      return true;
    default:
      return false;
  }
}

}  // namespace

int64_t IndexOf(const AlgorithmKeys& keys, int64_t value) {
  const auto it = std::find(keys.begin(), keys.end(), value);
  return it == keys.end() ? -1 : static_cast<int64_t>(it - keys.begin());
}

std::string StatementText(const Statement& statement) {
  std::string text;
  if (!statement.TokenList) return text;
  for (const TokenPtr& token : statement.TokenList->Content) {
    if (!token) continue;
    if (SpacedInListing(token->Type) && !text.empty() && text.back() != ' ') text.push_back(' ');
    text += token->AsString();
  }
  return text;
}

void Algorithm::Put(int64_t n, Line line) {
  std::lock_guard lock(mutex);
  C.insert_or_assign(n, std::move(line));
  Changed = true;
}

void Algorithm::Remove(int64_t n) {
  std::lock_guard lock(mutex);
  C.erase(n);
  Changed = true;
}

std::pair<Line, bool> Algorithm::Get(int64_t n) const {
  std::lock_guard lock(mutex);
  const auto it = C.find(n);
  if (it == C.end()) return {Line{}, false};
  return {it->second, true};
}

bool Algorithm::ContainsKey(int64_t n) const {
  std::lock_guard lock(mutex);
  return C.contains(n);
}

int64_t Algorithm::Size() const {
  std::lock_guard lock(mutex);
  return static_cast<int64_t>(C.size());
}

const AlgorithmKeys& Algorithm::SortedKeysLocked() {
  if (Changed) {
    keys.clear();
    keys.reserve(C.size());
    for (const auto& entry : C) keys.push_back(entry.first);  // the map iterates in order
    Changed = false;
  }
  return keys;
}

AlgorithmKeys Algorithm::GetSortedKeys() {
  std::lock_guard lock(mutex);
  return SortedKeysLocked();
}

int64_t Algorithm::GetLowIndex() {
  std::lock_guard lock(mutex);
  Changed = true;
  const AlgorithmKeys& sorted = SortedKeysLocked();
  return sorted.empty() ? -1 : sorted.front();
}

int64_t Algorithm::GetHighIndex() {
  std::lock_guard lock(mutex);
  Changed = true;
  const AlgorithmKeys& sorted = SortedKeysLocked();
  return sorted.empty() ? -1 : sorted.back();
}

int64_t Algorithm::NextAfter(int64_t n) {
  std::lock_guard lock(mutex);
  const AlgorithmKeys& sorted = SortedKeysLocked();
  const auto it = std::upper_bound(sorted.begin(), sorted.end(), n);
  return it == sorted.end() ? -1 : *it;
}

int64_t Algorithm::PrevAfter(int64_t n) {
  std::lock_guard lock(mutex);
  const AlgorithmKeys& sorted = SortedKeysLocked();
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), n);
  return it == sorted.begin() ? -1 : *std::prev(it);
}

std::string Algorithm::String() {
  std::lock_guard lock(mutex);
  const AlgorithmKeys& sorted = SortedKeysLocked();
  std::string out;
  if (sorted.empty() || sorted.front() < 0) return out;
  for (int64_t n : sorted) {
    out += std::to_string(n);
    out += "  ";
    bool first = true;
    for (const Statement& statement : C.at(n)) {
      if (!first) out += " : ";
      first = false;
      out += StatementText(statement);
    }
    out += "\r\n";
  }
  return out;
}

std::string Algorithm::Checksum() { return utils::MD5Hex(String()); }

}  // namespace gq::types
