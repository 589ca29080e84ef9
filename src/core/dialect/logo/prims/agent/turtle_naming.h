#pragma once
// Turtles by name: selecting, creating, erasing, renaming and cloning them, renaming procedures
// and variables, and the checks every new turtle name passes.
//
// A turtle name is trimmed of blanks and carriage returns before any check; keys are lower case.
// No name containing "system" is selected, created, renamed to or cloned to here.

#include <string>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

// The name without leading and trailing blanks and carriage returns.
std::string TrimTurtleName(const std::string& name);
// "MISSING TURTLE NAME" for an empty name, "ILLEGAL TURTLE NAME" for one holding "system" in any
// letter case.
Status CheckNewTurtleName(const std::string& trimmed);

// Whether the world's table holds the name byte for byte (deleted entries too).
bool TurtleInTable(LogoDriver& d, const std::string& name);
// The live turtle of the key, made hidden in the world when missing.
Status MakeTurtle(LogoDriver& d, const std::string& key);

// The driver's side of a turtle's end: its routines are stopped and its procedures, variables,
// properties, message queue, triggers and virtual word go; the world marks it deleted. A current
// turtle erased leaves "verire" current. The caller purges the world.
void EraseTurtle(LogoDriver& d, const std::string& name);
// Each checks everything first and changes nothing when it fails.
Status RenameTurtle(LogoDriver& d, const std::string& from, const std::string& to);
Status RenameProc(LogoDriver& d, const std::string& from, const std::string& to);
Status RenameVar(LogoDriver& d, const std::string& from, const std::string& to);
Status CloneTurtle(LogoDriver& d, const std::string& from, const std::string& to);

}  // namespace gq::logo
