/*
 * Holds two lists, one of commands and one of functions, that do nothing until they are expanded
 * with a macro passed as X. The expansion below declares the makers, and BindAgentPrimitives
 * expands the same lists again to bind them, so one entry feeds both steps and they cannot drift
 * apart. PARAMS is the maker's signature and ARGS the values handed to it, so the two columns must
 * agree in count, order and type. ARGS reads from a name `row`, which has to be in scope wherever
 * an expansion uses that column.
 */
#pragma once
// The class list of the agent family: workers and clocks, hatchlings, turtle lists, messages and
// names, marco and polo, zones and sectors, and plots. An entry X(CLASS, PARAMS, ARGS)
// (registry/class_lists.h) declares the class's maker here and binds it in BindAgentPrimitives;
// the class and its maker keep their own file.

#include <cstdint>
#include <string>

#include "core/dialect/logo/registry/class_lists.h"

// PARAMS and ARGS stand in parentheses so that their inner commas do not split the entry:
// SETTURTLE passes two bools and still counts as three macro arguments. An empty pair means that
// the maker takes nothing. Each line but the last ends in a backslash, and a line comment placed
// inside the list would swallow the entries after it, because lines are joined before comments are
// removed. Flag names reach HasFlag exactly as spelled here, some with a capital and some without.
#define GQ_AGENT_COMMAND_CLASSES(X)                                                          \
  X(LOGO, (), ())                                                                            \
  X(LOGOLIST, (), ())                                                                        \
  X(LOGOKILL, (), ())                                                                        \
  X(LOGODAWDLE, (), ())                                                                      \
  X(HALT, (), ())                                                                            \
  X(RESETTIME, (std::string mode), (std::string(row.Mode)))                                  \
  X(SETSLEEPMS, (), ())                                                                      \
  X(SETHATCHLIMIT, (), ())                                                                   \
  X(MERGE, (), ())                                                                           \
  X(MARCOPOLO, (std::string mode), (std::string(row.Mode)))                                  \
  X(TURTLES, (), ())                                                                         \
  X(TELL, (), ())                                                                            \
  X(CHANNEL, (), ())                                                                         \
  X(DIRECT, (bool stopAll), (row.HasFlag("StopAll")))                                        \
  X(SETTURTLE, (bool check, bool noswitch), (row.HasFlag("check"), row.HasFlag("noswitch"))) \
  X(ERASETURTLE, (), ())                                                                     \
  X(RENAME, (std::string mode), (std::string(row.Mode)))                                     \
  X(STOPTURTLE, (bool self), (row.HasFlag("Self")))                                          \
  X(DEFINEZONE, (), ())                                                                      \
  X(SELECTZONE, (), ())                                                                      \
  X(LISTZONES, (), ())                                                                       \
  X(CLEARZONES, (), ())                                                                      \
  X(MAKESECTOR, (), ())                                                                      \
  X(CLEARSECTOR, (), ())                                                                     \
  X(DEFGRID, (), ())                                                                         \
  X(SELECTGRID, (), ())                                                                      \
  X(PLOTGRID, (), ())                                                                        \
  X(UNPLOTGRID, (), ())                                                                      \
  X(PLOTLINE, (), ())                                                                        \
  X(CLEARGRID, (bool erase), (row.HasFlag("Erase")))                                         \
  X(SHGRID, (bool hide), (row.HasFlag("Hide")))                                              \
  X(PLACEGRID, (), ())                                                                       \
  X(LOADGRID, (bool save), (row.HasFlag("save")))

// MARCOPOLO and TURTLES stand in both lists, which works because commands and functions have
// separately named makers. The two forms need not take the same parameters: TURTLES as a command
// takes none, while as a function it takes noHidden. CLOCK is the one entry built from the row's
// Number, cast to match its int64_t parameter.
#define GQ_AGENT_FUNCTION_CLASSES(X)                           \
  X(LOGOID, (), ())                                            \
  X(ROUTINE, (), ())                                           \
  X(CLOCK, (int64_t mode), (static_cast<int64_t>(row.Number))) \
  X(TIME, (std::string mode), (std::string(row.Mode)))         \
  X(MARCOPOLO, (std::string mode), (std::string(row.Mode)))    \
  X(TURTLES, (bool noHidden), (row.HasFlag("NoHidden")))       \
  X(TURTLEP, (), ())                                           \
  X(WHOAMI, (), ())                                            \
  X(TURTLEACTIVE, (), ())                                      \
  X(QUERY, (), ())                                             \
  X(LISTEN, (), ())                                            \
  X(SEMA, (), ())                                              \
  X(READSECTOR, (), ())                                        \
  X(KEYS, (), ())                                              \
  X(WHICHSECTOR, (), ())                                       \
  X(ZONES, (std::string mode), (std::string(row.Mode)))        \
  X(GRIDPLOTCOL, (), ())

namespace gq::logo {

// These expand inside gq::logo, so the definitions of the makers must be in that namespace too. An
// entry whose maker is defined nowhere still compiles here and fails only when the program is
// linked.
GQ_AGENT_COMMAND_CLASSES(GQ_DECLARE_COMMAND_MAKER)
GQ_AGENT_FUNCTION_CLASSES(GQ_DECLARE_FUNCTION_MAKER)

}  // namespace gq::logo
