// unshare and setitem, the turtle look-up, and the binding of every variable, surname,
// property-list and queue primitive to its rows.

#include "core/dialect/logo/prims/variables/variable_primitives.h"

#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token_list.h"

namespace gq::logo {

using types::TokenPtr;

// Lookup reports a missing turtle through its Exists flag, so the flag is turned into an error
// here and a successful result always holds a turtle that existed at the look-up.
Result<TurtleLookup> TurtleOrErr(LogoDriver& driver, const std::string& name) {
  TurtleLookup found = ServicesOf(driver).World->Lookup(name);
  if (!found.Exists) return Fail("no such turtle");
  return found;
}

// Names are handled one at a time and nothing is rolled back: if the second of two names is not
// shared, the first has already been moved when the error is returned.
Result<TokenPtr> VarUnshareHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 1) return Fail("not enough inputs to unshare");
  for (const auto& name : VarNames(in.Content[0])) {
    auto shared = SharedVars();
    if (!shared->Exists(name)) return Fail("no such share");
    // The value must be taken before the Erase below, which removes the entry it is read from.
    auto got = shared->Get(name);
    TokenPtr value = got ? *got : nullptr;
    shared->Erase(name);
    // A shared name that held no value becomes a variable holding the empty word, so SetVar is not
    // handed a null token.
    SetVar(d, name, value ? value : VarEmptyWord(), true);
  }
  return TokenPtr{};
}

// The replacement is worked out inside the VarUpdate callback, from the value the callback is
// handed rather than from an earlier read.
Result<TokenPtr> VarSetItemHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                   const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 3 || !in.Content[1]) return Fail("not enough inputs to setitem");
  const int64_t index = types::AsInteger(in.Content[0]);
  const std::string& name = in.Content[1]->Content;
  const TokenPtr& value = in.Content[2];
  auto found = VarUpdate(d, name, [&](const TokenPtr& current) -> Result<TokenPtr> {
    const size_t size = current->List ? current->List->Content.size() : VarItems(current).size();
    // Positions count from 1, and one past the end is allowed. With two elements, index 3 gives at
    // = 2 and appends, while 0 and 4 fail. Testing index < 1 first keeps a negative number from
    // turning into a huge unsigned one.
    if (index < 1 || static_cast<uint64_t>(index) > size + 1) return Fail("index out of bounds");
    const auto at = static_cast<size_t>(index - 1);
    // Past the end the value itself joins; in place of an element, a copy of it.
    TokenPtr item = at == size ? value : types::Copy(value);
    if (current->List) {
      // Tokens are shared read-only, so the edit goes to the token from VarOwnList and not to
      // current.
      TokenPtr own = VarOwnList(current);
      if (at == size) {
        own->List->Push(item);
      } else {
        own->List->Content.MutableAt(at) = item;
      }
      return own;
    }
    // Without a list, the value is split by the same VarItems call that gave size, so at fits this
    // vector; VarJoin then builds the new value.
    std::vector<TokenPtr> items = VarItems(current);
    if (at == size) {
      items.push_back(item);
    } else {
      items[at] = item;
    }
    return VarJoin(items);
  });
  // An error, such as an index out of bounds, is passed on; success with a null token means no
  // variable of that name was found.
  if (!found) return std::unexpected(found.error());
  if (!*found) return Fail("no such container " + name);
  return TokenPtr{};
}

namespace {

// The maker is a template argument, so each one gets a plain function of the binding's signature,
// with no captured state.
template <LegacyCommandPtr (*Make)(const PrimitiveRow&)>
LegacyCommandPtr VarCmd(PrimitiveBuild&, const PrimitiveRow& row) {
  return Make(row);
}

template <LegacyFunctionPtr (*Make)(const PrimitiveRow&)>
LegacyFunctionPtr VarFn(PrimitiveBuild&, const PrimitiveRow& row) {
  return Make(row);
}

}  // namespace

// Class entries register a maker that builds an object from its row; Plain entries register the
// handler function itself.
void BindVariablePrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandLOCAL", VarCmd<MakeStandardCommandLOCAL>)
      .CommandClass("StandardCommandMAKE", VarCmd<MakeStandardCommandMAKE>)
      .CommandClass("StandardCommandNAME", VarCmd<MakeStandardCommandNAME>)
      .CommandClass("StandardCommandSURNAME", VarCmd<MakeStandardCommandSURNAME>)
      .CommandClass("StandardCommandINCDEC", VarCmd<MakeStandardCommandINCDEC>)
      .CommandClass("StandardCommandVARSWAP", VarCmd<MakeStandardCommandVARSWAP>)
      .FunctionClass("StandardFunctionSURNAME", VarFn<MakeStandardFunctionSURNAME>)
      .FunctionClass("StandardFunctionTHING", VarFn<MakeStandardFunctionTHING>)
      .FunctionClass("StandardFunctionNAMEP", VarFn<MakeStandardFunctionNAMEP>)
      .CommandClass("StandardCommandPPROP", VarCmd<MakeStandardCommandPPROP>)
      .FunctionClass("StandardFunctionGPROP", VarFn<MakeStandardFunctionGPROP>)
      .CommandClass("StandardCommandREMPROP", VarCmd<MakeStandardCommandREMPROP>)
      .FunctionClass("StandardFunctionPLIST", VarFn<MakeStandardFunctionPLIST>)
      .CommandClass("StandardCommandERPROPS", VarCmd<MakeStandardCommandERPROPS>)
      .CommandClass("StandardCommandPPS", VarCmd<MakeStandardCommandPPS>)
      .Plain("unshare", VarUnshareHandler)
      .Plain("setitem", VarSetItemHandler)
      .Plain("queue", QueueHandler)
      .Plain("dequeue", DequeueHandler);
}

}  // namespace gq::logo
