#pragma once
// Command and CoreFunction: the base records that every command class and every function class
// of a dialect embeds, with the common operations of Commander and Functioner.
//
// A function object holds the state of the call in progress (Stack, ValueMap): it belongs to one
// driver and must not run two calls at once.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/interfaces/commander.h"
#include "core/interfaces/functioner.h"
#include "core/types/code_ref.h"
#include "core/types/token_type.h"

namespace gq::dialect {

using interfaces::Interpretable;

class Command : public interfaces::Commander {
 public:
  interfaces::Commander* Commander = nullptr;  // the command seen through the interface
  std::string Keyword;
  bool NoTokens = false;
  bool ImmediateMode = false;
  int64_t Cost = 0;
  bool UseStates = false;
  interfaces::DialecterPtr D;
  bool Track = false;

  void AfterRun(Interpretable&) override {}
  void BeforeRun(Interpretable&) override {}
  // Plain commands replace this; the base does nothing.
  Result<int64_t> Execute(interfaces::ProducablePtr, Interpretable&, const types::TokenList&,
                          interfaces::AlgorithmPtr, const types::CodeRef&) override {
    return 0;
  }
  int64_t GetCost() override { return Cost; }
  interfaces::DialecterPtr GetDialect() override { return D; }
  bool HasNoTokens() override { return NoTokens; }
  bool ImmediateModeOnly() override { return ImmediateMode; }
  bool IsStateBased() override { return UseStates; }
  bool IsTracked() override { return Track; }
  void SetD(interfaces::DialecterPtr dialect) override { D = std::move(dialect); }
  void SetTracked(bool on) override { Track = on; }
  Result<int64_t> StateDone(interfaces::ProducablePtr, Interpretable&, const types::TokenList&,
                            interfaces::AlgorithmPtr, const types::CodeRef&) override {
    return 0;
  }
  Result<int64_t> StateExec(interfaces::ProducablePtr, Interpretable&, const types::TokenList&,
                            interfaces::AlgorithmPtr, const types::CodeRef&) override {
    return 0;
  }
  Result<int64_t> StateInit(interfaces::ProducablePtr, Interpretable&, const types::TokenList&,
                            interfaces::AlgorithmPtr, const types::CodeRef&) override {
    return 0;
  }
  std::string Syntax() override { return {}; }

  // Sets ImmediateMode and returns the command.
  Command& IO() {
    ImmediateMode = true;
    return *this;
  }
};

// A named parameter and its default.
struct FunctionParamDef {
  std::string Name;
  interfaces::TokenPtr Default;
};

class CoreFunction : public interfaces::Functioner {
 public:
  interfaces::Functioner* Functioner = nullptr;  // the function seen through the interface
  std::weak_ptr<Interpretable> Interpreter;
  std::weak_ptr<Interpretable> Origin;  // Interpreter as it was at the last call
  std::string Name = "unknown";
  types::CodeRef Caller;
  types::CodeRef Return;
  bool Raw = false;
  bool Hidden = false;
  interfaces::VarManagerPtr Locals;
  interfaces::TokenListPtr Stack;
  int64_t MinParams = -1;  // -1: taken from the parameter-type list at the first validation
  int64_t MaxParams = -1;
  std::vector<std::string> NamedParams;
  std::vector<interfaces::TokenPtr> NamedDefaults;
  std::unordered_map<std::string, interfaces::TokenPtr> ValueMap;
  bool Query = false;
  std::string QueryVar;
  std::string NameSpace;
  bool EvalSingleParam = false;
  bool NoRedirect = false;
  bool AllowMoreParams = false;
  interfaces::DialecterPtr Dialect;

  // Stack becomes the given list when it holds a token, else a new empty open list.
  explicit CoreFunction(interfaces::TokenListPtr params = nullptr);

  // Stores the parameters and validates their number; a class's own FunctionExecute calls this
  // first and returns at once on an error.
  Status FunctionExecute(interfaces::TokenListPtr params) override;
  // The base's parameter-type list: one wildcard (NOP), whatever the class declares.
  std::vector<types::TokenType> FunctionParams() override { return {types::TokenType::NOP}; }
  interfaces::DialecterPtr GetDialect() override { return Dialect; }
  int64_t GetMaxParams() override { return MaxParams; }
  int64_t GetMinParams() override { return MinParams; }
  std::string GetName() override { return Name; }
  std::vector<types::Token> GetNamedDefaults() override;
  interfaces::StringList GetNamedParams() override { return NamedParams; }
  bool GetRaw() override { return Raw; }
  interfaces::TokenListPtr GetStack() override { return Stack; }
  bool IsHidden() override { return Hidden; }
  bool IsQuery() override { return Query; }
  interfaces::StringList Prototype() override { return {}; }
  void SetAllowMoreParams(bool on) override { AllowMoreParams = on; }
  void SetDialect(interfaces::DialecterPtr dialect) override { Dialect = std::move(dialect); }
  void SetEntity(std::weak_ptr<Interpretable> ent) override { Interpreter = std::move(ent); }
  void SetHidden(bool on) override { Hidden = on; }
  void SetNamedParamsValues(const types::TokenList& values) override;
  void SetQuery(bool on) override { Query = on; }
  std::string Syntax() override { return {}; }
  // Fails with the count messages; the fixed bounds are settled from the type list first.
  Result<bool> ValidateParams() override;

  void InitNamedParams(const std::vector<FunctionParamDef>& defs);

 private:
  // FunctionParams as read at the first validation; a class's list is fixed.
  std::vector<types::TokenType> paramKinds_;
  bool paramKindsKnown_ = false;
};

}  // namespace gq::dialect
