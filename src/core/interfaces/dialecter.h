#pragma once
// Dialecter: a language plugged into the interpreter. The interpreter hands it typed lines, asks
// it to evaluate token lists and lets it own the text-screen conventions of the language. The
// interpreter passes itself as the Interpretable argument.
//
// Operations are in slot order; every implementation keeps it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"
#include "core/interfaces/text_pieces.h"

namespace gq::interfaces {

class Dialecter {
 public:
  virtual ~Dialecter() = default;

  // Registers the function as AddPlusFunction does, marking it hidden first.
  virtual void AddHiddenPlusFunction(const std::string& nameSpace, const std::string& name,
                                     FunctionerPtr fn) = 0;
  // Registers the function under the lower-cased name in the name space's table (made when
  // absent) and under nameSpace + "." + name, unchanged, in the flat shadow table.
  virtual void AddPlusFunction(const std::string& nameSpace, const std::string& name,
                               FunctionerPtr fn) = 0;
  virtual void Backspace(Interpretable& ent) = 0;
  virtual void BeforeRun(Interpretable& ent) = 0;
  virtual void CheckOptimize(int64_t line, const std::string& text, AlgorithmPtr program) = 0;
  virtual void CleanDynaCommands() = 0;
  // Names are folded to lower case.
  virtual void CleanDynaCommandsByName(const StringList& names) = 0;
  virtual void ClearToBottom(Interpretable& ent) = 0;
  // Rewrites the program so that no line holds more than one statement.
  virtual AlgorithmPtr Decolon(AlgorithmPtr program, int64_t start, int64_t increment,
                               bool flag) = 0;
  virtual void DefineProc(const std::string& name, const StringList& params,
                          const std::string& code) = 0;
  virtual Status ExecuteDirectCommand(const types::TokenList& tokens, Interpretable& ent,
                                      AlgorithmPtr scope, types::CodeRef& lpc) = 0;
  virtual int64_t GetArrayDimDefault() = 0;
  virtual int64_t GetArrayDimMax() = 0;
  virtual int64_t GetColumns(Interpretable& ent) = 0;
  virtual CommandList& GetCommands() = 0;
  // The start position of the word at the cursor and the completion candidates.
  virtual std::pair<int64_t, TokenListPtr> GetCompletions(Interpretable& ent,
                                                          const runestring::RuneString& line,
                                                          int64_t cursor) = 0;
  virtual int64_t GetCursorX(Interpretable& ent) = 0;
  virtual int64_t GetCursorY(Interpretable& ent) = 0;
  virtual int64_t GetDefaultCost() = 0;
  virtual DynaCoderPtr GetDynaCommand(const std::string& name) = 0;
  virtual DynaCoderPtr GetDynaFunction(const std::string& name) = 0;
  virtual StringList GetDynamicCommandDef(const std::string& name) = 0;
  virtual StringList GetDynamicCommands() = 0;
  virtual StringList GetDynamicFunctionDef(const std::string& name) = 0;
  virtual StringList GetDynamicFunctions() = 0;
  virtual FunctionList& GetFunctions() = 0;
  // Milliseconds the interpreter holds back between statements; -1 for no pacing.
  virtual int64_t GetIPS() = 0;
  virtual CommanderPtr GetImpliedAssign() = 0;
  virtual std::string GetLastCommand() = 0;
  virtual std::string GetLongName() = 0;
  virtual int64_t GetMaxVariableLength() = 0;
  virtual std::vector<uint64_t> GetMemoryRepresentation(AlgorithmPtr program) = 0;
  // The flat table keyed by name space, "." and name.
  virtual FunctionList& GetPlusFunctions() = 0;
  virtual StringList GetPublicDynamicCommands() = 0;
  virtual std::pair<int64_t, int64_t> GetRealCursorPos(Interpretable& ent) = 0;
  virtual std::array<int64_t, 6> GetRealWindow(Interpretable& ent) = 0;
  virtual int64_t GetRows(Interpretable& ent) = 0;
  virtual std::string GetShortName() = 0;
  virtual bool GetSilentDefines() = 0;
  virtual std::string GetTitle() = 0;
  virtual types::NameList& GetWatchVars() = 0;
  virtual Bytes GetWorkspace(Interpretable& ent) = 0;
  virtual StringList GetWorkspaceBody(bool includeVars, const std::string& filter) = 0;
  virtual void HandleException(Interpretable& ent, const Error& error) = 0;
  virtual bool HasCBreak(Interpretable& ent) = 0;
  virtual void HomeLeft(Interpretable& ent) = 0;
  virtual void Init() = 0;
  virtual void InitVDU(Interpretable& ent, bool promptOnly) = 0;
  virtual void InitVarmap(Interpretable& ent, VarManagerPtr store) = 0;
  virtual bool IsUpperOnly() = 0;
  virtual Status Parse(Interpretable& ent, const std::string& line) = 0;
  virtual AlgorithmPtr ParseMemoryRepresentation(const std::vector<uint64_t>& words) = 0;
  virtual Result<TokenPtr> ParseTokensForResult(Interpretable& ent,
                                                const types::TokenList& tokens) = 0;
  virtual void PostThaw(Interpretable& ent) = 0;
  virtual void PreFreeze(Interpretable& ent) = 0;
  virtual Status ProcessDynamicCommand(Interpretable& ent, const std::string& command) = 0;
  virtual void PutStr(Interpretable& ent, const std::string& text) = 0;
  // The text as PutStr of each of its pieces gives it (Interpretable::PutPieces).
  virtual void PutPieces(Interpretable& ent, const std::string& text,
                         std::span<const uint32_t> ends) {
    ForEachPiece(text, ends, [&](std::string_view piece) { PutStr(ent, std::string(piece)); });
  }
  virtual void QueueCommand(const std::string& command) = 0;
  virtual void RealPut(Interpretable& ent, int32_t ch) = 0;
  virtual void RemoveProc(const std::string& name) = 0;
  virtual AlgorithmPtr Renumber(AlgorithmPtr program, int64_t start, int64_t increment) = 0;
  virtual void Repos(Interpretable& ent) = 0;
  virtual void RestoreState() = 0;
  virtual void SaveState() = 0;
  virtual void SetCursorX(Interpretable& ent, int64_t x) = 0;
  virtual void SetCursorY(Interpretable& ent, int64_t y) = 0;
  virtual void SetRealCursorPos(Interpretable& ent, int64_t x, int64_t y) = 0;
  virtual void SetSilentDefines(bool on) = 0;
  virtual void SetSkipMemParse(bool on) = 0;
  virtual void SetThrottle(float value) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetTrace(bool on) = 0;
  virtual bool SkipMemParse() = 0;
  virtual types::TokenListArray SplitOnToken(const types::TokenList& tokens,
                                             const types::Token& separator) = 0;
  virtual void StartProc(const std::string& name, const StringList& params,
                         const std::string& code) = 0;
  virtual Status SyntaxValid(const std::string& text) = 0;
  virtual void TSOut(const std::string& text) = 0;
  virtual void ThawVideoConfig(Interpretable& ent) = 0;
  virtual TokenListPtr Tokenize(const runestring::RuneString& line) = 0;
  virtual void UpdateRuntimeState(Interpretable& ent) = 0;
};

}  // namespace gq::interfaces
