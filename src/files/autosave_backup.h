#pragma once
// Saves to the slot's autosave target that never lose the only copy: the file there is first
// copied to the next free numbered name beside it ("work.lgo" to "work_1.lgo", "work_2.lgo" ...,
// no padding). The backup is created, never replaced, so two saves at once never pick one name;
// the target is written whole by the atomic host write. An empty target setting makes AutoSave
// do nothing.

#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::files {

// The first "<base>_<n>.<ext>" beside the file that does not exist, as a path.
std::string GetNextAutosaveFilename(const std::string& filename);

// Backs the target up and writes the data over it. Only slot 0 exists.
Status AutoSave(int slot, std::string_view data);

}  // namespace gq::files
