#pragma once
// The procedure store of a driver family: building procedure records from source, filing them
// per owning turtle (or bale), finding them with the library fallbacks, re-parsing them when
// the words they were split by change, and the listings built on the tables.
//
// The tables are the driver's Procs and BaleProcs, shared by every driver inherited from the
// main one and guarded by its procMutex. Turtle and bale names are lower-cased, procedure names
// too; a record keeps its Name as typed. Lookups take the lock shared for the lookup only, filing
// takes it exclusively, and no lock is held while a body is built (the build itself looks
// procedures up). A build uses the calling driver's multi-line buffer, so one driver builds one
// procedure at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/proc_builder.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;

// Hook run on a freshly built record before it is filed, while nobody else can see it; it is
// given the words of the record's text.
using BeforeFiling = std::function<void(const types::LogoProcPtr&, const LexedWords&)>;

// Builds the procedure and files it under the turtle, taking over the sort order, burial, trace
// and step flags and own variables of the record it replaces (a new name takes the next sort
// order). A turtle name holding a comma fails with "invalid turtle name <name>". On failure
// nothing is filed and errorLine, when given, receives the body line of the error. lexed, when
// given, holds the lines' tokens as the console read them (see CreateProc).
Result<types::LogoProcPtr> StoreProcForTurtle(
    LogoDriver& d, const std::string& turtle, const std::string& name,
    const std::vector<std::string>& args, const std::vector<std::string>& lines,
    int64_t* errorLine = nullptr, const BeforeFiling& beforeFiling = nullptr,
    const std::vector<types::TokenListPtr>* lexed = nullptr);
// StoreProcForTurtle for the current turtle.
Result<types::LogoProcPtr> StoreProc(LogoDriver& d, const std::string& name,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& lines,
                                     int64_t* errorLine = nullptr);
// Files a record built elsewhere; a record new to the table keeps a sort order above 0.
void StoreProcForTurtlePB(LogoDriver& d, const std::string& turtle, const std::string& name,
                          const types::LogoProcPtr& proc);
// Builds the procedure and files it in the bale's table, as StoreProcForTurtle does for turtles.
Result<types::LogoProcPtr> StoreProcForBale(
    LogoDriver& d, const std::string& bale, const std::string& name,
    const std::vector<std::string>& args, const std::vector<std::string>& lines,
    int64_t* errorLine = nullptr, const BeforeFiling& beforeFiling = nullptr,
    const std::vector<types::TokenListPtr>* lexed = nullptr);
// Creates the turtle's empty table when it has none.
void CheckProcsTurtle(LogoDriver& d, const std::string& turtle);
// Called by a writer of the store while it holds the write lock, after a change that left the
// statements of every filed record as they were (a record replaced by one with the same lines).
void NoteStoreWriteKeepingWords(LogoDriver& d);
// The procedures, as owner and lower-cased name, whose statements mention the word as a word of
// its own (in any letter case, in nested lists, after a turtle's name and colon), in order;
// owner empty for every owner's.
std::vector<std::pair<std::string, std::string>> CallersOf(LogoDriver& d, const std::string& owner,
                                                           const std::string& name);

// A block whose list yields a value outputs it: "output" goes in front of a copy of the list.
types::LogoProcPtr CreateBlockWithOutput(LogoDriver& d, const std::string& name,
                                         const types::TokenListPtr& list);

// Lookups; a missing record is nullptr.
types::LogoProcPtr GetProc(LogoDriver& d, const std::string& name);  // current turtle only
types::LogoProcPtr GetProcTurtleOnly(LogoDriver& d, const std::string& turtle,
                                     const std::string& name);
types::LogoProcPtr GetProcAll(LogoDriver& d, const std::string& name);
bool HasProc(LogoDriver& d, const std::string& name);
bool HasProcWithTurtle(LogoDriver& d, const std::string& turtle, const std::string& name);
bool HasFunc(LogoDriver& d, const std::string& name);
bool HasFuncWithTurtle(LogoDriver& d, const std::string& turtle, const std::string& name);
bool IsAnyProc(LogoDriver& d, const std::string& name);
bool WorkspaceHasProcs(LogoDriver& d);

// Re-parsing; a name no longer found is no error.
Status ReparseProc(LogoDriver& d, const std::string& name);
Status ReparseProcs(LogoDriver& d, const std::vector<std::string>& names);
Status ReparseProcForTurtle(LogoDriver& d, const std::string& turtle, const std::string& name);
// Re-files every procedure of the turtle's own table whose parsed text mentions the word.
Status ReparseProcsWithWord(LogoDriver& d, const std::string& turtle, const std::string& word);

// Listings.
std::vector<std::string> GetSortedProcs(LogoDriver& d);  // Names in byte order
std::vector<std::string> GetSortedProcsForTurtle(LogoDriver& d, const std::string& turtle);
std::vector<std::string> FindProcsWithUnresolvedSymbols(LogoDriver& d);
// The sound names that playsound and loopsound statements name, in order, duplicates kept.
std::vector<std::string> AudioResourcesInProc(const types::LogoProc& proc);
std::vector<std::string> AudioResourcesInList(const types::TokenListPtr& list);

// The next value of the process-wide sort-order counter (the first is 1).
int64_t NextProcOrder();

}  // namespace gq::logo
