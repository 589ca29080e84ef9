#pragma once
// Undo, redo and revert: the live procedures replaced by a stored text of the current gyrodeck,
// an autosave (walked with the user's undo pointer) or the formal save.
//
// The stored text is read and checked before anything is erased: it must read structurally and
// hold, outside definitions, only the header and section lines the writer makes, so a copied
// gyrodeck cannot run commands through an undo. Every procedure of every turtle and bale is
// erased before the load except the buried ones the text does not define (a formal save leaves
// buried procedures out; an autosave holds them, each marked by a BURY line). When the
// line-by-line load still fails, the tables taken before the erase are put back and the error
// returned: the workspace is as it was. No autosave is written while one runs.

#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

Status Undo(LogoDriver& d);
Status Redo(LogoDriver& d);
Status Revert(LogoDriver& d);

// Whether every line outside a definition is one the workspace writer makes (blank, SETABOUT
// with one barred word, CREATORS with one list, NEWTURTLE or NEWBALE with one name, BURY with
// one quoted name).
Status CheckStoredText(const std::vector<std::string>& lines);

}  // namespace gq::logo
