#pragma once
// The workspace writer: the whole workspace as one Logo text (header with the description and
// creators, then a section per turtle and per bale with its procedures, triggers and, on
// request, variables), one turtle's or one bale's section body, and the creators of the active
// user. The lines are returned without their ends; whoever stores or sends them joins them.
//
// Tables are read under the store's lock for reading; the active user's record is changed
// under the user manager's lock.

#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

struct WorkspaceTextFlags {
  bool Procs = true;        // procedure and trigger blocks
  bool Vars = false;        // each turtle's variable block
  bool Title = true;        // the header
  bool DotProcs = true;     // procedures whose names begin with "."
  bool HideSystem = false;  // leave out turtles whose names begin with "system"
  // Buried turtle procedures too, each block followed by the line BURY "name, so that a text
  // kept against a crash brings them back buried.
  bool Buried = false;
};

// The flags of formal saves, published updates and the workspace primitives.
inline constexpr WorkspaceTextFlags kSavedText{};
// The flags of the gyrodeck's autosaves, which undo, redo and a reload after a crash read.
inline constexpr WorkspaceTextFlags kAutoSaveText{.Buried = true};

std::vector<std::string> GetWorkspaceBody(LogoDriver& d,
                                          const WorkspaceTextFlags& flags = kSavedText);
std::vector<std::string> GetWorkspaceBodyTurtle(LogoDriver& d, const std::string& turtle,
                                                bool procs, bool vars, bool dotProcs);
std::vector<std::string> GetWorkspaceBodyBale(LogoDriver& d, const std::string& bale, bool procs,
                                              bool vars, bool dotProcs);

// Makes sure the active user is among its own record's creators; "no user selected" without one.
Status UpdateCreators(LogoDriver& d);

// The description as the header writes it: line breaks as spaces and no "|", so that the
// header line reads back whole.
std::string HeaderDescription(const std::string& printed);

}  // namespace gq::logo
