/*
 * Gives concrete dialects their shared state and a default answer for the operations they leave
 * alone. A derived class fills the public tables and settings, and the virtual getters hand back
 * those same fields, the large tables by reference. Many defaults do nothing, report success or
 * return an empty value, so a caller cannot take success as a sign that work was done. The numeric
 * code maps do not follow table edits: GenerateNumericTokens has to run after commands, functions
 * or logical operators change.
 */
#pragma once
// Dialect: what every language dialect shares: names, title, limits, pacing settings, the command,
// function and namespaced-function tables, the user-code tables and their numeric codes, and bodies
// for the dialect operations a concrete dialect does not replace.
//
// No lock: a concrete dialect sets its values in its constructor and only reads them afterwards,
// so several threads may read one object at once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/interfaces/dialecter.h"
#include "core/interfaces/tables.h"
#include "core/types/name_list.h"

namespace gq::dialect {

using interfaces::Interpretable;

// User-defined code bodies by name.
class DynaMap {
 public:
  // Replaces the body already filed under the name. Names are kept exactly as given, with no case
  // folding, so callers must agree on one spelling.
  void Put(const std::string& name, interfaces::DynaCoderPtr body) {
    content_[name] = std::move(body);
  }
  interfaces::DynaCoderPtr Get(const std::string& name) const;
  // Looks at the key alone: a name filed with a null body still counts as present.
  bool ContainsKey(const std::string& name) const { return content_.contains(name); }
  // Removing a name that is not there does nothing.
  void Remove(const std::string& name) { content_.erase(name); }
  size_t Size() const { return content_.size(); }

 private:
  std::unordered_map<std::string, interfaces::DynaCoderPtr> content_;
};

// The code ranges of GenerateNumericTokens.
inline constexpr uint64_t kCommandCodeBase = 0x10000;
// The bases lie 0x400 apart, which leaves room for 1024 commands: the last one gets 0x103FF, just
// below the first function code.
inline constexpr uint64_t kFunctionCodeBase = 0x10400;
// Functions likewise have 1024 codes, 0x10400 to 0x107FF. Moving a base changes the codes of every
// name in its table, so anything that kept old codes would no longer match.
inline constexpr uint64_t kLogicalCodeBase = 0x10800;

// State is public so that a derived constructor can fill it directly. The setters are plain
// unlocked stores, so a call to one must not overlap with reads of the same field on another
// thread.
class Dialect : public interfaces::Dialecter {
 public:
  std::string CurrentNameSpace;
  types::NameList WatchVars;
  std::string VarPrefixes;
  DynaMap DynaFunctions;
  DynaMap DynaCommands;
  int64_t ArrayDimDefault = 10;
  int64_t MaxVariableLength = 0;
  int64_t IPS = 0;
  bool Trace = false;
  DynaMap UserCommands;
  int64_t ArrayDimMax = 65535;
  // Null until a dialect assigns it, so GetImpliedAssign can return null.
  interfaces::CommanderPtr ImpliedAssign;
  interfaces::FunctionList Functions;
  // Nested by namespace, then by function name: Geo.Area is reached through the geo entry and then
  // area.
  interfaces::NameSpaceFunctionList PlusFunctions;
  // The flat counterpart of PlusFunctions, keyed by the qualified name, such as Geo.Area. Both
  // tables must be kept in step when functions are added.
  interfaces::FunctionList ShadowPlusFunctions;
  std::string Title;
  std::string VarSuffixes;
  bool ReverseCase = false;
  bool UpperOnly = false;
  float Throttle = 0;
  interfaces::CommandList Commands;
  int64_t DefaultCost = 0;
  interfaces::CommanderPtr PlusHandler;
  // TokenMapping leads from name to code and MappingToken from code to name. They describe one
  // numbering, so an edit to one needs the matching edit in the other: if fd maps to 0x10001, then
  // 0x10001 maps to fd.
  std::unordered_map<std::string, uint64_t> TokenMapping;
  std::unordered_map<uint64_t, std::string> MappingToken;
  // Numbering goes by the sorted names and not by the values stored here: and and or may both map
  // to 1 and still get 0x10800 and 0x10801.
  std::unordered_map<std::string, int64_t> Logicals;
  bool fSkipMemParse = false;
  std::string ShortName;
  std::string LongName;
  bool SilentDefines = false;

