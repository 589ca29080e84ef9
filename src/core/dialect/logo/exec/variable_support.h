#pragma once
// Shared pieces of the variable, property-list and queue primitives: the homes of a variable,
// locked changes of a variable where the look-up finds it, the copy-before-change rule for
// values, and the makers of every class.
//
// Values are shared by reference between variables, stored lines and other threads, so a
// primitive that changes a value changes a copy of it (or the value itself when the table it is
// read from holds the only reference), under the lock of that table.

#include <string>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"

namespace gq::logo {

struct PrimitiveRow;

// The empty word: the value of a declared variable that took over nothing.
types::TokenPtr VarEmptyWord();
// The names a word or a list stands for: its text, or the text of each element.
std::vector<std::string> VarNames(const types::TokenPtr& names);
// The current turtle's global table; none when the turtle is gone.
types::LogoVarTablePtr VarGlobals(LogoDriver& d);
// The private table of the procedure the procedure scope runs, made when missing; none when the
// procedure scope is virtual or runs no procedure.
types::LogoVarTablePtr VarPrivates(LogoDriver& d, bool make);

// Runs change on the variable where GetVar finds it, under the lock of the table that holds it
// (through a variable pointer, the table it refers to). A variable that leaves its table
// between the look-up and the lock is looked up again. False when no home holds it (change did
// not run on it then).
Result<bool> VarUpdate(LogoDriver& d, const std::string& name, const types::VarUpdate& change);
// Stores value under the name in the table only when the table still holds the name; whether it
// did.
Result<bool> VarSetIfPresent(const types::LogoVarTablePtr& table, const std::string& name,
                             const types::TokenPtr& value);

// A token with a list of its own that may be changed: the value itself when only its table holds
// it and its list (the caller holds that table's lock), else a copy sharing the elements.
types::TokenPtr VarOwnList(const types::TokenPtr& value);
// The elements a value is worked on as: its list's, or one-character words of its text.
std::vector<types::TokenPtr> VarItems(const types::TokenPtr& value);
// An IDENTIFIER joining the texts of the items without separator.
types::TokenPtr VarJoin(const std::vector<types::TokenPtr>& items);
// A LIST token holding the items.
types::TokenPtr VarList(std::vector<types::TokenPtr> items);

LegacyCommandPtr MakeStandardCommandLOCAL(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandMAKE(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandNAME(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandSURNAME(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandINCDEC(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandVARSWAP(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionSURNAME(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionTHING(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionNAMEP(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandPPROP(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionGPROP(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandREMPROP(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionPLIST(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandERPROPS(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandPPS(const PrimitiveRow& row);

// The plain handlers.
Result<types::TokenPtr> VarUnshareHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                          const types::TokenList&, const types::TokenList& in);
Result<types::TokenPtr> VarSetItemHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                          const types::TokenList&, const types::TokenList& in);
Result<types::TokenPtr> QueueHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                     const types::TokenList&, const types::TokenList& in);
Result<types::TokenPtr> DequeueHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                       const types::TokenList&, const types::TokenList& in);

}  // namespace gq::logo
