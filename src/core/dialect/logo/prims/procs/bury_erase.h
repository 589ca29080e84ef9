#pragma once
// Bulk operations of the driver on its procedure store and on the turtles' globals: burying
// (left out of the saved text), erasing one, a turtle's or every turtle's procedures, and the
// procedure-name lists. Bale tables and triggers are left alone.

#include <string>
#include <vector>

namespace gq::logo {

class LogoDriver;

// Sets the flag on the procedure the current turtle finds (own table, then the libraries).
void SetBuryProc(LogoDriver& d, const std::string& name, bool buried);
void SetBuryVar(LogoDriver& d, const std::string& name, bool buried);
void SetBuryAllProcs(LogoDriver& d, bool bury);  // the current turtle's own table
void SetBuryAllVars(LogoDriver& d, bool bury);
// Deletes the name from the current turtle's own table when the turtle finds it; a procedure
// found only in a library stays.
void EraseProc(LogoDriver& d, const std::string& name);
void EraseAllProcs(LogoDriver& d);
void EraseAllProcsAllTurtles(LogoDriver& d);
// Every turtle keeps only its procedures whose names begin with ".".
void EraseAllVisibleProcsAllTurtles(LogoDriver& d);
// As above, except that turtles whose names begin with "system" keep all of theirs.
void EraseAllVisibleProcsAllTurtlesNoSystem(LogoDriver& d);
// Replaces the turtle's table with an empty one.
void EraseProcs(LogoDriver& d, const std::string& turtle);
// Table keys, in no fixed order; empty for a turtle or bale without a table.
std::vector<std::string> GetProcList(LogoDriver& d);
std::vector<std::string> GetProcListTurtle(LogoDriver& d, const std::string& turtleId);
std::vector<std::string> GetProcListBale(LogoDriver& d, const std::string& baleId);

}  // namespace gq::logo