  // Names sorted in byte order get consecutive codes: commands from 0x10000, functions from
  // 0x10400, logical operators from 0x10800. Both code tables are rebuilt from scratch.
  void GenerateNumericTokens();

  // The operations a dialect inherits, in slot order. GetDynamicFunctionDef and ThawVideoConfig
  // are left to the concrete dialect.
  void AddHiddenPlusFunction(const std::string& nameSpace, const std::string& name,
                             interfaces::FunctionerPtr fn) override;
  // Files the function in both tables: after adding Geo and Area it is found under geo in
  // PlusFunctions and as Geo.Area in ShadowPlusFunctions.
  void AddPlusFunction(const std::string& nameSpace, const std::string& name,
                       interfaces::FunctionerPtr fn) override;
  void Backspace(Interpretable&) override {}
  void BeforeRun(Interpretable&) override {}
  void CheckOptimize(int64_t, const std::string&, interfaces::AlgorithmPtr) override {}
  // Swaps in an empty map, which drops the dynamic commands in one step; DynaFunctions and
  // UserCommands keep their contents.
  void CleanDynaCommands() override { DynaCommands = DynaMap{}; }
  void CleanDynaCommandsByName(const interfaces::StringList& names) override;
  void ClearToBottom(Interpretable&) override {}
  // Returns the very program it was given, not a copy, so a later change through the result also
  // shows in the caller's program.
  interfaces::AlgorithmPtr Decolon(interfaces::AlgorithmPtr program, int64_t, int64_t,
                                   bool) override {
    return program;
  }
  void DefineProc(const std::string&, const interfaces::StringList&, const std::string&) override {}
  // The empty Status means success: a dialect that does not override this accepts the tokens
  // without running anything.
  Status ExecuteDirectCommand(const types::TokenList&, Interpretable&, interfaces::AlgorithmPtr,
                              types::CodeRef&) override {
    return {};
  }
  int64_t GetArrayDimDefault() override { return ArrayDimDefault; }
  int64_t GetArrayDimMax() override { return ArrayDimMax; }
  // Reports 0, as GetRows does, so code that divides by the width or wraps at it has to allow for
  // zero.
  int64_t GetColumns(Interpretable&) override { return 0; }
  // The reference is to the live table, valid as long as this object. A command added through it
  // has no numeric code until GenerateNumericTokens runs again.
  interfaces::CommandList& GetCommands() override { return Commands; }
  std::pair<int64_t, interfaces::TokenListPtr> GetCompletions(Interpretable&,
                                                              const runestring::RuneString&,
                                                              int64_t) override;
  int64_t GetCursorX(Interpretable&) override { return 0; }
  int64_t GetCursorY(Interpretable&) override { return 0; }
  int64_t GetDefaultCost() override { return DefaultCost; }
  interfaces::DynaCoderPtr GetDynaCommand(const std::string& name) override;
  interfaces::DynaCoderPtr GetDynaFunction(const std::string& name) override;
  interfaces::StringList GetDynamicCommandDef(const std::string&) override { return {}; }
  interfaces::StringList GetDynamicCommands() override { return {}; }
  interfaces::StringList GetDynamicFunctions() override { return {}; }
  interfaces::FunctionList& GetFunctions() override { return Functions; }
  int64_t GetIPS() override { return IPS; }
  interfaces::CommanderPtr GetImpliedAssign() override { return ImpliedAssign; }
  std::string GetLastCommand() override { return {}; }
  std::string GetLongName() override { return LongName; }
  int64_t GetMaxVariableLength() override { return MaxVariableLength; }
  std::vector<uint64_t> GetMemoryRepresentation(interfaces::AlgorithmPtr) override { return {}; }
  // Hands out the flat table, not PlusFunctions, so callers look up qualified names here and do
  // not walk namespaces.
  interfaces::FunctionList& GetPlusFunctions() override { return ShadowPlusFunctions; }
  interfaces::StringList GetPublicDynamicCommands() override { return {}; }
  std::pair<int64_t, int64_t> GetRealCursorPos(Interpretable& ent) override;
  std::array<int64_t, 6> GetRealWindow(Interpretable& ent) override;
  int64_t GetRows(Interpretable&) override { return 0; }
  std::string GetShortName() override { return ShortName; }
  bool GetSilentDefines() override { return SilentDefines; }
  std::string GetTitle() override { return Title; }
  types::NameList& GetWatchVars() override { return WatchVars; }
  interfaces::Bytes GetWorkspace(Interpretable&) override { return {}; }
  interfaces::StringList GetWorkspaceBody(bool, const std::string&) override { return {}; }
  void HandleException(Interpretable&, const Error&) override {}
  bool HasCBreak(Interpretable& ent) override;
  void HomeLeft(Interpretable&) override {}
  void Init() override {}
  void InitVDU(Interpretable&, bool) override {}
  void InitVarmap(Interpretable&, interfaces::VarManagerPtr) override {}
  bool IsUpperOnly() override { return UpperOnly; }
  Status Parse(Interpretable&, const std::string&) override { return {}; }
  // Ignores the words and returns an empty pointer. The signature carries no Status, so that
  // pointer is the only sign that no program was built.
  interfaces::AlgorithmPtr ParseMemoryRepresentation(const std::vector<uint64_t>&) override {
    return {};
  }
  // Succeeds with a null token inside, so a caller must check the Result first and then the
  // pointer it holds.
  Result<interfaces::TokenPtr> ParseTokensForResult(Interpretable&,
                                                    const types::TokenList&) override {
    return interfaces::TokenPtr{};
  }
  void PostThaw(Interpretable&) override {}
  void PreFreeze(Interpretable&) override {}
  Status ProcessDynamicCommand(Interpretable&, const std::string&) override { return {}; }
  void PutStr(Interpretable&, const std::string&) override {}
  void QueueCommand(const std::string&) override {}
  void RealPut(Interpretable&, int32_t) override {}
  void RemoveProc(const std::string&) override {}
  // As with Decolon, the same program comes back and the two numbers are ignored.
  interfaces::AlgorithmPtr Renumber(interfaces::AlgorithmPtr program, int64_t, int64_t) override {
    return program;
  }
  void Repos(Interpretable&) override {}
  void RestoreState() override {}
  void SaveState() override {}
  void SetCursorX(Interpretable&, int64_t) override {}
  void SetCursorY(Interpretable&, int64_t) override {}
  void SetRealCursorPos(Interpretable& ent, int64_t x, int64_t y) override;
  void SetSilentDefines(bool on) override { SilentDefines = on; }
  void SetSkipMemParse(bool on) override { fSkipMemParse = on; }
  void SetThrottle(float value) override { Throttle = value; }
  void SetTitle(const std::string& title) override { Title = title; }
  void SetTrace(bool on) override { Trace = on; }
  bool SkipMemParse() override { return fSkipMemParse; }
  types::TokenListArray SplitOnToken(const types::TokenList&, const types::Token&) override;
  void StartProc(const std::string&, const interfaces::StringList&, const std::string&) override {}
  // Accepts any text, so success here says nothing about the syntax unless the dialect overrides
  // it.
  Status SyntaxValid(const std::string&) override { return {}; }
  void TSOut(const std::string&) override {}
  // Gives a null pointer, not a list without tokens, so callers test it before reading the
  // content.
  interfaces::TokenListPtr Tokenize(const runestring::RuneString&) override { return {}; }
  void UpdateRuntimeState(Interpretable&) override {}
};

// A base object (the two operations left to a concrete dialect doing nothing) with empty tables,
// array dimensions 10 and 65535, IPS 0 and tracing off.
std::unique_ptr<Dialect> NewDialect();

}  // namespace gq::dialect
