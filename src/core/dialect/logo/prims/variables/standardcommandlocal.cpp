// local, global, private, share and inherit: the declarations that move a variable between its
// homes (the procedure scope's locals, the procedure's privates, the turtle's globals and the
// shared table), or point a name at a calling procedure's variable.

#include <algorithm>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::LogoVarTablePtr;
using types::TokenPtr;
using types::TokenType;

enum class VarDeclaration { Local, Private, Shared, Global, Inherit };

// The value the table holds under the name (following a pointer), or none.
TokenPtr VarValueIn(const LogoVarTablePtr& table, const std::string& name) {
  if (!table || !table->Exists(name)) return nullptr;
  auto got = table->Get(name);
  return got ? *got : nullptr;
}

// The value of the name in the table, which loses it; none when it did not hold it.
TokenPtr VarTakeFrom(const LogoVarTablePtr& table, const std::string& name, bool& found) {
  if (!table || !table->Exists(name)) return nullptr;
  found = true;
  TokenPtr value = VarValueIn(table, name);
  table->Erase(name);
  return value;
}

LogoVarTablePtr VarLocals(LogoDriver& d) {
  auto proc = GetProcScope(d);
  return proc && !proc->Virtual ? proc->Vars() : nullptr;
}

Status VarDeclareLocal(LogoDriver& d, const std::string& name) {
  if (HasLocal(d, name)) return {};
  TokenPtr value = VarValueIn(VarPrivates(d, false), name);
  if (!value) value = VarValueIn(VarGlobals(d), name);
  if (!value) value = VarValueIn(SharedVars(), name);
  SetProcScopedVar(d, name, value ? value : VarEmptyWord());
  return {};
}

Status VarDeclareGlobal(LogoDriver& d, const std::string& name) {
  if (HasGlobal(d, name)) return {};
  bool found = false;
  TokenPtr value = VarTakeFrom(VarLocals(d), name, found);
  if (!found) value = VarTakeFrom(VarPrivates(d, false), name, found);
  if (!found) value = VarValueIn(SharedVars(), name);
  SetVar(d, name, value ? value : VarEmptyWord(), true);
  return {};
}

Status VarDeclarePrivate(LogoDriver& d, const std::string& name) {
  bool found = false;
  TokenPtr value = VarTakeFrom(VarLocals(d), name, found);
  if (!found) value = VarValueIn(VarGlobals(d), name);
  if (!value) value = VarValueIn(SharedVars(), name);
  SetProcPrivateVar(d, name, value ? value : VarEmptyWord(), true);
  return {};
}

Status VarDeclareShared(LogoDriver& d, const std::string& name) {
  bool found = false;
  TokenPtr value;
  const auto takeLast = [&](const LogoVarTablePtr& table) {
    bool here = false;
    TokenPtr v = VarTakeFrom(table, name, here);
    if (here) {
      found = true;
      value = v;
    }
  };
  takeLast(VarGlobals(d));
  for (int64_t i = 0; i < StackSize(d); ++i) takeLast(StackOf(d)->Get(i)->Vars());
  takeLast(VarPrivates(d, false));
  if (found) {
    SetVarShared(d, name, value ? value : VarEmptyWord());
    return {};
  }
  // Only a name the shared table lacks gets the empty word; the check and the store are one step.
  return SharedVars()->Update(name, [](const TokenPtr& current) -> Result<TokenPtr> {
    return current ? TokenPtr{} : VarEmptyWord();
  });
}

// Whether a pointer stored in dest under the name would lead back to dest: dest is the target
// or on the target's own chain of pointers.
bool VarPointerLoops(const LogoVarTablePtr& dest, const LogoVarTablePtr& target,
                     const std::string& name) {
  std::vector<const types::LogoVarTable*> seen;
  for (LogoVarTablePtr t = target; t;) {
    if (t == dest) return true;
    if (std::find(seen.begin(), seen.end(), t.get()) != seen.end()) return true;
    seen.push_back(t.get());
    TokenPtr entry = t->Entry(name);
    if (!entry || entry->Type != TokenType::VARPOINTER) return false;
    t = entry->TableRef();
  }
  return false;
}

Status VarDeclareInherit(LogoDriver& d, const std::string& name) {
  LogoVarTablePtr target;
  for (int64_t i = StackSize(d) - 2; i >= 0 && !target; --i) {
    auto scope = StackOf(d)->Get(i);
    if (scope->Virtual) continue;
    if (scope->HoldsVar(name)) {
      target = scope->Vars();
    } else if (scope->ProcRef && types::Exists(scope->ProcRef->PVars, name)) {
      target = scope->ProcRef->PVars;
    }
  }
  if (!target) return Fail("no such container " + name);
  // The table the pointer is written to: inside a loop block the search can find the
  // procedure's own variable, and a pointer to its own table would replace the value by a
  // pointer that can never be followed.
  auto proc = GetProcScope(d);
  LogoVarTablePtr dest = proc && !proc->Virtual ? proc->VarsMade() : VarGlobals(d);
  if (VarPointerLoops(dest, target, name))
    return Fail("cannot inherit " + name + " from its own procedure");
  auto pointer = types::NewToken(TokenType::VARPOINTER, name);
  pointer->SetTableRef(target);
  SetProcScopedVar(d, name, pointer);
  return {};
}

class StandardCommandLOCAL : public LegacyCommand {
 public:
  explicit StandardCommandLOCAL(VarDeclaration kind) : kind_(kind) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() == 0 || !in.Content[0]) return Fail("NOT ENOUGH INPUTS");
    for (const auto& name : VarNames(in.Content[0])) {
      Status done;
      switch (kind_) {
        case VarDeclaration::Local:
          done = VarDeclareLocal(d, name);
          break;
        case VarDeclaration::Private:
          done = VarDeclarePrivate(d, name);
          break;
        case VarDeclaration::Shared:
          done = VarDeclareShared(d, name);
          break;
        case VarDeclaration::Global:
          done = VarDeclareGlobal(d, name);
          break;
        case VarDeclaration::Inherit:
          done = VarDeclareInherit(d, name);
          break;
      }
      if (!done) return std::unexpected(done.error());
    }
    return 0;
  }

 private:
  VarDeclaration kind_;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandLOCAL(const PrimitiveRow& row) {
  VarDeclaration kind = VarDeclaration::Local;
  if (row.HasFlag("Private")) kind = VarDeclaration::Private;
  if (row.HasFlag("Shared")) kind = VarDeclaration::Shared;
  if (row.HasFlag("Global")) kind = VarDeclaration::Global;
  if (row.HasFlag("Inherit")) kind = VarDeclaration::Inherit;
  return std::make_shared<StandardCommandLOCAL>(kind);
}

}  // namespace gq::logo
