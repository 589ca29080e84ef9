/*
 * Answers questions about a procedure from its parsed lines and its source, and makes copies and
 * checksums of it. HasOutput and LocatePattern walk the parsed Lines, GetCode and the checksum use
 * Arguments and RawDef, and CanOutputInTail needs both views. The checksum works in two stages:
 * CalcCheckSum stores the joined source, and the first CheckSum turns it into a digest and drops
 * the text. sum_mu_ covers only that checksum state, so the other fields need guarding by the
 * caller.
 */
#include "core/types/logo_proc.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "utils/digest.h"

namespace gq::types {
namespace {

// The type is tested as well as the text, so a string or keyword token reading "output" does not
// count.
bool IsOutputWord(const TokenPtr& token) {
  if (!token || token->Type != TokenType::IDENTIFIER) return false;
  return EqualsFold(token->Content, "op") || EqualsFold(token->Content, "output");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool AsciiOnly(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) & 0x80; });
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the ASCII text holds the lower-case word in any letter case.
bool HoldsFoldedAscii(std::string_view text, std::string_view word) {
  // Adding to i, not subtracting from text.size(), keeps the unsigned arithmetic from wrapping
  // when the text is shorter than the word. The word must not be empty, as its first character is
  // read.
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (FoldAscii(text[i]) != word.front()) continue;
    size_t k = 1;
    while (k < word.size() && FoldAscii(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// out becomes LowerCase(text), in its own storage when the text is ASCII.
void LowerInto(std::string_view text, std::string& out) {
  // Looks for a non-ASCII byte before changing anything; one such byte sends the whole text to
  // LowerCase.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) & 0x80) {
      out = LowerCase(text);
      return;
    }
  }
  out.assign(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

// The line is new and each statement goes through the list Copy, so changing the new line's
// statement vector leaves the source alone.
LogoLinePtr Copy(const LogoLinePtr& line) {
  if (!line) return nullptr;
  auto out = std::make_shared<LogoLine>();
  out->Statements.reserve(line->Statements.size());
  for (const TokenListPtr& statement : line->Statements) out->Statements.push_back(Copy(statement));
  return out;
}

namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

CheckSum16 DigestOf(std::string_view joined) {
  const std::string hex = utils::MD5Hex(joined);
  CheckSum16 sum{};
  for (size_t i = 0; i < sum.size() && 2 * i + 1 < hex.size(); ++i) {
    // Two hex digits make one byte: "8c" gives 8 << 4 | 12, which is 0x8c.
    sum[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
  }
  return sum;
}

}  // namespace

CheckSum16 StringsChecksum(const std::vector<std::string>& lines) {
  return DigestOf(JoinLines(lines));
}

// Reading uses the flag up: a second call returns false until NewFlag is set again.
bool LogoProc::IsNew() {
  bool was = NewFlag;
  NewFlag = false;
  return was;
}

bool LogoProc::IsPreExisting() {
  bool was = PreExisting;
  PreExisting = false;
  return was;
}

void LogoProc::CalcCheckSum() {
  // JoinLines of Arguments followed by RawDef, joined in place.
  size_t size = 0;
  // Counts one separator per line, which is one more than needed, so the joins below do not
  // reallocate.
  for (const std::string& line : Arguments) size += line.size() + 1;
  for (const std::string& line : RawDef) size += line.size() + 1;
  std::string joined;
  joined.reserve(size);
  size_t count = 0;
  for (const auto* part : {&Arguments, &RawDef}) {
    for (const std::string& line : *part) {
      // count runs on across both parts, so a line feed also stands between the last argument and
      // the first body line: ":size" and "fd 1" join as ":size\nfd 1".
      if (count++ > 0) joined += '\n';
      joined += line;
    }
  }
  std::lock_guard lock(sum_mu_);
  // Storing the text fixes what the digest covers, so a later change to RawDef does not alter it
  // until the next CalcCheckSum.
  sum_source_ = std::move(joined);
  summed_ = true;
}

bool LogoProc::HasCheckSum() const {
  std::lock_guard lock(sum_mu_);
  return summed_;
}

CheckSum16 LogoProc::CheckSum() const {
  // The lock is held through the digest, so of several threads asking at once one does the work
  // and the rest find it done.
  std::lock_guard lock(sum_mu_);
  if (sum_source_) {
    sum_ = DigestOf(*sum_source_);
    sum_source_.reset();
  }
  return sum_;
}

void LogoProc::TakeCheckSum(const LogoProc& other) {
  if (&other == this) return;
  std::optional<std::string> source;
  CheckSum16 sum{};
  {
    // The other record's lock is released before this one's is taken, so two records taking from
    // each other cannot deadlock.
    std::lock_guard lock(other.sum_mu_);
    source = other.sum_source_;
    sum = other.sum_;
  }
  std::lock_guard lock(sum_mu_);
  sum_source_ = std::move(source);
  sum_ = sum;
  summed_ = true;
}

bool LogoProc::HasOutput() const {
  // Every depth counts: an output inside nested loop and condition lists ends the call with a
  // value just as one at top level does. The walk keeps its own stack, so a deeply nested body
  // costs no native stack, and visits a list shared by several places once.
  std::vector<const TokenList*> pending;
  // The lists met, in a short vector until there are many.
  constexpr size_t kFewLists = 32;
  std::vector<const TokenList*> few;
  std::unordered_set<const TokenList*> many;
  // Returns true the first time a list is seen. The first 32 are searched in the vector; the 33rd
  // moves them all into the set, which is used from then on.
  const auto firstMeeting = [&](const TokenList* list) {
    if (many.empty()) {
      if (std::find(few.begin(), few.end(), list) != few.end()) return false;
      if (few.size() < kFewLists) {
        few.push_back(list);
        return true;
      }
      many.insert(few.begin(), few.end());
    }
    return many.insert(list).second;
  };
  for (const LogoLinePtr& line : Lines) {
    if (!line) continue;
    for (const TokenListPtr& statement : line->Statements) {
      // The raw pointers stay valid because Lines keeps the lists alive; Lines must not change
      // during the walk.
      if (statement) pending.push_back(statement.get());
    }
  }
  while (!pending.empty()) {
    const TokenList* list = pending.back();
    pending.pop_back();
    for (const TokenPtr& token : list->Content) {
      if (IsOutputWord(token)) return true;
      if (token && token->List && firstMeeting(token->List.get()))
        pending.push_back(token->List.get());
    }
  }
  return false;
}

bool LogoProc::CanOutputInTail() const {
  // The order of the tests matters, since back() may only be called on a vector that has elements.
  if (Lines.empty() || !Lines.back() || Lines.back()->Statements.empty()) return false;
  const TokenListPtr& last = Lines.back()->Statements.back();
  if (!last || last->Content.empty() || !IsOutputWord(last->Content.front())) return false;
  std::string lower;
  // The search reads raw source, so a word inside a string or a longer word also counts:
  // "nonstopping" rules the procedure out. That errs towards refusing the tail call.
  for (const std::string& line : RawDef) {
    if (AsciiOnly(line)) {
      if (HoldsFoldedAscii(line, "stop") || HoldsFoldedAscii(line, "inherit")) return false;
      continue;
    }
    // lower is declared outside the loop so that its storage can serve again for the next line.
    LowerInto(line, lower);
    if (lower.find("stop") != std::string::npos || lower.find("inherit") != std::string::npos)
      return false;
  }
  return true;
}

// Name "square" with argument ":size" gives the head "TO square :size"; without arguments no blank
// follows the name.
std::vector<std::string> LogoProc::GetCode() const {
  std::string head = "TO " + Name;
  for (const std::string& argument : Arguments) head += " " + argument;
  std::vector<std::string> code;
  code.reserve(RawDef.size() + 2);
  code.push_back(std::move(head));
  code.insert(code.end(), RawDef.begin(), RawDef.end());
  code.emplace_back("END");
  return code;
}

std::optional<LabelPos> LogoProc::LocatePattern(const TokenListPtr& pattern) const {
  for (size_t l = 0; l < Lines.size(); ++l) {
    // An absent line is skipped but still counted, so the position returned indexes Lines
    // directly.
    if (!Lines[l]) continue;
    const auto& statements = Lines[l]->Statements;
    for (size_t s = 0; s < statements.size(); ++s) {
      if (Equals(statements[s], pattern)) {
        return LabelPos{static_cast<int64_t>(l), static_cast<int64_t>(s)};
      }
    }
  }
  return std::nullopt;
}

// Fields are taken over one by one because the mutex and the atomics rule out a plain copy. A new
// field has to be added here if copies should carry it.
LogoProcPtr Copy(const LogoProcPtr& proc) {
  if (!proc) return nullptr;
  auto out = std::make_shared<LogoProc>();
  out->l = proc->l;
  out->Name = proc->Name;
  out->Arguments = proc->Arguments;
  out->RawDef = proc->RawDef;
  out->TypedDef = proc->TypedDef;
  out->ContainsOutput = proc->ContainsOutput;
  out->TailOutputs = proc->TailOutputs;
  out->Buried = proc->Buried;
  out->Labels = proc->Labels;
  out->LineOffs = proc->LineOffs;
  // Takes over a pending source text too, so the copy can work out the digest later on its own.
  out->TakeCheckSum(*proc);
  out->SortOrder = proc->SortOrder;
  out->AllowSystem = proc->AllowSystem;
  out->Lines.reserve(proc->Lines.size());
  for (const LogoLinePtr& line : proc->Lines) out->Lines.push_back(Copy(line));
  return out;
}

}  // namespace gq::types
