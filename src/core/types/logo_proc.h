#pragma once
// LogoProc: a user-defined Logo procedure (TO ... END) with its source, parsed lines and labels.
//
// Records are shared by reference and nothing here locks; the procedure store guards its tables.
// A record is handed to another turtle or thread as a Copy: the copy's parsed lines are its own,
// everything else it takes over is held by value. Trace and Step are atomic because the trace
// commands set them while executors on other threads read them.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/types/token.h"

namespace gq::types {

// The grammar lexer that parsed a procedure. Procedure records only keep a reference to it.
class GrammarLexer {
 public:
  virtual ~GrammarLexer() = default;
};

struct LabelPos {
  int64_t Line = 0;  // index into LogoProc::Lines
  int64_t Stmt = 0;  // index of the statement in that line

  bool operator==(const LabelPos&) const = default;
};

// One parsed procedure line: the statements completed by a group of source lines.
struct LogoLine {
  std::vector<TokenListPtr> Statements;
};
using LogoLinePtr = std::shared_ptr<LogoLine>;

// A new line whose statements are list copies of the source's; an absent line gives absent.
LogoLinePtr Copy(const LogoLinePtr& line);

using CheckSum16 = std::array<uint8_t, 16>;

// The MD5 digest of the lines joined with a line feed between them (none after the last).
CheckSum16 StringsChecksum(const std::vector<std::string>& lines);

class LogoProc;
using LogoProcPtr = std::shared_ptr<LogoProc>;

class LogoProc {
 public:
  std::shared_ptr<GrammarLexer> l;
  std::string Name;  // as written in the definition
  std::vector<std::string> Arguments;
  std::vector<std::string> RawDef;  // body source lines without TO and END
  // The body as it was typed, when tidying replaced RawDef; empty otherwise. A parse of the record
  // anew reads it, so that LineOffs keeps counting the lines the user wrote.
  std::vector<std::string> TypedDef;
  std::vector<LogoLinePtr> Lines;
  // Per parsed line, the index in RawDef of its first source line.
  std::vector<int64_t> LineOffs;
  bool ContainsOutput = false;
  // A call of the procedure that is all the input of its own output may take its caller's place
  // (see CanOutputInTail).
  bool TailOutputs = false;
  bool Buried = false;
  int64_t SortOrder = 0;
  std::unordered_map<std::string, LabelPos> Labels;  // by lower-cased label name
  std::atomic<bool> Trace{false};
  std::atomic<bool> Step{false};
  std::shared_ptr<LogoVarTable> PVars;  // private variables
  std::string Turtle;                   // identifier of the owning turtle
  bool NewFlag = false;
  bool PreExisting = false;
  bool AllowSystem = false;
  // A block record that the scopes of one list share at every depth: its name ends in "." and
  // a scope shows it with the scope's place on the stack appended.
  bool ShownByDepth = false;

  LogoProc() = default;
  LogoProc(const LogoProc&) = delete;
  LogoProc& operator=(const LogoProc&) = delete;

  // Each returns the flag and clears it.
  bool IsNew();
  bool IsPreExisting();
  void SetTrace(bool on) { Trace = on; }
  bool IsTraced() const { return Trace; }
  // The checksum becomes StringsChecksum of Arguments followed by RawDef as they are now. The
  // digest itself is worked out when CheckSum first asks for it.
  void CalcCheckSum();
  // The checksum of the last CalcCheckSum (or the one taken over); zero before any.
  CheckSum16 CheckSum() const;
  // Whether CalcCheckSum or TakeCheckSum gave the record its checksum, zero as it may be.
  bool HasCheckSum() const;
  // The record's checksum becomes the other's, digested or not.
  void TakeCheckSum(const LogoProc& other);
  // Whether a statement holds an IDENTIFIER "op" or "output" (any case) at its top level or as a
  // direct item of one of its LIST tokens.
  bool HasOutput() const;
  // Whether the last statement of the last line starts with "op" or "output" and no source line
  // holds "stop" or "inherit" (any case, within any word): every way out of the body then gives a
  // value, and the body reads no variable of its caller by name.
  bool CanOutputInTail() const;
  // "TO name params...", the RawDef lines, "END".
  std::vector<std::string> GetCode() const;
  // The first statement, by line then statement, equal to the pattern by the list Equals.
  std::optional<LabelPos> LocatePattern(const TokenListPtr& pattern) const;

 private:
  mutable std::mutex sum_mu_;
  // The joined lines awaiting their digest, then nothing once sum_ holds it.
  mutable std::optional<std::string> sum_source_;
  mutable CheckSum16 sum_{};
  bool summed_ = false;
};

// A new record taking over the lexer, name, arguments, source, output and burial flags, labels,
// offsets, checksum, sort order and AllowSystem, with Lines copied deeply. It starts untraced,
// unstepped, without private variables, owner or load flags. An absent record gives absent.
LogoProcPtr Copy(const LogoProcPtr& proc);

}  // namespace gq::types
