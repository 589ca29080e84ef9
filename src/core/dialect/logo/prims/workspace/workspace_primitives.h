#pragma once
// The workspace primitives: listing and printing (po, pon, pops, pots, pofile, the list...
// family, editname, clearhistory), erasing and burying, saving source files (export, saveproc,
// saveturtle), and the procedure and name functions (primitivep, procp, procs, text, names).
// Each class has its source file named after it; the plain handlers (copydef, assemble,
// eraselocal, eraseprivate, eval, runprimitive, run, gofrom) live in
// workspace_bindings.cpp. Every printed line ends with CR LF.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"

namespace gq::logo {

class PrimitiveBindings;

// A command class of this family: the Logo driver's Execute with its evaluated inputs.
class WorkspaceCommand : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  std::string Syntax() override { return "TEXT"; }
};

class StandardCommandPO : public WorkspaceCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandPON : public WorkspaceCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandPOPS : public WorkspaceCommand {
 public:
  bool vars = false, procs = false;
  StandardCommandPOPS(bool v, bool p) : vars(v), procs(p) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandPOTS : public WorkspaceCommand {
 public:
  bool needproc = false;
  explicit StandardCommandPOTS(bool need) : needproc(need) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandPOFILE : public WorkspaceCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandLISTVARS : public WorkspaceCommand {
 public:
  std::string Mode;
  explicit StandardCommandLISTVARS(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandEDITNAME : public WorkspaceCommand {
 public:
  bool Multi = false;
  explicit StandardCommandEDITNAME(bool multi) : Multi(multi) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandCLEARHISTORY : public WorkspaceCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};

class StandardCommandERASE : public WorkspaceCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandERASENAME : public WorkspaceCommand {
 public:
  bool Shared = false, All = false;
  StandardCommandERASENAME(bool shared, bool all) : Shared(shared), All(all) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
// bury and unbury.
class StandardCommandBURY : public WorkspaceCommand {
 public:
  bool Bury = true;
  explicit StandardCommandBURY(bool bury = true) : Bury(bury) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandUNBURY : public StandardCommandBURY {
 public:
  StandardCommandUNBURY() : StandardCommandBURY(false) {}
};
class StandardCommandBURYALL : public WorkspaceCommand {
 public:
  bool Bury = true;
  explicit StandardCommandBURYALL(bool bury = true) : Bury(bury) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandUNBURYALL : public StandardCommandBURYALL {
 public:
  StandardCommandUNBURYALL() : StandardCommandBURYALL(false) {}
};
class StandardCommandBURYNAME : public WorkspaceCommand {
 public:
  bool Bury = true;
  explicit StandardCommandBURYNAME(bool bury = true) : Bury(bury) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
class StandardCommandUNBURYNAME : public StandardCommandBURYNAME {
 public:
  StandardCommandUNBURYNAME() : StandardCommandBURYNAME(false) {}
};

// export (Mode ""), saveproc ("to"), saveturtle ("turtle").
class StandardCommandSAVE : public WorkspaceCommand {
 public:
  std::string Mode;
  explicit StandardCommandSAVE(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};

// createuser, selectuser, clearuser by Mode ("create", "select", "clear").
class StandardCommandUSERSELECT : public WorkspaceCommand {
 public:
  std::string Mode;
  explicit StandardCommandUSERSELECT(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
// load: a ".lgo" file or a gyrodeck folder into the workspace.
class StandardCommandLOAD : public WorkspaceCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};

// The gyrodeck verbs by Mode: save, undo, redo, title, description, creators, import, delete,
// cover, snapshot, transcript, notranscript.
class StandardCommandWORKSPACES : public WorkspaceCommand {
 public:
  std::string Mode;
  explicit StandardCommandWORKSPACES(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};
// The space commands by Mode: define, delete, select, list, clear.
class StandardCommandSPACES : public WorkspaceCommand {
 public:
  std::string Mode;
  explicit StandardCommandSPACES(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override;
};

// A function class of this family: one result pushed on the stack.
class WorkspaceFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  WorkspaceFunction(std::string name, int64_t params);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
  std::string Syntax() override { return Name; }

 protected:
  // The input (none when missing) to the result.
  virtual Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) = 0;
};

class StandardFunctionPRIMITIVEP : public WorkspaceFunction {
 public:
  StandardFunctionPRIMITIVEP() : WorkspaceFunction("PRIMITIVEP", 1) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};
class StandardFunctionPROCP : public WorkspaceFunction {
 public:
  StandardFunctionPROCP() : WorkspaceFunction("PROCP", 1) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};
class StandardFunctionPROCS : public WorkspaceFunction {
 public:
  StandardFunctionPROCS() : WorkspaceFunction("PROCS", 0) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};
class StandardFunctionPROCTEXT : public WorkspaceFunction {
 public:
  StandardFunctionPROCTEXT() : WorkspaceFunction("TEXT", 1) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};
// names ("vars"), tables, shares, overlays.
class StandardFunctionVARS : public WorkspaceFunction {
 public:
  std::string Mode;
  explicit StandardFunctionVARS(std::string mode)
      : WorkspaceFunction("NAMES", 0), Mode(std::move(mode)) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};

class StandardFunctionSPACES : public WorkspaceFunction {
 public:
  StandardFunctionSPACES() : WorkspaceFunction("SPACES", 0) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};
// user ("current"), userp ("isuser"), users ("list").
class StandardFunctionUSERSELECT : public WorkspaceFunction {
 public:
  std::string Mode;
  explicit StandardFunctionUSERSELECT(std::string mode)
      : WorkspaceFunction("USER", mode == "isuser" ? 1 : 0), Mode(std::move(mode)) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const types::TokenPtr& input) override;
};

// Binds the classes above to their rows and the plain handlers to theirs.
void BindWorkspacePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
