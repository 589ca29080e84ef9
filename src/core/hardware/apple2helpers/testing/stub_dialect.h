/*
 * Supplies a do-nothing base for dialect tests, with each operation answering from its own body
 * and no state behind it. A setter has no effect on the matching getter, so a title or cursor
 * column put in is not read back. Operations that return a value give its default, and those that
 * return a reference go through the throwing helper, as there is no object here to refer to. A
 * test overrides the operations its path depends on and leaves the rest as they are.
 */
#pragma once
// Test support: a dialect whose operations answer zero, false or empty and do nothing, for tests
// that need a concrete one and give behaviour to a few operations only. Operations that hand out
// a reference throw gq::Abort. Tests derive from it and override what they use.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/inert.h"
#include "core/interfaces/tables.h"
#include "core/types/token_list_array.h"
#include "runestring/runestring.h"

namespace gq::apple2helpers::testsupport {

using namespace gq::interfaces;  // NOLINT: the stub spells the interface's own names

// Marked noreturn so that a function returning a reference can end in this call without a return
// statement. The name goes into the message, as in "stub: GetCommands", which tells a failing test
// which override it lacks.
[[noreturn]] inline void Unused(const char* name) { throw gq::Abort(std::string("stub: ") + name); }

class StubDialecter : public InertDialecter {
 public:
  void AddHiddenPlusFunction(const std::string&, const std::string&, FunctionerPtr) override {}
  void AddPlusFunction(const std::string&, const std::string&, FunctionerPtr) override {}
  void Backspace(Interpretable&) override {}
  void CheckOptimize(int64_t, const std::string&, AlgorithmPtr) override {}
  void CleanDynaCommands() override {}
  void CleanDynaCommandsByName(const StringList&) override {}
  void ClearToBottom(Interpretable&) override {}
  // Answers an empty pointer, not the algorithm passed in, so a test that goes on with the result
  // has to override this. Renumber does the same.
  AlgorithmPtr Decolon(AlgorithmPtr, int64_t, int64_t, bool) override { return {}; }
  void DefineProc(const std::string&, const StringList&, const std::string&) override {}
  Status ExecuteDirectCommand(const types::TokenList&, Interpretable&, AlgorithmPtr,
                              types::CodeRef&) override {
    // An empty Status means success. The code reference is left untouched, so the caller finds the
    // position it passed in.
    return {};
  }
  int64_t GetArrayDimDefault() override { return {}; }
  int64_t GetArrayDimMax() override { return {}; }
  // Zero columns, and GetRows likewise gives zero rows. A test whose code divides by the width or
  // the height must override them.
  int64_t GetColumns(Interpretable&) override { return {}; }
  // A default answer would need a real list that outlives the call, and the stub owns none, so
  // this throws.
  CommandList& GetCommands() override { Unused("GetCommands"); }
  std::pair<int64_t, TokenListPtr> GetCompletions(Interpretable&, const runestring::RuneString&,
                                                  int64_t) override {
    // Position 0 with an empty list pointer, so a caller must test the pointer before it walks the
    // completions.
    return {};
  }
  int64_t GetCursorX(Interpretable&) override { return {}; }
  int64_t GetCursorY(Interpretable&) override { return {}; }
  int64_t GetDefaultCost() override { return {}; }
  DynaCoderPtr GetDynaCommand(const std::string&) override { return {}; }
  DynaCoderPtr GetDynaFunction(const std::string&) override { return {}; }
  StringList GetDynamicCommandDef(const std::string&) override { return {}; }
  StringList GetDynamicCommands() override { return {}; }
  StringList GetDynamicFunctionDef(const std::string&) override { return {}; }
  StringList GetDynamicFunctions() override { return {}; }
  FunctionList& GetFunctions() override { Unused("GetFunctions"); }
  int64_t GetIPS() override { return {}; }
  CommanderPtr GetImpliedAssign() override { return {}; }
  std::string GetLastCommand() override { return {}; }
  std::string GetLongName() override { return {}; }
  int64_t GetMaxVariableLength() override { return {}; }
  std::vector<uint64_t> GetMemoryRepresentation(AlgorithmPtr) override { return {}; }
  FunctionList& GetPlusFunctions() override { Unused("GetPlusFunctions"); }
  StringList GetPublicDynamicCommands() override { return {}; }
  std::pair<int64_t, int64_t> GetRealCursorPos(Interpretable&) override { return {}; }
  // Six zeros, the two scale factors at the end included, where a real window has scales of at
  // least 1.
  std::array<int64_t, 6> GetRealWindow(Interpretable&) override { return {}; }
  int64_t GetRows(Interpretable&) override { return {}; }
  std::string GetShortName() override { return {}; }
  bool GetSilentDefines() override { return {}; }
  std::string GetTitle() override { return {}; }
  types::NameList& GetWatchVars() override { Unused("GetWatchVars"); }
  Bytes GetWorkspace(Interpretable&) override { return {}; }
  StringList GetWorkspaceBody(bool, const std::string&) override { return {}; }
  void HomeLeft(Interpretable&) override {}
  void Init() override {}
  void InitVDU(Interpretable&, bool) override {}
  bool IsUpperOnly() override { return {}; }
  // Reports success without looking at the text or running anything, so a passing result says
  // nothing about the source given.
  Status Parse(Interpretable&, const std::string&) override { return {}; }
  AlgorithmPtr ParseMemoryRepresentation(const std::vector<uint64_t>&) override { return {}; }
  Result<TokenPtr> ParseTokensForResult(Interpretable&, const types::TokenList&) override {
    return {};
  }
  void PostThaw(Interpretable&) override {}
  void PreFreeze(Interpretable&) override {}
  void PutStr(Interpretable&, const std::string&) override {}
  void QueueCommand(const std::string&) override {}
  void RealPut(Interpretable&, int32_t) override {}
  void RemoveProc(const std::string&) override {}
  AlgorithmPtr Renumber(AlgorithmPtr, int64_t, int64_t) override { return {}; }
  void Repos(Interpretable&) override {}
  void RestoreState() override {}
  void SaveState() override {}
  void SetCursorX(Interpretable&, int64_t) override {}
  void SetCursorY(Interpretable&, int64_t) override {}
  void SetRealCursorPos(Interpretable&, int64_t, int64_t) override {}
  void SetSilentDefines(bool) override {}
  void SetSkipMemParse(bool) override {}
  void SetThrottle(float) override {}
  void SetTitle(const std::string&) override {}
  void SetTrace(bool) override {}
  // Stays false even after SetSkipMemParse(true), as that setter stores nothing.
  bool SkipMemParse() override { return {}; }
  types::TokenListArray SplitOnToken(const types::TokenList&, const types::Token&) override {
    return {};
  }
  void StartProc(const std::string&, const StringList&, const std::string&) override {}
  // Accepts any text. A test for rejected syntax needs an override that returns a failure.
  Status SyntaxValid(const std::string&) override { return {}; }
  void TSOut(const std::string&) override {}
  void ThawVideoConfig(Interpretable&) override {}
  TokenListPtr Tokenize(const runestring::RuneString&) override { return {}; }
  void UpdateRuntimeState(Interpretable&) override {}
};

}  // namespace gq::apple2helpers::testsupport
