// Surnames, the namespaces of a turtle's globals: setsurname, set, setvar, get and surname.

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/variables/variable_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// One class serves three commands, told apart by the text in Mode: "setvar" writes into a named
// surname, "setvarturtle" writes into a named turtle's globals, and any other text selects the
// current surname. Only that last path changes which surname is current.
class StandardCommandSURNAME : public LegacyCommand {
 public:
  explicit StandardCommandSURNAME(std::string mode) : Mode(std::move(mode)) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (Mode == "setvar") {
      if (in.Size() != 3 || !in.Content[0] || !in.Content[1]) return Fail("EXPECT SURNAME");
      // Written into the surname without selecting it, so that other drivers working on the
      // turtle's globals meanwhile stay in the current surname.
      if (auto s = WithGlobals(d, "",
                               [&](const types::LogoVarTablePtr& globals) {
                                 // The inputs are surname, name and value, in that order.
                                 return globals->SetIn(in.Content[0]->Content,
                                                       in.Content[1]->Content, in.Content[2]);
                               });
          !s) {
        return std::unexpected(s.error());
      }
      return 0;
    }
    if (Mode == "setvarturtle") {
      if (in.Size() != 3 || !in.Content[0] || !in.Content[1])
        return Fail("EXPECT TURTLE, NAME, VALUE");
      const std::string& turtle = in.Content[0]->Content;
      // An unknown turtle ends the command here with the look-up's own error, before its globals
      // are asked for.
      if (auto found = TurtleOrErr(d, turtle); !found) return std::unexpected(found.error());
      // Written straight into that turtle's globals, so the current turtle never changes.
      if (auto s = WithGlobals(d, turtle,
                               [&](const types::LogoVarTablePtr& globals) {
                                 return globals->Set(in.Content[1]->Content, in.Content[2]);
                               });
          !s) {
        return std::unexpected(s.error());
      }
      return 0;
    }
    // Every remaining mode arrives here. A list is refused because the surname is taken from the
    // token's Content; inputs after the first are ignored.
    if (in.Size() == 0 || !in.Content[0] || in.Content[0]->Type == TokenType::LIST)
      return Fail("EXPECT SURNAME");
    SetNamespace(d, in.Content[0]->Content);
    return 0;
  }

  std::string Mode;
};

class StandardFunctionSURNAME : public ControlFunction {
 public:
  // The number handed to the base matches what Run takes: none for "surname", two for any other
  // mode. The base is initialised before Mode, so the comparison still sees the text that is moved
  // afterwards.
  explicit StandardFunctionSURNAME(std::string mode)
      : ControlFunction(mode == "surname" ? 0 : 2), Mode(std::move(mode)) {}

  std::string Mode;

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    if (Mode == "surname") {
      const std::string current = GetNamespace(d);
      return types::NewToken(TokenType::IDENTIFIER,
                             current.empty() ? std::string(types::kDefaultNamespace) : current);
    }
    // The order of the two takes fixes the input order: surname first, then name.
    TokenPtr surname = CtlTake(in);
    TokenPtr name = CtlTake(in);
    if (!surname || surname->Content.empty()) return Fail("EXPECT SURNAME");
    if (!name || name->Content.empty()) return Fail("EXPECT NAME");
    auto globals = VarGlobals(d);
    // Without a globals table the default Result is a success holding a null token, so a missing
    // table, a failed read and a null value all end as the empty word, not as an error.
    auto got = globals ? globals->GetIn(surname->Content, name->Content) : Result<TokenPtr>{};
    TokenPtr value = got ? *got : nullptr;
    // A copy goes out, not the token the table handed back.
    return value ? types::Copy(value) : VarEmptyWord();
  }
};

}  // namespace

// No mode is rejected here: an unrecognised one gives a command that selects a surname.
LegacyCommandPtr MakeStandardCommandSURNAME(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandSURNAME>(std::string(row.Mode));
}

LegacyFunctionPtr MakeStandardFunctionSURNAME(const PrimitiveRow& row) {
  return std::make_shared<StandardFunctionSURNAME>(std::string(row.Mode));
}

}  // namespace gq::logo
