#pragma once
// The gyrodeck: the active user's project folder with its autosaves, and the fork and switch
// between gyrodecks. Autosaves are "autosave/autosave_NNNNN.lgo" (at least five digits), each a
// new file that is never replaced; the newest has the highest number, and lists are ordered by
// number, so a gap left by a removed file never puts an older text last.

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

// The errors are those of package_tables.h (ErrNoUser, ErrNoSuchSpace, ...).

// Every "//" becomes "/" in one left-to-right pass, then one trailing "/" goes.
std::string sanitizePath(std::string_view p);
// The first name the pattern (one integer argument) gives for n = 1, 2, ... that the folder does
// not hold, letter case ignored; a leading "/" of the pattern is dropped. The folder is made when
// missing.
Result<std::string> fileWithPattern(const std::string& path, const std::string& filePattern);

// The number of an autosave file name ("autosave_00012.lgo" is 12), or -1.
int64_t AutoSaveNumber(std::string_view name);
// The active user's autosaves as virtual paths, ordered by number.
Result<std::vector<std::string>> AutoSaveList(LogoDriver& d);
// The active user's ".lgo" files in the gyrodeck folder itself, in text order.
Result<std::vector<std::string>> SaveList(LogoDriver& d);
// UndoPointer becomes the number of autosaves less one; nothing without an active user.
void UpdateUndoPtr(LogoDriver& d);

// The autosave: a new numbered file when the workspace text differs from the last one saved.
Status SaveSpace(LogoDriver& d);
// Copies the current gyrodeck to "/" + name + ".gqp" (or "name_N") and makes the copy current.
Status ForkWorkspace(LogoDriver& d, const std::string& name);
// Autosaves, then makes the gyrodeck at `path` current with its working folder and history.
Status SwitchSpace(LogoDriver& d, const std::string& spacename, const std::string& path);

}  // namespace gq::logo
